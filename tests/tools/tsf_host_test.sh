#!/usr/bin/env bash
# The host driver across separate runs, as a user meets it: register, open and import good
# drawings, a table of commands and bad inputs with the exit status and the cause each one
# tells on stderr, pages cut short, outputs that survive a failed export, the save round trip,
# unregister. The registry file carries the registration between runs.
set -euo pipefail
host="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TSF_REGISTRY_FILE="$work/registry"
cd "$work"

fail() { echo "FAIL: $*"; echo "--- stdout"; cat out; echo "--- stderr"; cat err; exit 1; }

run() { # expected-status arguments...
  local want="$1"; shift
  local got=0
  "$host" "$@" > out 2> err || got=$?
  [ "$got" = "$want" ] || fail "status $got, wanted $want: tsf_host $*"
}

run 1 open /dev/null # not registered yet
grep -q "not registered (run: tsf_host register)" err || fail "no cause for an unregistered module"
run 0 register
grep -q 'TsFilterDWF6\]' "$TSF_REGISTRY_FILE"

# Good drawings: a bare stream, the sample package, one of its pages on its own.
printf '(W2D V06.00)(EndOfDWF)' > blank.w2d
run 0 open blank.w2d
grep -q '^OpenDocument: 0x00000000$' out
grep -q '@Format = "Design Web Format" (2)' out
grep -q '@TotalNodes = I4 -1 (0)' out
run 0 sample sample.dwf
run 0 import sample.dwf --all
[ ! -s err ] || fail "a good import says something on stderr"
grep -q '^GetNode Default: 0x00000000$' out
grep -q '^GetNode 2: 0x00000000$' out
grep -q '@TotalNodes = I4 2 (0)' out
grep -q '^page Contents/Default: "Sheet 1", paper 210 x 297 mm$' out
grep -q '^page Contents/2: "Sheet 2", paper 210 x 297 mm$' out
grep -q '^vector block Contents/2/Main:$' out
grep -q '^  AppendPolygon 20$' out
grep -q '^layers of Contents/Default:$' out
if grep -q -e '^vector block Contents/Default/1203:$' -e '^link areas:$' -e '^named views:$' out; then
  fail "headers with nothing under them"
fi
run 0 import --all sample.dwf # options before the file
grep -q '^GetNode 2: 0x00000000$' out
if command -v unzip > /dev/null; then
  member="$(unzip -Z1 sample.dwf | awk '/w2d$/ && !found++')"
  unzip -p sample.dwf "${member//\\/\\\\}" > page.w2d
  run 0 import page.w2d
  grep -q '@TotalNodes = I4 1 (0)' out
  grep -q '^  AppendPolygon 12$' out
  head -c 100 page.w2d > cut.w2d
fi

# Bad inputs and what they tell. Made with zip: a package without the DWF header, one
# protected by a password, one without a manifest, one whose stored page member is damaged.
mkdir folder
: > empty.dwf
head -c 300 /dev/urandom > random.bin
printf '(DWF V06.00)PK' > prefix.dwf
printf '(DWF V07.00)PK\003\004' > v7.dwf
printf '(W2D V05.00)(EndOfDWF)' > old.w2d
if command -v zip > /dev/null && command -v unzip > /dev/null; then
  mkdir members
  unzip -q sample.dwf -d members 2> /dev/null || true
  (cd members && zip -q -r ../bare.zip . && zip -q -r -P secret ../protected.zip . &&
   zip -q -r ../nomanifest.zip . -x manifest.xml && zip -q -0 -r ../stored.zip .)
  cp bare.zip bare.dwf
  for z in protected nomanifest stored; do { printf '(DWF V06.00)'; cat $z.zip; } > $z.dwf; done
  cp stored.dwf damaged.dwf
  at=$(grep -obUa -m1 "(Layer 3 'Layer 1')" damaged.dwf | cut -d: -f1)
  printf 'X' | dd of=damaged.dwf bs=1 seek=$((at + 3)) conv=notrunc 2> /dev/null
fi

# status | words expected on stderr | arguments; a row whose file was not made is skipped
made_with_zip="bare.dwf protected.dwf nomanifest.dwf damaged.dwf cut.w2d"
cases=(
  "1|missing.dwf: no such file (OpenDocument: 0x80004005)|import missing.dwf"
  "1|missing.dwf: no such file (OpenDocument: 0x80004005)|open missing.dwf"
  "1|folder: a folder, not a drawing|import folder"
  "1|empty.dwf: an empty file|import empty.dwf"
  "1|random.bin: not a DWF or W2D file|import random.bin"
  "1|bare.dwf: a zip archive without the 12-byte DWF header|import bare.dwf"
  "1|v7.dwf: a DWF package of version 7.00, which the filter does not read|import v7.dwf"
  "1|old.w2d: a W2D stream of a version the filter does not read|open old.w2d"
  "1|prefix.dwf: damaged: the zip archive after the DWF header cannot be read (GetNode Default: 0x80004005)|import prefix.dwf"
  "1|nomanifest.dwf: no manifest|import nomanifest.dwf"
  "1|protected.dwf: the package is protected by a password: give it with --password (GetNode Default: 0x80070005)|import protected.dwf"
  "1|protected.dwf: wrong password (GetNode Default: 0x80004005)|import protected.dwf --password wrong"
  "0||import protected.dwf --password secret --all"
  "1|damaged.dwf: damaged member com.example.dwf.ePlot_|import damaged.dwf --all"
  "1|sample.dwf: the drawing has no page 3; its pages are Default (\"Sheet 1\"), 2 (\"Sheet 2\")|import sample.dwf --node 3"
  "1|sample.dwf: the drawing has no page Sheet; its pages are|import --node Sheet sample.dwf"
  "0||import sample.dwf --node 2"
  "3|cut.w2d: page Default is cut short or damaged: reading stopped at byte|import cut.w2d"
  "3|cut.w2d: page Default is cut short or damaged|export again-cut.dwf --from cut.w2d"
  "1|missing.dwf: no such file|export none.dwf --from missing.dwf"
  "1|protected.dwf: the package is protected by a password|export none.dwf --from protected.dwf"
  "0||export resaved.dwf --from protected.dwf --password secret"
  "1|cannot write nodir/o.dwf: No such file or directory|export nodir/o.dwf --demo"
  "1|cannot write folder: Is a directory|export folder --demo"
  "1|cannot write nodir/s.dwf: No such file or directory|sample nodir/s.dwf"
  "1|nomodule.so: no such file (0x800401F8)|register nomodule.so"
  "2|unknown command bogus|bogus"
  "2|unknown option --bogus|--bogus"
  "2|tsf_host import: unknown option --bogus|import sample.dwf --bogus"
  "2|tsf_host import: FILE is missing|import"
  "2|tsf_host import: one more argument than it takes: other.dwf|import sample.dwf other.dwf"
  "2|tsf_host import: --node needs a value|import sample.dwf --node"
  "2|--all and --node exclude each other|import sample.dwf --all --node 2"
  "2|--abort-at takes a count from 1 to 1000000, not \"none\"|import sample.dwf --abort-at none"
  "2|tsf_host open: one more argument than it takes: b|open a b"
  "2|tsf_host export: OUT.dwf is missing|export --demo"
  "2|a drawing is missing: --from FILE or --demo|export x.dwf"
  "2|one drawing only: --from FILE or --demo|export x.dwf --demo --from sample.dwf"
  "2|--password goes with --from FILE|export x.dwf --demo --password p"
  "2|--mono takes six hex digits RRGGBB, not \"12345\"|export x.dwf --demo --mono 12345"
  "2|--mono takes six hex digits RRGGBB, not \"+12345\"|export x.dwf --demo --mono +12345"
  "2|--mono takes six hex digits RRGGBB, not \"-12345\"|export x.dwf --demo --mono -12345"
  "2|--mono takes six hex digits RRGGBB, not \"0x1234\"|export x.dwf --demo --mono 0x1234"
  "2|--pages takes a whole number|export x.dwf --demo --pages two"
  "2|tsf_host --version: one more argument than it takes: x|--version x"
)
for row in "${cases[@]}"; do
  IFS='|' read -r want words args <<< "$row"
  read -r -a argv <<< "$args"
  skip=""
  for a in "${argv[@]}"; do
    case " $made_with_zip " in *" $a "*) [ -e "$a" ] || skip=1 ;; esac
  done
  if [ -n "$skip" ]; then echo "skipped, no zip or unzip: tsf_host $args"; continue; fi
  run "$want" "${argv[@]}"
  if [ -z "$words" ]; then
    [ ! -s err ] || fail "something on stderr: tsf_host $args"
  else
    grep -qF -- "$words" err || fail "stderr lacks \"$words\": tsf_host $args"
    [ "$(wc -l < err)" = 1 ] || fail "not one line on stderr: tsf_host $args"
  fi
done
[ ! -e none.dwf ] || fail "a failed export left its output"
[ ! -e x.dwf ] || fail "a refused command line wrote its output"

# Inputs that are not regular files are read once, and none hangs: a FIFO that holds a package
# or a bare stream imports as the file does; one that holds no drawing, however long, and
# /dev/zero are answered at once; the copy a FIFO's drawing is read from is gone afterwards.
# Without the sanitizers' reserve, a memory limit shows that no input is held in memory whole.
timed() { # expected-status arguments...: run, with a time limit
  local want="$1"; shift
  local got=0
  timeout 60 "$host" "$@" > out 2> err || got=$?
  [ "$got" = "$want" ] || fail "status $got, wanted $want: tsf_host $*"
}
feed() { timeout 60 sh -c "$1 > pipe.in" 2> /dev/null & } # a writer that never outlives the test
mkfifo pipe.in
export TMPDIR="$work/tmp"
mkdir "$TMPDIR"
run 0 import sample.dwf --all
cp out sample.txt
feed "cat sample.dwf"
timed 0 import pipe.in --all
cmp -s out sample.txt || { diff sample.txt out; fail "a FIFO imports otherwise than its file"; }
[ ! -s err ] || fail "a FIFO's import says something on stderr"
printf '(W2D V06.00)(EndOfDWF)' > blank-fifo.w2d
feed "cat blank-fifo.w2d"
timed 0 import pipe.in
grep -q '^GetNode Default: 0x00000000$' out || fail "a bare stream through a FIFO is not read"
feed "cat /dev/zero"
timed 1 import pipe.in
grep -qF "pipe.in: not a DWF or W2D file (OpenDocument: 0x80004005)" err || fail "an endless FIFO: $(cat err)"
wait
[ -z "$(ls -A "$TMPDIR")" ] || { ls -A "$TMPDIR"; fail "a FIFO's copy is left in the temporary folder"; }
unset TMPDIR
timed 1 import /dev/zero
grep -qF "/dev/zero: not a DWF or W2D file" err || fail "/dev/zero: $(cat err)"
truncate -s 300M zeros.bin
printf '(W2D V06.00)' | dd of=large.w2d 2> /dev/null && truncate -s 300M large.w2d
if ! grep -q __asan_init "$host"; then
  for args in "1 import zeros.bin" "1 import /dev/zero" "3 import large.w2d"; do
    read -r want command file <<< "$args"
    got=0
    (ulimit -v 250000; exec timeout 60 "$host" "$command" "$file") > out 2> err || got=$?
    [ "$got" = "$want" ] || fail "status $got, wanted $want, under a 250 MB limit: tsf_host $command $file: $(cat err)"
  done
fi

# Help and version on stdout.
for help in --help -h "import --help" "export x.dwf -h"; do
  run 0 $help
  grep -q '^usage: tsf_host COMMAND' out || fail "no usage for $help"
  grep -q 'Exit status: 0 done; 1 failed' out || fail "no exit statuses for $help"
  [ ! -s err ] || fail "$help writes to stderr"
done
run 0 --version
grep -qE '^TsFilter_DWF6 [0-9]+\.[0-9]+' out || fail "no version"
run 2
grep -q '^usage: tsf_host COMMAND' err

# An export that fails keeps the file it would have replaced and leaves nothing beside it,
# also when a signal stops it; exporting over its own input works.
cp sample.dwf keep.dwf
got=0
(ulimit -f 4; trap '' XFSZ; exec "$host" export keep.dwf --demo) > out 2> err || got=$?
[ "$got" = 1 ] || fail "status $got for an export onto a full file"
cmp -s keep.dwf sample.dwf || fail "a failed export changed the file it would replace"
got=0
{ (ulimit -f 4; exec "$host" export keep.dwf --demo) > out 2> err; } 2> /dev/null || got=$?
[ "$got" -gt 128 ] || fail "status $got for an export stopped by a signal"
cmp -s keep.dwf sample.dwf || fail "a stopped export changed the file it would replace"
(ulimit -f 4; trap '' XFSZ; exec "$host" export fresh.dwf --demo) > out 2> err || true
[ ! -e fresh.dwf ] || fail "a failed export left a new output"
if ls -A | grep '^\.' > /dev/null; then ls -A; fail "temporary files left beside the output"; fi
run 0 export keep.dwf --from keep.dwf
run 0 import keep.dwf --all
grep -q '^page Contents/2: "Sheet 2", paper ' out || fail "the export over its own input lost its pages"

# Saving: the demonstration drawing, imported back; then saved again from that import, which
# the host receives exactly as before.
run 0 export demo.dwf --demo
grep -q '^CloseDocument: 0x00000000$' out
grep -q "^wrote demo.dwf: " out
if command -v unzip > /dev/null; then unzip -tq demo.dwf > /dev/null; fi
run 0 import demo.dwf --all
cp out demo.txt
grep -q '^GetNode 2: 0x00000000$' out
grep -q '^  AppendPolyPolygon 1$' out
grep -q '^page Contents/Default: "Sheet 1", paper 215.9 x 279.4 mm$' out || fail "no page title and paper"
[ "$(grep -c '^      1202 RasterBlock$' out)" = 2 ]
grep -q '^raster block Contents/2/raster 1: [0-9]* x [0-9]* pixels, 8 bits per pixel:$' out || fail "no raster size"
grep -q '^raster block Contents/2/raster 2: [0-9]* x [0-9]* pixels, 24 bits per pixel:$' out || fail "no raster size"
run 0 export again.dwf --from demo.dwf
grep -q '^OpenDocument: 0x00000000$' out
grep -q '^import 2 pages: 0x00000000$' out
run 0 import again.dwf --all
cmp -s out demo.txt || { echo "round trip differs"; diff demo.txt out; exit 1; }
run 0 export one.dwf --pages 1 --dpi 500 --mono 102030 --keep-white --from demo.dwf
run 0 import one.dwf --all
grep -q '@TotalNodes = I4 1 (0)' out

run 0 unregister
if grep -q 'TsFilterDWF6' "$TSF_REGISTRY_FILE"; then echo "registration left behind"; exit 1; fi
echo ok

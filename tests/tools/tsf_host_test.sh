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

run() { # expected-status [NAME=VALUE...] [>STDOUT] arguments...
  local want="$1"; shift
  local got=0 to=out vars=()
  while [[ ${1-} =~ ^[A-Z_]+= ]]; do vars+=("$1"); shift; done
  if [[ ${1-} == '>'* ]]; then to="${1#>}"; shift; fi
  env "${vars[@]}" "$host" "$@" > "$to" 2> err || got=$?
  [ "$got" = "$want" ] || fail "status $got, wanted $want: ${vars[*]} tsf_host $*"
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
{ printf '(W2D V06.00)'; for i in $(seq 300); do printf '(Color 1)'; done; printf '(EndOfDWF)'; } > colors.w2d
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
  # Standard output that cannot be written, causes named, --abort-at, option forms.
  "1|tsf_host: cannot write standard output: No space left on device|>/dev/full import sample.dwf --all"
  "1|tsf_host: cannot write standard output: No space left on device|>/dev/full --help"
  "1|nodir/registry: the registry file cannot be written: No such file or directory (0x800703F5)|TSF_REGISTRY_FILE=nodir/registry register"
  "1|folder: the registry file cannot be written: Is a directory (0x800703F5)|TSF_REGISTRY_FILE=folder register"
  "1|protected.dwf: wrong password: the password given is empty (GetNode Default: 0x80070005)|import protected.dwf --password="
  "1|protected.dwf: wrong password: the password given is empty|export none.dwf --from protected.dwf --password="
  "0|sample.dwf: the drawing ended before progress event 1, after 0 (the filter gives one every 128 objects|import sample.dwf --abort-at 1"
  "0|colors.w2d: the drawing ended before progress event 3, after 2|import colors.w2d --abort-at=3"
  "1|colors.w2d: stopped at progress event 2 as asked (GetNode Default: 0x80004004)|import colors.w2d --abort-at 2"
  "0||import --node=2 sample.dwf"
  "0||import --all -- sample.dwf"
  "0||export eq.dwf --from=sample.dwf --pages=1"
  "1|-x.dwf: no such file|import -- -x.dwf"
  "1|--help: no such file|import -- --help"
  "2|tsf_host import: one more argument than it takes: --all|import sample.dwf -- --all"
  "2|tsf_host import: --all takes no value|import sample.dwf --all=yes"
  "2|tsf_host export: --keep-white takes no value|export x.dwf --demo --keep-white=no"
  "2|tsf_host import: unknown option --bogus=1|import sample.dwf --bogus=1"
)
# Causes told by the member the failing step read, not the first damaged one in the archive:
# packages rewritten with python3 under fixed member names (A to D), one with a damaged global
# descriptor the import never reads; protected ones damaged with the right password given or
# opened with a wrong one that passes a member's check byte; the temporary folder missing, not
# a folder, or full (a small tmpfs, as root only).
if command -v python3 > /dev/null; then
  cat > fixture.py <<'EOF'
# fixture.py IN OUT [OP ...]: IN rewritten as OUT, its members deflated, each 32-digit hex
# part of a name made A, B, C, ... in order; then each OP: drop:NAME, cut:NAME:N,
# text:NAME:OLD:NEW, nest:NAME:N (N elements deep before its last end tag), rename:OLD:NEW (in
# names and texts), stored:NAME:SUFFIX (on the stored name only; "0" stands for a 0 byte),
# damage:NAME. fixture.py damage FILE NAME: a byte amid the member's data flipped in place.
# fixture.py passing FILE NAME: a wrong password that passes the member's check byte.
# fixture.py unpack FILE DIR: the members as files under DIR, "\\" taken as "/".
import os, re, struct, sys, zipfile
def damage(path, name):
    info = zipfile.ZipFile(path).getinfo(name)
    data = bytearray(open(path, 'rb').read())
    at = info.header_offset + 30 + sum(struct.unpack('<HH', data[info.header_offset + 26:info.header_offset + 30]))
    data[at + info.compress_size // 2] ^= 0x55
    open(path, 'wb').write(data)
if sys.argv[1] == 'damage':
    sys.exit(damage(sys.argv[2], sys.argv[3]))
if sys.argv[1] == 'unpack':
    z = zipfile.ZipFile(sys.argv[2])
    for name in z.namelist():
        path = os.path.join(sys.argv[3], name.replace('\\', '/'))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, 'wb').write(z.read(name))
    sys.exit()
if sys.argv[1] == 'passing':
    z = zipfile.ZipFile(sys.argv[2])
    for k in range(100000):
        try:
            z.read(sys.argv[3], pwd=b'w%d' % k)
        except RuntimeError:
            continue
        except Exception:
            pass
        sys.exit(print('w%d' % k))
src, out, ops = sys.argv[1], sys.argv[2], sys.argv[3:]
z = zipfile.ZipFile(src)
members = [[i.filename, z.read(i.filename)] for i in z.infolist()]
ids = {}
for m in members:
    for h in re.findall('[0-9A-F]{32}', m[0]):
        ids.setdefault(h, chr(ord('A') + len(ids)))
for m in members:
    for h, k in ids.items():
        m[0], m[1] = m[0].replace(h, k), m[1].replace(h.encode(), k.encode())
stored, damaged = {}, []
for op in ops:
    kind, name, *arg = op.split(':')
    found = [m for m in members if m[0] == name]
    if kind == 'drop':
        members = [m for m in members if m[0] != name]
    elif kind == 'cut':
        found[0][1] = found[0][1][:int(arg[0])]
    elif kind == 'text':
        found[0][1] = found[0][1].replace(arg[0].encode(), arg[1].encode())
    elif kind == 'nest':
        at = found[0][1].rindex(b'</')
        found[0][1] = found[0][1][:at] + b'<x>' * int(arg[0]) + b'</x>' * int(arg[0]) + found[0][1][at:]
    elif kind == 'rename':
        for m in members:
            m[0], m[1] = m[0].replace(name, arg[0]), m[1].replace(name.encode(), arg[0].encode())
    elif kind == 'stored':
        stored[name] = arg[0]
    elif kind == 'damage':
        damaged.append(name)
with open(out, 'wb') as f:
    f.write(b'(DWF V06.00)')
    with zipfile.ZipFile(f, 'w', zipfile.ZIP_DEFLATED) as w:
        for n, d in members:
            w.writestr(zipfile.ZipInfo(n + stored.get(n, '').replace('0', '\1'), (2026, 1, 1, 0, 0, 0)), d)
for n in damaged:
    damage(out, n)
data = open(out, 'rb').read()
for n, suffix in stored.items():
    data = data.replace((n + suffix.replace('0', '\1')).encode(), (n + suffix.replace('0', '\0')).encode())
open(out, 'wb').write(data)
EOF
  global='ePlotGlobal\descriptor.xml' descriptor1='com.example.dwf.ePlot_A\descriptor.xml'
  page1='com.example.dwf.ePlot_A\B.w2d' page2='com.example.dwf.ePlot_C\D.w2d'
  long="com.example.dwf.ePlot_A\\$(printf 'n%.0s' $(seq 227)).w2d" # 255 bytes: a stored name is found by as many
  python3 fixture.py sample.dwf cut-manifest.dwf "damage:$global" cut:manifest.xml:1000
  python3 fixture.py sample.dwf empty-manifest.dwf cut:manifest.xml:0
  python3 fixture.py sample.dwf no-page.dwf "damage:$global" "drop:$page1"
  python3 fixture.py sample.dwf page-2-gone.dwf "damage:$descriptor1" "drop:$page2"
  python3 fixture.py sample.dwf deep.dwf "nest:$descriptor1:512"
  python3 fixture.py sample.dwf deep-511.dwf "nest:$descriptor1:511"
  python3 fixture.py sample.dwf empty-name.dwf "text:$descriptor1:href=\"$page1\":href=\"\""
  python3 fixture.py sample.dwf nul-name.dwf "rename:$page1:$long" "stored:$long:0x"
  if command -v zip > /dev/null && command -v unzip > /dev/null; then
    python3 fixture.py sample.dwf fixed.dwf
    python3 fixture.py unpack fixed.dwf fixed
    (cd fixed && zip -q -r -P secret ../sealed.zip .)
    { printf '(DWF V06.00)'; cat sealed.zip; } > sealed.dwf
    cp sealed.dwf sealed-damaged.dwf
    python3 fixture.py damage sealed-damaged.dwf com.example.dwf.ePlot_A/B.w2d
    passing="$(python3 fixture.py passing sealed.dwf manifest.xml)"
  fi
  made_with_zip+=" cut-manifest.dwf empty-manifest.dwf no-page.dwf page-2-gone.dwf deep.dwf deep-511.dwf"
  made_with_zip+=" empty-name.dwf nul-name.dwf sealed-damaged.dwf sealed.dwf"
  cases+=(
    "1|cut-manifest.dwf: the manifest (member manifest.xml) is not well-formed XML (GetNode Default:|import cut-manifest.dwf"
    "1|empty-manifest.dwf: the manifest (member manifest.xml) is not well-formed XML (it holds no element)|import empty-manifest.dwf"
    "1|no-page.dwf: page 1's graphics $page1, which its descriptor names, is missing from the package|import no-page.dwf"
    "1|page-2-gone.dwf: page 2's graphics $page2, which its descriptor names, is missing|import page-2-gone.dwf --node 2"
    "1|page-2-gone.dwf: damaged member $descriptor1, page 1's descriptor (its checksum is wrong)|import page-2-gone.dwf"
    "1|deep.dwf: page 1's descriptor $descriptor1 nests its elements 513 deep, deeper than the 512 the reader takes|import deep.dwf"
    "0||import deep-511.dwf"
    "1|empty-name.dwf: page 1's graphics \"\", which its descriptor names, is missing|import empty-name.dwf"
    "1|.w2d\\x00x\", a name the reader does not extract (it holds a 0 byte) (GetNode Default:|import nul-name.dwf"
    "1|sealed-damaged.dwf: damaged member com.example.dwf.ePlot_A/B.w2d, page 1's graphics (|import sealed-damaged.dwf --password secret"
    "1|sealed-damaged.dwf: wrong password (GetNode Default: 0x80004005)|import sealed-damaged.dwf --password wrong"
    "1|sealed.dwf: wrong password (GetNode Default: 0x80004005)|import sealed.dwf --password ${passing:-none}"
  )
fi
temp_cases=( # temporary folder | words expected on stderr | arguments; each fails with status 1
  "$work/none|the temporary folder $work/none: No such file or directory (GetNode Default:|import sample.dwf"
  "$work/none|cannot save none.dwf: the temporary folder $work/none: No such file or directory (CreateDocument:|export none.dwf --demo"
  "$work/sample.dwf|the temporary folder $work/sample.dwf: Not a directory|import sample.dwf --all"
)
small="$work/small" mounted=""
if [ "$(id -u)" = 0 ] && mkdir "$small" && mount -t tmpfs -o size=64k tmpfs "$small" 2> /dev/null; then
  mounted=1
  trap 'umount "$small" 2> /dev/null; rm -rf "$work"' EXIT
  dd if=/dev/zero of="$small/filler" bs=4k 2> /dev/null || true
  temp_cases+=(
    "$small|sample.dwf: the temporary folder $small: No space left on device (GetNode Default:|import sample.dwf"
    "$small|cannot save none.dwf: the temporary folder $small: No space left on device (save demo drawing:|export none.dwf --demo"
  )
else
  echo "skipped, not root or no tmpfs: a full temporary folder"
fi
for row in "${temp_cases[@]}"; do
  IFS='|' read -r folder words args <<< "$row"
  read -r -a argv <<< "$args"
  TMPDIR="$folder" run 1 "${argv[@]}"
  grep -qF -- "$words" err && [ "$(wc -l < err)" = 1 ] || fail "stderr lacks \"$words\" in one line: tsf_host $args"
done
if [ -n "$mounted" ]; then umount "$small"; fi
trap 'rm -rf "$work"' EXIT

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
timed() { # expected-status arguments...: run, with a time limit and a temporary folder of its own
  local want="$1"; shift
  local got=0
  TMPDIR="$work/tmp" timeout 60 "$host" "$@" > out 2> err || got=$?
  [ "$got" = "$want" ] || fail "status $got, wanted $want: tsf_host $*"
}
feed() { timeout 60 sh -c "$1 > pipe.in" 2> /dev/null & } # a writer that never outlives the test
mkfifo pipe.in
mkdir tmp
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
feed "cat sample.dwf"
got=0
TMPDIR="$work/missing" timeout 60 "$host" import pipe.in > out 2> err || got=$?
[ "$got" = 1 ] || fail "status $got for a FIFO with no temporary folder"
grep -qF "pipe.in: not a regular file, and it cannot be copied into the temporary folder $work/missing: No such file or directory" err ||
  fail "a FIFO with no temporary folder: $(cat err)"
wait
[ -z "$(ls -A tmp)" ] || { ls -A tmp; fail "a FIFO's copy is left in the temporary folder"; }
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
grep -qE '^tsf_host [0-9]+\.[0-9]+' out || fail "no version of the driver"
grep -qE '^filter module [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+: /.*TsFilter_DWF6[^/]* \(registered\)$' out ||
  fail "no version of the registered module"
run 0 TSF_REGISTRY_FILE=unused-registry --version
grep -qx 'filter module: none registered (run: tsf_host register)' out || fail "a version for no module"
sed 's#^@="/.*TsFilter_DWF6[^"]*"$#@="/nowhere/module.so"#' "$TSF_REGISTRY_FILE" > moved-registry
run 0 TSF_REGISTRY_FILE=moved-registry --version
grep -qx 'filter module: /nowhere/module.so (registered): no such file' out || fail "a version for a missing module"
run 2
grep -q '^usage: tsf_host COMMAND' err

# What standard output and the pages tell besides stderr's line.
run 0 export one-page.dwf --from blank.w2d
grep -qx 'import 1 page: 0x00000000' out || fail "no singular for one page"
if [ -e damaged.dwf ]; then
  run 1 import damaged.dwf --all
  grep -qx 'page Contents/Default: "Sheet 1", paper 210 x 297 mm' out || fail "the page read is not listed"
fi
got=0
(ulimit -f 2; trap '' XFSZ; exec "$host" sample full.dwf) > out 2> err || got=$?
[ "$got" = 1 ] || fail "status $got for a sample onto a full file"
grep -qx 'tsf_host: cannot write full.dwf: File too large' err || fail "no reason for a sample onto a full file"
dump="$(dirname "$host")/w2d_dump"
if [ -x "$dump" ]; then
  got=0
  "$dump" blank.w2d > /dev/full 2> err || got=$?
  [ "$got" = 1 ] || fail "status $got for w2d_dump onto a full standard output"
  grep -qx 'w2d_dump: cannot write standard output: No space left on device' err || fail "w2d_dump: no reason"
fi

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

# Outputs that are links or not regular files, and temporary outputs that a kill left: a link
# is followed to the file it names, which is replaced and keeps its mode, and its bytes when
# the export fails; a device or a FIFO is written in place; the next write beside a target
# removes the temporary outputs whose lock it can take, and no file without a lock.
mkdir outs outs/sub
cp sample.dwf outs/real.dwf
chmod 640 outs/real.dwf
ln -s real.dwf outs/link.dwf
ln -s link.dwf outs/chain.dwf
ln -s ../real.dwf outs/sub/up.dwf
ln -s made.dwf outs/dangling.dwf
ln -s loop.dwf outs/loop.dwf
mkfifo outs/pipe.dwf
if [ "$(id -u)" = 0 ]; then # nodes of our own, which a fault may replace in place of the system's
  mknod outs/null c 1 3
  mknod outs/full c 1 7
  null=outs/null full=outs/full
else
  null=/dev/null full=/dev/full
fi
: > outs/.real.dwf.Abc123
: > outs/.real.dwf.Abc123.lock
: > outs/.real.dwf.Gone12.lock
: > outs/.real.dwf.Mine12 # no lock: not ours to judge
paper_of_real() { "$host" import outs/real.dwf --all > imported 2>&1 && grep -q "^page Contents/Default: \"Sheet 1\", paper $1 mm$" imported; }
links_kept() { [ "$(readlink outs/link.dwf)" = real.dwf ] && [ "$(readlink outs/chain.dwf)" = link.dwf ] && [ "$(stat -c %a outs/real.dwf)" = 640 ]; }
# status | words expected on stderr | arguments | what must hold after
outputs=(
  "0||export outs/link.dwf --demo|links_kept && paper_of_real '215.9 x 279.4'"
  "0||sample outs/chain.dwf|links_kept && paper_of_real '210 x 297'"
  "0||export outs/sub/up.dwf --demo|[ -L outs/sub/up.dwf ] && links_kept && paper_of_real '215.9 x 279.4'"
  "0||export outs/dangling.dwf --demo|[ -L outs/dangling.dwf ] && [ -f outs/made.dwf ]"
  "1|cannot write outs/loop.dwf: Too many levels of symbolic links|export outs/loop.dwf --demo|[ -L outs/loop.dwf ]"
  "0||export $null --demo|[ -c $null ]"
  "1|cannot write $full: No space left on device|export $full --demo|[ -c $full ]"
  "1|cannot write $full: No space left on device|sample $full|[ -c $full ]"
)
for row in "${outputs[@]}"; do
  IFS='|' read -r want words args holds <<< "$row"
  read -r -a argv <<< "$args"
  run "$want" "${argv[@]}"
  if [ -n "$words" ]; then grep -qF -- "$words" err && [ "$(wc -l < err)" = 1 ] || fail "stderr lacks \"$words\": tsf_host $args"; fi
  eval "$holds" || fail "after tsf_host $args: $holds"
done
[ "$(cd outs && ls -A | grep '^\.')" = .real.dwf.Mine12 ] || { ls -lA outs; fail "temporary outputs left, or one without a lock removed"; }
cp outs/real.dwf before.dwf
(ulimit -f 4; trap '' XFSZ; exec "$host" export outs/link.dwf --demo) > out 2> err && fail "an export onto a full file through a link"
cmp -s outs/real.dwf before.dwf && links_kept || fail "a failed export through a link changed its file"
timeout 60 cat outs/pipe.dwf > piped.dwf &
reader=$!
run 0 export outs/pipe.dwf --demo
wait "$reader" || fail "the FIFO's reader did not end"
[ -p outs/pipe.dwf ] && run 0 import piped.dwf --all && grep -q '^GetNode 2: 0x00000000$' out || fail "the package through a FIFO"
[ "$(cd outs && ls -A | grep '^\.')" = .real.dwf.Mine12 ] || { ls -lA outs; fail "temporary outputs left"; }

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

# The sample package, whose streams are in 1/100 mm, saved and imported back: the same pages
# with their titles and paper, and on each as many calls of each kind (the save keeps no layers).
pages_and_calls() { sed -n '/^page /,$p' out | grep -v -e '^layers of ' -e '^  AddLayer ' -e '^  AppendLayer '; }
run 0 import sample.dwf --all
pages_and_calls > sample.txt
run 0 export round.dwf --from sample.dwf
run 0 import round.dwf --all
pages_and_calls > round.txt
grep -q '^page Contents/2: "Sheet 2", paper 210 x 297 mm$' round.txt || fail "the round trip changed the paper"
cmp -s sample.txt round.txt || { echo "the sample's round trip differs"; diff sample.txt round.txt; exit 1; }

run 0 unregister
if grep -q 'TsFilterDWF6' "$TSF_REGISTRY_FILE"; then echo "registration left behind"; exit 1; fi
echo ok

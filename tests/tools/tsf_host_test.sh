#!/usr/bin/env bash
# The host driver across separate runs: register, open a bare stream, a package prefix and
# something else, write the sample package and import it, unregister; the registry file
# carries the registration between runs.
set -euo pipefail
host="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TSF_REGISTRY_FILE="$work/registry"

expect() { # expected-status command...
  local want="$1"; shift
  local got=0
  "$@" > "$work/out" 2>&1 || got=$?
  if [ "$got" != "$want" ]; then echo "status $got, wanted $want: $*"; cat "$work/out"; exit 1; fi
}

expect 1 "$host" open /dev/null                         # not registered yet
grep -q "not registered" "$work/out"
expect 0 "$host" register
grep -q 'TsFilterDWF6\]' "$TSF_REGISTRY_FILE"

printf '(W2D V06.00)(EndOfDWF)' > "$work/page.w2d"
expect 0 "$host" open "$work/page.w2d"
grep -q '^OpenDocument: 0x00000000$' "$work/out"
grep -q '@Format = "Design Web Format" (2)' "$work/out"
grep -q '@TotalNodes = I4 -1 (0)' "$work/out"

printf '(DWF V06.00)PK' > "$work/package.dwf"
expect 0 "$host" open "$work/package.dwf"
printf 'not a drawing' > "$work/other.bin"
expect 1 "$host" open "$work/other.bin"
grep -q '^OpenDocument: 0x80004005$' "$work/out"
expect 1 "$host" open "$work/missing.dwf"

expect 0 "$host" sample "$work/sample.dwf"
expect 0 "$host" import "$work/sample.dwf" --all
grep -q '^GetNode Default: 0x00000000$' "$work/out"
grep -q '^GetNode 2: 0x00000000$' "$work/out"
grep -q '@TotalNodes = I4 2 (0)' "$work/out"
grep -q '^vector block Contents/2/Main:$' "$work/out"
grep -q '^  AppendPolygon 20$' "$work/out"
grep -q '^layers of Contents/Default:$' "$work/out"
expect 0 "$host" import "$work/sample.dwf" --node 9 --password unused
grep -q '^GetNode 9: 0x00000000$' "$work/out"
expect 0 "$host" import "$work/page.w2d"
grep -q '@TotalNodes = I4 1 (0)' "$work/out"
expect 1 "$host" import "$work/package.dwf"
grep -q '^GetNode Default: 0x80004005$' "$work/out"
expect 2 "$host" import "$work/sample.dwf" --node
expect 2 "$host" import "$work/sample.dwf" --all --node 2
expect 2 "$host" import "$work/sample.dwf" --abort-at none

# Saving: the demonstration drawing, imported back; then saved again from that import, which
# the host receives exactly as before.
expect 0 "$host" export "$work/demo.dwf" --demo
grep -q '^CloseDocument: 0x00000000$' "$work/out"
grep -q "^wrote $work/demo.dwf: " "$work/out"
if command -v unzip > /dev/null; then unzip -tq "$work/demo.dwf" > /dev/null; fi
expect 0 "$host" import "$work/demo.dwf" --all
cp "$work/out" "$work/demo.txt"
grep -q '^GetNode 2: 0x00000000$' "$work/out"
grep -q '^  AppendPolyPolygon 1$' "$work/out"
[ "$(grep -c '^      1202 RasterBlock$' "$work/out")" = 2 ]
expect 0 "$host" export "$work/again.dwf" --from "$work/demo.dwf"
grep -q '^import 2 pages: 0x00000000$' "$work/out"
expect 0 "$host" import "$work/again.dwf" --all
cmp -s "$work/out" "$work/demo.txt" || { echo "round trip differs"; diff "$work/demo.txt" "$work/out"; exit 1; }
expect 0 "$host" export "$work/one.dwf" --from "$work/demo.dwf" --pages 1 --dpi 500 --mono 102030 --keep-white
expect 0 "$host" import "$work/one.dwf" --all
grep -q '@TotalNodes = I4 1 (0)' "$work/out"
expect 1 "$host" export "$work/none.dwf" --from "$work/missing.dwf"
expect 1 "$host" export "$work/no/such/folder/x.dwf" --demo
[ ! -e "$work/none.dwf" ]
expect 2 "$host" export "$work/x.dwf"
expect 2 "$host" export "$work/x.dwf" --demo --from "$work/demo.dwf"
expect 2 "$host" export "$work/x.dwf" --demo --mono 12345

expect 0 "$host" unregister
if grep -q 'TsFilterDWF6' "$TSF_REGISTRY_FILE"; then echo "registration left behind"; exit 1; fi
expect 2 "$host" bogus
expect 2 "$host"
echo ok

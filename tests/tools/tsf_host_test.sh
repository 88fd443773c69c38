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

expect 0 "$host" unregister
if grep -q 'TsFilterDWF6' "$TSF_REGISTRY_FILE"; then echo "registration left behind"; exit 1; fi
expect 2 "$host" bogus
expect 2 "$host"
echo ok

#!/usr/bin/env bash
# The host driver across separate runs: register, open a bare stream, a package prefix and
# something else, unregister; the registry file carries the registration between runs.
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

expect 0 "$host" unregister
if grep -q 'TsFilterDWF6' "$TSF_REGISTRY_FILE"; then echo "registration left behind"; exit 1; fi
expect 2 "$host" bogus
expect 2 "$host"
echo ok

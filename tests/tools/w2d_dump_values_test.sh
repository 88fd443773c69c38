#!/usr/bin/env bash
# The dump tool prints the header a stream carries, and by their values the objects an
# ASCII writer puts as nothing or in binary.
set -euo pipefail
dump="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

expect() { # file, fixed text the dump must print
    if ! grep -qF -- "$2" "$work/out"; then echo "missing '$2' for $1"; cat "$work/out"; exit 1; fi
}

printf '(DWF V00.32)(EndOfDWF)' > "$work/old.w2d"
"$dump" "$work/old.w2d" > "$work/out"
expect old.w2d '(DWF V00.32)'
if grep -qF '(W2D V06.00)' "$work/out"; then echo "old header printed as the writer's"; exit 1; fi

printf '(W2D V06.00)O\x05\x00\x00\x00\xf9\xff\xff\xff(GroupBegin Walls)(GroupEnd)\xcc\x64T 1 3,4(EndOfDWF)' > "$work/page.w2d"
"$dump" "$work/page.w2d" > "$work/out"
expect page.w2d '(W2D V06.00)'
expect page.w2d '(Origin 5,-7)'
expect page.w2d '(GroupBegin Walls)'
expect page.w2d '(GroupEnd)'
expect page.w2d '(LinePattern 100)'
expect page.w2d 'T 1 3,4'
echo ok

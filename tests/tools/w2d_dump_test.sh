#!/usr/bin/env bash
# The dump tool: one line per object and the statistics for a whole stream, a non-zero exit
# naming the result for a stream that does not end in the trailer.
set -euo pipefail
dump="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf '(W2D V06.00)(Color 1,2,3,4)(EndOfDWF)' > "$work/page.w2d"
"$dump" "$work/page.w2d" > "$work/out"
grep -q 'opcode statistics' "$work/out"
grep -q '(Color' "$work/out"

printf '(W2D V06.00)(Color 1,2,3,4)' > "$work/cut.w2d"
status=0
"$dump" "$work/cut.w2d" > "$work/out" 2> "$work/err" || status=$?
if [ "$status" = 0 ]; then echo "truncated stream accepted"; exit 1; fi
grep -q 'End_Of_Stream' "$work/err"

status=0
"$dump" "$work/missing.w2d" > "$work/out" 2> "$work/err" || status=$?
if [ "$status" = 0 ]; then echo "missing file accepted"; exit 1; fi
echo ok

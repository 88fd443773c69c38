#!/usr/bin/env bash
# The dump tool: one line per object under labelled columns and the statistics for a whole
# stream; a non-zero exit naming the result for a stream that does not end in the trailer;
# its usage, refused command lines, a package pointed elsewhere, and its own sample.
set -euo pipefail
dump="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf '(W2D V06.00)(Color 1,2,3,4)(EndOfDWF)' > "$work/page.w2d"
printf '(W2D V06.00)(Color 1,2,3,4)' > "$work/cut.w2d"
printf '(DWF V06.00)PK\003\004rest of a zip' > "$work/package.dwf"
printf 'PK\003\004rest of a zip' > "$work/bare.zip"

# arguments | expected exit | stdout or stderr | fixed text expected there
cases=(
    "page.w2d|0|stdout|opcode statistics"
    "page.w2d|0|stdout|(Color"
    "page.w2d|0|stdout|values"
    "cut.w2d|1|stderr|End_Of_Stream"
    "missing.w2d|1|stderr|missing.w2d"
    "--help|0|stdout|usage: w2d_dump"
    "-h|0|stdout|usage: w2d_dump"
    "page.w2d page.w2d|2|stderr|one too many"
    "--bogus|2|stderr|--bogus"
    "page.w2d --bogus|2|stderr|unknown option --bogus"
    "package.dwf|1|stderr|is a DWF package"
    "package.dwf|1|stderr|tsf_host import"
    "bare.zip|1|stderr|unzip -l"
    "|0|stdout|sample stream of its own"
    "|0|stdout|(UserData"
)

for row in "${cases[@]}"; do
    IFS='|' read -r args code where text <<< "$row"
    argv=()
    for a in $args; do
        case "$a" in -*) argv+=("$a") ;; *) argv+=("$work/$a") ;; esac
    done
    status=0
    (cd "$work" && TMPDIR="$work" "$dump" ${argv[@]+"${argv[@]}"} > "$work/stdout" 2> "$work/stderr") || status=$?
    if [ "$status" != "$code" ]; then
        echo "w2d_dump $args: exit $status, expected $code"; cat "$work/stderr"; exit 1
    fi
    if ! grep -qF -- "$text" "$work/$where"; then
        echo "w2d_dump $args: '$text' missing on $where"; cat "$work/$where"; exit 1
    fi
done

# The id column is labelled: the header line names it above the first object's line.
"$dump" "$work/page.w2d" > "$work/out"
head -n 1 "$work/out" | grep -qE '^opcode +type +id +values$'
echo ok

#!/usr/bin/env bash
# The dump tool: one line per object under labelled columns and statistics that count the
# objects printed; for anything it cannot read to the trailer a non-zero exit and one stderr
# line with the cause in words, and nothing on stdout when nothing could be read; its usage,
# version, refused command lines, a package pointed elsewhere, and its own sample, made in a
# temporary file of its own that goes afterwards.
set -euo pipefail
dump="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

printf '(W2D V06.00)(Color 1,2,3,4)(EndOfDWF)' > "$work/page.w2d"
printf '(W2D V06.00)(Color 1,2,3,4)' > "$work/cut.w2d"
printf '(W2D V06.00)P 2 0,0 1,1 P 2 2,2 3,3 P 2 4,4 5' > "$work/cut_polyline.w2d"
printf '(W2D V06.00)(Color x,2,3,4)(EndOfDWF)' > "$work/damaged.w2d"
printf '(W2D V06' > "$work/cut_header.w2d"
printf 'plain text, no drawing' > "$work/text.txt"
: > "$work/empty.w2d"
mkdir "$work/folder.w2d"
printf '(DWF V06.00)PK\003\004rest of a zip' > "$work/package.dwf"
printf 'PK\003\004rest of a zip' > "$work/bare.zip"

# arguments | expected exit | stdout or stderr | fixed text expected there
cases=(
    "page.w2d|0|stdout|opcode statistics"
    "page.w2d|0|stdout|(Color"
    "page.w2d|0|stdout|values"
    "cut.w2d|1|stderr|cut.w2d: cut short: reading stopped at byte 27 of the stream, which ends before its end marker (End_Of_Stream)"
    "cut.w2d|1|stdout|(Color 1,2,3,4)"
    "damaged.w2d|1|stderr|damaged.w2d: damaged: reading stopped at byte 12 of the stream, where the reader met Corrupt_Data"
    "missing.w2d|1|stderr|missing.w2d: no such file"
    "folder.w2d|1|stderr|folder.w2d: a folder, not a drawing"
    "empty.w2d|1|stderr|empty.w2d: an empty file"
    "text.txt|1|stderr|text.txt: not a W2D stream"
    "cut_header.w2d|1|stderr|cut_header.w2d: not a W2D stream: it ends inside its header"
    "--help|0|stdout|usage: w2d_dump"
    "-h|0|stdout|usage: w2d_dump"
    "--help|0|stdout|w2d_dump --version"
    "page.w2d page.w2d|2|stderr|one too many (w2d_dump --help shows the usage)"
    "--bogus|2|stderr|w2d_dump: unknown option --bogus (w2d_dump --help shows the usage)"
    "page.w2d --bogus|2|stderr|unknown option --bogus"
    "package.dwf|1|stderr|a DWF package"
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
    mkdir -p "$work/tmp"
    status=0
    (cd "$work" && TMPDIR="$work/tmp" "$dump" ${argv[@]+"${argv[@]}"} > "$work/stdout" 2> "$work/stderr") || status=$?
    if [ "$status" != "$code" ]; then
        echo "w2d_dump $args: exit $status, expected $code"; cat "$work/stderr"; exit 1
    fi
    if ! grep -qF -- "$text" "$work/$where"; then
        echo "w2d_dump $args: '$text' missing on $where"; cat "$work/$where"; exit 1
    fi
    if [ "$status" != 0 ] && [ "$(wc -l < "$work/stderr")" != 1 ]; then
        echo "w2d_dump $args: not one line on stderr"; cat "$work/stderr"; exit 1
    fi
done

# What cannot be read at all prints nothing on stdout.
for input in missing.w2d folder.w2d empty.w2d text.txt cut_header.w2d package.dwf; do
    "$dump" "$work/$input" > "$work/stdout" 2> /dev/null || true
    if [ -s "$work/stdout" ]; then echo "w2d_dump $input: output on stdout"; cat "$work/stdout"; exit 1; fi
done

# The statistics count the objects printed, also of a stream cut inside its last polyline.
for input in page.w2d cut_polyline.w2d; do
    "$dump" "$work/$input" > "$work/stdout" 2> /dev/null || true
    if ! awk 'NR == 1 { next }
              /^$/ { table = 1; next }
              !table { printed[$1]++; next }
              /^ *[0-9]/ { counted[$2] = $3 }
              END { for (n in printed) if (counted[n] != printed[n]) bad = 1
                    for (n in counted) if (counted[n] != printed[n]) bad = 1
                    exit bad }' "$work/stdout"; then
        echo "w2d_dump $input: the statistics count other than what was printed"; cat "$work/stdout"; exit 1
    fi
done
grep -qE '^ +80 SBAO_DRAW_POLYLINE_POLYGON +2 ' "$work/stdout" || { cat "$work/stdout"; exit 1; }

# The version is the build's.
"$dump" --version > "$work/stdout"
grep -qxE 'w2d_dump [0-9]+\.[0-9]+\.[0-9]+\.[0-9]+' "$work/stdout" || { cat "$work/stdout"; exit 1; }

# The sample goes to a file of a unique name, made afresh: a link planted under the name it
# once had is not followed, and nothing is left behind.
mkdir "$work/shared"
printf 'keep me' > "$work/victim"
ln -s "$work/victim" "$work/shared/w2d_dump_sample.w2d"
TMPDIR="$work/shared" "$dump" > "$work/stdout"
grep -qF '(UserData' "$work/stdout"
[ "$(cat "$work/victim")" = 'keep me' ] || { echo "the sample went through a planted link"; exit 1; }
left="$(ls -A "$work/shared")"
[ "$left" = w2d_dump_sample.w2d ] || { echo "the sample left files behind: $left"; exit 1; }
status=0
TMPDIR="$work/no such folder" "$dump" > "$work/stdout" 2> "$work/stderr" || status=$?
[ "$status" = 1 ] && [ ! -s "$work/stdout" ] && [ "$(wc -l < "$work/stderr")" = 1 ] &&
    grep -qF "cannot make the sample stream in $work/no such folder: No such file or directory" "$work/stderr" ||
    { echo "sample in a missing folder: exit $status"; cat "$work/stdout" "$work/stderr"; exit 1; }

# The id column is labelled: the header line names it above the first object's line.
"$dump" "$work/page.w2d" > "$work/out"
head -n 1 "$work/out" | grep -qE '^opcode +type +id +values$'
echo ok

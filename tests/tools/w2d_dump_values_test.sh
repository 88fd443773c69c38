#!/usr/bin/env bash
# The dump tool prints the header a stream carries, by their values the objects an ASCII
# writer puts as nothing or in binary, and the fields of block references and the directory
# of streams below version 6.00.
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
# A block reference and a directory of one entry, in both forms a version-0.55 stream has.
printf "%s" "(DWF V00.55)(BlockRef 'Graphics_Hdr' 419 (Guid 16909060 1286 1800 090A0B0C0D0E0F10) (Time 5 1) (Time 0 0)" \
    " (Encryption 'None     ') 1 0 7 0 0 0 2.5 (Orientation 'Decoupled       ') 3 (Alignment 'Align_None        ')" \
    " 0.5 -1 0 0 0 1,2 3,4)(Directory 1 (BlockRef 'Null' 17 5 1 0) 40)(EndOfDWF)" > "$work/blocks.w2d"
printf '(DWF V00.55){\x09\x00\x00\x00\x5a\x01\x05\x00\x00\x00\x31\x30}(EndOfDWF)' > "$work/binary_block.w2d"
"$dump" "$work/blocks.w2d" > "$work/out"
expect blocks.w2d '(BlockRef Graphics_Hdr block_size=419 block_guid={01020304-0506-0708-090A-0B0C0D0E0F10} time_03=4294967301 time_04=0 encryption=None flag_06=1 flag_07=0 int_21=7'
expect blocks.w2d 'real_25=2.5 orientation=Decoupled short_27=3 alignment=Align_None reals_29=0.5,-1 short_30=0 reals_31=0,0 points_32=1,2 3,4)'
expect blocks.w2d '(Directory file_offset=40 entries=1 (BlockRef Null file_offset=17 block_size=5 flag_06=1 flag_07=0))'
"$dump" "$work/binary_block.w2d" > "$work/out"
expect binary_block.w2d '(BlockRef Null block_size=5 flag_06=1 flag_07=0)'
echo ok

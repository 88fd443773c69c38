#!/usr/bin/env bash
# fuzz.sh BUILD_DIR SEED_DIR SECONDS: runs every fuzz_<name> target, each on a copy of
# SEED_DIR/<name>, for SECONDS; fails when any of them finds a crash. JOBS=N runs at most N of
# them at a time (default: all at once).
set -euo pipefail
build=$1 seeds=$2 secs=$3
shopt -s nullglob
jobs=${JOBS:-0}
pids=() names=()
for bin in "$build"/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  name=${bin##*/fuzz_}
  corpus=$build/corpus/$name
  rm -rf "$corpus"; mkdir -p "$corpus"
  [ -d "$seeds/$name" ] && cp -r "$seeds/$name/." "$corpus/"
  # Archives keep their directory at the end: a seed cut to a shorter length loses it.
  max_len=65536
  case $name in zip_reader|package_reader|glyph_outline|filter_open|embedded_font) max_len=1048576 ;; esac
  # Past JOBS running targets, the next one waits for one of them to end.
  while [ "$jobs" -gt 0 ] && [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "fuzz: $name ($(ls "$corpus" | wc -l) seeds, ${secs}s)"
  "$bin" -max_total_time="$secs" -max_len="$max_len" -rss_limit_mb=2048 -timeout=20 \
    -artifact_prefix="$build/crash-$name-" "$corpus" >"$build/fuzz-$name.log" 2>&1 &
  pids+=($!) names+=("$name")
done
status=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz: ${names[$i]} ok ($(grep -E '^#[0-9]+' "$build/fuzz-${names[$i]}.log" | tail -1 | awk '{print $1}') runs)"
  else
    echo "fuzz: ${names[$i]} FAILED"; tail -40 "$build/fuzz-${names[$i]}.log"; status=1
  fi
done
exit $status

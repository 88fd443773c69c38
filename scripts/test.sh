#!/usr/bin/env bash
# Every test: plain build, then AddressSanitizer + UndefinedBehaviorSanitizer build, then
# each fuzz target for a bounded time on the seed corpus the tests wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${JOBS:-$(nproc)}
seeds=$PWD/build/seeds
rm -rf "$seeds"

echo "== plain build"
bash scripts/build.sh build/ci -DTSF_WERROR=ON
FUZZ_SEED_DIR=$seeds ctest --test-dir build/ci -j"$jobs" --output-on-failure

echo "== sanitizer build"
bash scripts/build.sh build/asan -DTSF_WERROR=ON -DTSF_SANITIZE=ON -DTSF_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan -j"$jobs" --output-on-failure

echo "== fuzz"
CC=clang CXX=clang++ bash scripts/build.sh build/fuzz -DTSF_WERROR=ON -DTSF_FUZZ=ON -DTSF_TESTS=OFF -DTSF_BENCH=OFF
bash scripts/fuzz.sh build/fuzz "$seeds" "${FUZZ_SECONDS:-60}"

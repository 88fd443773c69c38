#!/usr/bin/env bash
# The main job: set up, build, then read a drawing end to end with the dump tool.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build/main -DTSF_TESTS=OFF
./build/main/tools/w2d_dump "$@"

#!/usr/bin/env bash
# The main job: set up, build, register the filter module on the stand-in host and open a
# drawing through it (main.sh FILE; with none, a sample stream the dump tool writes). Host commands pass through (main.sh register|unregister|
# open FILE); "main.sh dump FILE" reads a W2D stream with the dump tool.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build/main -DTSF_TESTS=OFF
case "${1:-}" in
  dump) shift; ./build/main/tools/w2d_dump "$@" ;;
  register|unregister|open) ./build/main/tools/tsf_host "$@" ;;
  "")
    # No drawing named: the dump tool writes and reads a sample stream, which the host opens.
    ./build/main/tools/w2d_dump
    ./build/main/tools/tsf_host register
    ./build/main/tools/tsf_host open "${TMPDIR:-/tmp}/w2d_dump_sample.w2d" ;;
  *) ./build/main/tools/tsf_host register && ./build/main/tools/tsf_host open "$@" ;;
esac

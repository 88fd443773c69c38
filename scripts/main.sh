#!/usr/bin/env bash
# The main job: set up, build, register the filter module on the stand-in host, save the
# driver's demonstration drawing through it and import that package (main.sh FILE [import
# options] imports FILE instead). Host commands pass through (main.sh register|unregister|
# open|import|sample|export ...); "main.sh dump FILE" reads a W2D stream with the dump tool.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build/main -DTSF_TESTS=OFF
case "${1:-}" in
  dump) shift; ./build/main/tools/w2d_dump "$@" ;;
  register|unregister|open|import|sample|export) ./build/main/tools/tsf_host "$@" ;;
  "")
    # No drawing named: the filter saves the two-page demonstration drawing, then imports it.
    demo="${TMPDIR:-/tmp}/tsf_demo.dwf"
    ./build/main/tools/tsf_host register
    ./build/main/tools/tsf_host export "$demo" --demo
    ./build/main/tools/tsf_host import "$demo" --all ;;
  *) ./build/main/tools/tsf_host register && ./build/main/tools/tsf_host import "$@" ;;
esac

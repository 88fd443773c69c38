#!/usr/bin/env bash
# The main job: set up, build, register the filter module on the stand-in host and import a
# drawing through it (main.sh FILE [import options]; with none, the driver's sample package).
# Host commands pass through (main.sh register|unregister|open|import|sample ...); "main.sh
# dump FILE" reads a W2D stream with the dump tool.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build/main -DTSF_TESTS=OFF
case "${1:-}" in
  dump) shift; ./build/main/tools/w2d_dump "$@" ;;
  register|unregister|open|import|sample) ./build/main/tools/tsf_host "$@" ;;
  "")
    # No drawing named: the driver writes its two-page sample package and imports every node.
    sample="${TMPDIR:-/tmp}/tsf_sample.dwf"
    ./build/main/tools/tsf_host register
    ./build/main/tools/tsf_host sample "$sample"
    ./build/main/tools/tsf_host import "$sample" --all ;;
  *) ./build/main/tools/tsf_host register && ./build/main/tools/tsf_host import "$@" ;;
esac

#!/usr/bin/env bash
# The main job: installs what the build needs, builds, registers the filter module with the
# stand-in host, saves the driver's demonstration drawing through it and imports that package.
#   main.sh                          the demonstration: export, then import
#   main.sh FILE [import options]    imports FILE instead
#   main.sh COMMAND ...              a driver command: register, unregister, open, import,
#                                    sample, export, --version (main.sh import --help: its usage)
#   main.sh dump [STREAM.w2d]        the W2D dump tool
#   main.sh --help                   this usage
# Paths are taken from the folder it is called from. The set-up's and the build's progress goes
# to build/main.log in the repository (its end is shown when they fail); JOBS=N limits the
# cores the build uses.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
case "${1:-}" in
  -h|--help) sed -n '2,12s/^# \{0,1\}//p' "$0"; exit 0 ;;
esac

mkdir -p "$repo/build"
log="$repo/build/main.log"
echo "main: setting up and building, progress in $log" >&2
if ! (cd "$repo" && bash scripts/setup.sh --build-only &&
      bash scripts/build.sh build/main -DTSF_TESTS=OFF -DTSF_BENCH=OFF) > "$log" 2>&1; then
  tail -n 25 "$log" >&2
  echo "main: the set-up or the build failed; the whole log is $log" >&2
  exit 1
fi

host="$repo/build/main/tools/tsf_host"
case "${1:-}" in
  dump) shift; exec "$repo/build/main/tools/w2d_dump" "$@" ;;
  register|unregister|open|import|sample|export|--version) exec "$host" "$@" ;;
  "")
    # No drawing named: the filter saves the two-page demonstration drawing, then imports it.
    demo="${TMPDIR:-/tmp}/tsf_demo.dwf"
    "$host" register
    "$host" export "$demo" --demo
    exec "$host" import "$demo" --all ;;
  *) "$host" register && exec "$host" import "$@" ;;
esac

#!/usr/bin/env bash
# The install as another project meets it: the build is installed into a temporary prefix,
# which is then moved, so nothing may lean on the build folder or on where the prefix was.
# Checks what is there and what is not, that the public headers stand on their own, that the
# installed driver registers and loads the installed module, and builds the consumers once
# with find_package and once with pkg-config: one reads a package the driver wrote, the other
# is a host that creates the filter through the registry the driver wrote.
# install_test.sh BUILD_DIR CMAKE CXX VERSION [FLAGS...]   (FLAGS: compile and link flags of
# the build that the consumer needs too, the sanitizers')
set -euo pipefail
build="$1" cmake="$2" cxx="$3" version="$4"
shift 4
flags="$*"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(cd "$(mktemp -d "${TMPDIR:-/tmp}/tsf_install.XXXXXX")" && pwd -P)"
trap 'rm -rf "$work"' EXIT
export TSF_REGISTRY_FILE="$work/registry"

fail() { echo "FAIL: $*"; exit 1; }
run() { # command...: output in $work/out, shown on failure
  "$@" > "$work/out" 2>&1 || { echo "status $?: $*"; cat "$work/out"; fail "$1"; }
}

run "$cmake" --install "$build" --prefix "$work/first"
mv "$work/first" "$work/prefix"
prefix="$work/prefix"
lib="$prefix/lib"

for f in bin/tsf_host bin/w2d_dump lib/TsFilter_DWF6.so lib/libtsf_com_runtime.so lib/libtsf_platform.a \
         lib/libtsf_w2d.a lib/libtsf_dwf_foundation.a lib/libtsf_dwf_package.a \
         include/w2d/stream/file.h include/w2d/objects/polyline.h include/dwf/foundation/String.h \
         include/dwf/package/EPlotDwfReader.h include/platform/com/Unknown.h include/filter/host/TsHost.h \
         include/filter/host/TsFilter.h include/filter/host/TsSave.h include/filter/host/TsTypes.h \
         lib/cmake/TsFilterDWF6/TsFilterDWF6Config.cmake lib/cmake/TsFilterDWF6/TsFilterDWF6ConfigVersion.cmake \
         lib/pkgconfig/tsfilterdwf6.pc; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
# Private headers stay behind: the tests', the stand-in host's, the tools', the filter's own.
for d in include/tests include/engine include/tools include/export; do
  [ ! -e "$prefix/$d" ] || fail "installed: $d"
done
[ -z "$(find "$prefix/include/filter" -maxdepth 1 -type f)" ] || fail "filter headers beside filter/host installed"
[ -z "$(find "$prefix/include" -type f ! -name '*.h')" ] || fail "files other than headers under include"

# The programs and the module find their libraries relative to themselves only.
for f in bin/tsf_host bin/w2d_dump lib/TsFilter_DWF6.so; do
  runpath="$(readelf -d "$prefix/$f" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')"
  case "$runpath" in
    '$ORIGIN'*) ;;
    *) fail "$f: search path '$runpath'" ;;
  esac
  case "$runpath" in *"$build"*) fail "$f: search path into the build: $runpath" ;; esac
done

# Every installed header compiles with only the prefix's include folder.
pcpath="$lib/pkgconfig"
cflags="$(PKG_CONFIG_PATH="$pcpath" pkg-config --cflags tsfilterdwf6)"
includedir="$(PKG_CONFIG_PATH="$pcpath" pkg-config --variable=includedir tsfilterdwf6)"
[ "$(cd "$includedir" && pwd -P)" = "$prefix/include" ] || fail "pkg-config include folder: $includedir"
(cd "$prefix/include" && find . -name '*.h' | sort | sed 's|^\./\(.*\)|#include "\1"|') > "$work/all_headers.cpp"
run "$cxx" -std=c++17 -fsyntax-only $cflags "$work/all_headers.cpp"

# The installed driver registers the installed module and reads a package through it.
run "$prefix/bin/tsf_host" register
grep -qF "$lib/TsFilter_DWF6.so" "$TSF_REGISTRY_FILE" || fail "the registry names another module: $(cat "$TSF_REGISTRY_FILE")"
run "$prefix/bin/tsf_host" --version
grep -qF "$version" "$work/out" || fail "tsf_host --version does not say $version: $(cat "$work/out")"
run "$prefix/bin/tsf_host" sample "$work/sample.dwf"
LD_DEBUG=files run "$prefix/bin/tsf_host" import "$work/sample.dwf" --all
grep -q "file=$lib/TsFilter_DWF6.so" "$work/out" || fail "the import did not load the installed module"
! grep -F "$build" "$work/out" | grep -q "file=" || fail "the import loaded from the build: $(grep -F "$build" "$work/out")"
expected="pages 2 polylines 12"

# host_consumer PROGRAM WAY: the host consumer finds the registered module by ProgID and by
# class identifier and loads it from the prefix.
host_consumer() {
  LD_DEBUG=files run "$1"
  for road in "ProgID" "class identifier"; do
    grep -qx "filter by $road: ITsFilter ITsFilterSave OpenDocument E_POINTER" "$work/out" ||
      fail "host consumer ($2), by $road: $(grep -v "^ *[0-9]*:" "$work/out")"
  done
  grep -q "file=$lib/TsFilter_DWF6.so" "$work/out" || fail "host consumer ($2) did not load the installed module"
}

# A consumer through the CMake package.
run "$cmake" -S "$here/consumer" -B "$work/with_cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
run "$cmake" --build "$work/with_cmake"
run "$work/with_cmake/tsf_consumer" "$work/sample.dwf"
grep -qx "$expected" "$work/out" || fail "consumer (CMake package): $(cat "$work/out")"
host_consumer "$work/with_cmake/tsf_consumer_host" "CMake package"

# The same consumer through pkg-config.
libs="$(PKG_CONFIG_PATH="$pcpath" pkg-config --libs tsfilterdwf6)"
run "$cxx" -std=c++17 $flags $cflags "$here/consumer/main.cpp" -o "$work/with_pkg_config" $libs -Wl,-rpath,"$lib"
run "$work/with_pkg_config" "$work/sample.dwf"
grep -qx "$expected" "$work/out" || fail "consumer (pkg-config): $(cat "$work/out")"
run "$cxx" -std=c++17 $flags $cflags "$here/consumer/host.cpp" -o "$work/host_with_pkg_config" $libs -Wl,-rpath,"$lib"
host_consumer "$work/host_with_pkg_config" "pkg-config"
# The consumers read the prefix's headers and none of this tree's, in either build.
source="$(cd "$here/../.." && pwd)"
leaks="$(grep -oE -- "(-I|-isystem) *[^ \"]+" "$work/with_cmake/compile_commands.json" | sed -E 's/^(-I|-isystem) *//' |
  grep -F "$source" | grep -vF "$prefix/" || true)"
[ -z "$leaks" ] || fail "the CMake consumers' include folders reach the source tree: $leaks"
for f in main.cpp host.cpp; do
  run "$cxx" -std=c++17 $cflags -MM "$here/consumer/$f"
  leaks="$(tr ' \\' '\n\n' < "$work/out" | grep -F "$source/" | grep -vF "$prefix/" | grep -vxF "$here/consumer/$f" || true)"
  [ -z "$leaks" ] || fail "consumer $f reads headers of the source tree: $leaks"
done

# Once the module is unregistered, a host no longer finds it.
run "$prefix/bin/tsf_host" unregister
! "$work/host_with_pkg_config" > "$work/out" 2>&1 || fail "the host consumer found an unregistered filter"
grep -q "by ProgID: CLSIDFromProgID" "$work/out" || fail "unregistered: $(cat "$work/out")"

# The same consumer with this source tree as its subproject, where neither GoogleTest nor
# Google Benchmark may be needed: configured, and its own sources compiled against the aliases.
run "$cmake" -S "$here/consumer" -B "$work/as_subproject" -G Ninja -DTSF_SOURCE_DIR="$source" \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
run "$cmake" --build "$work/as_subproject" --target CMakeFiles/tsf_consumer.dir/main.cpp.o \
  CMakeFiles/tsf_consumer_host_objects.dir/host.cpp.o
! grep -E "\"command\": .* -I$source .*consumer/(main|host)\.cpp" "$work/as_subproject/compile_commands.json" ||
  fail "the consumer's include folders reach the whole source tree"

# The version the package declares.
grep -qF "\"$version\"" "$prefix/lib/cmake/TsFilterDWF6/TsFilterDWF6ConfigVersion.cmake" || fail "package version"
grep -qx "Version: $version" "$pcpath/tsfilterdwf6.pc" || fail "pkg-config version"
echo "ok"

#!/usr/bin/env bash
# A plug-in that forgets its entry points does not build: the installed levels example without
# its BCG_FILTER_ENTRY_POINTS line fails with the reason, and leaves no library behind.
#   forgotten_exports.sh PREFIX WORK_DIR "SANITIZER_FLAGS"
set -euo pipefail
prefix=$1 work=$2 sanitize=$3
rm -rf "$work"
cp -r "$prefix/share/doc/bcgfilter-dev/examples/levels" "$work"
sed -i '/^BCG_FILTER_ENTRY_POINTS/d' "$work/levels.cpp"
cmake -S "$work" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
    -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_MODULE_LINKER_FLAGS="$sanitize" >"$work/configure.log"
if cmake --build "$work/build" >"$work/build.log" 2>&1; then
    echo "a plug-in without its entry points was built"
    exit 1
fi
grep -q "liblevels.so does not export GetAPIVersion, .*: a filter plug-in defines its entry points with BCG_FILTER_ENTRY_POINTS" \
    <(tr -s ' \n' ' ' <"$work/build.log") || { cat "$work/build.log"; exit 1; }
[ ! -e "$work/build/liblevels.so" ] || { echo "the library was left behind"; exit 1; }
echo "refused: $(grep -m1 'does not export' "$work/build.log")"

#!/usr/bin/env bash
# The host SDK as an outside host meets it: the installed cpp-host example, built against the
# fresh prefix alone with CMake (BcgFilter::hostkit, by tests/sdk/build_box_blur.sh) and here
# with pkg-config (bcgfilter-hostkit.pc), finds the prefix's plug-in through
# BCGFILTER_PLUGIN_PATH and runs it; so does the example built against the build tree's package
# with the build's plug-in. Neither it nor the installed bcg carries the filter SDK or its
# worker pool.
#   outside_host.sh PREFIX CMAKE_BUILT_HOST WORK_DIR "SANITIZER_FLAGS" CXX BUILD_DIR SOURCE_DIR
set -euo pipefail
prefix=$1 cmake_host=$2 work=$3 sanitize=$4 cxx=$5 build=$6 source=$7
rm -rf "$work"
mkdir -p "$work"
cmake -S "$source/examples/cpp-host" -B "$work/build-tree" -DBcgFilter_DIR="$build/package" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
    -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >"$work/configure.log"
cmake --build "$work/build-tree" >"$work/build.log"
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
unset PKG_CONFIG_PATH
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 $sanitize "$prefix/share/doc/bcgfilter-dev/examples/cpp-host/cpp_host.cpp" \
    -o "$work/cpp_host" $(pkg-config --cflags --libs bcgfilter-hostkit)

# Qt, which the plug-in loads, leaves a few bytes behind once the host has unloaded the plug-in.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# run_tone_filter HOST PLUGIN_FOLDER: HOST finds libbcgfilter.so in PLUGIN_FOLDER and brightens.
run_tone_filter() {
    local host=$1 folder=$2 output
    output=$(BCGFILTER_PLUGIN_PATH="$folder" "$host" Brightness=50 Contrast=0)
    echo "$output"
    [ "$(head -n1 <<<"$output")" = \
      "Brightness / Contrast / Gamma ($folder/libbcgfilter.so), filter version 1000000" ] ||
        { echo "$host named another plug-in"; exit 1; }
    grep -qx '  Brightness: Brightness, -255 to 255, default 0' <<<"$output" ||
        { echo "$host printed no description"; exit 1; }
    # Brightness 50 adds 50 to every byte, up to 255.
    grep -qx 'out: 50 50 50 114 114 114 178 178 178 255 255 255' <<<"$output" ||
        { echo "$host did not brighten the pixels by 50"; exit 1; }
}
run_tone_filter "$cmake_host" "$prefix/lib/bcgfilter"
run_tone_filter "$work/cpp_host" "$prefix/lib/bcgfilter"
run_tone_filter "$work/build-tree/cpp_host" "$build/lib"
if "$cmake_host" Brightness 2>/dev/null; then echo "a setting without = was taken"; exit 1; fi

for program in "$cmake_host" "$prefix/bin/bcg"; do
    if nm -C "$program" | grep -E 'FilterSpace::(WorkerPool|ImageFilterBase)' >/dev/null; then
        echo "$program links the filter SDK"; exit 1
    fi
done

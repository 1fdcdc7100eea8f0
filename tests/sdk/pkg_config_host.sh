#!/usr/bin/env bash
# A tiny C host built with nothing but pkg-config and the installed bcgfilter.pc loads the
# installed plug-in by the path the .pc file names; a tiny SDK user links through
# bcgfilter-sdk.pc.
#   pkg_config_host.sh PREFIX WORK_DIR "SANITIZER_FLAGS" CXX SOURCE_DIR
set -euo pipefail
prefix=$1 work=$2 sanitize=$3 cxx=$4 here=$5
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
unset PKG_CONFIG_PATH
mkdir -p "$work"
# shellcheck disable=SC2046,SC2086
"$cxx" -x c -std=c99 $sanitize "$here/tiny_host.c" -o "$work/tiny_host" \
    $(pkg-config --cflags --libs bcgfilter)
plugin=$(pkg-config --variable=plugin bcgfilter)
# Qt, which the plug-in loads, leaves a few bytes behind when the host unloads the plug-in, and
# once the library is gone LeakSanitizer can no longer name it to suppress the report; the
# plug-in's own leaks are checked by the tests that keep Qt loaded as a Qt host would.
output=$(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$work/tiny_host" "$plugin")
echo "$output"
[ "$output" = "Brightness / Contrast / Gamma: API 1020000, filter 1000000" ]

# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 $sanitize "$here/tiny_sdk_user.cpp" -o "$work/tiny_sdk_user" \
    $(pkg-config --cflags --libs bcgfilter-sdk)
output=$("$work/tiny_sdk_user")
echo "$output"
[ "$output" = "Width=640 as Base64: V2lkdGg9NjQw" ]

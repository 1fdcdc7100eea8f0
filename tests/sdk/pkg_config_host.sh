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
plugin=$(pkg-config --variable=plugin bcgfilter)
"$cxx" -x c -std=c99 $sanitize "$here/../../examples/tiny-host/tiny_host.c" -o "$work/tiny_host" \
    -DBCGFILTER_PLUGIN="\"$plugin\"" $(pkg-config --cflags --libs bcgfilter)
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

# A filter plug-in built with pkg-config alone exports the same eleven names as one built with
# bcg_add_filter: the installed levels example, linked with the version script the .pc names.
levels="$prefix/share/doc/bcgfilter-dev/examples/levels"
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++20 -shared -fPIC -fvisibility=hidden $sanitize "$levels/levels.cpp" \
    -o "$work/liblevels.so" $(pkg-config --cflags --libs bcgfilter-sdk) \
    -Wl,--version-script="$(pkg-config --variable=versionscript bcgfilter-sdk)"
bash "$here/../plugin/exported_symbols.sh" "$work/liblevels.so"

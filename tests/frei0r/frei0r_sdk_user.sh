#!/usr/bin/env bash
# bcg_add_frei0r_filter as a filter author calls it: a project of its own, against the installed
# prefix alone, makes a frei0r filter over the installed plug-in, which ffmpeg then runs.
#   frei0r_sdk_user.sh PREFIX WORK "SANITIZER_FLAGS"
set -euo pipefail
prefix=$1 work=$2 sanitize=$3
rm -rf "$work"
mkdir -p "$work/src"
cat >"$work/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(tone LANGUAGES CXX)
find_package(BcgFilter 2.0 REQUIRED)
bcg_add_frei0r_filter(tone PLUGIN ${BcgFilter_PLUGIN})
CMAKE
cmake -S "$work/src" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
    -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_MODULE_LINKER_FLAGS="$sanitize" >"$work/configure.log"
cmake --build "$work/build" >"$work/build.log"
module=$work/build/frei0r-1/tone.so
nm -D --defined-only "$module" | awk '{print $3}' | sort >"$work/exports.txt"
[ "$(grep -c '^f0r_' "$work/exports.txt")" = 9 ] && [ "$(wc -l <"$work/exports.txt")" = 9 ] ||
    { echo "tone.so exports: $(cat "$work/exports.txt")"; exit 1; }
echo "built $module against $prefix"
if ! command -v ffmpeg >/dev/null || [ -n "$sanitize" ]; then
    echo "ffmpeg is not installed, or the build is sanitized: tone.so is not run"
    exit 0
fi
cd "$work"
FREI0R_PATH=$work/build/frei0r-1 timeout -k 5 60 ffmpeg -nostdin -loglevel error \
    -f lavfi -i "color=c=0x404040:size=16x16" -frames:v 1 \
    -vf "format=rgba,frei0r=filter_name=tone:filter_params=0.6,format=rgb24" \
    -f rawvideo -pix_fmt rgb24 tone.rgb </dev/null 2>ffmpeg.log
cat ffmpeg.log
# 0x40 and brightness 51: 0x73 in every byte.
[ "$(od -An -tx1 -v tone.rgb | tr -s ' \n' '\n\n' | sort -u | tr -d '\n')" = 73 ] ||
    { echo "tone.so gave: $(od -An -tx1 tone.rgb | head -2)"; exit 1; }
echo "ffmpeg ran tone.so: 0x40 became 0x73, brightness 51"

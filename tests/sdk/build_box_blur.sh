#!/usr/bin/env bash
# Installs the build into a fresh prefix and builds the examples box-blur, levels, cpp-host and
# tiny-host, copied from the prefix's documentation as their authors find them, against that
# prefix alone: no include folder or package of the source or build tree.
#   build_box_blur.sh BUILD_DIR SOURCE_DIR WORK_DIR "SANITIZER_FLAGS"
set -euo pipefail
build=$1 source=$2 work=$3 sanitize=$4
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
# build_example NAME [LIBRARY]: the installed example NAME built in $work/NAME; a filter's
# LIBRARY exports the entry points alone.
build_example() {
    local name=$1 library=${2:-}
    cp -r "$work/prefix/share/doc/bcgfilter-dev/examples/$name" "$work/$name-src"
    cmake -S "$work/$name-src" -B "$work/$name" -DCMAKE_PREFIX_PATH="$work/prefix" \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_CXX_FLAGS="$sanitize" \
        -DCMAKE_MODULE_LINKER_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" \
        >"$work/$name-configure.log"
    cmake --build "$work/$name" >"$work/$name-build.log"
    # Every include folder of the example's compilations lies in the fresh prefix or its own copy.
    folders=$(grep -o -e '-I *[^ "]*' -e '-isystem *[^ "]*' "$work/$name/compile_commands.json" |
              sed -e 's/^-I *//' -e 's/^-isystem *//' | sort -u)
    for folder in $folders; do
        case $(realpath -m "$folder") in
            "$work"/prefix/* | "$work"/"$name"*) ;;
            *) echo "$name was compiled with the include folder $folder"; exit 1 ;;
        esac
    done
    [ -z "$library" ] || bash "$source/tests/plugin/exported_symbols.sh" "$work/$name/$library"
    echo "built $work/$name against $work/prefix"
}
build_example box-blur libboxblur.so
build_example levels liblevels.so
build_example cpp-host

# The tiny C host, built the same way, loads the prefix's plug-in when given no path.
cp -r "$work/prefix/share/doc/bcgfilter-dev/examples/tiny-host" "$work/tiny-host-src"
cmake -S "$work/tiny-host-src" -B "$work/tiny-host" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >"$work/tiny-host-configure.log"
cmake --build "$work/tiny-host" >"$work/tiny-host-build.log"
# LeakSanitizer cannot name what Qt leaves behind once the host has unloaded the plug-in.
output=$(ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$work/tiny-host/tiny_host")
echo "$output"
[ "$output" = "Brightness / Contrast / Gamma: API 1020000, filter 1000000" ]

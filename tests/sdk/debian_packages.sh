#!/usr/bin/env bash
# The Debian packages: built with CPack, each holding its files where its name says, with the
# project's copyright file and changelog, dependencies on the Debian libraries it links, no file
# that a Debian package of this machine already owns and no path of the build or source tree;
# each package extracted alone (with only the project's packages it depends on) does its job:
# the plug-in loads in a tiny C host, bcg adjusts the sample photograph and has its manual page,
# the dialog program is found beside the plug-in. lintian gives no error, and no warning that
# is not explained in docs/.
#   debian_packages.sh BUILD_DIR WORK_DIR SOURCE_DIR
set -euo pipefail
build=$1 work=$2 source=$3
rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log"
package() { ls "$work/$1"_*.deb 2>/dev/null || true; }
plugin=$(package bcgfilter) bcg=$(package bcg) dev=$(package bcgfilter-dev)
dialog=$(package bcgfilter-dialog)
status=0
fail() { echo "FAIL: $*"; status=1; }

contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$'; }
holds() { contents "$1" | grep -x "$2" >/dev/null || fail "$(basename "$1") lacks $2"; }
depends() { dpkg-deb -f "$1" Depends; }
for deb in "$work"/*.deb; do
    name=$(dpkg-deb -f "$deb" Package)
    echo "== $name: $(depends "$deb")"
    contents "$deb"
    holds "$deb" "/usr/share/doc/$name/copyright"
    holds "$deb" "/usr/share/doc/$name/changelog.gz"
    # Side by side with Debian's own packages: no file of it belongs to one of them already.
    while read -r file; do
        owner=$(dpkg -S "$file" 2>/dev/null | cut -d: -f1 || true)
        [ -z "$owner" ] || [ "$owner" = "$name" ] || fail "$name: $file belongs to $owner"
    done < <(contents "$deb" | grep -v "^/usr/share/doc/$name/")
done

holds "$plugin" /usr/lib/bcgfilter/libbcgfilter.so
contents "$plugin" | grep -e '^/usr/bin' -e bcg-dialog -e '^/usr/include' &&
    fail "bcgfilter holds more than the plug-in"
[[ $(depends "$plugin") == *libvips* ]] && fail "bcgfilter depends on an image library"
[[ $(depends "$plugin") == *qt* || $(depends "$plugin") == *xcb* ]] &&
    fail "bcgfilter depends on a GUI toolkit"
[[ $(dpkg-deb -f "$plugin" Recommends) == bcgfilter-dialog ]] ||
    fail "bcgfilter does not recommend its dialog"

# bcgfilter-gegl: the module in the folder where Debian's GEGL looks for modules.
gegl_package=$(package bcgfilter-gegl)
if [ -n "$gegl_package" ]; then
    holds "$gegl_package" "$(pkg-config --variable=pluginsdir gegl-0.4)/bcgfilter-gegl.so"
    [[ $(depends "$gegl_package") == *"bcgfilter (= "* ]] ||
        fail "bcgfilter-gegl does not depend on its bcgfilter"
fi

for file in /usr/bin/bcg /usr/share/bcg/samples/coffee.png /usr/share/man/man1/bcg.1.gz; do
    holds "$bcg" "$file"
done
for dependency in libvips42 "bcgfilter (= "; do
    [[ $(depends "$bcg") == *"$dependency"* ]] || fail "bcg does not depend on $dependency"
done

for file in /usr/include/bcgfilter.h /usr/include/bcgfilter/sdk/image_filter_base.h \
            /usr/lib/libbcgsdk.a /usr/lib/cmake/BcgFilter/BcgFilterConfig.cmake \
            /usr/lib/pkgconfig/bcgfilter.pc /usr/lib/pkgconfig/bcgfilter-sdk.pc \
            /usr/include/bcgfilter/hostkit/plugin.h /usr/lib/libbcghostkit.a \
            /usr/lib/pkgconfig/bcgfilter-hostkit.pc \
            /usr/share/doc/bcgfilter-dev/examples/levels/CMakeLists.txt \
            /usr/share/doc/bcgfilter-dev/examples/tiny-host/tiny_host.c \
            /usr/share/doc/bcgfilter-dev/examples/cpp-host/cpp_host.cpp \
            /usr/share/doc/bcgfilter-dev/docs/writing-a-filter.md \
            /usr/share/doc/bcgfilter-dev/docs/writing-a-host.md \
            /usr/share/doc/bcgfilter-dev/api/index.html; do
    holds "$dev" "$file"
done
contents "$dev" | grep -e '^/usr/bin' -e '\.so$' && fail "bcgfilter-dev holds run-time files"
[[ $(depends "$dev") == "bcgfilter (= "* ]] || fail "bcgfilter-dev does not depend on bcgfilter"

if [ -n "$dialog" ]; then
    holds "$dialog" /usr/lib/bcgfilter/bcgfilter/bcg-dialog
    for dependency in libqt6widgets6 libxcb1 "bcgfilter (= "; do
        [[ $(depends "$dialog") == *"$dependency"* ]] ||
            fail "bcgfilter-dialog does not depend on $dependency"
    done
else
    echo "SKIPPED: bcgfilter-dialog is not built here (-DBCG_DIALOG=OFF)"
fi

# No installed file names the tree it was built in.
for deb in "$work"/*.deb; do
    root=$work/paths/$(basename "$deb" .deb)
    mkdir -p "$root" && dpkg-deb -x "$deb" "$root"
    grep -rlaF -e "$(realpath "$build")" -e "$(realpath "$source")" "$root" &&
        fail "$(basename "$deb") names the build or source tree"
done

# Each package alone, with only the project's packages it depends on.
alone() { rm -rf "$work/alone" && mkdir -p "$work/alone" && for deb; do dpkg-deb -x "$deb" "$work/alone"; done; }
alone "$plugin"
cc -std=c99 "$source/examples/tiny-host/tiny_host.c" -I"$source/contract/include" -o "$work/tiny_host" \
    -DBCGFILTER_PLUGIN='"/usr/lib/bcgfilter/libbcgfilter.so"' -ldl
[ "$("$work/tiny_host" "$work/alone/usr/lib/bcgfilter/libbcgfilter.so")" = \
  "Brightness / Contrast / Gamma: API 1020000, filter 1000000" ] || fail "the packaged plug-in does not load"
bash "$source/tests/plugin/exported_symbols.sh" "$work/alone/usr/lib/bcgfilter/libbcgfilter.so" ||
    fail "the packaged plug-in exports more than its C entry points"

alone "$plugin" "$bcg"
"$work/alone/usr/bin/bcg" "$work/alone/usr/share/bcg/samples/coffee.png" "$work/coffee-bcg.png" \
    --brightness 10 --contrast 25 --gamma 10 --compare "$work/coffee-compare.png" ||
    fail "the packaged bcg did not adjust the sample"
[ -s "$work/coffee-bcg.png" ] && [ -s "$work/coffee-compare.png" ] || fail "no demo output"
# Without the dialog package a call for the dialog says so.
if "$work/alone/usr/bin/bcg" "$work/alone/usr/share/bcg/samples/coffee.png" "$work/no.png" \
    --dialog 2>"$work/no-dialog.txt"; then fail "the packaged bcg showed a dialog it does not have"; fi
grep -q "the settings dialog is not installed" "$work/no-dialog.txt" ||
    fail "without bcgfilter-dialog: $(cat "$work/no-dialog.txt")"
man -l "$work/alone/usr/share/man/man1/bcg.1.gz" 2>"$work/man-errors.txt" | col -b >"$work/man.txt"
grep -q -- "--brightness" "$work/man.txt" || fail "bcg's manual page does not explain --brightness"
[ ! -s "$work/man-errors.txt" ] || fail "man: $(cat "$work/man-errors.txt")"

# bcgfilter-gimp: the bridge in GIMP's plug-in folder.
gimp=$(package bcgfilter-gimp)
if [ -n "$gimp" ]; then
    holds "$gimp" /usr/lib/gimp/2.0/plug-ins/bcg-gimp/bcg-gimp
    [[ $(depends "$gimp") == "bcgfilter (= "* ]] ||
        fail "bcgfilter-gimp does not depend on its bcgfilter"
fi

if [ -n "$dialog" ]; then
    alone "$plugin" "$dialog"
    [ -x "$work/alone/usr/lib/bcgfilter/bcgfilter/bcg-dialog" ] ||
        fail "the dialog program is not beside the plug-in"
fi

# bcgfilter-frei0r: the frei0r filter where Debian's frei0r hosts look, running the packaged
# plug-in from beside it.
frei0r=$(package bcgfilter-frei0r)
if [ -n "$frei0r" ]; then
    holds "$frei0r" /usr/lib/frei0r-1/bcgfilter.so
    [[ $(depends "$frei0r") == "bcgfilter (= "* ]] ||
        fail "bcgfilter-frei0r does not depend on its bcgfilter"
    alone "$plugin" "$bcg" "$frei0r"
    if command -v ffmpeg >/dev/null; then
        FREI0R_PATH=$work/alone/usr/lib/frei0r-1 timeout 60 ffmpeg -nostdin -loglevel error \
            -i "$work/alone/usr/share/bcg/samples/coffee.png" \
            -vf "format=rgba,frei0r=filter_name=bcgfilter:filter_params=0.6,format=rgb24" \
            -frames:v 1 -update 1 "$work/coffee-frei0r.png" 2>"$work/frei0r.txt" </dev/null ||
            fail "ffmpeg with the packaged frei0r filter: $(cat "$work/frei0r.txt")"
        grep -q "frei0r bcgfilter" "$work/frei0r.txt" &&
            fail "the packaged frei0r filter: $(cat "$work/frei0r.txt")"
    else
        echo "SKIPPED: ffmpeg is not installed: the packaged frei0r filter is not run"
    fi
fi

# lintian: no error, and every warning one that docs/packaging.md explains.
explained="maintscript-calls-ldconfig|pkg-config-unavailable-for-cross-compilation"
lintian --tag-display-limit 0 "$work"/*.deb 2>/dev/null >"$work/lintian.txt" || true
grep -E '^E: ' "$work/lintian.txt" && fail "lintian errors"
grep -E '^W: ' "$work/lintian.txt" | grep -vE ": ($explained)( |$)" &&
    fail "lintian warnings docs/packaging.md does not explain"
echo "lintian: $(grep -cE '^[EW]: ' "$work/lintian.txt") explained warnings"
exit $status

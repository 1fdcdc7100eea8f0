#!/usr/bin/env bash
# The Debian packages: built with CPack, each holding its files where its name says, with
# dependencies on the Debian libraries they link; bcg from the extracted packages adjusts the
# sample photograph with the packaged plug-in.
#   debian_packages.sh BUILD_DIR WORK_DIR SOURCE_DIR
set -euo pipefail
build=$1 work=$2 source=$3
rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log"
runtime=$(ls "$work"/bcgfilter_*.deb)
dev=$(ls "$work"/bcgfilter-dev_*.deb)
dialog=$(ls "$work"/bcgfilter-dialog_*.deb 2>/dev/null || true)
status=0
fail() { echo "$*"; status=1; }

contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
echo "== $(basename "$runtime")"; contents "$runtime" | grep -v '/$'
echo "== $(basename "$dev")"; contents "$dev" | grep -v '/$'
contents "$runtime" | grep bcg-dialog && fail "bcgfilter holds the dialog program"
if [ -n "$dialog" ]; then
    echo "== $(basename "$dialog")"; contents "$dialog" | grep -v '/$'
    contents "$dialog" | grep -qx /usr/lib/bcgfilter/bcgfilter/bcg-dialog ||
        fail "bcgfilter-dialog lacks /usr/lib/bcgfilter/bcgfilter/bcg-dialog"
else
    echo "bcgfilter-dialog is not built here (-DBCG_DIALOG=OFF): its checks are skipped"
fi
for file in /usr/bin/bcg /usr/lib/bcgfilter/libbcgfilter.so /usr/share/bcg/samples/coffee.png; do
    contents "$runtime" | grep -qx "$file" || fail "bcgfilter lacks $file"
done
for file in /usr/include/bcgfilter.h /usr/include/bcgfilter/sdk/image_filter_base.h \
            /usr/include/bcgfilter/parallel/box_executor.h /usr/lib/libbcgsdk.a \
            /usr/lib/cmake/BcgFilter/BcgFilterConfig.cmake /usr/lib/pkgconfig/bcgfilter.pc \
            /usr/lib/pkgconfig/bcgfilter-sdk.pc; do
    contents "$dev" | grep -qx "$file" || fail "bcgfilter-dev lacks $file"
done
contents "$runtime" | grep -e '^/usr/include' -e '\.a$' -e '/cmake/' && fail "bcgfilter holds development files"
contents "$dev" | grep -e '^/usr/bin' -e '\.so$' && fail "bcgfilter-dev holds run-time files"

depends=$(dpkg-deb -f "$runtime" Depends)
echo "bcgfilter depends on: $depends"
has() { [[ $1 == *"$2 "* || $1 == *"$2," || $1 == *"$2" ]]; }
for library in libc6 libstdc++6 libvips42; do
    has "$depends" $library || fail "bcgfilter does not depend on $library"
done
[[ $depends == *qt* || $depends == *xcb* ]] && fail "bcgfilter depends on a GUI toolkit"
[[ $(dpkg-deb -f "$runtime" Recommends) == bcgfilter-dialog ]] ||
    fail "bcgfilter does not recommend its dialog"
if [ -n "$dialog" ]; then
    dialog_depends=$(dpkg-deb -f "$dialog" Depends)
    echo "bcgfilter-dialog depends on: $dialog_depends"
    for library in libqt6widgets6 libxcb1 "bcgfilter (= "; do
        [[ $dialog_depends == *"$library"* ]] || fail "bcgfilter-dialog does not depend on $library"
    done
    [[ $(dpkg-deb -f "$dialog" Recommends) == qt6-qpa-plugins ]] ||
        fail "bcgfilter-dialog does not recommend the Qt platform plugins it opens windows through"
fi
dev_depends=$(dpkg-deb -f "$dev" Depends)
echo "bcgfilter-dev depends on: $dev_depends"
[[ $dev_depends == "bcgfilter (= "* ]] || fail "bcgfilter-dev does not depend on its bcgfilter"

dpkg-deb -x "$runtime" "$work/root"
dpkg-deb -x "$dev" "$work/root"
# Without the dialog package a call for the dialog says so.
if "$work/root/usr/bin/bcg" "$work/root/usr/share/bcg/samples/coffee.png" "$work/no.png" --dialog \
    2>"$work/no-dialog.txt"; then fail "the packaged bcg showed a dialog it does not have"; fi
grep -q "the settings dialog is not installed" "$work/no-dialog.txt" ||
    fail "without bcgfilter-dialog: $(cat "$work/no-dialog.txt")"
if [ -n "$dialog" ]; then
    dpkg-deb -x "$dialog" "$work/root"
    [ -x "$work/root/usr/lib/bcgfilter/bcgfilter/bcg-dialog" ] ||
        fail "the dialog program is not beside the plug-in"
fi
bash "$source/tests/plugin/exported_symbols.sh" "$work/root/usr/lib/bcgfilter/libbcgfilter.so" ||
    fail "the packaged plug-in exports more than its C entry points"
"$work/root/usr/bin/bcg" --info | head -3
"$work/root/usr/bin/bcg" "$work/root/usr/share/bcg/samples/coffee.png" "$work/coffee-bcg.png" \
    --brightness 10 --contrast 25 --gamma 10 --compare "$work/coffee-compare.png" ||
    fail "the packaged bcg did not adjust the sample"
[ -s "$work/coffee-bcg.png" ] && [ -s "$work/coffee-compare.png" ] || fail "no demo output"
gimp=$(ls "$work"/bcgfilter-gimp_*.deb 2>/dev/null || true)
if [ -n "$gimp" ]; then
    contents "$gimp" | grep -qx /usr/lib/gimp/2.0/plug-ins/bcg-gimp/bcg-gimp ||
        fail "bcgfilter-gimp lacks the bridge in GIMP's plug-in folder"
    [[ $(dpkg-deb -f "$gimp" Depends) == "bcgfilter (= "* ]] ||
        fail "bcgfilter-gimp does not depend on its bcgfilter"
fi
for file in /usr/share/doc/bcgfilter-dev/README.md \
            /usr/share/doc/bcgfilter-dev/examples/box-blur/CMakeLists.txt \
            /usr/share/doc/bcgfilter-dev/examples/levels/CMakeLists.txt; do
    contents "$dev" | grep -qx "$file" || fail "bcgfilter-dev lacks $file"
done

# lintian: every tag it still gives is one the README explains ("The Debian packages").
explained="no-copyright-file|no-changelog|bogus-mail-host|maintscript-calls-ldconfig"
explained+="|no-manual-page|pkg-config-unavailable-for-cross-compilation"
packages=("$runtime" "$dev")
[ -z "$dialog" ] || packages+=("$dialog")
lintian --tag-display-limit 0 "${packages[@]}" 2>/dev/null >"$work/lintian.txt" || true
grep -E '^[EW]: ' "$work/lintian.txt" | grep -vE ": ($explained)( |$)" >"$work/lintian-new.txt" &&
    fail "lintian tags the README does not explain: $(cat "$work/lintian-new.txt")"
echo "lintian: $(grep -cE '^[EW]: ' "$work/lintian.txt") explained tags"
exit $status

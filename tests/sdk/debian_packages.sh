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
status=0
fail() { echo "$*"; status=1; }

contents() { dpkg-deb -c "$1" | awk '{print $6}' | sed 's|^\./|/|'; }
echo "== $(basename "$runtime")"; contents "$runtime" | grep -v '/$'
echo "== $(basename "$dev")"; contents "$dev" | grep -v '/$'
for file in /usr/bin/bcg /usr/lib/libbcgfilter.so /usr/share/bcg/samples/coffee.png; do
    contents "$runtime" | grep -qx "$file" || fail "bcgfilter lacks $file"
done
for file in /usr/include/bcgfilter.h /usr/include/bcgfilter/plugin/image_filter_base.h \
            /usr/include/bcgfilter/parallel/box_executor.h /usr/lib/libbcgsdk.a \
            /usr/lib/cmake/BcgFilter/BcgFilterConfig.cmake /usr/lib/pkgconfig/bcgfilter.pc \
            /usr/lib/pkgconfig/bcgfilter-sdk.pc; do
    contents "$dev" | grep -qx "$file" || fail "bcgfilter-dev lacks $file"
done
contents "$runtime" | grep -e '^/usr/include' -e '\.a$' -e '/cmake/' && fail "bcgfilter holds development files"
contents "$dev" | grep -e '^/usr/bin' -e '\.so$' && fail "bcgfilter-dev holds run-time files"

depends=$(dpkg-deb -f "$runtime" Depends)
echo "bcgfilter depends on: $depends"
for library in libc6 libstdc++6 libvips42 libqt6widgets6 libxcb1; do
    [[ $depends == *"$library "* || $depends == *"$library," || $depends == *"$library" ]] ||
        fail "bcgfilter does not depend on $library"
done
[[ $(dpkg-deb -f "$runtime" Recommends) == qt6-qpa-plugins ]] ||
    fail "bcgfilter does not recommend the Qt platform plugins its dialog needs"
dev_depends=$(dpkg-deb -f "$dev" Depends)
echo "bcgfilter-dev depends on: $dev_depends"
[[ $dev_depends == "bcgfilter (= "* ]] || fail "bcgfilter-dev does not depend on its bcgfilter"

dpkg-deb -x "$runtime" "$work/root"
dpkg-deb -x "$dev" "$work/root"
bash "$source/tests/plugin/exported_symbols.sh" "$work/root/usr/lib/libbcgfilter.so" ||
    fail "the packaged plug-in exports more than its C entry points"
"$work/root/usr/bin/bcg" --info | head -3
"$work/root/usr/bin/bcg" "$work/root/usr/share/bcg/samples/coffee.png" "$work/coffee-bcg.png" \
    --brightness 10 --contrast 25 --gamma 10 --compare "$work/coffee-compare.png" ||
    fail "the packaged bcg did not adjust the sample"
[ -s "$work/coffee-bcg.png" ] && [ -s "$work/coffee-compare.png" ] || fail "no demo output"
exit $status

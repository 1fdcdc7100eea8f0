#!/usr/bin/env bash
# python3-bcgfilter as CPack builds it: the package where Debian's python3 looks, depending on
# the plug-in's package and numpy, and working from the extracted files with the plug-in of
# the bcgfilter package.
#   debian_package.sh BUILD_DIR WORK_DIR PYTHON [PRELOAD]
# PRELOAD: the sanitizers' run-time libraries that a sanitized module needs in python.
set -euo pipefail
build=$1 work=$2 python=$3 preload=${4:-}
rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" \
    -D CPACK_COMPONENTS_ALL="runtime;python" >"$work/cpack.log"
package=$(ls "$work"/python3-bcgfilter_*.deb)
runtime=$(ls "$work"/bcgfilter_*.deb)
status=0
fail() { echo "$*"; status=1; }

files=$(dpkg-deb -c "$package" | awk '{print $6}' | sed 's|^\./|/|')
echo "$files"
module=/usr/lib/python3/dist-packages/bcgfilter
for file in $module/__init__.py $module/batch.py; do
    grep -qx "$file" <<<"$files" || fail "python3-bcgfilter lacks $file"
done
for name in _native _files; do
    grep -q "^$module/$name\..*\.so$" <<<"$files" || fail "python3-bcgfilter lacks the module $name"
done
grep -v -e "^/usr/lib/python3/" -e "^/usr/share/doc" -e '/$' <<<"$files" &&
    fail "python3-bcgfilter holds files outside Python's module path"

depends=$(dpkg-deb -f "$package" Depends)
echo "python3-bcgfilter depends on: $depends"
for dependency in "bcgfilter (= " "python3 (>= 3." python3-numpy libvips42; do
    [[ $depends == *"$dependency"* ]] || fail "python3-bcgfilter does not depend on $dependency"
done

dpkg-deb -x "$package" "$work/root"
dpkg-deb -x "$runtime" "$work/root"
LD_PRELOAD=$preload PYTHONPATH="$work/root/usr/lib/python3/dist-packages" "$python" -c "
import numpy, bcgfilter
plugin = bcgfilter.Plugin()
assert plugin.path == '$work/root/usr/lib/bcgfilter/libbcgfilter.so', plugin.path
image = numpy.full((4, 5, 3), 100, numpy.uint8)
assert (bcgfilter.adjust(image, brightness=20) == 120).all()
bcgfilter.adjust_file('$build/share/bcg/samples/coffee.png', '$work/coffee.png', brightness=20)
print('the packaged modules adjust arrays and files with', plugin.path)
" || fail "the packaged modules do not work"
exit $status

#!/usr/bin/env bash
# bcgfilter-krita as CPack builds it: the extension in the folder where Debian's Krita looks for
# Python plug-ins (the one that holds krita-data's own), depending on python3-bcgfilter and
# PyQt5, and working in Krita from the extracted packages with their plug-in.
#   debian_package.sh BUILD_DIR WORK_DIR
set -euo pipefail
build=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" \
    -D CPACK_COMPONENTS_ALL="runtime;python;krita" >"$work/cpack.log"
package=$(ls "$work"/bcgfilter-krita_*.deb)
status=0
fail() { echo "$*"; status=1; }

files=$(dpkg-deb -c "$package" | awk '{print $6}' | sed 's|^\./|/|')
echo "$files"
pykrita=/usr/share/krita/pykrita
if dpkg -L krita-data >/dev/null 2>&1; then
    dpkg -L krita-data | grep -x $pykrita >/dev/null || fail "Debian's Krita keeps its Python plug-ins elsewhere"
fi
for file in $pykrita/kritapykrita_bcgfilter_krita.desktop $pykrita/bcgfilter_krita/__init__.py \
            $pykrita/bcgfilter_krita/extension.py $pykrita/bcgfilter_krita/layer_pixels.py; do
    grep -qx "$file" <<<"$files" || fail "bcgfilter-krita lacks $file"
done
grep -v -e "^$pykrita/" -e "^/usr/share/doc" -e '/$' <<<"$files" &&
    fail "bcgfilter-krita holds files outside Krita's Python plug-in folder"

depends=$(dpkg-deb -f "$package" Depends)
echo "bcgfilter-krita depends on: $depends; architecture $(dpkg-deb -f "$package" Architecture)"
for dependency in "python3-bcgfilter (= " python3-pyqt5; do
    [[ $depends == *"$dependency"* ]] || fail "bcgfilter-krita does not depend on $dependency"
done
[[ $(dpkg-deb -f "$package" Architecture) == all ]] || fail "bcgfilter-krita is not Architecture: all"

# lintian: only the warnings every package of the project gives (docs/packaging.md).
lintian --tag-display-limit 0 "$package" 2>/dev/null >"$work/lintian.txt" || true
grep -E '^[EW]: ' "$work/lintian.txt" | grep -vE ": (no-copyright-file|no-changelog|bogus-mail-host)( |$)" \
    >"$work/lintian-new.txt" && fail "lintian tags: $(cat "$work/lintian-new.txt")"

if command -v kritarunner >/dev/null; then
    for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/root"; done
    cat >"$work/packaged.py" <<PY
import numpy as np
from krita import Krita
from bcgfilter_krita import extension

def __main__(args):
    plugin = extension.installed_filters()[0]
    document = Krita.instance().createDocument(8, 4, "packaged", "RGBA", "U8", "", 72.0)
    node = document.topLevelNodes()[0]
    node.setPixelData(bytes([100] * 128), 0, 0, 8, 4)
    extension.adjust_node(document, node, plugin, {"Brightness": 20})
    colour = np.frombuffer(bytes(node.pixelData(0, 0, 8, 4)), np.uint8).reshape(4, 8, 4)[..., :3]
    with open("$work/packaged.txt", "w") as report:
        report.write(f"{plugin.path} {int(colour.min())} {int(colour.max())}")
PY
    QT_QPA_PLATFORM=offscreen HOME="$work" XDG_CONFIG_HOME="$work/config" \
        XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" \
        PYTHONPATH="$work/root$pykrita:$work/root/usr/lib/python3/dist-packages:$work" \
        timeout 120 kritarunner -s packaged >"$work/kritarunner.log" 2>&1 || true
    report=$(cat "$work/packaged.txt" 2>/dev/null || true)
    [[ $report == "$work/root/usr/lib/bcgfilter/libbcgfilter.so 120 120" ]] ||
        fail "the packaged extension does not adjust in Krita with the packaged plug-in: $report"
    echo "in Krita, the packaged extension adjusts with $report"
else
    echo "kritarunner is not installed (Debian's krita): the packaged extension is not run"
fi
exit $status

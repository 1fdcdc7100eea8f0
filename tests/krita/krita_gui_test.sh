#!/usr/bin/env bash
# The extension as a user meets it: Krita with its windows on a private Xvfb display and
# profile, the extension enabled as docs/krita.md says, a photo's pixels in a document. The entry
# must be under Filter > Adjust, choosing it must open the plug-in's dialog (on the values last
# applied, kept in Krita's settings); Cancel must leave the layer as it was, and Apply (the
# buttons pressed by xdotool) the bytes bcg writes for those values. A 16-bit layer must get a
# message box that names its colour model.
# Usage: krita_gui_test.sh BUILD_DIR BCG PYKRITA SAMPLE WORK_DIR [SCREENSHOT.png]
set -u
build=$(realpath "$1") bcg=$(realpath "$2") pykrita=$(realpath "$3") sample=$(realpath "$4")
work=$(realpath -m "$5") screenshot=${6:+$(realpath -m "$6")}
here=$(cd "$(dirname "$0")" && pwd)

skip() { echo "skipped: $1"; exit 77; }
for tool in krita Xvfb xdotool; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (see .ci/install-deps)"
done

rm -rf "$work" && mkdir -p "$work/data/krita/pykrita" "$work/config" || exit 1
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; }
trap cleanup EXIT
fail() { echo "FAILED: $1"; grep -v 'kf.i18n\|QStandardPaths\|krita.lib.resources' \
    "$work/krita.log" 2>/dev/null | tail -30; exit 1; }

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

# The extension as installed for one user, beside the test's driver; both enabled in kritarc,
# as the Python Plugin Manager enables them, with the values last applied.
ln -s "$pykrita"/* "$work/data/krita/pykrita/"
ln -s "$here/gui_driver" "$here/kritapykrita_gui_driver.desktop" "$work/data/krita/pykrita/"
cat >"$work/config/kritarc" <<RC
[python]
enable_bcgfilter_krita=true
enable_gui_driver=true

[bcgfilter]
bcgfilter_bcgfilter=Brightness=40;Contrast=30;Gamma=-20;Selector=511
RC
/usr/bin/python3 -c "import cv2, numpy, sys; numpy.save(sys.argv[2], cv2.imread(sys.argv[1], cv2.IMREAD_UNCHANGED))" \
    "$sample" "$work/photo.npy" || exit 1
/usr/bin/python3 -c "import numpy, sys; a = numpy.load(sys.argv[1]); b = numpy.dstack([a, numpy.full(a.shape[:2], 255, numpy.uint8)]) if a.shape[2] == 3 else a; numpy.save(sys.argv[2], b)" \
    "$work/photo.npy" "$work/input.npy" || exit 1

HOME="$work" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" \
    XDG_CACHE_HOME="$work/cache" BCG_KRITA_WORK="$work" BCG_KRITA_SCREENSHOT="$screenshot" \
    PYTHONPATH="$build/python" krita --nosplash >"$work/krita.log" 2>&1 &
krita_pid=$!
pids+=($krita_pid)

# Waits for the plug-in's dialog and gives it the keyboard; window is its id.
title="Brightness/Contrast/Gamma Adjust"
dialog() {
    window=
    for _ in $(seq 600); do
        window=$(xdotool search --name "^$title\$" 2>/dev/null | head -1) || true
        [ -n "$window" ] && break
        kill -0 $krita_pid 2>/dev/null || fail "Krita ended before the dialog opened"
        sleep 0.2
    done
    [ -n "$window" ] || fail "the plug-in's dialog did not open"
    sleep 2
    xdotool windowfocus --sync "$window"
}
# Apply has the focus and Cancel comes next.
dialog && xdotool key Tab space
for _ in $(seq 100); do xdotool search --name "^$title\$" >/dev/null 2>&1 || break; sleep 0.2; done
dialog
[ -n "$screenshot" ] && sleep 6
xdotool key space

for _ in $(seq 600); do [ -s "$work/report.json" ] && break; sleep 0.2; done
[ -s "$work/report.json" ] || fail "the driver did not finish"
for _ in $(seq 150); do kill -0 $krita_pid 2>/dev/null || break; sleep 0.2; done

"$bcg" --quiet "$sample" "$work/bcg.png" --brightness 40 --contrast 30 --gamma -20 || exit 1
/usr/bin/python3 - "$work" <<'PY' || fail "see above"
import json, pathlib, sys
import cv2, numpy as np
work = pathlib.Path(sys.argv[1])
report = json.loads((work / "report.json").read_text())
if "error" in report:
    sys.exit("the driver failed:\n" + report["error"])
if "Brightness / Contrast / Gamma..." not in report["entries"]:
    sys.exit(f"no entry under Filter > Adjust: {report['entries']}")
if not report["cancel_kept_the_layer"]:
    sys.exit("Cancel changed the layer")
expected = cv2.imread(str(work / "bcg.png"), cv2.IMREAD_UNCHANGED)
output = np.load(work / "output.npy")
if not np.array_equal(output[..., :3], expected[..., :3]):
    sys.exit("Apply left other bytes than bcg's")
if not (report["message"] or "").startswith("The layer is RGB (16-bit integer)."):
    sys.exit(f"a 16-bit layer got the message {report['message']!r}")
print("passed: the entry is under Filter > Adjust, the dialog opened on the values last applied,")
print("Cancel kept the layer and Apply left bcg's bytes in it; a 16-bit layer was refused saying")
print(report["message"])
PY

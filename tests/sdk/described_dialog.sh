#!/usr/bin/env bash
# The dialog a described filter gets without dialog code of its own, as a user meets it: the
# installed bcg runs the levels example, built against the installed SDK, with --dialog on an X
# server of the test's own; keys move the first slider two pages and Apply: the file written is
# the one --set writes. Escape cancels, and nothing is written.
#   described_dialog.sh PREFIX LEVELS_LIBRARY SAMPLE WORK_DIR
set -euo pipefail
prefix=$1 levels=$2 sample=$3 work=$4
rm -rf "$work"
mkdir -p "$work/lib/bcgfilter"
# Installed as a filter is: its library, with the dialog program in bcgfilter/ beside it.
cp "$levels" "$work/lib/liblevels.so"
ln -s "$prefix/lib/bcgfilter/bcgfilter/bcg-dialog" "$work/lib/bcgfilter/bcg-dialog"
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
# Xvfb names the display it picked once it accepts connections.
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb named no display within 10 s"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
unset BCGFILTER_DIALOG
bcg="$prefix/bin/bcg"

# run_dialog OUTPUT KEYS...: bcg --dialog in the background, the keys typed into its window; a
# bcg still running a minute later is ended (status 124).
run_dialog() {
    local output=$1; shift
    timeout 60 "$bcg" "$sample" "$output" --plugin "$work/lib/liblevels.so" --dialog -q \
        >"$work/bcg.log" 2>&1 &
    local run=$!
    local window
    window=$(timeout 20 xdotool search --sync --name '^Levels$' | head -1)
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    sleep 0.3
    xdotool key --window "$window" "$@"
    local status=0
    wait $run || status=$?
    echo $status
}

status=$(run_dialog "$work/dialog.png" Page_Up Page_Up Return)
[ "$status" = 0 ] || { echo "Apply: bcg ended with $status"; cat "$work/bcg.log"; exit 1; }
"$bcg" "$sample" "$work/set.png" --plugin "$work/lib/liblevels.so" --set Black0=20 -q
cmp "$work/dialog.png" "$work/set.png" || { echo "the dialog did not apply Black0=20"; exit 1; }

status=$(run_dialog "$work/cancelled.png" Page_Up Escape)
[ "$status" = 1 ] || { echo "Escape: bcg ended with $status"; cat "$work/bcg.log"; exit 1; }
grep -q "cancelled" "$work/bcg.log" || { cat "$work/bcg.log"; exit 1; }
[ ! -e "$work/cancelled.png" ] || { echo "a cancelled dialog wrote a file"; exit 1; }
echo "the described dialog applied Black0=20 and cancelled with Escape"

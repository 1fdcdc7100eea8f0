#!/usr/bin/env bash
# The bridge's dialog driven as a user drives it: GIMP with its windows on a private Xvfb display
# and profile, the procedure called interactively from Script-Fu on a displayed photo, keys sent
# by xdotool. Escape must end the call without an error and leave the image as it was; values
# typed into the dialog, a channel switched off and Enter must give the pixels bcg gives; the
# next call must start from them, and the plug-in's own dialog, opened from the bridge's and
# applied, must apply what it was given. Last, as a user: the menu entry opens the dialog
# transient for the image window, the plug-in's dialog cancelled returns to it, and Escape
# closes it; GIMP must report no error at any point.
# Usage: gimp_dialog_test.sh BUILD_DIR BCG SAMPLE_DIR WORK_DIR
set -u
build=$1 bcg=$2 samples=$3 work=$4

# shellcheck source=gimp_session.sh
source "$(dirname "$0")/gimp_session.sh"

# Each batch command opens the photo in a window of its own, calls the procedure interactively
# and saves what it left as NAME.png.
for name in cancelled applied plugin-dialog; do
    cat >"$work/$name.scm" <<SCHEME
(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE "$work/coffee.png" "coffee.png")))
       (layer (car (gimp-image-get-active-drawable image))))
  (gimp-display-new image)
  (gimp-displays-flush)
  (plug-in-bcg-adjust RUN-INTERACTIVE image layer 0 0 0 511)
  (file-png-save2 RUN-NONINTERACTIVE image layer "$work/$name.png" "$name.png" 0 1 0 0 0 0 0 0 1))
SCHEME
done
# GIMP's messages go to its standard error, the log, instead of message boxes.
GIMP2_DIRECTORY="$work/profile" HOME="$work" XDG_CONFIG_HOME="$work" \
    gimp -n -f -s --gimprc="$work/gimprc" -b '(gimp-message-set-handler CONSOLE)' \
    -b "(load \"$work/cancelled.scm\")" -b "(load \"$work/applied.scm\")" \
    -b "(load \"$work/plugin-dialog.scm\")" >"$work/gimp.log" 2>&1 &
gimp_pid=$!
pids+=($gimp_pid)

bridge="Brightness-Contrast-Gamma"
set_value() { xdotool key "alt+$1" ctrl+a && xdotool type -- "$2"; }

focus "^$bridge\$"
xdotool key Escape
sleep 1

focus "^$bridge\$"
set_value b 40 && set_value n 30 && set_value g -20
xdotool key Tab space  # the first channel switch: brightness of red off
xdotool key Return
sleep 1

# The dialog opens on the values last applied (gamma -20, brightness of red off); the plug-in's
# dialog opens on the dialog's, with its Apply button focused.
focus "^$bridge\$"
set_value b -60 && set_value n 45
xdotool key alt+d
focus "^Brightness/Contrast/Gamma Adjust\$"
xdotool key space

for _ in $(seq 600); do [ -s "$work/plugin-dialog.png" ] && break; sleep 0.1; done
[ -s "$work/plugin-dialog.png" ] || fail "the script did not finish"

# As from the menu: Colors > Brightness-Contrast-_Gamma... on the last image's window. The
# dialog is transient for that window; cancelling the plug-in's dialog (its Cancel button is
# the next after Apply) comes back to it, and Escape ends the call.
image_window=$(xdotool search --name 'coffee' | tail -1)
xdotool windowfocus --sync "$image_window"
xdotool key alt+c g
focus "^$bridge\$"
xprop -id "$window" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$image_window")" ||
    fail "the dialog is not transient for the image window"
xdotool key alt+d
focus "^Brightness/Contrast/Gamma Adjust\$"
xdotool key Tab space
focus "^$bridge\$"
xdotool key Escape
sleep 2
xdotool search --name "^$bridge\$" >/dev/null && fail "the dialog stayed open after Escape"

grep -q 'experienced an execution error' "$work/gimp.log" && fail "a batch command failed"
grep -qi 'execution error\|bcg-gimp.*error' "$work/gimp.log" && fail "GIMP reported an error"

"$bcg" --quiet "$work/coffee.png" "$work/applied-bcg.png" --brightness 40 --contrast 30 \
    --gamma -20 --selector 255 || exit 1
"$bcg" --quiet "$work/coffee.png" "$work/plugin-dialog-bcg.png" --brightness -60 \
    --contrast 45 --gamma -20 --selector 255 || exit 1
same "$work/cancelled.png" "$work/coffee.png" || fail "Escape changed the image"
same "$work/applied.png" "$work/applied-bcg.png" || fail "the dialog's values gave other pixels"
same "$work/plugin-dialog.png" "$work/plugin-dialog-bcg.png" ||
    fail "the plug-in's dialog applied other pixels"
echo "passed: cancelling is silent; the values of both dialogs reach the plug-in; the menu entry"
echo "opens the dialog transient for the image window"

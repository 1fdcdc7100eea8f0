#!/usr/bin/env bash
# The dialog the bridge builds for a described filter, driven as a user drives it: GIMP with its
# windows on a private Xvfb display and profile, the levels example found on
# BCGFILTER_PLUGIN_PATH, its procedure called interactively on a displayed photo, keys sent by
# xdotool. Escape must leave the image as it was; a value typed into the first field and Enter
# must give the pixels bcg gives with that setting; the next call must start from it.
# Usage: gimp_described_dialog_test.sh BUILD_DIR BCG SAMPLE_DIR EXAMPLES_DIR WORK_DIR
set -u
build=$1 bcg=$2 samples=$3 examples=$4 work=$5

# shellcheck source=gimp_session.sh
source "$(dirname "$0")/gimp_session.sh"

for name in cancelled applied again; do
    cat >"$work/$name.scm" <<SCHEME
(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE "$work/coffee.png" "coffee.png")))
       (layer (car (gimp-image-get-active-drawable image))))
  (gimp-display-new image)
  (gimp-displays-flush)
  (plug-in-bcg-levels RUN-INTERACTIVE image layer 0 255 100 0 255 100 0 255 100 0 255 100)
  (file-png-save2 RUN-NONINTERACTIVE image layer "$work/$name.png" "$name.png" 0 1 0 0 0 0 0 0 1))
SCHEME
done
BCGFILTER_PLUGIN_PATH="$examples" GIMP2_DIRECTORY="$work/profile" HOME="$work" \
    XDG_CONFIG_HOME="$work" \
    gimp -n -f -s --gimprc="$work/gimprc" -b '(gimp-message-set-handler CONSOLE)' \
    -b "(load \"$work/cancelled.scm\")" -b "(load \"$work/applied.scm\")" \
    -b "(load \"$work/again.scm\")" >"$work/gimp.log" 2>&1 &
pids+=($!)

focus "^Levels$"
xdotool key Escape
sleep 1
focus "^Levels$"
xdotool key ctrl+a && xdotool type -- 20
xdotool key Tab Return
sleep 1
# Opens on the values last applied: Enter applies them again.
focus "^Levels$"
xdotool key Return

for _ in $(seq 600); do [ -s "$work/again.png" ] && break; sleep 0.1; done
[ -s "$work/again.png" ] || fail "the script did not finish"
grep -qi 'execution error' "$work/gimp.log" && fail "GIMP reported an error"

"$bcg" --quiet "$work/coffee.png" "$work/applied-bcg.png" --plugin "$examples/liblevels.so" \
    --set Black0=20 || exit 1
same "$work/cancelled.png" "$work/coffee.png" || fail "Escape changed the image"
same "$work/applied.png" "$work/applied-bcg.png" || fail "the dialog's value gave other pixels"
same "$work/again.png" "$work/applied-bcg.png" || fail "the next call did not start from it"
echo "passed: the described dialog cancels silently, applies what was typed and keeps it"

#!/usr/bin/env bash
# The tone filter's GEGL operation in GIMP as a user meets it: GIMP with its windows on a private
# Xvfb display and profile, the module on GEGL_PATH, a photo open; Tools > GEGL Operation, the
# operation picked from the list (the fourth entry of Debian 12's GIMP 2.10 with GEGL 0.4.42:
# three of GEGL's operations sort before it), three properties typed and a channel switch
# clicked off, OK; the layer exported must hold bcg's bytes, and Edit > Undo must give back the
# photo's. Keys and clicks are sent by xdotool; the clicks land at places in the dialog measured
# on this GIMP, and a click that misses shows as other bytes.
#   gimp_gegl_tool_test.sh BUILD_DIR SAMPLE WORK_DIR
set -u
build=$1 sample=$2 work=$3

skip() { echo "skipped: $1"; exit 77; }
for tool in Xvfb xdotool gimp vips; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (see .ci/install-deps)"
done

rm -rf "$work" && mkdir -p "$work/plug-ins" || exit 1
# shellcheck source=../support/gimp_on_xvfb.sh
source "$(dirname "$0")/../support/gimp_on_xvfb.sh"
start_xvfb

ln -s "$build/lib/libbcgfilter.so" "$work/plug-ins/"
export GEGL_PATH="$build/gegl:$(pkg-config --variable=pluginsdir gegl-0.4)"
export BCGFILTER_PLUGIN_PATH="$work/plug-ins"
cp "$sample" "$work/photo.png"
GIMP2_DIRECTORY="$work/profile" HOME="$work" XDG_CONFIG_HOME="$work" \
    gimp -n -f -s "$work/photo.png" >"$work/gimp.log" 2>&1 &
pids+=($!)

# The image window's title: the image's name (which the export changes), then its size.
image_window='[0-9]+x[0-9]+ '
# Waits until no window's title matches.
gone() {
    for _ in $(seq 100); do
        xdotool search --name "$1" >/dev/null 2>&1 || return 0
        sleep 0.2
    done
    fail "the window \"$1\" stayed open"
}

# export NAME: File > Export As... to NAME.png, with PNG's options as they come.
export_as() {
    focus "$image_window"
    xdotool key ctrl+shift+e
    focus '^Export Image$'
    xdotool key ctrl+a && xdotool type "$work/$1.png" && xdotool key Return
    for _ in $(seq 100); do
        [ -s "$work/$1.png" ] && break
        if png=$(xdotool search --name '^Export Image as PNG$' 2>/dev/null | head -1); then
            xdotool windowfocus --sync "$png" && xdotool key Return
        fi
        sleep 0.3
    done
    sleep 1
    [ -s "$work/$1.png" ] || fail "GIMP did not export $1.png"
}

focus "$image_window"
xdotool key alt+t g
focus '^GEGL Operation$'
xdotool key Down Down Down Down
sleep 2
# The operation's rows, from the dialog's top left corner: the right end of each slider (a click
# there, then the value typed over it) and the check box of Gamma: blue.
eval "$(xdotool getwindowgeometry --shell "$window")"
type_value() {
    xdotool mousemove $((X + 341)) $((Y + $1)) click 1 && sleep 0.5
    xdotool mousemove $((X + 341)) $((Y + $1)) click 1 && sleep 0.5
    xdotool key ctrl+a && xdotool type -- "$2" && xdotool key Tab && sleep 1
}
type_value 170 40
type_value 193 30
type_value 216 -20
xdotool mousemove $((X + 14)) $((Y + 406)) click 1
sleep 2
xdotool key Return
gone '^GEGL Operation$'
export_as applied

focus "$image_window"
xdotool key ctrl+z
sleep 2
export_as undone

same() {  # same pixels in two image files
    vips rawsave "$1" "$1.raw" && vips rawsave "$2" "$2.raw" && cmp -s "$1.raw" "$2.raw"
}
"$build/bin/bcg" --quiet "$work/photo.png" "$work/bcg.png" --brightness 40 --contrast 30 \
    --gamma -20 --channels g=rg || exit 1
same "$work/applied.png" "$work/bcg.png" ||
    fail "the operation applied other bytes than bcg's (or the clicks missed the dialog's rows)"
same "$work/undone.png" "$work/photo.png" || fail "Edit > Undo did not give the photo back"
echo "passed: Tools > GEGL Operation applied bcg's bytes, and Undo gave back the photo's"

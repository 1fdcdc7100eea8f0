# What the GIMP dialog tests share, sourced with `work` set: the tools checked (a missing one
# skips the test), an Xvfb display of the test's own, the bridge installed into a plug-in folder
# of the work folder with a gimprc that adds it, the photo copied, fail and focus.
skip() { echo "skipped: $1"; exit 77; }
for tool in Xvfb xdotool gimp vips; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (see .ci/install-deps)"
done

rm -rf "$work" && mkdir -p "$work" || exit 1
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; }
trap cleanup EXIT
fail() { echo "FAILED: $1"; grep -v 'theme engine\|^$' "$work/gimp.log" 2>/dev/null | tail -30; exit 1; }

# A display number no other server holds: Xvfb picks it and writes it to the file.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

cmake --install "$build" --component gimp --prefix "$work/plug-ins" >"$work/install.log" || exit 1
echo "(plug-in-path \"\${gimp_dir}/plug-ins:\${gimp_plug_in_dir}/plug-ins:$work/plug-ins\")" \
    >"$work/gimprc"
cp "$samples/coffee.png" "$work/coffee.png"

# Waits for a window with exactly this title and gives it the keyboard; window is its id. A search
# ends with an X error when a window goes away while it looks at it (GIMP opens and closes windows
# as it starts), so it is asked again until the time is up.
focus() {
    window=
    for _ in $(seq 600); do
        window=$(xdotool search --name "^$1\$" 2>/dev/null | head -1) || true
        [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || fail "no window \"$1\" appeared"
    sleep 1
    xdotool windowfocus --sync "$window"
}

same() {  # same pixels in two image files
    vips rawsave "$1" "$1.raw" && vips rawsave "$2" "$2.raw" && cmp -s "$1.raw" "$2.raw"
}

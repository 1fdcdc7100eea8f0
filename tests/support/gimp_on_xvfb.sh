# What the tests that drive GIMP's windows share (sourced, with $work set): an Xvfb of their
# own, its processes ended at exit, a failure that shows GIMP's windows and log, and a wait for a
# window that gives it the keyboard.
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done; }
trap cleanup EXIT
fail() {
    echo "FAILED: $1"
    xdotool search --name . getwindowname %@ 2>/dev/null | sort -u | sed 's/^/window: /'
    grep -v 'theme engine\|^$' "$work/gimp.log" 2>/dev/null | tail -30
    exit 1
}

# A display number no other server holds: Xvfb picks it and writes it to the file.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(cat "$work/display")"
}

# Waits for a window whose title matches the pattern and gives it the keyboard; window is its
# id. A search ends with an X error when a window goes away while it looks at it (GIMP opens and
# closes windows as it starts), so it is asked again until the time is up.
focus() {
    window=
    for _ in $(seq 600); do
        window=$(xdotool search --name "$1" 2>/dev/null | head -1) || true
        [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || fail "no window \"$1\" appeared"
    sleep 1
    xdotool windowfocus --sync "$window"
}

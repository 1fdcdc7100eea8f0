#!/usr/bin/env bash
# The GIMP bridge against GIMP's own Colors > Brightness-Contrast on one 6000 x 4000 (24
# megapixel) photo, all in one headless gimp-console session on the same image: each procedure
# applies to the whole layer (with its undo step) ROUNDS times, in turn, after one warm-up call
# each. The bridge runs twice: with every channel adjusted alike (one table, applied through
# GIMP's curves procedure) and with gamma left off blue (a table a channel, the pixels moved to
# the plug-in program and back). A call of the bridge includes what GIMP does for any plug-in
# procedure: starting the plug-in program, which loads libbcgfilter.so.
# The photo is the bundled coffee sample scaled with libvips' command-line tools
# (libvips-tools), with a little noise.
#
#   bench/bench_gimp.sh [BUILD_DIR] [WORK_FOLDER] [ROUNDS]   defaults: build, /tmp/bcg-gimp-bench, 15
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=${2:-/tmp/bcg-gimp-bench}
rounds=${3:-15}
mkdir -p "$work"
work=$(cd "$work" && pwd)

photo=$work/photo-24mp.png
if [ ! -s "$photo" ]; then
    vips resize "$root/host/samples/coffee.png" "$work/scaled.v" 10
    vips gaussnoise "$work/noise.v" 6000 4000 --sigma 4 --mean 0
    vips add "$work/scaled.v" "$work/noise.v" "$work/sum.v"
    vips cast "$work/sum.v" "$photo" uchar
    rm -f "$work"/*.v
fi

# The bridge as make install-gimp lays it out, on a private profile that GIMP makes afresh.
rm -rf "$work/plug-ins" "$work/profile"
cmake --install "$build" --component gimp --prefix "$work/plug-ins" >/dev/null
echo "(plug-in-path \"\${gimp_dir}/plug-ins:\${gimp_plug_in_dir}/plug-ins:$work/plug-ins\")" \
    >"$work/gimprc"

# Brightness 40 of 255 and contrast 30 of 127 for the bridge; the same shares of GIMP's -1 to 1.
# The per-channel call adds gamma 15 on red and green.
cat >"$work/bench.scm" <<SCHEME
(gimp-message-set-handler CONSOLE)
(define image (car (gimp-file-load RUN-NONINTERACTIVE "$photo" "$photo")))
(define layer (car (gimp-image-get-active-drawable image)))
(define (gimps) (gimp-drawable-brightness-contrast layer 0.157 0.236))
(define (bridge) (plug-in-bcg-adjust RUN-NONINTERACTIVE image layer 40 30 0 511))
(define (channels) (plug-in-bcg-adjust RUN-NONINTERACTIVE image layer 40 30 15 510))
(define (timed name call) (gimp-message (string-append "begin " name)) (call)
  (gimp-message (string-append "end " name)))
(gimps)
(bridge)
(channels)
(define (rounds n)
  (if (> n 0)
      (begin (timed "gimp" gimps) (timed "bridge" bridge) (timed "channels" channels)
             (rounds (- n 1)))))
(rounds $rounds)
SCHEME

# GIMP prints each message as it comes; each line is stamped with the time it arrives.
GIMP2_DIRECTORY="$work/profile" HOME="$work" XDG_CONFIG_HOME="$work" \
    gimp-console -i -n -f --gimprc="$work/gimprc" -b "(load \"$work/bench.scm\")" \
    -b '(gimp-quit 0)' 2>&1 |
    while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >"$work/log"

awk -v rounds="$rounds" '
    / begin / { start[$NF] = $1 }
    / end /   { t = $1 - start[$NF]; times[$NF] = times[$NF] " " t; n[$NF]++ }
    function median(list,    v, k, i, j, x) {
        k = split(list, v, " ")
        for (i = 2; i <= k; i++) { x = v[i]; for (j = i - 1; j > 0 && v[j] > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
        return k % 2 ? v[(k + 1) / 2] : (v[k / 2] + v[k / 2 + 1]) / 2
    }
    END {
        if (n["gimp"] != rounds || n["bridge"] != rounds || n["channels"] != rounds) { print "the session did not finish: see the log"; exit 1 }
        g = median(times["gimp"]); b = median(times["bridge"]); c = median(times["channels"])
        printf "6000 x 4000 RGB, median of %d calls in one gimp-console session\n", rounds
        printf "  GIMP Brightness-Contrast                         %.3f s\n", g
        printf "  plug-in-bcg-adjust, all channels (curves route)  %.3f s  (%.2f x)\n", b, b / g
        printf "  plug-in-bcg-adjust, per channel (pixel route)    %.3f s  (%.2f x)\n", c, c / g
    }' "$work/log" || { tail -20 "$work/log"; exit 1; }
echo "processors: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"

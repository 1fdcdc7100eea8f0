#!/usr/bin/env bash
# Wall time and peak memory of whole bcg runs on image files: one 8000 x 6000 JPEG to JPEG and
# to PNG, and a batch of 200 JPEGs of 1920 x 1280. The images are made once with libvips'
# command-line tools (libvips-tools) into the work folder, from the bundled coffee sample with
# a little noise so that they compress like photographs; every image of the batch has noise of
# its own seed, so that no two files are alike and no cache of the reader or the disk makes a
# file after the first one cheaper. OpenCV's default PNG write of the same
# image is timed as well when Python's cv2 module is installed (python3-opencv).
#
#   bench/bench_bcg.sh [BCG] [WORK_FOLDER]     defaults: build/bin/bcg, /tmp/bcg-bench
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bcg=${1:-$root/build/bin/bcg}
work=${2:-/tmp/bcg-bench}
sample=$root/host/samples/coffee.png
mkdir -p "$work/batch-seeded"

# A photograph-like JPEG of width x height at quality 92: the sample scaled, plus the noise of
# the given seed.
make_jpeg() {
    local out=$1 width=$2 height=$3 seed=$4 tmp
    [ -s "$out" ] && return
    tmp=$(mktemp -d)
    vips resize "$sample" "$tmp/scaled.v" "$(echo "$width / 600" | bc -l)" \
        --vscale "$(echo "$height / 400" | bc -l)"
    vips gaussnoise "$tmp/noise.v" "$width" "$height" --sigma 4 --mean 0 --seed "$seed"
    vips add "$tmp/scaled.v" "$tmp/noise.v" "$tmp/sum.v"
    vips cast "$tmp/sum.v" "$out[Q=92]" uchar
    rm -rf "$tmp"
}

make_jpeg "$work/big.jpg" 8000 6000 1
for i in $(seq -w 0 199); do
    make_jpeg "$work/batch-seeded/$i.jpg" 1920 1280 $((10#$i + 2))
done

# Prints "<label>: <seconds> s, <peak resident> MiB" of one command.
timed() {
    local label=$1
    shift
    rm -rf "$work/out" && mkdir -p "$work/out"
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" ||
        { cat "$work/stderr"; exit 1; }
    read -r seconds kib <"$work/time"
    printf '%-34s %6.2f s %6d MiB\n' "$label:" "$seconds" $((kib / 1024))
}

common=(--brightness 10 --contrast 20 --gamma 10 --quiet)
echo "bcg: $bcg on $(nproc) processors"
timed "8000 x 6000 JPEG -> JPEG" "$bcg" "$work/big.jpg" "$work/out/big.jpg" "${common[@]}"
timed "8000 x 6000 JPEG -> PNG" "$bcg" "$work/big.jpg" "$work/out/big.png" "${common[@]}"
timed "200 x 1920 x 1280 JPEG -> JPEG" "$bcg" -o "$work/out" "$work"/batch-seeded/*.jpg "${common[@]}"
if /usr/bin/python3 -c 'import cv2' 2>/dev/null; then
    timed "OpenCV: the same JPEG -> PNG" /usr/bin/python3 -c '
import cv2, sys
cv2.imwrite(sys.argv[2], cv2.imread(sys.argv[1]))' "$work/big.jpg" "$work/out/big.png"
fi

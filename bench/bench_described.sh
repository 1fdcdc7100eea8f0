#!/usr/bin/env bash
# A described point filter in bcg against the tone filter: wall time and peak memory of whole
# runs on one 6000 x 4000 PNG (the bundled coffee sample scaled up, made once with libvips'
# command-line tools), the levels example (red first in the file, blue first for the filter:
# each strip is reordered and back) and the tone filter (which takes red first), alternating,
# the median of RUNS runs each.
#
#   bench/bench_described.sh [BUILD_DIR] [WORK_FOLDER] [RUNS]   defaults: build, /tmp/bcg-described, 7
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=${2:-/tmp/bcg-described}
runs=${3:-7}
bcg=$build/bin/bcg
levels=$build/tests/examples/liblevels.so
[ -x "$bcg" ] && [ -e "$levels" ] || { echo "build bcg and bcg_example_levels first"; exit 1; }
mkdir -p "$work"
[ -s "$work/big.png" ] || vips resize "$root/host/samples/coffee.png" "$work/big.png" 10

# Appends "<seconds> <peak KiB>" of one run to the file $1.
measure() {
    local into=$1
    shift
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" -q
    cat "$work/time.txt" >>"$into"
}

rm -f "$work/tone.txt" "$work/levels.txt"
for _ in $(seq "$runs"); do
    measure "$work/tone.txt" "$bcg" "$work/big.png" "$work/tone.png" --brightness 10
    measure "$work/levels.txt" "$bcg" "$work/big.png" "$work/levels.png" --plugin "$levels" \
        --set Black2=20
done
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
for filter in tone levels; do
    seconds=$(cut -d' ' -f1 "$work/$filter.txt" | median)
    kib=$(cut -d' ' -f2 "$work/$filter.txt" | median)
    echo "$filter: $seconds s, $((kib / 1024)) MiB (median of $runs)"
done

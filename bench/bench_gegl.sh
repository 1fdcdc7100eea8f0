#!/usr/bin/env bash
# The plug-in's GEGL operation on a 6000 x 4000 R'G'B'A u8 buffer against a plain table
# operation and GEGL's gegl:brightness-contrast, on 1, 4 and every processor's GEGL thread
# (bench_gegl, medians of ROUNDS runs). The module comes from the build tree, the plug-in from a
# folder that holds it alone (BEFORE_PLUGIN: another build of libbcgfilter.so, to compare).
#
#   bench/bench_gegl.sh [BUILD_DIR] [ROUNDS]   defaults: build, 9
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-9}
cmake --build "$build" --target bench_gegl bcgfilter-gegl bcgfilter >/dev/null
plugins=$(mktemp -d)
trap 'rm -rf "$plugins"' EXIT
ln -s "${BEFORE_PLUGIN:-$build/lib/libbcgfilter.so}" "$plugins/libbcgfilter.so"
export GEGL_PATH="$build/gegl:$(pkg-config --variable=pluginsdir gegl-0.4)"
export BCGFILTER_PLUGIN_PATH=$plugins
for threads in 1 4 "$(nproc)"; do
    GEGL_THREADS=$threads "$build/bin/bench_gegl" "$rounds"
done
echo "processors: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg)"

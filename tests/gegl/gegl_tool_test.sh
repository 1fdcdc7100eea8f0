#!/usr/bin/env bash
# The GEGL operations as the gegl tool finds and runs them: the module from the build tree on
# GEGL_PATH (beside GEGL's own modules), the plug-ins from a folder that holds them alone on
# BCGFILTER_PLUGIN_PATH. Each run's bytes are compared with bcg's on the same file, on one GEGL
# thread and on many, with alpha and without: the tone filter's operation (through FilterCore),
# that of a described third-party point filter (through tables made on a ramp) and that of a
# described neighbourhood filter (an area operation, whose regions meet the image's edges).
#   gegl_tool_test.sh BUILD_DIR SAMPLE WORK_DIR DESCRIBED_POINT_PLUGIN DESCRIBED_BOX_PLUGIN
set -euo pipefail
build=$1 sample=$2 work=$3 described=$4 box=$5
rm -rf "$work"
mkdir -p "$work/plug-ins"
ln -s "$build/lib/libbcgfilter.so" "$work/plug-ins/"
ln -s "$described" "$work/plug-ins/libdescribed.so"
ln -s "$box" "$work/plug-ins/libbox.so"
export GEGL_PATH="$build/gegl:$(pkg-config --variable=pluginsdir gegl-0.4)"
export BCGFILTER_PLUGIN_PATH="$work/plug-ins"
bcg=$build/bin/bcg
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

gegl --list-all >"$work/list" 2>"$work/list.err"
for op in bcgfilter:bcgfilter bcgfilter:described bcgfilter:box; do
    grep -qx "$op" "$work/list" || fail "gegl --list-all does not list $op"
done
grep -q 'bcgfilter-gegl' "$work/list.err" && fail "the module warned: $(cat "$work/list.err")"

# The sample, and the sample with an alpha channel that takes every value.
vips copy "$sample" "$work/rgb.png"
width=$(vipsheader -f width "$sample") height=$(vipsheader -f height "$sample")
vips xyz "$work/xy.v" "$width" "$height"
vips extract_band "$work/xy.v" "$work/x.v" 0
vips remainder_const "$work/x.v" "$work/alpha.v" 256
vips cast "$work/alpha.v" "$work/alpha8.v" uchar
vips bandjoin "$work/rgb.png $work/alpha8.v" "$work/rgba.png"

# same NAME GEGL_OUT BCG_OUT: equal pixels, alpha included.
same() {
    vips rawsave "$2" "$work/a.raw" && vips rawsave "$3" "$work/b.raw"
    cmp -s "$work/a.raw" "$work/b.raw" || fail "$1: the bytes differ from bcg's"
}

# The operation and its properties beside bcg's plug-in and options for the same adjustment.
cases=(
    "bcgfilter:bcgfilter|brightness=40 contrast=30 gamma=-20|--brightness 40 --contrast 30 --gamma -20"
    "bcgfilter:bcgfilter|brightness=-60 gamma=55 brightness-red=false contrast-green=false gamma-blue=false contrast=90|--brightness -60 --contrast 90 --gamma 55 --selector $((511 - 256 - 16 - 1))"
    "bcgfilter:described|shift=30 invert=true green=false|--plugin $described --set Shift=30 --set Invert=1 --set Channels=5"
    "bcgfilter:described|shift=-70 square=true|--plugin $described --set Shift=-70"
    "bcgfilter:box|radius=3|--plugin $box --set Radius=3"
    "bcgfilter:box|radius=8|--plugin $box --set Radius=8"
)
for image in rgb rgba; do
    for threads in 1 8; do
        for i in "${!cases[@]}"; do
            IFS='|' read -r op props options <<<"${cases[$i]}"
            out=$work/$image-$threads-$i
            # shellcheck disable=SC2086
            GEGL_THREADS=$threads gegl "$work/$image.png" -- "$op" $props \
                gegl:png-save path="$out-gegl.png" bitdepth=8 >"$out.err" 2>&1 ||
                fail "$image, $threads threads, $op: gegl failed: $(cat "$out.err")"
            [ -s "$out.err" ] && fail "$image, $threads threads, $op: gegl said: $(cat "$out.err")"
            # shellcheck disable=SC2086
            "$bcg" "$work/$image.png" "$out-bcg.png" $options
            same "$image, $threads threads, $op ($props)" "$out-gegl.png" "$out-bcg.png"
        done
    done
done

[ "$failures" -eq 0 ] && echo "all gegl runs gave bcg's bytes"
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# The frei0r filter bcgfilter.so in ffmpeg, melt and GStreamer, side by side with no filter, a
# frei0r filter that only copies (copy.so, bench/frei0r_copy.cpp) and each host's own table
# filter: ffmpeg's lutrgb, MLT's rgblut and its avfilter.lutrgb, GStreamer's videobalance. Frames
# of 1920 × 1080 and 3840 × 2160 RGBA are made by the host (ffmpeg's testsrc2, MLT's colour
# producer, GStreamer's videotestsrc) and thrown away (ffmpeg's null muxer, MLT's avformat
# consumer with ffmpeg's null muxer, fakesink). Every case runs ROUNDS times, the cases of a
# size interleaved; the table gives the best frame rate of each.
#
#   bench/bench_frei0r.sh [BUILD_DIR] [ROUNDS] [WORK_FOLDER]   defaults: build, 3, /tmp/bcg-frei0r-bench
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${2:-3}
work=${3:-/tmp/bcg-frei0r-bench}
mkdir -p "$work"
cmake --build "$build" --target bcgfilter-frei0r frei0r-copy >/dev/null
export FREI0R_PATH=$build/frei0r-1
export GST_REGISTRY=$work/registry.bin
cd "$work"

# frei0r's 0.6 and 0.55 are brightness 51 and contrast 13; the table filters get about the same.
ffmpeg_case() {  # NAME FILTER
    local size=$1 frames=$2 filter=$3
    ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc2=size=$size:rate=25" -frames:v "$frames" \
        -vf "format=rgba$filter" -f null -
}
melt_case() {
    local size=$1 frames=$2 filter=$3
    local width=${size%x*} height=${size#*x}
    # melt 7.12 crashes on a profile without a description.
    printf 'description=%s\nwidth=%s\nheight=%s\nprogressive=1\nframe_rate_num=25\nframe_rate_den=1\nsample_aspect_num=1\nsample_aspect_den=1\ndisplay_aspect_num=16\ndisplay_aspect_den=9\ncolorspace=709\n' \
        "$size" "$width" "$height" >"profile-$size"
    # shellcheck disable=SC2086
    melt -profile "profile-$size" "colour:#336699" out=$((frames - 1)) $filter \
        -consumer avformat: f=null vcodec=wrapped_avframe pix_fmt=rgba an=1 \
        mlt_image_format=rgba real_time=0 terminate_on_pause=1 </dev/null >/dev/null 2>&1
}
gstreamer_case() {
    local size=$1 frames=$2 filter=$3
    # shellcheck disable=SC2086
    gst-launch-1.0 -q videotestsrc num-buffers="$frames" ! \
        "video/x-raw,format=RGBA,width=${size%x*},height=${size#*x},framerate=25/1" $filter ! \
        fakesink sync=false </dev/null
}

declare -A best
cases_of() {
    case $1 in
    ffmpeg) printf '%s\n' "none|" "copy|,frei0r=copy" "bcgfilter|,frei0r=bcgfilter:0.6|0.55" \
        "table|,lutrgb=r='clip(val*1.1+38,0,255)':g='clip(val*1.1+38,0,255)':b='clip(val*1.1+38,0,255)'" ;;
    melt) printf '%s\n' "none|" "copy|-attach frei0r.copy" \
        "bcgfilter|-attach frei0r.bcgfilter 0=0.6 1=0.55" "table|-attach rgblut" \
        "table2|-attach avfilter.lutrgb av.r=clip(val*1.1+38,0,255) av.g=clip(val*1.1+38,0,255) av.b=clip(val*1.1+38,0,255)" ;;
    gstreamer) printf '%s\n' "none|" "copy|! frei0r-filter-copy" \
        "bcgfilter|! frei0r-filter-bcgfilter brightness=0.6 contrast=0.55" \
        "table|! videobalance brightness=0.2 contrast=1.1" ;;
    esac
}
have() { command -v "$1" >/dev/null; }
hosts=()
have ffmpeg && hosts+=(ffmpeg)
have melt && hosts+=(melt)
have gst-launch-1.0 && hosts+=(gstreamer)
have gst-inspect-1.0 && gst-inspect-1.0 frei0r-filter-bcgfilter >/dev/null 2>&1 || true

for size in 1920x1080 3840x2160; do
    frames=600
    [ "$size" = 3840x2160 ] && frames=150
    for ((round = 0; round < rounds; ++round)); do
        for host in "${hosts[@]}"; do
            while IFS='|' read -r name filter; do
                start=$(date +%s.%N)
                "${host}_case" "$size" "$frames" "$filter"
                end=$(date +%s.%N)
                fps=$(echo "$frames / ($end - $start)" | bc -l)
                key="$host $size $name"
                if [ -z "${best[$key]:-}" ] || (($(echo "$fps > ${best[$key]}" | bc -l))); then
                    best[$key]=$fps
                fi
            done < <(cases_of "$host")
        done
    done
done

echo "frames a second, best of $rounds, 1920 × 1080 / 3840 × 2160 ($(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg))"
echo
echo "| | ffmpeg | MLT | GStreamer |"
echo "|---|---|---|---|"
for name in none copy bcgfilter table table2; do
    row="| $name |"
    for host in ffmpeg melt gstreamer; do
        cell=""
        for size in 1920x1080 3840x2160; do
            value=${best["$host $size $name"]:-}
            [ -n "$value" ] && cell="$cell${cell:+ / }$(printf '%.0f' "$value")"
        done
        row="$row ${cell:--} |"
    done
    echo "$row"
done
echo
for host in "${hosts[@]}"; do
    for size in 1920x1080 3840x2160; do
        ours=${best["$host $size bcgfilter"]} copy=${best["$host $size copy"]}
        table=${best["$host $size table"]}
        printf '%s %s: bcgfilter %.2f × the copy, %.2f × %s\n' "$host" "$size" \
            "$(echo "$ours / $copy" | bc -l)" "$(echo "$ours / $table" | bc -l)" \
            "$(case $host in ffmpeg) echo lutrgb ;; melt) echo rgblut ;; *) echo videobalance ;; esac)"
    done
done

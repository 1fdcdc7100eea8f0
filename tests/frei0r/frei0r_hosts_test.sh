#!/usr/bin/env bash
# One frame through a frei0r host, equal to bcg's output with the values the frei0r values map
# to, and the parameters as the host lists them. Every child has a time limit and no standard
# input; nothing needs a display. A host that is not installed is a skip (exit 77), with the
# reason.
#   frei0r_hosts_test.sh HOST BCG FREI0R_DIR TEST_MODULES SAMPLE WORK BUILD_DIR
# HOST: ffmpeg, melt, gstreamer; installed: ffmpeg with the filter and the plug-in as `cmake
# --install` puts them into a fresh prefix; described: ffmpeg with the frei0r filter of another
# party's described filter (TEST_MODULES/described/offsets.so). TEST_MODULES/missing/missing.so
# is a frei0r filter whose plug-in is missing.
set -euo pipefail
host=$1 bcg=$2 frei0r_dir=$3 test_modules=$4 sample=$5 work=$6 build=$7
rm -rf "$work"
mkdir -p "$work"
cd "$work"
export FREI0R_PATH=$frei0r_dir

limited() { timeout -k 5 60 "$@" </dev/null; }
# In a sanitized build the filter needs the sanitizers' run-time libraries, which Debian's video
# tools do not load: the tools get them preloaded, without the leak check, which would report
# the tools' own.
preload=$(ldd "$frei0r_dir/bcgfilter.so" | awk '/lib(asan|ubsan|tsan)[.]so/ {print $3}' | paste -sd: -)
tool() {
    if [ -n "$preload" ]; then
        limited env LD_PRELOAD="$preload" ASAN_OPTIONS=detect_leaks=0 "$@"
    else
        limited "$@"
    fi
}
need() {
    command -v "$1" >/dev/null || { echo "skipped: $1 is not installed"; exit 77; }
}
fail() { echo "FAILED: $*"; exit 1; }
# The picture's pixels as raw RGB bytes.
raw() { limited ffmpeg -nostdin -loglevel error -y -i "$1" -f rawvideo -pix_fmt rgb24 "$2"; }
same() { cmp -s "$1" "$2" || fail "$3: $(cmp "$1" "$2" || true)"; echo "$3"; }

need ffmpeg  # makes the frame and reads the pictures back
# 640 × 360: ffmpeg and MLT hand frei0r filters frames whose rows are packed only when a row is
# a multiple of 64 bytes; the small host of tests/frei0r takes any size.
limited ffmpeg -nostdin -loglevel error -i "$sample" -vf scale=640:360 -frames:v 1 -update 1 in.png
raw in.png in.rgb
# frei0r's 0.6, 0.55 and 0.3 are brightness 51, contrast 13 and gamma -40; contrast's red switch
# is off.
"$bcg" in.png bcg.png --brightness 51 --contrast 13 --gamma -40 --channels c=gb >/dev/null
raw bcg.png bcg.rgb

case $host in
ffmpeg)
    tool ffmpeg -nostdin -loglevel error -i in.png -vf \
        "format=rgba,frei0r=filter_name=bcgfilter:filter_params=0.6|0.55|0.3|y|y|y|n|y|y,format=rgb24" \
        -f rawvideo -pix_fmt rgb24 ffmpeg.rgb
    same ffmpeg.rgb bcg.rgb "ffmpeg -vf frei0r=bcgfilter: equal to bcg"
    # A filter whose plug-in is missing says so in ffmpeg's log and passes the frame unchanged.
    FREI0R_PATH=$test_modules/missing tool ffmpeg -nostdin -loglevel error -i in.png -vf \
        "format=rgba,frei0r=filter_name=missing,format=rgb24" -f rawvideo -pix_fmt rgb24 \
        missing.rgb 2>missing.log
    cat missing.log
    grep -q "^frei0r missing: .*libmissing.so: cannot load the plug-in: .*; frames pass unchanged$" \
        missing.log || fail "no report of the missing plug-in"
    same missing.rgb in.rgb "ffmpeg with the plug-in missing: the frame unchanged"
    ;;
melt)
    need melt
    cat >profile <<'PROFILE'
description=640 x 360
frame_rate_num=25
frame_rate_den=1
width=640
height=360
progressive=1
sample_aspect_num=1
sample_aspect_den=1
display_aspect_num=16
display_aspect_den=9
colorspace=709
PROFILE
    tool melt -query filter=frei0r.bcgfilter >query.yml 2>query.log || fail "melt -query: $(cat query.log)"
    for line in "identifier: frei0r.bcgfilter" "title: Brightness" "title: Contrast red" \
        "(-255 … 255 over 0 … 1, default 0)"; do
        grep -qF "$line" query.yml || fail "melt -query lacks \"$line\""
    done
    [ "$(grep -c 'type: boolean' query.yml)" = 9 ] || fail "melt -query: not nine switches"
    [ "$(grep -c 'default: 0.5' query.yml)" = 3 ] || fail "melt -query: defaults not 0.5"
    echo "melt -query filter=frei0r.bcgfilter: twelve parameters with their labels"
    if [ -n "$preload" ]; then
        # melt 7.12 with the sanitizers preloaded waits forever before its first frame, with no
        # filter at all.
        echo "skipped: melt does not render frames with the sanitizers' run-time libraries preloaded"
        exit 77
    fi
    # The pixbuf producer reads the picture as RGB and the consumer writes raw RGB, so
    # that nothing on the way is converted to YUV.
    tool melt -profile profile pixbuf:in.png out=0 \
        -attach frei0r.bcgfilter 0=0.6 1=0.55 2=0.3 6=0 \
        -consumer avformat:melt.rgb f=rawvideo vcodec=rawvideo pix_fmt=rgb24 \
        mlt_image_format=rgb terminate_on_pause=1 >melt.log 2>&1 || fail "melt: $(cat melt.log)"
    same melt.rgb bcg.rgb "melt -attach frei0r.bcgfilter: equal to bcg"
    ;;
gstreamer)
    need gst-launch-1.0
    need gst-inspect-1.0
    export GST_REGISTRY=$work/registry.bin
    tool gst-inspect-1.0 frei0r-filter-bcgfilter >inspect.txt 2>inspect.log ||
        fail "gst-inspect-1.0 frei0r-filter-bcgfilter: $(cat inspect.log)"
    for property in brightness contrast gamma brightness-red contrast-green gamma-blue; do
        grep -q "^  $property  *: " inspect.txt || fail "gst-inspect-1.0: no property $property"
    done
    grep -A2 "^  brightness  *: .*(-255 … 255 over 0 … 1, default 0)" inspect.txt |
        grep -q "Double. Range: *0 - *1 Default: *0.5" || fail "gst-inspect-1.0: brightness"
    grep -A2 "^  contrast-red  *: Contrast: red, one of Channels" inspect.txt |
        grep -q "Boolean. Default: true" || fail "gst-inspect-1.0: contrast-red"
    echo "gst-inspect-1.0 frei0r-filter-bcgfilter: the parameters as properties"
    tool gst-launch-1.0 -q filesrc location=in.png ! pngdec ! videoconvert ! \
        video/x-raw,format=RGBA ! \
        frei0r-filter-bcgfilter brightness=0.6 contrast=0.55 gamma=0.3 contrast-red=false ! \
        videoconvert ! video/x-raw,format=RGB ! filesink location=gstreamer.rgb
    same gstreamer.rgb bcg.rgb "gst-launch-1.0 frei0r-filter-bcgfilter: equal to bcg"
    ;;
installed)
    cmake --install "$build" --component runtime --prefix "$work/prefix" >install.log
    cmake --install "$build" --component frei0r --prefix "$work/prefix" >>install.log
    # Moved after installing: the filter finds the plug-in from its own folder.
    mv "$work/prefix" "$work/moved"
    FREI0R_PATH=$work/moved/lib/frei0r-1 tool ffmpeg -nostdin -loglevel error -i in.png -vf \
        "format=rgba,frei0r=filter_name=bcgfilter:filter_params=0.6|0.55|0.3|y|y|y|n|y|y,format=rgb24" \
        -f rawvideo -pix_fmt rgb24 installed.rgb
    same installed.rgb bcg.rgb "ffmpeg with the installed and moved filter: equal to bcg"
    ;;
described)
    # Red −50 (0.25), green 0 (0.5), blue +20 (0.6); the filter wants blue first.
    FREI0R_PATH=$test_modules/described tool ffmpeg -nostdin -loglevel error -i in.png -vf \
        "format=rgba,frei0r=filter_name=offsets:filter_params=0.25|0.5|0.6,format=rgb24" \
        -f rawvideo -pix_fmt rgb24 described.rgb
    limited ffmpeg -nostdin -loglevel error -i in.png -vf \
        "format=rgb24,lutrgb=r='clip(val-50,0,255)':b='clip(val+20,0,255)'" \
        -f rawvideo -pix_fmt rgb24 expected.rgb
    same described.rgb expected.rgb "ffmpeg -vf frei0r=offsets: each colour offset as mapped"
    ;;
*) fail "unknown host $host" ;;
esac

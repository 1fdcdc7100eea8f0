# What the GIMP dialog tests share, sourced with `work` set: the tools checked (a missing one
# skips the test), the Xvfb display, fail and focus of tests/support/gimp_on_xvfb.sh, the bridge
# installed into a plug-in folder of the work folder with a gimprc that adds it, the photo copied,
# and same.
skip() { echo "skipped: $1"; exit 77; }
for tool in Xvfb xdotool gimp vips; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (see .ci/install-deps)"
done

rm -rf "$work" && mkdir -p "$work" || exit 1
# shellcheck source=../support/gimp_on_xvfb.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/gimp_on_xvfb.sh"
start_xvfb

cmake --install "$build" --component gimp --prefix "$work/plug-ins" >"$work/install.log" || exit 1
echo "(plug-in-path \"\${gimp_dir}/plug-ins:\${gimp_plug_in_dir}/plug-ins:$work/plug-ins\")" \
    >"$work/gimprc"
cp "$samples/coffee.png" "$work/coffee.png"

same() {  # same pixels in two image files
    vips rawsave "$1" "$1.raw" && vips rawsave "$2" "$2.raw" && cmp -s "$1.raw" "$2.raw"
}

#include "host/cli_options.h"

namespace FilterSpace {

std::string HelpText() {
    return R"(bcg - adjust the brightness, contrast and gamma of images with the bcgfilter plug-in

Usage:
  bcg INPUT OUTPUT [options]       adjust one image
  bcg -o DIR INPUT... [options]    adjust several images, each written into DIR under its name
  bcg --info                       show the plug-in's identity and the formats it takes
  bcg                              adjust the bundled sample photograph and show where it went

Images are read and written with Qt's image plug-ins (PNG, JPEG, BMP, PPM/PGM and whatever
else is installed); the output format follows the extension of OUTPUT. Grey images stay
grey, colour images are adjusted in their red, green and blue channels, and an alpha channel
is kept as it was. OUTPUT may be INPUT: it is replaced only once the new image is complete.

Adjustments (all default to 0, which leaves the image alone):
  --brightness N   add N to every channel value, -255 to 255        --brightness 20
  --contrast N     spread (N > 0) or flatten (N < 0) the tones around mid-grey,
                   -127 to 127                                        --contrast 30
  --gamma N        lighten (N > 0) or darken (N < 0) the mid-tones, -100 to 100
                                                                      --gamma -15
  --channels LIST  which colour channels each adjustment touches: a comma-separated list of
                   ADJUSTMENT=LETTERS, with b (brightness), c (contrast), g (gamma) and the
                   letters r, g, b. An adjustment the list does not name keeps all three
                   channels (or those of the preset).
                                                                      --channels b=rg,g=b
  --selector N     the plug-in's nine channel bits directly, 0 to 511: 256/128/64 brightness
                   R/G/B, 32/16/8 contrast R/G/B, 4/2/1 gamma R/G/B    --selector 448
  --mask FILE      adjust only where FILE (an image of the same size) is not black
                                                                      --mask sky.png
  --dialog         choose the values in the plug-in's settings dialog, which opens with the
                   values of the command line; Cancel writes nothing (exit status 1). Needs a
                   display.                                           --dialog
  --preset FILE    start from the values of a settings file; options given as well win
                                                                      --preset warm.xml
  --save-preset FILE  write the values this run used (and the image geometry) as a settings
                   file for --preset                                  --save-preset warm.xml

Output:
  -o DIR, --output-dir DIR  batch mode: write each result into DIR; a file that fails is
                   reported and the others still run                  -o out/ *.jpg
  --compare FILE   also write a picture with the original on the left and the result on
                   the right                                          --compare side.png
  --quality N      JPEG (and other lossy formats) quality, 0 to 100   --quality 92

Running:
  --threads        let the plug-in use every processor (the default)
  --single-thread  run the plug-in on one thread
  -q, --quiet      no progress bar and no per-file lines in batch mode
  --plugin PATH    load this libbcgfilter.so instead of the one installed beside bcg
                                                                      --plugin ./libbcgfilter.so
  -h, --help       this text

A progress bar is shown on standard error when it is a terminal. Ctrl-C stops the run at once
and writes nothing.

Examples:
  bcg photo.jpg photo-bright.jpg --brightness 20 --contrast 30 --gamma 15 --quality 92
  bcg scan.png scan.png --contrast 40 --channels c=rgb,b=r --brightness -10
  bcg -o adjusted/ holiday/*.jpg --preset warm.xml
  bcg portrait.png out.png --mask face.png --gamma 25 --compare before-after.png

Exit status: 0 done, 1 a file or the plug-in failed (or the dialog was cancelled), 2 the
command line is wrong, 130 stopped by Ctrl-C (or a termination signal).
)";
}

}  // namespace FilterSpace

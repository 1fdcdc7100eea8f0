/*
 * Builds the two texts bcg prints about itself, a short list of invocations and the full manual,
 * as plain strings without reading any option, file or plug-in. The manual embeds the short list,
 * so the forms of the command line are written once and both texts change together. Nothing here
 * parses or enforces anything: the option names, ranges, defaults, formulas and exit statuses are
 * prose that restates what other code does, and the compiler cannot notice when the two drift
 * apart. A change to an option's behaviour therefore needs a matching edit here.
 */
#include <bcgfilter/host/cli_options.h>

namespace bcg {

// Used on its own where a run cannot go ahead: RunUsage puts a line about missing inputs before
// it, and RunDemo prints it when there is no demo folder. Both send it to standard error and
// return kExitUsage, so standard output stays free of it. The string is returned by value, and a
// caller that passes c_str() of the result straight to fputs is fine because the temporary lives
// until that full expression ends; keeping the pointer any longer would leave it dangling.
std::string UsageText() {
    // The raw literal is printed exactly as typed, so its lines start at column zero and any
    // indentation added to match the code would show up on the terminal. "Usage:" follows the
    // opening parenthesis directly, which avoids an empty first line after the message RunUsage
    // puts in front. The newline before the closing delimiter matters too: it ends the last line
    // for callers that print only this text. A closing parenthesis followed at once by a double
    // quote would end the literal early, so the text must not contain that pair.
    return R"(Usage:
  bcg INPUT OUTPUT [options]       adjust one image
  bcg -o DIR INPUT... [options]    adjust several images, each written into DIR under its name
  bcg -r -o DIR FOLDER... [options]  adjust the images of folder trees, kept as trees in DIR
  bcg --info                       show the plug-in's identity and the file formats
  bcg --help                       explain every option
  bcg --demo                       in a build tree: adjust the bundled sample photograph
)";
}

// RunHelp prints this to standard output before it tries to load the plug-in, so the manual
// appears even when loading fails with a HostError, which then becomes one more line and still
// gives status 0. For that reason the text must not depend on a loaded plug-in; its name, version
// and settings are appended by RunHelp after a blank line. Text about defaults has to follow the
// run code: with 8 processors, 3 images and neither --jobs nor --threads, RunBatch takes 3 workers
// (if kMaxJobs allows) and gives each image 8 / 3 = 2 threads.
std::string HelpText() {
    // UsageText() sits between the literals because one operand of each + must be a std::string;
    // two literals cannot be added. The second literal opens with a line break, which leaves a
    // blank line after the usage list. The formulas can be checked by hand: v = 100 with
    // brightness 20, contrast 64 and gamma 25 gives 120, then 127 - 7 x 2 = 113, then 255 x (113 /
    // 255) ^ 0.5, about 169.8. Contrast 127 has slope 128, so 126 falls to -1, cut to 0, and 128
    // reaches 255. Without a preset, --channels b=rg,g=b equals selector 384 + 56 + 1 = 441.
    return "bcg - adjust the brightness, contrast and gamma of images with the bcgfilter "
           "plug-in\n\n" +
           UsageText() +
           R"(
Images are read and written with libvips: JPEG, PNG, TIFF, WebP, GIF, HEIF/AVIF, JPEG XL,
PPM/PGM and BMP, as this build has them (bcg --info lists them). The output format follows
the extension of OUTPUT. Grey images stay grey, colour images are adjusted in their red,
green and blue channels, and an alpha channel is kept byte for byte. A palette image is
written in full colour, so that it keeps its look. OUTPUT may be INPUT: it is replaced only
once the new image is complete. A damaged file is refused with the decoder's words.

Metadata: EXIF, XMP, IPTC and the ICC profile are carried as far as the output format holds
them: JPEG all four; PNG, WebP, HEIF and AVIF all but IPTC; TIFF XMP and ICC; JPEG XL and BMP
ICC; GIF and PPM none. What is left out is named in a warning line. A picture whose
orientation turns it is written upright, with orientation 1 in EXIF and XMP; an EXIF
thumbnail, which shows the picture before adjustment, is removed.

What the numbers do (a channel value v, 0 to 255; brightness first, then contrast, then
gamma):
  brightness N   v + N
  contrast N     127 + (v - 127) x slope, where slope is (127 + N) / 127 for N <= 0 and
                 128 / (128 - N) for N > 0; at 127 every value but 127 turns black or
                 white
  gamma N        255 x (v / 255) ^ exponent, where exponent is 1 / (N / 25 + 1) for N > 0
                 and 1 / ((N + 100) / 125 + 0.2) for N <= 0; below 1 it lightens
  Results are cut to 0 .. 255.
      contrast N  -127  -64  -20    0   20   64  100   127
      slope          0  0.50 0.84   1  1.18 2.00 4.57  threshold
      gamma N     -100  -50  -10    0   10   25   50   100
      exponent    5.00 1.67 1.09    1  0.71 0.50 0.33  0.20

Adjustments (all default to 0, which leaves the image alone):
  --brightness N   add N to every channel value, -255 to 255 (whole numbers)
                                                                      --brightness 20
  --contrast N     spread (N > 0) or flatten (N < 0) the tones around 127, -127 to 127
                                                                      --contrast 30
  --gamma N        lighten (N > 0) or darken (N < 0) the mid-tones, -100 to 100
                                                                      --gamma -15
  --channels LIST  which colour channels each adjustment touches: a comma-separated list of
                   ADJUSTMENT=LETTERS, with b (brightness), c (contrast), g (gamma) and the
                   letters r, g, b. An adjustment the list does not name keeps all three
                   channels (or those of the preset). A grey image's one channel takes the
                   letter b.
                                                                      --channels b=rg,g=b
  --selector N     the plug-in's nine channel bits directly, 0 to 511: 256/128/64 brightness
                   R/G/B, 32/16/8 contrast R/G/B, 4/2/1 gamma R/G/B    --selector 448
  --mask FILE      adjust where FILE (an image of the same size) is not black, by its grey
                   value: 255 (white) adjusts fully, 0 (black) not at all, values between
                   blend the result into the original; the brightest channel counts, and
                   alpha lays the mask on black. A mask of black and white only (one bit a
                   pixel) is the plug-in's own hard mask                --mask sky.png
  --mask-threshold N  keep the mask hard: adjust fully where its value is N or more (1 to
                   255), nowhere else; 1 adjusts every pixel that is not black
                                                                      --mask-threshold 128
  --dialog         choose the values in the plug-in's settings dialog, which opens with the
                   values of the command line; Cancel writes nothing (exit status 1). Needs a
                   display.                                           --dialog
  --preset FILE    start from the values of a settings file; options given as well win
                                                                      --preset warm.xml
  --save-preset FILE  write the values and channel choices of this run as a settings file
                   for --preset                                       --save-preset warm.xml

Input:
  --allow-8bit     read an image of 16-bit (or floating-point) samples by converting it to
                   8 bits, with a warning line; without it such an image is refused
  --first-frame    adjust the first frame of an animation (or page of a multi-page file)
                   and leave out the others; without it such a file is refused
  --allow-damaged  write what a damaged file decodes to (parts may be grey), with a warning
                   line naming the damage; without it a file whose decoder warns is refused
                   and nothing is written. A file cut short is refused either way.

Output:
  --quality N      JPEG, WebP, HEIF/AVIF and JPEG XL quality, 0 to 100, default 92; JPEG
                   keeps full colour resolution at 90 and above         --quality 85
  --compression N  PNG compression, 0 (none) to 9 (smallest, slowest), default 1 (fast)
                                                                      --compression 6
  --compare FILE   also write a picture with the original on the left and the result on
                   the right                                          --compare side.png
  --overwrite      replace files that are there already; without it bcg replaces only the
                   file it reads (bcg x.jpg x.jpg) and refuses before writing anything
  --strip          write no EXIF, XMP, IPTC, PNG text or TIFF description (camera, GPS,
                   captions, comments); the ICC profile stays, as the colours depend on
                   it. A JPEG still gets the few EXIF tags libvips writes itself
                   (orientation, resolution, size).
  --background R,G,B  lay an image with alpha on this colour when the output format keeps
                   no alpha (JPEG, PPM); without it such a run is refused
                                                                      --background 255,255,255
  TIFF files are written with LZW compression, GIF with a palette of at most 256 colours.

Batch mode:
  -o DIR, --output-dir DIR  write each result into DIR (created when missing); a file that
                   fails is reported and the others still run         -o out/ *.jpg
  --format EXT     write every result in this format, e.g. png        --format png
  --suffix TEXT    add TEXT to each name before its extension         --suffix -bright
  -r, --recursive  adjust the images of each folder given and of its subfolders (links are
                   followed within the folder only); their results keep the folders under
                   DIR, made as needed                               -r -o out/ photos/
  --in-place       allow results to replace their inputs; without it bcg refuses, as it
                   refuses two inputs that would write the same file, before writing any.
                   Without -o each result is written in its input's folder: bcg --in-place
                   -r photos/ adjusts the whole tree where it is
  --skip-existing  pass over inputs whose output exists already, e.g. to finish a batch
                   that was stopped
  --jobs N         adjust N images at once (default: up to the processor count)

Running:
  --threads N      threads for each image, which decode, adjust and encode its strips at
                   once (default: the processors, shared out among the batch's jobs)
  --single-thread  the same as --threads 1
  -q, --quiet      no progress bar and no per-file lines in batch mode
  --plugin PATH    load this plug-in instead of libbcgfilter.so, which bcg looks for in the
                   folders of BCGFILTER_PLUGIN_PATH, then beside itself, then where it is
                   installed: any library of its interface. It gets pixels in the byte order
                   it describes (blue, green, red when it says none) and alpha, which the
                   plug-in may change: what it writes there is written. One that describes
                   itself as a point filter is given strips of rows, any other whole images,
                   since it may read around each pixel. One that does not take brightness,
                   contrast and gamma together refuses --channels; --brightness, --contrast
                   and --gamma set its keys of those names, if it has them.
                                                                      --plugin ./libboxblur.so
  --set KEY=VALUE  set a setting of the plug-in; repeatable. A key the plug-in does not
                   have, or a value outside the range it describes, is refused (bcg --info
                   lists the loaded plug-in's settings and ranges)    --set Radius=3
  --version        bcg's version and those of the plug-in and libvips
  -h, --help       this text

A progress bar is shown on standard error when it is a terminal: reading, adjusting and
writing for one image, files done in batch mode. Ctrl-C stops the run within a moment and
writes nothing.

Examples:
  bcg photo.jpg photo-bright.jpg --brightness 20 --contrast 30 --gamma 15 --quality 95
  bcg scan.png scan.png --contrast 40 --channels c=rgb,b=r --brightness -10
  bcg photo.jpg photo-warm.jpg --gamma 10 --channels g=r --save-preset warm.xml
  bcg -o adjusted/ holiday/*.jpg --preset warm.xml --suffix -warm
  bcg -o web/ raw/*.tif --format jpg --allow-8bit --gamma 10 --skip-existing
  bcg portrait.png out.png --mask face.png --gamma 25 --compare before-after.png
  bcg logo.png logo.jpg --brightness 10 --background 255,255,255 --strip

Exit status: 0 done, 1 a file or the plug-in failed (or the dialog was cancelled), 2 the
command line is wrong (no input, an unknown option or output type) or a batch would
overwrite, 130 stopped by Ctrl-C (or a termination signal).
)";
}

}  // namespace bcg

// Reading and writing image files with libvips, in the pixel layouts the plug-in takes: grey
// 1 channel, colour 3 (blue, green, red), with alpha 4 (blue, green, red, alpha). EXIF, XMP,
// IPTC and the ICC profile travel with the pixels from the file read to the files written.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <bcgfilter/host/image_formats.h>
#include <bcgfilter/host/output_file.h>
#include <bcgfilter/host/vips_image.h>

namespace bcg {

struct ReadRules {
    bool allow8bit = false;   // convert deeper samples to 8 bits instead of refusing them
    bool firstFrame = false;  // take the first frame of an animation or page of a document
    // Decode what a damaged file holds where the decoder only warns, instead of refusing it.
    bool allowDamaged = false;
};

// Unless rules allow damage, throws HostError ("x.jpg: damaged image: <the decoder's words>")
// when the decoder of the file at path gave a warning; otherwise returns the warning lines
// naming what was done with the file as decoded (done: "written", "used").
std::vector<std::string> RefuseDamage(const std::string& path, const FileWarnings& warnings,
                                      const ReadRules& rules, const char* done);

// An image file whose header has been read and checked; its pixels are not decoded yet.
struct SourceImage {
    std::string path;
    // Every warning of the file's decoder, whenever it comes: as the header is read, as pixels
    // are decoded, and as the decoder closes once the last image made from it is released.
    std::shared_ptr<FileWarnings> warnings;
    const ImageFormat* format = nullptr;  // the format read
    ImageRef image;                       // 8-bit samples, still in the file's orientation
    int width = 0, height = 0;            // upright
    std::string warning;                  // what was converted to read it, or empty
};

// An image's pixels for the plug-in, upright: 1 band (grey), 3 (B, G, R) or 4 (B, G, R, A) of
// 8 bits, or with red first (R, G, B and R, G, B, A) where the plug-in is told to treat its
// byte positions 0 and 2 the other way round. The alpha band of a grey image is kept apart,
// where the plug-in cannot touch it.
struct PluginPixels {
    ImageRef pixels;
    ImageRef alpha;         // grey with alpha: the alpha band; else null
    bool redFirst = false;  // colour bytes in the file's order, R, G, B
};

// Throws HostError naming the file: it cannot be opened, is of no format bcg reads, is too
// large for the plug-in, has more than 8 bits per sample or several frames (unless rules allow
// them) or channels bcg does not adjust. Only the header is read.
SourceImage OpenImage(const std::string& path, const ReadRules& rules);
// The pixels of source for the plug-in. They are decoded into memory when inMemory says so
// or the picture must be turned upright (the orientation tag then says 1); otherwise they are
// computed as they are needed, in one pass over the file. Colour stays red first unless
// blueFirst asks for the plug-in's own order (its dialog shows the pixels).
PluginPixels ToPluginLayout(const SourceImage& source, bool inMemory, bool blueFirst,
                            PhaseCounter& counter);
// Pixels in the layout of the plug-in back in the file's band order, alpha rejoined, with the
// input's metadata.
ImageRef FileLayout(const PluginPixels& layout, VipsImage* pixels);
// The original on the left, 8 white columns, the result on the right.
ImageRef SideBySide(VipsImage* before, VipsImage* after);
// A mask file for the plug-in: hard, as the plug-in's one-bit mask, or soft, one value a pixel
// that the host blends by (hostkit/mask_blend.h).
struct Mask {
    std::vector<uint8_t> bits;    // hard: one bit a pixel, least significant bit first, rows of
                                  // (width + 7) / 8 bytes
    std::vector<uint8_t> values;  // soft: one byte a pixel, rows of width bytes
};

// The mask value of a pixel is the brightest of its colour channels (times its alpha / 255,
// when the file has alpha: as laid on black). With threshold 1 to 255 the mask is hard, the
// pixels of that value or more selected; otherwise a mask of only 0 and 255 (a one-bit file
// among them) is hard, any other soft. The mask must be width x height once upright. Its
// decoder's warnings go to warnings.
Mask LoadMask(const std::string& path, int width, int height, const ReadRules& rules,
              std::shared_ptr<FileWarnings> warnings, int threshold);

struct WriteSettings {
    int quality = -1;      // lossy formats; -1: 92
    int compression = -1;  // PNG's zlib level; -1: 1, fast
};

// image as it is when format keeps its alpha channel (or it has none); otherwise laid on
// background (R, G, B; a grey image on their grey), or refused when there is none.
ImageRef FlattenUnlessKept(VipsImage* image, const ImageFormat& format,
                           const std::optional<std::array<int, 3>>& background);

// Fails when the extension names no format bcg writes (a UsageError) or the folder cannot be
// written into.
void CheckWritable(const std::string& path);
// Encodes image into file (in the format of its path's extension), through its descriptor;
// committing it is the caller's. Throws HostError.
void SaveImage(PendingFile& file, VipsImage* image, const WriteSettings& settings,
               PhaseCounter& counter);

}  // namespace bcg

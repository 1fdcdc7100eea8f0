/*
 * Carries pictures from files to the plug-in's pixel layout and back to files, through libvips.
 * OpenImage reads and checks the header; the pixels are decoded later, when ToPluginLayout copies
 * them to memory or a consumer pulls them through the lazy pipeline. FileLayout reverses the
 * layout change, and SaveImage encodes into a pending file. Decoder warnings gather in a
 * FileWarnings object shared with the source, so RefuseDamage can judge the pixels only after they
 * have been read. Masks are decoded at once and reduced to bytes or bits. Failures leave as
 * exceptions.
 */
#include "image_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include <bcgfilter/host/cli_options.h>
#include <bcgfilter/host/file_target.h>
#include <bcgfilter/host/filter_params.h>
#include <bcgfilter/host/image_formats.h>
#include <bcgfilter/hostkit/mask_blend.h>
#include "input_file.h"

namespace bcg {

namespace {

// Stands in when the quality setting is negative, which means it was not given.
constexpr int kDefaultQuality = 92;
constexpr int kDefaultCompression = 1;  // with the "up" row filter: fast, and small for photos
// Width in pixels of the white strip between the two pictures in SideBySide.
constexpr int kCompareGap = 8;

// The image that op makes (a libvips call given where to put it), or HostError with what.
template <typename Op>
ImageRef Make(const std::string& what, Op op) {
    // The returned ImageRef takes over the reference that op hands out. A zero status without an
    // image counts as a failure too.
    VipsImage* out = nullptr;
    if (op(&out) != 0 || !out) throw HostError(what + TakeVipsError("failed"));
    return ImageRef(out);
}

std::string LoaderNickname(const char* className) {
    // vips_foreign_find_load returns a class name such as "VipsForeignLoadJpegFile", but the
    // format table holds nicknames such as "jpegload". The nickname is copied before the class
    // reference is dropped; an unknown class gives an empty string, which matches no format.
    const GType type = g_type_from_name(className);
    if (!type) return {};
    auto* objectClass = static_cast<VipsObjectClass*>(g_type_class_ref(type));
    std::string nickname = objectClass->nickname;
    g_type_class_unref(objectClass);
    return nickname;
}

// The file's first bytes, after checking that it is a regular file that can be opened at all.
std::string FileStart(const std::string& path) {
    const InputFile file(path, "an image file");
    char bytes[2] = {};
    const ssize_t got = read(file.fd(), bytes, sizeof bytes);
    // A failed read gives an empty string and a one-byte file a single character; neither can
    // equal "BM" in OpenFile.
    return std::string(bytes, got > 0 ? static_cast<size_t>(got) : 0);
}

// Opens any file bcg reads, header only, for one sequential pass over the pixels; every warning
// of its decoder goes to warnings, whenever it comes. Unless damage is allowed, a warning with
// the header refuses the file at once, and the decoder fails the strip after a warning (a JPEG's
// corrupt data is only a warning to libjpeg); the later ones are the caller's to judge. When
// damage is allowed, warnings are let through while errors, such as a file cut short, still
// fail the read. Letting errors through too would silence the decoders' warnings as well.
ImageRef OpenFile(const std::string& path, const ReadRules& rules,
                  const std::shared_ptr<FileWarnings>& warnings,
                  const ImageFormat** read = nullptr) {
    // Comes before the loader search so that a path that cannot be opened is reported as such and
    // not as an unknown format.
    const std::string start = FileStart(path);
    const char* loader = vips_foreign_find_load(path.c_str());
    if (!loader) vips_error_clear();  // the error text is every thread's: others' stays
    const ImageFormat* format = loader ? ReaderFor(LoaderNickname(loader)) : nullptr;
    // BMP is read through magickload, ImageMagick's general loader, which also accepts many other
    // formats. Checking for "BM" keeps those from passing as BMP.
    if (!format || (format->name == "BMP" && start != "BM"))
        throw HostError(path +
                        ": not a readable image (damaged, or of a format bcg does not read: "
                        "see bcg --info)");
    if (read) *read = format;
    const WarningScope scope(warnings.get());
    // vips_image_new_from_file returns the image itself, so the lambda turns a null result into
    // the nonzero status that Make expects.
    const ImageRef file = Make(path + ": not a readable image: ", [&](VipsImage** out) {
        *out = vips_image_new_from_file(
            path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, "fail_on",
            rules.allowDamaged ? VIPS_FAIL_ON_ERROR : VIPS_FAIL_ON_WARNING, nullptr);
        return *out ? 0 : -1;
    });
    if (!rules.allowDamaged && !warnings->Lines().empty())
        throw HostError(path + ": damaged image: " + warnings->Lines().front());
    return WithWarningsOf(file.get(), warnings);
}

std::string SampleText(VipsBandFormat format) {
    // An unsigned short image gives "16-bit samples", a float image "32-bit floating-point
    // samples".
    const bool real = format == VIPS_FORMAT_FLOAT || format == VIPS_FORMAT_DOUBLE ||
                      format == VIPS_FORMAT_COMPLEX || format == VIPS_FORMAT_DPCOMPLEX;
    return std::to_string(vips_format_sizeof(format) * 8) +
           (real ? "-bit floating-point" : "-bit") + " samples";
}

void CheckShape(const std::string& path, VipsImage* image, const ReadRules& rules) {
    // Widened before multiplying: 50000 x 50000 is 2500000000, which would overflow a 32-bit int
    // but is refused correctly here.
    const int64_t pixels = int64_t{image->Xsize} * image->Ysize;
    if (pixels > std::numeric_limits<int32_t>::max())
        throw HostError(path + ": " + std::to_string(image->Xsize) + " x " +
                        std::to_string(image->Ysize) +
                        " pixels is too large for the plug-in (at most 2147483647 pixels)");
    // The loaders take just the first page unless asked for more, so allowing the first frame
    // needs no further step; the page count comes from the header.
    const int frames = vips_image_get_n_pages(image);
    if (frames > 1 && !rules.firstFrame)
        throw HostError(path + ": has " + std::to_string(frames) +
                        " frames; bcg adjusts one picture (--first-frame adjusts the first and "
                        "leaves out the others)");
    const VipsInterpretation kind = vips_image_get_interpretation(image);
    // A coding other than NONE means packed pixels, whose bytes are not plain samples. Up to four
    // bands covers grey and RGB, each with or without alpha.
    if (image->Coding != VIPS_CODING_NONE || image->Bands > 4 || kind == VIPS_INTERPRETATION_CMYK ||
        kind == VIPS_INTERPRETATION_LAB || kind == VIPS_INTERPRETATION_LABS)
        throw HostError(path + ": a " + std::to_string(image->Bands) + "-channel " +
                        vips_enum_nick(VIPS_TYPE_INTERPRETATION, kind) +
                        " image; bcg adjusts grey and RGB images, with or without alpha");
}

ImageRef ToEightBits(const std::string& path, ImageRef image) {
    // One or two bands are grey without or with alpha. The colour space conversion also scales the
    // range, so 65535 in an image tagged as 16-bit becomes 255, where a bare cast would clip
    // everything above 255. The cast below is for results that are still not bytes.
    const auto space = image->Bands <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    ImageRef converted = Make(path + ": cannot convert to 8 bits: ", [&](VipsImage** out) {
        return vips_colourspace(image.get(), out, space, nullptr);
    });
    if (converted->BandFmt == VIPS_FORMAT_UCHAR) return converted;
    return Make(path + ": cannot convert to 8 bits: ",
                [&](VipsImage** out) { return vips_cast_uchar(converted.get(), out, nullptr); });
}

// Evaluates image into memory, reporting progress and stopping on Ctrl-C (which then fails
// like damage; the caller tells the two apart).
ImageRef ToMemory(VipsImage* image, const std::string& path, PhaseCounter& counter) {
    // A file opened for sequential access can be read only once, from top to bottom. The memory
    // copy can be read in any order and repeatedly.
    ImageRef memory(vips_image_new_memory());
    EvalWatch watch(image, counter);
    if (vips_image_write(image, memory.get()) != 0)
        throw HostError(path + ": damaged image: " + TakeVipsError("cannot decode"));
    return memory;
}

ImageRef ToMemory(VipsImage* image, const std::string& path) {
    // For copies whose progress is not reported: the counter is dropped on return.
    PhaseCounter unused;
    return ToMemory(image, path, unused);
}

ImageRef Band(VipsImage* image, int band) {
    return Make("extract_band: ",
                [&](VipsImage** out) { return vips_extract_band(image, out, band, nullptr); });
}

// The first and third bands exchanged (red and blue), as one lazily computed image.
ImageRef SwapRedBlue(VipsImage* image) {
    std::vector<ImageRef> bands;
    // Takes blue, green, red, then alpha if there is one: (10, 20, 30, 40) becomes (30, 20, 10,
    // 40). Doing it twice restores the order, so FileLayout uses the same function to go back. The
    // image must have at least three bands.
    for (int b : {2, 1, 0, 3})
        if (b < image->Bands) bands.push_back(Band(image, b));
    // Borrowed pointers for the C call; bands keeps the images alive until the join holds
    // references of its own.
    std::vector<VipsImage*> raw;
    for (const ImageRef& b : bands)
        raw.push_back(b.get());
    ImageRef all = Make("bandjoin: ", [&](VipsImage** out) {
        return vips_bandjoin(raw.data(), out, static_cast<int>(raw.size()), nullptr);
    });
    // The joined parts are single bands, so the result is labelled sRGB explicitly; libvips looks
    // at this label when it decides whether a fourth band is alpha.
    return Make("copy: ", [&](VipsImage** out) {
        return vips_copy(all.get(), out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    });
}

// image in the format of suffix (".png"), with the saver's options, into file's descriptor:
// through a target that keeps the errno of a failed write (the save's failure, though libvips
// never sees it fail), or for the savers that write no
// targets, through memory. error: that errno, 0 when none is known.
template <typename... Options>
int Encode(VipsImage* image, PendingFile& file, const std::string& suffix, int& error,
           Options... options) {
    if (vips_foreign_find_save_target(suffix.c_str())) {
        const FileTarget target(file.Descriptor());
        const int status =
            vips_image_write_to_target(image, suffix.c_str(), target.Get(), options..., nullptr);
        // Read after the save has ended, so that it covers the last bytes written. A recorded
        // errno turns even a zero status into a failure.
        error = target.Error();
        return error != 0 ? -1 : status;
    }
    // The search for a target saver has left an error text, which would otherwise show up in the
    // message of a later failure.
    vips_error_clear();
    void* bytes = nullptr;
    size_t size = 0;
    if (vips_image_write_to_buffer(image, suffix.c_str(), &bytes, &size, options..., nullptr))
        return -1;
    // libvips allocates the buffer with GLib, so g_free must release it; the owner does so even if
    // WriteBytes throws.
    const std::unique_ptr<void, decltype(&g_free)> owned(bytes, g_free);
    WriteBytes(file, std::string_view(static_cast<const char*>(bytes), size));
    return 0;
}

// The file's format by its name's extension (".pgm" and ".ppm" are savers of their own).
int WriteFile(VipsImage* image, PendingFile& file, const ImageFormat& format,
              const WriteSettings& settings, int& error) {
    // libvips picks the saver from this suffix, so ".PGM" is lowered to ".pgm" to match as it did
    // in WriterFor.
    std::string suffix = std::filesystem::path(file.Path()).extension().string();
    std::ranges::transform(suffix, suffix.begin(), [](unsigned char c) { return std::tolower(c); });
    switch (format.tuning) {
        case Tuning::quality:
            return Encode(image, file, suffix, error, "Q",
                          settings.quality < 0 ? kDefaultQuality : settings.quality);
        case Tuning::compression: {
            // Only a negative level selects the default; 0 is a real choice that stores the data
            // uncompressed. Row filters merely prepare data for compression, so level 0 goes
            // without one.
            const int level = settings.compression < 0 ? kDefaultCompression : settings.compression;
            return Encode(image, file, suffix, error, "compression", level, "filter",
                          level == 0 ? VIPS_FOREIGN_PNG_FILTER_NONE : VIPS_FOREIGN_PNG_FILTER_UP);
        }
        case Tuning::none:
            break;
    }
    if (format.saver == "tiffsave")  // keeps TIFF files about as small as their originals
        return Encode(image, file, suffix, error, "compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW);
    return Encode(image, file, suffix, error);
}

// The savers report a failed write without its cause; a folder with no room left is the usual
// one.
bool DiskFull(int descriptor) {
    // f_bavail counts the blocks open to ordinary users, leaving out those reserved for root. If
    // the query itself fails, the disk is not reported as full.
    struct statvfs room {};
    return fstatvfs(descriptor, &room) == 0 && room.f_bavail == 0;
}

}  // namespace

// Call it once the pixels have been consumed, since decoding can add warnings long after the file
// was opened. Without --allow-damaged the first warning becomes the exception's text; with it,
// each warning comes back as a line for the caller to show, with done naming what became of the
// picture. No warnings give an empty list.
std::vector<std::string> RefuseDamage(const std::string& path, const FileWarnings& warnings,
                                      const ReadRules& rules, const char* done) {
    // One copy serves both the decision and the returned lines.
    const std::vector<std::string> lines = warnings.Lines();
    if (lines.empty()) return {};
    if (!rules.allowDamaged) throw HostError(path + ": damaged image: " + lines.front());
    std::vector<std::string> named;
    for (const std::string& line : lines)
        named.push_back(path + ": " + done + " as decoded (--allow-damaged): " + line);
    return named;
}

// Only the header has been read when this returns, so damage in the pixels can still surface
// later. The checks run before any conversion, and source.warning is set only when samples were
// reduced to 8 bits.
SourceImage OpenImage(const std::string& path, const ReadRules& rules) {
    SourceImage source{path, std::make_shared<FileWarnings>(), nullptr, {}, 0, 0, {}};
    source.image = OpenFile(path, rules, source.warnings, &source.format);
    // Borrowed from source.image, which the conversion to 8 bits replaces; whatever is needed from
    // the original must be read before that.
    VipsImage* image = source.image.get();
    CheckShape(path, image, rules);
    // Width and height describe the upright picture, as ToPluginLayout delivers it: a 4000 x 3000
    // file tagged as turned by 90 degrees is recorded as 3000 x 4000.
    const bool swap = vips_image_get_orientation_swap(image);
    source.width = swap ? image->Ysize : image->Xsize;
    source.height = swap ? image->Xsize : image->Ysize;
    if (image->BandFmt != VIPS_FORMAT_UCHAR) {
        const std::string depth = SampleText(image->BandFmt);
        if (!rules.allow8bit)
            throw HostError(path + ": " + depth +
                            "; bcg adjusts 8-bit samples (--allow-8bit converts the image to 8 "
                            "bits first)");
        source.image = ToEightBits(path, std::move(source.image));
        source.warning = path + ": " + depth + " converted to 8 bits (--allow-8bit)";
    }
    return source;
}

// Produces upright pixels, with blue first if asked, and splits grey with alpha into two images.
// Without inMemory and without a turn the result stays lazy and still draws on the sequential
// file, so the decoding happens in the consumer.
PluginPixels ToPluginLayout(const SourceImage& source, bool inMemory, bool blueFirst,
                            PhaseCounter& counter) {
    VipsImage* file = source.image.get();
    const bool swap = blueFirst && file->Bands >= 3;
    const bool turn = vips_image_get_orientation(file) > 1;
    // Both branches yield an owned reference; without the extra ref, pixels would release an image
    // that source still holds.
    ImageRef pixels =
        swap ? SwapRedBlue(file) : ImageRef(static_cast<VipsImage*>(g_object_ref(file)));
    // Turning reads pixels out of file order, which sequential access does not allow, so a turn
    // forces the decode into memory even when inMemory is false. This is the pass that counter
    // follows.
    if (inMemory || turn) pixels = ToMemory(pixels.get(), source.path, counter);
    if (turn) {
        ImageRef upright = Make(source.path + ": cannot turn upright: ", [&](VipsImage** out) {
            return vips_autorot(pixels.get(), out, nullptr);
        });
        // vips_autorot is lazy too; copying its result does the turning now.
        pixels = ToMemory(upright.get(), source.path);
    }
    // Must be worked out before pixels is moved from below. It is true only for colour left in
    // red-first order, and it tells FileLayout whether to swap back.
    const bool redFirst = pixels->Bands >= 3 && !swap;
    if (pixels->Bands != 2) return {std::move(pixels), nullptr, redFirst};
    // Grey with alpha: the plug-in gets band 0 alone, copied out when memory is wanted so that its
    // samples lie one byte apart. Band 1 is kept as alpha for FileLayout to rejoin.
    ImageRef grey = Band(pixels.get(), 0);
    if (inMemory || turn) grey = ToMemory(grey.get(), source.path);
    return {std::move(grey), Band(pixels.get(), 1), false};
}

// Reverses ToPluginLayout's band changes but not the turn: blue-first colour is swapped back, grey
// regains its alpha, and anything else is returned as a new reference to the same image. Pixels
// must have the size of the alpha, because bandjoin pads a smaller image with zeros.
ImageRef FileLayout(const PluginPixels& layout, VipsImage* pixels) {
    if (pixels->Bands >= 3 && !layout.redFirst) return SwapRedBlue(pixels);
    if (!layout.alpha) return ImageRef(static_cast<VipsImage*>(g_object_ref(pixels)));
    VipsImage* bands[] = {pixels, layout.alpha.get()};
    ImageRef both =
        Make("bandjoin: ", [&](VipsImage** out) { return vips_bandjoin(bands, out, 2, nullptr); });
    // Labelled as grey so that libvips treats the second band as alpha.
    return Make("copy: ", [&](VipsImage** out) {
        return vips_copy(both.get(), out, "interpretation", VIPS_INTERPRETATION_B_W, nullptr);
    });
}

ImageRef SideBySide(VipsImage* before, VipsImage* after) {
    // The single value applies to every band, so the gap is white and, where there is an alpha
    // channel, opaque. With "expand" the picture keeps the larger height: two images 100 pixels
    // wide give one of 208.
    VipsArrayDouble* white = vips_array_double_newv(1, 255.0);
    ImageRef joined = Make("the comparison picture: ", [&](VipsImage** out) {
        const int status = vips_join(before, after, out, VIPS_DIRECTION_HORIZONTAL, "shim",
                                     kCompareGap, "expand", TRUE, "background", white, nullptr);
        // Released inside the lambda because Make throws on a failed status, and code after it
        // would then be skipped.
        vips_area_unref(VIPS_AREA(white));
        return status;
    });
    return joined;
}

// The result holds either one byte per pixel in values, for a soft mask, or packed bits in bits,
// with the other left empty. A threshold of 0 lets the mask's content decide; any other value
// forces bits.
Mask LoadMask(const std::string& path, int width, int height, const ReadRules& rules,
              std::shared_ptr<FileWarnings> warnings, int threshold) {
    ImageRef file = OpenFile(path, rules, warnings);
    // Unlike OpenImage, this converts deeper samples without requiring --allow-8bit.
    if (file->BandFmt != VIPS_FORMAT_UCHAR) file = ToEightBits(path, std::move(file));
    ImageRef mask = ToMemory(file.get(), path);
    // The turn follows the copy to memory because it needs free access to the pixels. The
    // temporary image lives until the end of the full expression, so its raw pointer stays valid
    // throughout the second copy.
    if (vips_image_get_orientation(mask.get()) > 1)
        mask =
            ToMemory(Make(path + ": ",
                          [&](VipsImage** out) { return vips_autorot(mask.get(), out, nullptr); })
                         .get(),
                     path);
    // Compared after turning, so width and height must be those of the upright image, as OpenImage
    // records them.
    if (mask->Xsize != width || mask->Ysize != height)
        throw HostError(path + ": the mask is " + std::to_string(mask->Xsize) + "x" +
                        std::to_string(mask->Ysize) + " pixels, the image " +
                        std::to_string(width) + "x" + std::to_string(height));
    const int bands = mask->Bands;
    const bool alpha = vips_image_hasalpha(mask.get());
    const int colours = alpha ? bands - 1 : bands;
    Mask result;
    result.values.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = static_cast<const uint8_t*>(VIPS_IMAGE_ADDR(mask.get(), 0, y));
        uint8_t* values = result.values.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = row + static_cast<size_t>(x) * bands;
            // The strongest colour channel counts, so (10, 200, 30) gives 200 and a mask painted
            // in pure blue selects as fully as a white one. Alpha is left out of the maximum and
            // is applied as BlendByte's weight against 0.
            const uint8_t brightest = *std::max_element(pixel, pixel + colours);
            values[x] = alpha ? hostkit::BlendByte(0, brightest, pixel[colours]) : brightest;
        }
    }
    if (threshold == 0 && hostkit::IsSoft(result.values.data(), result.values.size()))
        return result;
    // A mask that is not soft, with threshold 0, selects every nonzero pixel. A threshold of 128
    // selects 128 and leaves out 127.
    const int selected = threshold == 0 ? 1 : threshold;
    // Each row starts on a new byte, lowest bit first: at width 10 a row takes (10 + 7) / 8 = 2
    // bytes, and x = 9 sets bit 1 of the second byte.
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    result.bits.assign(rowBytes * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (result.values[static_cast<size_t>(y) * width + x] >= selected)
                result.bits[y * rowBytes + x / 8] |= static_cast<uint8_t>(1u << (x % 8));
    // Emptied only after the bits are packed from it, so that just one form remains filled.
    result.values.clear();
    return result;
}

ImageRef FlattenUnlessKept(VipsImage* image, const ImageFormat& format,
                           const std::optional<std::array<int, 3>>& background) {
    // Nothing to remove, yet the caller still gets an image object of its own; vips_copy shares
    // the pixels and does not duplicate them.
    if (format.alpha || !vips_image_hasalpha(image))
        return Make("copy: ", [&](VipsImage** out) { return vips_copy(image, out, nullptr); });
    if (!background)
        throw HostError(std::string(format.name) +
                        " keeps no alpha channel and no --background "
                        "was given");
    // For grey, a red background (255, 0, 0) becomes round(76.245) = 76.
    const auto& [r, g, b] = *background;
    // A grey picture is laid on the grey of the colour, by the weights of Rec. 601.
    const double grey = std::round(0.299 * r + 0.587 * g + 0.114 * b);
    // Bands still include alpha here, so grey with alpha has two and takes the single grey value,
    // while RGBA has four and takes all three.
    VipsArrayDouble* colour = image->Bands > 2
                                  ? vips_array_double_newv(3, double(r), double(g), double(b))
                                  : vips_array_double_newv(1, grey);
    ImageRef flat = Make("flatten: ", [&](VipsImage** out) {
        const int status = vips_flatten(image, out, "background", colour, nullptr);
        vips_area_unref(VIPS_AREA(colour));
        return status;
    });
    if (flat->BandFmt == VIPS_FORMAT_UCHAR) return flat;
    return Make("flatten: ",
                [&](VipsImage** out) { return vips_cast_uchar(flat.get(), out, nullptr); });
}

// Tests the name and the folder without creating anything, so it can run before the costly work.
// An unknown type is a usage error; a folder that refuses writing is a write failure that carries
// its errno.
void CheckWritable(const std::string& path) {
    if (!WriterFor(path)) {
        const std::string extension = std::filesystem::path(path).extension().string();
        throw UsageError(path + ": cannot write images of type \"" +
                         (extension.empty() ? "" : extension.substr(1)) +
                         "\" (known: " + WritableExtensions() + ")");
    }
    // A bare name such as "out.png" has an empty parent, which stands for the current folder.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const std::string dir = folder.empty() ? "." : folder.string();
    if (access(dir.c_str(), W_OK) != 0) {
        // Saved at once, since building the message may make calls that change errno.
        const int error = errno;
        throw WriteFailed(path + ": cannot write into " + dir + ": " + WriteFailureCause(error),
                          error);
    }
}

void SaveImage(PendingFile& file, VipsImage* image, const WriteSettings& settings,
               PhaseCounter& counter) {
    const ImageFormat* format = WriterFor(file.Path());
    // The same lookup fails again inside and throws, so format is not null past this line.
    if (!format) CheckWritable(file.Path());
    int status = 0;
    int error = 0;
    {
        // The block limits the watch to the encoding, which also pulls any pixels still undecoded
        // through the pipeline.
        EvalWatch watch(image, counter);
        status = WriteFile(image, file, *format, settings, error);
    }
    if (status != 0) {
        // The free space is consulted only when no errno was recorded, so a known cause is not
        // overridden. Failing both, the message falls back on libvips' own text and the exception
        // carries 0.
        if (error == 0 && DiskFull(file.Descriptor())) error = ENOSPC;
        const std::string vipsReason = TakeVipsError("failed");
        throw WriteFailed(
            file.Path() + ": cannot write: " + (error ? WriteFailureCause(error) : vipsReason),
            error);
    }
}

}  // namespace bcg

/*
 * Narrows a fixed table of picture formats to those the running libvips can load or save, and
 * answers lookups from that list. Writers are found by file name extension and readers by libvips
 * loader nickname, the first match in table order winning. The pointers handed out lead into
 * static storage, so callers borrow them and free nothing. The probes search libvips' registered
 * types, so libvips must be initialised before the first lookup, whose result fixes the list for
 * the whole run.
 */
#include <bcgfilter/host/image_formats.h>

#include <vips/vips.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace bcg {

namespace {

const std::vector<ImageFormat>& AllFormats() {
    // Order matters: HEIF and AVIF share heifload, so ReaderFor names HEIF for both, while
    // WriterFor still tells them apart by extension.
    static const std::vector<ImageFormat> formats{
        {"JPEG",
         {"jpg", "jpeg"},
         "jpegload",
         "jpegsave",
         Tuning::quality,
         kExif | kXmp | kIptc | kIcc,
         false},
        {"PNG", {"png"}, "pngload", "pngsave", Tuning::compression, kExif | kXmp | kIcc, true},
        {"TIFF", {"tif", "tiff"}, "tiffload", "tiffsave", Tuning::none, kXmp | kIcc, true},
        {"WebP", {"webp"}, "webpload", "webpsave", Tuning::quality, kExif | kXmp | kIcc, true},
        {"GIF", {"gif"}, "gifload", "gifsave", Tuning::none, 0, true},
        {"HEIF",
         {"heic", "heif"},
         "heifload",
         "heifsave",
         Tuning::quality,
         kExif | kXmp | kIcc,
         true},
        {"AVIF", {"avif"}, "heifload", "heifsave", Tuning::quality, kExif | kXmp | kIcc, true},
        {"JPEG XL", {"jxl"}, "jxlload", "jxlsave", Tuning::quality, kIcc, true},
        {"PNM", {"ppm", "pgm", "pnm"}, "ppmload", "ppmsave", Tuning::none, 0, false},
        {"BMP", {"bmp"}, "magickload", "magicksave_bmp", Tuning::none, kIcc, true},
    };
    return formats;
}

bool HasOperation(std::string_view nickname) {
    // A result of 0 means that this libvips has no such operation, for instance because it was
    // built without the codec's library.
    return vips_type_find("VipsOperation", std::string(nickname).c_str()) != 0;
}

std::string Lower(std::string text) {
    // Taking unsigned char keeps bytes above 127 from reaching tolower as negative values, which
    // is undefined.
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

bool CanRead(const ImageFormat& format) {
    return HasOperation(format.loader);
}

bool CanWrite(const ImageFormat& format) {
    return HasOperation(format.saver);
}

const std::vector<const ImageFormat*>& KnownFormats() {
    // The addresses stay valid because the table behind them is static and is not changed after it
    // is built.
    static const std::vector<const ImageFormat*> known = [] {
        std::vector<const ImageFormat*> list;
        for (const ImageFormat& format : AllFormats())
            if (CanRead(format) || CanWrite(format)) list.push_back(&format);
        return list;
    }();
    return known;
}

const ImageFormat* WriterFor(const std::string& path) {
    // "a/Photo.JPG" gives ".JPG", then ".jpg", then "jpg". A name without an extension gives an
    // empty string, which matches no entry, so the result is null.
    std::string extension = Lower(std::filesystem::path(path).extension().string());
    if (!extension.empty()) extension.erase(0, 1);
    for (const ImageFormat* format : KnownFormats())
        if (CanWrite(*format) &&
            std::ranges::find(format->extensions, extension) != format->extensions.end())
            return format;
    return nullptr;
}

const ImageFormat* ReaderFor(std::string_view loaderNickname) {
    for (const ImageFormat* format : KnownFormats())
        if (format->loader == loaderNickname) return format;
    return nullptr;
}

std::string WritableExtensions() {
    // The set puts the extensions in alphabetical order and drops repeats.
    std::set<std::string_view> extensions;
    for (const ImageFormat* format : KnownFormats())
        if (CanWrite(*format))
            extensions.insert(format->extensions.begin(), format->extensions.end());
    std::string text;
    for (std::string_view extension : extensions)
        text += (text.empty() ? "" : " ") + std::string(extension);
    return text;
}

std::string FormatTable() {
    std::string text;
    for (const ImageFormat* format : KnownFormats()) {
        std::string line = "  " + std::string(format->name);
        // Pads the name to a 12-column field, two of them the indent; a name longer than ten
        // characters would be cut. The blanks below are as wide as the words they replace, which
        // keeps the columns aligned.
        line.resize(12, ' ');
        line += CanRead(*format) ? "read  " : "      ";
        line += CanWrite(*format) ? "write  " : "       ";
        for (std::string_view extension : format->extensions)
            line += " ." + std::string(extension);
        text += line + "\n";
    }
    return text;
}

}  // namespace bcg

// The image file formats bcg reads and writes, as far as the installed libvips
// has their loaders and savers, and the settings each saver takes from the command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bcg {

// What the command line may tune in a written file of a format.
enum class Tuning { none, quality, compression };

// The metadata blocks a saver writes, as bits.
enum MetadataBit : int { kExif = 1, kXmp = 2, kIptc = 4, kIcc = 8 };

struct ImageFormat {
    std::string_view name;                     // "JPEG"
    std::vector<std::string_view> extensions;  // lower case, without the dot; the first is usual
    std::string_view loader;                   // libvips operation nicknames
    std::string_view saver;
    Tuning tuning;
    int keeps;   // MetadataBits this build's saver writes (as measured with libvips 8.14)
    bool alpha;  // the saver keeps an alpha channel
};

// The formats of this build: those whose loader or saver libvips provides.
const std::vector<const ImageFormat*>& KnownFormats();
bool CanRead(const ImageFormat& format);
bool CanWrite(const ImageFormat& format);
// The format a file of this name is written in, by its extension; null when none is writable.
const ImageFormat* WriterFor(const std::string& path);
// The format of a loader that libvips chose for a file, e.g. "jpegload"; null when bcg does
// not read it.
const ImageFormat* ReaderFor(std::string_view loaderNickname);
// "bmp gif jpeg jpg ..." of every writable format.
std::string WritableExtensions();
// The --info table: one line per format with what this build does with it.
std::string FormatTable();

}  // namespace bcg

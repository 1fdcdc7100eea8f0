#include "text_metadata.h"

#include <fstream>
#include <string_view>

namespace bcg {

namespace {

constexpr std::string_view kPngText = "png-comment-";

// The libvips fields of PNG text, "png-comment-<index>-<keyword>".
std::vector<std::string> TextFields(VipsImage* image) {
    std::vector<std::string> names;
    gchar** fields = vips_image_get_fields(image);
    for (gchar** field = fields; *field; ++field)
        if (std::string_view(*field).starts_with(kPngText)) names.emplace_back(*field);
    g_strfreev(fields);
    return names;
}

std::string Keyword(const std::string& field) {
    const size_t dash = field.find('-', kPngText.size());
    return dash == std::string::npos ? field : field.substr(dash + 1);
}

// The PNG text of image, removed unless kept; the name of what was removed, or empty.
std::string FitPngText(VipsImage* image, bool kept) {
    std::string keywords;
    for (const std::string& field : TextFields(image)) {
        if (kept) return {};
        vips_image_remove(image, field.c_str());
        keywords += (keywords.empty() ? "" : ", ") + Keyword(field);
    }
    return keywords.empty() ? "" : "PNG text (" + keywords + ")";
}

// A TIFF file's ImageDescription tag, which libvips writes into TIFF files alone.
std::string FitTiffDescription(VipsImage* image, bool kept) {
    if (kept || !vips_image_get_typeof(image, VIPS_META_IMAGEDESCRIPTION)) return {};
    vips_image_remove(image, VIPS_META_IMAGEDESCRIPTION);
    return "the TIFF image description";
}

}  // namespace

std::vector<std::string> FitText(VipsImage* image, const std::string& path,
                                 const ImageFormat& format, bool strip) {
    std::vector<std::string> lines;
    for (const std::string& lost :
         {FitPngText(image, !strip && format.saver == "pngsave"),
          FitTiffDescription(image, !strip && format.saver == "tiffsave")})
        if (!lost.empty() && !strip)
            lines.push_back(path + ": " + lost + " not written: " + std::string(format.name) +
                            " output holds none");
    return lines;
}

std::string JpegCommentWarning(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char start[2] = {};
    if (!file.read(start, 2) || start[0] != '\xFF' || start[1] != '\xD8') return {};
    // Segments up to the first scan: 0xFF, the marker, a big-endian length that counts itself.
    for (;;) {
        unsigned char head[4] = {};
        if (!file.read(reinterpret_cast<char*>(head), 4) || head[0] != 0xFF) return {};
        const unsigned marker = head[1];
        if (marker == 0xFE)
            return path + ": the JPEG comment is not written: bcg does not carry JPEG comments";
        const unsigned length = head[2] << 8 | head[3];
        if (marker == 0xDA || length < 2) return {};
        file.seekg(length - 2, std::ios::cur);
    }
}

}  // namespace bcg

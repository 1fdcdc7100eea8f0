#include "metadata.h"

#include <libexif/exif-data.h>
#include <tiffio.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace bcg {

namespace {

struct Block {
    MetadataBit bit;
    const char* field;  // the libvips field of the whole block
    const char* name;
};

constexpr Block kBlocks[] = {
    {kExif, VIPS_META_EXIF_NAME, "EXIF"},
    {kXmp, VIPS_META_XMP_NAME, "XMP"},
    {kIptc, VIPS_META_IPTC_NAME, "IPTC"},
    {kIcc, VIPS_META_ICC_NAME, "ICC"},
};

// The names of the fields of image that start with prefix.
std::vector<std::string> FieldsStartingWith(VipsImage* image, std::string_view prefix) {
    std::vector<std::string> names;
    gchar** fields = vips_image_get_fields(image);
    for (gchar** field = fields; *field; ++field)
        if (std::string_view(*field).starts_with(prefix)) names.emplace_back(*field);
    g_strfreev(fields);
    return names;
}

void RemoveFields(VipsImage* image, std::string_view prefix) {
    for (const std::string& name : FieldsStartingWith(image, prefix))
        vips_image_remove(image, name.c_str());
}

// The text of a blob field, or empty.
std::string BlobText(VipsImage* image, const char* field) {
    const void* data = nullptr;
    size_t size = 0;
    if (!vips_image_get_typeof(image, field) || vips_image_get_blob(image, field, &data, &size))
        return {};
    return std::string(static_cast<const char*>(data), size);
}

void SetBlobText(VipsImage* image, const char* field, const std::string& text) {
    vips_image_set_blob_copy(image, field, text.data(), text.size());
}

bool IsXmp(std::string_view text) {
    return text.find("<x:xmpmeta") != std::string_view::npos ||
           text.find("<?xpacket") != std::string_view::npos;
}

// The HEIF loader hands XMP over as an item of its MIME type; the savers look for XMP.
void TakeHeifXmp(VipsImage* image) {
    for (const std::string& name : FieldsStartingWith(image, "heif-mime-")) {
        const std::string text = BlobText(image, name.c_str());
        if (!IsXmp(text)) continue;
        if (!vips_image_get_typeof(image, VIPS_META_XMP_NAME))
            SetBlobText(image, VIPS_META_XMP_NAME, text);
        vips_image_remove(image, name.c_str());
    }
}

// Larger XMP is not edited: packets in photographs are a few kilobytes (a JPEG segment holds at
// most 64 KB), and anything far beyond that is not worth holding up a batch for.
constexpr size_t kLargestEditedXmp = size_t{16} << 20;

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

size_t SkipSpaces(std::string_view text, size_t at) {
    while (at < text.size() && IsXmlSpace(text[at]))
        ++at;
    return at;
}

bool IsDigitAt(std::string_view text, size_t at) {
    return at < text.size() && text[at] >= '0' && text[at] <= '9';
}

// Where the one-digit value of the tiff:Orientation named at `name` lies: the attribute
// tiff:Orientation="6" or the element <tiff:Orientation> 6 </tiff:Orientation>; npos for
// anything else. One pass forward from `name`, so a whole packet is scanned in linear time.
size_t OrientationDigit(std::string_view xmp, size_t name) {
    constexpr std::string_view kClose = "</tiff:Orientation>";
    size_t at = name + std::string_view("tiff:Orientation").size();
    if (name > 0 && xmp[name - 1] == '<') {
        if (at >= xmp.size() || xmp[at] != '>') return std::string_view::npos;
        const size_t digit = SkipSpaces(xmp, at + 1);
        if (!IsDigitAt(xmp, digit)) return std::string_view::npos;
        return xmp.substr(SkipSpaces(xmp, digit + 1)).starts_with(kClose) ? digit
                                                                          : std::string_view::npos;
    }
    at = SkipSpaces(xmp, at);
    if (at >= xmp.size() || xmp[at] != '=') return std::string_view::npos;
    at = SkipSpaces(xmp, at + 1);
    const auto quote = [&](size_t i) {
        return i < xmp.size() && (xmp[i] == '"' || xmp[i] == '\'');
    };
    if (!quote(at) || !IsDigitAt(xmp, at + 1) || !quote(at + 2)) return std::string_view::npos;
    return at + 1;
}

// tiff:Orientation as an attribute or an element, set to 1. XMP too large to edit is left
// out, with a warning line, rather than written with an orientation that turns the picture
// again.
std::string XmpUpright(VipsImage* image, const std::string& path) {
    std::string xmp = BlobText(image, VIPS_META_XMP_NAME);
    if (xmp.empty()) return {};
    if (xmp.size() > kLargestEditedXmp) {
        vips_image_remove(image, VIPS_META_XMP_NAME);
        return path + ": XMP not written: its " + std::to_string(xmp.size()) +
               " bytes are more than bcg edits (" + std::to_string(kLargestEditedXmp >> 20) +
               " MiB) to set its orientation";
    }
    bool changed = false;
    constexpr std::string_view kName = "tiff:Orientation";
    for (size_t name = xmp.find(kName); name != std::string::npos;
         name = xmp.find(kName, name + kName.size())) {
        const size_t digit = OrientationDigit(xmp, name);
        if (digit == std::string_view::npos || xmp[digit] == '1') continue;
        xmp[digit] = '1';
        changed = true;
    }
    if (changed) SetBlobText(image, VIPS_META_XMP_NAME, xmp);
    return {};
}

// The JPEG saver writes the IPTC block as it is into a Photoshop resource segment, which must
// hold the records as resource 0x0404; a TIFF file holds them bare. Bare records are wrapped.
void WrapBareIptc(VipsImage* image) {
    const std::string records = BlobText(image, VIPS_META_IPTC_NAME);
    if (records.empty() || records[0] != '\x1c') return;
    std::string block(
        "Photoshop 3.0\0"
        "8BIM\x04\x04\0\0",
        22);
    for (int shift : {24, 16, 8, 0})
        block += static_cast<char>((records.size() >> shift) & 0xff);
    block += records;
    if (records.size() % 2) block += '\0';
    SetBlobText(image, VIPS_META_IPTC_NAME, block);
}

struct ExifUnref {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

// The EXIF block without its thumbnail (IFD1 and the JPEG it points to), which shows the
// picture as it was before adjustment, and with orientation 1 once the picture is turned.
void EditExif(VipsImage* image, bool turned) {
    // libvips writes its exif-ifdN- fields and the thumbnail it found back into the block.
    RemoveFields(image, "exif-ifd1-");
    vips_image_remove(image, "jpeg-thumbnail-data");
    const void* data = nullptr;
    size_t size = 0;
    if (!vips_image_get_typeof(image, VIPS_META_EXIF_NAME) ||
        vips_image_get_blob(image, VIPS_META_EXIF_NAME, &data, &size))
        return;
    std::unique_ptr<ExifData, ExifUnref> exif(exif_data_new());
    if (!exif) return;
    // Loaded as it is: libexif would otherwise add and correct tags of its own.
    exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_load_data(exif.get(), static_cast<const unsigned char*>(data),
                        static_cast<unsigned int>(size));
    ExifContent* ifd1 = exif->ifd[EXIF_IFD_1];
    while (ifd1 && ifd1->count > 0)
        exif_content_remove_entry(ifd1, ifd1->entries[0]);
    if (exif->data) {
        ExifMem* memory = exif_mem_new_default();
        exif_mem_free(memory, exif->data);
        exif_mem_unref(memory);
        exif->data = nullptr;
        exif->size = 0;
    }
    ExifEntry* orientation = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (turned && orientation && orientation->format == EXIF_FORMAT_SHORT &&
        orientation->components == 1)
        exif_set_short(orientation->data, exif_data_get_byte_order(exif.get()), 1);
    unsigned char* saved = nullptr;
    unsigned int savedSize = 0;
    exif_data_save_data(exif.get(), &saved, &savedSize);
    if (!saved) return;
    vips_image_set_blob_copy(image, VIPS_META_EXIF_NAME, saved, savedSize);
    std::free(saved);
}

std::string NameList(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

}  // namespace

std::string TiffExifWarning(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "rm");
    if (!tiff) return {};
    bool exif = false;
    for (const ttag_t directory : {TIFFTAG_EXIFIFD, TIFFTAG_GPSIFD}) {
        uint64_t offset = 0;
        exif = exif || TIFFGetField(tiff, directory, &offset) == 1;
    }
    for (const ttag_t text : {TIFFTAG_MAKE, TIFFTAG_MODEL, TIFFTAG_ARTIST, TIFFTAG_COPYRIGHT}) {
        char* value = nullptr;
        exif = exif || TIFFGetField(tiff, text, &value) == 1;
    }
    TIFFClose(tiff);
    if (!exif) return {};
    return path + ": EXIF not read: bcg reads XMP, IPTC and ICC from TIFF files, not EXIF";
}

std::vector<std::string> FitMetadata(VipsImage* image, const std::string& path,
                                     const ImageFormat& format, const MetadataRules& rules) {
    TakeHeifXmp(image);
    if (rules.strip) {
        for (const Block& block : kBlocks)
            if (block.bit != kIcc) vips_image_remove(image, block.field);
        RemoveFields(image, "exif-");
        vips_image_remove(image, "jpeg-thumbnail-data");
        return {};
    }
    EditExif(image, rules.turned);
    std::vector<std::string> warnings;
    if (rules.turned)
        if (std::string unedited = XmpUpright(image, path); !unedited.empty())
            warnings.push_back(std::move(unedited));
    if (format.saver == "jpegsave") WrapBareIptc(image);
    std::vector<std::string> lost, kept;
    for (const Block& block : kBlocks) {
        if (format.keeps & block.bit) {
            kept.emplace_back(block.name);
        } else if (vips_image_get_typeof(image, block.field)) {
            lost.emplace_back(block.name);
            vips_image_remove(image, block.field);
        }
    }
    if (!lost.empty())
        warnings.push_back(path + ": " + NameList(lost) +
                           " not written: " + std::string(format.name) + " output keeps " +
                           (kept.empty() ? "none of them" : NameList(kept) + " only"));
    return warnings;
}

}  // namespace bcg

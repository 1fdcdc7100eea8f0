// The metadata of a picture on its way to a file: what --strip leaves out, the
// blocks that no longer describe the adjusted picture, and the blocks the chosen format cannot
// hold, which are named in a warning line instead of being lost without a word.
#pragma once

#include <string>
#include <vector>

#include <bcgfilter/host/image_formats.h>
#include <bcgfilter/host/vips_image.h>

namespace bcg {

struct MetadataRules {
    bool strip = false;   // drop EXIF, XMP and IPTC (GPS goes with them); keep the ICC profile
    bool turned = false;  // the picture was turned upright, so it has orientation 1 now
};

// Edits the metadata of image (a copy that nothing has evaluated yet) for a file of format at
// path: an EXIF thumbnail is removed (it shows the picture before adjustment), XMP's
// orientation follows EXIF's once turned (XMP of more than 16 MiB is then left out, with a
// warning line), HEIF's XMP is carried as XMP, and blocks the format does not hold are
// removed. Returns the warning lines, e.g. "x.tif: EXIF and IPTC not written: TIFF output keeps
// XMP and ICC only".
std::vector<std::string> FitMetadata(VipsImage* image, const std::string& path,
                                     const ImageFormat& format, const MetadataRules& rules);

// A warning line when the TIFF file at path holds EXIF (an EXIF or GPS directory, or camera
// tags), which libvips does not read from TIFF files; empty otherwise.
std::string TiffExifWarning(const std::string& path);

}  // namespace bcg

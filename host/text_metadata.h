// The text a picture carries besides EXIF, XMP and IPTC: PNG text chunks
// (Title, Author, Comment, ...), a TIFF file's ImageDescription and JPEG comments. libvips
// carries PNG text from PNG to PNG and the description from TIFF to TIFF, and reads no JPEG
// comment; what is not written is named in a warning line.
#pragma once

#include <string>
#include <vector>

#include <bcgfilter/host/image_formats.h>
#include <bcgfilter/host/vips_image.h>

namespace bcg {

// Removes the PNG text and TIFF description of image (a copy that nothing has evaluated yet)
// when strip says so, or when format does not hold them; then returns the lines naming what
// was not written, e.g. "x.jpg: PNG text (Author, Comment) not written: JPEG output holds none".
std::vector<std::string> FitText(VipsImage* image, const std::string& path,
                                 const ImageFormat& format, bool strip);

// A warning line when the JPEG file at path holds a comment (a COM segment before its
// pixels), which bcg does not write; empty otherwise.
std::string JpegCommentWarning(const std::string& path);

}  // namespace bcg

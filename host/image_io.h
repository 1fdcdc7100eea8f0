// Reading and writing image files with Qt's image plug-ins, in the pixel layouts the plug-in
// takes: grey 1 channel, colour 3 (blue, green, red), with alpha 4 (blue, green, red, alpha).
#pragma once

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace FilterSpace {

struct HostImage {
    QImage image;  // Format_Grayscale8, Format_BGR888 or Format_ARGB32 (non-premultiplied)
    int channels = 0;
};

// Each throws HostError naming the file: cannot be opened, not an image, damaged or truncated,
// too large for the plug-in's 32-bit sizes.
HostImage LoadImage(const std::string& path);
// One bit per pixel, least significant bit first, rows of (width + 7) / 8 bytes; a pixel is
// selected when its colour is not black.
std::vector<uint8_t> LoadMask(const std::string& path, QSize imageSize);
// Fails early when the extension names no format Qt can write.
void CheckWritable(const std::string& path);
// Writes through a temporary file in the destination folder and renames it into place only
// when stillWanted() says yes once the image is complete.
void SaveImage(const std::string& path, const QImage& image, int quality,
               const std::function<bool()>& stillWanted);

}  // namespace FilterSpace

/*
 * Draws two pictures next to each other on a white canvas by copying their rows in the canvas's
 * own four-byte pixel format.
 */
#include "host/compare_image.h"

#include <algorithm>
#include <cstring>

namespace FilterSpace {

namespace {

constexpr int kGap = 8;  // white pixels between the two halves

// left is in pixels; the offset and row length use four bytes per pixel, so target must be a
// 32-bit format.
void CopyInto(QImage& target, const QImage& source, int left) {
    const QImage pixels = source.convertToFormat(target.format());
    const size_t rowBytes = static_cast<size_t>(pixels.width()) * 4;
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(target.scanLine(y) + static_cast<size_t>(left) * 4, pixels.constScanLine(y),
                    rowBytes);
}

}  // namespace

QImage SideBySide(const QImage& before, const QImage& after) {
    const bool alpha = before.hasAlphaChannel() || after.hasAlphaChannel();
    // Widths 100 and 100 give 208 columns, the second picture starting at 108.
    QImage picture(before.width() + kGap + after.width(), std::max(before.height(), after.height()),
                   alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (picture.isNull()) return picture;
    picture.fill(Qt::white);
    CopyInto(picture, before, 0);
    CopyInto(picture, after, before.width() + kGap);
    return picture;
}

}  // namespace FilterSpace

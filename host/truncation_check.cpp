/*
 * Compares the length of image data with the size its header announces. BMP states the file size
 * directly, while for binary Netpbm the size is worked out from the dimensions and sample width.
 * Any other format is reported as not truncated.
 */
#include "host/truncation_check.h"

#include <QList>

#include <cstdint>

namespace FilterSpace {

namespace {

// Offset 2 of a BMP file holds the whole file's size, which writers fill in.
bool BmpTruncated(const QByteArray& data) {
    if (data.size() < 6) return true;
    uint32_t declared = 0;
    for (int i = 0; i < 4; ++i)
        declared |= static_cast<uint32_t>(uint8_t(data[2 + i])) << (8 * i);
    // A declared size of 0 counts as not filled in and proves nothing. Data longer than declared
    // passes too.
    return declared != 0 && data.size() < static_cast<qint64>(declared);
}

// A binary PBM/PGM/PPM file: magic, width, height, (maximum), one white space, then the rows.
bool NetpbmTruncated(const QByteArray& data) {
    if (data.size() < 2 || data[0] != 'P' || data[1] < '4' || data[1] > '6') return false;
    // The magic counts as a field, so P4 needs two numbers and P5 and P6 need three; P4 has no
    // maximum.
    const int fields = data[1] == '4' ? 3 : 4;
    QList<qint64> numbers;
    qint64 pos = 2;
    while (numbers.size() < fields - 1 && pos < data.size()) {
        if (data[pos] == '#') {
            while (pos < data.size() && data[pos] != '\n')
                ++pos;
        } else if (data[pos] >= '0' && data[pos] <= '9') {
            qint64 n = 0;
            while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9' && n < (1LL << 32))
                n = n * 10 + (data[pos++] - '0');
            numbers.push_back(n);
            continue;
        }
        ++pos;
    }
    if (numbers.size() < fields - 1) return true;
    const qint64 width = numbers[0], height = numbers[1];
    const qint64 bytesPerSample = fields == 4 && numbers[2] > 255 ? 2 : 1;
    const qint64 rowBytes = data[1] == '4'   ? (width + 7) / 8
                            : data[1] == '5' ? width * bytesPerSample
                                             : width * 3 * bytesPerSample;
    // pos stands on the white space after the last number, and the rows start one byte later. "P6
    // 2 2 255" with its separator takes 11 bytes and its rows 6 * 2 = 12, so fewer than 23 bytes
    // in all means truncated.
    return data.size() - (pos + 1) < rowBytes * height;
}

}  // namespace

bool LooksTruncated(const QByteArray& data, const QByteArray& format) {
    if (format == "bmp") return BmpTruncated(data);
    if (format == "pbm" || format == "pgm" || format == "ppm") return NetpbmTruncated(data);
    return false;
}

}  // namespace FilterSpace

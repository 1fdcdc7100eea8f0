/*
 * Carries a filter record across to the dialog: ImageRequest puts its sizes and parameters into a
 * message head, SealedImage copies its pixels into an anonymous memory file, and ImageRecord
 * rebuilds a record from the head and the image's bytes. Rows are packed from offset 0 and the
 * mask follows at ImageBytes(head), a layout writer and reader must share. The head given to
 * SealedImage has to describe the same record.
 */
#include <bcgfilter/dialogwire/dialog_image.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace DialogWire {
namespace {

// Writes `height` rows of `row_bytes` from `first` on, `stride` apart, packed from `at` on.
bool WriteRows(const Fd& file, const uint8_t* first, int64_t stride, int64_t row_bytes,
               int32_t height, int64_t at) {
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = first + y * stride;
        // pwrite may take only part of a row: if 1000 of 3000 bytes were written, the next round
        // continues with the other 2000. A result of 0 counts as failure, so the loop cannot spin.
        for (int64_t done = 0; done < row_bytes;) {
            const ssize_t n =
                pwrite(file.get(), row + done, row_bytes - done, at + y * row_bytes + done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += n;
        }
    }
    return true;
}

}  // namespace

Head ImageRequest(Kind kind, const filtersettings& record) {
    Head head{kind};
    head.width = record.width;
    head.height = record.height;
    head.channelCount = record.inChannelCount;
    head.pixelSize = record.inPixelSize;
    head.hasMask = record.mask != nullptr ? 1 : 0;
    head.brightness = record.brightness;
    head.contrast = record.contrast;
    head.gamma = record.gamma;
    head.selector = record.selector;
    return head;
}

// The record points into `image` without owning it, so those bytes must outlive it. Fields not set
// here are zero, among them the output buffer, which RefreshPreview supplies.
filtersettings ImageRecord(const Head& head, const uint8_t* image) {
    filtersettings record{};
    record.width = head.width;
    record.height = head.height;
    record.inChannelCount = head.channelCount;
    record.inPixelSize = head.pixelSize;
    // Packed rows make the stride a plain quotient: 15000 bytes in 50 rows give 300. The max
    // avoids dividing by a height of 0.
    record.inStride = static_cast<int32_t>(ImageBytes(head) / std::max(head.height, 1));
    record.outChannelCount = head.channelCount;
    record.outPixelSize = head.pixelSize;
    // The preview only reads the image.
    record.inData = const_cast<uint8_t*>(image);
    if (head.hasMask != 0) record.mask = record.inData + ImageBytes(head);
    record.executionSize = 1;
    record.brightness = head.brightness;
    record.contrast = head.contrast;
    record.gamma = head.gamma;
    record.selector = head.selector;
    return record;
}

// An empty Fd reports failure at any step, and the partly filled file is closed with its owner.
Fd SealedImage(const filtersettings& record, const Head& head) {
    Fd file(memfd_create("bcgfilter-image", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    const int64_t image_bytes = ImageBytes(head);
    if (!file || ftruncate(file.get(), image_bytes + MaskBytes(head)) != 0) return {};
    const int64_t row_bytes = image_bytes / std::max(head.height, 1);
    if (!WriteRows(file, record.inData, record.inStride, row_bytes, head.height, 0)) return {};
    // One bit per pixel, rounded up to whole bytes: a width of 13 takes 2.
    const int64_t mask_row = (int64_t{record.width} + 7) / 8;
    if (record.mask != nullptr &&
        !WriteRows(file, record.mask, mask_row, mask_row, head.height, image_bytes))
        return {};
    // Added last, because F_SEAL_WRITE would refuse the writes above. The fixed size keeps a
    // reader's mapping from losing its pages, and F_SEAL_SEAL bars further changes to the seals.
    const int seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    if (fcntl(file.get(), F_ADD_SEALS, seals) != 0) return {};
    return file;
}

}  // namespace DialogWire

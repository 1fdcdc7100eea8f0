#include "host/image_io.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <fcntl.h>
#include <unistd.h>

#include <limits>

#include "host/filter_params.h"
#include "host/truncation_check.h"

namespace FilterSpace {

namespace {

// Qt's readers report damaged data (a JPEG that ends early, a PNG with a bad chunk) only as
// warnings; while an image is read they are collected instead of printed.
class WarningCatcher {
public:
    WarningCatcher() : previous_(qInstallMessageHandler(&Collect)) { First().clear(); }
    ~WarningCatcher() { qInstallMessageHandler(previous_); }
    WarningCatcher(const WarningCatcher&) = delete;
    WarningCatcher& operator=(const WarningCatcher&) = delete;
    static QString& First() {
        static QString first;
        return first;
    }

private:
    static void Collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg && type != QtInfoMsg && First().isEmpty()) First() = text;
    }
    QtMessageHandler previous_;
};

// Some decoders (libpng) print their errors straight to the standard error stream; bcg reports
// the failure in its own one line, so that noise is dropped while an image is decoded.
class QuietStderr {
public:
    QuietStderr() : saved_(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
            close(null);
        }
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_;
};

QByteArray ReadFileBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        throw HostError(path + ": cannot open: " + file.errorString().toStdString());
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw HostError(path + ": cannot read: " + file.errorString().toStdString());
    return data;
}

QImage DecodeImage(const std::string& path, const QByteArray& data) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();  // known only before reading
    WarningCatcher warnings;
    QImage image;
    {
        QuietStderr quiet;
        image = reader.read();
    }
    if (image.isNull())
        throw HostError(path + ": not a readable image: " + reader.errorString().toStdString());
    if (!WarningCatcher::First().isEmpty())
        throw HostError(path + ": damaged image: " + WarningCatcher::First().toStdString());
    if (LooksTruncated(data, format))
        throw HostError(path + ": damaged image: the file is truncated");
    return image;
}

bool IsGrey(const QImage& image) {
    const QImage::Format f = image.format();
    const bool greyFormat = f == QImage::Format_Grayscale8 || f == QImage::Format_Grayscale16;
    const bool greyTable = image.colorCount() > 0 && image.isGrayscale();
    return greyFormat || (greyTable && !image.hasAlphaChannel());
}

}  // namespace

HostImage LoadImage(const std::string& path) {
    QImageReader::setAllocationLimit(4096);  // megabytes; the plug-in's own limit is 2 GiB
    const QImage decoded = DecodeImage(path, ReadFileBytes(path));
    HostImage result;
    if (decoded.hasAlphaChannel()) {
        result = {decoded.convertToFormat(QImage::Format_ARGB32), 4};
    } else if (IsGrey(decoded)) {
        result = {decoded.convertToFormat(QImage::Format_Grayscale8), 1};
    } else {
        result = {decoded.convertToFormat(QImage::Format_BGR888), 3};
    }
    if (result.image.isNull()) throw HostError(path + ": not enough memory for the image");
    if (result.image.sizeInBytes() > std::numeric_limits<int32_t>::max())
        throw HostError(path + ": image too large for the plug-in (at most 2 GiB of pixels)");
    return result;
}

std::vector<uint8_t> LoadMask(const std::string& path, QSize imageSize) {
    const QImage mask = LoadImage(path).image.convertToFormat(QImage::Format_RGB32);
    if (mask.size() != imageSize)
        throw HostError(path + ": the mask is " + std::to_string(mask.width()) + "x" +
                        std::to_string(mask.height()) + " pixels, the image " +
                        std::to_string(imageSize.width()) + "x" +
                        std::to_string(imageSize.height()));
    const int rowBytes = (mask.width() + 7) / 8;
    std::vector<uint8_t> bits(static_cast<size_t>(rowBytes) * mask.height(), 0);
    for (int y = 0; y < mask.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < mask.width(); ++x)
            if ((row[x] & 0xFFFFFF) != 0) bits[y * rowBytes + x / 8] |= uint8_t(1u << (x % 8));
    }
    return bits;
}

void CheckWritable(const std::string& path) {
    const QByteArray suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower().toUtf8();
    if (!QImageWriter::supportedImageFormats().contains(suffix))
        throw HostError(
            path + ": cannot write images of type \"" + suffix.toStdString() +
            "\" (known: " + QImageWriter::supportedImageFormats().join(' ').toStdString() + ")");
}

void SaveImage(const std::string& path, const QImage& image, int quality,
               const std::function<bool()>& stillWanted) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        throw HostError(path + ": cannot write: " + file.errorString().toStdString());
    QImageWriter writer(&file, QFileInfo(path.c_str()).suffix().toLower().toUtf8());
    writer.setQuality(quality);
    if (!writer.write(image))
        throw HostError(path + ": cannot write: " + writer.errorString().toStdString());
    if (!stillWanted()) return;  // the temporary file goes away with file
    if (!file.commit())
        throw HostError(path + ": cannot write: " + file.errorString().toStdString());
}

}  // namespace FilterSpace

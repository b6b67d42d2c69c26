#include "core/services/image_service.h"

#include "core/platform/file_dialogs.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <cmath>

namespace kelmar {

namespace {

QByteArray encodeJpeg(const QImage &image, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return out;
}

// JPEG has no alpha: transparent parts of a PNG or WebP avatar would otherwise turn black.
QImage flattenedOnWhite(const QImage &image) {
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat;
}

} // namespace

QSize ImageService::targetSize(QSize size) {
    const int w = size.width();
    const int h = size.height();
    if (w <= maxSide && h <= maxSide)
        return size;
    const double ratio = double(w) / double(h);
    if (h < w)
        return {maxSide, int(std::round(maxSide / ratio))};
    return {int(std::round(ratio * maxSide)), maxSide};
}

QByteArray ImageService::compressImage(const QByteArray &bytes, Trace *trace) {
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        return bytes;
    if (trace)
        trace->decoded = true;

    const QSize size = targetSize(image.size());
    if (size != image.size())
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = flattenedOnWhite(image);
    if (trace)
        trace->size = image.size();

    int quality = initialQuality;
    QByteArray encoded = encodeJpeg(image, quality);
    if (trace)
        trace->qualities.append(quality);
    while (encoded.size() > targetBytes && quality > minQuality) {
        quality -= qualityStep;
        encoded = encodeJpeg(image, quality);
        if (trace)
            trace->qualities.append(quality);
    }
    return encoded;
}

QCoro::Task<std::optional<QByteArray>> ImageService::pickAndCompressImage() {
    platform::OpenFileRequest request;
    request.title = QStringLiteral("Select image");
    request.nameFilters = {QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.heic)")};
    auto openFilesTask = platform::fileDialogs().openFiles(request);
    const QStringList files = co_await openFilesTask;
    if (files.isEmpty() || files.first().isEmpty())
        co_return std::nullopt;

    QFile file(files.first());
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    const QByteArray bytes = file.readAll();
    file.close();

    // Decoding and re-encoding a camera photo takes long enough to stall painting.
    auto future = QtConcurrent::run([bytes] { return compressImage(bytes); });
    const QByteArray compressed = co_await future;
    co_return compressed;
}

} // namespace kelmar

/*
 * Fetches pictures over HTTP, decodes them on a worker thread and puts them, cropped and rounded,
 * on a label. load calls fetch, which looks in the process-wide QPixmapCache before it calls
 * download; download sends the request and hands the bytes to decode. The coroutines take their
 * strings by value because they can outlive the call that started them. The cache holds the
 * uncropped picture, so one entry serves labels of different sizes and radii.
 */
#include "core/widgets/network_image.h"

#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace kelmar {

namespace {

constexpr qint64 maxImageBytes = 10 * 1024 * 1024;

// A caller's key wins over the address, so two addresses given the same key share one entry. The
// prefix keeps these entries apart from others in the shared cache.
QString keyFor(const QString &address, const QString &cacheKey) {
    return QStringLiteral("network-image:") + (cacheKey.isEmpty() ? address : cacheKey);
}

QImage decode(QByteArray bytes, QSize coverSize) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    // A picture whose size can't be read ahead of decoding gives an invalid one, and is then
    // decoded whole.
    if (full.isValid() && coverSize.isValid()) {
        // JPEG decodes at a fraction of its size far faster than whole.
        const QSize wanted = full.scaled(coverSize, Qt::KeepAspectRatioByExpanding);
        // This only ever shrinks: 4000x3000 for a 200x200 cover is decoded at 266x200, while a
        // picture smaller than the cover is not enlarged here.
        if (wanted.width() < full.width())
            reader.setScaledSize(wanted);
    }
    return reader.read();
}

} // namespace

QImage NetworkImage::cover(const QImage &image, QSize size, int radius) {
    const QImage scaled =
        image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // The overhang is cut evenly from both sides: 266x200 over 200x200 starts at x = 33.
    const QRect source((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2,
                       size.width(), size.height());
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    p.setClipPath(clip);
    p.drawImage(QPoint(0, 0), scaled, source);
    p.end();
    return out;
}

QPixmap NetworkImage::cover(const QPixmap &image, QSize size, int radius) {
    return QPixmap::fromImage(cover(image.toImage(), size, radius));
}

std::optional<QPixmap> NetworkImage::cached(const QString &cacheKey) {
    QPixmap pixmap;
    if (QPixmapCache::find(keyFor({}, cacheKey), &pixmap))
        return pixmap;
    return std::nullopt;
}

QCoro::Task<std::optional<QImage>>
NetworkImage::download(QString address, QNetworkAccessManager *network, QSize coverSize) {
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!network || !url.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return std::nullopt;
    QNetworkRequest request(url);
    request.setTransferTimeout(30000);
    std::unique_ptr<QNetworkReply> reply(network->get(request));
    co_await reply.get();
    if (reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    const QByteArray bytes = reply->read(maxImageBytes);
    reply.reset();
    // Decoding takes milliseconds a picture: a page of them would hold up the GUI thread.
    QFuture<QImage> decoding = QtConcurrent::run(decode, bytes, coverSize);
    const QImage image = co_await decoding;
    if (image.isNull())
        co_return std::nullopt;
    co_return image;
}

QCoro::Task<std::optional<QPixmap>>
NetworkImage::fetch(QString address, QNetworkAccessManager *network, QString cacheKey) {
    const QString key = keyFor(address, cacheKey);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        co_return pixmap;
    const std::optional<QImage> image = co_await download(address, network);
    if (!image)
        co_return std::nullopt;
    // A QPixmap belongs to the GUI thread, so the worker yields a QImage and the conversion waits
    // until here. A failed download has returned above and stores nothing, so the next call tries
    // again.
    pixmap = QPixmap::fromImage(*image);
    QPixmapCache::insert(key, pixmap);
    co_return pixmap;
}

QCoro::Task<> NetworkImage::load(QLabel *target, QString address, int radius,
                                 QNetworkAccessManager *network, QString cacheKey) {
    QPointer<QLabel> label(target);
    if (!label)
        co_return;
    const std::optional<QPixmap> image = co_await fetch(address, network, cacheKey);
    // The label may have been deleted during the download; the QPointer is then null.
    if (!label || !image)
        co_return;
    const QSize size = label->size().isEmpty() ? QSize(48, 48) : label->size();
    label->setPixmap(cover(*image, size, radius));
    label->setProperty("imageLoaded", true);
}

} // namespace kelmar

/*
 * Downloads a picture and sets it on a label, cropped to fill it and with rounded corners. A bad
 * address, a failed request or undecodable data leaves the label as it was, so the caller's
 * placeholder stays.
 */
#include "features/associations/widgets/network_image.h"

#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace kelmar::associations {

namespace {

constexpr qint64 maxImageBytes = 10 * 1024 * 1024;

// Scales the image until it covers the size, then cuts out the middle: a 200x100 picture for 48x48
// becomes 96x48 and is drawn from x = (96 - 48) / 2 = 24.
QPixmap cover(const QImage &image, QSize size, int radius) {
    const QImage scaled =
        image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect source((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2,
                       size.width(), size.height());
    QPixmap out(size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    p.setClipPath(clip);
    p.drawImage(QPoint(0, 0), scaled, source);
    return out;
}

} // namespace

QCoro::Task<> NetworkImage::load(QLabel *target, QString address, int radius,
                                 QNetworkAccessManager *network) {
    // The label can be destroyed while the request runs; the pointer then turns null and the
    // result is dropped.
    QPointer<QLabel> label(target);
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!label || !network || !url.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return;
    QNetworkRequest request(url);
    request.setTransferTimeout(30000);
    std::unique_ptr<QNetworkReply> reply(network->get(request));
    co_await reply.get();
    if (!label || reply->error() != QNetworkReply::NoError)
        co_return;
    // At most maxImageBytes are decoded; the rest of a longer body is ignored.
    const QByteArray bytes = reply->read(maxImageBytes);
    QImage image;
    if (!image.loadFromData(bytes) || image.isNull())
        co_return;
    const QSize size = label->size().isEmpty() ? QSize(48, 48) : label->size();
    label->setPixmap(cover(image, size, radius));
    label->setProperty("imageLoaded", true);
}

} // namespace kelmar::associations

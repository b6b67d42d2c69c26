/*
 * Supplies and draws banner pictures: numbered resource paths, a cache of decoded resources, a
 * download for web addresses and a painter that crops and tints. Loading reports failure as a null
 * pixmap, which the painter accepts by laying the tint alone. The cache and the network manager
 * are created on first use and shared by later calls without a lock, so both belong to the GUI
 * thread.
 */
#include "features/join_communities/widgets/banner_assets.h"

#include <QHash>
#include <QLinearGradient>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QUrl>

#include <algorithm>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace kelmar::join_communities {

QString bannerPath(int n) {
    return QStringLiteral(":/assets/banners/kel%1.png").arg(n);
}

QStringList bannerPaths() {
    QStringList paths;
    for (int n = 1; n <= kBannerCount; ++n)
        paths.append(bannerPath(n));
    return paths;
}

QString callToActionImagePath() {
    return QStringLiteral(":/assets/images/kelmar-image1.jpeg");
}

QPixmap assetPicture(const QString &path) {
    // A picture that could not be read is stored as a null pixmap too, so the same path is not
    // tried again.
    static QHash<QString, QPixmap> decoded;
    auto it = decoded.find(path);
    if (it == decoded.end())
        it = decoded.insert(path, QPixmap(path));
    return *it;
}

QCoro::Task<QPixmap> fetchPicture(QString address) {
    const QUrl url(address);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        co_return QPixmap();
    static QNetworkAccessManager *network = new QNetworkAccessManager;
    QNetworkRequest request(url);
    // A transfer that stalls for 15 seconds is aborted, which ends the reply with an error and so
    // yields the null pixmap.
    request.setTransferTimeout(15000);
    std::unique_ptr<QNetworkReply> reply(network->get(request));
    auto waitForFinishedTask = qCoro(reply.get()).waitForFinished();
    co_await waitForFinishedTask;
    QPixmap picture;
    if (reply->error() == QNetworkReply::NoError)
        picture.loadFromData(reply->readAll());
    co_return picture;
}

void paintTintedCover(QPainter &p, const QRect &target, const QPixmap &picture, bool deepen) {
    if (!picture.isNull()) {
        // Cover: scale the source rectangle that has the target's aspect into the target.
        const QSizeF t = target.size();
        // The larger ratio wins so that no edge of the target stays bare. An 800 by 600 picture on
        // a 320 by 120 target gives max(0.4, 0.2) = 0.4, so the source is 800 by 300, taken from y
        // = 150.
        const qreal scale = std::max(t.width() / picture.width(), t.height() / picture.height());
        const QSizeF source(t.width() / scale, t.height() / scale);
        const QRectF from(QPointF((picture.width() - source.width()) / 2,
                                  (picture.height() - source.height()) / 2),
                          source);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(QRectF(target), picture, from);
    }
    p.fillRect(target, QColor(124, 58, 237, 60));
    if (deepen) {
        QLinearGradient g(target.topLeft(), target.bottomLeft());
        g.setColorAt(0.0, QColor(0, 0, 0, 0));
        g.setColorAt(0.55, QColor(20, 10, 40, 60));
        g.setColorAt(1.0, QColor(20, 10, 40, 190));
        p.fillRect(target, g);
    }
}

} // namespace kelmar::join_communities

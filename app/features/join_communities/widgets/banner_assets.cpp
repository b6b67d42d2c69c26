#include "features/join_communities/widgets/banner_assets.h"

#include <QLinearGradient>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QUrl>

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

QCoro::Task<QPixmap> fetchPicture(QString address) {
    const QUrl url(address);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        co_return QPixmap();
    static QNetworkAccessManager *network = new QNetworkAccessManager;
    QNetworkRequest request(url);
    request.setTransferTimeout(15000);
    std::unique_ptr<QNetworkReply> reply(network->get(request));
    co_await qCoro(reply.get()).waitForFinished();
    QPixmap picture;
    if (reply->error() == QNetworkReply::NoError)
        picture.loadFromData(reply->readAll());
    co_return picture;
}

void paintTintedCover(QPainter &p, const QRect &target, const QPixmap &picture, bool deepen) {
    if (!picture.isNull()) {
        const QPixmap scaled =
            picture.scaled(target.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QPoint offset((scaled.width() - target.width()) / 2,
                            (scaled.height() - target.height()) / 2);
        p.drawPixmap(target, scaled, QRect(offset, target.size()));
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

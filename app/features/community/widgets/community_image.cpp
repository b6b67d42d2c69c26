/*
 * Shows one remote picture, cropped or fitted to the widget, with memory caches shared by all
 * instances. A new source or size leads to request(), which looks for an image decoded at this
 * size, then for downloaded bytes, and only then uses the network, where widgets wanting the same
 * object share one download. deliver() decodes the bytes on a worker thread and present() stores
 * the result and emits a signal. The counter m_decoding numbers the decodes, so that a result
 * overtaken by a newer source or size is not shown. The caches are used on the GUI thread only and
 * have no lock.
 */
#include "features/community/widgets/community_image.h"

#include "core/backend/backend_client.h"
#include "features/community/models/community_models.h"
#include "features/community/widgets/community_labels.h"

#include <QBuffer>
#include <QCache>
#include <QFutureWatcher>
#include <QHash>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace kelmar::community {

namespace {

// Keyed by pictureObjectKey: a re-signed address of the same object hits.
struct ImageCaches {
    // Kilobytes as cost, so that the bound holds for large pictures too.
    QCache<QString, QByteArray> bytes{int(CommunityImage::cacheBytes / 3 / 1024)};
    // Decoded pictures get two thirds of cacheBytes and downloaded bytes one third.
    QCache<QString, QImage> decoded{int(CommunityImage::cacheBytes * 2 / 3 / 1024)};
    // The widgets waiting for a download, by object key. An entry exists as long as its download
    // runs, which is how request() knows not to start another. QPointer, because a widget may be
    // destroyed while waiting.
    QHash<QString, QList<QPointer<CommunityImage>>> waiting;
    QNetworkAccessManager *network = nullptr;
};

ImageCaches &caches() {
    static ImageCaches c;
    return c;
}

// Size and fit are part of the key, so one picture shown at two sizes has two entries: key "k" at
// 88 by 68 with Cover gives "k@88x68:c".
QString decodedKey(const QString &key, QSize size, CommunityImage::Fit fit) {
    return QStringLiteral("%1@%2x%3:%4")
        .arg(key)
        .arg(size.width())
        .arg(size.height())
        .arg(fit == CommunityImage::Fit::Cover ? 'c' : 'f');
}

// Decodes at the size the picture is drawn at: covering `box` (cropped later) or inside it.
QImage decodeFor(const QByteArray &bytes, QSize box, CommunityImage::Fit fit) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    // Without a known size or a usable box the picture is decoded in full.
    if (full.isValid() && box.isValid() && !box.isEmpty()) {
        const QSize scaled =
            full.scaled(box, fit == CommunityImage::Fit::Cover ? Qt::KeepAspectRatioByExpanding
                                                               : Qt::KeepAspectRatio);
        // Only ever reduces: a picture of 4000 by 3000 for a 400 by 400 box is decoded at 533 by
        // 400 when covering and 400 by 300 when fitting. Smaller ones keep their size and are
        // enlarged when painted.
        if (scaled.width() < full.width())
            reader.setScaledSize(scaled);
    }
    return reader.read();
}

} // namespace

CommunityImage::CommunityImage(QWidget *parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

bool CommunityImage::isOwnStorageUrl(const QString &url) {
    if (!core::BackendClient::hasInstance() || url.isEmpty())
        return false;
    const QString storage = core::BackendClient::instance()
                                .config()
                                .endpoint(QStringLiteral("/storage/v1/"))
                                .toString(QUrl::FullyEncoded);
    // The prefix is compared as text, so an address with a parent step is refused: it could start
    // with the storage path and still lead out of it.
    return url.startsWith(storage) && !url.contains(QLatin1String("/../"));
}

// Widgets keep their own image and go on showing it. Downloads and decodes under way are not
// stopped and add their results afterwards.
void CommunityImage::clearCache() {
    caches().bytes.clear();
    caches().decoded.clear();
}

// Approximate, since costs are whole kilobytes with a minimum of one per entry.
qint64 CommunityImage::cachedBytes() {
    return (qint64(caches().bytes.totalCost()) + caches().decoded.totalCost()) * 1024;
}

void CommunityImage::setSource(const std::optional<QString> &url) {
    if (url == m_url)
        return;
    // The same object signed anew: the picture shown (or on its way) stays.
    if (url && m_url && !m_failed && pictureObjectKey(*url) == pictureObjectKey(*m_url)) {
        m_url = url;
        return;
    }
    m_url = url;
    m_image = QImage();
    m_decodedFor = QSize();
    m_failed = false;
    // Makes a decode still running for the former source out of date, so its result is not shown.
    ++m_decoding;
    m_decodingFor = QSize();
    // An address outside the own storage is marked as failed at once; request() then returns
    // without a download and the placeholder is painted.
    if (m_url && !isOwnStorageUrl(*m_url))
        m_failed = true;
    request();
    update();
}

void CommunityImage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // A layout may move through several sizes in one turn: the picture is decoded for the last.
    if (m_decodedFor == size() || m_requestQueued)
        return;
    // Allows one queued call at a time: going from 100 to 200 to 300 pixels in one turn leads to a
    // single request, for 300.
    m_requestQueued = true;
    QPointer<CommunityImage> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self)
                return;
            self->m_requestQueued = false;
            if (self->m_decodedFor != self->size())
                self->request();
        },
        Qt::QueuedConnection);
}

void CommunityImage::request() {
    // A widget without a size yet waits for its resizeEvent(). A decode already running for this
    // size is left to finish.
    if (!m_url || m_failed || size().isEmpty() || m_decodingFor == size())
        return;
    ImageCaches &c = caches();
    const QString key = pictureObjectKey(*m_url);
    if (QImage *hit = c.decoded.object(decodedKey(key, size(), m_fit))) {
        ++m_decoding;
        m_decodingFor = QSize();
        m_image = *hit;
        m_decodedFor = size();
        update();
        return;
    }
    if (QByteArray *bytes = c.bytes.object(key)) {
        deliver(*bytes, true);
        return;
    }
    auto &list = c.waiting[key];
    list.append(this);
    // More than one entry means that another call has started the download, and its handler will
    // serve this widget too.
    if (list.size() > 1)
        return;
    if (!c.network)
        c.network = new QNetworkAccessManager(QCoreApplication::instance());
    QNetworkReply *reply = c.network->get(QNetworkRequest(QUrl(*m_url)));
    // The reply is the context object, not the widget, so the handler still runs for the others
    // waiting when the widget that began the download is destroyed.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, key] {
        reply->deleteLater();
        ImageCaches &c = caches();
        const bool ok = reply->error() == QNetworkReply::NoError;
        const QByteArray body = ok ? reply->readAll() : QByteArray();
        // The cache owns the new array. The cost is at least 1, as a body under 1024 bytes would
        // otherwise count as nothing.
        if (ok)
            c.bytes.insert(key, new QByteArray(body), std::max<qsizetype>(1, body.size() / 1024));
        // Taken out before delivery, so that a later request for this key, for instance after a
        // failure, starts a new download.
        const QList<QPointer<CommunityImage>> targets = c.waiting.take(key);
        for (const QPointer<CommunityImage> &t : targets)
            if (t && t->m_url && pictureObjectKey(*t->m_url) == key)
                t->deliver(body, ok);
    });
}

// Needs m_url to be set, which both callers have checked. A failed download goes to present() as a
// null image.
void CommunityImage::deliver(const QByteArray &bytes, bool ok) {
    if (!ok) {
        present(QImage());
        return;
    }
    const quint64 ticket = ++m_decoding;
    const QSize box = size();
    const Fit fit = m_fit;
    const QString key = pictureObjectKey(*m_url);
    m_decodingFor = box;
    // A child of the widget: when the widget is destroyed the watcher goes too and the handler is
    // not called.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this,
            [this, watcher, ticket, box, fit, key] {
                watcher->deleteLater();
                const QImage image = watcher->result();
                // Cached even if the result is out of date by now, so that going back to that size
                // needs no new decode.
                if (!image.isNull())
                    caches().decoded.insert(decodedKey(key, box, fit), new QImage(image),
                                            std::max<qsizetype>(1, image.sizeInBytes() / 1024));
                // A newer decode (another size or source) is on its way.
                if (ticket != m_decoding || !m_url || pictureObjectKey(*m_url) != key)
                    return;
                m_decodingFor = QSize();
                m_decodedFor = box;
                present(image);
            });
    watcher->setFuture(QtConcurrent::run(decodeFor, bytes, box, fit));
}

void CommunityImage::present(const QImage &image) {
    if (image.isNull()) {
        // Stays set until the source changes, so a resize does not try the same address again.
        m_failed = true;
        update();
        emit failedToLoad();
        return;
    }
    m_image = image;
    update();
    emit loaded();
}

void CommunityImage::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    if (m_circle)
        clip.addEllipse(rect());
    else
        clip.addRoundedRect(rect(), m_radius, m_radius);
    p.setClipPath(clip);
    if (m_image.isNull()) {
        // Read when painted, so that a theme switch reaches a picture still loading.
        const QColor fill = m_placeholder.value_or(communityRecessed());
        if (fill.alpha() > 0)
            p.fillRect(rect(), fill);
        return;
    }
    // The stored image may come from a decode for an earlier size, so it is scaled to the current
    // one until the new decode arrives. With Cover it can exceed the widget, and the clip path
    // cuts off the overhang.
    QSize drawn = m_image.size().scaled(size(), m_fit == Fit::Cover ? Qt::KeepAspectRatioByExpanding
                                                                    : Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), drawn);
    target.moveCenter(rect().center());
    p.drawImage(target, m_image);
}

} // namespace kelmar::community

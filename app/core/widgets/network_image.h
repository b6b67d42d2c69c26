// Shows an image from a web address in a label: scaled to cover the label and clipped to a
// rounded shape. Decoded images stay in the process's image cache (emptied at sign-out) under
// their address or a key the caller gives, so a screen opened again shows them at once. The
// label keeps its placeholder while the image loads and when it fails; only http and https
// addresses are fetched.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QNetworkAccessManager;

namespace kelmar {

class NetworkImage {
public:
    // Crops the image to fill the label; `radius` rounds its corners (half the side: a circle).
    // Sets the label's property "imageLoaded" once shown.
    static QCoro::Task<> load(QLabel *target, QString address, int radius,
                              QNetworkAccessManager *network, QString cacheKey = {});
    // The decoded image, from the cache or fetched; none when it cannot be had.
    static QCoro::Task<std::optional<QPixmap>>
    fetch(QString address, QNetworkAccessManager *network, QString cacheKey = {});
    // The image at the address, uncached; with `coverSize` decoded no larger than it takes to
    // cover that size (a small crop of a large picture need not be decoded whole).
    static QCoro::Task<std::optional<QImage>>
    download(QString address, QNetworkAccessManager *network, QSize coverSize = {});
    // A cached image, without fetching.
    static std::optional<QPixmap> cached(const QString &cacheKey);
    // `image` scaled to cover `size`, clipped to rounded corners.
    static QPixmap cover(const QPixmap &image, QSize size, int radius);
    // The same for an image, which may be done off the GUI thread.
    static QImage cover(const QImage &image, QSize size, int radius);
};

} // namespace kelmar

// The sixty banner pictures of discovery ("assets/banners/kel1.png" to "kel60.png") and the
// call-to-action picture, as resource paths.
#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class QPainter;
class QRect;

namespace kelmar::join_communities {

inline constexpr int kBannerCount = 60;

// ":/assets/banners/kel<n>.png", n from 1 to 60.
QString bannerPath(int n);
// The sixty paths in numeric order.
QStringList bannerPaths();
QString callToActionImagePath();
// The picture at a resource path, decoded once per run (a null pixmap when it cannot be read).
QPixmap assetPicture(const QString &path);

// The picture at a public http(s) address, or a null pixmap when it cannot be loaded.
QCoro::Task<QPixmap> fetchPicture(QString address);

// Draws `picture` cropped to cover `target`, then the violet tint (and, with `deepen`, a
// gradient that darkens towards the bottom).
void paintTintedCover(QPainter &p, const QRect &target, const QPixmap &picture, bool deepen);

} // namespace kelmar::join_communities

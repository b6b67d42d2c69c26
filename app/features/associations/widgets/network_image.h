// Shows an image from a public web address in a label: fetched once, scaled to cover the label
// and clipped to a rounded shape. The label keeps its placeholder while the image loads and
// when it fails; only http and https addresses are fetched.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class QLabel;
class QNetworkAccessManager;

namespace kelmar::associations {

class NetworkImage {
public:
    // Crops the image to fill the label; `radius` rounds its corners (half the side: a circle).
    static QCoro::Task<> load(QLabel *target, QString address, int radius,
                              QNetworkAccessManager *network);
};

} // namespace kelmar::associations

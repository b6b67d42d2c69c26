// The page shown once the signed-in user's account has been deleted: the only route left, with
// the way to the association discovery page and to the platform's web site.
#pragma once

#include <QWidget>

namespace kelmar::profile {

class FarewellPage final : public QWidget {
    Q_OBJECT
public:
    explicit FarewellPage(QWidget *parent = nullptr);

    // Opens the configured site address in the system's browser; a failure is only printed.
    void _launchUrl();
};

} // namespace kelmar::profile

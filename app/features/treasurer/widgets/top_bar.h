// The treasurer dashboard's top bar: "Treasurer", placeholder initials "T".
#pragma once

#include "features/dashboards/dashboard_top_bar.h"

namespace kelmar::treasurer {

// Gives the shared dashboard top bar its treasurer title and initials, and calls start() from the
// constructor body, once the base class has been built with both callbacks.
class TopBar final : public dashboards::DashboardTopBar {
    Q_OBJECT
public:
    TopBar(bool isMobile, std::function<void()> onMenuPressed,
           std::function<void()> onInitialDataLoaded, QWidget *parent = nullptr)
        : DashboardTopBar(QStringLiteral("Treasurer"), QStringLiteral("T"), isMobile,
                          std::move(onMenuPressed), std::move(onInitialDataLoaded), parent) {
        start();
    }
};

} // namespace kelmar::treasurer

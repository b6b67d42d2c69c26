// The administrator dashboard's top bar: "Admin", placeholder initials "U".
#pragma once

#include "features/dashboards/dashboard_top_bar.h"

namespace kelmar::assoc_admin {

// Constructing the bar is all the setup it needs: the two texts are fixed here, and the callbacks
// are handed on to the base.
class TopBar final : public dashboards::DashboardTopBar {
    Q_OBJECT
public:
    TopBar(bool isMobile, std::function<void()> onMenuPressed,
           std::function<void()> onInitialDataLoaded, QWidget *parent = nullptr)
        : DashboardTopBar(QStringLiteral("Admin"), QStringLiteral("U"), isMobile,
                          std::move(onMenuPressed), std::move(onInitialDataLoaded), parent) {
        // The base, callbacks included, is fully constructed by now.
        start();
    }
};

} // namespace kelmar::assoc_admin

// The secretary dashboard's top bar: "Secretary", placeholder initials "S".
#pragma once

#include "features/dashboards/dashboard_top_bar.h"

namespace kelmar::secretary {

// Adds no state of its own; it only fixes the title and initials for this role.
class TopBar final : public dashboards::DashboardTopBar {
    Q_OBJECT
public:
    // Both callbacks are taken by value and moved on to the base.
    TopBar(bool isMobile, std::function<void()> onMenuPressed,
           std::function<void()> onInitialDataLoaded, QWidget *parent = nullptr)
        : DashboardTopBar(QStringLiteral("Secretary"), QStringLiteral("S"), isMobile,
                          std::move(onMenuPressed), std::move(onInitialDataLoaded), parent) {
        // Runs once the base constructor has received everything.
        start();
    }
};

} // namespace kelmar::secretary

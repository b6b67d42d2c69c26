// The member dashboard's top bar: "Dashboard", placeholder initials "U", and a per-user cache
// of initials, avatar and counts that a bar made again shows before its loads finish.
#pragma once

#include "features/dashboards/dashboard_top_bar.h"

namespace kelmar::member {

// Empties the top bar's per-user cache (sign-out, account deletion).
void clearMemberTopBarCache();

class TopBar final : public dashboards::DashboardTopBar {
    Q_OBJECT
public:
    TopBar(bool isMobile, std::function<void()> onMenuPressed,
           std::function<void()> onInitialDataLoaded, QWidget *parent = nullptr);

protected:
    void _saveCache() override;

private:
    std::optional<QString> m_userId;
};

} // namespace kelmar::member

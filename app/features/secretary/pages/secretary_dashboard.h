// The secretary's dashboard: the shared dashboard frame with the secretary's sidebar, top bar and
// home content; a blocked inactive user is sent to the support page.
#pragma once

#include "features/dashboards/role_dashboard.h"
#include "features/secretary/widgets/dashboard_content.h"
#include "features/secretary/widgets/sidebar.h"
#include "features/secretary/widgets/top_bar.h"

namespace kelmar {

class SecretaryDashboard final
    : public dashboards::RoleDashboard<secretary::Sidebar, secretary::TopBar,
                                       secretary::DashboardContent> {
    Q_OBJECT
public:
    static constexpr int kSupportIndex = 14;
    // The table row of the shell: title, support index, required parts.
    static dashboards::DashboardShellSetup shellSetup();
    explicit SecretaryDashboard(QWidget *parent = nullptr);
};

} // namespace kelmar

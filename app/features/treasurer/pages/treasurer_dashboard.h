// The treasurer's dashboard: the shared dashboard frame with the treasurer's sidebar, top bar and
// home content; a blocked inactive user is sent to the support page.
#pragma once

#include "features/dashboards/role_dashboard.h"
#include "features/treasurer/widgets/dashboard_content.h"
#include "features/treasurer/widgets/sidebar.h"
#include "features/treasurer/widgets/top_bar.h"

namespace kelmar {

class TreasurerDashboard final
    : public dashboards::RoleDashboard<treasurer::Sidebar, treasurer::TopBar,
                                       treasurer::DashboardContent> {
    Q_OBJECT
public:
    static constexpr int kSupportIndex = 17;
    // The table row of the shell: title, support index, required parts.
    static dashboards::DashboardShellSetup shellSetup();
    explicit TreasurerDashboard(QWidget *parent = nullptr);
};

} // namespace kelmar

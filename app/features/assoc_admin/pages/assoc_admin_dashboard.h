// The association administrator's dashboard: the shared dashboard frame with the
// administrator's sidebar (which reports its first load), top bar and home content.
#pragma once

#include "features/assoc_admin/widgets/dashboard_content.h"
#include "features/assoc_admin/widgets/sidebar.h"
#include "features/assoc_admin/widgets/top_bar.h"
#include "features/dashboards/role_dashboard.h"

namespace kelmar {

class AssocAdminDashboard final
    : public dashboards::RoleDashboard<assoc_admin::Sidebar, assoc_admin::TopBar,
                                       assoc_admin::DashboardContent> {
    Q_OBJECT
public:
    static constexpr int kSupportIndex = 17;
    // The table row of the shell: title, support index, required parts.
    static dashboards::DashboardShellSetup shellSetup();
    explicit AssocAdminDashboard(QWidget *parent = nullptr);
};

} // namespace kelmar

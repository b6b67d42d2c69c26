// The member's dashboard: the shared dashboard frame with the member's sidebar, top bar and
// home content; a blocked inactive user is sent to the support page.
#pragma once

#include "features/dashboards/role_dashboard.h"
#include "features/member/widgets/dashboard_content.h"
#include "features/member/widgets/sidebar.h"
#include "features/member/widgets/top_bar.h"

namespace kelmar {

class MemberDashboard final
    : public dashboards::RoleDashboard<member::Sidebar, member::TopBar, member::DashboardContent> {
    Q_OBJECT
public:
    static constexpr int kSupportIndex = 13;
    // The table row of the shell: title, support index, required parts.
    static dashboards::DashboardShellSetup shellSetup();
    explicit MemberDashboard(QWidget *parent = nullptr);
};

} // namespace kelmar

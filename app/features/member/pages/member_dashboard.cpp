#include "features/member/pages/member_dashboard.h"

namespace kelmar {

namespace {

bool &hasOpenedOnce() {
    static bool opened = false;
    return opened;
}

} // namespace

dashboards::DashboardShellSpec MemberDashboard::shellSpec() {
    dashboards::DashboardShellSpec s;
    s.className = QStringLiteral("MemberDashboard");
    s.debugLine = QStringLiteral("Member Dashboard refreshed");
    s.supportIndex = MemberDashboard::kSupportIndex;
    s.requiredParts = {QStringLiteral("topbar"), QStringLiteral("summary"),
                       QStringLiteral("association"), QStringLiteral("events"),
                       QStringLiteral("announcements")};
    return s;
}

MemberDashboard::MemberDashboard(QWidget *parent)
    : RoleDashboard(shellSpec(), hasOpenedOnce(), parent) {}

} // namespace kelmar

/*
 * Sets up the member's dashboard by handing the shared RoleDashboard base a setup record and a
 * flag that lasts as long as the process.
 */
#include "features/member/pages/member_dashboard.h"

namespace kelmar {

namespace {

// Returned by reference to a static, so a value set through it is still there for the next
// dashboard built in the same run.
bool &hasOpenedOnce() {
    static bool opened = false;
    return opened;
}

} // namespace

dashboards::DashboardShellSetup MemberDashboard::shellSetup() {
    dashboards::DashboardShellSetup s;
    s.className = QStringLiteral("MemberDashboard");
    s.debugLine = QStringLiteral("Member Dashboard refreshed");
    s.supportIndex = MemberDashboard::kSupportIndex;
    // The last four names are those DashboardContent passes to reportAs; a rename has to be made
    // in both places.
    s.requiredParts = {QStringLiteral("topbar"), QStringLiteral("summary"),
                       QStringLiteral("association"), QStringLiteral("events"),
                       QStringLiteral("announcements")};
    return s;
}

MemberDashboard::MemberDashboard(QWidget *parent)
    : RoleDashboard(shellSetup(), hasOpenedOnce(), parent) {}

} // namespace kelmar

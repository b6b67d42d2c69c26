/*
 * Supplies the treasurer's values to the shared RoleDashboard, which gets them through
 * shellSetup().
 */
#include "features/treasurer/pages/treasurer_dashboard.h"

namespace kelmar {

namespace {

// The function-local static outlives each dashboard, so one value serves all of them until the
// process ends.
bool &hasOpenedOnce() {
    static bool opened = false;
    return opened;
}

} // namespace

dashboards::DashboardShellSetup TreasurerDashboard::shellSetup() {
    dashboards::DashboardShellSetup s;
    s.className = QStringLiteral("TreasurerDashboard");
    s.debugLine = QStringLiteral("Treasurer Dashboard refreshed");
    s.supportIndex = TreasurerDashboard::kSupportIndex;
    // "financial" and "association" must match the reportAs() names in DashboardContent.
    s.requiredParts = {QStringLiteral("topbar"), QStringLiteral("financial"),
                       QStringLiteral("association")};
    return s;
}

TreasurerDashboard::TreasurerDashboard(QWidget *parent)
    : RoleDashboard(shellSetup(), hasOpenedOnce(), parent) {}

} // namespace kelmar

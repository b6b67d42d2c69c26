/*
 * Supplies the secretary's settings and a once-per-run flag to the shared RoleDashboard base,
 * which this class adds no behaviour to.
 */
#include "features/secretary/pages/secretary_dashboard.h"

namespace kelmar {

namespace {

// Returned by reference, so one flag is shared by successive dashboards until the program ends.
bool &hasOpenedOnce() {
    static bool opened = false;
    return opened;
}

} // namespace

dashboards::DashboardShellSetup SecretaryDashboard::shellSetup() {
    dashboards::DashboardShellSetup s;
    s.className = QStringLiteral("SecretaryDashboard");
    s.debugLine = QStringLiteral("Secretary Dashboard refreshed");
    s.supportIndex = SecretaryDashboard::kSupportIndex;
    s.requiredParts = {QStringLiteral("topbar"),        QStringLiteral("overview"),
                       QStringLiteral("meetings"),      QStringLiteral("activity"),
                       QStringLiteral("announcements"), QStringLiteral("association")};
    return s;
}

// shellSetup() must stay static, as it runs before the base exists.
SecretaryDashboard::SecretaryDashboard(QWidget *parent)
    : RoleDashboard(shellSetup(), hasOpenedOnce(), parent) {}

} // namespace kelmar

/*
 * Supplies the settings and the "opened before" flag with which the shared RoleDashboard frame
 * builds this dashboard.
 */
#include "features/assoc_admin/pages/assoc_admin_dashboard.h"

namespace kelmar {

namespace {

// A function-local static, so the flag starts false and outlives each dashboard object.
bool &hasOpenedOnce() {
    static bool opened = false;
    return opened;
}

} // namespace

dashboards::DashboardShellSetup AssocAdminDashboard::shellSetup() {
    dashboards::DashboardShellSetup s;
    s.className = QStringLiteral("AssocAdminDashboard");
    s.debugLine = QStringLiteral("Association Dashboard refreshed");
    s.supportIndex = AssocAdminDashboard::kSupportIndex;
    s.requiredParts = {QStringLiteral("topbar"),      QStringLiteral("summary"),
                       QStringLiteral("association"), QStringLiteral("membership"),
                       QStringLiteral("meetings"),    QStringLiteral("activities")};
    s.sidebarReports = true;
    s.checksInactiveUser = false;
    return s;
}

// shellSetup() is static and can therefore run here, before the base class is constructed.
AssocAdminDashboard::AssocAdminDashboard(QWidget *parent)
    : RoleDashboard(shellSetup(), hasOpenedOnce(), parent) {}

} // namespace kelmar

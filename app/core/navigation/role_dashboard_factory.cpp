/*
 * Normalizes a role text and compares it with fixed spellings to choose a screen or answer a
 * yes/no question. A text that matches none of them counts as a plain member.
 */
#include "core/navigation/role_dashboard_factory.h"

namespace kelmar::core {

QString normalizeRole(const QString &role) {
    return role.trimmed().toLower();
}

bool isAssocAdminRole(const QString &role) {
    const QString r = normalizeRole(role);
    return r == QLatin1String("assoc_admin") || r == QLatin1String("association administrator") ||
           r == QLatin1String("association administration");
}

AuthScreen dashboardScreenForRole(const QString &role) {
    const QString r = normalizeRole(role);
    // The staff spellings are repeated in isRestrictedInactiveUserRole(), so a new one has to be
    // added in both places.
    if (r == QLatin1String("super_admin") || r == QLatin1String("superadmin"))
        return AuthScreen::SuperAdminDashboard;
    if (isAssocAdminRole(r))
        return AuthScreen::AssocAdminDashboard;
    if (r == QLatin1String("treasurer"))
        return AuthScreen::TreasurerDashboard;
    if (r == QLatin1String("secretary"))
        return AuthScreen::SecretaryDashboard;
    return AuthScreen::MemberDashboard;
}

bool isRestrictedInactiveUserRole(const QString &roleSlug) {
    const QString role = normalizeRole(roleSlug);
    if (role == QLatin1String("super_admin") || role == QLatin1String("superadmin"))
        return false;
    // "treasurer" and an empty role give true; " Assoc_Admin " is normalized to "assoc_admin" and
    // gives false.
    return !isAssocAdminRole(role);
}

QWidget *dashboardForRole(const QString &role, QWidget *parent) {
    return buildAuthDestination({dashboardScreenForRole(role), {}}, parent);
}

} // namespace kelmar::core

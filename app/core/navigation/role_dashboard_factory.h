// The role routing the whole program shares: a `users.role_slug` decides the home screen and
// whether the user counts as an association administrator. Used by the first-screen resolution,
// the status guard, the recovery center and the paused-user support data and page.
#pragma once

#include "core/navigation/auth_destination.h"

#include <QString>

class QWidget;

namespace kelmar::core {

// Trimmed and lower-cased; a null text gives the empty text.
QString normalizeRole(const QString &role);
// "assoc_admin", "association administrator" or "association administration" once normalized.
bool isAssocAdminRole(const QString &role);
// The home screen of `role`: staff get the platform console, administrators, treasurers and
// secretaries their dashboards, every other role (none included) the member dashboard.
AuthScreen dashboardScreenForRole(const QString &role);
// Whether an inactive account with this role is kept out of the workspace: everyone but staff
// and association administrators (no role included).
bool isRestrictedInactiveUserRole(const QString &roleSlug);
// That home screen, built without arguments.
QWidget *dashboardForRole(const QString &role, QWidget *parent = nullptr);

} // namespace kelmar::core

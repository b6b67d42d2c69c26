// The home of the signed-in role: the dashboard a page goes back to when it goes home. The
// dashboards are feature pages, which core does not name: the app's composition (app/routes)
// registers them, as it registers the auth and home screens, so that a page leaves through this
// destination instead of including a dashboard.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace kelmar::core {

using RoleHomeFactory = std::function<QWidget *(const QString &roleSlug)>;
// Fills (or, with an empty function, empties) the destination's slot.
void registerRoleHome(RoleHomeFactory factory);

// The home of `roleSlug` ("member" for a user without one); the caller owns it. An empty page
// named "RoleHome" when nobody registered the destination.
QWidget *buildRoleHome(const QString &roleSlug);

// Reads the signed-in user's role and replaces `page`'s route with that role's home. Nothing
// happens when the role cannot be read or the page is gone (or shown outside a navigator)
// meanwhile.
QCoro::Task<> goToRoleHome(QWidget *page);

} // namespace kelmar::core

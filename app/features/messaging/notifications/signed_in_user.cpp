/*
 * Ties the notification and announcement states to the backend session. installSignOutReset hooks
 * onto the client's auth object, and a SignedOut event then runs resetSignedInUserViews, which
 * empties the card's cache and resets both states.
 */
#include "features/messaging/notifications/signed_in_user.h"

#include "core/backend/auth_client.h"
#include "core/backend/backend_client.h"
#include "core/providers/provider_scope.h"
#include "core/services/service_support.h"
#include "features/messaging/notifications/announcements_state.h"
#include "features/messaging/notifications/notifications_state.h"
#include "features/messaging/widgets/latest_announcements.h"

#include <QPointer>

namespace kelmar::messaging {

std::optional<QString> signedInUser() {
    return service_support::signedInUserId(nullptr);
}

void resetSignedInUserViews() {
    clearLatestAnnouncementsCache();
    core::ProviderScope &scope = core::ProviderScope::root();
    // A state that the root scope does not hold is left alone.
    if (scope.contains(notificationsProvider))
        scope.read(notificationsProvider).reset();
    if (scope.contains(announcementsProvider))
        scope.read(announcementsProvider).reset();
}

void installSignOutReset() {
    static QPointer<core::AuthClient> followed;
    if (!core::BackendClient::hasInstance())
        return;
    core::AuthClient *auth = &core::BackendClient::instance().auth();
    // A QPointer turns null when its object is destroyed, so a new client is followed again, while
    // a second call for the same one adds no second connection.
    if (followed == auth)
        return;
    followed = auth;
    QObject::connect(auth, &core::AuthClient::authStateChanged, auth,
                     [](core::AuthChangeEvent event) {
                         if (event == core::AuthChangeEvent::SignedOut)
                             resetSignedInUserViews();
                     });
}

} // namespace kelmar::messaging

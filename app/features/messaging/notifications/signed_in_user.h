// What the notification center's states and the announcements card know of the session: the
// signed-in user's id, and the reset that follows a sign-out.
#pragma once

#include <QString>

#include <optional>

namespace kelmar::messaging {

std::optional<QString> signedInUser();

// On each sign-out of the process-wide backend client's session: both states back to their
// initial value and the card's cache emptied, beside the page caches that the purge clears.
// Installed once per backend client, by whatever of these is made first.
void installSignOutReset();
// What a sign-out runs (also for tests).
void resetSignedInUserViews();

} // namespace kelmar::messaging

// The theme's user sync over the process-wide backend client: the signed-in user is the
// client's session user; the choice lives in `theme_preference` of the user's `users` row.
// Start-up installs it once the client exists and before loadCachedTheme.
#pragma once

#include "core/theme/theme_user_sync.h"

namespace kelmar::core {

// Reads and writes through BackendClient::instance() at call time (nobody is signed in while
// no client exists).
ThemeUserSync backendThemeUserSync();

// Installs backendThemeUserSync() and makes the root scope's ThemeNotifier take the stored
// choice of each user who signs in (and of the session restored at start), so the theme
// follows the user. Call once the backend client exists; a second call changes nothing.
void installBackendThemeSync();

} // namespace kelmar::core

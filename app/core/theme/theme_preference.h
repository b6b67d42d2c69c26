// Where the theme choice is kept: the local preference "theme_preference" and, for a signed-in
// user, the `theme_preference` column of the user's row (ThemeUserSync). The backend value wins
// over the local one when it is set; backend failures never change the mode shown.
#pragma once

#include "core/theme/theme_mode.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar::core {

inline const QString themePreferenceKey = QStringLiteral("theme_preference");

// The mode to start with: the local choice, replaced by the signed-in user's stored choice when
// there is one (which is then cached locally as it stands). A failing backend read keeps the
// local choice; a failing preference store is not caught.
QCoro::Task<ThemeMode> loadCachedTheme();

// The signed-in user's stored choice, cached locally; none when nobody is signed in, the value
// is missing or empty, or the read fails.
QCoro::Task<std::optional<ThemeMode>> readSignedInUserTheme();

// Stores the mode locally and, when a user is signed in, in the user's row. Failures are printed
// ("Error saving theme preference: ...") and never thrown; the local value already written
// stays.
QCoro::Task<> saveThemePreference(ThemeMode mode);

} // namespace kelmar::core

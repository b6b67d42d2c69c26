// The two theme modes and their stored text ("light" / "dark"), both in the local preference
// and in the `users.theme_preference` column.
#pragma once

#include <QString>

namespace kelmar::core {

enum class ThemeMode { Light, Dark };

// Only the exact text "dark" reads as dark; anything else (missing, empty, "Dark") is light.
inline ThemeMode themeModeFromText(const QString &text) {
    return text == QLatin1String("dark") ? ThemeMode::Dark : ThemeMode::Light;
}

inline QString themeModeText(ThemeMode mode) {
    return mode == ThemeMode::Dark ? QStringLiteral("dark") : QStringLiteral("light");
}

} // namespace kelmar::core

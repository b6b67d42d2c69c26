/*
 * Connects restyling callbacks to one process-wide signal, with the owner as context object, so Qt
 * drops the connection when the owner is destroyed.
 */
#include "core/theme/theme_follower.h"

namespace kelmar::core {

ThemeChanges &ThemeChanges::instance() {
    static ThemeChanges changes;
    return changes;
}

void followTheme(QObject *owner, std::function<void()> restyle) {
    restyle();
    onThemeChange(owner, std::move(restyle));
}

void onThemeChange(QObject *owner, std::function<void()> restyle) {
    QObject::connect(&ThemeChanges::instance(), &ThemeChanges::changed, owner, std::move(restyle));
}

} // namespace kelmar::core

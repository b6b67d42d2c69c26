/*
 * Holds the one process-wide ThemeUserSync in a function-local static, whose functions are empty
 * until a sync is installed.
 */
#include "core/theme/theme_user_sync.h"

#include <utility>

namespace kelmar::core {

namespace {
ThemeUserSync &slot() {
    static ThemeUserSync sync;
    return sync;
}
} // namespace

const ThemeUserSync &themeUserSync() {
    return slot();
}

ThemeUserSync replaceThemeUserSync(ThemeUserSync sync) {
    return std::exchange(slot(), std::move(sync));
}

} // namespace kelmar::core

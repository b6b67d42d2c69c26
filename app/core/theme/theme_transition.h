// The cross-fade of a theme change: the window's old look, grabbed just before the new theme is
// applied, fades out over the new one.
#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

namespace kelmar::core {

class ThemeTransition {
public:
    // A named interval so that tests can shorten it.
    static inline std::chrono::milliseconds duration{200};

    // Runs `applyTheme` under a fade of `window`'s previous look. Without a visible window the
    // theme is applied at once. The fading layer is named "themeTransition".
    static void run(QWidget *window, const std::function<void()> &applyTheme);
};

} // namespace kelmar::core

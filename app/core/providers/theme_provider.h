// The current theme mode of the application: `ThemeNotifier` behind `themeModeProvider`. Its
// own default is light; start-up overrides it in the root scope with the mode from
// loadCachedTheme, so that a cached dark mode is in force from the first frame:
//
//   const ThemeMode mode = co_await loadCachedTheme();
//   ProviderScope::startRoot({themeModeOverride(mode)});
//   keepWhileAlive(rootView, applyThemeMode(ProviderScope::root(), rootView));
#pragma once

#include "core/providers/notifier_provider.h"
#include "core/providers/provider_scope.h"
#include "core/theme/theme_mode.h"

#include <qcoro/qcorotask.h>

class QWidget;

namespace kelmar::core {

class ThemeNotifier : public StateNotifier<ThemeMode> {
public:
    explicit ThemeNotifier(ThemeMode initial = ThemeMode::Light, QObject *parent = nullptr);

    ThemeMode mode() const { return state(); }

    // Flips the mode at once (dark -> light, light -> dark), then stores it locally and for the
    // signed-in user; completes when saved. A failed save keeps the new mode.
    QCoro::Task<> toggleTheme();

    // Takes the signed-in user's stored choice, if any (wired to sign-in, so that the theme
    // follows the user). A toggle made while the read runs wins over the read.
    QCoro::Task<> followSignedInUser();

private:
    static QCoro::Task<> followSignedInUser(QPointer<ThemeNotifier> self, quint64 toggles);

    quint64 m_toggles = 0;
};

extern const NotifierProvider<ThemeNotifier> themeModeProvider;

// The root scope's override: the notifier starts with `mode` instead of light.
Override themeModeOverride(ThemeMode mode);

// Applies the mode of `themeModeProvider` in `scope` to the application now and after each
// change, for as long as the subscription lives. With `window`, later changes cross-fade over
// ThemeTransition::duration (the first one is in force from the first frame).
[[nodiscard]] Subscription applyThemeMode(ProviderScope &scope, QWidget *window = nullptr);

} // namespace kelmar::core

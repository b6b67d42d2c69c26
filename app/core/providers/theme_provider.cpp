/*
 * Keeps the theme mode in a notifier and applies it to the application at each change the provider
 * reports. A toggle and the signed-in user's stored choice both end in setState(), and m_toggles
 * tells the second whether the first has happened meanwhile.
 */
#include "core/providers/theme_provider.h"

#include "core/theme/app_theme.h"
#include "core/theme/theme_preference.h"
#include "core/theme/theme_transition.h"

#include <QPointer>

namespace kelmar::core {

ThemeNotifier::ThemeNotifier(ThemeMode initial, QObject *parent)
    : StateNotifier<ThemeMode>(initial, parent) {}

QCoro::Task<> ThemeNotifier::toggleTheme() {
    const ThemeMode next = mode() == ThemeMode::Dark ? ThemeMode::Light : ThemeMode::Dark;
    ++m_toggles;
    setState(next);
    // `this` is not used after the await: the notifier may go meanwhile.
    auto save = saveThemePreference(next);
    co_await save;
}

QCoro::Task<> ThemeNotifier::followSignedInUser() {
    return followSignedInUser(QPointer<ThemeNotifier>(this), m_toggles);
}

// Static, with its arguments kept in the coroutine frame, so that nothing relies on `this` after
// the await. If `toggles` was 2 at the start and the user toggles during the read, m_toggles is 3
// and the stored mode is dropped.
QCoro::Task<> ThemeNotifier::followSignedInUser(QPointer<ThemeNotifier> self, quint64 toggles) {
    auto read = readSignedInUserTheme();
    const std::optional<ThemeMode> stored = co_await read;
    if (stored && self && self->m_toggles == toggles)
        self->setState(*stored);
}

const NotifierProvider<ThemeNotifier> themeModeProvider{
    [](Ref) { return std::make_unique<ThemeNotifier>(ThemeMode::Light); },
    ProviderOptions{false, QStringLiteral("themeModeProvider")}};

Override themeModeOverride(ThemeMode mode) {
    return themeModeProvider.overrideWith(
        [mode](Ref) { return std::make_unique<ThemeNotifier>(mode); });
}

Subscription applyThemeMode(ProviderScope &scope, QWidget *window) {
    AppTheme::forMode(scope.read(themeModeProvider).mode()).apply();
    // The callback holds QPointers, so it can find the scope gone and return.
    QPointer<ProviderScope> guarded(&scope);
    QPointer<QWidget> animated(window);
    return scope.watch(themeModeProvider, [guarded, animated] {
        if (!guarded)
            return;
        const AppTheme &theme = AppTheme::forMode(guarded->read(themeModeProvider).mode());
        ThemeTransition::run(animated, [&theme] { theme.apply(); });
    });
}

} // namespace kelmar::core

#include "core/providers/theme_provider.h"

#include "core/theme/app_theme.h"
#include "core/theme/theme_preference.h"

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

Subscription applyThemeMode(ProviderScope &scope) {
    AppTheme::forMode(scope.read(themeModeProvider).mode()).apply();
    QPointer<ProviderScope> guarded(&scope);
    return scope.watch(themeModeProvider, [guarded] {
        if (guarded)
            AppTheme::forMode(guarded->read(themeModeProvider).mode()).apply();
    });
}

} // namespace kelmar::core

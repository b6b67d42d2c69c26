/*
 * Loads and saves the theme mode in two places, the local preferences and the signed-in user's
 * row, reached through the installed ThemeUserSync. Reading the remote value also refreshes the
 * local one, so the next start has it even without a backend.
 */
#include "core/theme/theme_preference.h"

#include "core/platform/preferences.h"
#include "core/theme/theme_user_sync.h"

#include <QDebug>

#include <exception>

namespace kelmar::core {

namespace {
// Must be given a non-null exception, as it rethrows it to get at the message.
QString describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}
} // namespace

QCoro::Task<std::optional<ThemeMode>> readSignedInUserTheme() {
    try {
        const ThemeUserSync sync = themeUserSync();
        const QString userId = sync.currentUserId();
        if (userId.isEmpty() || !sync.readPreference)
            co_return std::nullopt;
        auto read = sync.readPreference(userId);
        const std::optional<QString> stored = co_await read;
        if (!stored || stored->isEmpty())
            co_return std::nullopt;
        // The raw text is cached, not the parsed mode: "Dark" is stored as "Dark" and reads as
        // light now and at the next start.
        platform::preferences().setValue(themePreferenceKey, *stored);
        co_return themeModeFromText(*stored);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<ThemeMode> loadCachedTheme() {
    const ThemeMode local =
        themeModeFromText(platform::preferences().stringValue(themePreferenceKey));
    auto remoteTask = readSignedInUserTheme();
    const std::optional<ThemeMode> remote = co_await remoteTask;
    co_return remote.value_or(local);
}

QCoro::Task<> saveThemePreference(ThemeMode mode) {
    const QString text = themeModeText(mode);
    try {
        // Written before the remote call, so a failing backend cannot lose the local choice.
        platform::preferences().setValue(themePreferenceKey, text);
        const ThemeUserSync sync = themeUserSync();
        const QString userId = sync.currentUserId();
        if (!userId.isEmpty() && sync.writePreference) {
            auto write = sync.writePreference(userId, text);
            co_await write;
        }
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Error saving theme preference: ") +
                                    describe(std::current_exception());
    }
}

} // namespace kelmar::core

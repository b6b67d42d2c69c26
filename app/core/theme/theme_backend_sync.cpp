/*
 * Connects the theme choice to the backend: three functions find the signed-in user and read or
 * write the preference in that user's row, and a signal handler has the theme notifier take the
 * stored choice at sign-in. The functions look up the client on each call, so they hold no
 * reference to it.
 */
#include "core/theme/theme_backend_sync.h"

#include "core/backend/backend_client.h"
#include "core/providers/theme_provider.h"

#include <QJsonObject>
#include <QPointer>

namespace kelmar::core {

namespace {

QString signedInUserId() {
    if (!BackendClient::hasInstance())
        return {};
    const auto user = BackendClient::instance().auth().currentUser();
    return user ? user->id : QString();
}

// The id is taken by value because the coroutine's frame must still own it after a suspension.
QCoro::Task<std::optional<QString>> readPreference(QString userId) {
    const auto query = BackendClient::instance()
                           .from(QStringLiteral("users"))
                           .select(QStringLiteral("theme_preference"))
                           .eq(QStringLiteral("id"), userId);
    auto read = query.maybeSingle();
    const std::optional<QJsonObject> row = co_await read;
    if (!row)
        co_return std::nullopt;
    const QJsonValue value = row->value(QStringLiteral("theme_preference"));
    // A JSON null in the column is not a string, so it counts as no choice.
    if (!value.isString())
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<> writePreference(QString userId, QString value) {
    auto query = BackendClient::instance().from(QStringLiteral("users"));
    query.update(QJsonObject{{QStringLiteral("theme_preference"), value}})
        .eq(QStringLiteral("id"), userId);
    auto write = query.execute();
    co_await write;
}

} // namespace

ThemeUserSync backendThemeUserSync() {
    return ThemeUserSync{&signedInUserId, &readPreference, &writePreference};
}

void installBackendThemeSync() {
    replaceThemeUserSync(backendThemeUserSync());
    // Becomes null when the followed AuthClient is destroyed, so a later client is connected
    // afresh, while a repeated call for the same one adds no second handler.
    static QPointer<AuthClient> followed;
    if (!BackendClient::hasInstance())
        return;
    AuthClient *auth = &BackendClient::instance().auth();
    if (followed == auth)
        return;
    followed = auth;
    QObject::connect(auth, &AuthClient::authStateChanged, auth, [](AuthChangeEvent event) {
        // Start-up restores the stored session after the first frame, once loadCachedTheme has
        // run without a user: the restored user's choice is taken then, as at every sign-in.
        if (event == AuthChangeEvent::SignedIn || event == AuthChangeEvent::InitialSession) {
            // A QCoro task starts when called and runs on after its task object is gone, so the
            // handler need not wait.
            auto follow = ProviderScope::root().read(themeModeProvider).followSignedInUser();
            Q_UNUSED(follow);
        }
    });
}

} // namespace kelmar::core

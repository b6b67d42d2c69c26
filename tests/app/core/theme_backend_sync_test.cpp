// The theme's user sync against the shared test backend: the signed-in user's
// `users.theme_preference` is read at sign-in and at start, and written on toggle.
#include "core/backend/backend_client.h"
#include "core/backend/memory_secret_store.h"
#include "core/platform/memory_preferences.h"
#include "core/providers/theme_provider.h"
#include "core/theme/theme_backend_sync.h"
#include "core/theme/theme_preference.h"
#include "platform_scoped_seams.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace kelmar::core;
using namespace kelmar::test;

namespace {

QString storedTheme(const QString &userId) {
    return adminSql("select theme_preference from public.users where id = $1", {userId.toUtf8()})
        .value();
}

} // namespace

TEST(ThemeBackendSyncTest, ThemeFollowsTheUserAcrossSignInRestartAndToggle) {
    const TestTenant tenant = createTenant();
    const TestMember &user = tenant.member;
    // Another machine chose dark for this user.
    ASSERT_TRUE(adminSql("update public.users set theme_preference = 'dark' where id = $1",
                         {user.id.toUtf8()})
                    .ok);

    ScopedPreferences<kelmar::platform::MemoryPreferences> prefs;
    prefs->values.insert(themePreferenceKey, QStringLiteral("light"));
    BackendConfig config;
    config.url = QUrl(backend().url);
    config.publishableKey = QString::fromUtf8(backend().anonKey);
    BackendClient client(config, std::make_shared<MemorySecretStore>());
    BackendClient::setInstance(&client);
    const ThemeUserSync previous = themeUserSync();
    installBackendThemeSync();
    ProviderScope::startRoot({themeModeOverride(QCoro::waitFor(loadCachedTheme()))});
    auto &root = ProviderScope::root();
    EXPECT_EQ(root.read(themeModeProvider).mode(), ThemeMode::Light) << "nobody signed in yet";

    // Signing in takes the user's stored choice.
    QCoro::waitFor(client.auth().signInWithPassword(user.email, user.password));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return root.read(themeModeProvider).mode() == ThemeMode::Dark; }, 5000));
    EXPECT_EQ(prefs->values.value(themePreferenceKey).toString(), QStringLiteral("dark"));

    // A restart with the session still there starts dark even with a stale local value.
    prefs->values.insert(themePreferenceKey, QStringLiteral("light"));
    EXPECT_EQ(QCoro::waitFor(loadCachedTheme()), ThemeMode::Dark);

    // Toggling writes the column.
    QCoro::waitFor(root.read(themeModeProvider).toggleTheme());
    EXPECT_EQ(root.read(themeModeProvider).mode(), ThemeMode::Light);
    EXPECT_EQ(storedTheme(user.id), QStringLiteral("light"));
    EXPECT_EQ(prefs->values.value(themePreferenceKey).toString(), QStringLiteral("light"));

    ProviderScope::resetRoot();
    replaceThemeUserSync(previous);
    BackendClient::setInstance(nullptr);
}

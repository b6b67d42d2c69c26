// Where the client finds the backend, where its session lives, and the one process-wide client.
#include "client_fixture.h"

#include "core/backend/backend_exception.h"
#include "core/backend/keychain_secret_store.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

using namespace kelmar::clienttest;

namespace {

struct EnvGuard {
    QList<QByteArray> names;
    explicit EnvGuard(QList<QByteArray> n)
        : names(std::move(n)) {
        for (const auto &name : names)
            qunsetenv(name.constData());
    }
    ~EnvGuard() {
        for (const auto &name : names)
            qunsetenv(name.constData());
    }
};

} // namespace

TEST(BackendConfig, EnvironmentOverridesTheConfigFile) {
    EnvGuard guard(
        {"KELMAR_BACKEND_URL", "KELMAR_BACKEND_KEY", "KELMAR_SITE_URL", "KELMAR_CONFIG"});
    QTemporaryDir dir;
    const QString file = dir.filePath("kelmar.json");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"backend_url": "https://project.example", "backend_key": "file-key",
                "site_url": "https://site.example"})");
    f.close();
    qputenv("KELMAR_CONFIG", file.toUtf8());

    BackendConfig c = BackendConfig::load();
    EXPECT_EQ(c.url, QUrl("https://project.example"));
    EXPECT_EQ(c.publishableKey, "file-key");
    EXPECT_EQ(c.siteUrl, QUrl("https://site.example"));
    EXPECT_EQ(c.endpoint("/rest/v1/users").toString(), "https://project.example/rest/v1/users");

    qputenv("KELMAR_BACKEND_URL", "http://127.0.0.1:5555/");
    qputenv("KELMAR_BACKEND_KEY", "env-key");
    c = BackendConfig::load();
    EXPECT_EQ(c.publishableKey, "env-key");
    EXPECT_EQ(c.endpoint("/auth/v1/token").toString(), "http://127.0.0.1:5555/auth/v1/token");
    EXPECT_EQ(c.siteUrl, QUrl("https://site.example"));

    qputenv("KELMAR_CONFIG", dir.filePath("missing.json").toUtf8());
    qunsetenv("KELMAR_BACKEND_KEY");
    EXPECT_THROW(BackendConfig::load(), BackendException);
}

TEST(KeychainSecretStore, NeverFallsBackToAPlainFile) {
    // CI runs without a secret service (DBUS_SESSION_BUS_ADDRESS=disabled:): every job fails
    // fast, and nothing is kept elsewhere. Where a credential store exists, the value round-trips.
    KeychainSecretStore store(unique("KelmarTest-"), std::chrono::milliseconds(2000));
    QElapsedTimer clock;
    clock.start();
    const bool stored = await(store.write("refresh", "secret-value"));
    const std::optional<QString> read = await(store.read("refresh"));
    EXPECT_LT(clock.elapsed(), 5000);
    if (stored) {
        EXPECT_EQ(read, std::optional<QString>("secret-value"));
        EXPECT_TRUE(await(store.remove("refresh")));
    } else {
        EXPECT_FALSE(read.has_value());
    }
}

TEST(BackendClient, EnsureInitializedOnceFromTheEnvironment) {
    EnvGuard guard({"KELMAR_BACKEND_URL", "KELMAR_BACKEND_KEY", "KELMAR_CONFIG"});
    qputenv("KELMAR_BACKEND_URL", backend().url.toUtf8());
    qputenv("KELMAR_BACKEND_KEY", backend().anonKey);
    ASSERT_FALSE(BackendClient::hasInstance());
    // The process client stays made (as in the app), but the tests after this one in the same
    // process find none installed, however this one ends.
    struct Uninstall {
        ~Uninstall() { BackendClient::setInstance(nullptr); }
    } uninstall;
    await(ensureSupabaseInitialized());
    ASSERT_TRUE(BackendClient::hasInstance());
    BackendClient *first = &BackendClient::instance();
    EXPECT_EQ(first->config().url, QUrl(backend().url));
    EXPECT_FALSE(first->auth().currentSession()); // nothing stored on this machine
    const TestUser u = createUser();
    await(first->auth().signInWithPassword(u.email, u.password));
    await(ensureSupabaseInitialized());
    EXPECT_EQ(&BackendClient::instance(), first);
    ASSERT_TRUE(first->auth().currentUser());
    EXPECT_EQ(first->auth().currentUser()->id, u.id);
    // Every backend request goes through the one retrying client.
    EXPECT_EQ(&first->http(), &buildSupabaseHttpClient());
}

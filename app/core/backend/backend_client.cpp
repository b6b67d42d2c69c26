/*
 * Ties the parts of the backend client together and manages the one process-wide instance. The
 * constructor gives the REST environment, functions and storage the same lambda, so they all ask
 * the auth client for a token when they need one. Realtime instead gets its token pushed: once
 * when it is made, and again on auth state changes. Start-up creates the client, registers it,
 * then restores the session while `m_initializing` and the `initialized` signal tell waiters when
 * that has ended.
 */
#include "core/backend/backend_client.h"

#include "core/backend/backend_exception.h"
#include "core/backend/keychain_secret_store.h"
#include "core/services/ui_cache_manager.h"
#include "core/time/association_time.h"

#include <QDebug>
#include <QTimeZone>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

namespace kelmar::core {

namespace {
// A plain pointer that owns nothing; the destructor of the client it points to resets it.
BackendClient *g_instance = nullptr;
}

BackendClient::BackendClient(BackendConfig config, std::shared_ptr<SecretStore> store,
                             RetryHttpClient *http, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_http(http ? http : &buildSupabaseHttpClient()) {
    // Built before the others because the lambda below captures its raw pointer. It is also
    // declared before the members that hold the lambda, so it is destroyed after them.
    m_auth = std::make_unique<AuthClient>(m_config, m_http, std::move(store));
    // Plain lambdas that hand back the member coroutine's task.
    auto bearer = [auth = m_auth.get()] {
        return auth->bearerForRequest();
    };
    m_functions = std::make_unique<FunctionsClient>(m_config, m_http, bearer);
    m_storage = std::make_unique<StorageClient>(m_config, m_http, bearer);
    m_rest.http = m_http;
    m_rest.baseUrl = m_config.endpoint(QStringLiteral("/rest/v1"));
    m_rest.apiKey = m_config.publishableKey.toUtf8();
    m_rest.bearer = bearer;
    m_rest.timeZone = &BackendClient::localTimeZoneId;
    // Qt runs slots in connection order, so connecting here puts this client's own handling ahead
    // of listeners that connect to the signal later.
    connect(m_auth.get(), &AuthClient::authStateChanged, this, &BackendClient::onAuthStateChanged);
}

// Clears the global only when it still points here, so destroying a client that has been replaced
// leaves its successor installed.
BackendClient::~BackendClient() {
    if (g_instance == this)
        g_instance = nullptr;
}

BackendClient &BackendClient::instance() {
    Q_ASSERT_X(g_instance, "BackendClient::instance", "backend client not initialised");
    if (!g_instance)
        qFatal("The backend client is used before it was initialised");
    return *g_instance;
}

RealtimeClient &BackendClient::realtime() {
    if (!m_realtime) {
        m_realtime = std::make_unique<RealtimeClient>(m_config.url, m_config.publishableKey);
        // Auth events that came before this point found no realtime client and were skipped, so
        // the current token, or else the key, is handed over now.
        m_realtime->setAuth(m_auth->bearerToken());
    }
    return *m_realtime;
}

bool BackendClient::hasInstance() {
    return g_instance != nullptr;
}

void BackendClient::setInstance(BackendClient *client) {
    g_instance = client;
}

PostgrestQuery BackendClient::from(const QString &table) const {
    return PostgrestQuery(&m_rest, table);
}

// The procedure's name takes the table's place, and `true` marks the query as a call. With empty
// `args`, `insert` is not called at all.
PostgrestQuery BackendClient::rpc(const QString &name, const QJsonObject &args) const {
    PostgrestQuery q(&m_rest, name, true);
    if (!args.isEmpty())
        q.insert(args);
    return q;
}

QCoro::Task<> BackendClient::initialize() {
    return initialize(QtFuture::makeReadyFuture());
}

QCoro::Task<> BackendClient::initialize(QFuture<void> notBefore) {
    // A QCoro task runs at once up to its first suspension, so the flag is already set when the
    // call returns and `waitUntilInitialized` can rely on it.
    m_initializing = true;
    try {
        co_await notBefore;
        co_await m_auth->restoreSession();
    } catch (...) {
        // A failed restore must release the waiters too, or they would wait for a signal that does
        // not come. The flag drops before the signal, so a slot that asks again is not made to
        // wait.
        m_initializing = false;
        emit initialized();
        throw;
    }
    m_initializing = false;
    emit initialized();
}

QCoro::Task<> BackendClient::waitUntilInitialized() {
    if (m_initializing) {
        auto signalTask = qCoro(this, &BackendClient::initialized);
        co_await signalTask;
    }
}

// Falls back to "UTC" when the system reports no zone or one that Qt cannot resolve, so the result
// is never empty.
QByteArray BackendClient::localTimeZoneId() {
    QByteArray id = QTimeZone::systemTimeZoneId();
    if (id.isEmpty() || !QTimeZone(id).isValid())
        id = "UTC";
    return id;
}

void BackendClient::onAuthStateChanged(AuthChangeEvent event) {
    switch (event) {
    case AuthChangeEvent::InitialSession:
    case AuthChangeEvent::SignedIn:
    case AuthChangeEvent::TokenRefreshed:
        // Without a realtime client there is nothing to update: `realtime()` reads the token
        // itself when it makes one.
        if (m_realtime)
            m_realtime->setAuth(m_auth->bearerToken());
        break;
    case AuthChangeEvent::SignedOut:
        // The session's channels are left before the key replaces its token, which a private
        // channel would refuse.
        if (m_realtime) {
            m_realtime->leaveAllChannels();
            m_realtime->setAuth(m_config.publishableKey);
        }
        // Every road out of a session (own, forced, expired, account deleted) ends here, before
        // any listener connected after this client shows the landing page: the next user must
        // see nothing the last one loaded.
        UiCacheManager::clearAllInMemoryUiCaches();
        AssociationTime::clear();
        break;
    case AuthChangeEvent::UserUpdated:
    case AuthChangeEvent::PasswordRecovery:
        break;
    }
}

namespace {

// The process-wide client, made once; null when one already exists.
BackendClient *createProcessClient() {
    if (BackendClient::hasInstance())
        return nullptr;
    // Throws before anything is created or registered, so after a bad configuration a later call
    // can try again.
    BackendConfig config = BackendConfig::load();
    auto *client = new BackendClient(config, std::make_shared<KeychainSecretStore>());
    BackendClient::setInstance(client);
    return client;
}

// Its task is dropped by the caller, so failures are logged here because nobody awaits them.
// `notBefore` is taken by value so that it lives in the coroutine while it is suspended.
QCoro::Task<> initializeInBackground(BackendClient *client, QFuture<void> notBefore) {
    try {
        auto initializeTask = client->initialize(std::move(notBefore));
        co_await initializeTask;
    } catch (const std::exception &e) {
        qWarning().noquote() << "Session restore failed:" << e.what();
    }
}

} // namespace

QCoro::Task<> ensureSupabaseInitialized() {
    if (BackendClient *client = createProcessClient())
        co_await client->initialize();
}

// Configuration errors still reach the caller, since the client is created before the background
// coroutine begins. Dropping a QCoro task does not stop it.
void startSupabaseInitialization(QFuture<void> notBefore) {
    if (BackendClient *client = createProcessClient())
        initializeInBackground(client, std::move(notBefore));
}

} // namespace kelmar::core

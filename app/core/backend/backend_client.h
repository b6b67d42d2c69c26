// The one process-wide backend client: REST tables, remote procedures, auth, storage, functions
// and realtime over the hosted service's public protocol. Every call is a QCoro::Task on the UI
// thread; nothing blocks.
//
//     auto &backend = BackendClient::instance();
//     auto row = co_await backend.from("users").select("id, full_name").eq("id", id).maybeSingle();
//     auto reply = co_await backend.functions().invoke("association-registration", body);
//     auto *ch = backend.channel("chat_" + id);
//     ch->onPostgresChanges(PostgresChangeEvent::Insert, "public", "messages",
//     handler).subscribe();
//
// Start-up calls `startSupabaseInitialization()` once; it reads the configuration, builds the
// client over `buildSupabaseHttpClient()` and the OS credential store, and restores a stored
// session once its first frame is drawn, which the first-screen resolution waits for.
#pragma once

#include "core/backend/auth_client.h"
#include "core/backend/backend_config.h"
#include "core/backend/functions_client.h"
#include "core/backend/postgrest_query.h"
#include "core/backend/realtime_client.h"
#include "core/backend/retry_http_client.h"
#include "core/backend/storage_client.h"

#include <QFuture>
#include <QObject>

#include <memory>

namespace kelmar::core {

class SecretStore;

class BackendClient : public QObject {
    Q_OBJECT
public:
    // `http` defaults to the process-wide retrying client; the store decides where the session
    // lives between runs.
    BackendClient(BackendConfig config, std::shared_ptr<SecretStore> store,
                  RetryHttpClient *http = nullptr, QObject *parent = nullptr);
    ~BackendClient() override;

    // The process-wide client; aborts when called before initialisation.
    static BackendClient &instance();
    static bool hasInstance();
    // Makes `client` the process-wide one (start-up; tests of later features). Not owned.
    static void setInstance(BackendClient *client);

    const BackendConfig &config() const { return m_config; }
    RetryHttpClient &http() const { return *m_http; }

    AuthClient &auth() { return *m_auth; }
    const AuthClient &auth() const { return *m_auth; }
    FunctionsClient &functions() { return *m_functions; }
    StorageClient &storage() { return *m_storage; }
    // Made on first use: its socket sets up TLS, which no start-up should wait for.
    RealtimeClient &realtime();

    PostgrestQuery from(const QString &table) const;
    // A remote procedure with named arguments; filters and modifiers apply to a set result.
    PostgrestQuery rpc(const QString &name, const QJsonObject &args = {}) const;

    RealtimeChannel *channel(const QString &name, RealtimeChannelOptions options = {}) {
        return realtime().channel(name, options);
    }
    void removeChannel(RealtimeChannel *channel) { realtime().removeChannel(channel); }

    // Restores the stored session (part of initialisation).
    QCoro::Task<> initialize();
    // The same, begun once `notBefore` has finished (or been cancelled); `waitUntilInitialized`
    // waits for it from this call on.
    QCoro::Task<> initialize(QFuture<void> notBefore);
    // Completes once a running `initialize` has (at once when none runs).
    QCoro::Task<> waitUntilInitialized();

    // The local IANA zone sent with every REST request.
    static QByteArray localTimeZoneId();

private:
    void onAuthStateChanged(AuthChangeEvent event);

    BackendConfig m_config;
    RetryHttpClient *m_http;
    std::unique_ptr<AuthClient> m_auth;
    std::unique_ptr<FunctionsClient> m_functions;
    std::unique_ptr<StorageClient> m_storage;
    std::unique_ptr<RealtimeClient> m_realtime;
    RestEnvironment m_rest;
    bool m_initializing = false;

signals:
    void initialized();
};

// Creates and initialises the process-wide client when none exists (configuration from the
// environment or config file, session in the OS credential store); a second call leaves the
// existing client and its session untouched. Throws BackendException on bad configuration.
QCoro::Task<> ensureSupabaseInitialized();

// The same, except that the stored session is restored in the background once `notBefore` has
// finished: the call returns once the client exists, and `waitUntilInitialized` tells when the
// session is in place. Start-up hands it its first frame, so that neither the frame nor the
// work before it waits for the OS credential store (whose first use looks for the system's
// secret services).
void startSupabaseInitialization(QFuture<void> notBefore);

} // namespace kelmar::core

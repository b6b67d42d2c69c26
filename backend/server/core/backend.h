// The running backend: configuration, secrets, the database pool and the HTTP front, shared by
// every module (rest, auth, storage, functions, realtime). Modules install their routes in
// Backend::start().
#pragma once

#include "db/pg_pool.h"
#include "http/http_server.h"

#include <QByteArray>
#include <QDir>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

namespace kelmar::backend {

class Realtime;
class FunctionRegistry;
class PeriodicJob;

struct BackendConfig {
    QString dataDir;
    QString databaseUrl; // empty: the embedded cluster under dataDir
    quint16 port = 0;    // 0: the data folder's recorded port, else any free port
    QString seed;        // "demo" or empty
    bool mailPage = false;
    bool autoConfirm = false;
    bool noFsync = false;
    QString siteUrl;          // the platform web site; defaults to <url>/site
    QStringList redirectUrls; // further addresses mailed links may lead to (an allow-list)
    int poolSize = 12;
    // REST requests run on threads of their own, each with restPoolSize database connections
    // (0 threads: on the main thread, as every other request).
    int restThreads = 4;
    int restPoolSize = 4;
    bool jobs = true;                   // the periodic job (off: its steps run only when called)
    QHash<QString, int> jobIntervalsMs; // a step's interval by its name, over its default
};

// Secrets generated once per data folder and kept in DIR/secrets.json (mode 0600).
struct BackendSecrets {
    QByteArray jwtSecret;
    QByteArray dbSuperPassword;
    QByteArray authenticatorPassword;
    QByteArray billingWebhookSecret; // signs the checkout stand-in's completion events
    QByteArray roomKey;              // signs live-meeting room tokens, never the auth key
};

class Backend : public QObject {
    Q_OBJECT
public:
    explicit Backend(BackendConfig config, QObject *parent = nullptr);
    ~Backend() override;

    const BackendConfig &config() const { return m_config; }
    const BackendSecrets &secrets() const { return m_secrets; }
    PgPool &pool() { return *m_pool; }
    HttpServer &http() { return *m_http; }
    FunctionRegistry &functions() { return *m_functions; }
    Realtime &realtime() { return *m_realtime; }
    PeriodicJob &jobs() { return *m_jobs; }

    QString url() const { return m_url; }         // http://127.0.0.1:<port>
    QString siteUrl() const { return m_siteUrl; } // platform web-site address
    QByteArray anonKey() const { return m_anonKey; }
    QByteArray serviceKey() const { return m_serviceKey; }
    QByteArray adminConninfo() const { return m_adminConninfo; }
    QByteArray appConninfo() const { return m_appConninfo; }
    QDir dataDir() const { return QDir(m_config.dataDir); }

    // Brings the database up, migrates, seeds, installs every module and listens.
    // Returns an error text or empty.
    QString start();
    void stop();

private:
    QString loadSecrets();
    QString openDatabase();
    QString recordOrigin();
    void writeBackendJson();
    QString portTakenError(quint16 port) const;

    BackendConfig m_config;
    BackendSecrets m_secrets;
    std::unique_ptr<class PgCluster> m_cluster;
    std::unique_ptr<PgPool> m_pool;
    std::unique_ptr<HttpServer> m_http;
    std::unique_ptr<FunctionRegistry> m_functions;
    std::unique_ptr<Realtime> m_realtime;
    std::unique_ptr<PeriodicJob> m_jobs;
    QString m_url;
    QString m_siteUrl;
    QByteArray m_anonKey;
    QByteArray m_serviceKey;
    QByteArray m_adminConninfo;
    QByteArray m_appConninfo;
};

// Writes `data` to `path` atomically with mode 0600.
bool writePrivateFile(const QString &path, const QByteArray &data);

} // namespace kelmar::backend

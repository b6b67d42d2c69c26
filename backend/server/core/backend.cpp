/*
 * Brings the server up in a fixed order and takes it down again. Secrets come first because the
 * database passwords and API keys derive from them; then the database is opened and migrated, the
 * HTTP port is bound, and the modules install their routes on the finished pool and server. Steps
 * that can fail return an error text, empty on success, and start passes on the first one it
 * meets. The members filled on the way are shared with the modules through the Backend reference
 * they receive.
 */
#include "core/backend.h"

#include "auth/auth_api.h"
#include "auth/jwt.h"
#include "db/migrations.h"
#include "db/pg_cluster.h"
#include "functions/billing_functions.h"
#include "functions/finance_functions.h"
#include "functions/function_registry.h"
#include "functions/job_steps.h"
#include "jobs/periodic_job.h"
#include "realtime/realtime.h"
#include "rest/rest_api.h"
#include "rooms/room_service.h"
#include "seed/demo_seed.h"
#include "storage/storage_api.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTcpServer>
#include <QTextStream>

#include <libpq-fe.h>
#include <unistd.h>

namespace kelmar::backend {

// QSaveFile writes to a temporary file and renames it on commit, so a reader sees the old content
// or the new, never half of it. commit() also returns false when an earlier write failed, which is
// why the result of write() is not tested here.
bool writePrivateFile(const QString &path, const QByteArray &data) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(data);
    return f.commit();
}

Backend::Backend(BackendConfig config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config)) {}

Backend::~Backend() {
    stop();
}

// Keeps the secrets already stored and generates just the missing or empty ones, so a file lacking
// one key gains that key and the others stay valid. The file is rewritten only when something was
// added.
QString Backend::loadSecrets() {
    const QString path = dataDir().filePath("secrets.json");
    QFile f(path);
    QJsonObject o;
    if (f.open(QIODevice::ReadOnly))
        o = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    bool changed = false;
    // The encoded text itself is the secret and is never decoded: 48 random bytes become a
    // 64-character jwtSecret. Being base64url, it holds no quotes or spaces and can stand unquoted
    // in a conninfo string.
    auto ensure = [&](const char *key, int bytes) {
        if (o.value(key).toString().isEmpty()) {
            o.insert(key, QString::fromLatin1(randomToken(bytes)));
            changed = true;
        }
        return o.value(key).toString().toUtf8();
    };
    m_secrets.jwtSecret = ensure("jwt_secret", 48);
    m_secrets.dbSuperPassword = ensure("db_super_password", 24);
    m_secrets.authenticatorPassword = ensure("authenticator_password", 24);
    m_secrets.billingWebhookSecret = ensure("billing_webhook_secret", 32);
    m_secrets.roomKey = ensure("room_key", 32);
    if (changed && !writePrivateFile(path, QJsonDocument(o).toJson()))
        return QStringLiteral("cannot write %1").arg(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // The times are constants, not clock readings, so an unchanged jwtSecret yields the same two
    // keys at every start.
    QJsonObject anon{{"role", "anon"},
                     {"iss", "kelmar-local"},
                     {"ref", "local"},
                     {"iat", qint64(1700000000)},
                     {"exp", qint64(4102444800)}};
    QJsonObject service{{"role", "service_role"},
                        {"iss", "kelmar-local"},
                        {"ref", "local"},
                        {"iat", qint64(1700000000)},
                        {"exp", qint64(4102444800)}};
    m_anonKey = signJwt(anon, m_secrets.jwtSecret);
    m_serviceKey = signJwt(service, m_secrets.jwtSecret);
    return {};
}

static QByteArray conninfoFromUrl(const QString &url) {
    // libpq accepts URLs as conninfo directly.
    return url.toUtf8();
}

// Leaves two conninfos behind: the admin one for migrations and seeding, and the application one,
// which logs in as authenticator and feeds the pool. With the embedded cluster both are known at
// once; with a databaseUrl the second has to wait for a live admin connection.
QString Backend::openDatabase() {
    if (m_config.databaseUrl.isEmpty()) {
        m_cluster = std::make_unique<PgCluster>(m_config.dataDir, m_secrets.dbSuperPassword,
                                                m_config.noFsync);
        const QString err = m_cluster->start();
        if (!err.isEmpty())
            return err;
        PgConnection boot;
        QString cerr = boot.connectBlocking(m_cluster->superConninfo());
        if (!cerr.isEmpty())
            return cerr;
        // PostgreSQL has no "if not exists" for create database, hence the lookup first. The boot
        // connection does not name the kelmar database, which may not exist yet.
        PgResult has = boot.execBlocking("select 1 from pg_database where datname = 'kelmar'");
        if (has.ok() && has.rowCount() == 0) {
            PgResult c = boot.execScript("create database kelmar");
            if (!c.ok())
                return c.error->message;
        }
        m_adminConninfo = m_cluster->superConninfo("kelmar");
        m_appConninfo = "host='" + m_cluster->socketDir().toUtf8() +
                        "' port=5432 user=authenticator dbname=kelmar password=" +
                        m_secrets.authenticatorPassword;
    } else {
        m_adminConninfo = conninfoFromUrl(m_config.databaseUrl);
    }

    // Migrations precede the password change below, so a role they create is there to be altered.
    PgConnection admin;
    QString err = admin.connectBlocking(m_adminConninfo);
    if (!err.isEmpty())
        return QStringLiteral("cannot connect to the database: %1").arg(err);
    QStringList applied;
    err = applyMigrations(admin, &applied);
    if (!err.isEmpty())
        return err;
    for (const QString &name : applied)
        QTextStream(stdout) << "kelmar-backend: applied migration " << name << Qt::endl;

    // The authenticator's password is ours, generated per data folder; refresh it each start.
    PgResult q = admin.execBlocking(
        "select format('alter role authenticator with login password %L', $1::text)",
        {m_secrets.authenticatorPassword});
    if (!q.ok())
        return q.error->message;
    // ALTER ROLE takes no bound parameters. The server therefore builds the statement first, with
    // %L quoting the password as a literal, and the finished text is run here.
    PgResult a = admin.execScript(q.value(0, 0));
    if (!a.ok())
        return a.error->message;

    if (!m_config.databaseUrl.isEmpty()) {
        // Same server and database as the URL, as the authenticator.
        PgResult info = admin.execBlocking("select current_database(), inet_server_port()");
        // Host and port are read back from the open connection, so libpq has already done the
        // parsing of the URL and filled in its defaults.
        const QByteArray host = PQhost(admin.raw());
        m_appConninfo = "host='" + host + "' port=" + QByteArray(PQport(admin.raw())) +
                        " user=authenticator dbname='" + info.value(0, 0) +
                        "' password=" + m_secrets.authenticatorPassword;
    }

    // The pool does not exist yet at this point, so the seed is handed the admin connection; code
    // reached from it must not call pool().
    if (m_config.seed == QLatin1String("demo")) {
        QString password;
        err = applyDemoSeed(*this, admin, &password);
        if (!err.isEmpty())
            return err;
        QTextStream(stdout) << "kelmar-backend: demo password: " << password << Qt::endl;
    }

    // Opened last because its connections log in as authenticator, whose password was set above.
    m_pool = std::make_unique<PgPool>();
    err = m_pool->open(m_appConninfo, m_config.poolSize);
    if (!err.isEmpty())
        return QStringLiteral("cannot open the connection pool: %1").arg(err);
    return {};
}

// Stored file addresses (banners, avatars, attachments) carry the port, so a data folder keeps
// the port of its first start unless --port moves it.
static quint16 recordedPort(const QString &path) {
    // 0 stands for no usable record: a missing file, text that is not a number, or a number out of
    // range. "5000" with its newline gives 5000, while "70000" gives 0.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const uint port = f.readAll().trimmed().toUInt(&ok);
    return ok && port <= 65535 ? quint16(port) : 0;
}

// The two wordings tell the user where the port came from, the command line or the data folder.
// The folder and file names go into one arg() call, which fills both markers at once, so a percent
// sign in a path is not taken for a marker.
QString Backend::portTakenError(quint16 port) const {
    const QString why =
        m_config.port != 0
            ? QStringLiteral("port %1 given with --port is taken").arg(port)
            : QStringLiteral("port %1 of the data folder %2 (recorded in %3) is taken")
                  .arg(port)
                  .arg(m_config.dataDir, dataDir().filePath("port"));
    return why + QStringLiteral("; stop what uses it, or start with --port N to move the data "
                                "folder to another port (stored file addresses keep the old one)");
}

QString Backend::start() {
    QDir().mkpath(m_config.dataDir);
    QString err = loadSecrets();
    if (!err.isEmpty())
        return err;

    const QString portFile = dataDir().filePath("port");
    const quint16 recorded = recordedPort(portFile);
    // --port wins over the record: 6000 given and 5000 recorded makes 6000. With neither, wanted
    // stays 0 and listen picks a free port.
    const quint16 wanted = m_config.port != 0 ? m_config.port : recorded;
    if (wanted != 0) {
        // Refuse a taken port before the database comes up, which takes seconds.
        QTcpServer probe;
        // The probe closes at the end of this block, so the port can still be taken while the
        // database starts; the real listen below reports that with the same error.
        if (!probe.listen(QHostAddress::LocalHost, wanted))
            return portTakenError(wanted);
    }
    err = openDatabase();
    if (!err.isEmpty())
        return err;

    // The callback reads m_pool on each call, so the pool has to be open before this and must
    // outlive m_http.
    m_http = std::make_unique<HttpServer>();
    m_http->setDatabaseDown([this] { return m_pool->connectionLost(); });
    const quint16 port = m_http->listen(QHostAddress::LocalHost, wanted);
    if (port == 0)
        return wanted != 0 ? portTakenError(wanted)
                           : QStringLiteral("cannot listen on 127.0.0.1: no free port");
    // Written only after the port is bound, so a start that fails earlier leaves the old record in
    // place.
    if (port != recorded && !writePrivateFile(portFile, QByteArray::number(port) + '\n'))
        return QStringLiteral("cannot write %1").arg(portFile);
    // Both addresses need the final port, which is why they are set after listening and before the
    // modules that may read them.
    m_url = QStringLiteral("http://127.0.0.1:%1").arg(port);
    m_siteUrl = m_config.siteUrl.isEmpty() ? m_url + "/site" : m_config.siteUrl;
    err = recordOrigin();
    if (!err.isEmpty())
        return err;

    m_functions = std::make_unique<FunctionRegistry>();
    registerAllFunctions(*m_functions);
    m_http->route({}, QStringLiteral("/functions/v1/"),
                  [this](HttpRequest r) { return m_functions->handle(*this, std::move(r)); });
    installRest(*this);
    installAuth(*this);
    installStorage(*this);
    installFakeCheckout(*this);
    installFinanceProviderPages(*this);
    m_realtime = std::make_unique<Realtime>(*this);
    err = m_realtime->start();
    installRooms(*this);
    if (!err.isEmpty())
        return err;

    // Intervals and steps are set before the job starts. With jobs off the object still exists, so
    // jobs() stays usable and steps can be called by hand.
    m_jobs = std::make_unique<PeriodicJob>(*m_pool);
    m_jobs->setIntervalOverrides(m_config.jobIntervalsMs);
    registerJobSteps(*m_jobs);
    if (m_config.jobs)
        m_jobs->start();

    m_http->route({"GET"}, QStringLiteral("/health"), [](HttpRequest) -> QCoro::Task<HttpResponse> {
        co_return HttpResponse::json(200, QJsonObject{{"status", "ok"}});
    });
    // Comes after the last step that can return an error, so a failed start does not write the
    // file.
    writeBackendJson();
    return {};
}

// The database checks stored addresses of this backend's own files (avatars) against it.
QString Backend::recordOrigin() {
    // Opens its own admin connection, as the one in openDatabase is closed by now. The fixed id
    // keeps the table to one row here: a start on another port overwrites the origin instead of
    // adding a second.
    PgConnection admin;
    const QString err = admin.connectBlocking(m_adminConninfo);
    if (!err.isEmpty())
        return QStringLiteral("cannot connect to the database: %1").arg(err);
    PgResult r =
        admin.execBlocking("insert into kelmar_meta.server_origin (id, origin) values (true, $1) "
                           "on conflict (id) do update set origin = excluded.origin",
                           {m_url});
    if (!r.ok())
        return r.error->message;
    return {};
}

// Goes through writePrivateFile because the content includes the service key.
void Backend::writeBackendJson() {
    QJsonObject o;
    o.insert("url", m_url);
    o.insert("anon_key", QString::fromLatin1(m_anonKey));
    o.insert("service_key", QString::fromLatin1(m_serviceKey));
    o.insert("site_url", m_siteUrl);
    o.insert("pid", qint64(getpid()));
    writePrivateFile(dataDir().filePath("backend.json"), QJsonDocument(o).toJson());
}

// Takes things down users first: the jobs and the HTTP callback refer to the pool, and the pool's
// connections need the cluster. The destructor calls this too, perhaps after an explicit stop or a
// start that gave up early; resetting an empty pointer does nothing, and m_cluster, null when a
// databaseUrl is used, is tested first.
void Backend::stop() {
    QFile::remove(dataDir().filePath("backend.json"));
    m_jobs.reset();
    m_realtime.reset();
    m_http.reset();
    m_pool.reset();
    if (m_cluster)
        m_cluster->stop();
    m_cluster.reset();
}

} // namespace kelmar::backend

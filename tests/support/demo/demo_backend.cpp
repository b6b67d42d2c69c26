/*
 * Launches a backend process on a private temporary folder, waits until its backend.json can be
 * read, and ends the process again. start() forks and fills the info and password that the
 * accessors return; stop() ends and reaps the child, and the destructor calls it. The set-up SQL
 * helpers read the password from the same folder's secrets.json, so they need a started backend.
 */
#include "support/demo/demo_backend.h"

#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace kelmar::support {

DemoBackend::~DemoBackend() {
    stop();
}

bool DemoBackend::start(const QString &binary, const QString &name, bool demoSeed, int waitSecs) {
    // The cluster runs as `postgres`, which cannot enter /root: the folder lives under /tmp and
    // must be traversable.
    QFile::setPermissions(m_tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                            QFileDevice::ExeOther);
    const QString log = m_tmp.path() + "/backend.log";
    m_child = fork();
    if (m_child == 0) {
        // In a process group of its own the backend does not get a Ctrl+C typed at the terminal;
        // stop() signals it by pid.
        setpgid(0, 0);
        const QByteArray bin = binary.toLocal8Bit();
        const QByteArray dir = dataDir().toLocal8Bit();
        FILE *out = std::freopen(log.toLocal8Bit().constData(), "w", stdout);
        (void)out;
        // Both streams share one open file, so their lines land in the log without overwriting
        // each other.
        dup2(fileno(stdout), fileno(stderr));
        if (demoSeed)
            execl(bin.constData(), bin.constData(), "--data-dir", dir.constData(), "--no-fsync",
                  "--seed", "demo", static_cast<char *>(nullptr));
        else
            execl(bin.constData(), bin.constData(), "--data-dir", dir.constData(), "--no-fsync",
                  "--mail-page", "--no-jobs", static_cast<char *>(nullptr));
        // Reached only when execl fails. _exit skips the exit handlers and static destructors
        // copied from the parent.
        _exit(127);
    }
    // Ten polls a second: waitSecs = 60 gives up to 600 rounds of 100 ms. A file that is missing
    // or only half written parses to an empty object and is tried again.
    for (int i = 0; i < waitSecs * 10 && m_info.isEmpty(); ++i) {
        QFile f(dataDir() + "/backend.json");
        if (f.open(QIODevice::ReadOnly))
            m_info = QJsonDocument::fromJson(f.readAll()).object();
        if (m_info.isEmpty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Opened once, without polling, so the password must be there as soon as backend.json is.
    // Without the demo seed the condition stops short and the file is never opened.
    QFile passwordFile(dataDir() + "/demo-password");
    if (m_info.isEmpty() || (demoSeed && !passwordFile.open(QIODevice::ReadOnly))) {
        std::fprintf(stderr, "%s: kelmar-backend did not start%s (see %s)\n", qPrintable(name),
                     demoSeed ? " with the demo seed" : "", qPrintable(log));
        stop();
        m_tmp.setAutoRemove(false);
        return false;
    }
    if (demoSeed)
        m_password = QString::fromUtf8(passwordFile.readAll()).trimmed();
    return true;
}

void DemoBackend::stop() {
    // Also covers a failed fork, which leaves -1: kill() with -1 or 0 would signal many processes
    // instead of one.
    if (m_child <= 0)
        return;
    kill(m_child, SIGTERM);
    int status = 0;
    // Waiting matters for the destructor, whose body runs before m_tmp deletes the folder the
    // child was using.
    waitpid(m_child, &status, 0);
    m_child = -1;
}

QString backendBinary(int argc, char **argv, const char *builtIn) {
    // The bound leaves room for a value, so a trailing `--backend` with no path is ignored. The
    // first match wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--backend") == 0)
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return QString::fromLocal8Bit(builtIn);
}

PGconn *DemoBackend::superuserConnection() const {
    QFile secretsFile(dataDir() + "/secrets.json");
    if (!secretsFile.open(QIODevice::ReadOnly))
        return nullptr;
    const QJsonObject secrets = QJsonDocument::fromJson(secretsFile.readAll()).object();
    const QByteArray info = "host=" + (dataDir() + "/socket").toLocal8Bit() +
                            " port=5432 dbname=kelmar user=postgres password=" +
                            secrets.value("db_super_password").toString().toUtf8();
    PGconn *conn = PQconnectdb(info.constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(conn));
        // libpq hands back an object even for a failed connection, and it must be finished as
        // well.
        PQfinish(conn);
        return nullptr;
    }
    return conn;
}

bool DemoBackend::upgradeDemoAssociation() const {
    PGconn *admin = superuserConnection();
    const bool upgraded =
        admin &&
        execSql(admin, "insert into public.subscriptions (association_id, plan_id, status) "
                       "select a.id, (select id from public.plans where name = 'premium'), "
                       "'active' from public.associations a where "
                       "a.id = 'd0000000-0000-4000-8000-000000000001' on conflict "
                       "(association_id) do update set plan_id = excluded.plan_id, "
                       "status = 'active'");
    if (admin)
        PQfinish(admin);
    return upgraded;
}

bool execSql(PGconn *conn, const char *sql) {
    PGresult *r = PQexec(conn, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok)
        std::fprintf(stderr, "sql: %s\n", PQresultErrorMessage(r));
    PQclear(r);
    return ok;
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper middle value: 4,
// 1, 3, 2 sorts to 1, 2, 3, 4 and index 2 yields 3. `values` must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace kelmar::support

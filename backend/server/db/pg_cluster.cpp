/*
 * Runs a PostgreSQL server as a child process of the backend. start() prepares the folders,
 * creates the database files if they are missing, launches the server and polls until it answers;
 * stop() ends it, and the destructor calls stop(). Both initdb and the server go through
 * prepareChild, so they run under the same account and the files one creates are usable by the
 * other. Methods that can fail return an error text, with an empty string meaning success.
 */
#include "db/pg_cluster.h"

#include <libpq-fe.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace kelmar::backend {

namespace {

// There is no TCP listener, so the number only picks the name of the socket file. Server arguments
// and conninfo must agree on it.
constexpr int kPort = 5432;

// Child set-up for every PostgreSQL program: drop to the postgres account when root, and die
// with the backend so that a crash never leaves a cluster behind.
void prepareChild(bool drop, uid_t uid, gid_t gid)
{
    if (drop) {
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. On failure the child exits rather than run PostgreSQL with the wrong rights.
        if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
            _exit(126);
    }
    // Comes after the account switch because Linux clears this setting when a process changes its
    // user or group id. PostgreSQL treats SIGINT as a fast shutdown.
    prctl(PR_SET_PDEATHSIG, SIGINT);
}

} // namespace

// The two folder paths are built from the member, not from the moved-from parameter, so m_dataDir
// must stay declared before them.
PgCluster::PgCluster(QString dataDir, QByteArray superPassword, bool noFsync)
    : m_dataDir(std::move(dataDir))
    , m_pgData(m_dataDir + "/pgdata")
    , m_socketDir(m_dataDir + "/socket")
    , m_password(std::move(superPassword))
    , m_noFsync(noFsync)
{
    if (geteuid() == 0) {
        struct passwd *pw = getpwnam("postgres");
        if (pw) {
            m_dropPrivileges = true;
            m_uid = pw->pw_uid;
            m_gid = pw->pw_gid;
        }
    }
}

PgCluster::~PgCluster()
{
    stop();
}

QString PgCluster::binDir() const
{
    // pg_config lives in libpq-dev; fall back to Debian's versioned folder.
    QProcess p;
    p.start(QStringLiteral("pg_config"), {QStringLiteral("--bindir")});
    if (p.waitForFinished(5000) && p.exitCode() == 0) {
        const QString dir = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        // The folder is accepted only if it holds initdb, since pg_config can be installed without
        // the server programs.
        if (QFileInfo::exists(dir + "/initdb"))
            return dir;
    }
    for (const char *candidate : {"/usr/lib/postgresql/15/bin", "/usr/lib/postgresql/16/bin"}) {
        if (QFileInfo::exists(QString::fromLatin1(candidate) + "/initdb"))
            return QString::fromLatin1(candidate);
    }
    return {};
}

QString PgCluster::initdb()
{
    const QString bin = binDir();
    if (bin.isEmpty())
        return QStringLiteral("PostgreSQL server programs not found (is postgresql-15 installed?)");
    QDir().mkpath(m_pgData);
    // Kept beside pgdata rather than in it, because initdb refuses a folder that is not empty.
    const QString pwfile = m_dataDir + "/.initdb-pw";
    {
        QFile f(pwfile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringLiteral("cannot write %1").arg(pwfile);
        // Access is narrowed to the owner before the password is written.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write(m_password + "\n");
    }
    // initdb will run as the postgres account, which must be able to write the data folder and
    // read the password file.
    if (m_dropPrivileges) {
        if (chown(qPrintable(m_pgData), m_uid, m_gid) != 0 ||
            chown(qPrintable(pwfile), m_uid, m_gid) != 0)
            return QStringLiteral("cannot hand %1 to the postgres account").arg(m_pgData);
    }
    QProcess p;
    const bool drop = m_dropPrivileges;
    const uid_t uid = m_uid;
    const gid_t gid = m_gid;
    // Runs in the forked child before the program is executed; the values are captured by copy so
    // that it does not need this object.
    p.setChildProcessModifier([drop, uid, gid] { prepareChild(drop, uid, gid); });
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(bin + "/initdb", {"-D", m_pgData, "-U", "postgres", "--pwfile=" + pwfile,
                              "--auth-local=scram-sha-256", "--auth-host=scram-sha-256",
                              "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"});
    const bool finished = p.waitForFinished(120000);
    // Removed before the outcome is looked at, so a failed or timed-out run drops the password
    // file too.
    QFile::remove(pwfile);
    if (!finished || p.exitCode() != 0)
        return QStringLiteral("initdb failed: %1").arg(QString::fromLocal8Bit(p.readAll()));
    return {};
}

QString PgCluster::start()
{
    QDir().mkpath(m_dataDir);
    if (m_dropPrivileges) {
        // The postgres account must be able to reach its folders.
        if (chown(qPrintable(m_dataDir), 0, m_gid) != 0)
            return QStringLiteral("cannot prepare %1").arg(m_dataDir);
        QFile::setPermissions(m_dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                             QFileDevice::ExeGroup);
    }
    // PG_VERSION marks an existing cluster. Without it, whatever lies in pgdata is deleted,
    // because initdb needs an empty folder; with it, the data is left as it is.
    if (!QFileInfo::exists(m_pgData + "/PG_VERSION")) {
        QDir(m_pgData).removeRecursively();
        const QString err = initdb();
        if (!err.isEmpty())
            return err;
    }
    QDir().mkpath(m_socketDir);
    if (m_dropPrivileges && chown(qPrintable(m_socketDir), m_uid, m_gid) != 0)
        return QStringLiteral("cannot prepare %1").arg(m_socketDir);
    QFile::setPermissions(m_socketDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);

    m_server = std::make_unique<QProcess>();
    const bool drop = m_dropPrivileges;
    const uid_t uid = m_uid;
    const gid_t gid = m_gid;
    m_server->setChildProcessModifier([drop, uid, gid] { prepareChild(drop, uid, gid); });
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->setStandardOutputFile(m_dataDir + "/postgres.log", QIODevice::Append);
    QStringList args{"-D", m_pgData, "-k", m_socketDir, "-p", QString::number(kPort),
                     "-c", "listen_addresses=", "-c", "unix_socket_permissions=0700",
                     "-c", "max_connections=200", "-c", "shared_buffers=128MB"};
    // Trades crash durability for speed: after a power loss or system crash the cluster may be
    // damaged, so this suits only data that can be recreated.
    if (m_noFsync)
        args << "-c" << "fsync=off" << "-c" << "synchronous_commit=off" << "-c"
             << "full_page_writes=off";
    m_server->start(binDir() + "/postgres", args);
    if (!m_server->waitForStarted(10000))
        return QStringLiteral("postgres did not start: %1").arg(m_server->errorString());

    const QByteArray ping = superConninfo();
    for (int i = 0; i < 600; ++i) {
        if (m_server->state() != QProcess::Running) {
            QFile log(m_dataDir + "/postgres.log");
            log.open(QIODevice::ReadOnly);
            return QStringLiteral("postgres exited: %1")
                .arg(QString::fromLocal8Bit(log.readAll().right(2000)));
        }
        // PQping reports OK only once the server accepts connections, not while it is still
        // starting up. With 600 rounds of 50 ms the waiting adds up to 30 s.
        if (PQping(ping.constData()) == PQPING_OK)
            return {};
        QThread::msleep(50);
    }
    return QStringLiteral("postgres did not accept connections within 30 s");
}

// A second call, such as the destructor's after an explicit stop, finds no process and returns.
void PgCluster::stop()
{
    if (!m_server || m_server->state() == QProcess::NotRunning)
        return;
    // Fast shutdown: roll back open transactions, then exit.
    ::kill(pid_t(m_server->processId()), SIGINT);
    // After 20 s without an exit, SIGQUIT asks for an immediate shutdown, which skips the closing
    // checkpoint and leaves recovery to the next start.
    if (!m_server->waitForFinished(20000)) {
        ::kill(pid_t(m_server->processId()), SIGQUIT);
        m_server->waitForFinished(5000);
    }
    m_server.reset();
}

// libpq takes a host that begins with a slash as a socket folder. The options part hides notices,
// such as those from "create table if not exists" on a table already there.
QByteArray PgCluster::superConninfo(const QByteArray &dbname) const
{
    return "host='" + m_socketDir.toUtf8() + "' port=" + QByteArray::number(kPort) +
           " user=postgres dbname=" + dbname + " password=" + m_password +
           " options='-c client_min_messages=warning'";
}

} // namespace kelmar::backend

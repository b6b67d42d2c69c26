// The embedded PostgreSQL cluster: created with initdb on first start under DIR/pgdata, served
// on a private unix socket under DIR/socket (no TCP), and stopped when the backend exits. Run as
// the `postgres` account when the backend runs as root; it dies with the backend.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <memory>

namespace kelmar::backend {

class PgCluster {
public:
    PgCluster(QString dataDir, QByteArray superPassword, bool noFsync);
    ~PgCluster();

    // initdb when needed, then start the server and wait until it accepts connections.
    QString start();
    void stop();

    // A conninfo for the superuser on the private socket.
    QByteArray superConninfo(const QByteArray &dbname = "postgres") const;
    QString socketDir() const { return m_socketDir; }

private:
    QString initdb();
    QString binDir() const;

    QString m_dataDir;
    QString m_pgData;
    QString m_socketDir;
    QByteArray m_password;
    bool m_noFsync;
    std::unique_ptr<QProcess> m_server;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_dropPrivileges = false;
};

} // namespace kelmar::backend

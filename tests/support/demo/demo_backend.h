// A kelmar-backend with the demo seed (or none) on a temporary data folder, started for one
// benchmark or test run and stopped with it. Shared by the benchmarks and the tests that need a
// backend of their own.
#pragma once

#include <libpq-fe.h>

#include <vector>

#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

namespace kelmar::support {

class DemoBackend {
public:
    DemoBackend() = default;
    DemoBackend(const DemoBackend &) = delete;
    DemoBackend &operator=(const DemoBackend &) = delete;
    ~DemoBackend();

    // Starts `binary` and waits up to 60 s for backend.json and the demo password. On failure
    // prints why, keeps the folder for its log and returns false.
    bool start(const QString &binary, const QString &name) { return start(binary, name, true); }
    // The same without the demo seed when `demoSeed` is false (then no password is waited for),
    // with the outbox page and no periodic job; it waits up to `waitSecs`.
    bool start(const QString &binary, const QString &name, bool demoSeed, int waitSecs = 60);
    void stop();

    const QJsonObject &info() const { return m_info; } // backend.json
    const QString &password() const { return m_password; }
    QString dataDir() const { return m_tmp.path() + "/data"; }
    // A superuser connection to the backend's cluster for set-up SQL; null (and printed) when
    // it cannot be opened. The caller finishes it.
    PGconn *superuserConnection() const;
    // Puts the demo association on the Premium plan, as its administrator's upgrade does, so
    // that the plan-gated pages open; false (and printed) when it fails.
    bool upgradeDemoAssociation() const;

private:
    QTemporaryDir m_tmp{QStringLiteral("/tmp/kelmar-bench-XXXXXX")};
    pid_t m_child = -1;
    QJsonObject m_info;
    QString m_password;
};

// The backend binary: the build's own, or the one named by `--backend PATH`.
QString backendBinary(int argc, char **argv, const char *builtIn);

// Runs one statement of set-up SQL on `conn`; prints the error and answers false when it fails.
bool execSql(PGconn *conn, const char *sql);
// The middle value of `values`.
double median(std::vector<double> values);

} // namespace kelmar::support

// One non-blocking libpq connection driven by the event loop. Only one statement runs at a time;
// the pool hands a connection to one request at a time.
//
// With a statement deadline, a statement (or pipeline) whose results have not all arrived in
// time answers its caller with `deadlineError()` and is cancelled on the server. The connection
// then settles: it stays busy, answering every further statement with the same error at once,
// until the server has finished with the cancelled one and the cancel request itself has been
// delivered (so that a late cancel never hits the next user's statement); then `settled` is
// emitted.
#pragma once

#include "db/pg_result.h"

#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <memory>

typedef struct pg_conn PGconn;

namespace kelmar::backend {

// One statement of a pipeline. A kept statement is parsed once per connection and run by name
// afterwards: for a short REST statement the database spends about as long parsing and
// rewriting it as running it. Its plans are chosen as for any prepared statement.
struct PgStatement {
    QByteArray sql;
    QList<PgParam> params;
    bool keep = false;
};

class PgConnection : public QObject {
    Q_OBJECT
public:
    explicit PgConnection(QObject *parent = nullptr);
    ~PgConnection() override;

    // Blocking connect, used at start-up only. Returns an error text or an empty string.
    QString connectBlocking(const QByteArray &conninfo);
    bool isOpen() const;

    // Runs one statement with text parameters. Never throws; the result carries any error.
    QCoro::Task<PgResult> exec(QByteArray sql, QList<PgParam> params = {});
    // Runs several statements in one round trip (libpq pipeline mode) and returns one result
    // per statement. After a failed statement the rest are skipped and carry its error.
    QCoro::Task<QList<PgResult>> execPipeline(QList<PgStatement> statements);
    // Blocking variant for start-up work (migrations, seed).
    PgResult execBlocking(const QByteArray &sql, const QList<PgParam> &params = {});
    // Blocking, several statements without parameters (migration files).
    PgResult execScript(const QByteArray &sql);

    PGconn *raw() const { return m_conn; }

    // Zero (the default) waits as long as the statement takes.
    void setStatementDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    std::chrono::milliseconds statementDeadline() const { return m_deadline; }
    // A statement ran past its deadline and the connection has not settled yet.
    bool isSettling() const { return m_settling; }

    // What a statement past its deadline (or one sent while the connection settles) answers.
    static PgError deadlineError();

Q_SIGNALS:
    void finished();
    void notification(const QString &channel, const QByteArray &payload);
    void settled();

private:
    void onReadable();
    void onWritable();
    void collect();
    void collectPipeline();
    void drainNotifications();
    // Waits for `finished` within the deadline; false when it ran out (the statement is then
    // being cancelled and the connection settles).
    QCoro::Task<bool> awaitFinished();
    void cancelRunning();
    void checkSettled();

    PGconn *m_conn = nullptr;
    std::unique_ptr<QSocketNotifier> m_read;
    std::unique_ptr<QSocketNotifier> m_write;
    bool m_busy = false;
    PgResult m_pending;
    bool m_pipeline = false;
    bool m_pipelineHasResult = false;
    QList<PgResult> m_pipelineResults;
    // Kept statements by their text, with the name each was prepared under. Past kMaxKept
    // prepared on the server (forgotten ones included) the connection forgets them all (one
    // DEALLOCATE ALL) and starts again.
    QHash<QByteArray, QByteArray> m_kept;
    qsizetype m_keptOnServer = 0;
    quint64 m_keptSerial = 0;

    std::chrono::milliseconds m_deadline{0};
    bool m_settling = false;
    // Set by the thread that delivers the cancel request once the server has taken it.
    std::shared_ptr<std::atomic_bool> m_cancelDelivered;
    QTimer m_settleCheck;
    // Statements an abandoned pipeline may have prepared on the server.
    qsizetype m_abandonedPrepares = 0;
};

PgResult makeResult(void *pgresult);

} // namespace kelmar::backend

// One non-blocking libpq connection driven by the event loop. Only one statement runs at a time;
// the pool hands a connection to one request at a time.
#pragma once

#include "db/pg_result.h"

#include <QHash>
#include <QObject>
#include <QSocketNotifier>

#include <qcoro/qcorotask.h>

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

Q_SIGNALS:
    void finished();
    void notification(const QString &channel, const QByteArray &payload);

private:
    void onReadable();
    void onWritable();
    void collect();
    void collectPipeline();
    void drainNotifications();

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
};

PgResult makeResult(void *pgresult);

} // namespace kelmar::backend

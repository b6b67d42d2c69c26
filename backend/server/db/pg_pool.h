// A fixed pool of non-blocking connections. A request leases one connection for its whole
// transaction; a lease given back inside an open transaction is rolled back first.
//
// Deadlines: a request waits at most `PgDeadlines::connection` for a free connection and each
// round trip of statements takes at most `PgDeadlines::statement` (the statement is cancelled
// past it); either way the request gets `PgConnection::deadlineError()` (SQLSTATE class 08, a
// database that is not available: 503), so that a hung database never holds a request. A
// lease that got no connection answers every call with that error. A connection whose
// statement was cancelled comes back to the pool once the server has finished with it.
#pragma once

#include "db/pg_connection.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace kelmar::backend {

class PgPool;

// The database identity of one request: the role and JWT claims the policies see.
struct DbIdentity {
    QString role = QStringLiteral("anon"); // anon | authenticated | service_role
    QJsonObject claims;                    // JWT payload (may be empty for anon)
    QString timeZone;                      // IANA zone for offset-less time texts; empty = host
    QString clientAddress;                 // the request's peer, for per-client limits in SQL
};

class PgLease {
public:
    PgLease() = default;
    PgLease(PgPool *pool, PgConnection *conn)
        : m_pool(pool)
        , m_conn(conn) {}
    PgLease(const PgLease &) = delete;
    PgLease &operator=(const PgLease &) = delete;
    PgLease(PgLease &&o) noexcept
        : m_pool(o.m_pool)
        , m_conn(o.m_conn) {
        o.m_conn = nullptr;
    }
    PgLease &operator=(PgLease &&o) noexcept;
    ~PgLease();

    // None when the pool had no free connection in time.
    PgConnection *connection() const { return m_conn; }
    QCoro::Task<PgResult> exec(QByteArray sql, QList<PgParam> params = {});
    QCoro::Task<QList<PgResult>> execPipeline(QList<PgStatement> statements);

    // BEGIN, then role, claims and time zone for this transaction only, as bound values (one
    // round trip).
    QCoro::Task<PgResult> begin(const DbIdentity &identity);
    // The same BEGIN and identity followed by `sql` (kept on the connection), all in one round
    // trip. A `finish` of "commit" or "rollback" ends the transaction in that trip too. Returns
    // the result of `sql`, or the first error (a failed commit included).
    QCoro::Task<PgResult> beginAndExec(const DbIdentity &identity, QByteArray sql,
                                       QList<PgParam> params, QByteArray finish = {});
    QCoro::Task<PgResult> commit();
    QCoro::Task<PgResult> rollback();

private:
    void release();
    PgPool *m_pool = nullptr;
    PgConnection *m_conn = nullptr;
};

// One coroutine waiting for a free connection; handed its connection directly.
class PgWaiter : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void ready(kelmar::backend::PgConnection *conn);
};

struct PgDeadlines {
    std::chrono::milliseconds connection{10000}; // waiting for a free connection
    std::chrono::milliseconds statement{15000};  // one round trip of statements
};

class PgPool : public QObject {
    Q_OBJECT
public:
    explicit PgPool(QObject *parent = nullptr);
    ~PgPool() override;

    // Opens `size` connections; returns an error text or empty.
    QString open(const QByteArray &conninfo, int size);
    // A lease without a connection when none came free within the deadline.
    QCoro::Task<PgLease> acquire();
    int size() const { return int(m_all.size()); }
    // Whether a connection of the pool is lost and not open again: the database is down, or
    // was until a statement reopens it.
    bool connectionLost() const;

    const PgDeadlines &deadlines() const { return m_deadlines; }
    void setDeadlines(const PgDeadlines &deadlines);

    // One statement in its own transaction under the given identity (convenience for handlers).
    QCoro::Task<PgResult> run(DbIdentity identity, QByteArray sql, QList<PgParam> params = {});

private:
    friend class PgLease;
    void giveBack(PgConnection *conn);
    // Waits until a cancelled statement has settled, ends an open transaction, then gives the
    // connection back.
    static QCoro::Task<void> settleAndReturn(QPointer<PgPool> pool, PgConnection *conn);

    PgDeadlines m_deadlines;
    QList<PgConnection *> m_all;
    QList<PgConnection *> m_free;
    QList<class PgWaiter *> m_waiters; // first come, first served
    QByteArray m_conninfo;
};

// The service-role identity used by functions and the server's own work.
DbIdentity serviceIdentity();

} // namespace kelmar::backend

/*
 * Lends out pooled database connections and runs statements on them inside transactions that carry
 * the caller's role and claims. acquire() takes a free connection or queues a PgWaiter, and the
 * PgLease it returns sends begin, the work and commit to that one connection. When a lease ends,
 * release() hands the connection back at once if it is at rest, or lets settleAndReturn() roll it
 * back first. giveBack() then serves the longest-waiting coroutine before it refills the free
 * list. Statements need begin() or beginAndExec() first, because the identity holds for one
 * transaction only.
 */
#include "db/pg_pool.h"

#include <libpq-fe.h>

#include <QJsonDocument>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace kelmar::backend {

// No sub, time zone or client address is set, so identityStatement() binds empty texts for sub and
// address and leaves the session's time zone alone.
DbIdentity serviceIdentity() {
    DbIdentity id;
    id.role = QStringLiteral("service_role");
    id.claims.insert("role", "service_role");
    return id;
}

PgLease &PgLease::operator=(PgLease &&o) noexcept {
    if (this != &o) {
        // The connection held so far must go back before the pointers are overwritten, or the pool
        // would never see it again. The self check matters for the same reason: release() would
        // give away the connection being kept.
        release();
        m_pool = o.m_pool;
        m_conn = o.m_conn;
        o.m_conn = nullptr;
    }
    return *this;
}

PgLease::~PgLease() {
    release();
}

namespace {

// What a lease without a connection answers.
PgResult noConnection() {
    PgResult r;
    r.error = PgConnection::deadlineError();
    r.error->message = QStringLiteral("No database connection came free in time");
    return r;
}

QCoro::Task<PgResult> noConnectionTask() {
    co_return noConnection();
}

} // namespace

QCoro::Task<PgResult> PgLease::exec(QByteArray sql, QList<PgParam> params) {
    if (!m_conn)
        return noConnectionTask();
    return m_conn->exec(std::move(sql), std::move(params));
}

QCoro::Task<QList<PgResult>> PgLease::execPipeline(QList<PgStatement> statements) {
    if (!m_conn) {
        // One error per statement keeps fixed indexes such as results[1] valid for callers. The
        // count is a parameter, not a capture, because the lambda object is gone before the task
        // is awaited.
        return [](qsizetype count) -> QCoro::Task<QList<PgResult>> {
            co_return QList<PgResult>(count, noConnection());
        }(statements.size());
    }
    return m_conn->execPipeline(std::move(statements));
}

// The statement that sets role, claims and time zone for the current transaction; kept on each
// connection (its look-up of the role's time-out costs more to parse than to run).
static PgStatement identityStatement(const DbIdentity &identity) {
    const QByteArray claims = QJsonDocument(identity.claims).toJson(QJsonDocument::Compact);
    const QString sub = identity.claims.value("sub").toString();
    // A role's own settings (ALTER ROLE ... SET) apply at login only, never after SET ROLE:
    // its statement time-out is carried over into the transaction here, as the hosted REST
    // layer does.
    QByteArray sql = "select set_config('role', $1, true), "
                     "set_config('request.jwt.claims', $2, true), "
                     "set_config('request.jwt.claim.sub', $3, true), "
                     "set_config('request.jwt.claim.role', $1, true), "
                     "set_config('request.client_address', $4, true), "
                     "set_config('statement_timeout', coalesce((select split_part(c, '=', 2) "
                     "from pg_catalog.pg_db_role_setting s, unnest(s.setconfig) c "
                     "where s.setdatabase = 0 and c like 'statement\\_timeout=%' and "
                     "s.setrole = (select oid from pg_catalog.pg_roles where rolname = $1) "
                     "limit 1), current_setting('statement_timeout')), true)";
    // The order matches $1 to $4. A PgParam built from a QByteArray is never SQL NULL, so a
    // missing sub or address is set to empty text. For the time-out, a role setting of
    // statement_timeout=8s yields 8s; without one the current value is set again.
    QList<PgParam> params{identity.role, claims, sub.isEmpty() ? QByteArray("") : sub.toUtf8(),
                          identity.clientAddress.toUtf8()};
    if (!identity.timeZone.isEmpty()) {
        // The $5 and its parameter are added together, so the number of placeholders and of bound
        // values stays equal.
        sql += ", set_config('TimeZone', $5, true)";
        params.append(identity.timeZone);
    }
    return {sql, params, true};
}

QCoro::Task<PgResult> PgLease::begin(const DbIdentity &identity) {
    QList<PgStatement> statements{{"begin", {}}, identityStatement(identity)};
    auto execPipelineTask = execPipeline(std::move(statements));
    QList<PgResult> results = co_await execPipelineTask;
    // If BEGIN failed, its error is the cause and is the one returned; otherwise the outcome of
    // setting the identity decides.
    co_return results[0].ok() ? std::move(results[1]) : std::move(results[0]);
}

QCoro::Task<PgResult> PgLease::beginAndExec(const DbIdentity &identity, QByteArray sql,
                                            QList<PgParam> params, QByteArray finish) {
    // The positions are relied on below: 0 is begin, 1 the identity, 2 the caller's statement and
    // 3 the optional finish.
    QList<PgStatement> statements{{"begin", {}}, identityStatement(identity), {sql, params, true}};
    if (!finish.isEmpty())
        statements.append({finish, {}});
    // Passed as a copy, since the list may be needed again for the second run.
    auto execPipelineTask = execPipeline(statements);
    QList<PgResult> results = co_await execPipelineTask;
    if (results[0].ok() && results[1].ok() && !results[2].ok() &&
        results[2].error->sqlState == QLatin1String("0A000")) {
        // A kept statement whose tables or functions changed their result type since it was
        // parsed fails before it runs ("cached plan must not change result type"): the
        // connection has forgotten it, and it runs once more, parsed afresh.
        auto execTask = exec("rollback");
        co_await execTask;
        auto againTask = execPipeline(std::move(statements));
        // There is no loop here, so a statement that fails with 0A000 for another reason returns
        // that error after its second run.
        results = co_await againTask;
    }
    // The first failure wins. With finish set to commit, a good result 2 followed by a failed
    // result 3 returns the commit's error, not the rows.
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (!results[i].ok())
            co_return std::move(results[i]);
    }
    co_return std::move(results[2]);
}

QCoro::Task<PgResult> PgLease::commit() {
    return exec("commit");
}

QCoro::Task<PgResult> PgLease::rollback() {
    return exec("rollback");
}

QCoro::Task<void> PgPool::settleAndReturn(QPointer<PgPool> pool, PgConnection *conn) {
    for (;;) {
        if (conn->isSettling()) {
            auto settling = qCoro(conn, &PgConnection::settled);
            co_await settling;
        }
        // Read again on each turn, because the rollback below may itself run past its deadline and
        // leave the connection settling. An idle or lost connection ends the loop.
        const auto status = PQtransactionStatus(conn->raw());
        if (status != PQTRANS_INTRANS && status != PQTRANS_INERROR)
            break;
        auto execTask = conn->exec("rollback");
        const PgResult r = co_await execTask;
        if (!r.ok() && !conn->isSettling())
            break; // a lost connection: the pool replaces it when it is next leased
    }
    if (pool)
        pool->giveBack(conn);
}

void PgLease::release() {
    if (!m_conn)
        return;
    PgConnection *conn = m_conn;
    // Cleared first, so that a second release() does nothing. A destructor cannot wait, so the
    // task below is started and left to run by itself.
    m_conn = nullptr;
    const auto status = PQtransactionStatus(conn->raw());
    if (conn->isSettling() || status == PQTRANS_INTRANS || status == PQTRANS_INERROR)
        PgPool::settleAndReturn(QPointer<PgPool>(m_pool), conn);
    else
        m_pool->giveBack(conn);
}

PgPool::PgPool(QObject *parent)
    : QObject(parent) {}

PgPool::~PgPool() {
    // m_all owns the connections; m_free only points at some of them.
    qDeleteAll(m_all);
}

void PgPool::setDeadlines(const PgDeadlines &deadlines) {
    m_deadlines = deadlines;
    for (PgConnection *c : std::as_const(m_all))
        c->setStatementDeadline(deadlines.statement);
}

QString PgPool::open(const QByteArray &conninfo, int size) {
    m_conninfo = conninfo;
    for (int i = 0; i < size; ++i) {
        auto *c = new PgConnection;
        const QString err = c->connectBlocking(conninfo);
        if (!err.isEmpty()) {
            // Only the connection that failed is deleted. Those opened before it stay in the pool,
            // and the error text tells the caller that fewer than size exist.
            delete c;
            return err;
        }
        c->setStatementDeadline(m_deadlines.statement);
        m_all.append(c);
        m_free.append(c);
    }
    return {};
}

QCoro::Task<PgLease> PgPool::acquire() {
    PgConnection *c = nullptr;
    if (!m_free.isEmpty()) {
        c = m_free.takeLast();
    } else {
        PgWaiter waiter;
        // The waiter lives in this coroutine's frame, so its pointer must leave the list before
        // the frame ends: giveBack() takes it out when handing over a connection, and the time-out
        // branch removes it otherwise.
        m_waiters.append(&waiter);
        auto signalTask = qCoro(&waiter, &PgWaiter::ready, m_deadlines.connection);
        const std::optional<PgConnection *> handed = co_await signalTask;
        if (!handed) {
            m_waiters.removeOne(&waiter);
            co_return PgLease(this, nullptr);
        }
        c = *handed;
    }
    if (!c->isOpen()) {
        // A connection that died (server restart) is replaced in place.
        const int index = int(m_all.indexOf(c));
        delete c;
        c = new PgConnection;
        c->connectBlocking(m_conninfo);
        c->setStatementDeadline(m_deadlines.statement);
        // The connection is in use and therefore not in m_free, so m_all is the only list that
        // needs the new pointer.
        m_all[index] = c;
    }
    co_return PgLease(this, c);
}

bool PgPool::connectionLost() const {
    for (const PgConnection *c : m_all) {
        if (!c->isOpen())
            return true;
    }
    return false;
}

void PgPool::giveBack(PgConnection *conn) {
    if (!m_waiters.isEmpty()) {
        PgWaiter *w = m_waiters.takeFirst();
        // The connection goes straight to the waiter without passing through m_free, so a later
        // acquire() cannot take it first.
        Q_EMIT w->ready(conn);
        return;
    }
    m_free.append(conn);
}

QCoro::Task<PgResult> PgPool::run(DbIdentity identity, QByteArray sql, QList<PgParam> params) {
    PgLease lease = co_await acquire();
    PgResult r = co_await lease.begin(identity);
    if (!r.ok())
        co_return r;
    r = co_await lease.exec(sql, params);
    if (!r.ok())
        co_return r; // the lease rolls back
    PgResult c = co_await lease.commit();
    if (!c.ok())
        co_return c;
    // The rows are returned only after the commit succeeded, since a deferred constraint can still
    // fail there.
    co_return r;
}

} // namespace kelmar::backend

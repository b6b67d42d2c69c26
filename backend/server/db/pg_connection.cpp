/*
 * Wraps libpq so that coroutines can await statements while the Qt event loop moves the bytes.
 * exec and execPipeline send, set m_busy and suspend in awaitFinished; the socket handlers then
 * flush output, gather results into m_pending or m_pipelineResults, clear m_busy and emit
 * finished, which wakes the waiter. If the deadline passes first, cancelRunning puts the
 * connection into the settling state and checkSettled later brings it back to use. The blocking
 * calls bypass this machinery and need an idle connection.
 */
#include "db/pg_connection.h"

#include <libpq-fe.h>

#include <qcoro/qcorosignal.h>

#include <thread>
#include <vector>

namespace kelmar::backend {

namespace {

// Kept statements per connection (each holds its parse tree and plans in the server process).
constexpr qsizetype kMaxKept = 200;

// Builds an error for failures that come without a server result. 08006 is the SQLSTATE for a
// connection failure; the fallback text is used when there is no connection or libpq has no
// message.
PgError connectionError(PGconn *conn, const char *fallback) {
    PgError e;
    e.sqlState = "08006";
    const char *msg = conn ? PQerrorMessage(conn) : nullptr;
    e.message = QString::fromUtf8(msg && *msg ? msg : fallback).trimmed();
    return e;
}

QString field(PGresult *r, int code) {
    const char *v = PQresultErrorField(r, code);
    return v ? QString::fromUtf8(v) : QString();
}

} // namespace

// Copies everything out of the libpq result and does not free it: the caller still owns the handle
// and must clear it afterwards. An empty query counts as success.
PgResult makeResult(void *handle) {
    auto *r = static_cast<PGresult *>(handle);
    PgResult out;
    const auto status = PQresultStatus(r);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY) {
        PgError e;
        e.sqlState = field(r, PG_DIAG_SQLSTATE);
        e.message = field(r, PG_DIAG_MESSAGE_PRIMARY);
        if (e.message.isEmpty())
            e.message = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        e.detail = field(r, PG_DIAG_MESSAGE_DETAIL);
        e.hint = field(r, PG_DIAG_MESSAGE_HINT);
        e.constraint = field(r, PG_DIAG_CONSTRAINT_NAME);
        out.error = e;
        return out;
    }
    const int cols = PQnfields(r);
    const int rows = PQntuples(r);
    out.columns.reserve(cols);
    for (int c = 0; c < cols; ++c) {
        out.columns.append(QByteArray(PQfname(r, c)));
        out.types.append(PQftype(r, c));
    }
    // A NULL cell keeps an empty value, so only the nulls table tells it apart from an empty
    // string.
    out.values.resize(rows);
    out.nulls.resize(rows);
    for (int i = 0; i < rows; ++i) {
        out.values[i].resize(cols);
        out.nulls[i].resize(cols);
        for (int c = 0; c < cols; ++c) {
            const bool isNull = PQgetisnull(r, i, c);
            out.nulls[i][c] = isNull;
            if (!isNull)
                out.values[i][c] = QByteArray(PQgetvalue(r, i, c), PQgetlength(r, i, c));
        }
    }
    const char *tuples = PQcmdTuples(r);
    // The command tag gives the count where there is one: "INSERT 0 3" yields 3. A command without
    // a count, such as CREATE TABLE, falls back to the number of rows, here 0.
    out.affected = (tuples && *tuples) ? QByteArray(tuples).toLongLong() : rows;
    return out;
}

PgConnection::PgConnection(QObject *parent)
    : QObject(parent) {
    m_settleCheck.setInterval(20);
    connect(&m_settleCheck, &QTimer::timeout, this, &PgConnection::checkSettled);
}

PgError PgConnection::deadlineError() {
    PgError e;
    e.sqlState = QStringLiteral("08000");
    e.message = QStringLiteral("The database did not answer in time");
    return e;
}

PgConnection::~PgConnection() {
    // Notifiers must go before the socket they watch is closed.
    m_read.reset();
    m_write.reset();
    if (m_conn)
        PQfinish(m_conn);
}

QString PgConnection::connectBlocking(const QByteArray &conninfo) {
    m_conn = PQconnectdb(conninfo.constData());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        QString err = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        // libpq hands back an object even for a failed connect, so it must be freed. Clearing the
        // pointer makes isOpen() false.
        PQfinish(m_conn);
        m_conn = nullptr;
        return err.isEmpty() ? QStringLiteral("connection failed") : err;
    }
    PQsetnonblocking(m_conn, 1);
    const int fd = PQsocket(m_conn);
    m_read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_read.get(), &QSocketNotifier::activated, this, &PgConnection::onReadable);
    m_write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    // A socket is writable nearly all the time, so this notifier is switched on only while libpq
    // still holds unsent output; left on, it would keep the event loop spinning.
    m_write->setEnabled(false);
    connect(m_write.get(), &QSocketNotifier::activated, this, &PgConnection::onWritable);
    return {};
}

bool PgConnection::isOpen() const {
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

// Fills the array with pointers into params without copying, so params must stay alive and
// unchanged until the send call returns. A null pointer is how libpq is told of an SQL NULL.
static void toArrays(const QList<PgParam> &params, std::vector<const char *> &values) {
    values.resize(params.size());
    for (int i = 0; i < params.size(); ++i)
        values[i] = params[i].null ? nullptr : params[i].value.constData();
}

// Takes its arguments by value because a coroutine may outlive the caller's expressions; the
// copies live in its frame.
QCoro::Task<PgResult> PgConnection::exec(QByteArray sql, QList<PgParam> params) {
    if (m_settling) {
        PgResult r;
        r.error = deadlineError();
        co_return r;
    }
    if (!isOpen()) {
        PgResult r;
        r.error = connectionError(m_conn, "database connection is closed");
        co_return r;
    }
    Q_ASSERT(!m_busy);
    std::vector<const char *> values;
    toArrays(params, values);
    if (!PQsendQueryParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(),
                           nullptr, nullptr, 0)) {
        PgResult r;
        r.error = connectionError(m_conn, "could not send statement");
        co_return r;
    }
    m_busy = true;
    m_pending = PgResult{};
    // A return of 1 means that part of the statement did not fit into the socket buffer;
    // onWritable sends the rest.
    if (PQflush(m_conn) == 1)
        m_write->setEnabled(true);
    // finished is emitted only by the socket handlers, which the event loop runs, so it cannot
    // fire between the send and this wait.
    auto waiting = awaitFinished();
    const bool answered = co_await waiting;
    // m_pending is left alone here: the cancelled statement still delivers its remaining results
    // into it, and checkSettled clears it.
    if (!answered) {
        PgResult r;
        r.error = deadlineError();
        co_return r;
    }
    PgResult out = std::move(m_pending);
    m_pending = PgResult{};
    co_return out;
}

QCoro::Task<QList<PgResult>> PgConnection::execPipeline(QList<PgStatement> statements) {
    QList<PgResult> failed;
    auto failAllWith = [&](const PgError &error) {
        PgResult r;
        r.error = error;
        for (qsizetype i = 0; i < statements.size(); ++i)
            failed.append(r);
    };
    auto failAll = [&](const char *fallback) {
        failAllWith(connectionError(m_conn, fallback));
    };
    if (m_settling) {
        failAllWith(deadlineError());
        co_return failed;
    }
    if (!isOpen()) {
        failAll("database connection is closed");
        co_return failed;
    }
    Q_ASSERT(!m_busy);
    if (!PQenterPipelineMode(m_conn)) {
        failAll("could not enter pipeline mode");
        co_return failed;
    }
    // The pipeline's results in order: a kept statement new to this connection has its
    // Prepare's result before its own, and a forgetting of every kept one comes first.
    struct Prepared {
        qsizetype result;
        QByteArray sql;
        QByteArray name;
    };
    QList<Prepared> prepared;
    QList<qsizetype> resultOf; // the result index of each statement
    qsizetype sent = 0;
    bool ok = true;
    qsizetype newlyKept = 0;
    // Names enter m_kept only after the results are in, so a new text that occurs twice in one
    // batch counts twice here and is prepared twice below.
    for (const auto &s : statements)
        newlyKept += s.keep && !m_kept.contains(s.sql) ? 1 : 0;
    // With 199 statements on the server, one new one makes 200 and is still accepted, while two
    // would make 201 and trigger the forgetting. Clearing m_kept also means that known statements
    // of this batch are prepared again.
    if (newlyKept > 0 && m_keptOnServer + newlyKept > kMaxKept) {
        m_kept.clear();
        m_keptOnServer = 0;
        ok = PQsendQueryParams(m_conn, "deallocate all", 0, nullptr, nullptr, nullptr, nullptr, 0);
        // The deallocation yields a result of its own, at index 0, so the statements' results move
        // up by one.
        ++sent;
    }
    for (const auto &[sql, params, keep] : statements) {
        if (!ok)
            break;
        std::vector<const char *> values;
        toArrays(params, values);
        const int count = int(values.size());
        if (!keep) {
            ok = PQsendQueryParams(m_conn, sql.constData(), count, nullptr, values.data(), nullptr,
                                   nullptr, 0);
        } else {
            QByteArray name = m_kept.value(sql);
            if (name.isEmpty()) {
                // The serial keeps growing even after a forgetting, so a name is not given out
                // twice on one connection.
                name = "k" + QByteArray::number(++m_keptSerial);
                ok = PQsendPrepare(m_conn, name.constData(), sql.constData(), count, nullptr);
                prepared.append({sent++, sql, name});
            }
            ok = ok && PQsendQueryPrepared(m_conn, name.constData(), count, values.data(), nullptr,
                                           nullptr, 0);
        }
        // For a new kept statement followed by a plain one, the Prepare takes index 0 and the two
        // statements 1 and 2: resultOf becomes {1, 2} and sent becomes 3.
        resultOf.append(sent++);
    }
    if (!ok) {
        failAll("could not send statement");
        PQexitPipelineMode(m_conn);
        co_return failed;
    }
    // The sync point ends the batch: the server answers it after all that was queued before, and
    // collectPipeline takes that answer as the end.
    PQpipelineSync(m_conn);
    m_busy = true;
    m_pipeline = true;
    m_pipelineHasResult = false;
    m_pipelineResults.clear();
    m_pending = PgResult{};
    if (PQflush(m_conn) == 1)
        m_write->setEnabled(true);
    auto waiting = awaitFinished();
    const bool answered = co_await waiting;
    if (!answered) {
        // Left in pipeline mode until the server has answered; `checkSettled` ends it.
        m_abandonedPrepares = prepared.size();
        failAllWith(deadlineError());
        co_return failed;
    }
    m_pipeline = false;
    PQexitPipelineMode(m_conn);
    QList<PgResult> all = std::move(m_pipelineResults);
    m_pipelineResults.clear();
    // A lost connection ends the pipeline early: every missing result carries that error.
    while (all.size() < sent) {
        PgResult r;
        // The handler that noticed the loss stored its error in m_pending, which is why m_pending
        // is reset only after this loop.
        r.error = m_pending.error
                      ? m_pending.error
                      : std::optional<PgError>(connectionError(m_conn, "database connection lost"));
        all.append(r);
    }
    m_pending = PgResult{};
    for (const auto &p : prepared) {
        // Only a Prepare that succeeded is remembered. One that failed or was skipped is sent
        // again under a new name the next time its text is used.
        if (all[p.result].ok()) {
            m_kept.insert(p.sql, p.name);
            ++m_keptOnServer;
        }
    }
    QList<PgResult> out;
    out.reserve(statements.size());
    for (qsizetype i = 0; i < statements.size(); ++i) {
        // A kept statement whose result no longer fits what its tables or functions have
        // become ("cached plan must not change result type") is parsed afresh next time.
        const PgResult &r = all[resultOf[i]];
        // m_keptOnServer is not lowered, because the old name still exists on the server. The
        // check must precede the move below, which empties the result that r refers to.
        if (statements[i].keep && r.error && r.error->sqlState == QLatin1String("0A000"))
            m_kept.remove(statements[i].sql);
        out.append(std::move(all[resultOf[i]]));
    }
    co_return out;
}

// Stalls the calling thread until the server answers, and the statement deadline does not apply.
// The socket is put back into non-blocking mode straight after the call, as the notifier-driven
// code depends on it.
PgResult PgConnection::execBlocking(const QByteArray &sql, const QList<PgParam> &params) {
    Q_ASSERT(!m_busy);
    std::vector<const char *> values;
    toArrays(params, values);
    PQsetnonblocking(m_conn, 0);
    PGresult *r = PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0);
    PQsetnonblocking(m_conn, 1);
    PgResult out;
    if (!r) {
        out.error = connectionError(m_conn, "statement failed");
        return out;
    }
    out = makeResult(r);
    PQclear(r);
    return out;
}

// PQexec returns only the result of the last statement run and stops at the first error, so an
// error anywhere in the script is what the caller sees. A transaction the script opened stays open
// after an error, and the caller has to roll it back.
PgResult PgConnection::execScript(const QByteArray &sql) {
    Q_ASSERT(!m_busy);
    PQsetnonblocking(m_conn, 0);
    PGresult *r = PQexec(m_conn, sql.constData());
    PQsetnonblocking(m_conn, 1);
    PgResult out;
    if (!r) {
        out.error = connectionError(m_conn, "script failed");
        return out;
    }
    out = makeResult(r);
    PQclear(r);
    return out;
}

QCoro::Task<bool> PgConnection::awaitFinished() {
    // QCoro reads -1 as no time limit, whereas a plain zero would not mean an endless wait.
    const std::chrono::milliseconds limit =
        m_deadline.count() > 0 ? m_deadline : std::chrono::milliseconds(-1);
    auto signalTask = qCoro(this, &PgConnection::finished, limit);
    const auto done = co_await signalTask;
    if (done)
        co_return true;
    cancelRunning();
    co_return false;
}

// m_busy stays true, since the server still owes the end of the cancelled statement; the socket
// handlers keep collecting it although its caller has already been answered.
void PgConnection::cancelRunning() {
    m_settling = true;
    // Shared between this object and the thread, so the flag stays valid even if the connection is
    // destroyed while PQcancel still blocks.
    auto delivered = std::make_shared<std::atomic_bool>(false);
    m_cancelDelivered = delivered;
    if (PGcancel *cancel = PQgetCancel(m_conn)) {
        // PQcancel blocks until the server has taken the request, which a hung server may
        // never do: a thread of its own, holding only the cancel handle and the flag.
        std::thread([cancel, delivered] {
            char error[256];
            PQcancel(cancel, error, int(sizeof error));
            PQfreeCancel(cancel);
            delivered->store(true);
        }).detach();
    } else {
        // With no cancel handle no request is on its way, so only the end of the statement is left
        // to wait for.
        delivered->store(true);
    }
    m_settleCheck.start();
}

void PgConnection::checkSettled() {
    // Both conditions are needed and may come true in either order: the statement can finish by
    // itself while the cancel request is still travelling.
    if (m_busy || !m_cancelDelivered || !m_cancelDelivered->load())
        return;
    m_settleCheck.stop();
    // libpq leaves pipeline mode only when the results have been read, so this waits until m_busy
    // has been cleared.
    if (m_pipeline) {
        m_pipeline = false;
        PQexitPipelineMode(m_conn);
    }
    m_pipelineResults.clear();
    m_pending = PgResult{};
    // Whatever the abandoned pipeline prepared may exist on the server under names that are
    // never used again; they count towards the next forgetting.
    m_keptOnServer += m_abandonedPrepares;
    m_abandonedPrepares = 0;
    // Cleared before the signal, so that a slot connected to settled can run a statement at once.
    m_settling = false;
    Q_EMIT settled();
}

void PgConnection::onWritable() {
    const int rc = PQflush(m_conn);
    // PQflush gives 1 while output remains, 0 when all is sent and -1 on failure; in the last two
    // cases there is nothing more to wait for.
    if (rc != 1)
        m_write->setEnabled(false);
    if (rc == -1 && m_busy) {
        m_pending.error = connectionError(m_conn, "could not send statement");
        // Cleared before finished is emitted, because the waiter may resume inside the emit and
        // start its next statement, which asserts that the connection is idle.
        m_busy = false;
        Q_EMIT finished();
    }
}

void PgConnection::onReadable() {
    if (!PQconsumeInput(m_conn)) {
        if (m_busy) {
            m_pending.error = connectionError(m_conn, "database connection lost");
            m_busy = false;
            m_read->setEnabled(false);
            Q_EMIT finished();
        } else {
            // A closed socket keeps reporting itself as readable, so the notifier must go off even
            // when no statement is waiting.
            m_read->setEnabled(false);
        }
        return;
    }
    // Notifications can arrive with or without a running statement, so they are delivered before
    // the check for m_busy.
    drainNotifications();
    if (m_busy)
        collect();
}

void PgConnection::collectPipeline() {
    // PQgetResult would block while libpq is still waiting for input. If the loop ends because of
    // that, the partial state stays in the members and the next onReadable continues from it.
    while (m_busy && !PQisBusy(m_conn)) {
        PGresult *r = PQgetResult(m_conn);
        if (!r) {
            // The end of one statement's results.
            if (m_pipelineHasResult) {
                m_pipelineResults.append(std::move(m_pending));
                m_pending = PgResult{};
                m_pipelineHasResult = false;
            }
            continue;
        }
        const auto status = PQresultStatus(r);
        if (status == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            m_busy = false;
            Q_EMIT finished();
            return;
        }
        if (status == PGRES_PIPELINE_ABORTED) {
            PQclear(r);
            PgResult skipped;
            // Gives a skipped statement the error that caused the skip. If the second of three
            // statements fails, m_pipelineResults holds one success and one error when the third
            // arrives, and the third receives a copy of that error. A failed Prepare reaches its
            // own statement the same way.
            for (const auto &earlier : m_pipelineResults) {
                if (earlier.error) {
                    skipped.error = earlier.error;
                    break;
                }
            }
            if (!skipped.error)
                skipped.error = PgError{QStringLiteral("25P02"),
                                        QStringLiteral("statement skipped after an error"),
                                        {},
                                        {},
                                        {}};
            m_pending = skipped;
            m_pipelineHasResult = true;
            continue;
        }
        PgResult part = makeResult(r);
        PQclear(r);
        // Within one statement a later result replaces an earlier one, unless an error has already
        // been recorded.
        if (!m_pipelineHasResult || !m_pending.error)
            m_pending = std::move(part);
        m_pipelineHasResult = true;
    }
}

void PgConnection::collect() {
    if (m_pipeline) {
        collectPipeline();
        return;
    }
    while (m_busy && !PQisBusy(m_conn)) {
        PGresult *r = PQgetResult(m_conn);
        if (!r) {
            m_busy = false;
            Q_EMIT finished();
            // Returns instead of looping on: the resumed caller may already have set m_busy for a
            // new statement, whose results belong to a fresh round.
            return;
        }
        PgResult part = makeResult(r);
        PQclear(r);
        // Keep the first error; otherwise the last result.
        if (!m_pending.error)
            m_pending = std::move(part);
    }
}

void PgConnection::drainNotifications() {
    while (PGnotify *n = PQnotifies(m_conn)) {
        const QString channel = QString::fromUtf8(n->relname);
        const QByteArray payload(n->extra);
        // The notification belongs to the caller of PQnotifies. Channel and payload are copied
        // first, so it can be freed before the slots run.
        PQfreemem(n);
        Q_EMIT notification(channel, payload);
    }
}

} // namespace kelmar::backend

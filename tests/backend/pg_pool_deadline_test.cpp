// The pool's deadlines against the test cluster: a statement that a lock held elsewhere keeps
// waiting is cancelled at its deadline and never commits, and a request that finds every
// connection leased waits only until the connection deadline. Both answer as a database that
// is not available (503).
#include "db/pg_pool.h"
#include "rest/rest_error.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"

#include <libpq-fe.h>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace kelmar::backend;
using namespace std::chrono_literals;
using kelmar::test::adminConninfo;
using kelmar::test::adminSql;

namespace {

struct DeadlineTable {
    QString name = kelmar::test::unique(QStringLiteral("deadline_rows"));
    DeadlineTable() {
        const auto r = adminSql(
            QStringLiteral("create table public.%1 (id int primary key)").arg(name).toUtf8());
        EXPECT_TRUE(r.ok) << r.error.toStdString();
    }
    ~DeadlineTable() { adminSql(QStringLiteral("drop table public.%1").arg(name).toUtf8()); }
    int rows() const {
        return adminSql(QStringLiteral("select count(*) from public.%1").arg(name).toUtf8())
            .value()
            .toInt();
    }
};

// Another session that keeps the table locked until `release`.
class LockHolder {
public:
    explicit LockHolder(const QString &table)
        : m_conn(PQconnectdb(adminConninfo().constData())) {
        const QByteArray sql =
            "begin; lock table public." + table.toUtf8() + " in access exclusive mode";
        PGresult *r = PQexec(m_conn, sql.constData());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(m_conn);
        PQclear(r);
    }
    ~LockHolder() {
        release();
        PQfinish(m_conn);
    }
    void release() { PQclear(PQexec(m_conn, "rollback")); }

private:
    PGconn *m_conn;
};

QCoro::Task<PgResult> insertAndCommit(PgPool &pool, QString table, int id) {
    PgLease lease = co_await pool.acquire();
    const QByteArray sql = "insert into public." + table.toUtf8() + " values ($1::int)";
    QList<PgParam> params;
    params.append(PgParam(id));
    auto writing = lease.beginAndExec(serviceIdentity(), sql, params, "commit");
    const PgResult r = co_await writing;
    co_return r;
}

void expectUnavailable(const PgResult &r) {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error->sqlState.left(2), QStringLiteral("08")) << r.error->sqlState.toStdString();
    EXPECT_EQ(pgErrorResponse(*r.error, false).status, 503);
}

} // namespace

TEST(PgPoolDeadlines, AStatementPastItsDeadlineIsCancelledAndNeverCommits) {
    DeadlineTable table;
    PgPool pool;
    ASSERT_EQ(pool.open(adminConninfo(), 1), QString());
    pool.setDeadlines({10s, 300ms});
    LockHolder holder(table.name);

    expectUnavailable(QCoro::waitFor(insertAndCommit(pool, table.name, 1)));
    pool.setDeadlines({10s, 10s}); // what follows is not to run into a deadline
    // The one connection comes back once the server has cancelled the insert, while the lock
    // is still held: the insert is over, not waiting for the lock.
    const PgResult probe = QCoro::waitFor(pool.run(serviceIdentity(), "select 1"));
    EXPECT_TRUE(probe.ok()) << probe.error->message.toStdString();
    holder.release();
    EXPECT_EQ(table.rows(), 0) << "the cancelled insert never committed";

    // The settled connection writes as before.
    const PgResult written = QCoro::waitFor(insertAndCommit(pool, table.name, 2));
    EXPECT_TRUE(written.ok()) << written.error->message.toStdString();
    EXPECT_EQ(table.rows(), 1);
}

TEST(PgPoolDeadlines, ARequestWaitsForAConnectionOnlyUntilItsDeadline) {
    PgPool pool;
    ASSERT_EQ(pool.open(adminConninfo(), 1), QString());
    pool.setDeadlines({200ms, 10s});
    PgLease held = QCoro::waitFor(pool.acquire());
    ASSERT_NE(held.connection(), nullptr);

    expectUnavailable(QCoro::waitFor(pool.run(serviceIdentity(), "select 1")));
    held = PgLease();
    const PgResult r = QCoro::waitFor(pool.run(serviceIdentity(), "select 1"));
    EXPECT_TRUE(r.ok());
}

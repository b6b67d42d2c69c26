// The periodic job runner: items in their own transactions, no overlapping passes, intervals
// from the settings, the service role.
#include "db/pg_pool.h"
#include "jobs/periodic_job.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

using namespace kelmar::backend;
using kelmar::test::adminConninfo;
using kelmar::test::adminSql;
using kelmar::test::SqlResult;

namespace {

// A table and a function under a unique name, dropped again at the end of the test. The check on
// `item` makes 2 the one value that fails, `who` records the role that did the insert, and
// `clock_timestamp()` gives the real time, where `now()` would stand still within a transaction.
struct JobTable {
    QString name = kelmar::test::unique(QStringLiteral("job_runs"));
    JobTable() {
        // The tick function leaves its row open for 30 ms before it sets `ended`, far longer than
        // the 5 ms interval used below, so passes that overlapped would leave crossing times.
        const SqlResult r = adminSql(QStringLiteral(R"SQL(
create table public.%1 (id serial primary key, item int not null check (item <> 2),
  who text not null default current_user, started timestamptz not null default clock_timestamp(),
  ended timestamptz);
create function public.%1_tick() returns void language sql as $$
  insert into public.%1 (item) values (0);
  select pg_sleep(0.03);
  update public.%1 set ended = clock_timestamp() where ended is null;
$$;
grant execute on function public.%1_tick() to service_role;)SQL")
                                         .arg(name)
                                         .toUtf8());
        EXPECT_TRUE(r.ok) << r.error.toStdString();
    }
    ~JobTable() {
        adminSql(QStringLiteral("drop table public.%1 cascade; drop function public.%1_tick()")
                     .arg(name)
                     .toUtf8());
    }
};

// The job's timers and database replies arrive through this thread's event loop, so a plain sleep
// would stall the job. The wait can run past `ms` when a handler takes long.
void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

TEST(PeriodicJob, EachItemRunsInItsOwnTransactionAsTheService) {
    JobTable table;
    PgPool pool;
    ASSERT_EQ(pool.open(adminConninfo(), 2), QString());
    PeriodicJob job(pool);
    // The first statement yields the items 1, 2 and 3, and each is bound to `$1` of the second.
    // The job is never started here; the pass is asked for by name.
    job.addStep(
        {"numbers", 0, "select generate_series(1, 3)",
         QStringLiteral("insert into public.%1 (item) values ($1::int)").arg(table.name).toUtf8()});

    const PeriodicPassResult r = QCoro::waitFor(job.runPass("numbers"));
    // A failed item still counts as an item: 3 tried, 1 failed, and rows 1 and 3 stay because the
    // failure of 2 rolls back only its own transaction.
    EXPECT_EQ(r.items, 3);
    EXPECT_EQ(r.failed, 1) << "item 2 breaks the check";
    EXPECT_EQ(adminSql(QStringLiteral("select string_agg(item || ':' || who, ',' order by item) "
                                      "from public.%1")
                           .arg(table.name)
                           .toUtf8())
                  .value(),
              "1:service_role,3:service_role");
    // -1 sets an unknown step apart from a pass that found no items.
    EXPECT_EQ(QCoro::waitFor(job.runPass("nosuch")).items, -1);
}

TEST(PeriodicJob, PassesRepeatWithoutOverlappingAndOffStepsNeverRun) {
    JobTable table;
    PgPool pool;
    ASSERT_EQ(pool.open(adminConninfo(), 4), QString());
    PeriodicJob job(pool);
    // An override wins over the interval given in `addStep` in both directions: "tick" drops from
    // an hour to 5 ms, and 0 turns "off" off although it asks for 5 ms.
    job.setIntervalOverrides({{"tick", 5}, {"off", 0}});
    const QByteArray tick = QStringLiteral("select public.%1_tick()").arg(table.name).toUtf8();
    job.addStep({"tick", 3600 * 1000, {}, tick}); // the setting replaces the hour
    job.addStep(
        {"off",
         5,
         {},
         QStringLiteral("insert into public.%1 (item) values (9)").arg(table.name).toUtf8()});
    job.start();
    spin(400);
    job.stop();
    // The last pass must write its `ended` before the rows are read, and the table must still
    // exist while it does.
    spin(100); // the pass in flight ends

    const QString name = table.name;
    const SqlResult runs =
        adminSql(QStringLiteral("select count(*), count(*) filter (where item = 9) from public.%1")
                     .arg(name)
                     .toUtf8());
    // At 30 ms or more each, about 13 passes fit into 400 ms; asking for 3 leaves room for a slow
    // machine.
    EXPECT_GE(runs.value(0, 0).toInt(), 3);
    EXPECT_EQ(runs.value(0, 1), "0");
    // Pairs each row with every later one and counts those where the later started before the
    // earlier ended.
    EXPECT_EQ(adminSql(QStringLiteral("select count(*) from public.%1 a join public.%1 b "
                                      "on a.id < b.id and b.started < a.ended")
                           .arg(name)
                           .toUtf8())
                  .value(),
              "0")
        << "a pass started while the previous one ran";
}

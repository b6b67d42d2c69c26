// The server's invoice automation, run for one association at explicit instants years ahead:
// dues cycles and their dates, the skips, late fees and status moves, and runs at the same time.
#include "db/pg_pool.h"
#include "functions/job_steps.h"
#include "jobs/periodic_job.h"
#include "support/admin_sql.h"
#include "support/test_tenants.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <thread>
#include <vector>

using namespace kelmar::test;
using kelmar::backend::PeriodicJob;
using kelmar::backend::PeriodicStep;
using kelmar::backend::PgPool;
using kelmar::backend::registerJobSteps;

namespace {

// Runs a statement that must succeed and returns its value. A failure is reported with the SQL
// text but doesn't stop the test. Updates go through it too, just for that check.
QString sqlValue(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString() << "\n" << sql.constData();
    return r.value();
}

// Runs the automation for one association as if the time were now, so results don't depend on the
// clock. A failed call gives an empty object, which equals none of the expected reports.
QJsonObject runAt(const QString &association, const char *now) {
    return QJsonDocument::fromJson(
               sqlValue("select kelmar.run_finance_automation_for($1::uuid, $2::timestamptz)",
                        {association.toUtf8(), now})
                   .toUtf8())
        .object();
}

// The report expected from a run. Objects are compared whole, so a missing or additional key fails
// as well as a wrong count.
QJsonObject changes(int issued, int cancelled, int refreshed) {
    return {{"issued", issued}, {"cancelled", cancelled}, {"refreshed", refreshed}};
}

void setZone(const QString &association, const char *zone) {
    sqlValue("update public.associations set timezone = $2 where id = $1::uuid",
             {association.toUtf8(), zone});
}

// A rule of the association (monthly unless told) and the member's assignment to it.
struct Dues {
    QString rule, assignment;
};

// Creates a rule and assigns the member to it, with nextDue as the start of the first cycle to
// issue. Rule and assignment both carry the amount 25, so a test of a custom amount has to update
// the assignment afterwards.
Dues addDues(const QString &association, const QString &member, const char *nextDue,
             const char *frequency = "monthly", const char *grace = "5", const char *lateFee = "10",
             const char *ruleStatus = "active", const char *endDate = nullptr) {
    Dues d;
    // An omitted end date is passed as a null QByteArray and has to arrive as SQL null, because an
    // empty string can't be cast to timestamptz.
    d.rule = sqlValue("insert into public.dues_rules (association_id, title, amount, frequency, "
                      "start_date, grace_period_days, late_fee_amount, status, end_date) values "
                      "($1::uuid, 'Monthly dues', 25, $2, '2030-01-01', $3::int, $4::numeric, $5, "
                      "$6::timestamptz) returning id",
                      {association.toUtf8(), frequency, grace, lateFee, ruleStatus,
                       endDate ? QByteArray(endDate) : QByteArray()});
    d.assignment = sqlValue("insert into public.dues_assignments (association_id, dues_rule_id, "
                            "member_id, custom_amount, next_due_at) values ($1::uuid, $2::uuid, "
                            "$3::uuid, 25, $4::timestamptz) returning id",
                            {association.toUtf8(), d.rule.toUtf8(), member.toUtf8(), nextDue});
    return d;
}

// "start|end|status|amount|fee" of the member's dues invoices in UTC, oldest cycle first.
QStringList invoices(const QString &member) {
    // Formatting in UTC keeps the text independent of the session's time zone. A null in any
    // joined column would make the whole string null.
    const SqlResult r = adminSql(
        "select to_char(issued_for_period_start at time zone 'UTC', 'YYYY-MM-DD HH24:MI') || '|' "
        "|| to_char(issued_for_period_end at time zone 'UTC', 'YYYY-MM-DD HH24:MI') || '|' || "
        "status || '|' || amount || '|' || late_fee_amount from public.member_invoices where "
        "member_id = $1::uuid order by issued_for_period_start, created_at",
        {member.toUtf8()});
    QStringList out;
    for (const QStringList &row : r.rows)
        out << row.value(0);
    return out;
}

// Reads the shared cases from the folder named by KELMAR_TEST_FIXTURES. If the file can't be
// opened the test fails here, as the loops over the empty object would otherwise check nothing and
// pass.
QJsonObject fixture() {
    QFile f(qEnvironmentVariable("KELMAR_TEST_FIXTURES") + "/finance/dues_dates.json");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

TEST(FinanceDuesDates, SqlStepsAndLateFeesMatchTheSharedCases) {
    for (const QJsonValue &v : fixture()["advance"].toArray()) {
        const QJsonObject c = v.toObject();
        // Cases without a custom interval have no number here, and the SQL function then gets null
        // instead of 0 days.
        const QJsonValue days = c["customDays"];
        EXPECT_EQ(sqlValue("select to_char(kelmar.finance_advance_date($1::timestamptz, $2, "
                           "$3::int, $4) at time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')",
                           {c["from"].toString().toUtf8(), c["frequency"].toString().toUtf8(),
                            days.isDouble() ? QByteArray::number(days.toInt()) : QByteArray(),
                            c["zone"].toString().toUtf8()}),
                  c["to"].toString())
            << c["name"].toString().toStdString();
    }
    for (const QJsonValue &v : fixture()["lateFee"].toArray()) {
        const QJsonObject c = v.toObject();
        // The format drops the leading padding and keeps two decimals, so 10.2 compares as "10.20"
        // and zero as "0.00". The base fee travels as text, which avoids binary rounding on the
        // way in.
        EXPECT_EQ(sqlValue("select to_char(kelmar.finance_late_fee($1::timestamptz, $2::int, "
                           "$3::timestamptz, $4::numeric, $5), 'FM9999990.00')",
                           {c["due"].toString().toUtf8(), QByteArray::number(c["grace"].toInt()),
                            c["at"].toString().toUtf8(), c["base"].toString().toUtf8(),
                            c["zone"].toString().toUtf8()}),
                  c["fee"].toString())
            << c["name"].toString().toStdString();
    }
}

// Walks one monthly assignment through the second before it is due, the due instant, a repeat at
// that instant, and the following cycle.
TEST(FinanceAutomation, IssuesEachCycleWhenDueAndNotASecondBefore) {
    const TestTenant t = createTenant();
    setZone(t.associationId, "UTC");
    // The 31st is chosen because February has no such day. In 2031 the step of one month runs over
    // by three days to 3 March, and the time of day becomes 09:00.
    addDues(t.associationId, t.member.id, "2031-01-31T09:30:00Z");

    EXPECT_EQ(runAt(t.associationId, "2031-01-31T09:29:59Z"), changes(0, 0, 0));
    // A cycle is due from its exact instant on, so equality counts.
    EXPECT_EQ(runAt(t.associationId, "2031-01-31T09:30:00Z"), changes(1, 0, 0));
    EXPECT_EQ(runAt(t.associationId, "2031-01-31T09:30:00Z"), changes(0, 0, 0))
        << "a second run changes nothing";
    EXPECT_EQ(invoices(t.member.id),
              QStringList{"2031-01-31 09:30|2031-03-03 09:00|unpaid|25.00|0.00"});
    // Still a single notification after three runs: neither the early run nor the repeated one
    // sent any.
    EXPECT_EQ(sqlValue("select count(*) from public.notifications where user_id = $1::uuid and "
                       "type = 'announcement_posted' and action_type = 'finance' and action_url "
                       "= '/member/finance' and data ? 'invoice_number'",
                       {t.member.id.toUtf8()}),
              "1");
    // The automation acts for no user, so created_by stays null. The number needs at least six
    // digits after the year and may grow longer. A boolean selected by itself comes back as "t".
    EXPECT_EQ(sqlValue("select invoice_number ~ '^INV-2[0-9]{3}-[0-9]{6,}$' and created_by is null "
                       "from public.member_invoices where member_id = $1::uuid",
                       {t.member.id.toUtf8()}),
              "t");

    // The next cycle: the first invoice is long past its grace days by then (25 whole days
    // after 5 February 23:59:59), so it turns overdue with its fee as the second is issued.
    EXPECT_EQ(runAt(t.associationId, "2031-03-03T09:00:00Z"), changes(1, 0, 1));
    // The fee is the base of 10 plus 0.20 for each of the 25 whole days, 10 + 5 = 15.00. The
    // second cycle starts exactly where the first ended, and its invoice is too new for a fee.
    EXPECT_EQ(invoices(t.member.id),
              (QStringList{"2031-01-31 09:30|2031-03-03 09:00|overdue|25.00|15.00",
                           "2031-03-03 09:00|2031-04-03 09:00|unpaid|25.00|0.00"}));
}

// Six members all have a cycle due at the first run's instant, so whatever is not issued is held
// back by its own exclusion and not by its date.
TEST(FinanceAutomation, SkipsWhatIsNotDueAndIssuesOneTimeRulesOnce) {
    const TestTenant t = createTenant();
    setZone(t.associationId, "UTC");
    const TestMember exempt = addMember(t.associationId), paused = addMember(t.associationId),
                     inactiveRule = addMember(t.associationId), ended = addMember(t.associationId),
                     once = addMember(t.associationId), custom = addMember(t.associationId);
    const Dues e = addDues(t.associationId, exempt.id, "2031-01-01T09:00:00Z");
    sqlValue("update public.dues_assignments set is_exempt = true where id = $1::uuid",
             {e.assignment.toUtf8()});
    // Here the assignment is inactive while its rule stays active; the next member has the
    // reverse. Either one alone must stop the invoice.
    const Dues p = addDues(t.associationId, paused.id, "2031-01-01T09:00:00Z");
    sqlValue("update public.dues_assignments set status = 'inactive' where id = $1::uuid",
             {p.assignment.toUtf8()});
    addDues(t.associationId, inactiveRule.id, "2031-01-01T09:00:00Z", "monthly", "5", "10",
            "inactive");
    // The rule ended the day before the cycle begins, so even its first cycle is not issued.
    addDues(t.associationId, ended.id, "2031-01-01T09:00:00Z", "monthly", "5", "10", "active",
            "2030-12-31T09:00:00Z");
    addDues(t.associationId, once.id, "2031-01-01T09:00:00Z", "one_time", "5", "0");
    // A custom amount of 0 falls back to the rule's 25; 12.5 stands.
    const Dues c = addDues(t.associationId, custom.id, "2031-01-01T09:00:00Z");
    sqlValue("update public.dues_assignments set custom_amount = 12.5 where id = $1::uuid",
             {c.assignment.toUtf8()});

    // The two are the one-time rule and the custom amount; the other four members add nothing.
    EXPECT_EQ(runAt(t.associationId, "2031-01-01T09:00:00Z")["issued"].toInt(), 2);
    EXPECT_EQ(runAt(t.associationId, "2035-01-01T09:00:00Z")["issued"].toInt(), 1)
        << "the one-time rule waits 3650 days; the monthly one catches up one cycle per run";
    for (const TestMember &m : {exempt, paused, inactiveRule, ended})
        EXPECT_TRUE(invoices(m.id).isEmpty()) << m.email.toStdString();
    // 3650 days from 1 January 2031 fall three days short of ten years, because 2032, 2036 and
    // 2040 are leap years. The invoice is overdue by 2035, yet its fee is still 0.00: with a base
    // of 0 the daily addition is 0 too.
    EXPECT_EQ(invoices(once.id),
              QStringList{"2031-01-01 09:00|2040-12-29 09:00|overdue|25.00|0.00"});
    // One invoice from each run, although about four years of monthly cycles were due by the
    // second.
    EXPECT_EQ(invoices(custom.id).size(), 2);
    EXPECT_TRUE(invoices(custom.id).first().contains("|12.50|"));
}

// Follows invoices in five situations across the end of their grace days, which is counted in the
// association's own zone and not in UTC.
TEST(FinanceAutomation, MovesStatusesAndFeesByTheLocalDueDay) {
    const TestTenant t = createTenant();
    setZone(t.associationId, "America/New_York");
    // The next cycle lies in 2040, so the runs in 2031 issue nothing and touch only the invoices
    // inserted below. The rule is needed for its 5 grace days and its fee of 10.
    const Dues d =
        addDues(t.associationId, t.member.id, "2040-01-01T00:00:00Z", "monthly", "5", "10");
    // Inserts an invoice directly, in a status the automation would not create itself. A paid one
    // starts with a fee of 3, a value no calculation here produces, so any recalculation would
    // show. Kinds other than dues are stored without a rule.
    const auto invoice = [&](const char *status, const char *due, const char *kind = "dues") {
        return sqlValue("insert into public.member_invoices (association_id, member_id, "
                        "dues_rule_id, invoice_kind, title, amount, status, due_date, "
                        "late_fee_amount) values ($1::uuid, $2::uuid, $3::uuid, $4, 'x', 20, $5, "
                        "$6::timestamptz, case when $5 = 'paid' then 3 else 0 end) returning id",
                        {t.associationId.toUtf8(), t.member.id.toUtf8(),
                         QByteArray(kind) == "dues" ? d.rule.toUtf8() : QByteArray(), kind, status,
                         due});
    };
    // Due 10 June local (02:00 UTC on the 11th is still the 10th in New York).
    const QString unpaid = invoice("unpaid", "2031-06-11T02:00:00Z");
    const QString rejected = invoice("rejected", "2031-06-11T02:00:00Z");
    const QString paid = invoice("paid", "2031-06-11T02:00:00Z");
    const QString pending = invoice("pending_confirmation", "2031-06-11T02:00:00Z");
    const QString contribution = invoice("unpaid", "2031-06-11T02:00:00Z", "contribution");
    // Reads status and fee back as one string, such as "overdue|10.00", so each check covers both.
    const auto state = [](const QString &id) {
        return sqlValue("select status || '|' || late_fee_amount from public.member_invoices "
                        "where id = $1::uuid",
                        {id.toUtf8()});
    };

    // 15 June 23:59:59 in New York is 16 June 03:59:59 UTC.
    runAt(t.associationId, "2031-06-16T03:59:59Z");
    // The last second of the fifth grace day still belongs to the grace period.
    EXPECT_EQ(state(unpaid), "unpaid|0.00");
    // With no grace days the contribution's deadline was the end of 10 June in New York, already
    // five days past.
    EXPECT_EQ(state(contribution), "overdue|0.00") << "no grace and no fee for contributions";
    // Midnight in New York, one second past the deadline: the base fee applies at once, with no
    // whole day to add yet.
    runAt(t.associationId, "2031-06-16T04:00:00Z");
    EXPECT_EQ(state(unpaid), "overdue|10.00");
    // A rejected payment is treated like an unpaid invoice.
    EXPECT_EQ(state(rejected), "overdue|10.00");
    // An invoice awaiting confirmation keeps its status, but its fee is still brought up to date.
    EXPECT_EQ(state(pending), "pending_confirmation|10.00");
    // A day later one whole day has passed since the deadline, which adds 0.20 to the 10.00.
    runAt(t.associationId, "2031-06-17T04:00:00Z");
    EXPECT_EQ(state(unpaid), "overdue|10.20");
    EXPECT_EQ(state(paid), "paid|3.00") << "paid invoices keep their status and fee";

    // Moving the due date past the run's instant has to take the invoice back: overdue returns to
    // unpaid and the fee drops to zero. The same instant is used again, so the date is the only
    // thing that changed.
    sqlValue("update public.member_invoices set due_date = '2031-07-20T12:00:00Z' where id = "
             "$1::uuid",
             {unpaid.toUtf8()});
    runAt(t.associationId, "2031-06-17T04:00:00Z");
    EXPECT_EQ(state(unpaid), "unpaid|0.00");
}

// Four sessions run the automation for the same association and instant while five assignments are
// due.
TEST(FinanceAutomation, RunsAtTheSameTimeIssueOneInvoicePerCycle) {
    const TestTenant t = createTenant();
    setZone(t.associationId, "UTC");
    for (int i = 0; i < 5; ++i)
        addDues(t.associationId, addMember(t.associationId).id, "2031-01-01T09:00:00Z");

    // PQexec takes no parameters, so the id is written into the statement itself.
    const QByteArray sql = "select kelmar.run_finance_automation_for('" + t.associationId.toUtf8() +
                           "', '2031-01-01T09:00:00Z')";
    std::vector<std::thread> runs;
    // Sized before any thread starts, so no element moves while threads write. Plain ints give
    // each thread its own memory location; the packed bits of a vector<bool> would be a data race.
    std::vector<int> ok(4, 0);
    for (int i = 0; i < 4; ++i)
        runs.emplace_back([&, i] {
            // A libpq connection can't be used by two threads at once, and the runs can overlap
            // only in sessions of their own.
            PGconn *c = PQconnectdb(adminConninfo().constData());
            PGresult *r = PQexec(c, sql.constData());
            ok[i] = PQresultStatus(r) == PGRES_TUPLES_OK;
            PQclear(r);
            PQfinish(c);
        });
    // The results may be read only after the joins.
    for (std::thread &r : runs)
        r.join();
    // Every run must succeed, including those that find the work already done; a unique violation
    // or a deadlock would show up as 0.
    EXPECT_EQ(ok, std::vector<int>(4, 1));
    // Invoices against distinct assignments: "6/5" would mean a cycle issued twice, "4/4" one that
    // was missed.
    EXPECT_EQ(sqlValue("select count(*) || '/' || count(distinct assignment_id) from "
                       "public.member_invoices where association_id = $1::uuid",
                       {t.associationId.toUtf8()}),
              "5/5");
}

// Twenty sessions insert with the same invoice number, which the database must replace with a
// different one for each row.
TEST(FinanceAutomation, ConcurrentInsertsGetDistinctNumbers) {
    const TestTenant t = createTenant();
    const QByteArray sql = "insert into public.member_invoices (association_id, member_id, "
                           "invoice_number) values ('" +
                           t.associationId.toUtf8() + "', '" + t.member.id.toUtf8() +
                           "', 'INV-1999-000001')";
    std::vector<std::thread> inserts;
    for (int i = 0; i < 20; ++i)
        inserts.emplace_back([&] {
            PGconn *c = PQconnectdb(adminConninfo().constData());
            // The result is dropped unchecked, since a failed insert shows below as a row count
            // under 20.
            PQclear(PQexec(c, sql.constData()));
            PQfinish(c);
        });
    for (std::thread &i : inserts)
        i.join();
    // Distinct numbers, rows, and whether no row kept the number it was given. Joined to text, the
    // boolean reads "true" and not "t".
    EXPECT_EQ(sqlValue("select count(distinct invoice_number) || '/' || count(*) || '/' || "
                       "bool_and(invoice_number <> 'INV-1999-000001') from public.member_invoices "
                       "where association_id = $1::uuid",
                       {t.associationId.toUtf8()}),
              "20/20/true");
}

// The table accepts a zone name that doesn't exist, so the automation has to cope with it. Start
// and expected invoice are the same as in the test with the zone set to UTC.
TEST(FinanceAutomation, UnknownZoneCountsInUtc) {
    const TestTenant t = createTenant();
    setZone(t.associationId, "Mars/Olympus");
    addDues(t.associationId, t.member.id, "2031-01-31T09:30:00Z");
    runAt(t.associationId, "2031-01-31T09:30:00Z");
    EXPECT_EQ(invoices(t.member.id),
              QStringList{"2031-01-31 09:30|2031-03-03 09:00|unpaid|25.00|0.00"});
}

TEST(FinanceAutomation, TheJobRunsItEveryMinuteForEachOpenAssociation) {
    // The job is only asked for its registered steps; the test runs the step's SQL itself.
    PgPool pool;
    PeriodicJob job(pool);
    registerJobSteps(job);
    const QList<PeriodicStep> steps = job.steps();
    const auto step = std::find_if(steps.begin(), steps.end(), [](const PeriodicStep &s) {
        return s.name == "finance_automation";
    });
    // This has to stop the test, because the iterator is dereferenced from here on.
    ASSERT_NE(step, steps.end());
    EXPECT_EQ(step->intervalMs, 60000);

    const TestTenant open = createTenant(), paused = createTenant();
    sqlValue("update public.associations set is_paused = true where id = $1::uuid",
             {paused.associationId.toUtf8()});
    const QStringList listed = [&] {
        QStringList ids;
        // The loop's reference to rows keeps the whole temporary result alive until the loop ends.
        for (const QStringList &row : adminSql(step->listSql).rows)
            ids << row.value(0);
        return ids;
    }();
    // Checks for membership and not for an exact list, since the database may hold associations
    // from other tests.
    EXPECT_TRUE(listed.contains(open.associationId));
    EXPECT_FALSE(listed.contains(paused.associationId));

    // Its statement, as the service role the job runs it as, at the server's now: a cycle that
    // began in the past is issued.
    addDues(open.associationId, open.member.id, "2020-01-01T09:00:00Z", "monthly", "5", "0");
    // The id replaces the placeholder as a quoted literal, because PostgreSQL takes parameters
    // only with a single statement and this one is sent between begin and commit. The replacement
    // works on a copy, so the step keeps its text.
    const QByteArray sql =
        QByteArray(step->sql).replace("$1", "'" + open.associationId.toUtf8() + "'");
    // The role set with "set local" ends at the commit, so the query for the invoices runs as the
    // admin role again.
    const SqlResult ran = adminSql("begin; set local role service_role; " + sql + "; commit;");
    EXPECT_TRUE(ran.ok) << ran.error.toStdString();
    // The first cycle dates from 2020, but one run still issues just one invoice.
    EXPECT_EQ(invoices(open.member.id).size(), 1);
}

// The dashboards' demo rows, run after the accounts inside a transaction that is rolled back:
// what each demo account's badges and "Pay Dues" mark read under its own row security.
#include "support/admin_sql.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// The seed scripts run inside one open transaction, and single figures are then read back as text
// under the identity of one demo account at a time. The scripts come from the program's Qt
// resources; valueAs takes on the account inside a savepoint and gives it up again before the next
// query. This relies on adminSql using the same connection for consecutive calls, because the
// transaction, the savepoint and the local role belong to a session. A test therefore has to send
// begin before its first valueAs, and its closing rollback removes the seeded rows.
QByteArray seedFile(const char *name) {
    QFile f(QStringLiteral(":/seed/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Runs one query as the account with this email and returns its first value as text. Claims and
// role last for that query only, so calls for different accounts can follow one another in the
// same transaction.
QString valueAs(const QByteArray &email, const QByteArray &sql) {
    adminSql("savepoint as_user");
    // Comes before the change of role, so that the lookup in auth.users still runs with the admin
    // connection's rights. The final true keeps the setting local to the transaction, which lets
    // the rollback to the savepoint undo it.
    adminSql("select set_config('request.jwt.claims', jsonb_build_object('role', "
             "'authenticated', 'sub', (select id from auth.users where email = $1))::text, true)",
             {email});
    adminSql("set local role authenticated");
    const SqlResult r = adminSql(sql);
    // Restores role and claims together, and also lifts the aborted state a failed query leaves
    // behind, in which PostgreSQL refuses further statements. For that reason the result is
    // checked only afterwards.
    adminSql("rollback to savepoint as_user");
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

} // namespace

TEST(DashboardsDemoSeed, EachDemoAccountHasThreeNoticesTwoMessagesAndTheRightInvoices) {
    ASSERT_TRUE(adminSql("begin").ok);
    // A transaction-local setting, so it has to follow begin, and it precedes the scripts so that
    // they can read it.
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    // demo_dashboards.sql runs twice, so the exact counts below also require that a repeat adds
    // nothing to them.
    for (const char *file :
         {"demo.sql", "demo_onboarding.sql", "demo_dashboards.sql", "demo_dashboards.sql"}) {
        const SqlResult r = adminSql(seedFile(file));
        ASSERT_TRUE(r.ok) << file << ": " << r.error.toStdString();
    }
    const struct {
        const char *email;
        const char *unpaid;
    } accounts[] = {{"admin@demo.kelmar.test", "0"},
                    {"treasurer@demo.kelmar.test", "1"},
                    {"secretary@demo.kelmar.test", "1"},
                    {"member@demo.kelmar.test", "0"}};
    for (const auto &a : accounts) {
        SCOPED_TRACE(a.email);
        EXPECT_EQ(valueAs(a.email, "select count(*) from public.notifications where user_id = "
                                   "auth.uid() and not is_read"),
                  "3");
        EXPECT_EQ(valueAs(a.email, "select count(*) from public.messages where receiver_id = "
                                   "auth.uid() and not is_read"),
                  "2");
        EXPECT_EQ(valueAs(a.email, "select count(*) from public.member_invoices where member_id = "
                                   "auth.uid() and status in ('unpaid', 'overdue')"),
                  a.unpaid);
    }
    // The balance rows reach the finance managers only: approved offline income and expenses.
    const struct {
        // The sums are compared as text, decimals included: 430 would not match 430.00.
        const char *email, *income, *expenses;
    } finance[] = {{"admin@demo.kelmar.test", "430.00", "165.25"},
                   {"treasurer@demo.kelmar.test", "430.00", "165.25"},
                   {"secretary@demo.kelmar.test", "", ""},
                   {"member@demo.kelmar.test", "", ""}};
    for (const auto &f : finance) {
        SCOPED_TRACE(f.email);
        // Over rows the account cannot see, sum() yields null and not 0, unlike the counts above.
        EXPECT_EQ(valueAs(f.email, "select sum(amount) from public.offline_payments where status = "
                                   "'approved'"),
                  QString::fromLatin1(f.income));
        EXPECT_EQ(valueAs(f.email, "select sum(amount) from public.expenses where status = "
                                   "'approved'"),
                  QString::fromLatin1(f.expenses));
    }
    // A lower bound needs a number: compared as text, "100" would sort before "24".
    EXPECT_GE(valueAs("secretary@demo.kelmar.test",
                      "select count(*) from public.activity_logs where entity_type in "
                      "('meeting', 'election')")
                  .toInt(),
              24);
    // The other association sees none of it.
    EXPECT_EQ(valueAs("other-admin@other.kelmar.test", "select count(*) from public.notifications"),
              "0");
    adminSql("rollback");
}

TEST(DashboardsDemoSeed, FinanceChartsHaveSevenMonthsOfApprovedExpensesAndOfflineIncome) {
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    for (const char *file : {"demo.sql", "demo_onboarding.sql", "demo_dashboards.sql",
                             "demo_dashboards2.sql", "demo_dashboards2.sql", "demo_finance.sql"}) {
        const SqlResult r = adminSql(seedFile(file));
        ASSERT_TRUE(r.ok) << file << ": " << r.error.toStdString();
    }
    // An approved record of each kind in each of the seven months ending with this one, none in
    // the future (demo_governance.sql posts them).
    for (const char *table : {"public.expenses", "public.offline_payments"}) {
        SCOPED_TRACE(table);
        // Two checks share one text: how many distinct months have a record, and whether none of
        // those records lies after now. In July the window opens on 1 January, six months back,
        // and counting both ends gives 7; a record dated ahead would turn the second half to
        // false.
        EXPECT_EQ(valueAs("treasurer@demo.kelmar.test",
                          QByteArray("select count(distinct date_trunc('month', reviewed_at)) || "
                                     "'/' || bool_and(reviewed_at <= now()) from ") +
                              table +
                              " where status = 'approved' and reviewed_at >= "
                              "date_trunc('month', now()) - interval '6 months'"),
                  "7/true");
    }
    // An aggregate over distinct values sorts them, so the list has a fixed order whatever order
    // the rows are in, and a fourth status would show up in it.
    EXPECT_EQ(valueAs("treasurer@demo.kelmar.test",
                      "select string_agg(distinct status, ',') from public.member_payments"),
              "approved,pending_confirmation,rejected");
    // The ledger is the finance managers' alone.
    EXPECT_EQ(
        valueAs("member@demo.kelmar.test", "select count(*) from public.finance_ledger_entries"),
        "0");
    // The query itself must succeed, as valueAs checks; it is the rows that are withheld, hence a
    // count of 0 and not an error.
    EXPECT_EQ(valueAs("other-admin@other.kelmar.test",
                      "select count(*) from public.finance_ledger_entries"),
              "0");
    adminSql("rollback");
}

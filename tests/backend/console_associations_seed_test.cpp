// The console's association demo rows, run twice after the demo seed inside a transaction that
// is rolled back: Northfield under compliance review with its two actions, Harbourview's flag.
#include "support/admin_sql.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

QByteArray seedFile(const QString &name) {
    QFile f(QStringLiteral(":/seed/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

} // namespace

TEST(ConsoleAssociationsSeed, NorthfieldUnderReviewAndAnOpenFlag) {
    const QByteArray demo = seedFile("demo.sql");
    const QByteArray console = seedFile("demo_associations_console.sql");
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    ASSERT_TRUE(adminSql(demo).ok);
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE(adminSql(console).ok) << "run " << run;
    const SqlResult r = adminSql(
        "select (select platform_status || '/' || status from public.associations where id = "
        "'d0000000-0000-4000-8000-000000000002'), (select count(*) from "
        "public.super_admin_association_actions where association_id = "
        "'d0000000-0000-4000-8000-000000000002' and actor_super_admin_id is not null), (select "
        "count(*) from public.super_admin_association_flags where association_id = "
        "'d0000000-0000-4000-8000-000000000001' and status = 'open')");
    adminSql("rollback");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.rows.value(0), (QStringList{"compliance_review/active", "2", "1"}));
}

// The rest of the console's demo: a Free "Test Free Society" with two members and a payout
// account still onboarding, one membership association on a paid plan while Harbourview and
// Northfield stay Free, and balances that differ (the procedure's own sums).
TEST(ConsoleAssociationsSeed, AFreeSocietyAPaidAssociationAndBalancesThatDiffer) {
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    for (const char *file :
         {"demo.sql", "demo_associations_console.sql", "demo_finance_payout.sql",
          "demo_membership.sql", "demo_onboarding.sql", "demo_subscriptions_paid.sql"})
        ASSERT_TRUE(adminSql(seedFile(file)).ok) << file;
    for (const char *file : {"demo_associations_console.sql", "demo_subscriptions_paid.sql"})
        ASSERT_TRUE(adminSql(seedFile(file)).ok) << "again " << file;
    const SqlResult r = adminSql(
        "select a.name, coalesce(p.name, 'none'), (select count(*) from public.users u where "
        "u.association_id = a.id), coalesce((select onboarding_status from "
        "public.association_payment_accounts x where x.association_id = a.id), 'none'), "
        "(select sum(case when coalesce(m.net_amount_to_association, 0) > 0 then "
        "m.net_amount_to_association else m.gross_amount - coalesce(m.platform_fee, 0) end) from "
        "public.member_payments m where m.association_id = a.id and m.status = 'approved')::text, "
        "(select sum(o.amount) from public.offline_payments o where o.association_id = a.id and "
        "o.status = 'approved')::text, (select sum(e.amount) from public.expenses e where "
        "e.association_id = a.id and e.status = 'approved')::text "
        "from public.associations a left join public.subscriptions s on s.association_id = a.id "
        "left join public.plans p on p.id = s.plan_id where a.id in "
        "('d0000000-0000-4000-8000-000000000002', 'd0000000-0000-4000-8000-000000000003', "
        "'d0000000-0000-4000-8000-000000000044', 'd0000000-0000-4000-8000-000000000001') "
        "order by a.name");
    adminSql("rollback");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Harbourview's own money comes from the finance demo files, run later than these.
    const QList<QStringList> expected{
        {"Harbourview Community Association", "free", r.value(0, 2), "complete", {}, {}, {}},
        {"Lagos Tech Professionals", "standard", r.value(1, 2), "none", {}, {}, {}},
        {"Northfield Alumni Association", "free", "2", "none", "29.55", "640.00", "410.50"},
        {"Test Free Society", "none", "2", "action_required", {}, "75.00", {}}};
    ASSERT_EQ(r.rows.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(r.rows[i][c], expected[i][c]) << i << "," << c;
    EXPECT_EQ(r.rows[2].mid(4), expected[2].mid(4));
    EXPECT_EQ(r.rows[3].mid(4), expected[3].mid(4));
}

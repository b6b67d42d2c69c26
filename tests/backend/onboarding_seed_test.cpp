// The onboarding part of the demo seed, run after demo.sql in a transaction that is rolled back.
#include "support/admin_sql.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// A resource that cannot be opened gives an empty array, the same as an empty file, so the test
// asserts that both scripts are non-empty before it sends them.
QByteArray seedFile(const QString &name) {
    QFile f(QStringLiteral(":/seed/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(OnboardingSeed, SubscribesBothDemoAssociationsToTheFreePlanOnce) {
    const QByteArray demo = seedFile("demo.sql");
    const QByteArray onboarding = seedFile("demo_onboarding.sql");
    ASSERT_FALSE(demo.isEmpty());
    ASSERT_FALSE(onboarding.isEmpty());
    ASSERT_TRUE(adminSql("begin").ok);
    // The last argument `true` keeps the setting local to the open transaction, so it ends with
    // the rollback.
    adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)");
    // Three parts joined by commas: each demo subscription as plan:limit in association order, one
    // demo user's survey answers, and how many of the four named plans exist.
    const QByteArray state =
        "select concat_ws(',', (select string_agg(p.name || ':' || s.member_limit, ' ' order by "
        "s.association_id) from public.subscriptions s join public.plans p on p.id = s.plan_id "
        "where s.association_id::text like 'd0000000-%'), (select count(*) from "
        "public.survey_responses where user_id = 'd0000000-0000-4000-8000-000000000101'), "
        "(select count(*) from public.plans where name in ('free', 'basic', 'standard', "
        "'premium')))";
    // The second pass replays both scripts over their own rows; a script that added rows again
    // would raise the counts.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const SqlResult a = adminSql(demo);
        ASSERT_TRUE(a.ok) << a.error.toStdString();
        const SqlResult b = adminSql(onboarding);
        ASSERT_TRUE(b.ok) << b.error.toStdString();
        EXPECT_EQ(adminSql(state).value(), "free:50 free:50,5,4");
    }
    adminSql("rollback");
}

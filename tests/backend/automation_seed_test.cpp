// The automation demo rows: loaded twice after demo.sql they are there once, the Harbourview
// roles read them and Northfield sees none.
#include "seed_fixture.h"

using namespace kelmar::test;

// The whole check runs inside one transaction on the admin session, opened by "begin" and undone
// by "rollback", so the seed rows are read before they are ever committed. Both scripts are loaded
// in two passes, then counts are compared first as admin and afterwards as single demo accounts.
TEST(AutomationSeed, LoadsTwiceAndStaysWithHarbourview) {
    const QByteArray demo = seedFile("demo.sql");
    const QByteArray automation = seedFile("demo_automation.sql");
    ASSERT_FALSE(automation.isEmpty());
    ASSERT_TRUE(adminSql("begin").ok);
    // The last argument of set_config makes the value local to the transaction, so it has to come
    // after "begin"; set before it, the value would be gone when the scripts run.
    adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)");
    for (int i = 0; i < 2; ++i) {
        const SqlResult d = adminSql(demo);
        ASSERT_TRUE(d.ok) << d.error.toStdString();
        const SqlResult a = adminSql(automation);
        ASSERT_TRUE(a.ok) << a.error.toStdString();
    }
    // Four counts are joined into one string: "1,2,10,5" means one disabled rule, two run logs and
    // ten delivery logs that show five different statuses. Rows doubled by the second pass would
    // raise the first three.
    const QByteArray state =
        "select concat_ws(',', "
        "(select count(*) from public.automation_rules where association_id = "
        "'d0000000-0000-4000-8000-000000000001' and not is_enabled), "
        "(select count(*) from public.automation_run_logs where association_id = "
        "'d0000000-0000-4000-8000-000000000001'), "
        "(select count(*) from public.notification_delivery_logs where association_id = "
        "'d0000000-0000-4000-8000-000000000001'), "
        "(select count(distinct status) from public.notification_delivery_logs where "
        "association_id = 'd0000000-0000-4000-8000-000000000001'))";
    EXPECT_EQ(adminSql(state).value(), "1,2,10,5");
    // In PostgreSQL now() stays at the start of the transaction, so slow loading does not shift
    // this age. A boolean comes back as "t".
    EXPECT_EQ(adminSql("select now() - last_seen between interval '44 days' and interval '46 "
                       "days' from public.users where email = 'member@demo.kelmar.test'")
                  .value(),
              "t");
    // No association filter here: the count is whatever the account itself may read.
    EXPECT_EQ(valueAs("treasurer@demo.kelmar.test",
                      "select count(*) from public.notification_delivery_logs"),
              "10");
    EXPECT_EQ(valueAs("member@demo.kelmar.test",
                      "select count(*) from public.notification_delivery_logs"),
              "0");
    EXPECT_EQ(valueAs("other-admin@other.kelmar.test",
                      "select count(*) from public.automation_run_logs where association_id = "
                      "'d0000000-0000-4000-8000-000000000001'"),
              "0");
    adminSql("rollback");
}

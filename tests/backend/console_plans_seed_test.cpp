// The console's plan demo rows, run twice after the seeds they build on inside a transaction that
// is rolled back: every plan has subscribers with the statuses the pages show, Harbourview and
// Northfield stay on Free, payments in three currencies, and campaign recipients that differ by
// consent.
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

TEST(ConsolePlansSeed, EveryPlanHasSubscribersAndCampaignsReachTheConsentingAdministrators) {
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    for (const char *name : {"demo.sql", "demo_membership.sql", "demo_onboarding.sql"}) {
        const SqlResult r = adminSql(seedFile(name));
        ASSERT_TRUE(r.ok) << name << " " << r.error.toStdString();
    }
    for (int run = 0; run < 2; ++run) {
        const SqlResult r = adminSql(seedFile("demo_plans_console.sql"));
        ASSERT_TRUE(r.ok) << "run " << run << " " << r.error.toStdString();
    }
    const SqlResult plans = adminSql(
        "select p.name, string_agg(s.status || '/' || s.billing_interval, ',' order by "
        "s.status, s.billing_interval) from public.subscriptions s join public.plans p on p.id = "
        "s.plan_id where s.association_id::text like 'd0000000-0000-4000-8000-0000000000%' group "
        "by p.name order by p.name");
    const SqlResult money = adminSql(
        "select string_agg(distinct currency || ':' || status, ',') from public.member_payments "
        "where id::text like 'd0000000-0000-4000-8000-0000000e5c%'");
    const SqlResult accounts = adminSql(
        "select count(*) filter (where payouts_enabled), count(*) filter (where not "
        "payouts_enabled) from public.association_payment_accounts where association_id::text like "
        "'d0000000-0000-4000-8000-0000000000%'");
    // The shared backend holds other tests' subscribers too: only the demo addresses count.
    const auto sent = [](const char *plan, const char *type) {
        const QByteArray subject = QByteArray("Demo ") + plan + " " + type;
        const SqlResult r = adminSql(
            QByteArray("select kelmar.super_admin_send_subscription_campaign("
                       "'d0000000-0000-4000-8000-000000000901', (select id from public.plans "
                       "where name = $1), $2, 'A message for the demo.', $3, null)"),
            {QByteArray(plan), subject, QByteArray(type)});
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return adminSql("select count(*) from kelmar_meta.mail_outbox where subject = $1 and "
                        "to_email like '%@plans.demo.kelmar.test'",
                        {subject})
            .value();
    };
    const QStringList recipients{sent("standard", "reminder"), sent("standard", "promotion"),
                                 sent("premium", "reminder"), sent("premium", "promotion"),
                                 sent("basic", "promotion")};
    adminSql("rollback");
    ASSERT_TRUE(plans.ok) << plans.error.toStdString();
    EXPECT_EQ(plans.rows,
              (QList<QStringList>{{"basic", "active/monthly,active/yearly,past_due/monthly"},
                                  {"free", "active/monthly,active/monthly,active/"
                                           "monthly,active/monthly"},
                                  {"premium", "active/monthly,active/yearly"},
                                  {"standard", "active/monthly,active/monthly,"
                                               "cancelled/yearly"}}));
    EXPECT_EQ(money.value(), "GBP:approved,NGN:approved,NGN:pending_confirmation,USD:approved,"
                             "USD:initiated");
    EXPECT_EQ(accounts.rows.value(0), (QStringList{"1", "1"}));
    // Standard: Lagos and Metro (Green Valley's subscription is cancelled); premium's Lakeside
    // administrator turned e-mail off but asked for newsletters; nobody on Basic did.
    EXPECT_EQ(recipients, (QStringList{"2", "2", "1", "1", "0"}));
}

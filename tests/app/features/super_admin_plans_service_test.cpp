// The plan and platform finance services on the shared backend: staff read the portfolio and
// the snapshot and change a plan and mail a campaign through the server functions (the server's
// refusal reaches the caller as the function's message); an association administrator's reads
// hold only its own billing rows.
#include "app/core/shell_session_fixture.h"

#include "features/super_admin/admins/super_admin_directory_service.h"
#include "features/super_admin/plans/super_admin_plan_service.h"
#include "features/super_admin/platform_finance/platform_finance_service.h"

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::super_admin;
using namespace kelmar::test;

namespace {

// Inserts a plan of its own and returns the id by which the tests pick it out of a database that
// also holds other plans. unique() keeps the name from clashing when the test runs again. The
// monthly price of 29 and the yearly one of 19.92 differ, so a later figure shows which of them it
// was built from.
QString makePlan() {
    const SqlResult r = adminSql(
        "insert into public.plans (name, display_name, tier, member_limit, price, price_yearly, "
        "features) values ($1, 'Service plan', 4, 500, 29, 19.92, '[\"Dues\"]') returning id",
        {unique("service-plan").toUtf8()});
    // A fatal ASSERT needs a void function, so the failure is recorded here without ending the
    // helper, and the server's error text goes into the report.
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// Gives an association a yearly subscription to the plan in the given status, so its monthly worth
// comes from 19.92 and not from 29. A failed ASSERT leaves this helper only; the calling test runs
// on.
void subscribeTo(const QString &associationId, const QString &planId, const char *status) {
    const SqlResult r = adminSql("insert into public.subscriptions (association_id, plan_id, "
                                 "status, billing_interval) values ($1::uuid, $2::uuid, $3, "
                                 "'yearly')",
                                 {associationId.toUtf8(), planId.toUtf8(), QByteArray(status)});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

} // namespace

TEST(ConsolePlanService, StaffReadTheWholePlatformAndWriteThroughTheFunctions) {
    const QString planId = makePlan();
    const TestTenant active = createTenant();
    const TestTenant lapsed = createTenant();
    // Two associations share one plan and differ only in status, which lets the totals and the
    // active figures come out differently below.
    subscribeTo(active.associationId, planId, "active");
    subscribeTo(lapsed.associationId, planId, "past_due");
    ShellSession session;
    session.signIn(createStaff());
    const SuperAdminPlanService service;

    const SuperAdminPlansOverview overview = await(service.fetchPortfolioOverview());
    // The portfolio holds the plans of the whole platform, so the test's plan is found by its id
    // and not by position or by the length of the list.
    const auto mine = std::find_if(overview.portfolios.begin(), overview.portfolios.end(),
                                   [&](const auto &p) { return p.plan.id == planId; });
    ASSERT_NE(mine, overview.portfolios.end());
    // Both subscriptions count towards the total, but the past_due one adds nothing to the active
    // count or to the money: 1 x 19.92 and not 2 x 19.92.
    EXPECT_EQ(mine->totalAssociations(), 2);
    EXPECT_EQ(mine->activeAssociations, 1);
    EXPECT_DOUBLE_EQ(mine->monthlyValue, 19.92);
    const QList<SuperAdminPlanRecord> plans = await(service.fetchPlans());
    // Compares neighbours from the second plan on. Equal tiers may follow each other, since other
    // plans can share tier 4.
    for (int i = 1; i < plans.size(); ++i)
        EXPECT_GE(plans[i - 1].tier, plans[i].tier) << "highest tier first";

    // Both rates move, 29 to 31 and 19.92 to 24.5, which is what later lets the finance snapshot
    // tell the sold rate from the current one.
    await(service.updatePlan(
        *std::find_if(plans.begin(), plans.end(), [&](const auto &p) { return p.id == planId; }),
        "Renamed", 900, 31, 24.5, true, {"Dues", "Votes"}));
    // The change is checked on a fresh read, because the record handed to updatePlan still holds
    // the old values.
    const QList<SuperAdminPlanRecord> after = await(service.fetchPlans());
    const auto renamed =
        std::find_if(after.begin(), after.end(), [&](const auto &p) { return p.id == planId; });
    ASSERT_NE(renamed, after.end());
    EXPECT_EQ(renamed->displayName, "Renamed");
    EXPECT_EQ(renamed->features, (QStringList{"Dues", "Votes"}));
    // The price of -3 is the value under test. ADD_FAILURE does not throw, so a call that wrongly
    // succeeds is reported and never reaches the handler.
    try {
        await(service.updatePlan(*renamed, "Renamed", 900, -3, 24.5, true, {"Dues"}));
        ADD_FAILURE() << "a negative price was accepted";
    } catch (const SuperAdminStateError &e) {
        EXPECT_EQ(e.message(),
                  "The monthly price must be a non-negative amount with at most two decimals.");
    }
    // The plan has two subscribers; the last argument narrows the campaign to one of them, and the
    // returned number is the count of those reached.
    EXPECT_EQ(await(service.sendSubscriptionCampaign(planId, "Renewal", "Your renewal is near.",
                                                     "reminder", active.associationId)),
              1);

    // Read after the plan update on purpose: the plan now costs 24.5 a month when billed yearly,
    // while the subscription dates from before.
    const PlatformFinanceSnapshot snapshot = await(PlatformFinanceService().fetchSnapshot());
    const auto revenue = std::find_if(snapshot.plans.begin(), snapshot.plans.end(),
                                      [&](const auto &p) { return p.plan.id == planId; });
    ASSERT_NE(revenue, snapshot.plans.end());
    EXPECT_EQ(revenue->activeAssociations, 1);
    // Bought before the change: the subscription brings the rate it was sold at.
    EXPECT_DOUBLE_EQ(revenue->monthlyValue, 19.92);
}

// Both associations hold an active subscription to the same plan, so a row leaking from the other
// one would turn up right beside the administrator's own.
TEST(ConsolePlanService, AnAssociationAdministratorSeesOnlyItsOwnRowsAndCannotWrite) {
    const QString planId = makePlan();
    const TestTenant own = createTenant();
    const TestTenant other = createTenant();
    subscribeTo(own.associationId, planId, "active");
    subscribeTo(other.associationId, planId, "active");
    ShellSession session;
    session.signIn(own.admin);
    const SuperAdminPlanService service;
    const SuperAdminPlansOverview overview = await(service.fetchPortfolioOverview());
    // The portfolio may list further plans, so the check is limited to associations under the
    // test's plan: each of those has to be the administrator's own.
    for (const SuperAdminPlanPortfolio &p : overview.portfolios) {
        for (const SuperAdminPlanAssociation &a : p.associations) {
            if (p.plan.id == planId) {
                EXPECT_EQ(a.id, own.associationId);
            }
        }
    }
    const PlatformFinanceSnapshot snapshot = await(PlatformFinanceService().fetchSnapshot());
    // The administrator's association has one active subscription; a 2 here would mean that the
    // other association's was counted too.
    EXPECT_LE(snapshot.activeSubscriptions, 1);
    // No association is named, so the campaign is meant for the plan's subscribers at large. The
    // refusal has to arrive as SuperAdminStateError, the type callers handle.
    EXPECT_THROW(
        await(service.sendSubscriptionCampaign(planId, "Hello", "A message for all.", "reminder")),
        SuperAdminStateError);
}

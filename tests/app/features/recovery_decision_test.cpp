// The recovery center's decision table: which restore paths open, the target plan, the member
// pressure and the two texts, and the values a restore sends on each path.
#include "features/billing/models/plan_pricing.h"
#include "features/inactive_association/services/inactive_association_service.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using kelmar::AssociationSubscriptionModel;
using kelmar::BillingDashboardData;
using kelmar::BillingInterval;
using kelmar::InactiveAssociationData;
using kelmar::InactiveAssociationException;
using kelmar::InactiveAssociationService;
using kelmar::SubscriptionPlanModel;

namespace {

// Fixed so that every relative date is exact: two days back is 29 Jan 2026, and one month on runs
// past the end of February.
const QDateTime kNow(QDate(2026, 1, 31), QTime(12, 0), Qt::LocalTime);

SubscriptionPlanModel plan(const char *id, const char *display, int tier, int limit, double price,
                           double yearly = 0) {
    SubscriptionPlanModel p;
    p.id = QString::fromLatin1(id);
    p.name = p.id;
    p.displayName = QString::fromLatin1(display);
    p.tier = tier;
    p.memberLimit = limit;
    p.price = price;
    p.priceYearly = yearly;
    p.features = {QStringLiteral("f1")};
    return p;
}

// Inputs come first and expected results start at reactivate. The rows are filled by position, so
// a new or moved field shifts the values in every initializer below.
struct Case {
    const char *name;
    const char *currentPlan;
    const char *status;
    int active;
    const char *pendingPlan = "";
    int pendingDays = 0;   // effective time relative to now, in days; 0: none
    int periodEndDays = 0; // 0: none
    // Expected openings of the three restore paths: direct, scheduled plan and Free. More than one
    // can be true, as in FreeAtLimit.
    bool reactivate, scheduled, free;
    const char *target;
    // Active members beyond the target plan's limit, 0 when they fit.
    int above;
    int summaryRule; // 1-4
    int messageRule; // 1-6
};

// Test names read as the case's name rather than its bytes.
void PrintTo(const Case &c, std::ostream *os) {
    *os << c.name;
}

// Turns a case's inputs into billing data over three fixed plans with limits of 25, 100 and 999999
// members. The expected fields of the case are not read, so they can't influence the result under
// test.
BillingDashboardData billingFor(const Case &c) {
    BillingDashboardData b;
    b.plans = {plan("free", "Free", 0, 25, 0), plan("basic", "Basic", 1, 100, 9, 7.5),
               plan("premium", "Premium", 3, 999999, 59, 49.92)};
    b.activeMemberCount = c.active;
    AssociationSubscriptionModel s;
    s.id = QStringLiteral("sub-1");
    s.planId = QString::fromLatin1(c.currentPlan);
    s.status = QString::fromLatin1(c.status);
    // Looks the plan up in b.plans, so the list must be filled before this line.
    s.plan = b.planById(s.planId);
    s.pendingPlanId = QString::fromLatin1(c.pendingPlan);
    // Zero days leaves the date unset, so a case can't describe a change that is due exactly at
    // kNow.
    if (c.pendingDays)
        s.pendingEffectiveAt = kNow.addDays(c.pendingDays);
    if (c.periodEndDays)
        s.currentPeriodEndsAt = kNow.addDays(c.periodEndDays);
    b.subscription = s;
    return b;
}

// The inputs are deliberately untidy: the role has outer spaces and capitals yet must count as
// administrator, and the context's name differs from the row's so that the table can check that
// "Acme" from the row wins.
InactiveAssociationData build(const Case &c) {
    InactiveAssociationService::Context ctx{"u1",        "a1", "Ctx Name", "Ada L", " Assoc_Admin ",
                                            std::nullopt};
    return InactiveAssociationService::buildData(
        ctx, billingFor(c), QJsonObject{{"name", "Acme"}, {"status", "inactive"}}, kNow);
}

// In the order of summaryRule, which counts from 1, so the test subtracts 1 to index it.
// Reordering the entries breaks the cases without any compile error.
const QStringList kSummaryStarts{"A scheduled move to ", "The subscription ended",
                                 "The paid cycle expired.", "Your association is temporarily"};
// In the order of messageRule, also counted from 1. Rules 5 and 6 differ in the cases by the
// current plan alone: 26 members on a cancelled Free plan give 5, the same number on a cancelled
// Basic plan give 6.
const QStringList kMessageStarts{"Everything needed",       "The workspace is ready",
                                 "You are back within",     "Your next eligible plan",
                                 "Choose the fastest path", "A higher plan will reopen"};

class RecoveryDecision : public testing::TestWithParam<Case> {};

TEST_P(RecoveryDecision, PathsTargetAndTexts) {
    const Case &c = GetParam();
    const InactiveAssociationData d = build(c);
    EXPECT_EQ(d.canReactivateDirectly, c.reactivate);
    EXPECT_EQ(d.canApplyScheduledPlan, c.scheduled);
    EXPECT_EQ(d.canRestoreOnFree, c.free);
    EXPECT_EQ(d.targetPlan.id, QString::fromLatin1(c.target));
    EXPECT_EQ(d.membersAboveLimit, c.above);
    EXPECT_TRUE(d.recoverySummary.startsWith(kSummaryStarts[c.summaryRule - 1]))
        << d.recoverySummary.toStdString();
    EXPECT_TRUE(d.primaryMessage.startsWith(kMessageStarts[c.messageRule - 1]))
        << d.primaryMessage.toStdString();
    EXPECT_TRUE(d.isAdmin);
    EXPECT_EQ(d.associationName, "Acme");
}

// Limits are inclusive: 25 members fit Free, 26 are one above it. A due scheduled move makes the
// pending plan the target, so 120 members against Basic's 100 leave 20 above; the same move five
// days ahead keeps Premium as target and opens the direct path. An expired period or a status such
// as past_due falls back to Free, hence 60 - 25 = 35 and 120 - 25 = 95. Case names become test
// names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, RecoveryDecision,
    testing::Values(
        // Free plan at exactly its limit: direct and Free both open; target Free; path 1.
        Case{"FreeAtLimit", "free", "active", 25, "", 0, 0, true, false, true, "free", 0, 4, 1},
        Case{"CancelledOverFree", "basic", "cancelled", 26, "", 0, 0, false, false, false, "free",
             1, 2, 6},
        Case{"CancelledOnFreeOver", "free", "cancelled", 26, "", 0, 0, false, false, false, "free",
             1, 2, 5},
        Case{"PaidExpiredFits", "basic", "active", 20, "", 0, -1, false, false, true, "free", 0, 3,
             3},
        Case{"PaidExpiredOver", "basic", "active", 60, "", 0, -1, false, false, false, "free", 35,
             3, 6},
        Case{"ScheduledDueFits", "premium", "active", 80, "basic", -2, 0, false, true, false,
             "basic", 0, 1, 2},
        Case{"ScheduledDueOver", "premium", "active", 120, "basic", -2, 0, false, false, false,
             "basic", 20, 1, 4},
        Case{"ScheduledInFuture", "premium", "active", 120, "basic", 5, 0, true, false, false,
             "premium", 0, 1, 1},
        Case{"UnlimitedTarget", "premium", "active", 5000, "", 0, 0, true, false, false, "premium",
             0, 4, 1},
        Case{"InactiveStatusOverBasic", "basic", "past_due", 120, "", 0, 0, false, false, false,
             "free", 95, 4, 6}),
    [](const testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(RecoveryDecisionTexts, ExactTexts) {
    Case c{"", "basic", "cancelled", 26, "", 0, 0, false, false, false, "free", 1, 2, 6};
    const InactiveAssociationData d = build(c);
    EXPECT_EQ(d.recoverySummary,
              "The subscription ended and Kelmar protected the workspace because "
              "26 active members could not fit inside the Free limit.");
    // The due date in the text is kNow minus two days. The limit quoted is that of the pending
    // Basic plan, not of the current Premium one.
    Case s{"", "premium", "active", 120, "basic", -2, 0, false, false, false, "basic", 20, 1, 4};
    const InactiveAssociationData ds = build(s);
    EXPECT_EQ(ds.recoverySummary, "A scheduled move to Basic was due on 29 Jan 2026. Reduce "
                                  "active members to up to 100 members or upgrade above that "
                                  "limit to restore full access.");
    EXPECT_EQ(ds.primaryMessage,
              "Your next eligible plan is Basic, but the workspace still has "
              "120 active members. Trim the roster or upgrade above that limit.");
}

TEST(RecoveryDecisionTexts, NoFreePlanFailsAndMissingRowFallsBack) {
    Case c{"", "basic", "active", 1, "", 0, 0, true, false, false, "basic", 0, 4, 1};
    BillingDashboardData b = billingFor(c);
    InactiveAssociationService::Context ctx{"u1", "a1", "Ctx Name", "", "member", std::nullopt};
    // Without an association row the name comes from the context and the status defaults to
    // "inactive".
    const auto d = InactiveAssociationService::buildData(ctx, b, std::nullopt, kNow);
    EXPECT_EQ(d.associationName, "Ctx Name");
    EXPECT_EQ(d.associationStatus, "inactive");
    EXPECT_FALSE(d.isAdmin);
    // Free is the first plan in billingFor. Without it buildData throws, even though one member on
    // an active Basic plan would need no move to Free.
    b.plans.removeFirst();
    EXPECT_THROW(InactiveAssociationService::buildData(ctx, b, std::nullopt, kNow),
                 InactiveAssociationException);
}

TEST(RecoveryDates, RenewalFormatAndAmounts) {
    using S = InactiveAssociationService;
    // A day the next month lacks rolls over into the month after: 31 Jan becomes "31 Feb", three
    // days past the 28th, so 3 Mar. QDate::addMonths would stop at 28 Feb instead. The time of day
    // is dropped to midnight.
    EXPECT_EQ(
        S::renewalDateFor(QDateTime(QDate(2026, 1, 31), QTime(15, 0)), BillingInterval::monthly),
        QDateTime(QDate(2026, 3, 3), QTime(0, 0)));
    // In a leap year February has 29 days, so the same start overflows by two days, to 2 Mar.
    EXPECT_EQ(
        S::renewalDateFor(QDateTime(QDate(2028, 1, 31), QTime(15, 0)), BillingInterval::monthly),
        QDateTime(QDate(2028, 3, 2), QTime(0, 0)));
    // 29 Feb 2029 doesn't exist, so the yearly renewal rolls over by one day to 1 Mar.
    EXPECT_EQ(
        S::renewalDateFor(QDateTime(QDate(2028, 2, 29), QTime(1, 0)), BillingInterval::yearly),
        QDateTime(QDate(2029, 3, 1), QTime(0, 0)));
    EXPECT_EQ(
        S::renewalDateFor(QDateTime(QDate(2026, 12, 15), QTime(1, 0)), BillingInterval::monthly),
        QDateTime(QDate(2027, 1, 15), QTime(0, 0)));
    EXPECT_EQ(S::formatDate(QDateTime(QDate(2026, 3, 3), QTime(0, 0))), "3 Mar 2026");
    // The date is printed in the value's own time zone. Converted to local time first, 23:30 UTC
    // would read 4 Mar on a machine east of UTC.
    EXPECT_EQ(S::formatDate(QDateTime(QDate(2026, 3, 3), QTime(23, 30), Qt::UTC)), "3 Mar 2026");
    EXPECT_EQ(amountDisplay(BillingInterval::monthly, 29), "$29/month");
    // amountDisplay takes the total for the interval, so the monthly rate is multiplied by 12
    // beforehand. Whole amounts show no decimals, others show two.
    EXPECT_EQ(amountDisplay(BillingInterval::yearly, 7.5 * 12), "$90/year");
    EXPECT_EQ(amountDisplay(BillingInterval::yearly, 19.92 * 12), "$239.04/year");
    EXPECT_EQ(amountDisplay(BillingInterval::monthly, 0), "Free");
    // With no yearly price the monthly one is used for twelve months: 29 * 12 = 348.
    EXPECT_EQ(planAmount(plan("x", "X", 1, 5, 29, 0), BillingInterval::yearly), 348);
}

TEST(RecoveryRestore, PathValues) {
    using S = InactiveAssociationService;
    // Path 1: nothing written to the subscription.
    Case one{"", "free", "active", 25, "", 0, 0, true, false, true, "free", 0, 4, 1};
    const auto p1 = S::planRestore(build(one), kNow);
    EXPECT_EQ(p1.path, 1);
    // The key must be present with an explicit null. QJsonObject::value gives Undefined for a
    // missing key, and isNull() is false for that; the same holds for the two email fields below.
    EXPECT_TRUE(p1.requestBody.value("subscription").isNull());
    EXPECT_EQ(p1.eventKind, "inactive_reactivated");
    EXPECT_TRUE(p1.emailBody.value("oldPlanName").isNull());
    EXPECT_TRUE(p1.emailBody.value("gatewayReference").isNull());
    EXPECT_EQ(p1.message, "Acme is active again on the Free plan.");
    EXPECT_EQ(p1.activitySummary, "Ada L reactivated the association workspace on the Free plan.");

    // Path 3: Kelmar, monthly, cleared metadata.
    Case three{"", "basic", "cancelled", 20, "", 0, 0, false, false, true, "free", 0, 2, 3};
    const auto p3 = S::planRestore(build(three), kNow);
    EXPECT_EQ(p3.path, 3);
    const QJsonObject sub = p3.requestBody.value("subscription").toObject();
    EXPECT_EQ(sub.value("payment_provider"), "Kelmar");
    EXPECT_EQ(sub.value("billing_interval"), "monthly");
    EXPECT_EQ(sub.value("gateway_metadata").toObject(), QJsonObject{});
    EXPECT_EQ(sub.value("plan_id"), "free");
    // One month from 31 Jan 2026 by the rollover rule, written as local midnight with no zone
    // suffix.
    EXPECT_EQ(sub.value("current_period_ends_at"), "2026-03-03T00:00:00.000");
    EXPECT_EQ(p3.emailBody.value("amountDisplay"), "Free");
    EXPECT_EQ(p3.emailBody.value("oldPlanName"), "Basic");
    const QJsonObject event = p3.requestBody.value("event").toObject();
    EXPECT_EQ(event.value("event_type"), "inactive_recovered");
    EXPECT_EQ(event.value("payment_provider"), "Kelmar");
    EXPECT_EQ(event.value("metadata").toObject().value("restored_from_inactive"), true);

    // Path 2: the pending interval, amount display of the plan.
    Case two{"", "premium", "active", 80, "basic", -2, 0, false, true, false, "basic", 0, 1, 2};
    InactiveAssociationData d2 = build(two);
    // Case has no field for the pending interval, so it is set on the built data. Path 2 bills by
    // this interval: Basic at 7.5 for twelve months gives 90, both in the mail text and in the
    // event.
    d2.billing.subscription.pendingBillingInterval = BillingInterval::yearly;
    const auto p2 = S::planRestore(d2, kNow);
    EXPECT_EQ(p2.path, 2);
    EXPECT_EQ(p2.emailBody.value("amountDisplay"), "$90/year");
    EXPECT_EQ(p2.requestBody.value("event").toObject().value("amount").toDouble(), 90);
    EXPECT_EQ(p2.message, "Acme is active again on the Basic plan.");

    Case none{"", "basic", "cancelled", 26, "", 0, 0, false, false, false, "free", 1, 2, 6};
    // 26 members are one too many for Free, the subscription is cancelled and no move is
    // scheduled, so no path is open and planRestore throws instead of returning an empty plan.
    EXPECT_THROW(S::planRestore(build(none), kNow), InactiveAssociationException);
}

} // namespace

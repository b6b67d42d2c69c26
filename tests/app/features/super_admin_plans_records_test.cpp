// The console's plan and platform finance records on fixture rows: the plan reader, the
// portfolio's current-subscription rule and placement, the functions' reply rules, the finance
// snapshot's counting, the finance page's formats and ledger filter, and one fixture read by the
// dashboard figures, the associations center, the portfolio and the finance snapshot, which
// all give the same figures.
#include "features/super_admin/associations/super_admin_association_models.h"
#include "features/super_admin/dashboard/super_admin_dashboard_metrics.h"
#include "features/super_admin/plans/super_admin_plan_models.h"
#include "features/super_admin/plans/super_admin_plan_service.h"
#include "features/super_admin/platform_finance/platform_finance_models.h"
#include "features/super_admin/platform_finance/platform_finance_operations_page.h"

#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

using namespace kelmar::super_admin;

namespace {

// Taking QJsonObject items lets each inner brace list become a row object, so a test can write a
// table of rows in place. Order is kept, which the tie and newest-row checks depend on.
QJsonArray rows(std::initializer_list<QJsonObject> list) {
    QJsonArray out;
    for (const QJsonObject &o : list)
        out.append(o);
    return out;
}

// The name also serves as display name, and member limit, active flag and features are fixed
// because no sum here uses them. Both prices are per month: yearly is the monthly rate under
// yearly billing, so an annual standard subscription is worth 19.92 a month.
QJsonObject planRow(const char *id, const char *name, double price, double yearly, int tier) {
    return {{"id", id},
            {"name", name},
            {"display_name", name},
            {"tier", tier},
            {"member_limit", 100},
            {"price", price},
            {"price_yearly", yearly},
            {"is_active", true},
            {"features", QJsonArray{"A"}}};
}

// Passes the rows through the real reader, so the portfolio and finance tests work on records as
// fromMap builds them, in the order given.
QList<SuperAdminPlanRecord> plansOf(const QJsonArray &planRows) {
    QList<SuperAdminPlanRecord> out;
    for (const QJsonValue &v : planRows)
        out << SuperAdminPlanRecord::fromMap(v.toObject());
    return out;
}

QJsonObject association(const char *id, const char *name = "Assoc") {
    return {{"id", id}, {"name", name}};
}

// Every row built with the defaults carries the same updated_at. Two such rows for one association
// would tie and the first would win, so a test about which row is current must pass its own dates.
QJsonObject subscription(const char *association, const char *plan, const char *status = "active",
                         const char *interval = "monthly",
                         const char *updated = "2026-01-01T00:00:00Z") {
    return {{"association_id", association},
            {"plan_id", plan},
            {"status", status},
            {"billing_interval", interval},
            {"updated_at", updated}};
}

// Returns a reference into the overview, so the overview must outlive it.
const SuperAdminPlanPortfolio &portfolio(const SuperAdminPlansOverview &o, const char *planId) {
    for (const SuperAdminPlanPortfolio &p : o.portfolios)
        if (p.plan.id == QLatin1String(planId))
            return p;
    // A static record keeps the returned reference valid when the plan is absent. ADD_FAILURE
    // doesn't stop the test, so the caller goes on to read this empty portfolio.
    static const SuperAdminPlanPortfolio none;
    ADD_FAILURE() << "no portfolio " << planId;
    return none;
}

// The free plan is stored as " FREE " on purpose: associations can land on it only if the name is
// matched without blanks or capitals. The finance test also reads its plans by position in this
// order: 0 premium, 1 standard, 2 free.
const QJsonArray kPlans =
    rows({planRow("premium", "premium", 59, 49.92, 3),
          planRow("standard", "standard", 29, 19.92, 2), planRow("free", " FREE ", 0, 0, 0)});

} // namespace

TEST(ConsolePlanRecords, ThePlanReaderAsATable) {
    // Tier and price arrive as text here while member limit and yearly price are numbers; both
    // forms must read to the same types.
    const SuperAdminPlanRecord full = SuperAdminPlanRecord::fromMap(
        {{"id", "p1"},
         {"name", " basic "},
         {"display_name", "Basic"},
         {"tier", "2"},
         {"member_limit", 150},
         {"price", "12.5"},
         {"price_yearly", 9.99},
         {"is_active", true},
         {"features", QJsonArray{"Dues", "   ", "Votes ", QJsonValue(), 7}}});
    EXPECT_EQ(full.name, " basic ") << "the key is kept as stored";
    EXPECT_EQ(full.tier, 2);
    EXPECT_EQ(full.memberLimit, 150);
    EXPECT_DOUBLE_EQ(full.monthlyPrice, 12.5);
    EXPECT_DOUBLE_EQ(full.yearlyMonthlyPrice, 9.99);
    EXPECT_TRUE(full.isActive);
    // Five entries go in and three come out: the blank one and the null are dropped, 7 becomes
    // text, and "Votes " keeps its trailing blank because blanks only decide whether an entry is
    // dropped.
    EXPECT_EQ(full.features, (QStringList{"Dues", "Votes ", "7"}));
    EXPECT_FALSE(full.isFree());

    // A row with no keys must still give a usable record: empty id, zero numbers, inactive, no
    // features.
    const SuperAdminPlanRecord empty = SuperAdminPlanRecord::fromMap({});
    EXPECT_EQ(empty.id, "");
    EXPECT_EQ(empty.tier, 0);
    EXPECT_EQ(empty.memberLimit, 0);
    EXPECT_EQ(empty.monthlyPrice, 0);
    EXPECT_FALSE(empty.isActive);
    EXPECT_TRUE(empty.features.isEmpty());

    // Each row holds only the keys under test, so every other column is the reader's default. A
    // value of the wrong type falls back to that default: tier 2.5 reads as 0, not 2, and only a
    // JSON true makes a plan active. Being free goes by the trimmed, case-blind name and never by
    // price, so "starter" at 0 is not free.
    const struct {
        const char *what;
        QJsonObject row;
        bool active;
        int tier;
        double price;
        bool free;
        int features;
    } cases[] = {
        {"is_active as text", {{"is_active", "true"}}, false, 0, 0, false, 0},
        {"is_active null", {{"is_active", QJsonValue()}}, false, 0, 0, false, 0},
        {"tier not an integer", {{"tier", 2.5}}, false, 0, 0, false, 0},
        {"tier as letters", {{"tier", "high"}}, false, 0, 0, false, 0},
        {"price not a number", {{"price", "ten"}}, false, 0, 0, false, 0},
        {"free in capitals with blanks", {{"name", "  FREE "}}, false, 0, 0, true, 0},
        {"price 0 under another name", {{"name", "starter"}, {"price", 0}}, false, 0, 0, false, 0},
        {"features as text", {{"features", "Dues"}}, false, 0, 0, false, 0},
        {"features as a number", {{"features", 3}}, false, 0, 0, false, 0},
    };
    for (const auto &c : cases) {
        const SuperAdminPlanRecord r = SuperAdminPlanRecord::fromMap(c.row);
        EXPECT_EQ(r.isActive, c.active) << c.what;
        EXPECT_EQ(r.tier, c.tier) << c.what;
        EXPECT_EQ(r.monthlyPrice, c.price) << c.what;
        EXPECT_EQ(r.isFree(), c.free) << c.what;
        EXPECT_EQ(r.features.size(), c.features) << c.what;
    }
}

TEST(ConsolePlanRecords, TheCurrentSubscriptionIsTheNewestByUpdatedOrCreated) {
    using plan_read::subscriptionIsNewer;
    // The date that counts is updated_at, or created_at when there is no updated_at. The first
    // argument is the candidate and the second the row held so far.
    const QJsonObject updatedJan{{"updated_at", "2026-01-10T00:00:00Z"}};
    const QJsonObject createdFeb{{"created_at", "2026-02-01T00:00:00Z"}};
    const QJsonObject createdJan5{{"created_at", "2026-01-05T00:00:00Z"}};
    const QJsonObject undated{{"updated_at", "soon"}};
    EXPECT_TRUE(subscriptionIsNewer(createdFeb, updatedJan));
    EXPECT_FALSE(subscriptionIsNewer(createdJan5, updatedJan));
    EXPECT_FALSE(subscriptionIsNewer(updatedJan, updatedJan)) << "equal dates keep the first";
    // Text that is no date makes a row undated. An undated row never replaces another, and any
    // dated row replaces it.
    EXPECT_FALSE(subscriptionIsNewer(undated, updatedJan));
    EXPECT_TRUE(subscriptionIsNewer(updatedJan, undated));
    EXPECT_FALSE(subscriptionIsNewer(undated, undated));

    // Read order is newest updated first, but a later row may still win by its date.
    const QHash<QString, QJsonObject> current = plan_read::currentSubscriptions(rows({
        subscription("a", "standard", "active", "monthly", "2026-01-10T00:00:00Z"),
        {{"association_id", " a "}, {"plan_id", "premium"}, {"created_at", "2026-02-01T00:00:00Z"}},
        subscription("b", "standard", "active", "monthly", "2026-01-10T00:00:00Z"),
        subscription("b", "premium", "active", "monthly", "2026-01-10T00:00:00Z"),
        subscription("", "premium"),
    }));
    // Five rows give two entries: " a " is trimmed and joins "a", and the row with an empty
    // association id is dropped.
    EXPECT_EQ(current.size(), 2);
    // The second row for a wins on its created_at of 1 February against an updated_at of 10
    // January, although it comes later in the list.
    EXPECT_EQ(current.value("a").value("plan_id"), "premium");
    // Both rows for b carry the same date, so the one read first stays.
    EXPECT_EQ(current.value("b").value("plan_id"), "standard");
}

TEST(ConsolePlanRecords, ThePortfolioPlacesEveryAssociationAndCountsOnlyActiveOnes) {
    // Each association id names the case it stands for. Those without a subscription row ("none",
    // "free-avatar") and the one whose plan id matches no plan ("unknown") have to be placed by
    // rule.
    const SuperAdminPlansOverview o = buildPlansOverview(
        plansOf(kPlans),
        rows({association("annual", "  Annual  "),
              association("quarterly"),
              association("blank"),
              {{"id", "none"}, {"name", ""}, {"status", ""}, {"is_active", false}},
              association("unknown"),
              association("cancelled"),
              {{"id", ""}, {"name", "no id"}},
              {{"id", "free-avatar"}, {"status", " Suspended "}, {"avatar_url", " "}}}),
        rows({subscription("annual", "standard", "active", "ANNUAL"),
              subscription("quarterly", "standard", "active", "quarterly"),
              subscription("blank", "premium", "", ""),
              subscription("unknown", "gone", "past_due", "yearly"),
              subscription("cancelled", "premium", "cancelled", "monthly")}));
    // The count covers all eight rows, including the one with an empty id. That row is placed on
    // none of the three plans: they hold 2 + 2 + 3 = 7.
    EXPECT_EQ(o.associationCount, 8);
    const SuperAdminPlanPortfolio &standard = portfolio(o, "standard");
    EXPECT_EQ(standard.activeAssociations, 2);
    EXPECT_NEAR(standard.monthlyValue, 19.92 + 29, 1e-9) << "annual is yearly, quarterly monthly";
    EXPECT_EQ(standard.associations.value(0).name, "Annual");
    // The interval is lowercased but keeps its own word; "annual" is not rewritten to "yearly",
    // though both are priced at the yearly rate.
    EXPECT_EQ(standard.associations.value(0).billingInterval, "annual");
    const SuperAdminPlanPortfolio &premium = portfolio(o, "premium");
    // A cancelled subscription still places its association on the plan it names. It adds to the
    // total but not to the active count or the value, which stays at one premium price, 59.
    EXPECT_EQ(premium.totalAssociations(), 2);
    EXPECT_EQ(premium.activeAssociations, 1) << "an empty status is active, cancelled is not";
    EXPECT_EQ(premium.associations.value(0).subscriptionStatus, "active");
    EXPECT_EQ(premium.associations.value(0).billingInterval, "monthly");
    EXPECT_DOUBLE_EQ(premium.monthlyValue, 59);
    const SuperAdminPlanPortfolio &free = portfolio(o, "free");
    // An assertion that stops the test, because the lines below index associations 0 to 2. They
    // stand in input order: "none", "unknown", "free-avatar".
    ASSERT_EQ(free.totalAssociations(), 3) << "no subscription and an unknown plan sit on Free";
    // The past_due row is the one left out. Having no subscription at all counts as active on
    // Free.
    EXPECT_EQ(free.activeAssociations, 2);
    EXPECT_EQ(free.monthlyValue, 0);
    const SuperAdminPlanAssociation &none = free.associations[0];
    EXPECT_EQ(none.name, "Unnamed association");
    // The status text is empty here, so is_active false decides.
    EXPECT_EQ(none.status, "inactive");
    EXPECT_EQ(none.subscriptionStatus, "active");
    EXPECT_EQ(free.associations[1].subscriptionStatus, "past_due");
    EXPECT_EQ(free.associations[1].billingInterval, "yearly");
    EXPECT_EQ(free.associations[2].status, "suspended");
    // An avatar address of blanks only reads as no avatar.
    EXPECT_FALSE(free.associations[2].avatarUrl.has_value());
    // Standard 2, premium 1 and free 2 make 5 active; without the two on Free, 3 are paid.
    EXPECT_EQ(o.activeSubscriptions, 5);
    EXPECT_EQ(o.paidSubscriptions, 3);
    EXPECT_NEAR(o.monthlyRecurringValue, 19.92 + 29 + 59, 1e-9);

    // Without a plan named free, the unplaced associations still count.
    const SuperAdminPlansOverview noFree = buildPlansOverview(
        plansOf(rows({planRow("standard", "standard", 29, 19.92, 2)})),
        rows({association("a"), association("b")}), rows({subscription("b", "gone")}));
    // One association has no subscription and the other names an unknown plan. With no free plan
    // to take them they appear in no portfolio and add nothing to the active figure, yet the
    // association count is still 2.
    EXPECT_EQ(noFree.associationCount, 2);
    EXPECT_EQ(noFree.portfolios.value(0).totalAssociations(), 0);
    EXPECT_EQ(noFree.activeSubscriptions, 0);
}

TEST(ConsolePlanRecords, TheFunctionsReplyRules) {
    // Stands in for the message whenever the reply gives no usable error of its own.
    const QString fallback = QStringLiteral("Unable to update the plan.");
    // Success needs a JSON true under "ok"; the text "true" is a failure. An error shows as text
    // or number, while a list, a bare text body or no body gives the fallback. The count accepts
    // whole numbers, also as text with blanks around them, and otherwise reads 0.
    const struct {
        const char *what;
        QJsonValue body;
        bool ok;
        QString message;
        int count;
    } cases[] = {
        {"ok", QJsonObject{{"ok", true}, {"recipientCount", 3}}, true, fallback, 3},
        {"count as text", QJsonObject{{"ok", true}, {"recipientCount", " 4 "}}, true, fallback, 4},
        {"count missing", QJsonObject{{"ok", true}}, true, fallback, 0},
        {"count not an integer", QJsonObject{{"ok", true}, {"recipientCount", 2.5}}, true, fallback,
         0},
        {"ok as text", QJsonObject{{"ok", "true"}}, false, fallback, 0},
        {"ok false with error", QJsonObject{{"ok", false}, {"error", "Nope."}}, false, "Nope.", 0},
        {"error as number", QJsonObject{{"error", 42}}, false, "42", 0},
        {"error list", QJsonObject{{"error", QJsonArray{"x"}}}, false, fallback, 0},
        {"a text body", QJsonValue("Plan refused"), false, fallback, 0},
        {"no body", QJsonValue(), false, fallback, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SuperAdminPlanService::_isOk(c.body), c.ok) << c.what;
        // The message is read only for failed replies, so the message column of the successful
        // rows is not checked. The count is checked for every row.
        if (!c.ok) {
            EXPECT_EQ(SuperAdminPlanService::_failureMessage(c.body, fallback), c.message)
                << c.what;
        }
        EXPECT_EQ(SuperAdminPlanService::_recipientCount(c.body), c.count) << c.what;
    }
}

TEST(ConsolePlanRecords, TheFinanceSnapshotCountsAsTheRulesSay) {
    PlatformFinanceReads reads;
    reads.plans = plansOf(kPlans);
    reads.associations =
        rows({association("a", "Alpha"), association("b", ""), association("c", "Gamma")});
    reads.subscriptions = rows({
        // a's newest row is cancelled: its older active row counts nowhere.
        subscription("a", "premium", "cancelled", "monthly", "2026-03-01T00:00:00Z"),
        subscription("a", "premium", "active", "monthly", "2026-01-01T00:00:00Z"),
        subscription("b", "standard", "", "", "2026-01-01T00:00:00Z"),
        subscription("c", "gone", "active", "Annual", "2026-01-01T00:00:00Z"),
    });
    // The first event points at an association that isn't in the list. The second has neither type
    // nor date, so its title and its place in the ledger come from defaults.
    reads.events = rows({{{"association_id", "missing"},
                          {"event_type", "plan_changed"},
                          {"amount", 29},
                          {"created_at", "2026-03-02T10:00:00Z"}},
                         {{"association_id", "b"}, {"amount", 0}}});
    // The payments mix currency case, status case, and amounts as text, numbers and "n/a". Only
    // the three approved ones may reach the currency totals.
    reads.payments = rows({
        {{"association_id", "a"},
         {"status", "approved"},
         {"currency", "gbp"},
         {"gross_amount", "100.10"},
         {"platform_fee", 2.5},
         {"gateway_fee", 1},
         {"net_amount_to_association", 96.6},
         {"payment_number", "PMT-1"},
         {"approved_at", "2026-03-03T09:00:00Z"}},
        {{"association_id", "a"},
         {"status", "Approved"},
         {"currency", "GBP"},
         {"gross_amount", "n/a"},
         {"submitted_at", "2026-03-01T09:00:00Z"}},
        {{"association_id", "c"}, {"status", "approved"}, {"gross_amount", 10}},
        {{"association_id", "c"}, {"status", "pending_confirmation"}, {"gross_amount", 5}},
        {{"association_id", "c"}, {"status", " initiated "}},
        {{"association_id", "c"}},
    });
    // Only a JSON true enables payouts; the text "true" and the number 1 don't, so one account of
    // three counts.
    reads.paymentAccounts = rows(
        {{{"payouts_enabled", true}}, {{"payouts_enabled", "true"}}, {{"payouts_enabled", 1}}});
    const PlatformFinanceSnapshot s = buildPlatformFinanceSnapshot(reads);

    ASSERT_EQ(s.plans.size(), 3);
    EXPECT_EQ(s.plans[0].activeAssociations, 0) << "premium: a's newest row is cancelled";
    EXPECT_EQ(s.plans[1].activeAssociations, 1);
    EXPECT_DOUBLE_EQ(s.plans[1].monthlyValue, 29) << "empty status and interval: active monthly";
    EXPECT_EQ(s.plans[2].activeAssociations, 1) << "an unknown plan counts for Free";
    EXPECT_EQ(s.plans[2].monthlyValue, 0);
    // b on standard and c on Free are active. Only b pays, so the recurring value is its 29.
    EXPECT_EQ(s.activeSubscriptions, 2);
    EXPECT_EQ(s.paidSubscriptions, 1);
    EXPECT_DOUBLE_EQ(s.monthlyRecurringValue, 29);

    // "gbp" and "GBP" must fall into one bucket; with the USD one that makes two.
    ASSERT_EQ(s.currencies.size(), 2);
    EXPECT_EQ(s.currencies[0].currency, "GBP");
    EXPECT_EQ(s.currencies[0].count, 2) << "a non-numeric gross still counts";
    // Totals are whole cents: the text "100.10" becomes 10010, and "n/a" adds nothing to the sum
    // though its payment is counted.
    EXPECT_EQ(s.currencies[0].gross, 10010);
    EXPECT_EQ(s.currencies[0].platformFees, 250);
    EXPECT_EQ(s.currencies[0].gatewayFees, 100);
    EXPECT_EQ(s.currencies[0].net, 9660);
    EXPECT_EQ(s.currencies[1].currency, "USD") << "no currency lands in USD";
    EXPECT_EQ(s.currencies[1].gross, 1000);

    // pending_confirmation and " initiated " with its blanks are pending. The payment without a
    // status is not.
    EXPECT_EQ(s.pendingPayments, 2);
    EXPECT_EQ(s.paymentAccounts, 3);
    EXPECT_EQ(s.payoutEnabledAccounts, 1);

    // Two events and six payments share one ledger, newest first: 3 March, 2 March, 1 March, then
    // the five undated.
    ASSERT_EQ(s.ledger.size(), 8);
    EXPECT_EQ(s.ledger[0].title, "PMT-1");
    EXPECT_EQ(s.ledger[0].currency, "GBP");
    EXPECT_EQ(s.ledger[0].associationName, "Alpha");
    EXPECT_EQ(s.ledger[1].title, "Plan Changed");
    // An id that matches no association gives "Association"; an association found with an empty
    // name gives "Unnamed association".
    EXPECT_EQ(s.ledger[1].associationName, "Association");
    EXPECT_EQ(s.ledger[1].status, "subscription");
    // Event amounts are stored in whole units and turned into cents like the payments, so 29
    // becomes 2900.
    EXPECT_EQ(s.ledger[1].amount, 2900);
    // This payment has no number, hence the general title, and no approval date, so submitted_at
    // places it on 1 March.
    EXPECT_EQ(s.ledger[2].title, "Member payment");
    EXPECT_EQ(s.ledger[2].status, "Approved") << "the stored status";
    for (int i = 3; i < 8; ++i)
        EXPECT_FALSE(s.ledger[i].occurredAt.has_value()) << "undated items last: " << i;
    // Found by kind and missing date rather than by index, so the check doesn't depend on the
    // order among undated items.
    const auto undatedEvent = std::find_if(s.ledger.begin(), s.ledger.end(), [](const auto &i) {
        return i.kind == QLatin1String("subscription") && !i.occurredAt;
    });
    ASSERT_NE(undatedEvent, s.ledger.end());
    EXPECT_EQ(undatedEvent->title, "Subscription Event");
    EXPECT_EQ(undatedEvent->associationName, "Unnamed association");
    EXPECT_EQ(s.ledger.last().status, "pending_confirmation");
}

TEST(ConsolePlanRecords, TheFinanceFormatsAndTheLedgerFilter) {
    using Page = PlatformFinanceOperationsPage;
    // The amount is in cents: 123450 shows as 1,234.50. Two decimals are expected for every
    // currency listed, JPY too, and CHF shows its code and a space in place of a symbol.
    const struct {
        const char *code;
        const char *shown;
    } symbols[] = {{"USD", "$1,234.50"},  {"EUR", "€1,234.50"},   {"GBP", "£1,234.50"},
                   {"NGN", "₦1,234.50"},  {"KES", "KSh1,234.50"}, {"ZAR", "R1,234.50"},
                   {"CAD", "C$1,234.50"}, {"AUD", "A$1,234.50"},  {"INR", "₹1,234.50"},
                   {"JPY", "¥1,234.50"},  {"CNY", "¥1,234.50"},   {"CHF", "CHF 1,234.50"}};
    for (const auto &c : symbols)
        EXPECT_EQ(Page::money(c.code, 123450), QString::fromUtf8(c.shown)) << c.code;
    // Unlike money, usd takes dollars, not cents, and rounds to two decimals.
    EXPECT_EQ(Page::usd(1234567.891), "$1,234,567.89");
    EXPECT_EQ(Page::dateText(std::nullopt), "—");
    // Built in local time, so the expected text holds in whatever time zone the test runs.
    const QDateTime local(QDate(2026, 3, 4), QTime(9, 5));
    EXPECT_EQ(Page::dateText(local), "4 Mar, 09:05");

    QList<PlatformLedgerItem> ledger;
    // 130 payments exceed the 120 items the filter returns at most. The braces fill the item by
    // position, so a change in the field order of PlatformLedgerItem must be followed here.
    for (int i = 0; i < 130; ++i)
        ledger << PlatformLedgerItem{
            "association_payment",  "Harbour",   QString("PMT-%1").arg(i), 100, "USD",
            "pending_confirmation", std::nullopt};
    // Added last, behind more than 120 payments. It can be found below only if the filter runs
    // over the whole ledger before the result is cut to 120.
    ledger << PlatformLedgerItem{"subscription", "Northfield Club", "Plan Changed", 0,
                                 "USD",          "stripe",          std::nullopt};
    EXPECT_EQ(Page::filteredLedger(ledger, "", "all").size(), 120);
    EXPECT_EQ(Page::filteredLedger(ledger, "pending confirmation", "all").size(), 0)
        << "the stored status has an underscore";
    // The search text is trimmed and case-blind, and part of the status is enough to match.
    EXPECT_EQ(Page::filteredLedger(ledger, "  PENDING ", "all").size(), 120);
    EXPECT_EQ(Page::filteredLedger(ledger, "northfield", "all").size(), 1);
    EXPECT_EQ(Page::filteredLedger(ledger, "", "subscription").size(), 1);
    // Search and kind must both hold: the name matches, but that item is a subscription.
    EXPECT_EQ(Page::filteredLedger(ledger, "northfield", "association_payment").size(), 0);
    // An empty kind works like "all". Item 129 also lies beyond the first 120, so this too needs
    // the cut to come after the search.
    EXPECT_EQ(Page::filteredLedger(ledger, "pmt-129", "").size(), 1);
}

// One platform read by every console reader: the dashboard's figures, the associations
// center's strip and cards, the subscriptions portfolio and the finance snapshot (Transactions
// and Revenue). Every figure is the same on each. The fixture holds what made them differ: a
// $0 plan that is not named free, a price raised after the subscription was bought, no
// subscription at all, an empty status, "annual", a cancellation stamp on an active row and an
// unknown plan.
TEST(ConsolePlanRecords, OneFixtureGivesTheSameFiguresOnEveryConsolePage) {
    // A copy, so the two plans added below don't reach the shared list the other tests use.
    QJsonArray planRows = kPlans;
    // Basic now costs 12; its subscribers bought it at 9 (7.5 a month yearly).
    planRows.append(planRow("basic", "basic", 12, 10, 1));
    // Costs nothing but is not named free, so it must count as active and not as paid.
    planRows.append(planRow("zero", "standard_custom", 0, 0, 1));
    // An unknown id gives an empty object, which the loop below turns into a null plan.
    const auto planObject = [&planRows](const QString &id) {
        for (const QJsonValue &v : planRows)
            if (v.toObject().value("id") == id)
                return v.toObject();
        return QJsonObject();
    };
    struct Row {
        const char *association;
        const char *plan; // none: no subscription
        const char *status;
        const char *interval;
        bool cancelledAt;
        QJsonValue bought, boughtYearly; // the price it was bought at
    };
    // The last row was bought at 40 under a plan that doesn't exist; that 40 must not show up in
    // any recurring value.
    const QList<Row> fixture{
        {"premium-monthly", "premium", "active", "monthly", false, 59, 49.92},
        {"standard-annual", "standard", "active", "annual", false, 29, 19.92},
        {"standard-empty", "standard", "", "monthly", false, 29, 19.92},
        {"basic-old-price", "basic", "active", "monthly", false, 9, 7.5},
        {"basic-old-yearly", "basic", "active", "yearly", false, 9, 7.5},
        {"zero-standard", "zero", "active", "monthly", false, 0, 0},
        {"free", "free", "active", "monthly", false, 0, 0},
        {"no-subscription", nullptr, nullptr, nullptr, false, {}, {}},
        {"cancelled", "premium", "cancelled", "monthly", true, 59, 49.92},
        {"stamped-active", "premium", "active", "monthly", true, 59, 49.92},
        {"unknown-plan", "gone", "active", "monthly", false, 40, 0},
    };
    // The same subscriptions in two shapes: plain rows for the readers that get the plan list
    // separately, and rows carrying their plan for the associations center.
    QJsonArray associations, plain, withPlan;
    for (const Row &r : fixture) {
        associations.append(association(r.association));
        // The association is already added at this point, so one without a subscription still
        // reaches every reader.
        if (!r.plan)
            continue;
        QJsonObject row = subscription(r.association, r.plan, r.status, r.interval);
        row.insert("cancelled_at",
                   r.cancelledAt ? QJsonValue("2026-01-02T00:00:00Z") : QJsonValue());
        row.insert("purchase_price", r.bought);
        row.insert("purchase_price_yearly", r.boughtYearly);
        // Appended before the plan is inserted. The array holds its own copy, so plain stays
        // without the plan key.
        plain.append(row);
        const QJsonObject embedded = planObject(r.plan);
        row.insert("plan", embedded.isEmpty() ? QJsonValue() : QJsonValue(embedded));
        withPlan.append(row);
    }
    // Active: all but the cancelled row and the active row with a cancellation stamp; paid:
    // premium, the two standard and the two basic ones; the rest do not pay.
    const int active = 9, paid = 5, free = 6;
    // One term for each paying row, at the price it was bought at, which comes to 124.42.
    const double value = 59 + 19.92 + 29 + 9 + 7.5;

    const SuperAdminDashboardMetrics dashboard =
        SuperAdminDashboardMetricsService::compute(associations, {}, plain, planRows);
    EXPECT_EQ(dashboard.activeSubscriptions, active);
    EXPECT_NEAR(dashboard.monthlyRevenue, value, 1e-9);

    const SuperAdminPlansOverview portfolio =
        buildPlansOverview(plansOf(planRows), associations, plain);
    EXPECT_EQ(portfolio.activeSubscriptions, active);
    EXPECT_EQ(portfolio.paidSubscriptions, paid);
    EXPECT_EQ(portfolio.freeAssociations, free);
    EXPECT_NEAR(portfolio.monthlyRecurringValue, value, 1e-9);
    // The leading :: is needed because the local variable hides the helper function of the same
    // name. At today's prices the sum would be 12 + 10 = 22 instead of 16.5.
    EXPECT_NEAR(::portfolio(portfolio, "basic").monthlyValue, 9 + 7.5, 1e-9)
        << "the bought price, not the plan's new one";

    PlatformFinanceReads financeReads;
    financeReads.plans = plansOf(planRows);
    financeReads.associations = associations;
    financeReads.subscriptions = plain;
    const PlatformFinanceSnapshot finance = buildPlatformFinanceSnapshot(financeReads);
    EXPECT_EQ(finance.activeSubscriptions, active);
    EXPECT_EQ(finance.paidSubscriptions, paid);
    EXPECT_NEAR(finance.monthlyRecurringValue, value, 1e-9);
    // Adding up the plan rows checks that the revenue per plan accounts for the whole total, with
    // nothing lost or counted twice.
    double revenueRows = 0;
    for (const PlatformPlanRevenue &r : finance.plans)
        revenueRows += r.monthlyValue;
    EXPECT_NEAR(revenueRows, value, 1e-9);

    SuperAdminAssociationReads centerReads;
    centerReads.subscriptions = withPlan;
    const QList<SuperAdminAssociationSummary> center =
        buildAssociationSummaries(associations, centerReads, std::nullopt);
    // The summaries carry cents, so they are added as integers and divided once at the end: 12442
    // / 100 = 124.42.
    qint64 centerCents = 0;
    int centerPaid = 0;
    for (const SuperAdminAssociationSummary &s : center) {
        centerCents += s.monthlyRevenue;
        centerPaid += s.isPaid ? 1 : 0;
        if (s.id == QLatin1String("basic-old-price")) {
            EXPECT_EQ(s.monthlyRevenue, 900) << "the card shows $9/mo after the raise to 12";
        }
    }
    EXPECT_EQ(centerPaid, paid);
    // The center gives one summary per association, so those left after the paid ones must match
    // the portfolio's free figure.
    EXPECT_EQ(int(center.size()) - centerPaid, free);
    EXPECT_NEAR(centerCents / 100.0, value, 1e-9);
}

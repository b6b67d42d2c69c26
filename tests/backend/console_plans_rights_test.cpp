// The console's plan changes and subscription campaigns on the shared backend: refused callers
// change nothing, every plan value is checked by the server, an edit leaves every subscription
// row alone while a later checkout is charged the new price, campaign recipients follow the
// plan, the type's consent and the one association, and an association administrator reads
// only its own billing rows. Each test works on plans of its own.
#include "lifecycle_fixture.h"

#include "support/admin_sql.h"
#include "support/test_tokens.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <limits>

using namespace kelmar::test;
using namespace kelmar::test::lifecycle;

namespace {

const QString kPlans = QStringLiteral("super-admin-plan-management");
const QString kCampaigns = QStringLiteral("super-admin-subscription-management");
// Unlike the two functions above, this one is called by an association's administrator to buy a
// plan, not by staff.
const QString kCheckout = QStringLiteral("stripe-create-plan-checkout-session");

// Both keys are needed: the server functions take the plan's id, while `subscribe` is given its
// name.
struct TestPlan {
    QString id;
    QString name;
};

// Inserts a plan with a unique name, so an edit in one test cannot disturb another. Later checks
// count on these values: limit 500, 29 a month, and 19.92 a month when paid yearly. They differ
// from the defaults in `update`, so an accepted edit is visible.
TestPlan makePlan(const char *baseName = "plan") {
    TestPlan p;
    p.name = unique(QString::fromLatin1(baseName));
    const SqlResult r = adminSql(
        "insert into public.plans (name, display_name, tier, member_limit, price, price_yearly, "
        "price_display, features) values ($1, 'Test plan', 4, 500, 29, 19.92, '$29/month', "
        "'[\"Dues\", \"Meetings\"]') returning id",
        {p.name.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    p.id = r.value();
    return p;
}

// Gives the editable columns as one JSON text, so a before and after comparison is a single string
// comparison. Only the listed columns count, and a change elsewhere in the row does not show.
QString planState(const QString &id) {
    return adminSql("select row_to_json(t)::text from (select display_name, member_limit, price, "
                    "price_yearly, price_display, is_active, features from public.plans where "
                    "id = $1::uuid) t",
                    {id.toUtf8()})
        .value();
}

// Takes the whole row, not a selection as `planState` does. Any write that alters a column, even
// just `updated_at`, makes the text differ.
QString subscriptionState(const QString &associationId) {
    return adminSql("select row_to_json(s)::text from public.subscriptions s where "
                    "association_id = $1::uuid",
                    {associationId.toUtf8()})
        .value();
}

// Campaigns are audited against the plan as well, so the plan's id finds both kinds of entry and
// `action` tells them apart.
int platformActions(const QString &target, const char *action) {
    return adminSql("select count(*) from public.super_admin_platform_actions where "
                    "target_id = $1::uuid and action = $2",
                    {target.toUtf8(), QByteArray(action)})
        .value()
        .toInt();
}

int eventsOf(const QString &associationId) {
    return adminSql("select count(*) from public.subscription_events where association_id = "
                    "$1::uuid",
                    {associationId.toUtf8()})
        .value()
        .toInt();
}

// Builds a complete and valid edit, then lays `changes` over it. A refusal case then differs from
// a good request only in the keys it names. The defaults also matter when nothing is overridden:
// such a call sets the price to 35 and the yearly rate to 27.5.
QJsonObject update(const QString &planId, QJsonObject changes = {}) {
    QJsonObject body{{"action", "update"},
                     {"planId", planId},
                     {"displayName", "Standard Plus"},
                     {"memberLimit", 750},
                     {"monthlyPrice", 35},
                     {"yearlyMonthlyPrice", 27.5},
                     {"isActive", true},
                     {"features", QJsonArray{"Dues", "Elections"}}};
    // `insert` replaces the value of an existing key, so even `action` can be overridden, as the
    // unknown action case does.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        body.insert(it.key(), it.value());
    return body;
}

// Works like `update`: a valid campaign first, then the overrides. Subject and message are long
// enough to pass the length checks, so a refused case fails for its own reason.
QJsonObject campaign(const QString &planId, const char *type, QJsonObject changes = {}) {
    QJsonObject body{{"action", "send_campaign"},
                     {"planId", planId},
                     {"subject", "Your Kelmar plan"},
                     {"message", "A helpful note about your subscription."},
                     {"campaignType", type}};
    for (auto it = changes.begin(); it != changes.end(); ++it)
        body.insert(it.key(), it.value());
    return body;
}

// `plan` is the plan's name, not its id. The defaults describe an active monthly subscription, so
// a test names only what differs.
SubscriptionSpec on(const QString &plan, const QString &status = QStringLiteral("active"),
                    const QString &interval = QStringLiteral("monthly")) {
    SubscriptionSpec subscription;
    subscription.plan = plan;
    subscription.status = status;
    subscription.billingInterval = interval;
    return subscription;
}

// `assignments` is the text of the SET clause, so one call can change several columns. The
// assertion ends only this helper when it fails; the calling test carries on with the failure
// recorded.
void setPrefs(const QString &userId, const char *assignments) {
    const SqlResult r =
        adminSql(QByteArray("update public.users set ") + assignments + " where id = $1::uuid",
                 {userId.toUtf8()});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

} // namespace

// Seven callers without console rights each try an edit and a campaign. Every request is valid in
// itself, so a refusal must come from who is calling. What could have changed is checked once
// after the loop.
TEST(ConsolePlanRights, RefusedCallersChangeAndSendNothing) {
    const TestPlan plan = makePlan();
    const TestTenant target = createTenant();
    // Without this subscription the campaign would have no recipient, and the final check for no
    // mail would pass even if a campaign had gone out.
    subscribe(target.associationId, on(plan.name));
    const TestTenant other = createTenant();
    StaffSetup suspendedSetup;
    suspendedSetup.status = QStringLiteral("suspended");
    const TestMember suspended = createStaff(suspendedSetup);
    StaffSetup inactiveSetup;
    inactiveSetup.isActive = false;
    const TestMember inactive = createStaff(inactiveSetup);
    // Taken after the set-up and before the first call, so later differences can only come from
    // the callers.
    const QString before = planState(plan.id);

    const struct {
        const char *who;
        QByteArray token;
    } callers[] = {{"anonymous", {}},
                   {"member", target.member.token},
                   {"treasurer", target.treasurer.token},
                   {"own administrator", target.admin.token},
                   {"other association's administrator", other.admin.token},
                   {"suspended staff", suspended.token},
                   {"deactivated staff", inactive.token}};
    for (const auto &c : callers) {
        const HttpResult edit = callFunction(kPlans, update(plan.id), c.token);
        // Either status is accepted, since a caller without a session and one without rights may
        // be told apart.
        EXPECT_TRUE(edit.status == 401 || edit.status == 403)
            << c.who << " " << edit.status << " " << edit.body.toStdString();
        EXPECT_FALSE(edit.object().value("error").toString().isEmpty()) << c.who;
        const HttpResult send = callFunction(kCampaigns, campaign(plan.id, "reminder"), c.token);
        EXPECT_TRUE(send.status == 401 || send.status == 403) << c.who << " " << send.status;
    }
    EXPECT_EQ(planState(plan.id), before);
    EXPECT_EQ(platformActions(plan.id, "update_plan"), 0);
    EXPECT_EQ(platformActions(plan.id, "send_subscription_campaign"), 0);
    // The target's administrator is the person a reminder for this plan would reach, as the
    // recipients test below shows.
    EXPECT_EQ(mailsTo(target.admin.email), 0);
}

// Sends one faulty edit after another with a valid staff token, so only the values can be the
// reason for a refusal. The plan and the shared Free plan are compared with their state from
// before the loop.
TEST(ConsolePlanRights, EveryPlanValueIsCheckedByTheServer) {
    const TestPlan plan = makePlan();
    const TestMember staff = createStaff();
    const QString before = planState(plan.id);
    // The Free plan is a shared row that this test did not create. Its state is recorded as well,
    // because an accepted edit here would affect every other user of the backend.
    const QString freeId = planId("free");
    const QString freeBefore = planState(freeId);
    // JSON has no notation for infinity and Qt writes such a number as null, so this case also
    // covers a price that arrives without a number.
    const double infinity = std::numeric_limits<double>::infinity();
    // Each body breaks one rule. For example, 12.345 has more than two decimals, and 1e9 has ten
    // digits before the point where `numeric(10,2)` has room for eight. An id of the right form
    // that matches no plan gives 404, while a name in its place gives 400. The Free plan's cases
    // set the yearly rate to 0 because the default of 27.5 would be a second fault.
    const struct {
        const char *what;
        QJsonObject body;
        int status;
    } cases[] = {
        {"negative price", update(plan.id, {{"monthlyPrice", -1}}), 400},
        {"price as text", update(plan.id, {{"monthlyPrice", "NaN"}}), 400},
        {"infinite yearly rate", update(plan.id, {{"yearlyMonthlyPrice", infinity}}), 400},
        {"three decimals", update(plan.id, {{"monthlyPrice", 12.345}}), 400},
        {"price beyond numeric(10,2)", update(plan.id, {{"monthlyPrice", 1e9}}), 400},
        {"blank feature", update(plan.id, {{"features", QJsonArray{"Dues", "  "}}}), 400},
        {"no features", update(plan.id, {{"features", QJsonArray{}}}), 400},
        {"feature not a text", update(plan.id, {{"features", QJsonArray{"Dues", 3}}}), 400},
        {"blank display name", update(plan.id, {{"displayName", " \t "}}), 400},
        {"member limit 0", update(plan.id, {{"memberLimit", 0}}), 400},
        {"member limit 12.5", update(plan.id, {{"memberLimit", 12.5}}), 400},
        {"member limit as text", update(plan.id, {{"memberLimit", "50"}}), 400},
        {"visibility as text", update(plan.id, {{"isActive", "true"}}), 400},
        {"unknown plan", update(newUuid()), 404},
        {"plan id not an id", update("standard"), 400},
        {"unknown action", update(plan.id, {{"action", "delete"}}), 400},
        {"a price on the Free plan",
         update(freeId, {{"monthlyPrice", 5}, {"yearlyMonthlyPrice", 0}}), 400},
        {"the Free plan hidden",
         update(freeId, {{"monthlyPrice", 0}, {"yearlyMonthlyPrice", 0}, {"isActive", false}}),
         400},
    };
    for (const auto &c : cases) {
        const HttpResult r = callFunction(kPlans, c.body, staff.token);
        EXPECT_EQ(r.status, c.status) << c.what << " " << r.body.toStdString();
        // An answer without `ok` counts as true here and fails, so the refusal has to be explicit.
        EXPECT_EQ(r.object().value("ok").toBool(true), false) << c.what;
    }
    EXPECT_EQ(planState(plan.id), before);
    EXPECT_EQ(planState(freeId), freeBefore);
    // A refused edit must not be audited either, or the history would report changes that never
    // happened.
    EXPECT_EQ(platformActions(plan.id, "update_plan"), 0);
}

// Follows one plan through three accepted edits and checks three things along the way: existing
// subscriptions stay as they were, a new checkout charges the current price, and the price kept on
// a subscription moves only when the association buys again. The later parts depend on the prices
// left by the earlier ones.
TEST(ConsolePlanRights, AnEditLeavesSubscriptionsAloneAndLaterCheckoutsPayTheNewPrice) {
    const TestPlan plan = makePlan();
    const TestMember staff = createStaff();
    const TestTenant monthly = createTenant();
    const TestTenant yearly = createTenant();
    subscribe(monthly.associationId, on(plan.name));
    subscribe(yearly.associationId, on(plan.name, "active", "yearly"));
    // Both rows are kept as text before the edit and must be identical afterwards, column by
    // column.
    const QString monthlyBefore = subscriptionState(monthly.associationId);
    const QString yearlyBefore = subscriptionState(yearly.associationId);
    // The subscription carries its own copy of the member limit. The edit below raises the plan's
    // limit to 999999, and this copy has to stay at 500.
    ASSERT_TRUE(monthlyBefore.contains("\"member_limit\":500")) << monthlyBefore.toStdString();
    // The price each was bought at is kept on the subscription.
    EXPECT_TRUE(monthlyBefore.contains("\"purchase_price\":29")) << monthlyBefore.toStdString();
    // The search text starts with the full quoted key, so `purchase_price` cannot be mistaken for
    // `purchase_price_yearly`. The closing bracket or further digits after the number do not
    // matter to `contains`.
    EXPECT_TRUE(yearlyBefore.contains("\"purchase_price_yearly\":19.92"))
        << yearlyBefore.toStdString();

    const HttpResult r =
        callFunction(kPlans,
                     update(plan.id, {{"displayName", "  Standard Plus "},
                                      {"features", QJsonArray{" Dues ", "Elections"}},
                                      {"monthlyPrice", 35.5},
                                      {"memberLimit", 999999}}),
                     staff.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.object().value("ok"), QJsonValue(true));
    const QJsonObject now = QJsonDocument::fromJson(planState(plan.id).toUtf8()).object();
    // The name was sent with spaces around it, and so was the first feature below; both are stored
    // trimmed.
    EXPECT_EQ(now.value("display_name"), "Standard Plus");
    EXPECT_EQ(now.value("member_limit").toInt(), 999999);
    EXPECT_EQ(now.value("price").toDouble(), 35.5);
    // The request did not override the yearly rate, so this is the default from `update`.
    EXPECT_EQ(now.value("price_yearly").toDouble(), 27.5);
    // The edit carries no display text. The server derives it from the monthly price, and 35.5 is
    // written with two decimals.
    EXPECT_EQ(now.value("price_display"), "$35.50/month");
    EXPECT_EQ(now.value("features"), (QJsonArray{"Dues", "Elections"}));
    EXPECT_EQ(subscriptionState(monthly.associationId), monthlyBefore);
    EXPECT_EQ(subscriptionState(yearly.associationId), yearlyBefore);
    // No billing event either, because nothing happened to the subscription itself.
    EXPECT_EQ(eventsOf(monthly.associationId), 0);
    EXPECT_EQ(eventsOf(yearly.associationId), 0);
    const SqlResult audit =
        adminSql("select previous_state->>'price', new_state->>'price', actor_user_id::text from "
                 "public.super_admin_platform_actions where target_id = $1::uuid and "
                 "action = 'update_plan'",
                 {plan.id.toUtf8()});
    ASSERT_EQ(audit.rows.size(), 1);
    // The audit keeps the price before and after as text with two decimals, so 35.5 reads `35.50`.
    // The actor is recorded by login id, which is what `staff.id` holds.
    EXPECT_EQ(audit.rows[0], (QStringList{"29.00", "35.50", staff.id}));

    // A new checkout reads the new price.
    const TestTenant buyer = createTenant();
    // The buyer starts without this plan, so the price of the checkout cannot come from an earlier
    // purchase of it.
    subscribe(buyer.associationId);
    const HttpResult checkout = callFunction(
        kCheckout, {{"planId", plan.id}, {"billingInterval", "monthly"}}, buyer.admin.token);
    ASSERT_EQ(checkout.status, 200) << checkout.body.toStdString();
    const QString url = checkout.object().value("checkoutUrl").toString();
    // The session's id is the last segment of the checkout address, so everything after the final
    // slash is used to find the stored amount. It must be 35.50, the price of the first edit, and
    // that is why the checkout comes before the two edits below.
    EXPECT_EQ(adminSql("select amount::text from kelmar.plan_checkout_sessions where id = $1",
                       {url.mid(url.lastIndexOf('/') + 1).toUtf8()})
                  .value(),
              "35.50");

    // Hiding the plan keeps its subscribers on it; showing it again restores the offer.
    ASSERT_EQ(callFunction(kPlans, update(plan.id, {{"isActive", false}}), staff.token).status,
              200);
    EXPECT_EQ(subscriptionState(monthly.associationId), monthlyBefore);
    EXPECT_TRUE(planState(plan.id).contains("\"is_active\":false"));
    // Apart from the visibility, this call and the hiding above send the defaults of `update`. The
    // plan therefore costs 35 and 27.5 from here on, no longer 35.50.
    ASSERT_EQ(callFunction(kPlans, update(plan.id), staff.token).status, 200);
    EXPECT_TRUE(planState(plan.id).contains("\"is_active\":true"));
    // The first edit, the hiding and the showing each leave one audit row.
    EXPECT_EQ(platformActions(plan.id, "update_plan"), 3);

    // Buying again (another interval, or active again after a cancellation) takes the price
    // that stands then; any other change of the row keeps the one it was bought at.
    const auto bought = [](const QString &association) {
        // Joins both stored prices into one text, so 29 and 19.92 read as `29.00/19.92`. The
        // statements below change the row directly in the database without any server function, so
        // whatever updates these prices happens in the database itself.
        return adminSql("select purchase_price::text || '/' || purchase_price_yearly::text from "
                        "public.subscriptions where association_id = $1::uuid",
                        {association.toUtf8()})
            .value();
    };
    ASSERT_TRUE(adminSql("update public.subscriptions set current_period_ends_at = now() "
                         "where association_id = $1::uuid",
                         {monthly.associationId.toUtf8()})
                    .ok);
    // Moving the end of the period is not a purchase, so the old prices stay.
    EXPECT_EQ(bought(monthly.associationId), "29.00/19.92");
    ASSERT_TRUE(adminSql("update public.subscriptions set billing_interval = 'yearly' "
                         "where association_id = $1::uuid",
                         {monthly.associationId.toUtf8()})
                    .ok);
    // Changing the interval counts as buying again. Both prices are renewed, not just the one for
    // the interval chosen.
    EXPECT_EQ(bought(monthly.associationId), "35.00/27.50");
    ASSERT_TRUE(adminSql("update public.subscriptions set status = 'cancelled' where "
                         "association_id = $1::uuid",
                         {yearly.associationId.toUtf8()})
                    .ok);
    // A cancellation keeps the old prices; only the return to `active` below takes the new ones.
    EXPECT_EQ(bought(yearly.associationId), "29.00/19.92");
    ASSERT_TRUE(adminSql("update public.subscriptions set status = 'active' where "
                         "association_id = $1::uuid",
                         {yearly.associationId.toUtf8()})
                    .ok);
    EXPECT_EQ(bought(yearly.associationId), "35.00/27.50");
    const TestTenant late = createTenant();
    subscribe(late.associationId, on(plan.name));
    // A first subscription made after the edits gets the current prices at once, without any
    // further change of its row.
    EXPECT_EQ(bought(late.associationId), "35.00/27.50");
}

// Sets up administrators who differ in plan, status and preferences, then checks address by
// address who gets each campaign. The preferences are chosen so that a reminder and a promotion
// both reach two people, but not the same two. The count alone could not tell them apart.
TEST(ConsolePlanRights, CampaignRecipientsFollowThePlanTheConsentAndTheAssociation) {
    const TestPlan plan = makePlan();
    const TestPlan empty = makePlan("empty");
    const TestMember staff = createStaff();
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestTenant cancelled = createTenant();
    const TestTenant elsewhere = createTenant();
    subscribe(a.associationId, on(plan.name));
    subscribe(b.associationId, on(plan.name, ""));
    subscribe(cancelled.associationId, on(plan.name, "cancelled"));
    // A subscriber of another plan who wants newsletters, so only the plan can keep them out.
    subscribe(elsewhere.associationId, on(QStringLiteral("basic")));
    const TestMember aSecond = addMember(a.associationId, "assoc_admin");
    const TestMember aGone = addMember(a.associationId, "assoc_admin", false);
    // `a.admin` qualifies for both types. `aSecond` has e-mail off but newsletters on, and
    // `b.admin` has newsletters off. The administrators who must get nothing, `aGone`,
    // `cancelled.admin` and `elsewhere.admin`, have newsletters on, so their consent cannot be the
    // reason they are left out.
    setPrefs(a.admin.id, "newsletter_updates = true");
    setPrefs(aSecond.id, "email_notifications = false, newsletter_updates = true");
    setPrefs(aGone.id, "newsletter_updates = true");
    setPrefs(b.admin.id, "newsletter_updates = false");
    setPrefs(cancelled.admin.id, "newsletter_updates = true");
    setPrefs(elsewhere.admin.id, "newsletter_updates = true");

    // Sends a campaign as staff and returns the count the server reports. The fallback of -1 keeps
    // an answer without a count from passing as the 0 expected for the empty plan.
    const auto sent = [&](const QJsonObject &body) {
        const HttpResult r = callFunction(kCampaigns, body, staff.token);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.object().value("recipientCount").toInt(-1);
    };
    // A reminder: every active administrator who did not turn e-mail off.
    EXPECT_EQ(sent(campaign(plan.id, "reminder", {{"subject", "Reminder one"}})), 2);
    // Every campaign has its own subject, and the mails are counted by address and subject. Mails
    // from an earlier campaign to the same person therefore do not disturb the count.
    EXPECT_EQ(mailsTo(a.admin.email, "Reminder one"), 1);
    EXPECT_EQ(mailsTo(b.admin.email, "Reminder one"), 1);
    EXPECT_EQ(mailsTo(aSecond.email, "Reminder one"), 0);
    EXPECT_EQ(mailsTo(aGone.email, "Reminder one"), 0);
    // An ordinary member of a subscribed association gets nothing, because campaigns go to
    // administrators only.
    EXPECT_EQ(mailsTo(a.member.email, "Reminder one"), 0);
    EXPECT_EQ(mailsTo(cancelled.admin.email, "Reminder one"), 0);
    EXPECT_EQ(mailsTo(elsewhere.admin.email, "Reminder one"), 0);
    // A promotion: only those who asked for newsletters.
    EXPECT_EQ(sent(campaign(plan.id, "promotion", {{"subject", "Promotion one"}})), 2);
    EXPECT_EQ(mailsTo(a.admin.email, "Promotion one"), 1);
    // This administrator turned e-mail notifications off and still gets the promotion: for this
    // type the newsletter consent decides.
    EXPECT_EQ(mailsTo(aSecond.email, "Promotion one"), 1);
    EXPECT_EQ(mailsTo(b.admin.email, "Promotion one"), 0);
    // One association of the plan.
    EXPECT_EQ(sent(campaign(plan.id, "reminder",
                            {{"subject", "Reminder two"}, {"associationId", b.associationId}})),
              1);
    EXPECT_EQ(mailsTo(a.admin.email, "Reminder two"), 0);
    EXPECT_EQ(mailsTo(b.admin.email, "Reminder two"), 1);
    // A plan without subscribers.
    EXPECT_EQ(sent(campaign(empty.id, "reminder")), 0);
    const SqlResult audit = adminSql(
        "select new_state->>'recipient_count' from public.super_admin_platform_actions where "
        "target_id = $1::uuid and action = 'send_subscription_campaign' order by created_at",
        {plan.id.toUtf8()});
    // Rows are in the order the campaigns were sent. The empty plan's campaign is missing here
    // because it is audited against its own plan id.
    EXPECT_EQ(audit.rows, (QList<QStringList>{{"2"}, {"2"}, {"1"}}));
    const SqlResult log = adminSql("select kind, status from public.email_logs where "
                                   "lower(to_email) = lower($1) and subject = 'Reminder one'",
                                   {a.admin.email.toUtf8()});
    // Sent campaign mails also appear in the general mail log under a kind of their own.
    EXPECT_EQ(log.rows, (QList<QStringList>{{"subscription_campaign", "sent"}}));

    // The first two cases name real associations that are no valid recipients for this plan, and
    // they are refused with 400 instead of being sent to nobody. Lengths are measured after
    // trimming: the short message has 14 characters as sent but only ten without its outer spaces.
    // The lengths 141 and 4001 are refused as too long.
    const struct {
        const char *what;
        QJsonObject body;
        int status;
    } refused[] = {
        {"association off the plan",
         campaign(plan.id, "reminder", {{"associationId", elsewhere.associationId}}), 400},
        {"cancelled association",
         campaign(plan.id, "reminder", {{"associationId", cancelled.associationId}}), 400},
        {"association not an id", campaign(plan.id, "reminder", {{"associationId", "x"}}), 400},
        {"blank subject", campaign(plan.id, "reminder", {{"subject", "   "}}), 400},
        {"subject of 141", campaign(plan.id, "reminder", {{"subject", QString(141, 'x')}}), 400},
        {"message of 11", campaign(plan.id, "reminder", {{"message", "  eleven chr  "}}), 400},
        {"message of 4001", campaign(plan.id, "reminder", {{"message", QString(4001, 'x')}}), 400},
        {"unknown type", campaign(plan.id, "newsletter"), 400},
        {"unknown plan", campaign(newUuid(), "reminder"), 404},
    };
    for (const auto &c : refused) {
        const HttpResult r = callFunction(kCampaigns, c.body, staff.token);
        EXPECT_EQ(r.status, c.status) << c.what << " " << r.body.toStdString();
    }
    // Still the three campaigns from above, so none of the refused ones was audited.
    EXPECT_EQ(platformActions(plan.id, "send_subscription_campaign"), 3);
}

// Gives two associations the same billing rows and reads the tables as the administrator of one.
// The requests carry no filter by association, so the server alone must hold back the other's
// rows.
TEST(ConsolePlanRights, AnAssociationAdministratorReadsOnlyItsOwnBillingRows) {
    const TestTenant own = createTenant();
    const TestTenant other = createTenant();
    subscribe(own.associationId, on(QStringLiteral("basic")));
    subscribe(other.associationId, on(QStringLiteral("basic")));
    // Both associations get an event and a payment account. Without the other's rows there would
    // be nothing to hide and the check would prove nothing. The loop uses pointers so that the
    // tenants are not copied.
    for (const TestTenant *t : {&own, &other}) {
        const SqlResult event = adminSql(
            "insert into public.subscription_events (association_id, event_type, amount) values "
            "($1::uuid, 'plan_changed', 9)",
            {t->associationId.toUtf8()});
        ASSERT_TRUE(event.ok) << event.error.toStdString();
        const SqlResult account = adminSql(
            "insert into public.association_payment_accounts (association_id) values ($1::uuid)",
            {t->associationId.toUtf8()});
        ASSERT_TRUE(account.ok) << account.error.toStdString();
    }
    // Every column list includes `association_id`, because the check below reads it from each row.
    // The columns are named one by one, so status 200 also shows that the administrator may read
    // each of them, including the purchase prices.
    const struct {
        const char *table;
        const char *columns;
    } reads[] = {
        {"subscriptions", "association_id,plan_id,status,billing_interval,purchase_price,"
                          "purchase_price_yearly,created_at,updated_at"},
        {"subscription_events", "id,association_id,event_type,amount,created_at"},
        {"association_payment_accounts", "association_id,charges_enabled,payouts_enabled"},
        {"member_payments", "id,association_id,status,gross_amount"},
    };
    for (const auto &read : reads) {
        const HttpResult r = api("GET",
                                 QStringLiteral("/rest/v1/%1?select=%2")
                                     .arg(QLatin1String(read.table), QLatin1String(read.columns)),
                                 {}, own.admin.token);
        ASSERT_EQ(r.status, 200) << read.table << " " << r.body.toStdString();
        // Compares every returned row and not just a count, so a single row of the other
        // association fails the test and names the table.
        for (const QJsonValue &row : QJsonDocument::fromJson(r.body).array())
            EXPECT_EQ(row.toObject().value("association_id").toString(), own.associationId)
                << read.table;
    }
}

// Plan billing on the server: who may start a checkout or change the plan, amounts taken from
// `plans` whatever the client sends, the hosted stand-in page, and the completion event that
// alone applies a paid plan: forged, stale and replayed deliveries change nothing, and a
// session pays once.
#include "lifecycle_fixture.h"

#include "functions/billing_functions.h"
#include "support/admin_sql.h"

#include <QDateTime>
#include <QFile>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kelmar::test;
using namespace kelmar::test::lifecycle;
using kelmar::backend::BillingFunctions;

namespace {

// The two functions share a request body but accept opposite targets: the checkout refuses the
// free plan with 400, and the change refuses a plan that costs money with 400. Tests that loop
// over both must leave out the free plan for the change.
const QString kCheckout = QStringLiteral("stripe-create-plan-checkout-session");
const QString kChange = QStringLiteral("subscription-change-plan");

// A plan of this test only, so that changing it disturbs nobody else.
QString makePlan(int limit, double price, double yearly = 0, bool active = true) {
    // Values travel as text and are cast in the statement. The unique name keeps repeated runs
    // against one database from colliding, and the returned id is what the request bodies carry as
    // planId.
    const SqlResult r = adminSql(
        "insert into public.plans (name, display_name, tier, member_limit, price, price_yearly, "
        "is_active) values ($1, 'Test ' || $1, 5, $2::int, $3::numeric, $4::numeric, $5::bool) "
        "returning id",
        {unique("plan").toUtf8(), QByteArray::number(limit), QByteArray::number(price),
         QByteArray::number(yearly), QByteArray(active ? "true" : "false")});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// The interval is passed through unchecked, so a test can also send one the server must refuse,
// such as "weekly".
QJsonObject checkoutBody(const QString &plan, const char *interval = "monthly") {
    return QJsonObject{{"planId", plan}, {"billingInterval", interval}};
}

// The session id is whatever follows the last slash, so ".../checkout/abc" gives "abc". For a
// refused call there is no checkoutUrl: lastIndexOf gives -1, mid starts at 0 and the result is an
// empty string.
QString sessionOf(const HttpResult &reply) {
    const QString url = reply.object().value("checkoutUrl").toString();
    return url.mid(url.lastIndexOf('/') + 1);
}

// Callers pick columns by position, with the state at index 4, so new columns belong at the end.
// The amount is read as text to compare it exactly, without floating point. An unknown id gives an
// empty list, whose value(4) is an empty string and not a crash.
QStringList sessionRow(const QString &id) {
    const SqlResult r = adminSql("select association_id, plan_id, billing_interval, amount::text, "
                                 "state from kelmar.plan_checkout_sessions where id = $1",
                                 {id.toUtf8()});
    return r.rows.value(0);
}

// The plan name comes first and updated_at last. Tests compare the first four columns with fixed
// values, or the whole row with an earlier one, where updated_at also reveals a write that left
// the other values the same.
QStringList subscriptionRow(const QString &associationId) {
    const SqlResult r = adminSql(
        "select p.name, s.billing_interval, s.payment_provider, s.member_limit::text, "
        "s.updated_at::text from public.subscriptions s join public.plans p on p.id = s.plan_id "
        "where s.association_id = $1",
        {associationId.toUtf8()});
    return r.rows.value(0);
}

int planEvents(const QString &associationId) {
    return adminSql("select count(*) from public.subscription_events where association_id = $1 "
                    "and event_type = 'plan_changed'",
                    {associationId.toUtf8()})
        .value()
        .toInt();
}

// Read from the data directory of the running backend, so that signatures made in the test are
// checked against the same secret. A missing key gives an empty result, which the caller has to
// rule out before signing.
QByteArray webhookSecret() {
    QFile f(backend().dataDir + QStringLiteral("/secrets.json"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(f.readAll())
        .object()
        .value("billing_webhook_secret")
        .toString()
        .toUtf8();
}

// The signature covers the exact bytes sent, so a caller wanting a valid delivery must sign toJson
// of the very event it passes here.
HttpResult deliver(const QJsonObject &event, const QByteArray &signature) {
    return http("POST", "/functions/v1/stripe-webhook", toJson(event),
                {{"Content-Type", "application/json"}, {"Kelmar-Signature", signature}});
}

// The event names only its own id and the session. Plan, interval and association are not in it,
// so the server has to take them from the stored session.
QJsonObject completion(const QString &eventId, const QString &session) {
    return QJsonObject{{"id", eventId},
                       {"type", "checkout.session.completed"},
                       {"data", QJsonObject{{"session", session}}}};
}

// The query of a stand-in page's redirect.
QString returnStatus(const HttpResult &reply) {
    // A reply without a location header gives an empty path and fails the expectation below.
    const QUrl to(QString::fromUtf8(reply.header("location")));
    EXPECT_TRUE(to.path().endsWith("/functions/v1/billing-return")) << to.toString().toStdString();
    return QUrlQuery(to).queryItemValue("status");
}

// Members are initialised in the order they are declared, so tenant must stay above subscription,
// which needs its association id. Tests start from here with the association on the free plan.
struct Paying {
    TestTenant tenant = createTenant();
    QString subscription = subscribe(tenant.associationId);
};

} // namespace

// Each refusal is tried with an otherwise acceptable request, so that one reason alone explains
// the status: the first three cases share a fitting plan and differ in the token, the others use
// the admin's token and differ in the plan.
TEST(BillingCheckout, RefusesWhoMayNotChangeThePlanAndPlansThatDoNotFit) {
    Paying p;
    const QString fits = makePlan(100, 12);
    const QString inactive = makePlan(100, 12, 0, false);
    const QString tooSmall = makePlan(3, 12); // the tenant has 4 active members
    struct Case {
        const char *name;
        QByteArray token;
        QString plan;
        int status;
        // Left empty where only the status matters; the loop then skips the comparison of the
        // text.
        QString message;
    } cases[] = {
        {"anonymous", {}, fits, 401, {}},
        {"member", p.tenant.member.token, fits, 403, {}},
        {"treasurer", p.tenant.treasurer.token, fits, 403, {}},
        {"inactive plan", p.tenant.admin.token, inactive, 404, {}},
        {"below the members", p.tenant.admin.token, tooSmall, 409,
         "This plan allows up to 3 members; the association has 4 active members."},
        {"free plan", p.tenant.admin.token, planId("free"), 400, {}},
    };
    // Six cases against two functions, less the one skipped pair, make eleven calls.
    for (const Case &c : cases) {
        for (const QString &name : {kCheckout, kChange}) {
            if (QString(c.name) == "free plan" && name == kChange)
                continue; // the free plan is exactly what a change without payment is for
            const HttpResult r = callFunction(name, checkoutBody(c.plan), c.token);
            EXPECT_EQ(r.status, c.status) << c.name << " " << name.toStdString();
            if (!c.message.isEmpty()) {
                EXPECT_EQ(r.object().value("error").toString(), c.message) << c.name;
            }
        }
    }
    // Refused calls must also leave nothing behind: no changed plan and no stored session.
    EXPECT_EQ(subscriptionRow(p.tenant.associationId).value(0), "free");
    EXPECT_EQ(
        adminSql("select count(*) from kelmar.plan_checkout_sessions where association_id = $1",
                 {p.tenant.associationId.toUtf8()})
            .value(),
        "0");
}

// The body claims an amount of 1, another tenant's association and a huge member limit. The stored
// session must show the caller's own association and the yearly price of the plan instead, which
// proves that the extra fields are ignored and not merely rejected, since the call itself
// succeeds.
TEST(BillingCheckout, TakesTheAmountAndAssociationFromTheServer) {
    Paying p;
    const TestTenant other = createTenant();
    QJsonObject body = checkoutBody(planId("standard"), "yearly");
    body.insert("amount", 1);
    body.insert("associationId", other.associationId);
    body.insert("memberLimit", 999999);
    const HttpResult r = callFunction(kCheckout, body, p.tenant.admin.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_TRUE(r.object().value("checkoutUrl").toString().startsWith(backend().url + "/_fake/"));
    const QStringList session = sessionRow(sessionOf(r));
    EXPECT_EQ(session, (QStringList{p.tenant.associationId, planId("standard"), "yearly", "239.04",
                                    "open"}));
    // An interval other than the known ones is refused, not replaced by a default.
    EXPECT_EQ(
        callFunction(kCheckout, checkoutBody(planId("standard"), "weekly"), p.tenant.admin.token)
            .status,
        400);
}

// Follows one session from checkout through the payment page to the applied plan, then posts the
// payment again.
TEST(BillingCheckout, PayingTwiceAppliesThePlanOnceAndMailsTheNotice) {
    Paying p;
    const HttpResult started =
        callFunction(kCheckout, checkoutBody(planId("standard"), "yearly"), p.tenant.admin.token);
    ASSERT_EQ(started.status, 200);
    const QString session = sessionOf(started);
    const HttpResult page = http("GET", "/_fake/stripe/checkout/" + session);
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("Standard")) << page.body.toStdString();
    EXPECT_TRUE(page.body.contains("$239.04/year"));
    EXPECT_TRUE(page.body.contains(">Pay<") && page.body.contains(">Cancel<"));

    // Counted before paying, so that the check is on the increase by one and does not depend on
    // mail already there.
    const int mailsBefore = mailsTo(p.tenant.admin.email, "Subscription update");
    const HttpResult first = http("POST", "/_fake/stripe/checkout/" + session + "/pay");
    ASSERT_EQ(first.status, 303);
    EXPECT_EQ(returnStatus(first), "success");
    const QStringList applied = subscriptionRow(p.tenant.associationId);
    EXPECT_EQ(applied.mid(0, 4), (QStringList{"standard", "yearly", "stripe", "500"}));
    EXPECT_EQ(sessionRow(session).value(4), "paid");
    EXPECT_EQ(mailsTo(p.tenant.admin.email, "Subscription update"), mailsBefore + 1);

    // The repeated payment still redirects with "success", so the redirect proves nothing by
    // itself. The unchanged row, updated_at included, and the single plan event show that the plan
    // was not applied again.
    const HttpResult second = http("POST", "/_fake/stripe/checkout/" + session + "/pay");
    EXPECT_EQ(returnStatus(second), "success");
    EXPECT_EQ(subscriptionRow(p.tenant.associationId), applied);
    EXPECT_EQ(planEvents(p.tenant.associationId), 1);
    EXPECT_FALSE(http("GET", "/_fake/stripe/checkout/" + session).body.contains(">Pay<"));
}

// Bad signatures come first, while the session is still open; the valid delivery then shows that
// the same event was acceptable all along, and the replay relies on its id having been used.
TEST(BillingCheckout, ForgedStaleAndReplayedEventsChangeNothing) {
    Paying p;
    const QByteArray secret = webhookSecret();
    ASSERT_FALSE(secret.isEmpty());
    const QString plan = makePlan(100, 12);
    auto open = [&] {
        return sessionOf(callFunction(kCheckout, checkoutBody(plan), p.tenant.admin.token));
    };
    const QString session = open();
    // Taken once and reused, so the signatures differ only in the part under test.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject event = completion("evt_" + unique("a"), session);
    const QByteArray body = toJson(event);
    const QByteArray forged = BillingFunctions::signatureHeader("not-the-secret", now, body);
    // Signed with the right secret but dated 301 seconds back, so only its age can cause the
    // refusal.
    const QByteArray stale = BillingFunctions::signatureHeader(secret, now - 301, body);
    QByteArray otherBody = body;
    // One letter changes case and the length stays the same. The signature is genuine for this
    // text, but it is sent with the original event.
    otherBody.replace("completed", "completeD");
    const QByteArray ofOtherBody = BillingFunctions::signatureHeader(secret, now, otherBody);
    // The last two are an empty header and one with a current time but no digest.
    for (const QByteArray &signature : {forged, stale, ofOtherBody, QByteArray(),
                                        QByteArray("t=") + QByteArray::number(now) + ",v1="}) {
        EXPECT_EQ(deliver(event, signature).status, 400) << signature.toStdString();
    }
    EXPECT_EQ(sessionRow(session).value(4), "open");
    EXPECT_EQ(subscriptionRow(p.tenant.associationId).value(0), "free");
    // This event is signed correctly, so the 400 comes from the NUL character in its id, which a
    // PostgreSQL text value cannot hold.
    QJsonObject withNul = event;
    withNul.insert("id", QStringLiteral("evt_a") + QChar(0) + "b");
    EXPECT_EQ(
        deliver(withNul, BillingFunctions::signatureHeader(secret, now, toJson(withNul))).status,
        400);

    // A true delivery applies; the same event again, even for another open session, does not.
    ASSERT_EQ(deliver(event, BillingFunctions::signatureHeader(secret, now, body)).status, 200);
    EXPECT_EQ(sessionRow(session).value(4), "paid");
    const QString second = open();
    // The used event id now points at a different, open session and is signed afresh. It is
    // answered with 200 and marked as a duplicate, yet that session must stay open: the event id
    // decides, not the content.
    const QJsonObject replay = completion(event.value("id").toString(), second);
    const HttpResult replayed =
        deliver(replay, BillingFunctions::signatureHeader(secret, now, toJson(replay)));
    EXPECT_EQ(replayed.status, 200);
    EXPECT_TRUE(replayed.object().value("duplicate").toBool());
    EXPECT_EQ(sessionRow(second).value(4), "open");
    EXPECT_EQ(planEvents(p.tenant.associationId), 1);
}

TEST(BillingCheckout, CancelledOrNoLongerFittingSessionsApplyNothing) {
    Paying p;
    const QString plan = makePlan(100, 12);
    const QString cancelled =
        sessionOf(callFunction(kCheckout, checkoutBody(plan), p.tenant.admin.token));
    EXPECT_EQ(returnStatus(http("POST", "/_fake/stripe/checkout/" + cancelled + "/cancel")),
              "cancelled");
    // Cancelling is final: a later payment on the same session ends in "failed".
    EXPECT_EQ(returnStatus(http("POST", "/_fake/stripe/checkout/" + cancelled + "/pay")), "failed");

    const QString withdrawn =
        sessionOf(callFunction(kCheckout, checkoutBody(plan), p.tenant.admin.token));
    // The plan is withdrawn after the session was opened, so the check made at checkout is not
    // enough and has to be repeated on payment. The session stays "open" because nothing was
    // applied.
    adminSql("update public.plans set is_active = false where id = $1", {plan.toUtf8()});
    EXPECT_EQ(returnStatus(http("POST", "/_fake/stripe/checkout/" + withdrawn + "/pay")), "failed");
    EXPECT_EQ(sessionRow(withdrawn).value(4), "open");
    EXPECT_EQ(subscriptionRow(p.tenant.associationId).value(0), "free");
    EXPECT_EQ(planEvents(p.tenant.associationId), 0);
    EXPECT_EQ(http("GET", "/_fake/stripe/checkout/not-a-session").status, 404);
}

TEST(BillingCheckout, AFreeTargetTakesEffectAtOnceAndAnotherAssociationIsUntouched) {
    Paying p;
    // The paid plan is set directly in the table, which gives the change something to move away
    // from. The single plan event expected below must therefore come from the function call.
    adminSql(
        "update public.subscriptions set plan_id = $2, billing_interval = 'yearly' where id = $1",
        {p.subscription.toUtf8(), planId("standard").toUtf8()});
    Paying bystander;
    const HttpResult r = callFunction(kChange, checkoutBody(planId("free")), p.tenant.admin.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.object().value("ok"), QJsonValue(true));
    // Moving to the free plan also resets the provider and the member limit, not just the plan
    // itself.
    EXPECT_EQ(subscriptionRow(p.tenant.associationId).mid(0, 4),
              (QStringList{"free", "monthly", "Kelmar", "50"}));
    EXPECT_EQ(planEvents(p.tenant.associationId), 1);
    EXPECT_EQ(planEvents(bystander.tenant.associationId), 0);
    // A plan that costs money is never changed to without a payment.
    EXPECT_EQ(callFunction(kChange, checkoutBody(planId("basic")), p.tenant.admin.token).status,
              400);
    EXPECT_EQ(subscriptionRow(p.tenant.associationId).value(0), "free");
}

// Uses a bare tenant because Paying would already have created the subscription row. Any member
// may trigger its creation, and a second call by someone else must find the existing row.
TEST(BillingCheckout, TheFreeSubscriptionIsMadeOnceWhenMissing) {
    const TestTenant tenant = createTenant();
    auto ensure = [&](const QByteArray &token) {
        return api("POST", "/rest/v1/rpc/ensure_association_subscription", "{}", token);
    };
    EXPECT_GE(ensure({}).status, 400);
    const HttpResult first = ensure(tenant.member.token);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    EXPECT_EQ(ensure(tenant.treasurer.token).body, first.body); // the same row's id
    EXPECT_EQ(adminSql("select count(*) from public.subscriptions where association_id = $1",
                       {tenant.associationId.toUtf8()})
                  .value(),
              "1");
    EXPECT_EQ(subscriptionRow(tenant.associationId).value(0), "free");
    // A signed-in user is not enough: without an association there is nothing to subscribe.
    EXPECT_GE(ensure(createLoneUser().token).status, 400);
}

TEST(BillingCheckout, SessionsAndEventsAreNotReachableThroughRest) {
    Paying p;
    // Leaves a real session row behind, so the refusals below do not concern an empty table.
    callFunction(kCheckout, checkoutBody(planId("standard")), p.tenant.admin.token);
    for (const char *table : {"plan_checkout_sessions", "billing_webhook_events"}) {
        const HttpResult r =
            api("GET", QStringLiteral("/rest/v1/%1?select=*").arg(table), {}, p.tenant.admin.token);
        EXPECT_GE(r.status, 400) << table << " " << r.body.toStdString();
        // The first request looks in the default schema; Accept-Profile asks PostgREST-style for
        // the kelmar schema, where the sessions table really lives. Both ways must be refused.
        const HttpResult k = api("GET", QStringLiteral("/rest/v1/%1?select=*").arg(table), {},
                                 p.tenant.admin.token, {{"Accept-Profile", "kelmar"}});
        EXPECT_GE(k.status, 400) << table << " " << k.body.toStdString();
    }
    // Another association's members read nothing of this one's subscription.
    const TestTenant other = createTenant();
    // Unlike the tables above, this one can be queried, so foreign rows show up as 200 with an
    // empty list and not as an error.
    const HttpResult foreign =
        api("GET", "/rest/v1/subscriptions?select=*&association_id=eq." + p.tenant.associationId,
            {}, other.admin.token);
    EXPECT_EQ(foreign.status, 200);
    EXPECT_TRUE(foreign.array().isEmpty());
}

// The query value decodes to a script tag. An unknown status still gets a normal page, but its
// text must not appear there unescaped.
TEST(BillingCheckout, TheReturnPageEchoesNothing) {
    const HttpResult r =
        http("GET", "/functions/v1/billing-return?provider=stripe&status=%3Cscript%3E");
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.body.contains("<script>"));
    EXPECT_TRUE(http("GET", "/functions/v1/billing-return?provider=stripe&status=success")
                    .body.contains("Payment complete"));
}

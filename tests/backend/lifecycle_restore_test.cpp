// inactive-association-restore: the server works out the recovery path from its own reads,
// whatever billing values the client sends, and refuses callers other than the association's
// administrators.
#include "lifecycle_fixture.h"

#include "support/admin_sql.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kelmar::test;
using namespace kelmar::test::lifecycle;

namespace {

const QString kRestore = QStringLiteral("inactive-association-restore");

// What a client might send: here it asks for the unlimited plan for free, which the server
// must not grant.
QJsonObject restoreBody(const QString &associationId, const QString &subscriptionId) {
    // The id of a real plan, so the server cannot turn the request down merely because the plan is
    // unknown.
    const QString premium = planId("premium");
    return QJsonObject{
        {"associationId", associationId},
        {"subscriptionId", subscriptionId},
        {"subscription", QJsonObject{{"status", "active"},
                                     {"cancelled_at", QJsonValue::Null},
                                     {"plan_id", premium},
                                     {"member_limit", 999999},
                                     {"features_snapshot", QJsonArray{"Everything"}},
                                     {"billing_interval", "yearly"},
                                     {"current_period_starts_at", "2026-01-01T00:00:00.000"},
                                     {"current_period_ends_at", "2099-01-01T00:00:00.000"},
                                     {"gateway_metadata", QJsonObject{}},
                                     {"updated_at", "2026-01-01T00:00:00.000"}}},
        {"event", QJsonObject{{"subscription_id", subscriptionId},
                              {"association_id", associationId},
                              {"event_type", "inactive_recovered"},
                              {"summary", "Test Admin restored inactive access."},
                              {"new_plan_id", premium},
                              {"billing_interval", "yearly"},
                              {"amount", 0},
                              {"amount_display", "Free"},
                              {"payment_provider", "Kelmar"},
                              {"metadata", QJsonObject{{"member_limit", 999999},
                                                       {"restored_from_inactive", true}}}}},
    };
}

// Reads the newest event as JSON. Without an event the text is empty and so is the object, and the
// field checks then fail on empty values.
QJsonObject latestEvent(const QString &associationId) {
    const SqlResult r =
        adminSql("select row_to_json(e)::text from public.subscription_events e "
                 "where e.association_id = $1::uuid order by e.created_at desc limit 1",
                 {associationId.toUtf8()});
    return QJsonDocument::fromJson(r.value().toUtf8()).object();
}

// Lets the refusal tests show that no event was written, which latestEvent() could not tell apart
// from a failed read.
int eventCount(const QString &associationId) {
    return adminSql("select count(*) from public.subscription_events where association_id = $1",
                    {associationId.toUtf8()})
        .value()
        .toInt();
}

} // namespace

TEST(LifecycleRestore, WorksOutThePathItselfIgnoringClientBillingValues) {
    // One starting subscription and what the restore must make of it. Path 1 keeps the
    // subscription as it is, path 2 applies a scheduled plan change, and path 3 falls back to the
    // free plan.
    struct Case {
        const char *name;
        SubscriptionSpec subscription;
        int path;
        QString plan;     // the plan the subscription ends on
        QString interval; // its billing interval
        QString eventType;
        QString amountDisplay;
        double amount;
    };
    // The change took effect at the start of 2026, so it counts as due when the server's clock is
    // past that date. It names an interval of its own, which is why the monthly subscription is
    // expected to end up yearly.
    const QString pendingStandard =
        QStringLiteral(R"({"pending_plan_id": "%1", "pending_billing_interval": "yearly", )"
                       R"("pending_effective_at": "2026-01-01T00:00:00Z"})")
            .arg(planId("standard"));
    // The same target plan, but dated 2099, so the restore must leave it waiting and keep the
    // basic plan.
    const QString futureStandard =
        QStringLiteral(
            R"({"pending_plan_id": "%1", "pending_effective_at": "2099-01-01T00:00:00Z"})")
            .arg(planId("standard"));
    // The expected amounts follow from the plan and interval the subscription ends on, not from
    // the request, which sends 0 and "Free" each time. For example, basic on a yearly interval
    // must be recorded as 90 and "$90/year".
    const Case cases[] = {
        {"free plan, active: reactivate as it is",
         {"free", "active", "monthly", "", "", "{}"},
         1,
         "free",
         "monthly",
         "inactive_reactivated",
         "Free",
         0},
        {"paid plan within its period: reactivate as it is",
         {"basic", "active", "yearly", "2026-01-01T00:00:00Z", "2099-01-01T00:00:00Z", "{}"},
         1,
         "basic",
         "yearly",
         "inactive_reactivated",
         "$90/year",
         90},
        {"a due scheduled move: apply it",
         {"basic", "active", "monthly", "", "", pendingStandard},
         2,
         "standard",
         "yearly",
         "inactive_recovered",
         "$239.04/year",
         239.04},
        {"a scheduled move not yet due: stays on its plan",
         {"basic", "active", "monthly", "", "", futureStandard},
         1,
         "basic",
         "monthly",
         "inactive_reactivated",
         "$9/month",
         9},
        {"a cancelled subscription: back to Free",
         {"standard", "cancelled", "yearly", "", "", "{}"},
         3,
         "free",
         "monthly",
         "inactive_recovered",
         "Free",
         0},
        {"an expired paid cycle: back to Free",
         {"standard", "active", "monthly", "2025-01-01T00:00:00Z", "2025-02-01T00:00:00Z", "{}"},
         3,
         "free",
         "monthly",
         "inactive_recovered",
         "Free",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new association for each case keeps the events and subscriptions of one case out of
        // the checks of the next.
        const TestTenant t = createTenant();
        const QString sub = subscribe(t.associationId, c.subscription);
        makeInactive(t.associationId);
        // Taken after the set-up and before the call, so any difference from it is the restore's
        // doing.
        const QJsonObject before = row("subscriptions", sub);

        const HttpResult r =
            callFunction(kRestore, restoreBody(t.associationId, sub), t.admin.token);
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        EXPECT_EQ(r.object().value("ok"), QJsonValue(true));
        EXPECT_EQ(r.object().value("path").toInt(), c.path);

        EXPECT_EQ(row("associations", t.associationId).value("status").toString(), "active");
        const QJsonObject after = row("subscriptions", sub);
        // The request asked for premium, yearly, in every case; the stored plan and interval must
        // be the ones the server chose.
        EXPECT_EQ(after.value("plan_id").toString(), planId(c.plan));
        EXPECT_EQ(after.value("billing_interval").toString(), c.interval);
        EXPECT_EQ(after.value("status").toString(), "active");
        if (c.path == 1) {
            EXPECT_EQ(after, before); // the row is not touched
        } else {
            // The scheduled change is stored in this column, so emptying it leaves no pending plan
            // to be applied a second time.
            EXPECT_EQ(after.value("gateway_metadata").toObject(), QJsonObject{});
            // The limit and the features are compared with the plan's own row, so the 999999
            // members and the "Everything" feature from the request would fail here.
            EXPECT_EQ(after.value("member_limit"),
                      row("plans", planId(c.plan)).value("member_limit"));
            EXPECT_EQ(after.value("features_snapshot"),
                      row("plans", planId(c.plan)).value("features"));
            // subscribe() stores "stripe". Applying a scheduled change keeps that provider, while
            // the fall-back to Free replaces it.
            EXPECT_EQ(after.value("payment_provider").toString(),
                      c.path == 3 ? "Kelmar" : "stripe");
        }

        // The event is checked apart from the subscription because the request brings a complete
        // event of its own, with a plan, an amount and a type.
        const QJsonObject event = latestEvent(t.associationId);
        EXPECT_EQ(event.value("event_type").toString(), c.eventType);
        EXPECT_EQ(event.value("new_plan_id").toString(), planId(c.plan));
        EXPECT_EQ(event.value("actor_user_id").toString(), t.admin.id);
        // The summary has the same wording as the one in the request, unlike the billing values,
        // which must differ from it.
        EXPECT_EQ(event.value("summary").toString(), "Test Admin restored inactive access.");
        EXPECT_EQ(event.value("amount_display").toString(), c.amountDisplay);
        // Compared with a small tolerance, because an amount such as 239.04 has no exact binary
        // form.
        EXPECT_DOUBLE_EQ(event.value("amount").toDouble(), c.amount);
        EXPECT_EQ(event.value("payment_provider").toString(), "Kelmar");
        EXPECT_EQ(event.value("metadata").toObject().value("restored_from_inactive"),
                  QJsonValue(true));
    }
}

TEST(LifecycleRestore, RenewsAtTheCallersLocalMidnight) {
    const TestTenant t = createTenant();
    // A cancelled subscription takes the path back to Free, which starts a new period; a kept
    // subscription would have no new dates to check.
    const QString sub = subscribe(t.associationId, {"free", "cancelled", "monthly", "", "", "{}"});
    makeInactive(t.associationId);
    const QByteArray zone = "Pacific/Kiritimati"; // UTC+14: a date other than the host's
    const HttpResult r = callFunction(kRestore, restoreBody(t.associationId, sub), t.admin.token,
                                      {{"Prefer", "timezone=" + zone}});
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    // Both ends of the period are turned into the caller's local time before they are compared.
    // The shortest month gives 1 February to 1 March, 28 days apart, so "more than 27 days later"
    // holds for a monthly period in any month.
    const SqlResult local =
        adminSql("select to_char(current_period_ends_at at time zone $2, 'HH24:MI:SS'), "
                 "       (current_period_ends_at at time zone $2)::date > "
                 "       (current_period_starts_at at time zone $2)::date + 27 "
                 "from public.subscriptions where id = $1",
                 {sub.toUtf8(), zone});
    // Midnight in this zone is 10:00 UTC, so a period cut at UTC midnight would read 14:00:00 here
    // and fail.
    EXPECT_EQ(local.value(0, 0), "00:00:00");
    EXPECT_EQ(local.value(0, 1), "t");
}

TEST(LifecycleRestore, RefusesWhenNoPathIsOpen) {
    const TestTenant t = createTenant();
    // A paid plan that is neither active nor cancelled nor expired: nothing to restore onto.
    const QString sub = subscribe(t.associationId, {"basic", "past_due", "monthly", "", "", "{}"});
    makeInactive(t.associationId);
    // The snapshot lets the test show that a refusal leaves the whole subscription row alone, not
    // just its status.
    const QJsonObject before = row("subscriptions", sub);
    const HttpResult r = callFunction(kRestore, restoreBody(t.associationId, sub), t.admin.token);
    EXPECT_EQ(r.status, 409) << r.body.toStdString();
    EXPECT_EQ(r.object().value("error").toString(),
              "Your association still needs either a compliant member count or a higher plan "
              "before workspace access can be restored.");
    EXPECT_EQ(row("associations", t.associationId).value("status").toString(), "inactive");
    EXPECT_EQ(row("subscriptions", sub), before);
    // Together with the unchanged rows above, this shows that the refusal came before anything was
    // written.
    EXPECT_EQ(eventCount(t.associationId), 0);
}

TEST(LifecycleRestore, RefusesEveryoneButTheAssociationsAdministrator) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const QString sub =
        subscribe(t.associationId, {"standard", "cancelled", "monthly", "", "", "{}"});
    // The other association needs a subscription of its own, so that naming it below is a real id
    // in the wrong hands and not an unknown one.
    const QString otherSub = subscribe(other.associationId);
    makeInactive(t.associationId);
    // Both associations are inactive, so no case can be refused merely because there is nothing to
    // restore.
    makeInactive(other.associationId);
    const QJsonObject before = row("subscriptions", sub);
    struct Case {
        const char *who;
        QByteArray token;
        QString associationId;
        QString subscriptionId;
        int status;
    };
    // Apart from the caller, the cases vary which ids are paired. An administrator who names their
    // own association with a foreign subscription passes a check of the role alone, so the server
    // must also tie the subscription to the association.
    const Case cases[] = {
        {"anonymous", {}, t.associationId, sub, 401},
        {"member", t.member.token, t.associationId, sub, 403},
        {"treasurer", t.treasurer.token, t.associationId, sub, 403},
        {"another association's administrator", other.admin.token, t.associationId, sub, 403},
        {"another association's administrator, own association named", other.admin.token,
         other.associationId, sub, 403},
        {"administrator naming another association's subscription", t.admin.token, t.associationId,
         otherSub, 403},
        {"no ids", t.admin.token, "", "", 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        const HttpResult r =
            callFunction(kRestore, restoreBody(c.associationId, c.subscriptionId), c.token);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        // The ok and error fields are checked for callers who were signed in; for the anonymous
        // call the status is enough.
        if (c.status != 401) {
            EXPECT_EQ(r.object().value("ok"), QJsonValue(false));
            EXPECT_FALSE(r.object().value("error").toString().isEmpty());
        }
    }
    // The state is read once after all the cases, since a restore by any one of them would still
    // be visible.
    EXPECT_EQ(row("associations", t.associationId).value("status").toString(), "inactive");
    EXPECT_EQ(row("associations", other.associationId).value("status").toString(), "inactive");
    EXPECT_EQ(row("subscriptions", sub), before);
    EXPECT_EQ(eventCount(t.associationId) + eventCount(other.associationId), 0);
}

TEST(LifecycleRestore, RefusesAnAssociationThatIsNotInactive) {
    const TestTenant t = createTenant();
    // The association is left as createTenant() made it, without makeInactive(), and the
    // subscription is the default active one on the free plan.
    const QString sub = subscribe(t.associationId);
    const HttpResult r = callFunction(kRestore, restoreBody(t.associationId, sub), t.admin.token);
    EXPECT_EQ(r.status, 409) << r.body.toStdString();
    EXPECT_EQ(eventCount(t.associationId), 0);
}

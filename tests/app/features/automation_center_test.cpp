// The automation center's records, catalogue, service and controller: the readers' edge cases as
// tables, the catalogue against the backend's seeded rows, and the bundle, saves and sign-out
// against the shared backend.
#include "app/backend/client_fixture.h"
#include "support/test_tenants.h"

#include "core/services/activity_log_service.h"
#include "features/automation/controllers/automation_center_controller.h"
#include "features/automation/models/automation_rule_catalog.h"
#include "features/automation/services/automation_center_service.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace kelmar;
using namespace kelmar::automation;
using namespace kelmar::clienttest;

namespace {

// A literal that fails to parse, or that isn't an object, comes back as an empty object, so a typo
// in a test's JSON would exercise the defaults instead of the intended keys.
QJsonObject row(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

// A refused statement is recorded as a non-fatal failure carrying the database's message, and the
// test carries on with whatever value() gives. Parameters bind in order to $1, $2 and so on.
QString sql(const QByteArray &statement, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(statement, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// Member order matters: the activity log is built from the client, and the service from both. C++
// initialises members as declared and destroys them in reverse, so the client outlives its users.
struct SignedIn {
    TestClient client;
    ActivityLogService activity{client.client.get()};
    // Shared because the controller takes the service as a shared pointer. The service itself gets
    // raw pointers to the two members above, so a copy must not be used after this struct is gone.
    std::shared_ptr<AutomationCenterService> service =
        std::make_shared<AutomationCenterService>(client.client.get(), &activity);
    // Sign-in is awaited here, so requests made through the service afterwards run as this member.
    explicit SignedIn(const TestMember &who) {
        await(client->auth().signInWithPassword(who.email, who.password));
    }
};

// Turns a refused save into text: the exception's message on failure, an empty string on success.
// The saved rule is dropped, and anything not derived from std::exception passes through to the
// test.
QString failureOf(QCoro::Task<AutomationRule> task) {
    try {
        await(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

TEST(AutomationRecords, RuleReaderFollowsTheStoredKeys) {
    struct Case {
        const char *json;
        AutomationRuleStatus status;
        AutomationChannels channels;
        int cooldown;
        AutomationCategory category;
    } cases[] = {
        {"{}",
         AutomationRuleStatus::enabled,
         {AutomationChannel::inApp},
         60,
         AutomationCategory::system},
        {R"({"is_enabled": null, "channels": [], "cooldown_minutes": 45})",
         AutomationRuleStatus::enabled,
         {},
         45,
         AutomationCategory::system},
        {R"({"is_enabled": "false", "cooldown_minutes": "45", "category": "Finance_Report"})",
         AutomationRuleStatus::enabled,
         {AutomationChannel::inApp},
         45,
         AutomationCategory::financeReport},
        {R"({"is_enabled": false, "channels": ["EMAIL", " sms ", "fax", "email"],
             "cooldown_minutes": 45.5, "category": "budget"})",
         AutomationRuleStatus::disabled,
         {AutomationChannel::email, AutomationChannel::sms, AutomationChannel::inApp},
         60,
         AutomationCategory::system},
        {R"({"channels": [null, "push"], "cooldown_minutes": "x"})",
         AutomationRuleStatus::enabled,
         {AutomationChannel::inApp, AutomationChannel::push},
         60,
         AutomationCategory::system},
        {R"({"cooldown_minutes": ""})",
         AutomationRuleStatus::enabled,
         {AutomationChannel::inApp},
         60,
         AutomationCategory::system},
    };
    // The rows show that a missing channel list means in-app while an empty list stays empty. Text
    // "45" counts as a number, but 45.5, "x" and "" fall back to 60, and the text "false" does not
    // disable a rule. Names are trimmed and matched without regard to case; "fax" and null become
    // in-app, and the repeated "email" is dropped.
    for (const Case &c : cases) {
        // Puts the JSON into any failure message, since the rows share the same expectation lines.
        SCOPED_TRACE(c.json);
        const AutomationRule r = AutomationRule::fromMap(row(c.json));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.channels, c.channels);
        EXPECT_EQ(r.cooldownMinutes, c.cooldown);
        EXPECT_EQ(r.category, c.category);
    }
    // With no keys at all the name gets a placeholder, while the last run stays absent.
    const AutomationRule empty = AutomationRule::fromMap({});
    EXPECT_EQ(empty.name, "Automation rule");
    EXPECT_FALSE(empty.lastRunAt);
    // A value of the wrong shape where a list or object belongs throws, unlike a bad scalar, which
    // falls back to its default.
    EXPECT_THROW(AutomationRule::fromMap(row(R"({"channels": "email"})")), AutomationReadError);
    EXPECT_THROW(AutomationRule::fromMap(row(R"({"config": [1]})")), AutomationReadError);
    EXPECT_THROW(AutomationRunLog::fromMap(row(R"({"summary": "x"})")), AutomationReadError);
    EXPECT_THROW(NotificationDeliveryLogRecord::fromMap(row(R"({"payload": 1})")),
                 AutomationReadError);

    // copyWith changes just the fields named in its argument: the cooldown goes from the default
    // 60 to 5, while the id and the defaulted channel carry over.
    const AutomationRule copy = AutomationRule::fromMap(row(R"({"id": "r1", "name": "N"})"))
                                    .copyWith({.cooldownMinutes = 5});
    EXPECT_EQ(copy.id, "r1");
    EXPECT_EQ(copy.cooldownMinutes, 5);
    EXPECT_EQ(copy.channels, AutomationChannels{AutomationChannel::inApp});
}

TEST(AutomationRecords, LogReadersAndIntValue) {
    // The status has capitals and a trailing space, and one count is text, so this row covers
    // trimming, case and number parsing together. The absent trigger source reads as "manual".
    const AutomationRunLog run = AutomationRunLog::fromMap(row(R"({"status": "PARTIAL ",
        "sent_count": 3, "rules_processed": "12"})"));
    EXPECT_EQ(run.status, AutomationRunStatus::partial);
    EXPECT_EQ(run.triggerSource, "manual");
    EXPECT_EQ(run.sentCount, 3);
    EXPECT_EQ(run.rulesProcessed, 12);
    // A missing run status reads as failed, just as the unknown delivery status "bounced" does
    // below.
    EXPECT_EQ(AutomationRunLog::fromMap({}).status, AutomationRunStatus::failed);

    // With a first name alone, the display name is that name trimmed, without a gap for the
    // missing last name. An empty users object gives no name rather than an empty one.
    const NotificationDeliveryLogRecord blanks = NotificationDeliveryLogRecord::fromMap(
        row(R"({"users": {"first_name": "  Ada"}, "status": "skipped_duplicate"})"));
    EXPECT_EQ(blanks.userName, "Ada");
    EXPECT_EQ(blanks.status, NotificationDeliveryStatus::skippedDuplicate);
    EXPECT_FALSE(NotificationDeliveryLogRecord::fromMap(row(R"({"users": {}})")).userName);
    EXPECT_EQ(NotificationDeliveryLogRecord::fromMap(row(R"({"status": "bounced"})")).status,
              NotificationDeliveryStatus::failed);

    struct IntCase {
        const char *json; // {"v": ...}
        qint64 expected;
    } ints[] = {{R"({"v": 45})", 45},     {R"({"v": "45"})", 45},
                {R"({"v": " -7 "})", -7}, {R"({"v": 45.5})", 9},
                {R"({"v": null})", 9},    {R"({"v": "4.5"})", 9},
                {R"({"v": true})", 9},    {R"({})", 9}};
    // The fallback is 9, a value that none of the inputs hold, so a fallback can't be mistaken for
    // a parse. Fractions are not rounded: 45.5 and "4.5" both give 9, as do null, true and a
    // missing key.
    for (const IntCase &c : ints)
        EXPECT_EQ(intValue(row(c.json).value("v"), 9), c.expected) << c.json;
}

// The client's catalogue and the backend's function are compared field by field, so a rule changed
// on one side must be changed on the other too, in the same position.
TEST(AutomationCatalog, TwelveRulesByExactCodeAndTheBackendSeedsTheSame) {
    const QList<AutomationRuleDefinition> &all = AutomationRuleCatalog::definitions();
    // Fatal on purpose: the code below indexes up to 11.
    ASSERT_EQ(all.size(), 12);
    EXPECT_EQ(AutomationRuleCatalog::byCode("weekly_digest")->name, all.at(11).name);
    // Lookup is by exact code, so capitals find nothing, and neither does an unknown code.
    EXPECT_FALSE(AutomationRuleCatalog::byCode("DUES_DUE_SOON"));
    EXPECT_FALSE(AutomationRuleCatalog::byCode("budget_alert"));
    EXPECT_EQ(all.at(0).fields.at(0).unit, "days");
    EXPECT_FALSE(all.at(0).fields.at(1).unit);

    // The backend's catalogue, row for row, as the client would seed it.
    const SqlResult r =
        adminSql("select rule_code, name, description, category, channels::text, config::text, "
                 "cooldown_minutes from kelmar.automation_catalogue() order by ord");
    ASSERT_EQ(r.rows.size(), 12);
    for (int i = 0; i < 12; ++i) {
        const AutomationRuleDefinition &d = all.at(i);
        // Indexes follow the select list above, from rule_code at 0 to cooldown_minutes at 6;
        // reordering the columns means renumbering these.
        const QStringList &b = r.rows.at(i);
        SCOPED_TRACE(d.ruleCode.toStdString());
        EXPECT_EQ(b.value(0), d.ruleCode);
        EXPECT_EQ(b.value(1), d.name);
        EXPECT_EQ(b.value(2), d.description);
        EXPECT_EQ(b.value(3), categoryKey(d.category));
        QJsonArray channels;
        for (AutomationChannel c : d.channels)
            channels.append(channelKey(c));
        // Both sides are compared as parsed JSON, so spacing and the key order of objects don't
        // matter. The order of channels does.
        EXPECT_EQ(QJsonDocument::fromJson(b.value(4).toUtf8()).array(), channels);
        EXPECT_EQ(QJsonDocument::fromJson(b.value(5).toUtf8()).object(), d.config());
        EXPECT_EQ(b.value(6).toInt(), d.cooldownMinutes);
    }
}

TEST(AutomationCenterService, BundleOfTheSeededRulesWithCountsAndRoleFlags) {
    const TestTenant t = createTenant();
    const QByteArray a = t.associationId.toUtf8();
    // Ten deliveries, one per status and an unknown one; the newest first.
    const char *statuses[] = {"queued",
                              "sent",
                              "delivered",
                              "read",
                              "failed",
                              "skipped_duplicate",
                              "skipped_user_inactive",
                              "skipped_provider_missing",
                              "skipped_preference_disabled",
                              "bounced"};
    // Each row is dated one minute before the previous one, so "queued" is the newest and
    // "bounced" is nine minutes old.
    int minute = 0;
    for (const char *s : statuses)
        sql("insert into public.notification_delivery_logs (association_id, user_id, channel, "
            "alert_type, status, dedupe_key, created_at) values ($1::uuid, $2::uuid, 'in_app', "
            "'dues_overdue', $3, gen_random_uuid()::text, now() - make_interval(mins => $4::int))",
            {a, t.member.id.toUtf8(), s, QByteArray::number(minute++)});

    SignedIn admin(t.admin);
    const AutomationCenterBundle b = await(admin.service->fetchBundle());
    ASSERT_EQ(b.rules.size(), 12);
    EXPECT_EQ(
        sql("select count(*) from public.automation_rules where association_id = $1::uuid", {a}),
        "12")
        << "the backend seeded them; the client sent nothing";
    // The bundle is ordered by category, not by catalogue position: the digest comes first here
    // although weekly_digest is last in the catalogue. The controller test relies on this when it
    // reads rules.first().
    QStringList order;
    for (const AutomationRule &r : b.rules)
        order << categoryKey(r.category);
    EXPECT_EQ(order.first(), "digest");
    EXPECT_EQ(order.at(1), "engagement");
    EXPECT_EQ(order.last(), "voting");
    EXPECT_EQ(b.deliveries.size(), 10);
    EXPECT_EQ(b.deliveries.first().status, NotificationDeliveryStatus::queued);
    // Sent, delivered and read count as sent (3); failed and the unknown "bounced" count as failed
    // (2); the four skipped statuses make 4. The queued row is in none of them, hence 9 of 10.
    EXPECT_EQ(b.queueSummary.sentCount, 3);
    EXPECT_EQ(b.queueSummary.failedCount, 2);
    EXPECT_EQ(b.queueSummary.skippedCount, 4);
    EXPECT_TRUE(b.deliveries.first().userName);
    EXPECT_TRUE(b.runs.isEmpty());
    EXPECT_TRUE(b.canManageAll && b.canManageFinance && b.canManageEvents);

    struct Flags {
        const char *slug;
        bool all, finance, events;
    } flags[] = {{"treasurer", false, true, false},
                 {"secretary", false, false, true},
                 {"member", false, false, false},
                 {"Assoc_Admin", false, false, false}};
    // The members join the same association, so the flags differ by role alone. "Assoc_Admin"
    // comes back with its capitals intact and earns no flag.
    for (const Flags &f : flags) {
        const TestMember m = addMember(t.associationId, f.slug);
        SignedIn who(m);
        const AutomationCenterBundle mb = await(who.service->fetchBundle());
        EXPECT_EQ(mb.roleSlug, f.slug);
        EXPECT_EQ(std::tuple(mb.canManageAll, mb.canManageFinance, mb.canManageEvents),
                  std::tuple(f.all, f.finance, f.events))
            << f.slug;
    }
}

TEST(AutomationCenterService, SavesWithinTheRoleAndRefusesOthersRules) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    SignedIn treasurer(t.treasurer);
    const AutomationCenterBundle b = await(treasurer.service->fetchBundle());
    // Returns a copy, so the rule doesn't depend on the bundle's lifetime. An unknown code gives a
    // default-built rule.
    const auto ruleOf = [](const AutomationCenterBundle &bundle, const char *code) {
        for (const AutomationRule &r : bundle.rules)
            if (r.ruleCode == QLatin1String(code))
                return r;
        return AutomationRule{};
    };
    const AutomationRule dues = ruleOf(b, "dues_due_soon");
    // The treasurer holds just the finance flag, which is enough for this rule. The 2.5 checks
    // that a fractional setting survives the round trip.
    const AutomationRule saved = await(treasurer.service->updateRule(
        dues.copyWith({.status = AutomationRuleStatus::disabled,
                       .channels = AutomationChannels{AutomationChannel::email},
                       .cooldownMinutes = 90,
                       .config = QJsonObject{{"days_before_due", 7}, {"minimum_amount", 2.5}}})));
    EXPECT_EQ(saved.status, AutomationRuleStatus::disabled);
    EXPECT_EQ(saved.cooldownMinutes, 90);
    EXPECT_EQ(saved.config.value("minimum_amount").toDouble(), 2.5);
    // One save leaves one activity entry, found by the rule's id.
    EXPECT_EQ(sql("select count(*) from public.activity_logs where entity_id = $1 and "
                  "entity_type = 'settings' and action = 'update'",
                  {dues.id.toUtf8()}),
              "1");

    // The same treasurer is refused a voting rule, which lies outside the finance flag.
    EXPECT_FALSE(failureOf(treasurer.service->updateRule(
                               ruleOf(b, "vote_closing_soon").copyWith({.cooldownMinutes = 1})))
                     .isEmpty());
    // An admin of another association is refused too, although the rule passed in is complete and
    // valid.
    SignedIn otherAdmin(other.admin);
    EXPECT_FALSE(
        failureOf(otherAdmin.service->updateRule(dues.copyWith({.cooldownMinutes = 1}))).isEmpty());
    // Read back through the admin connection: 90 is the treasurer's saved value, so the refused
    // attempt to write 1 left no trace.
    EXPECT_EQ(sql("select cooldown_minutes from public.automation_rules where id = $1::uuid",
                  {dues.id.toUtf8()}),
              "90");
}

TEST(AutomationCenterController, LoadsSavesOnceAndDropsTheBundleAtSignOut) {
    const TestTenant t = createTenant();
    SignedIn admin(t.admin);
    AutomationCenterController controller(admin.service);
    // The controller reports loading from construction, before load() is called.
    EXPECT_TRUE(controller.isLoading());
    await(controller.load());
    ASSERT_TRUE(controller.bundle());
    EXPECT_FALSE(controller.isLoading());
    // A copy taken from the bundle, because clear() drops the bundle and the last save below still
    // needs a rule to pass.
    const AutomationRule digest = [&] {
        for (const AutomationRule &r : controller.bundle()->rules)
            if (r.ruleCode == "weekly_digest")
                return r;
        return AutomationRule{};
    }();
    await(controller.updateRule(digest.copyWith({.status = AutomationRuleStatus::disabled})));
    EXPECT_EQ(controller.successMessage(), "Weekly leadership digest updated.");
    // The held bundle shows the saved state without the test calling load() again.
    EXPECT_FALSE(controller.bundle()->rules.first().isEnabled());
    EXPECT_FALSE(controller.isSaving());

    controller.clear();
    EXPECT_FALSE(controller.bundle());
    EXPECT_FALSE(controller.errorMessage());
    // Without a bundle the call finishes quietly. The absent message also shows that the text of
    // the earlier save did not outlast clear().
    await(controller.updateRule(digest));
    EXPECT_FALSE(controller.successMessage()) << "no bundle: nothing saved";
}

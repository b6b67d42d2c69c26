// Automation rules and their logs: who reads and tunes which rule across two associations and
// the roles, through REST (columns included) and realtime; and the backend's rule runner at
// explicit instants: windows, skips, dedupe, cooldown, retries and the plan gate.
#include "db/pg_pool.h"
#include "functions/job_steps.h"
#include "jobs/periodic_job.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <thread>

using namespace kelmar::test;
using kelmar::backend::PeriodicJob;
using kelmar::backend::PeriodicStep;
using kelmar::backend::PgPool;
using kelmar::backend::registerJobSteps;

namespace {

// Runs one statement over the admin connection and returns the value of its result. A failing
// statement is recorded with its error and SQL text but does not stop the test, so a test that
// builds on the value has to check it. Statements that are expected to fail go through adminSql
// directly, because here they would count as test failures.
QString sqlValue(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString() << "\n" << sql.constData();
    return r.value();
}

// A count on status 200, otherwise the negated status: a refusal with 401 gives -401. "Nothing
// visible" (0) and "not allowed" (below 0) therefore stay apart, and a caller for whom either will
// do compares with <= 0.
int rows(const QString &target, const QByteArray &token) {
    const HttpResult r = api("GET", target, {}, token);
    return r.status == 200 ? int(r.array().size()) : -r.status;
}

// Reads with admin rights, so a test holds the id even when the caller it is about cannot see the
// rule. A later patch by that id then tests the caller's rights and not their knowledge of the id.
QString ruleId(const QString &association, const char *code) {
    return sqlValue("select id from public.automation_rules where association_id = $1::uuid and "
                    "rule_code = $2",
                    {association.toUtf8(), code});
}

// The rows a PATCH changed (0 when refused or not visible).
int patchRule(const QString &id, const QJsonObject &body, const QByteArray &token) {
    // The Prefer header asks for the changed rows in the answer. Without it a successful update
    // has no array to count and would look like a refused one.
    const HttpResult r = api("PATCH", "/rest/v1/automation_rules?id=eq." + id, toJson(body), token,
                             {{"Prefer", "return=representation"}});
    // Unlike rows(), this folds every refusal into 0 and drops the status, so tests that expect 0
    // gain from reading the stored row back as well.
    return r.status == 200 ? int(r.array().size()) : 0;
}

// An upsert keyed on the association: whatever subscription it already has is turned into an
// active premium one in place, and calling this twice changes nothing more. The plan is looked up
// by name, so the plans must be seeded.
void makePremium(const QString &association) {
    sqlValue("insert into public.subscriptions (association_id, plan_id, status) values "
             "($1::uuid, (select id from public.plans where name = 'premium'), 'active') on "
             "conflict (association_id) do update set plan_id = excluded.plan_id, status = "
             "'active'",
             {association.toUtf8()});
}

// The instant is handed to the runner as its own argument, which keeps windows, cooldowns and
// retries independent of the wall clock. Returns the run's id for runCounts, or an empty string
// when the association's plan gets no run.
QString runAt(const QString &association, const char *now) {
    return sqlValue("select kelmar.run_automation_for($1::uuid, $2::timestamptz, 'test')",
                    {association.toUtf8(), now});
}

// A run on a connection of its own, so that two can overlap.
bool runOnOwnConnection(const QString &association, const char *now) {
    // The adminSql calls of a test share one session, as the tests that begin in one call and roll
    // back in a later one rely on. Two runs can overlap only if each has its own connection.
    // Failure is reported through the return value, so the calling thread makes no test assertion
    // itself.
    PGconn *conn = PQconnectdb(adminConninfo().constData());
    // Must stay a named variable: the array below keeps a bare pointer into it until PQexecParams
    // has returned.
    const QByteArray id = association.toUtf8();
    const char *values[] = {id.constData(), now};
    PGresult *r = PQexecParams(conn,
                               "select kelmar.run_automation_for($1::uuid, $2::timestamptz, "
                               "'test')",
                               2, nullptr, values, nullptr, nullptr, 0);
    // The status has to be read before PQclear frees the result. A run that returns null still
    // counts as tuples, so true means that the statement succeeded, not that a run was written.
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    PQfinish(conn);
    return ok;
}

// "status|rules|created|sent|skipped|failed" of a run.
QString runCounts(const QString &run) {
    // The counts cover one run. "completed|1|2|2|0|0" is one rule with two new deliveries, both
    // sent. Created is not always the sum of the last three: a retry of an older delivery gives
    // "partial|1|0|0|0|1", nothing created but one failed.
    return sqlValue("select status || '|' || rules_processed || '|' || events_created || '|' || "
                    "sent_count || '|' || skipped_count || '|' || failed_count from "
                    "public.automation_run_logs where id = $1::uuid",
                    {run.toUtf8()});
}

// Every rule off but `code`, so a test sees only its own rule's deliveries.
void only(const QString &association, const char *code) {
    // Sets the flag on every rule of the association, so it also switches the named one on. A test
    // can call it again to move on to the next rule without undoing the previous call.
    sqlValue("update public.automation_rules set is_enabled = (rule_code = $2) where "
             "association_id = $1::uuid",
             {association.toUtf8(), code});
}

// "alert|channel|status|attempts" of the user's deliveries, in channel order.
QStringList deliveries(const QString &user) {
    // Filters by user and not by association, so a delivery that reached a user from another
    // tenant's run would show up here. Rows with the same alert and channel have no fixed order
    // between them, so tests with several meetings for one member count in SQL instead.
    const SqlResult r = adminSql(
        "select alert_type || '|' || channel || '|' || status || '|' || attempts from "
        "public.notification_delivery_logs where user_id = $1::uuid order by alert_type, channel",
        {user.toUtf8()});
    QStringList out;
    for (const QStringList &row : r.rows)
        out << row.value(0);
    return out;
}

// Creates an upcoming meeting of one hour with a single participant. The start is what the
// reminder window is measured against, and the end follows from it, so the two cannot contradict
// each other.
QString meetingAt(const QString &association, const char *start, const QString &participant) {
    const QString m = sqlValue("insert into public.meetings (association_id, title, status, "
                               "start_at, end_at) values ($1::uuid, 'Board', 'upcoming', "
                               "$2::timestamptz, $2::timestamptz + interval '1 hour') returning id",
                               {association.toUtf8(), start});
    // A second statement because it needs the id the first one returned. The participant has to
    // belong to the same association, or the insert is refused.
    sqlValue("insert into public.meeting_participants (association_id, meeting_id, user_id) values "
             "($1::uuid, $2::uuid, $3::uuid)",
             {association.toUtf8(), m.toUtf8(), participant.toUtf8()});
    return m;
}

} // namespace

// Reads the seeded rules as each kind of user with the same filter, so the token alone decides the
// count. Then it tries to add and remove rules as the administrator, the strongest role inside the
// association.
TEST(AutomationRights, TheAssociationsUsersAndStaffReadItsTwelveRules) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const TestMember staff = createStaff();
    const QString target =
        "/rest/v1/automation_rules?select=*&association_id=eq." + t.associationId;
    EXPECT_EQ(rows(target, t.member.token), 12) << "seeded for a new association";
    EXPECT_EQ(rows(target, t.admin.token), 12);
    EXPECT_EQ(rows(target, staff.token), 12);
    EXPECT_EQ(rows(target, other.admin.token), 0);
    // An anonymous request may be refused (a negative status) or see an empty list (0). Both are
    // accepted, a visible rule is not.
    EXPECT_LE(rows(target, {}), 0);
    // The seeded values are the catalogue's, cooldown a strict integer.
    const HttpResult r = api("GET", target + "&rule_code=eq.weekly_digest", {}, t.member.token);
    const QJsonObject digest = r.array().at(0).toObject();
    EXPECT_EQ(digest["channels"].toArray(), (QJsonArray{"email", "in_app"}));
    EXPECT_EQ(digest["config"].toObject(), (QJsonObject{{"day_of_week", 1}}));
    // Checked on the raw body, because a parsed JSON number no longer shows whether it was written
    // as 10080 or 10080.0. The value is one week: 7 * 24 * 60 minutes.
    EXPECT_EQ(QString::fromUtf8(r.body).contains("\"cooldown_minutes\":10080"), true);
    EXPECT_EQ(digest["category"].toString(), "digest");
    // Nobody inserts or deletes a rule.
    EXPECT_NE(api("POST", "/rest/v1/automation_rules",
                  toJson(QJsonObject{{"association_id", t.associationId},
                                     {"rule_code", "weekly_digest"},
                                     {"name", "x"},
                                     {"category", "digest"}}),
                  t.admin.token)
                  .status,
              201);
    // The status is left unchecked, since a delete that matches no permitted row can still answer
    // with success. The proof is that twelve rules are there afterwards.
    api("DELETE", "/rest/v1/automation_rules?association_id=eq." + t.associationId, {},
        t.admin.token);
    EXPECT_EQ(rows(target, t.admin.token), 12);
}

// Runs a table of callers against single rules by changing one harmless setting, then sends the
// administrator's full update and a list of bodies that must be refused, and ends with a paused
// association. The later steps share one rule, so their order matters.
TEST(AutomationRights, EachRoleTunesOnlyItsRulesAndOnlyTheSettings) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const TestMember staff = createStaff();
    struct Case {
        const char *who;
        QByteArray token;
        const char *rule;
        bool allowed;
    };
    const QList<Case> cases{
        {"admin, digest", t.admin.token, "weekly_digest", true},
        {"admin, vote", t.admin.token, "vote_closing_soon", true},
        {"treasurer, dues", t.treasurer.token, "dues_due_soon", true},
        {"treasurer, collection", t.treasurer.token, "finance_collection_warning", true},
        {"treasurer, vote", t.treasurer.token, "low_vote_turnout", false},
        {"treasurer, watchlist", t.treasurer.token, "inactive_member_watch", false},
        {"secretary, meeting", t.secretary.token, "meeting_reminder", true},
        {"secretary, vote", t.secretary.token, "vote_starting_soon", true},
        {"secretary, dues", t.secretary.token, "dues_overdue", false},
        {"member", t.member.token, "meeting_reminder", false},
        {"other admin", other.admin.token, "weekly_digest", false},
        {"staff", staff.token, "dues_overdue", true},
        {"anonymous", {}, "weekly_digest", false}};
    for (const Case &c : cases) {
        const QString id = ruleId(t.associationId, c.rule);
        // Several cases use the same rule. Without the reset the other administrator's refused
        // patch on weekly_digest would find the 45 that the first case stored, and the check on
        // the stored value would fail.
        sqlValue("update public.automation_rules set cooldown_minutes = 60 where id = $1::uuid",
                 {id.toUtf8()});
        EXPECT_EQ(patchRule(id, {{"cooldown_minutes", 45}}, c.token), c.allowed ? 1 : 0) << c.who;
        // The stored value is read with admin rights as a second proof, because a count of 0 from
        // patchRule could also mean that the change went through but its answer did not show it.
        EXPECT_EQ(sqlValue("select cooldown_minutes = 45 from public.automation_rules where id = "
                           "$1::uuid",
                           {id.toUtf8()}),
                  c.allowed ? "t" : "f")
            << c.who;
    }

    // The client's own update: unchanged name and description pass, the writer is the caller.
    const QString digest = ruleId(t.associationId, "weekly_digest");
    // The name and description equal the seeded ones, which is why they pass here while a changed
    // name is refused below. The day 2.5 shows that any JSON number is accepted in the config, not
    // just whole ones.
    EXPECT_EQ(patchRule(digest,
                        {{"name", "Weekly leadership digest"},
                         {"description",
                          "Send weekly digests that summarize important association changes."},
                         {"is_enabled", false},
                         {"channels", QJsonArray{"push", "in_app"}},
                         {"config", QJsonObject{{"day_of_week", 2.5}}},
                         {"updated_by", t.member.id},
                         {"updated_at", "2026-12-01T10:15:00.000"}},
                        t.admin.token),
              1);
    // The body named the member as the writer, yet the administrator's id is stored: the column
    // follows the token and not what the client sends.
    EXPECT_EQ(sqlValue("select updated_by from public.automation_rules where id = $1::uuid",
                       {digest.toUtf8()}),
              t.admin.id);

    // What enters is checked: identity columns, repeated or unknown channels, foreign keys or
    // non-numbers in the config, text for the cooldown, NUL bytes.
    const QList<std::pair<const char *, QJsonObject>> refused{
        {"name", {{"name", "Renamed"}}},
        {"last run", {{"last_run_at", "2026-12-01T10:15:00Z"}}},
        {"category", {{"category", "finance"}}},
        {"association", {{"association_id", other.associationId}}},
        {"repeated channel", {{"channels", QJsonArray{"email", "email"}}}},
        {"unknown channel", {{"channels", QJsonArray{"fax"}}}},
        {"channels object", {{"channels", QJsonObject{{"a", 1}}}}},
        {"config key", {{"config", QJsonObject{{"days_before_due", 3}}}}},
        {"config text", {{"config", QJsonObject{{"day_of_week", "1"}}}}},
        {"config array", {{"config", QJsonArray{1}}}},
        {"cooldown text", {{"cooldown_minutes", "abc"}}},
        {"cooldown decimal", {{"cooldown_minutes", 45.5}}},
        {"nul", {{"description", QString("a") + QChar(0) + "b"}}}};
    // Each body holds a single field, so a refusal can be put down to that field, and the label
    // says which one was let through.
    for (const auto &[what, body] : refused)
        EXPECT_EQ(patchRule(digest, body, t.admin.token), 0) << what;
    // Compares with what the accepted update left, so a body that was answered with a refusal but
    // still written would be noticed. A boolean joined into text reads "true", whereas a bare
    // boolean result, as in the cooldown check above, reads "t".
    EXPECT_EQ(sqlValue("select name || '|' || category || '|' || channels::text || '|' || "
                       "config::text || '|' || (last_run_at is null) from "
                       "public.automation_rules where id = $1::uuid",
                       {digest.toUtf8()}),
              "Weekly leadership digest|digest|[\"push\", \"in_app\"]|{\"day_of_week\": 2.5}|true");

    // A paused association's rules stay as they are.
    sqlValue("update public.associations set is_paused = true where id = $1::uuid",
             {t.associationId.toUtf8()});
    // The administrator could change this same rule a moment ago, so the pause alone explains the
    // refusal.
    EXPECT_EQ(patchRule(digest, {{"cooldown_minutes", 5}}, t.admin.token), 0);
}

// One real run fills both log tables, then every caller tries to read, insert, change and delete.
// What the writes did is judged after the loop from the stored rows.
TEST(AutomationRights, LogsAreReadByTheCentersRolesAndStaffAndWrittenByNoClient) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const TestMember staff = createStaff();
    // Without the premium plan the run below would return no id and there would be no logs to
    // read.
    makePremium(t.associationId);
    only(t.associationId, "inactive_member_watch");
    // From the first of January to the first of June are 151 days, far beyond the 30 days of this
    // rule, so the run is certain to alert the administrator.
    sqlValue("update public.users set last_seen = '2030-01-01Z' where association_id = $1::uuid",
             {t.associationId.toUtf8()});
    const QString run = runAt(t.associationId, "2030-06-01T10:00:00Z");
    // Stops the test here, since the row counts below would mean nothing without a run.
    ASSERT_FALSE(run.isEmpty());
    const QString runs =
        "/rest/v1/automation_run_logs?select=*&association_id=eq." + t.associationId;
    const QString sent =
        "/rest/v1/notification_delivery_logs?select=*&association_id=eq." + t.associationId;
    struct Who {
        const char *name;
        QByteArray token;
        bool reads;
    };
    for (const Who &w : QList<Who>{{"admin", t.admin.token, true},
                                   {"treasurer", t.treasurer.token, true},
                                   {"secretary", t.secretary.token, true},
                                   {"staff", staff.token, true},
                                   {"member", t.member.token, false},
                                   {"other admin", other.admin.token, false},
                                   {"anonymous", {}, false}}) {
        // For those who may not read, anything other than the exact count passes, so an empty list
        // and a refusal are both fine. The comparison is with the caller's flag, which keeps one
        // line for both outcomes.
        EXPECT_EQ(rows(runs, w.token) == 1, w.reads) << w.name;
        EXPECT_EQ(rows(sent, w.token) == 2, w.reads) << w.name << " (admin's in-app and email)";
        // An insert has to answer with an error for everyone, staff included. The two calls after
        // it are not judged by status, because a change or delete that the row rights filter down
        // to nothing may still report success.
        EXPECT_GE(api("POST", "/rest/v1/automation_run_logs",
                      toJson(QJsonObject{{"association_id", t.associationId}}), w.token)
                      .status,
                  400)
            << w.name;
        api("PATCH", "/rest/v1/notification_delivery_logs?association_id=eq." + t.associationId,
            toJson(QJsonObject{{"status", "read"}}), w.token);
        api("DELETE", runs, {}, w.token);
    }
    // Still the single run, after seven callers have each tried to insert one and delete them all.
    EXPECT_EQ(sqlValue("select count(*) from public.automation_run_logs where association_id = "
                       "$1::uuid",
                       {t.associationId.toUtf8()}),
              "1");
    // The distinct statuses joined together: had one caller's patch worked on even one row, the
    // text would contain "read" next to or in place of "sent".
    EXPECT_EQ(sqlValue("select string_agg(distinct status, ',') from "
                       "public.notification_delivery_logs where association_id = $1::uuid",
                       {t.associationId.toUtf8()}),
              "sent");
    // No realtime capture on any of the three tables: the center reads on opening.
    EXPECT_EQ(sqlValue("select count(*) from pg_trigger where tgname = 'kelmar_realtime' and "
                       "tgrelid in ('public.automation_rules'::regclass, "
                       "'public.automation_run_logs'::regclass, "
                       "'public.notification_delivery_logs'::regclass)"),
              "0");
}

// The same association, meeting and instant are run before and after the upgrade, so the plan is
// the one thing that can explain the difference. The second tenant is premium as well, which shows
// that a run keeps to the association it was given.
TEST(AutomationRunner, OnlyPremiumAssociationsRunAndNothingReachesAnotherTenant) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    only(t.associationId, "meeting_reminder");
    meetingAt(t.associationId, "2030-03-02T09:00:00Z", t.member.id);
    // No run means no id and, as the next line checks, no delivery rows, not even skipped ones.
    EXPECT_EQ(runAt(t.associationId, "2030-03-01T10:00:00Z"), QString()) << "Free: no run";
    EXPECT_EQ(deliveries(t.member.id), QStringList{});

    makePremium(t.associationId);
    makePremium(other.associationId);
    // A participant from another association cannot even be listed on a meeting, so the run
    // reaches only the association's own.
    const QString foreign =
        sqlValue("insert into public.meetings (association_id, title, status, start_at, end_at) "
                 "values ($1::uuid, 'Board', 'upcoming', '2030-03-02T08:00:00Z', "
                 "'2030-03-02T09:00:00Z') returning id",
                 {t.associationId.toUtf8()});
    // Goes through adminSql because the failure is wanted. Even the admin connection is refused,
    // so the table itself keeps participants inside their association and the runner can rely on
    // it.
    EXPECT_FALSE(adminSql("insert into public.meeting_participants (association_id, meeting_id, "
                          "user_id) values ($1::uuid, $2::uuid, $3::uuid)",
                          {t.associationId.toUtf8(), foreign.toUtf8(), other.member.id.toUtf8()})
                     .ok);
    // The meeting without participants also starts within the window but adds nothing. The two
    // events are one member on the two channels, in-app and email.
    const QString run = runAt(t.associationId, "2030-03-01T10:00:00Z");
    EXPECT_EQ(runCounts(run), "completed|1|2|2|0|0");
    EXPECT_EQ(deliveries(other.member.id), QStringList{});
    // The other tenant has rules switched on and an active plan, yet no run is logged for it,
    // because runs are started per association.
    EXPECT_EQ(sqlValue("select count(*) from public.automation_run_logs where association_id = "
                       "$1::uuid",
                       {other.associationId.toUtf8()}),
              "0");
    EXPECT_EQ(sqlValue("select count(*) from public.notification_delivery_logs where "
                       "association_id = $1::uuid",
                       {t.associationId.toUtf8()}),
              "2")
        << "the run's counts equal the rows written";
}

// Moves through three rules on one association, switching to the next with only(). Each rule gets
// a pair of cases on either side of its limit, and fresh members where it can, so deliveries of an
// earlier rule do not mix into the lists.
TEST(AutomationRunner, EachRuleActsJustInsideItsWindowAndNotJustOutside) {
    const TestTenant t = createTenant();
    makePremium(t.associationId);
    // The dues rule counts calendar days. The due dates below are written in UTC, so the
    // association's day has to change at the same midnight.
    sqlValue("update public.associations set timezone = 'UTC' where id = $1::uuid",
             {t.associationId.toUtf8()});
    // One channel leaves one delivery per recipient and alert, which keeps the expected lists to a
    // single entry.
    sqlValue("update public.automation_rules set channels = '[\"in_app\"]' where association_id "
             "= $1::uuid",
             {t.associationId.toUtf8()});
    const QByteArray a = t.associationId.toUtf8();
    // meeting_reminder: 24 h; the start exactly 24 h ahead is inside, a second later outside.
    only(t.associationId, "meeting_reminder");
    const TestMember in = addMember(t.associationId), out = addMember(t.associationId);
    // Run at 10:00:00 on the first, this start is exactly 24 hours away and counts as inside. The
    // next one, at 10:00:01, is a second too far.
    meetingAt(t.associationId, "2030-03-02T10:00:00Z", in.id);
    meetingAt(t.associationId, "2030-03-02T10:00:01Z", out.id);
    runAt(t.associationId, "2030-03-01T10:00:00Z");
    EXPECT_EQ(deliveries(in.id), QStringList{"meeting_reminder|in_app|sent|1"});
    EXPECT_EQ(deliveries(out.id), QStringList{});

    // dues_due_soon: 3 calendar days ahead inside, 4 outside; under the minimum amount outside.
    only(t.associationId, "dues_due_soon");
    // Pins both limits, so the amounts and dates below do not depend on the seeded configuration.
    sqlValue("update public.automation_rules set config = '{\"days_before_due\": 3, "
             "\"minimum_amount\": 5}' where association_id = $1::uuid and rule_code = "
             "'dues_due_soon'",
             {a});
    const TestMember d3 = addMember(t.associationId), d4 = addMember(t.associationId),
                     small = addMember(t.associationId);
    // The amount travels as text and is cast to numeric in the database, so 4.99 stays exact when
    // it is compared with the minimum of 5.
    const auto invoice = [&](const TestMember &m, const char *due, const char *amount) {
        sqlValue("insert into public.member_invoices (association_id, member_id, title, amount, "
                 "status, due_date) values ($1::uuid, $2::uuid, 'Dues', $3::numeric, 'unpaid', "
                 "$4::timestamptz)",
                 {a, m.id.toUtf8(), amount, due});
    };
    // The run is on the first, so the third day ahead is the fourth. Due at 23:59 it is almost 86
    // hours away and still inside, while the next invoice, one minute later, falls on the fourth
    // day ahead and is outside.
    invoice(d3, "2030-03-04T23:59:00Z", "10");
    invoice(d4, "2030-03-05T00:00:00Z", "10");
    // Due the very next day, well within the window, so the amount is the only reason left for
    // silence.
    invoice(small, "2030-03-02T10:00:00Z", "4.99");
    runAt(t.associationId, "2030-03-01T10:00:00Z");
    EXPECT_EQ(deliveries(d3.id), QStringList{"dues_due_soon|in_app|sent|1"});
    EXPECT_EQ(deliveries(d4.id), QStringList{});
    EXPECT_EQ(deliveries(small.id), QStringList{});
    // The in-app delivery also leaves a notice for the member. Its type is a general one, and the
    // action type is what ties it to finance.
    EXPECT_EQ(sqlValue("select count(*) from public.notifications where user_id = $1::uuid and "
                       "type = 'announcement_posted' and action_type = 'finance'",
                       {d3.id.toUtf8()}),
              "1");

    // inactive_member_watch: 30 days unseen reaches the administrator; 29 days does not.
    only(t.associationId, "inactive_member_watch");
    // February 2030 has 28 days, so 30 days after this moment is the third of March at 10:00:01.
    // The runs below fall one second before that and exactly on it.
    sqlValue("update public.users set last_seen = '2030-02-01T10:00:01Z' where association_id = "
             "$1::uuid",
             {a});
    // The earlier instant has to run first: once the alert has been delivered, a later check for
    // an empty list could not succeed.
    runAt(t.associationId, "2030-03-03T10:00:00Z");
    EXPECT_EQ(deliveries(t.admin.id), QStringList{});
    runAt(t.associationId, "2030-03-03T10:00:01Z");
    // Every user of the association was set as unseen, yet the administrator gets a single alert
    // for the rule and not one per inactive user.
    EXPECT_EQ(deliveries(t.admin.id), QStringList{"inactive_member_watch|in_app|sent|1"});
    EXPECT_EQ(sqlValue("select action_url from public.notifications where user_id = $1::uuid and "
                       "data->>'rule_code' = 'inactive_member_watch'",
                       {t.admin.id.toUtf8()}),
              "/members");
}

// Three recipients, each with a different reason to be skipped, get a reminder on four channels.
// The same setting then serves for repeated, simultaneous and cooled-down runs, each of which
// builds on the rows of the run before.
TEST(AutomationRunner, SkipsInTheRulesOrderAndWritesEachAlertOnce) {
    const TestTenant t = createTenant();
    makePremium(t.associationId);
    only(t.associationId, "meeting_reminder");
    sqlValue("update public.automation_rules set channels = '[\"in_app\", \"email\", \"sms\", "
             "\"push\"]', cooldown_minutes = 60 where association_id = $1::uuid",
             {t.associationId.toUtf8()});
    // The last argument makes the account inactive, which is the first reason checked: it wins on
    // every channel, including those without a provider.
    const TestMember inactive = addMember(t.associationId, "member", false);
    const TestMember noReminders = addMember(t.associationId);
    const TestMember noMail = addMember(t.associationId);
    sqlValue("update public.users set event_reminders = false where id = $1::uuid",
             {noReminders.id.toUtf8()});
    // SMS is switched on so that its skip shows the missing provider. Were it off, the preference
    // would be reported first and hide that case.
    sqlValue("update public.users set email_notifications = false, sms_notifications = true where "
             "id = $1::uuid",
             {noMail.id.toUtf8()});
    for (const TestMember *m : {&inactive, &noReminders, &noMail})
        meetingAt(t.associationId, "2030-03-01T12:00:00Z", m->id);
    const QString first = runAt(t.associationId, "2030-03-01T10:00:00Z");
    // A skipped delivery is still logged, with 0 attempts because nothing was tried. A sent one
    // counts its first attempt as 1.
    EXPECT_EQ(deliveries(inactive.id),
              (QStringList{"meeting_reminder|email|skipped_user_inactive|0",
                           "meeting_reminder|in_app|skipped_user_inactive|0",
                           "meeting_reminder|push|skipped_user_inactive|0",
                           "meeting_reminder|sms|skipped_user_inactive|0"}));
    // Push and SMS have no provider here, yet the preference is what is reported, so preferences
    // are checked before providers. Switching event reminders off silences all four channels.
    EXPECT_EQ(deliveries(noReminders.id),
              (QStringList{"meeting_reminder|email|skipped_preference_disabled|0",
                           "meeting_reminder|in_app|skipped_preference_disabled|0",
                           "meeting_reminder|push|skipped_preference_disabled|0",
                           "meeting_reminder|sms|skipped_preference_disabled|0"}));
    EXPECT_EQ(deliveries(noMail.id),
              (QStringList{"meeting_reminder|email|skipped_preference_disabled|0",
                           "meeting_reminder|in_app|sent|1",
                           "meeting_reminder|push|skipped_provider_missing|0",
                           "meeting_reminder|sms|skipped_provider_missing|0"}));
    // Three recipients times four channels make 12 events. The one sent is the in-app notice of
    // the member without mail, the other 11 are skips.
    EXPECT_EQ(runCounts(first), "completed|1|12|1|11|0");

    // Again, and twice at once: nothing new.
    EXPECT_EQ(runCounts(runAt(t.associationId, "2030-03-01T10:01:00Z")), "completed|1|0|0|0|0");
    // Each thread writes its own flag and both are read after the joins, so no lock is needed.
    bool firstOk = false, secondOk = false;
    std::thread one([&] { firstOk = runOnOwnConnection(t.associationId, "2030-03-01T10:02:00Z"); });
    std::thread two(
        [&] { secondOk = runOnOwnConnection(t.associationId, "2030-03-01T10:02:00Z"); });
    one.join();
    two.join();
    EXPECT_TRUE(firstOk && secondOk);
    // Still the 12 rows of the first run. Neither the repeat nor the overlapping runs added one,
    // so the same reminder is written once even when two runs decide on it together.
    EXPECT_EQ(sqlValue("select count(*) from public.notification_delivery_logs where "
                       "association_id = $1::uuid",
                       {t.associationId.toUtf8()}),
              "12");

    // Another meeting within the cooldown: a duplicate; after it (60 minutes), sent.
    meetingAt(t.associationId, "2030-03-01T13:00:00Z", noMail.id);
    // 59 minutes and 59 seconds after the notice sent at 10:00:00, so still inside the 60 minutes.
    // The new meeting gets a row of its own, marked as a duplicate, where a repeat for a known
    // meeting writes no row at all.
    runAt(t.associationId, "2030-03-01T10:59:59Z");
    EXPECT_EQ(sqlValue("select count(*) from public.notification_delivery_logs where user_id = "
                       "$1::uuid and channel = 'in_app' and status = 'skipped_duplicate'",
                       {noMail.id.toUtf8()}),
              "1");
    meetingAt(t.associationId, "2030-03-01T14:00:00Z", noMail.id);
    // The cooldown counts from the last notice sent, at 10:00:00, and not from the duplicate
    // logged at 10:59:59, which would have blocked this one. The 13:00 meeting is not taken up
    // again, so the total of sent notices becomes 2 and not 3.
    runAt(t.associationId, "2030-03-01T11:00:01Z");
    EXPECT_EQ(sqlValue("select count(*) from public.notification_delivery_logs where user_id = "
                       "$1::uuid and channel = 'in_app' and status = 'sent'",
                       {noMail.id.toUtf8()}),
              "2");
}

// Lets two implementations of the same delivery work on identical data and compares everything
// they write as text: log rows, notices and mails. Each attempt is rolled back, so both start from
// the same state.
TEST(AutomationRunner, TheSetPathWritesWhatTheOneByOnePathWrites) {
    // A mix of every decision: four channels, a cooldown duplicate within the run (two meetings
    // of one member), inactive and switched-off recipients, an escalation to the officers.
    const TestTenant t = createTenant();
    makePremium(t.associationId);
    const QByteArray a = t.associationId.toUtf8();
    // Enables four rules at once and all channels for each, so that one pass meets meetings, dues
    // and inactivity together.
    sqlValue("update public.automation_rules set is_enabled = rule_code in ('dues_overdue', "
             "'meeting_reminder', 'meeting_rsvp_missing', 'inactive_member_watch'), channels = "
             "'[\"in_app\", \"email\", \"sms\", \"push\"]', cooldown_minutes = 60 where "
             "association_id = $1::uuid",
             {a});
    const TestMember twice = addMember(t.associationId),
                     inactive = addMember(t.associationId, "member", false),
                     noApp = addMember(t.associationId), noReminders = addMember(t.associationId),
                     late = addMember(t.associationId);
    sqlValue("update public.users set app_notifications = false where id = $1::uuid",
             {noApp.id.toUtf8()});
    // Both switches are off because this member has a meeting and an unpaid invoice, and each
    // should end as a skipped preference.
    sqlValue("update public.users set event_reminders = false, payment_alerts = false where id = "
             "$1::uuid",
             {noReminders.id.toUtf8()});
    // 59 days before the run, so the inactivity rule has something to report.
    sqlValue("update public.users set last_seen = '2030-01-01Z' where association_id = $1::uuid",
             {a});
    for (const TestMember *m : {&twice, &inactive, &noApp, &noReminders})
        meetingAt(t.associationId, "2030-03-01T12:00:00Z", m->id);
    // The second meeting of this member comes up in the same run, so the cooldown has to work
    // against a row written moments earlier and not just against older runs.
    meetingAt(t.associationId, "2030-03-01T13:00:00Z", twice.id);
    // Due two weeks before the run by the calendar, late enough for the overdue rule to escalate
    // to the officers.
    for (const TestMember *m : {&late, &noReminders})
        sqlValue("insert into public.member_invoices (association_id, member_id, title, amount, "
                 "status, due_date) values ($1::uuid, $2::uuid, 'Dues', 10, 'unpaid', "
                 "'2030-02-15T12:00:00Z')",
                 {a, m->id.toUtf8()});

    // What one path writes for every enabled rule at the same instant, rolled back after. The
    // set path runs with the one-by-one path made to fail, so that it cannot fall back to it.
    const auto written = [&](const char *path) {
        // Replacing a function is part of the transaction in PostgreSQL, so the rollback brings
        // the real one back. The stub is added for the set path alone, as the other path is that
        // very function.
        const QByteArray noFallback =
            QByteArray(path) == "automation_deliver_rule"
                ? "create or replace function kelmar.automation_deliver_each(p_rule "
                  "public.automation_rules, p_now timestamptz) returns integer[] language plpgsql "
                  "as $$ begin raise exception 'the set path fell back'; end $$; "
                : "";
        // The whole batch goes in one call without parameters, which is why the association's id
        // is written into the text. Log rows and notices are sorted by content, so their writing
        // order does not matter, while mails are ordered by id, so theirs does. Comparing with
        // now(), the transaction's start time, picks the mails written by this attempt.
        const SqlResult r = adminSql(
            "begin; " + noFallback + "select kelmar." + QByteArray(path) +
            "(r, '2030-03-01T10:00:00Z') from public.automation_rules r join "
            "kelmar.automation_catalogue() k using (rule_code) where r.association_id = '" +
            a +
            "' and r.is_enabled order by k.ord; "
            "select (select string_agg(x, E'\\n' order by x) from ("
            "select concat_ws('|', 'log', user_id, rule_code, channel, alert_type, status, "
            "provider, error_message, sent_at, payload, dedupe_key, attempts, created_at) x from "
            "public.notification_delivery_logs where association_id = '" +
            a +
            "' union all select concat_ws('|', 'notice', user_id, type, title, message, data, "
            "action_url, action_type, sender_id, is_read) from public.notifications where "
            "association_id = '" +
            a +
            "' and data ->> 'source' = 'automation') s) || E'\\n' || (select "
            "string_agg(concat_ws('|', 'mail', to_email, subject, body, kind), E'\\n' order by "
            "id) from kelmar_meta.mail_outbox where kind = 'automation' and created_at = now())");
        // A call of its own, so it also ends a transaction that an error in the batch has left
        // aborted. Without it the next statements on this session would fail too.
        adminSql("rollback");
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return r.value();
    };
    const QString set = written("automation_deliver_rule");
    const QString oneByOne = written("automation_deliver_each");
    // Compared as standard strings, which gtest can print line by line when the two texts differ.
    EXPECT_EQ(set.toStdString(), oneByOne.toStdString());
    // Guards the comparison itself: two empty texts would be equal as well. Each word stands for a
    // decision or row the data was built to bring out.
    for (const char *seen : {"skipped_duplicate", "skipped_user_inactive",
                             "skipped_preference_disabled", "skipped_provider_missing",
                             "dues_overdue_escalation", "inactive_member_watch", "notice|"})
        EXPECT_TRUE(set.contains(seen)) << seen;

    // After an earlier run on in_app alone, within the cooldown: the keys it holds are not
    // written again, the channels added since are new, and a new meeting's notice to a member
    // that run reached is a duplicate.
    const auto channels = [&](const char *list) {
        // Changes the channels of all rules of the association, so the next run and the two
        // attempts after it see the same list.
        sqlValue("update public.automation_rules set channels = $2::jsonb where association_id = "
                 "$1::uuid",
                 {a, list});
    };
    channels("[\"in_app\"]");
    // This run is kept, unlike the attempts. It lies 30 minutes before their instant, inside the
    // cooldown of 60.
    runAt(t.associationId, "2030-03-01T09:30:00Z");
    channels("[\"in_app\", \"email\", \"sms\", \"push\"]");
    meetingAt(t.associationId, "2030-03-01T14:00:00Z", twice.id);
    const QString setAfter = written("automation_deliver_rule");
    EXPECT_EQ(setAfter.toStdString(), written("automation_deliver_each").toStdString());
    // The in-app rows kept from the earlier run are there once and the added meeting brings more,
    // so the number must have grown since the first comparison. Equal counts would mean that the
    // new meeting was missed.
    EXPECT_GT(setAfter.count("|in_app|"), set.count("|in_app|"));
}

// Makes one channel of one recipient fail for as long as the test's trigger exists and follows
// that delivery over four runs, while the other channel goes through at the first try.
TEST(AutomationRunner, AFailedSendIsRetriedToItsThirdAttemptAndTheRunIsPartial) {
    const TestTenant t = createTenant();
    makePremium(t.associationId);
    only(t.associationId, "meeting_reminder");
    sqlValue("update public.automation_rules set channels = '[\"in_app\", \"email\"]' where "
             "association_id = $1::uuid",
             {t.associationId.toUtf8()});
    const TestMember m = addMember(t.associationId);
    meetingAt(t.associationId, "2030-03-01T12:00:00Z", m.id);
    // The recipient's notices fail (a set-up trigger); the mail goes.
    const QByteArray fn = "automation_test_fail_" + m.id.left(8).toUtf8();
    // The name uses the first group of the user's id, which has no dashes and so fits an unquoted
    // identifier, and it keeps the trigger apart from others. The trigger raises for this one
    // user, so notices to anyone else still go in.
    ASSERT_TRUE(adminSql("create function public." + fn +
                         "() returns trigger language plpgsql as $$ begin if new.user_id = '" +
                         m.id.toUtf8() +
                         "' then raise exception 'notice store down'; end if; return new; end $$; "
                         "create trigger " +
                         fn +
                         " before insert on public.notifications for each row execute "
                         "function public." +
                         fn + "()")
                    .ok);
    QStringList statuses;
    // Five minutes apart, as the periodic job would run them. There is one instant more than there
    // are attempts, to see what happens when they are used up.
    for (const char *now : {"2030-03-01T10:00:00Z", "2030-03-01T10:05:00Z", "2030-03-01T10:10:00Z",
                            "2030-03-01T10:15:00Z"})
        statuses << runCounts(runAt(t.associationId, now));
    // Removed before the checks, so that the shared table is clear of it whatever they find. The
    // trigger goes first, because the function cannot be dropped while a trigger depends on it.
    adminSql("drop trigger " + fn + " on public.notifications; drop function public." + fn + "()");
    // The first run creates both deliveries, sends the mail and fails the notice. The next two
    // create nothing and fail the same notice again. The fourth leaves it alone and is complete,
    // although the failed row is still there.
    EXPECT_EQ(statuses, (QStringList{"partial|1|2|1|0|1", "partial|1|0|0|0|1", "partial|1|0|0|0|1",
                                     "completed|1|0|0|0|0"}));
    // The mail stays at one attempt: a retry concerns the failed delivery and does not send the
    // other channel again.
    EXPECT_EQ(deliveries(m.id),
              (QStringList{"meeting_reminder|email|sent|1", "meeting_reminder|in_app|failed|3"}));
    EXPECT_EQ(sqlValue("select error_message from public.notification_delivery_logs where "
                       "user_id = $1::uuid and channel = 'in_app'",
                       {m.id.toUtf8()}),
              "notice store down");
}

// Looks at the step as it is registered, then runs its two statements by hand: the one that lists
// the associations and the one that is executed for each of them.
TEST(AutomationRunner, TheJobRunsItEveryFiveMinutesForOpenPremiumAssociationsWithARuleOn) {
    PgPool pool;
    PeriodicJob job(pool);
    registerJobSteps(job);
    const QList<PeriodicStep> steps = job.steps();
    // Points into the local list of steps, which therefore has to live as long as the step is used
    // below.
    const auto step = std::find_if(steps.begin(), steps.end(),
                                   [](const PeriodicStep &s) { return s.name == "automation"; });
    // Ends the test when the step is missing, because the lines that follow dereference it.
    ASSERT_NE(step, steps.end());
    // In milliseconds: 5 * 60 * 1000.
    EXPECT_EQ(step->intervalMs, 300000);

    // Each of the last three lacks one condition: the plan, being open, or a rule that is on. The
    // other conditions hold for them, so their absence from the list has one cause.
    const TestTenant premium = createTenant(), free = createTenant(), paused = createTenant(),
                     allOff = createTenant();
    for (const TestTenant *t : {&premium, &paused, &allOff})
        makePremium(t->associationId);
    sqlValue("update public.associations set is_paused = true where id = $1::uuid",
             {paused.associationId.toUtf8()});
    sqlValue("update public.automation_rules set is_enabled = false where association_id = "
             "$1::uuid",
             {allOff.associationId.toUtf8()});
    QStringList listed;
    for (const QStringList &row : adminSql(step->listSql).rows)
        listed << row.value(0);
    // The list covers the whole database and may hold tenants of other tests, so membership is
    // checked and not the exact content.
    EXPECT_TRUE(listed.contains(premium.associationId));
    for (const TestTenant *t : {&free, &paused, &allOff})
        EXPECT_FALSE(listed.contains(t->associationId));

    // Its statement, as the service role the job runs it as, writes a "scheduled" run.
    const QByteArray sql =
        QByteArray(step->sql).replace("$1", "'" + premium.associationId.toUtf8() + "'");
    // Several statements in one call cannot take a parameter, hence the id put into the text
    // above. The role is set for this transaction, and the commit both keeps the run and returns
    // the session to its own role.
    const SqlResult ran = adminSql("begin; set local role service_role; " + sql + "; commit;");
    EXPECT_TRUE(ran.ok) << ran.error.toStdString();
    // All twelve rules of a new association are on, and each counts as processed whether or not it
    // has anything to send.
    EXPECT_EQ(sqlValue("select trigger_source || '|' || runner_type || '|' || rules_processed "
                       "from public.automation_run_logs where association_id = $1::uuid",
                       {premium.associationId.toUtf8()}),
              "scheduled|kelmar-backend|12");
}

// Inserts single and mixed rows as two different roles, then changes, deletes and counts. The
// counts at the end rest on which of the earlier inserts were kept.
TEST(AutomationLogs, ReferencesHoldAsForeignKeysDo) {
    const TestTenant t = createTenant();
    const TestTenant doomed = createTenant();
    const TestMember leaving = addMember(t.associationId);
    const QByteArray a = t.associationId.toUtf8(), d = doomed.associationId.toUtf8();
    // A well-formed id that is given to no row, so a refusal comes from the missing reference and
    // not from a malformed value.
    const QByteArray ghost = "00000000-0000-4000-8000-0000000000ff";
    // Rows of one statement, "association|user" each (an empty user is none), written by the
    // superuser or by the service role.
    const auto insert = [&](const QList<QByteArray> &refs, bool asService) {
        QByteArray values;
        for (int i = 0; i < refs.size(); ++i) {
            const QList<QByteArray> parts = refs.at(i).split('|');
            // The entry "A|" splits into two parts with an empty second one, which becomes a null
            // user. For "A|U" at index 0 the row reads ('A'::uuid, 'U'::uuid, 'refs:...:0:...').
            // The fresh UUID at the end of the key keeps rows apart across calls, so a repeated
            // key cannot cause a failure.
            values += (i ? ", ('" : "('") + parts.at(0) + "'::uuid, " +
                      (parts.at(1).isEmpty() ? QByteArray("null") : "'" + parts.at(1) + "'") +
                      "::uuid, 'refs:" + a + ":" + QByteArray::number(i) + ":" +
                      QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "')";
        }
        const QByteArray sql = "insert into public.notification_delivery_logs (association_id, "
                               "user_id, dedupe_key) values " +
                               values;
        // The service role needs a transaction around it, because a local role ends with the
        // transaction it was set in.
        return adminSql(asService ? "begin; set local role service_role; " + sql + "; commit;"
                                  : sql);
    };
    // One entry is one statement. The two refused ones each put a valid row before the bad one,
    // and the statement must fail as a whole.
    struct Case {
        QList<QByteArray> refs;
        bool asService;
        bool ok;
    } cases[] = {
        {{a + "|" + leaving.id.toUtf8(), a + "|", d + "|" + doomed.member.id.toUtf8()},
         false,
         true},
        {{a + "|" + t.admin.id.toUtf8()}, true, true},
        {{a + "|" + leaving.id.toUtf8(), a + "|" + ghost}, false, false},
        {{a + "|", ghost + "|"}, false, false},
    };
    for (const Case &c : cases) {
        const SqlResult r = insert(c.refs, c.asService);
        EXPECT_EQ(r.ok, c.ok) << c.refs.join(' ').constData() << " " << r.error.toStdString();
        if (!c.ok) {
            // Makes sure that the reference was the reason, as a statement that fails for another
            // cause would otherwise pass for a refusal.
            EXPECT_TRUE(r.error.contains("foreign key")) << r.error.toStdString();
        }
    }
    // The reference also holds when an existing row is changed, not just when one is inserted.
    EXPECT_FALSE(adminSql("update public.notification_delivery_logs set user_id = $2::uuid where "
                          "user_id = $1::uuid",
                          {leaving.id.toUtf8(), ghost})
                     .ok);

    // A deleted user's rows stay without their user; a deleted association's rows go.
    ASSERT_TRUE(adminSql("delete from public.users where id = $1::uuid", {leaving.id.toUtf8()}).ok);
    // The association has three rows: for the leaving user, for none and for the administrator.
    // Leaving out the last gives 2, and count(user_id), which skips nulls, gives 0. "Is distinct
    // from" keeps the rows with a null user, which a plain inequality would drop. A row left over
    // from a refused insert would raise the 2.
    EXPECT_EQ(sqlValue("select count(*) || '|' || count(user_id) from "
                       "public.notification_delivery_logs where association_id = $1::uuid and "
                       "user_id is distinct from $2::uuid",
                       {a, t.admin.id.toUtf8()}),
              "2|0");
    ASSERT_TRUE(adminSql("delete from public.associations where id = $1::uuid", {d}).ok);
    EXPECT_EQ(sqlValue("select count(*) from public.notification_delivery_logs where "
                       "association_id = $1::uuid",
                       {d}),
              "0");
}

// Calls two helpers as the client roles, which must be refused, and as the service role, which
// must succeed, so a failure for the clients cannot come from a wrong call.
TEST(AutomationRights, TheRunnersSetHelpersServeTheServiceRoleOnly) {
    const TestTenant t = createTenant();
    const QByteArray calls[] = {
        "select count(*) from kelmar.vote_electorate('" + t.associationId.toUtf8() + "')",
        "select kelmar.send_logged_mails(array['x@example.test'], array['s'], array['b'], "
        "'automation', '{}')",
    };
    // The call under `role`, in a transaction that is always rolled back.
    const auto callAs = [](const char *role, const QByteArray &call) {
        // Role and call share one batch. The rollback is separate, so that it runs after a refused
        // call too, and it also discards the mail that the permitted call logs.
        const SqlResult r = adminSql(QByteArray("begin; set local role ") + role + "; " + call);
        adminSql("rollback");
        return r;
    };
    for (const QByteArray &call : calls) {
        SCOPED_TRACE(call.constData());
        for (const char *role : {"anon", "authenticated"}) {
            const SqlResult r = callAs(role, call);
            EXPECT_FALSE(r.ok) << role;
            EXPECT_TRUE(r.error.contains("permission denied")) << r.error.toStdString();
        }
        // Proves that both calls are valid as written.
        EXPECT_TRUE(callAs("service_role", call).ok);
    }
}

TEST(AutomationRights, TheDeliveryStepsServeTheRunnerAlone) {
    // Every client role of one association, anon and the service role, on a rule of their own
    // association and of another: the runner's steps are its own (it is a definer).
    const TestTenant own = createTenant(), other = createTenant();
    makePremium(own.associationId);
    makePremium(other.associationId);
    // Unlike the helpers of the previous test, these are closed to the service role as well.
    const QByteArray steps[] = {"automation_deliver_rule", "automation_deliver_each",
                                "automation_alerts"};
    // The call as `role` (with the claims of `user` when given), always rolled back.
    const auto callAs = [](const char *role, const QString &user, const QByteArray &call) {
        // Separate calls on the shared session, because the claims need a bound parameter, which a
        // batch of several statements cannot take.
        adminSql("begin");
        if (!user.isEmpty())
            adminSql("select set_config('request.jwt.claims', jsonb_build_object('role', "
                     "'authenticated', 'sub', $1::text)::text, true)",
                     {user.toUtf8()});
        // The role changes after the claims are set, so the call runs just as a signed-in user's
        // would. Both are local to the transaction and end with the rollback.
        adminSql(QByteArray("set local role ") + role);
        const SqlResult r = adminSql(call);
        adminSql("rollback");
        return r;
    };
    const QList<std::pair<const char *, QString>> callers = {{"anon", {}},
                                                             {"authenticated", own.admin.id},
                                                             {"authenticated", own.treasurer.id},
                                                             {"authenticated", own.secretary.id},
                                                             {"authenticated", own.member.id},
                                                             {"service_role", {}}};
    // The callers belong to the first association, so the second pass shows that refusal does not
    // depend on whose rule is passed.
    for (const QString &association : {own.associationId, other.associationId}) {
        // The rule's row as text, read here, so that the call alone meets the rights.
        const QByteArray rule =
            sqlValue("select r::text from public.automation_rules r where r.association_id = "
                     "$1::uuid and r.rule_code = 'meeting_reminder'",
                     {association.toUtf8()})
                .toUtf8()
                .replace('\'', "''");
        // The notices' time formats of an association.
        for (const char *helper : {"association_date_pattern", "association_time_pattern"}) {
            const QByteArray call =
                QByteArray("select kelmar.") + helper + "('" + association.toUtf8() + "'::uuid)";
            for (const auto &[role, user] : callers) {
                SCOPED_TRACE((QByteArray(helper) + " " + role + " " + user.toUtf8()).constData());
                const SqlResult r = callAs(role, user, call);
                EXPECT_FALSE(r.ok);
                // The wording names the function, so the call was stopped at the right to execute
                // it and not later by the rights on a table it reads.
                EXPECT_TRUE(r.error.contains("permission denied for function"))
                    << r.error.toStdString();
            }
        }
        for (const QByteArray &step : steps) {
            // The rule is passed as a text literal cast to the table's row type, so the statement
            // reads no table under the caller's role.
            const QByteArray call = "select kelmar." + step + "('" + rule +
                                    "'::public.automation_rules, '2030-03-01T10:00:00Z')";
            for (const auto &[role, user] : callers) {
                SCOPED_TRACE((step + " " + role + " " + user.toUtf8()).constData());
                const SqlResult r = callAs(role, user, call);
                EXPECT_FALSE(r.ok);
                EXPECT_TRUE(r.error.contains("permission denied for function"))
                    << r.error.toStdString();
            }
        }
    }
}

// Leadership role assignment's rights through REST, across two associations and the roles: who
// reads and writes the role history, what the server keeps of a history row, written roles stored
// as slugs, who may change a member's role, the last active administrator, and the two role
// notices.
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Checks who may change a member's leadership role, who may write and read the history of such
// changes, and what the server itself derives from them. Requests go through api() with the token
// of one test member, while set-up and checks go through adminSql(), so a result does not depend
// on what that member may see. The request helpers fold row counts and refusals into one number,
// which lets tables of cases compare both. Order matters for notices: the role is changed first,
// and the history row that announces it comes second.
QByteArray u8(const QString &s) {
    return s.toUtf8();
}

// A failing statement marks the test as failed and prints the error with the SQL, but does not
// stop it: the caller still receives r.value().
QString sql(const QByteArray &statement, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(statement, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString() << "\n" << statement.toStdString();
    return r.value();
}

// Builds a row with claims the server must not believe: both names, the author and a time in 2001.
// The role is given as the label Secretary, to be stored as a slug. The association is the one of
// t even when memberId belongs to another one, which is how the cross-association case is made.
QJsonObject historyRow(const TestTenant &t, const QString &memberId, const QString &changedBy) {
    return {{"association_id", t.associationId},
            {"member_id", memberId},
            {"member_name", "Claimed Name"},
            {"old_role", "member"},
            {"new_role", "Secretary"},
            {"changed_by", changedBy},
            {"changed_by_name", "Someone Else"},
            {"assignment_source", "manual"},
            {"summary", "Appointed."},
            {"recommendation_score", 71.5},
            {"changed_at", "2001-01-01T00:00:00"}};
}

// The created row is asked for because a caller needs its generated id to try to edit and delete
// it.
HttpResult insertHistory(const QByteArray &token, const QJsonObject &row) {
    return api("POST", "/rest/v1/role_assignment_history", toJson(row), token,
               {{"Prefer", "return=representation"}});
}

// A history row stored as the superuser (as the seed does).
void seedHistory(const TestTenant &t, const QString &memberId) {
    // The row names the association's administrator as author, and its member_id decides which
    // member can later read it as their own.
    sql("insert into public.role_assignment_history (association_id, member_id, old_role, "
        "new_role, changed_by, assignment_source) values ($1, $2, 'member', 'treasurer', $3, "
        "'manual')",
        {u8(t.associationId), u8(memberId), u8(t.admin.id)});
}

// Gives the number of rows the token can read, or minus the status: 0 means the request was
// answered but row security hid everything, -401 means it was refused.
int visibleHistory(const QByteArray &token, const TestTenant &t) {
    const HttpResult r = api(
        "GET", "/rest/v1/role_assignment_history?association_id=eq." + t.associationId, {}, token);
    return r.status == 200 ? int(r.array().size()) : -r.status;
}

// PATCH of users answering the rows changed, or minus the status on a refusal.
int patchRole(const QByteArray &token, const QString &userId, const QString &role) {
    // The representation makes the changed rows countable. An update that row security filters out
    // still answers 200 with an empty array, so 0 and a negative number both mean that nothing
    // changed.
    const HttpResult r =
        api("PATCH", "/rest/v1/users?id=eq." + userId, toJson(QJsonObject{{"role_slug", role}}),
            token, {{"Prefer", "return=representation"}});
    return r.status == 200 ? int(r.array().size()) : -r.status;
}

// Reads past the caller's rights, so a refused change can be checked even for a user the caller
// cannot see.
QString storedRole(const QString &userId) {
    return adminSql("select role_slug from public.users where id = $1", {u8(userId)}).value();
}

} // namespace

// Two rows about two different members separate the kinds of reader: 2 means the whole
// association's history, 1 only the reader's own row, 0 neither.
TEST(RoleAssignmentRights, HistoryIsReadByAdministratorsStaffAndTheMemberOnly) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    seedHistory(a, a.member.id);
    seedHistory(a, a.treasurer.id);
    const TestMember staff = createStaff();
    struct Case {
        const char *who;
        QByteArray token;
        int rows;
    } const cases[] = {{"administrator", a.admin.token, 2},
                       {"the member about themself", a.member.token, 1},
                       {"the treasurer about themself", a.treasurer.token, 1},
                       {"secretary", a.secretary.token, 0},
                       {"another association's administrator", b.admin.token, 0},
                       {"staff", staff.token, 2},
                       {"anonymous", {}, -401}};
    for (const Case &c : cases) {
        const int seen = visibleHistory(c.token, a);
        // A negative expectation asks for a refusal of whatever status; the exact number is not
        // compared.
        if (c.rows < 0)
            EXPECT_LT(seen, 0) << c.who;
        else
            EXPECT_EQ(seen, c.rows) << c.who;
    }
}

// Tries the same insert as different callers, then looks at what was kept of the one that is
// accepted.
TEST(RoleAssignmentRights, OnlyTheAdministratorInsertsAndTheServerKeepsAuthorTimeAndNames) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    sql("update public.users set first_name = 'Grace', last_name = 'Hopper' where id = $1",
        {u8(a.admin.id)});
    // The stray spaces around the names are deliberate: the history must hold them trimmed, as Ada
    // Lovelace.
    sql("update public.users set first_name = ' Ada', last_name = 'Lovelace ' where id = $1",
        {u8(a.member.id)});
    // Only the last case is accepted, so the association ends with a single history row, and the
    // query after the loop can read it without choosing.
    struct Case {
        const char *who;
        QByteArray token;
        QString member;
        bool accepted;
    } const cases[] = {
        {"a member", a.member.token, a.member.id, false},
        {"the secretary", a.secretary.token, a.member.id, false},
        {"the treasurer", a.treasurer.token, a.member.id, false},
        {"another association's administrator", b.admin.token, a.member.id, false},
        {"the administrator about another association's user", a.admin.token, b.member.id, false},
        {"anonymous", {}, a.member.id, false},
        {"the administrator", a.admin.token, a.member.id, true}};
    for (const Case &c : cases) {
        // Every attempt names the other association's administrator as author, so the accepted row
        // also shows that changed_by comes from the token and not from the body.
        const HttpResult r = insertHistory(c.token, historyRow(a, c.member, b.admin.id));
        EXPECT_EQ(r.status == 201, c.accepted) << c.who << " " << r.status;
    }
    // Joins the kept fields into one text. The claimed time in 2001 would make the last part f; t
    // means the server set the time within the last minute.
    const QString row = adminSql("select concat_ws('|', changed_by, changed_by_name, member_name, "
                                 "new_role, changed_at > now() - interval '1 minute') from "
                                 "public.role_assignment_history where association_id = $1",
                                 {u8(a.associationId)})
                            .value();
    EXPECT_EQ(row.toStdString(),
              (a.admin.id + "|Grace Hopper|Ada Lovelace|secretary|t").toStdString());
}

// A stored row must withstand even the administrator who wrote it, and values out of range must
// not get in.
TEST(RoleAssignmentRights, HistoryRowsNeverChangeAndOversizedTextIsRefused) {
    const TestTenant a = createTenant();
    const HttpResult created = insertHistory(a.admin.token, historyRow(a, a.member.id, a.admin.id));
    ASSERT_EQ(created.status, 201);
    const QString id = created.array().at(0).toObject().value("id").toString();
    const HttpResult edit = api("PATCH", "/rest/v1/role_assignment_history?id=eq." + id,
                                toJson(QJsonObject{{"summary", "Rewritten."}}), a.admin.token,
                                {{"Prefer", "return=representation"}});
    // Either outcome is accepted: an error status, or a success that touched no row. The SQL check
    // below decides, since it needs the row to exist with its first summary.
    EXPECT_TRUE(edit.status >= 400 || edit.array().isEmpty()) << edit.status;
    const HttpResult remove = api("DELETE", "/rest/v1/role_assignment_history?id=eq." + id, {},
                                  a.admin.token, {{"Prefer", "return=representation"}});
    EXPECT_TRUE(remove.status >= 400 || remove.array().isEmpty()) << remove.status;
    EXPECT_EQ(adminSql("select summary from public.role_assignment_history where id = $1", {u8(id)})
                  .value(),
              "Appointed.");
    QJsonObject big = historyRow(a, a.member.id, a.admin.id);
    // Only the summary differs from the row accepted above, so its 1001 characters are what causes
    // the refusal.
    big["summary"] = QString(1001, QLatin1Char('x'));
    EXPECT_GE(insertHistory(a.admin.token, big).status, 400);
    QJsonObject score = historyRow(a, a.member.id, a.admin.id);
    // Likewise only the score changes: 71.5 was accepted, 101 must not be.
    score["recommendation_score"] = 101;
    EXPECT_GE(insertHistory(a.admin.token, score).status, 400);
}

// The cases share one association and run in order, so each expected stored role builds on the
// cases before it. The refused ones for the member and the secretary come first, while both still
// hold their original roles.
TEST(RoleAssignmentRights, RoleChangesAreTheAdministratorsAndStoredAsSlugs) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    struct Case {
        const char *who;
        QByteArray token;
        QString target;
        // The role as sent, which may be a label; stored is the slug expected afterwards, or the
        // old role after a refusal. The mapping is more than lower case and underscores:
        // Association Administrator becomes assoc_admin.
        QString written;
        bool changed;
        const char *stored;
    } const cases[] = {
        {"a member about themself", a.member.token, a.member.id, "President", false, "member"},
        {"a member about another", a.member.token, a.secretary.id, "member", false, "secretary"},
        {"the treasurer", a.treasurer.token, a.member.id, "secretary", false, "member"},
        {"another association's administrator", b.admin.token, a.member.id, "secretary", false,
         "member"},
        {"the administrator, with a label", a.admin.token, a.member.id, "Public Relations Officer",
         true, "public_relations_officer"},
        {"the administrator, appointing an administrator", a.admin.token, a.secretary.id,
         "Association Administrator", true, "assoc_admin"},
        {"the administrator, a platform role", a.admin.token, a.treasurer.id, "super_admin", false,
         "treasurer"},
    };
    for (const Case &c : cases) {
        const int n = patchRole(c.token, c.target, c.written);
        // A single changed row counts as success; 0 and a negative status both count as unchanged.
        EXPECT_EQ(n == 1, c.changed) << c.who << " " << n;
        EXPECT_EQ(storedRole(c.target), c.stored) << c.who;
    }
}

TEST(RoleAssignmentRights, TheLastActiveAdministratorKeepsTheRole) {
    const TestTenant a = createTenant();
    // Less than 1 covers both an empty result and an error status. The administrator would
    // otherwise leave the association without one.
    EXPECT_LT(patchRole(a.admin.token, a.admin.id, "member"), 1);
    EXPECT_EQ(storedRole(a.admin.id), "assoc_admin");
    // a second administrator stored under the label lets the first step down
    sql("update public.users set role_slug = 'Association Administrator' where id = $1",
        {u8(a.secretary.id)});
    EXPECT_EQ(patchRole(a.admin.token, a.admin.id, "Treasurer"), 1);
    EXPECT_EQ(storedRole(a.admin.id), "treasurer");
}

// The notices and the activity entry of an assignment are the server's, written from the
// administrator's history row of a role the member holds; no client writes them.
TEST(RoleAssignmentRights, RoleNoticesAndEntriesAreWrittenOnlyByTheServerForARealAssignment) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // Fixed names, because the server builds the sentence in the notice and in the activity entry
    // from them.
    sql("update public.users set first_name = 'Ada', last_name = 'Lovelace' where id = $1",
        {u8(a.member.id)});
    // Tries to post a notice by hand, shaped like one for a new role, and returns just the status.
    const auto notify = [&](const QByteArray &token, const QString &user, const char *type) {
        return api("POST", "/rest/v1/notifications",
                   toJson(QJsonObject{{"association_id", a.associationId},
                                      {"user_id", user},
                                      {"type", type},
                                      {"title", "You have a new leadership role"},
                                      {"message", "Appointed."},
                                      {"action_type", "open_role_assignment"},
                                      {"action_url", "/leadership/" + user}}),
                   token)
            .status;
    };
    // Tries to post the activity entry by hand. The writer gives their own id as user_id, so a
    // refusal cannot come from posing as someone else.
    const auto entry = [&](const QByteArray &token, const QString &writer) {
        return api("POST", "/rest/v1/activity_logs",
                   toJson(QJsonObject{{"association_id", a.associationId},
                                      {"user_id", writer},
                                      {"action", "update"},
                                      {"entity_type", "member"},
                                      {"entity_id", a.member.id},
                                      {"description", "Ada Lovelace has been appointed President."},
                                      {"metadata", QJsonObject{{"module", "role_assignment"},
                                                               {"old_role", "Member"},
                                                               {"new_role", "President"}}},
                                      {"icon_type", "member_update"}}),
                   token)
            .status;
    };
    // The administrator is among the writers on purpose: the right to assign roles does not
    // include writing the notice or the entry directly.
    struct Writer {
        const char *who;
        QByteArray token;
        QString id;
    } const writers[] = {{"a member", a.member.token, a.member.id},
                         {"the secretary", a.secretary.token, a.secretary.id},
                         {"the administrator", a.admin.token, a.admin.id},
                         {"another association's administrator", b.admin.token, b.admin.id}};
    for (const Writer &w : writers) {
        SCOPED_TRACE(w.who);
        for (const char *type : {"role_assigned", "role_changed"})
            EXPECT_GE(notify(w.token, a.treasurer.id, type), 400) << type;
        EXPECT_GE(entry(w.token, w.id), 400);
    }
    // Folds a user's role notices into one text, fields joined by a bar and rows by a semicolon,
    // oldest first. string_agg gives null over no rows, so coalesce turns that into an empty text.
    const auto notices = [&](const QString &user) {
        return sql("select coalesce(string_agg(concat_ws('|', type, title, message, action_url, "
                   "sender_id, data->>'old_role', data->>'new_role', data->>'source'), ';' "
                   "order by created_at), '') from public.notifications where user_id = $1 and "
                   "type in ('role_assigned', 'role_changed')",
                   {u8(user)});
    };
    // The same for the association's activity entries, limited to those whose metadata names the
    // role_assignment module, so other activity does not disturb the comparison.
    const auto entries = [&] {
        return sql("select coalesce(string_agg(concat_ws('|', user_id, entity_id, description, "
                   "metadata->>'old_role', metadata->>'new_role', "
                   "metadata->>'assignment_source'), ';' order by created_at), '') from "
                   "public.activity_logs where association_id = $1 and "
                   "metadata->>'module' = 'role_assignment'",
                   {u8(a.associationId)});
    };
    // Besides the refused statuses, nothing of the attempts may have been stored.
    EXPECT_EQ(notices(a.treasurer.id), "");
    EXPECT_EQ(entries(), "");

    // A history row for a role the member does not hold tells nobody.
    ASSERT_EQ(insertHistory(a.admin.token, historyRow(a, a.member.id, a.admin.id)).status, 201);
    // The history row was accepted, but it says Secretary while the member still holds the role
    // member, so it is kept without a notice or an entry.
    EXPECT_EQ(notices(a.member.id), "");
    EXPECT_EQ(entries(), "");

    // The administrator's assignment: the role, then its history row.
    ASSERT_EQ(patchRole(a.admin.token, a.member.id, "secretary"), 1);
    QJsonObject assigned = historyRow(a, a.member.id, a.admin.id);
    // Differs from the manual of the earlier row, so the source found in the notice and the entry
    // must come from this one.
    assigned["assignment_source"] = "voteBased";
    ASSERT_EQ(insertHistory(a.admin.token, assigned).status, 201);
    // The text is the server's sentence, not the summary Appointed. from the row. The slugs member
    // and secretary appear as labels, the sender is the administrator, and the link ends with the
    // member's id.
    EXPECT_EQ(notices(a.member.id).toStdString(),
              ("role_assigned|You have a new leadership role|Ada Lovelace has been appointed "
               "Secretary.|/leadership/" +
               a.member.id + "|" + a.admin.id + "|Member|Secretary|voteBased")
                  .toStdString());
    // The entry belongs to the administrator who acted, with the member as its entity. A single
    // entry is expected, so the earlier history row must not have caused one afterwards.
    EXPECT_EQ(entries().toStdString(),
              (a.admin.id + "|" + a.member.id +
               "|Ada Lovelace has been appointed Secretary.|Member|Secretary|voteBased")
                  .toStdString());
}

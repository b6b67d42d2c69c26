// Row security of the activity log, notifications, conversations, messages and member invoices,
// and the write stop for paused and inactive associations, through the REST protocol with the
// tokens of tenant users.
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Asks the REST layer to send back the affected rows: touched() counts them and the insert tests
// read server-filled columns from them. Returning a row also needs read access to it under row
// security.
const Headers kReturn{{"Prefer", "return=representation"}};

// The caller chooses which user and association the entry claims, so a test can pair them wrongly
// on purpose. Severity and metadata are left out so that the server's defaults show in the stored
// row.
QJsonObject logEntry(const QString &associationId, const QString &userId) {
    return {{"association_id", associationId},
            {"user_id", userId},
            {"user_name", "Test User"},
            {"action", "create"},
            {"entity_type", "meeting"},
            {"entity_id", "m-1"},
            {"description", "Created a meeting"},
            {"icon_type", "meeting"},
            {"created_at", "2026-12-01T10:15:00.000"}};
}

QJsonObject notice(const QString &userId, const QString &associationId) {
    QJsonObject o{{"user_id", userId},        {"type", "meeting_update"},
                  {"title", "Meeting moved"}, {"message", "The meeting starts later"},
                  {"data", QJsonObject{}},    {"action_type", "meeting"}};
    // An empty id is sent as JSON null, because an empty string is no uuid and would fail on its
    // format before the policy had a say.
    o["association_id"] = associationId.isEmpty() ? QJsonValue() : QJsonValue(associationId);
    return o;
}

// Notices are sent without reading them back: the sender may not see the recipient's row.
HttpResult post(const QString &table, const QJsonObject &row, const QByteArray &token) {
    // The other tables used here can return the new row to its permitted writer, which lets a test
    // inspect what was stored.
    return api("POST", "/rest/v1/" + table, toJson(row), token,
               table == "notifications" ? Headers{} : kReturn);
}

// Rows a PATCH or DELETE touched, or -status when it was refused.
int touched(const QByteArray &method, const QString &target, const QByteArray &token,
            const QJsonObject &body = {}) {
    // Only PATCH carries a body. The result tells three outcomes apart: 1 means the row was
    // changed, 0 means row security filtered it out and the request still succeeded, and a
    // negative number means the request itself was refused, so a 403 becomes -403.
    const HttpResult r =
        api(method, target, method == "PATCH" ? toJson(body) : QByteArray(), token, kReturn);
    return r.status / 100 == 2 ? int(r.array().size()) : -r.status;
}

// Row security hides rows without raising an error, so a forbidden read is a 200 with an empty
// array and counts as 0. Any other status is recorded as a failure, but the test goes on with
// whatever array came back.
int visible(const QString &target, const QByteArray &token) {
    const HttpResult r = api("GET", target, {}, token);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return int(r.array().size());
}

// Inserts as administrator, so the row exists whatever the sending rules say, and returns its id,
// which post() cannot supply for notices. Both ids must be valid uuids, since an empty string
// fails the cast.
QString insertNotice(const QString &userId, const QString &associationId) {
    return adminSql("insert into public.notifications (user_id, association_id, type, title, "
                    "message) values ($1::uuid, $2::uuid, 'x', 't', 'm') returning id",
                    {userId.toUtf8(), associationId.toUtf8()})
        .value();
}

} // namespace

TEST(ShellTablesPolicy, ActivityLogIsWrittenInOnesOwnNameForOnesOwnAssociation) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();

    // The valid case comes first: own name, own association, own token. Each refused entry further
    // down departs from it, so a 403 there can be traced to what was altered.
    const HttpResult ok =
        post("activity_logs", logEntry(a.associationId, a.member.id), a.member.token);
    ASSERT_EQ(ok.status, 201) << ok.body.toStdString();
    const QJsonObject row = ok.array().first().toObject();
    // Neither column was in the request, so these values can only have been filled in on the
    // server.
    EXPECT_EQ(row["severity"].toString(), "info");
    EXPECT_EQ(row["metadata"].toObject(), QJsonObject{});

    // Another user's name, another association, or both: refused.
    EXPECT_EQ(post("activity_logs", logEntry(a.associationId, a.admin.id), a.member.token).status,
              403);
    EXPECT_EQ(post("activity_logs", logEntry(b.associationId, a.member.id), a.member.token).status,
              403);
    // The entry is word for word the one accepted above; only the token belongs to another
    // association's admin.
    EXPECT_EQ(post("activity_logs", logEntry(a.associationId, a.member.id), b.admin.token).status,
              403);

    // Two of the refused posts named this association, so a count of 1 also shows that they left
    // no row behind. Staff see the entry without belonging to the association.
    const QString byAssoc = "/rest/v1/activity_logs?select=id&association_id=eq." + a.associationId;
    EXPECT_EQ(visible(byAssoc, a.admin.token), 1);
    EXPECT_EQ(visible(byAssoc, a.member.token), 1);
    EXPECT_EQ(visible(byAssoc, b.admin.token), 0);
    EXPECT_EQ(visible(byAssoc, createStaff().token), 1);

    // Append-only for clients.
    const QString byId = "/rest/v1/activity_logs?id=eq." + row["id"].toString();
    // The admin can read this row, so a mere row filter is not what is expected here: the result
    // must be negative, a refused request, and not 0.
    EXPECT_LT(touched("PATCH", byId, a.admin.token, {{"description", "Rewritten"}}), 0);
    EXPECT_LT(touched("DELETE", byId, a.admin.token), 0);
}

TEST(ShellTablesPolicy, NotificationsAreSentWithinTheAssociationAndTouchedByTheRecipient) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();

    // Sender and recipient share the association named in the row. The sender here is the
    // secretary, and the next case shows that a user may also notify themselves.
    EXPECT_EQ(post("notifications", notice(a.member.id, a.associationId), a.secretary.token).status,
              201);
    EXPECT_EQ(post("notifications", notice(a.admin.id, a.associationId), a.admin.token).status,
              201);
    // Another association's user, or one's own co-member under another association's id.
    EXPECT_EQ(post("notifications", notice(b.member.id, b.associationId), a.admin.token).status,
              403);
    EXPECT_EQ(post("notifications", notice(b.member.id, a.associationId), a.admin.token).status,
              403);
    EXPECT_EQ(post("notifications", notice(a.member.id, b.associationId), b.admin.token).status,
              403);
    // Staff are told only by the server's flows; staff may notify anyone.
    EXPECT_EQ(post("notifications", notice(staff.id, {}), a.member.token).status, 403);
    // Leaving out the association id does not get round the membership check: the recipient still
    // has to be someone the sender may notify.
    EXPECT_EQ(post("notifications", notice(b.member.id, {}), a.member.token).status, 403);
    EXPECT_EQ(post("notifications", notice(b.member.id, b.associationId), staff.token).status, 201);

    // The member was the target of one accepted and one refused post, so exactly 1 row is
    // expected. Not even the admin of the same association sees another user's notices.
    const QString mine = "/rest/v1/notifications?select=id&user_id=eq.";
    EXPECT_EQ(visible(mine + a.member.id, a.member.token), 1);
    EXPECT_EQ(visible(mine + a.member.id, a.admin.token), 0);
    EXPECT_EQ(visible(mine + a.member.id, b.admin.token), 0);

    // A fresh row with a known id is needed, because post() returns no representation for
    // notifications.
    const QString id = insertNotice(a.member.id, a.associationId);
    const QString byId = "/rest/v1/notifications?id=eq." + id;
    // For anyone but the recipient the row is filtered out, so both requests succeed with 0 rows.
    // The notice has to survive this loop, as the recipient's own steps below still use it.
    for (const TestMember &other : {a.admin, b.admin}) {
        EXPECT_EQ(touched("PATCH", byId, other.token, {{"is_read", true}}), 0);
        EXPECT_EQ(touched("DELETE", byId, other.token), 0);
    }
    // The recipient can reach the row, so this refusal concerns the column: the title is fixed
    // once sent, while the read flag, tried next, may change.
    EXPECT_LT(touched("PATCH", byId, a.member.token, {{"title", "Forged"}}), 0);
    EXPECT_EQ(touched("PATCH", byId, a.member.token, {{"is_read", true}}), 1);
    // The delete has to come last, since it removes the row the other steps address.
    EXPECT_EQ(touched("DELETE", byId, a.member.token), 1);
}

TEST(ShellTablesPolicy, PausedOrInactiveAssociationsWriteNothingButStillRead) {
    // The change field is an SQL assignment pasted into the update statement as text, so it must
    // stay a constant written in this test.
    struct Case {
        const char *name;
        const char *change;
    };
    // The third status has a capital letter and blanks on both sides, so a plain comparison with
    // 'inactive' would miss it. The write stop has to hold for it all the same.
    for (const Case &c :
         {Case{"paused", "is_paused = true"}, Case{"inactive", "status = 'inactive'"},
          Case{"inactive in capitals", "status = ' Inactive '"}}) {
        SCOPED_TRACE(c.name);
        // Each case gets its own tenant, because the association stays closed afterwards.
        const TestTenant t = createTenant();
        // The notice goes in while the association is still open, so that the recipient has an
        // existing row to try to change later.
        const QString noticeId = insertNotice(t.member.id, t.associationId);
        ASSERT_TRUE(adminSql(QByteArray("update public.associations set ") + c.change +
                                 " where id = $1::uuid",
                             {t.associationId.toUtf8()})
                        .ok);

        // This is the member's own name in their own association, which an open association
        // accepts with 201. Only the closed state can explain the 403.
        EXPECT_EQ(
            post("activity_logs", logEntry(t.associationId, t.member.id), t.member.token).status,
            403);
        EXPECT_EQ(post("notifications", notice(t.member.id, t.associationId), t.admin.token).status,
                  403);
        // Updates and deletes find no row to change.
        const QString byId = "/rest/v1/notifications?id=eq." + noticeId;
        // At most 0 accepts both ways of stopping a write: a filtered row gives 0 and a refused
        // request gives a negative number. What matters is that nothing changed, which the SQL
        // query below confirms.
        EXPECT_LE(touched("PATCH", byId, t.member.token, {{"is_read", true}}), 0);
        EXPECT_LE(touched("DELETE", byId, t.member.token), 0);
        // Users may normally change this preference on their own row, as the open association at
        // the end of the test shows.
        EXPECT_LE(touched("PATCH", "/rest/v1/users?id=eq." + t.member.id, t.member.token,
                          {{"theme_preference", "dark"}}),
                  0);
        EXPECT_LE(touched("PATCH", "/rest/v1/associations?id=eq." + t.associationId, t.admin.token,
                          {{"mission", "Changed"}}),
                  0);
        // Reads all three targets as administrator in one string: the notice is still unread, the
        // theme is still 'light' and the mission is still unset. The coalesce turns a null mission
        // into '-', because joining text with null would make the whole result null.
        EXPECT_EQ(adminSql("select (select is_read::text from public.notifications where id = "
                           "$1::uuid) || '/' || (select theme_preference from public.users where "
                           "id = $2::uuid) || '/' || (select coalesce(mission, '-') from "
                           "public.associations where id = $3::uuid)",
                           {noticeId.toUtf8(), t.member.id.toUtf8(), t.associationId.toUtf8()})
                      .value(),
                  "false/light/-");

        // What the resolution, the guard and the recovery screens read stays readable.
        EXPECT_EQ(visible("/rest/v1/users?select=id&id=eq." + t.member.id, t.member.token), 1);
        // The client has to be able to read the very columns that say the association is closed,
        // or it could not tell its users why writing fails.
        EXPECT_EQ(visible("/rest/v1/associations?select=status,is_paused&id=eq." + t.associationId,
                          t.admin.token),
                  1);
        // The count of 1 is the notice inserted at the start, so the admin's refused post to the
        // same member added nothing.
        EXPECT_EQ(
            visible("/rest/v1/notifications?select=id&user_id=eq." + t.member.id, t.member.token),
            1);
        // Staff still act on the association's users (through the console's procedure).
        EXPECT_EQ(api("POST", "/rest/v1/rpc/super_admin_update_user_status",
                      toJson(QJsonObject{{"p_user_id", t.member.id},
                                         {"p_status", "active"},
                                         {"p_reason", "Restored"}}),
                      createStaff().token)
                      .status,
                  200);
    }
    // An open association's users and users without one keep writing.
    const TestTenant open = createTenant();
    // The control for the loop above: the same theme change now reports one row, so the stop
    // depends on the association's state and not on the column.
    EXPECT_EQ(touched("PATCH", "/rest/v1/users?id=eq." + open.member.id, open.member.token,
                      {{"theme_preference", "dark"}}),
              1);
    // This user has no association whose state could be looked up. A rule that insisted on finding
    // an open one would lock such users out of their own row.
    const TestMember lone = createLoneUser();
    EXPECT_EQ(touched("PATCH", "/rest/v1/users?id=eq." + lone.id, lone.token,
                      {{"theme_preference", "dark"}}),
              1);
}

TEST(ShellTablesPolicy, ConversationCountersAndReadFlagsBelongToTheirOwners) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    // The admin is user one and the member is user two. The checks on the two counters below rely
    // on this order.
    const QString conv =
        adminSql("insert into public.conversations (user_one_id, user_two_id, last_message, "
                 "unread_count_user_one, unread_count_user_two) values ($1::uuid, $2::uuid, 'hi', "
                 "2, 3) returning id",
                 {t.admin.id.toUtf8(), t.member.id.toUtf8()})
            .value();
    // The paths below filter by this id, so with an empty one the remaining checks would prove
    // nothing.
    ASSERT_FALSE(conv.isEmpty());
    // The pair is unique whichever way round.
    EXPECT_FALSE(adminSql("insert into public.conversations (user_one_id, user_two_id) values "
                          "($1::uuid, $2::uuid)",
                          {t.member.id.toUtf8(), t.admin.id.toUtf8()})
                     .ok);
    // The admin is the sender and the member the receiver, which decides below who may set the
    // read flag.
    ASSERT_TRUE(adminSql("insert into public.messages (conversation_id, sender_id, receiver_id, "
                         "message) values ($1::uuid, $2::uuid, $3::uuid, 'hello')",
                         {conv.toUtf8(), t.admin.id.toUtf8(), t.member.id.toUtf8()})
                    .ok);

    const QString convPath = "/rest/v1/conversations?id=eq." + conv;
    EXPECT_EQ(visible(convPath, t.member.token), 1);
    // Belonging to the same association is not enough: the treasurer is no participant and sees
    // nothing, just like the admin of another association.
    EXPECT_EQ(visible(convPath, t.treasurer.token), 0);
    EXPECT_EQ(visible(convPath, other.admin.token), 0);
    // Participant two clears their own counter only, and only to zero.
    EXPECT_LT(touched("PATCH", convPath, t.member.token, {{"unread_count_user_one", 0}}), 0);
    // The counter is the member's own, but 1 is not an allowed value, so the request is refused
    // and not quietly changed.
    EXPECT_LT(touched("PATCH", convPath, t.member.token, {{"unread_count_user_two", 1}}), 0);
    EXPECT_LT(touched("PATCH", convPath, t.member.token, {{"last_message", "forged"}}), 0);
    // The treasurer sends the same request that succeeds for the member on the next line. The row
    // is filtered out for a non-participant, so the answer is 0 and not a refusal.
    EXPECT_EQ(touched("PATCH", convPath, t.treasurer.token, {{"unread_count_user_two", 0}}), 0);
    EXPECT_EQ(touched("PATCH", convPath, t.member.token, {{"unread_count_user_two", 0}}), 1);
    EXPECT_EQ(adminSql("select unread_count_user_one || '/' || unread_count_user_two from "
                       "public.conversations where id = $1::uuid",
                       {conv.toUtf8()})
                  .value(),
              "0/0");

    const QString msgPath = "/rest/v1/messages?conversation_id=eq." + conv;
    EXPECT_EQ(visible(msgPath, t.admin.token), 1);
    EXPECT_EQ(visible(msgPath, t.treasurer.token), 0);
    // The sender can read the message, as the count above shows, yet cannot update it: the read
    // flag belongs to the receiver, so no row matches.
    EXPECT_EQ(touched("PATCH", msgPath, t.admin.token, {{"is_read", true}}), 0) << "the sender";
    // The receiver can reach the row but may not rewrite its text, so this is a refusal, while the
    // read flag on the next line goes through.
    EXPECT_LT(touched("PATCH", msgPath, t.member.token, {{"message", "forged"}}), 0);
    EXPECT_EQ(touched("PATCH", msgPath, t.member.token, {{"is_read", true}}), 1);
    EXPECT_EQ(touched("DELETE", msgPath, t.treasurer.token), 0) << "not a participant";

    // Paused: the admin's own counter and unread messages stay as they are.
    ASSERT_TRUE(adminSql("update public.messages set is_read = false where conversation_id = "
                         "$1::uuid",
                         {conv.toUtf8()})
                    .ok);
    // Pausing comes after the write checks, because from here on the participants' updates find no
    // row.
    ASSERT_TRUE(adminSql("update public.associations set is_paused = true where id = $1::uuid",
                         {t.associationId.toUtf8()})
                    .ok);
    // User one clearing their own counter to zero keeps every rule tested above, so the 0 comes
    // from the pause alone.
    EXPECT_EQ(touched("PATCH", convPath, t.admin.token, {{"unread_count_user_one", 0}}), 0);
    // The same request reported 1 before the association was paused.
    EXPECT_EQ(touched("PATCH", msgPath, t.member.token, {{"is_read", true}}), 0);
    EXPECT_EQ(visible(msgPath, t.member.token), 1) << "reads stay open";
}

TEST(ShellTablesPolicy, InvoicesAreReadByTheirMemberAndTheFinanceReaders) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    // A user of the same association who is not the one invoiced, needed to show that membership
    // alone opens no invoice.
    const TestMember second = addMember(t.associationId);
    // The invoice is inserted as administrator, so the read checks do not depend on who may create
    // one.
    ASSERT_TRUE(adminSql("insert into public.member_invoices (association_id, member_id, status) "
                         "values ($1::uuid, $2::uuid, 'overdue')",
                         {t.associationId.toUtf8(), t.member.id.toUtf8()})
                    .ok);
    const QString path = "/rest/v1/member_invoices?select=id&member_id=eq." + t.member.id;
    // Three readers get the row for different reasons: the member because the invoice is theirs,
    // the treasurer and the secretary because of their office.
    EXPECT_EQ(visible(path, t.member.token), 1);
    EXPECT_EQ(visible(path, t.treasurer.token), 1);
    EXPECT_EQ(visible(path, t.secretary.token), 1);
    EXPECT_EQ(visible(path, second.token), 0);
    EXPECT_EQ(visible(path, other.admin.token), 0);

    // The row names the posting member as the one invoiced, so the first 403 shows that owning an
    // invoice gives no right to create it.
    const QJsonObject row{
        {"association_id", t.associationId}, {"member_id", t.member.id}, {"status", "unpaid"}};
    EXPECT_EQ(post("member_invoices", row, t.member.token).status, 403);
    EXPECT_EQ(post("member_invoices", row, other.admin.token).status, 403);
    // The same row is accepted from the treasurer, so the two refusals were about the caller. A
    // second invoice for one member is allowed.
    EXPECT_EQ(post("member_invoices", row, t.treasurer.token).status, 201);
}

TEST(ShellTablesPolicy, ForgedNoticesEntriesAndTimesAreRefusedOrRewritten) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    // Sets the name and picture before anything is logged, because the activity entry below must
    // come back with 'Ada Member' and this address in place of what the client sends.
    adminSql("update public.users set first_name = 'Ada', last_name = 'Member', "
             "avatar_url = 'https://example.org/ada.png' where id = $1",
             {a.member.id.toUtf8()});

    // Notices: only the types the app's flows send, only to users of one's own association.
    struct Notice {
        // The text in what names the case in a failure message. An empty token stands for a caller
        // who is not signed in.
        const char *what;
        QJsonObject row;
        QByteArray token;
        bool sent;
    };
    // Changes only the type of a notice that names association a, so for a co-member as recipient
    // a refusal can be put down to the type.
    auto typed = [&](const QString &userId, const char *type) {
        QJsonObject o = notice(userId, a.associationId);
        o["type"] = type;
        return o;
    };
    // The accepted cases come from a plain member, the secretary and the treasurer. Among the
    // refused ones, sending to oneself does not make an unknown type acceptable, and a staff
    // member cannot be reached with or without an association id. The anonymous case repeats the
    // first accepted row, so only the missing token sets them apart.
    const Notice notices[] = {
        {"a meeting notice to a co-member", typed(a.admin.id, "meeting_reminder"), a.member.token,
         true},
        {"a vote notice", typed(a.admin.id, "vote_live"), a.secretary.token, true},
        {"a finance notice", typed(a.member.id, "announcement_posted"), a.treasurer.token, true},
        {"a type no flow sends", typed(a.admin.id, "system_alert"), a.member.token, false},
        {"an invented type", typed(a.admin.id, "password_reset"), a.member.token, false},
        {"a type no flow sends, to oneself", typed(a.member.id, "platform_notice"), a.member.token,
         false},
        {"a staff member", notice(staff.id, {}), a.member.token, false},
        {"a staff member under the association", notice(staff.id, a.associationId), a.member.token,
         false},
        {"another association's user", notice(b.member.id, b.associationId), a.member.token, false},
        {"anonymous", typed(a.admin.id, "meeting_reminder"), {}, false},
    };
    for (const Notice &n : notices) {
        const HttpResult r = post("notifications", n.row, n.token);
        // A refused notice gives 401 when no token was sent and 403 when the caller is known but
        // not entitled.
        EXPECT_EQ(r.status, n.sent ? 201 : (n.token.isEmpty() ? 401 : 403))
            << n.what << ": " << r.body.toStdString();
    }
    // Time, sender and read flag are the server's.
    QJsonObject forged = typed(a.admin.id, "meeting_update");
    // The title is what the SQL query below finds this row by, since the admin has already
    // received other notices from the loop.
    forged["title"] = "Far future";
    forged["created_at"] = "2099-01-01T00:00:00Z";
    forged["sender_id"] = a.admin.id;
    forged["is_read"] = true;
    // The forged fields do not make the request fail: it is accepted with 201 and the values are
    // replaced.
    ASSERT_EQ(post("notifications", forged, a.member.token).status, 201);
    // Read as administrator, because the sender cannot read the notice back. The stored time must
    // lie within the last minute and not ahead of now(), the sender must be the member who posted
    // and not the admin named in the row, and the read flag must be false.
    EXPECT_EQ(adminSql("select (created_at > now() - interval '1 minute' and created_at <= now())"
                       "::text || ' ' || sender_id::text || ' ' || is_read::text "
                       "from public.notifications where user_id = $1 and title = 'Far future'",
                       {a.admin.id.toUtf8()})
                  .value(),
              "true " + a.member.id + " false");

    // Activity entries: the writer's name and picture and the server's time.
    QJsonObject entry = logEntry(a.associationId, a.member.id);
    // The user id stays the member's own, so the entry is accepted; only the display name, picture
    // and time are made up.
    entry["user_name"] = "The Administrator";
    entry["user_avatar"] = "https://example.org/forged.png";
    entry["created_at"] = "2099-01-01T00:00:00Z";
    const HttpResult logged = post("activity_logs", entry, a.member.token);
    ASSERT_EQ(logged.status, 201) << logged.body.toStdString();
    const QJsonObject row = logged.array().first().toObject();
    // The stored name is the user's first and last name joined by a space, taken from the users
    // table and not from the request.
    EXPECT_EQ(row["user_name"].toString(), "Ada Member");
    EXPECT_EQ(row["user_avatar"].toString(), "https://example.org/ada.png");
    // The year is enough to tell the two times apart, because 2099 can only have come from the
    // request.
    EXPECT_FALSE(row["created_at"].toString().startsWith("2099"));

    // A message's time is the server's.
    const QString conversation =
        adminSql("insert into public.conversations (user_one_id, user_two_id, association_id) "
                 "values ($1, $2, $3) returning id",
                 {a.member.id.toUtf8(), a.admin.id.toUtf8(), a.associationId.toUtf8()})
            .value();
    // Sender, receiver and conversation all fit together, so the message is accepted and the
    // made-up time is the only thing in question.
    const HttpResult sent = api("POST", "/rest/v1/messages",
                                toJson(QJsonObject{{"conversation_id", conversation},
                                                   {"sender_id", a.member.id},
                                                   {"receiver_id", a.admin.id},
                                                   {"message", "from the future"},
                                                   {"type", "text"},
                                                   {"created_at", "2099-01-01T00:00:00Z"}}),
                                a.member.token, kReturn);
    ASSERT_EQ(sent.status, 201) << sent.body.toStdString();
    EXPECT_FALSE(sent.array().first().toObject()["created_at"].toString().startsWith("2099"));
}

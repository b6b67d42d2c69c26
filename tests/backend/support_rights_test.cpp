// The support desk's rights on the server: an association's users read its tickets (never the
// internal notes or their events), customers act only as themselves and only as the desk lets
// them, staff work every ticket and claim only for themselves; files under the ticket's folder;
// notices to staff from the server; the staff mail function relays nothing; no realtime.
#include "realtime_fixture.h"
#include "storage_fixture.h"

#include "support/admin_sql.h"
#include "support/test_tenants.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <thread>

using namespace kelmar::test;

namespace {

const QString kBucket = QStringLiteral("support-ticket-attachments");

// Returns the first column of the first row as text, read over the admin connection and so
// independent of what the caller under test may see. Several checks below rely on an SQL NULL
// arriving as a null QString.
QString sql1(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    return adminSql(sql, params).value();
}

int sqlCount(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    return sql1(sql, params).toInt();
}

// Unique across the test processes that run at once: the time and six random digits.
QString number() {
    // The random part runs from 0 to 999999 and is padded to six places, so 42 becomes 000042. All
    // that follows TCK- is digits, the shape the server asks for: the test of refused tickets
    // shows X-1 being turned down.
    return QStringLiteral("TCK-%1%2")
        .arg(QDateTime::currentMSecsSinceEpoch())
        .arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QLatin1Char('0'));
}

// A row the server accepts, though several of its values are not the ones it keeps. The typed
// name, address and staff role, the padded subject and the last message time of 2001 are there to
// be replaced, and the tests compare the stored row with them.
QJsonObject ticketRow(const TestTenant &t, const TestMember &by) {
    return QJsonObject{{"ticket_number", number()},
                       {"association_id", t.associationId},
                       {"created_by_user_id", by.id},
                       {"requester_name", "Typed Name"},
                       {"requester_email", "typed@example.org"},
                       {"requester_role", "super_admin"},
                       {"subject", "  Receipts fail  "},
                       {"category", "dues"},
                       {"priority", "normal"},
                       {"related_module", "Dues"},
                       {"status", "waiting_for_support"},
                       {"last_message_at", "2001-01-01T00:00:00"}};
}

// The Prefer header asks for the stored row in the reply, as an array of one. Callers read the new
// id and the values the server chose from it, so a successful insert answers 201 with a body.
HttpResult post(const QString &table, const QByteArray &token, const QJsonObject &row) {
    return api("POST", "/rest/v1/" + table, toJson(row), token,
               {{"Prefer", "return=representation"}});
}

// The reply lists the rows that were changed. An update whose filter reaches no row for this
// caller need not be an error, so tests of refused changes look at the stored ticket and not at
// the status alone.
HttpResult patchTicket(const QByteArray &token, const QString &id, const QJsonObject &changes) {
    return api("PATCH", "/rest/v1/support_tickets?id=eq." + id, toJson(changes), token,
               {{"Prefer", "return=representation"}});
}

// The column name is joined into the statement because a placeholder cannot stand for an
// identifier; callers pass literals. The cast to text makes times comparable as strings, year
// first: anything stamped now sorts after "2020", while a client's 2001 sorts before it.
QString ticketColumn(const QString &id, const char *column) {
    return sql1(QByteArray("select ") + column + "::text from public.support_tickets where id = $1",
                {id.toUtf8()});
}

// Staff have two ids: the account they sign in with and their row in super_admins. Messages and
// assignments refer to the row, so the account id has to be translated.
QString staffRowId(const TestMember &staff) {
    return sql1("select id::text from public.super_admins where auth_user_id = $1",
                {staff.id.toUtf8()});
}

// The name and the role are the same whoever sends the message. A row sent by an administrator
// therefore claims to be a member's, which lets a test see that the server fills in the real role.
QJsonObject customerMessage(const QString &ticket, const TestMember &by,
                            const QString &text = QStringLiteral("Any news?")) {
    return QJsonObject{{"ticket_id", ticket},
                       {"sender_user_id", by.id},
                       {"sender_super_admin_id", QJsonValue::Null},
                       {"sender_name", "Typed"},
                       {"sender_role", "member"},
                       {"message", text},
                       {"is_internal_note", false},
                       {"delivery_status", "sent"}};
}

// The mirror of customerMessage: the user id is null and the staff row id is set. The note flag
// turns the same row from a reply the customer sees into an internal note.
QJsonObject staffMessage(const QString &ticket, const TestMember &staff, bool note,
                         const QString &text = QStringLiteral("We are on it.")) {
    return QJsonObject{{"ticket_id", ticket},
                       {"sender_user_id", QJsonValue::Null},
                       {"sender_super_admin_id", staffRowId(staff)},
                       {"sender_name", "Typed"},
                       {"sender_role", "super_admin"},
                       {"message", text},
                       {"is_internal_note", note},
                       {"delivery_status", "sent"}};
}

// Fills the support write budgets of `t`'s association and users again, for tests that open
// more tickets than one member would at once.
void refillSupportLimits(const TestTenant &t) {
    // The budgets are kept under two kinds of client key, the bare association id and 'user:'
    // followed by a user id, and both are cleared. Deleting the rows is enough, as a client
    // without a row starts with a full budget. The first parameter serves both as text and,
    // through the cast, as a uuid.
    adminSql("delete from auth.client_throttle where bucket like 'support%' and (client = $1 or "
             "client in (select 'user:' || u.id::text from public.users u "
             "where u.association_id = $1::uuid))",
             {t.associationId.toUtf8()});
}

// A ticket of `by` with its first message, as the desk creates it; returns its id.
QString openTicket(const TestTenant &t, const TestMember &by) {
    // These checks are EXPECT and not ASSERT because a fatal check needs a function returning
    // void. If the insert fails, the id comes back empty and the caller's own checks fail after
    // it.
    const HttpResult r = post("support_tickets", by.token, ticketRow(t, by));
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    const QString id = r.array().at(0).toObject().value("id").toString();
    // This first message counts as the ticket's description and not as a reply: it neither moves
    // the status nor raises a reply notice. Each ticket opened here thus starts with one message,
    // which the counts in the tests include.
    const HttpResult m =
        post("support_ticket_messages", by.token,
             customerMessage(id, by, QStringLiteral("Receipts fail to download.")));
    EXPECT_EQ(m.status, 201) << m.body.toStdString();
    return id;
}

QJsonObject event(const QString &ticket, const char *type) {
    return QJsonObject{
        {"ticket_id", ticket}, {"event_type", type}, {"title", "T"}, {"description", "D"}};
}

int visible(const QByteArray &token, const QString &table, const QString &filter) {
    // Rows the caller may not read are expected to be missing from the answer, so the number of
    // rows is what the tests compare.
    const HttpResult r = api("GET", "/rest/v1/" + table + "?select=id&" + filter, {}, token);
    return int(r.array().size());
}

// Builds association/ticket/number_name; the upload rules look at both folders. The number is the
// time in milliseconds times 100 plus a running counter below 100, so two files made in the same
// millisecond differ: at 1700000000000 the first call gives 170000000000001.
QString objectPath(const TestTenant &t, const QString &ticket, const QString &name) {
    static int n = 0;
    return QStringLiteral("%1/%2/%3_%4")
        .arg(t.associationId, ticket)
        .arg(QDateTime::currentMSecsSinceEpoch() * 100 + (++n) % 100)
        .arg(name);
}

TestMember inactiveStaff() {
    // The account and its token are made while the staff row is still active, and the row is
    // switched off afterwards. The token stays that of a signed-in user, so a refusal must come
    // from the state of the row.
    TestMember s = createStaff();
    adminSql("update public.super_admins set is_active = false, status = 'inactive' "
             "where auth_user_id = $1",
             {s.id.toUtf8()});
    return s;
}

int noticesTo(const TestMember &m, const QString &message) {
    return sqlCount("select count(*) from public.notifications where user_id = $1 "
                    "and type = 'support_ticket' and message = $2",
                    {m.id.toUtf8(), message.toUtf8()});
}

// Every active staff member hears of every ticket, other tests' too: mails are told apart by
// their text, which names the ticket.
int mailsTo(const TestMember &m, const QString &body) {
    return sqlCount("select count(*) from kelmar_meta.mail_outbox where lower(to_email) = "
                    "lower($1) and body = $2",
                    {m.email.toUtf8(), body.toUtf8()});
}

QString rpcText(const HttpResult &r) {
    // The function's result arrives as a JSON string, quotes included. Removing the quotes leaves
    // the bare ticket number.
    return QString::fromUtf8(r.body).trimmed().remove(QLatin1Char('"'));
}

} // namespace

// One ticket is given a message, an event and a file of the kinds that matter, then a table of
// readers asks for the same rows. What differs between customers and staff is the internal note
// and its event; outsiders must get nothing at all.
TEST(SupportRights, TicketsAreReadByTheAssociationAndStaffNotesByStaffOnly) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    const TestMember asleep = inactiveStaff();
    const TestMember other = addMember(a.associationId);
    const QString id = openTicket(a, a.member);
    ASSERT_EQ(post("support_ticket_messages", staff.token, staffMessage(id, staff, false)).status,
              201);
    ASSERT_EQ(post("support_ticket_messages", staff.token, staffMessage(id, staff, true)).status,
              201);
    ASSERT_EQ(post("support_ticket_events", staff.token, event(id, "internal_note")).status, 201);
    ASSERT_EQ(post("support_ticket_events", a.member.token, event(id, "ticket_created")).status,
              201);
    const QString path = objectPath(a, id, "shot.txt");
    // The object is stored before the row that names it, because the server refuses an attachment
    // row whose object does not exist.
    ASSERT_EQ(storage::uploadAs(a.member.token, kBucket, path, "bytes").status, 200);
    ASSERT_EQ(post("support_ticket_attachments", a.member.token,
                   QJsonObject{{"ticket_id", id},
                               {"uploaded_by_user_id", a.member.id},
                               {"file_name", "shot.txt"},
                               {"file_type", "text/plain"},
                               {"file_size", 5},
                               {"storage_bucket", kBucket},
                               {"storage_path", path}})
                  .status,
              201);

    struct Reader {
        const char *who;
        QByteArray token;
        int tickets, messages, events, attachments;
        bool file;
    };
    // The ticket holds three messages (the description, a staff reply and a note) and two events
    // (one of the customer's, one for the note). Customers are to see two and one of these, staff
    // all of them. An empty token makes the request anonymous.
    const Reader readers[] = {
        {"creator", a.member.token, 1, 2, 1, 1, true},
        {"another member", other.token, 1, 2, 1, 1, true},
        {"administrator", a.admin.token, 1, 2, 1, 1, true},
        {"treasurer", a.treasurer.token, 1, 2, 1, 1, true},
        {"staff", staff.token, 1, 3, 2, 1, true},
        {"another association's administrator", b.admin.token, 0, 0, 0, 0, false},
        {"inactive staff", asleep.token, 0, 0, 0, 0, false},
        {"anonymous", {}, 0, 0, 0, 0, false},
    };
    for (const Reader &r : readers) {
        SCOPED_TRACE(r.who);
        EXPECT_EQ(visible(r.token, "support_tickets", "id=eq." + id), r.tickets);
        EXPECT_EQ(visible(r.token, "support_ticket_messages", "ticket_id=eq." + id), r.messages);
        EXPECT_EQ(visible(r.token, "support_ticket_events", "ticket_id=eq." + id), r.events);
        EXPECT_EQ(visible(r.token, "support_ticket_attachments", "ticket_id=eq." + id),
                  r.attachments);
        // What is compared is whether the download succeeds; the status of a refusal is left open.
        EXPECT_EQ(storage::downloadAs(r.token, kBucket, path).status == 200, r.file);
    }
    // The list's embeds by their constraint names, and the internal-note filter the client adds.
    const HttpResult list = api(
        "GET",
        "/rest/v1/support_tickets?select=id,ticket_number,associations!association_id(name,status),"
        "assigned:assigned_super_admin_id(display_name,email)&id=eq." +
            id,
        {}, a.member.token);
    ASSERT_EQ(list.array().size(), 1) << list.body.toStdString();
    EXPECT_EQ(list.array().at(0).toObject().value("associations").toObject().value("name"), a.name);
    // The or covers a null flag as well as false, since a plain comparison with false would drop
    // rows where the flag is null. The two messages left are the description and the staff reply.
    EXPECT_EQ(
        visible(a.member.token, "support_ticket_messages",
                "ticket_id=eq." + id + "&or=(is_internal_note.is.null,is_internal_note.eq.false)"),
        2);
    // Canned responses are the staff's.
    adminSql("insert into public.support_canned_responses (title, body) values ('Hi', 'Hello')");
    // One row is enough to tell whether the caller sees the table at all. Other runs may have left
    // responses there too, so the test does not count them.
    EXPECT_GT(visible(staff.token, "support_canned_responses", "limit=1"), 0);
    EXPECT_EQ(visible(a.admin.token, "support_canned_responses", "limit=1"), 0);
}

// Each refused group is followed by a count of what is stored, so a request that answers with an
// error but still writes its row would be noticed.
TEST(SupportRights, CustomersOpenTicketsAndWriteMessagesOnlyAsThemselves) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    const QString id = openTicket(a, a.member);
    // What the server decides of a new ticket, whatever was sent.
    EXPECT_EQ(ticketColumn(id, "requester_role"), "member");
    EXPECT_EQ(ticketColumn(id, "requester_email"), a.member.email);
    // The test does not know which name the server takes from the account, so it checks that the
    // typed one is gone. The address is known and is compared exactly.
    EXPECT_NE(ticketColumn(id, "requester_name"), "Typed Name");
    EXPECT_EQ(ticketColumn(id, "subject"), "Receipts fail");
    EXPECT_GT(ticketColumn(id, "last_message_at"), "2020");
    EXPECT_EQ(ticketColumn(id, "status"), "waiting_for_support");

    // Builds a fresh valid row and replaces or adds one field. The new row has its own ticket
    // number, so a refusal is not due to a number used twice.
    auto with = [&](const QString &key, const QJsonValue &v) {
        QJsonObject row = ticketRow(a, a.member);
        row.insert(key, v);
        return row;
    };
    struct Case {
        const char *what;
        QByteArray token;
        QJsonObject row;
    };
    // The first row names association b while its creator belongs to a. Most of the others differ
    // from an accepted row in a single field, including fields a customer may set later or not at
    // all, such as the rating and the assignment.
    const Case refusedTickets[] = {
        {"for another association", a.member.token,
         [&] {
             QJsonObject r = ticketRow(b, a.member);
             return r;
         }()},
        {"as someone else", a.member.token, with("created_by_user_id", a.admin.id)},
        {"already resolved", a.member.token, with("status", "resolved")},
        {"by staff", staff.token, ticketRow(a, staff)},
        {"anonymous", {}, ticketRow(a, a.member)},
        {"by another association's administrator", b.admin.token, ticketRow(a, b.admin)},
        {"an unknown category", a.member.token, with("category", "gossip")},
        {"an unknown priority", a.member.token, with("priority", "urgent")},
        {"an unknown module", a.member.token, with("related_module", "Gossip")},
        {"a number of its own shape", a.member.token, with("ticket_number", "X-1")},
        {"an empty subject", a.member.token, with("subject", "   ")},
        {"a long subject", a.member.token, with("subject", QString(301, 'x'))},
        {"a NUL byte", a.member.token, with("subject", QStringLiteral("a") + QChar(0) + "b")},
        {"an assignment", a.member.token, with("assigned_super_admin_id", staffRowId(staff))},
        {"a rating", a.member.token, with("satisfaction_rating", 5)},
    };
    for (const Case &c : refusedTickets) {
        SCOPED_TRACE(c.what);
        EXPECT_GE(post("support_tickets", c.token, c.row).status, 400);
    }
    // The ticket from openTicket is still the association's one and only.
    EXPECT_EQ(sqlCount("select count(*) from public.support_tickets where association_id = $1",
                       {a.associationId.toUtf8()}),
              1);

    // Each variant starts from a message the server would take and alters the sender's side of it:
    // the note flag, the role, an added staff id, another staff member's id, or a user id beside
    // the staff id.
    QJsonObject internal = customerMessage(id, a.member);
    internal.insert("is_internal_note", true);
    QJsonObject asStaff = customerMessage(id, a.member);
    asStaff.insert("sender_role", "super_admin");
    QJsonObject withStaffId = customerMessage(id, a.member);
    withStaffId.insert("sender_super_admin_id", staffRowId(staff));
    QJsonObject foreignStaff = staffMessage(id, createStaff(), false);
    QJsonObject staffAsUser = staffMessage(id, staff, false);
    staffAsUser.insert("sender_user_id", a.member.id);
    const Case refusedMessages[] = {
        {"an internal note", a.member.token, internal},
        {"as staff", a.member.token, asStaff},
        {"with a staff id", a.member.token, withStaffId},
        {"as someone else", a.member.token, customerMessage(id, a.admin)},
        {"another association", b.admin.token, customerMessage(id, b.admin)},
        {"anonymous", {}, customerMessage(id, a.member)},
        {"inactive staff", inactiveStaff().token, staffMessage(id, staff, false)},
        {"staff under another staff id", staff.token, foreignStaff},
        {"staff as a user", staff.token, staffAsUser},
        {"an empty message", a.member.token, customerMessage(id, a.member, "  ")},
    };
    for (const Case &c : refusedMessages) {
        SCOPED_TRACE(c.what);
        EXPECT_GE(post("support_ticket_messages", c.token, c.row).status, 400);
    }
    // The sender is the server's.
    const HttpResult ok =
        post("support_ticket_messages", a.admin.token, customerMessage(id, a.admin));
    // The administrator's row claimed the role member and gave no association. The stored one has
    // the role of the account behind the token and the association of the ticket.
    ASSERT_EQ(ok.status, 201) << ok.body.toStdString();
    const QJsonObject stored = ok.array().at(0).toObject();
    EXPECT_EQ(stored.value("sender_role"), "assoc_admin");
    EXPECT_NE(stored.value("sender_name"), "Typed");
    EXPECT_EQ(stored.value("association_id"), a.associationId);
    // The description and the administrator's message; none of the refused ones was stored.
    EXPECT_EQ(sqlCount("select count(*) from public.support_ticket_messages where ticket_id = $1",
                       {id.toUtf8()}),
              2);
    // Nothing on a closed ticket; customers write only their own actions' events.
    adminSql("update public.support_tickets set status = 'closed' where id = $1", {id.toUtf8()});
    EXPECT_GE(post("support_ticket_messages", a.member.token, customerMessage(id, a.member)).status,
              400);
    // A closed ticket is shut to customers only: staff may still write on it. This reply is the
    // third stored message.
    EXPECT_EQ(post("support_ticket_messages", staff.token, staffMessage(id, staff, false)).status,
              201);
    // These event types describe what staff do, so a customer may not record them even on a ticket
    // of their own association. A type outside the known list is refused to staff as well.
    for (const char *type : {"internal_note", "assigned", "escalated", "priority_changed"})
        EXPECT_GE(post("support_ticket_events", a.member.token, event(id, type)).status, 400)
            << type;
    EXPECT_GE(post("support_ticket_events", b.admin.token, event(id, "reply_sent")).status, 400);
    EXPECT_GE(post("support_ticket_events", staff.token, event(id, "gossip")).status, 400);
    EXPECT_EQ(post("support_ticket_events", a.member.token, event(id, "status_changed")).status,
              201);
    // No deletes, no updates of messages.
    api("DELETE", "/rest/v1/support_ticket_messages?ticket_id=eq." + id, {}, staff.token);
    api("PATCH", "/rest/v1/support_ticket_messages?ticket_id=eq." + id,
        toJson(QJsonObject{{"message", "changed"}}), staff.token);
    api("DELETE", "/rest/v1/support_tickets?id=eq." + id, {}, a.member.token);
    // The replies to the requests above are not looked at. The stored rows decide: no text was
    // changed and all three messages are still there.
    EXPECT_EQ(sqlCount("select count(*) from public.support_ticket_messages where ticket_id = $1 "
                       "and message = 'changed'",
                       {id.toUtf8()}),
              0);
    EXPECT_EQ(sqlCount("select count(*) from public.support_ticket_messages where ticket_id = $1",
                       {id.toUtf8()}),
              3);
}

// A table of single changes, each tried on a new ticket put into a given status. The whole row is
// compared before and after, so a change that is refused must leave no trace in any column but
// updated_at.
TEST(SupportRights, EachSideChangesOnlyWhatTheDeskLetsIt) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    const TestMember asleep = inactiveStaff();
    const TestMember other = addMember(a.associationId);
    const QString mine = staffRowId(staff);
    const QString otherStaff = staffRowId(createStaff());
    // The pointers refer to members declared above, which outlive the table. The starting status
    // is part of the case because the same change may be allowed from one status and refused from
    // another: closing works on an open ticket and not on a closed one.
    struct Case {
        const char *what;
        const TestMember *who; // null: anonymous
        const char *before;    // the status the ticket is in
        QJsonObject change;
        bool allowed;
    };
    // Customers may close, reopen and rate, and the rest is for staff. A rating goes from 1 to 5
    // on a resolved or closed ticket, with 0 and 6 just outside; a null feedback beside it passes
    // and a text does not. Staff may claim for their own row alone and may not rate. Times of 2001
    // are sent along with some allowed changes, as a client would send its own.
    const Case cases[] = {
        {"creator closes",
         &a.member,
         "waiting_for_customer",
         {{"status", "closed"}, {"closed_at", "2001-01-01T00:00:00"}},
         true},
        {"another member closes", &other, "open", {{"status", "closed"}}, true},
        {"administrator reopens a resolved one",
         &a.admin,
         "resolved",
         {{"status", "reopened"}, {"closed_at", QJsonValue::Null}},
         true},
        {"creator reopens an open one", &a.member, "open", {{"status", "reopened"}}, false},
        {"creator closes a closed one", &a.member, "closed", {{"status", "closed"}}, false},
        {"creator resolves", &a.member, "open", {{"status", "resolved"}}, false},
        {"creator sets in progress", &a.member, "open", {{"status", "in_progress"}}, false},
        {"creator sets waiting for support by hand",
         &a.member,
         "waiting_for_customer",
         {{"status", "waiting_for_support"}},
         false},
        {"treasurer raises the priority", &a.treasurer, "open", {{"priority", "critical"}}, false},
        {"creator escalates", &a.member, "open", {{"escalation_type", "billing"}}, false},
        {"creator claims for staff", &a.member, "open", {{"assigned_super_admin_id", mine}}, false},
        {"creator stamps a response",
         &a.member,
         "open",
         {{"first_response_at", "2001-01-01T00:00:00"}},
         false},
        {"creator edits the subject", &a.member, "open", {{"subject", "Other"}}, false},
        {"creator rates a resolved one",
         &a.member,
         "resolved",
         {{"satisfaction_rating", 4}, {"satisfaction_feedback", QJsonValue::Null}},
         true},
        {"another member rates a closed one", &other, "closed", {{"satisfaction_rating", 5}}, true},
        {"creator rates an open one", &a.member, "open", {{"satisfaction_rating", 4}}, false},
        {"creator rates 6", &a.member, "resolved", {{"satisfaction_rating", 6}}, false},
        {"creator rates 0", &a.member, "resolved", {{"satisfaction_rating", 0}}, false},
        {"creator rates with feedback",
         &a.member,
         "resolved",
         {{"satisfaction_rating", 3}, {"satisfaction_feedback", "meh"}},
         false},
        {"another association closes", &b.admin, "open", {{"status", "closed"}}, false},
        {"anonymous closes", nullptr, "open", {{"status", "closed"}}, false},
        {"staff resolves",
         &staff,
         "open",
         {{"status", "resolved"}, {"resolved_at", "2001-01-01T00:00:00"}},
         true},
        {"staff sets an unknown status", &staff, "open", {{"status", "done"}}, false},
        {"staff raises the priority", &staff, "open", {{"priority", "critical"}}, true},
        {"staff sets an unknown priority", &staff, "open", {{"priority", "urgent"}}, false},
        {"staff escalates",
         &staff,
         "open",
         {{"escalation_type", "security"}, {"status", "waiting_internal"}},
         true},
        {"staff escalates to an unknown type",
         &staff,
         "open",
         {{"escalation_type", "gossip"}},
         false},
        {"staff claims",
         &staff,
         "open",
         {{"assigned_super_admin_id", mine}, {"status", "assigned"}},
         true},
        {"staff claims for someone else",
         &staff,
         "open",
         {{"assigned_super_admin_id", otherStaff}},
         false},
        {"staff rates", &staff, "resolved", {{"satisfaction_rating", 5}}, false},
        {"staff edits the subject", &staff, "open", {{"subject", "Other"}}, false},
        {"inactive staff resolves", &asleep, "open", {{"status", "resolved"}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case opens a ticket as the same member. Without the refill the budget would run out
        // after a few cases, and the later ones would fail at openTicket.
        refillSupportLimits(a);
        const QString id = openTicket(a, a.member);
        // The status is set over the admin connection, because a customer could not bring the
        // ticket into most of these states through the API.
        adminSql("update public.support_tickets set status = $2 where id = $1",
                 {id.toUtf8(), c.before});
        // The row as JSON without updated_at, so that the comparison takes in all other columns,
        // including ones the change did not name.
        const std::string before =
            sql1("select to_jsonb(t) - 'updated_at' from public.support_tickets "
                 "t where id = $1",
                 {id.toUtf8()})
                .toStdString();
        // A null member stands for an anonymous caller and sends an empty token.
        const HttpResult r = patchTicket(c.who ? c.who->token : QByteArray(), id, c.change);
        const std::string after =
            sql1("select to_jsonb(t) - 'updated_at' from public.support_tickets "
                 "t where id = $1",
                 {id.toUtf8()})
                .toStdString();
        // An allowed change must answer with the one changed row and really alter it. For a
        // refused one the answer may be an error or an empty result, so the unchanged row is the
        // test.
        if (c.allowed) {
            EXPECT_EQ(r.status, 200) << r.body.toStdString();
            EXPECT_EQ(r.array().size(), 1) << r.body.toStdString();
            EXPECT_NE(after, before);
        } else {
            EXPECT_EQ(after, before) << r.body.toStdString();
        }
    }
}

// Follows one ticket through reply, note, resolution, closing and reopening. The order matters, as
// each step starts from the status and times the one before it left. Times sent by the client are
// from 2001 throughout, so any of them that got stored would sort before "2020".
TEST(SupportRights, TimesAreTheServersAndRepliesMoveTheTicket) {
    const TestTenant a = createTenant();
    const TestMember staff = createStaff();
    const QString id = openTicket(a, a.member);
    // The first message is the description: no status move.
    EXPECT_EQ(ticketColumn(id, "status"), "waiting_for_support");
    EXPECT_TRUE(ticketColumn(id, "first_response_at").isNull());
    // A staff reply: waiting for the customer, first response stamped now and only once.
    ASSERT_EQ(post("support_ticket_messages", staff.token, staffMessage(id, staff, false)).status,
              201);
    EXPECT_EQ(ticketColumn(id, "status"), "waiting_for_customer");
    // Kept for comparison: the update that follows sends a first response time of its own, and the
    // stored value must stay exactly this one.
    const QString first = ticketColumn(id, "first_response_at");
    EXPECT_GT(first, "2020");
    // The request is accepted although its times are not taken, since a client may send them along
    // with the status. The last message time must still be a recent one afterwards.
    EXPECT_EQ(patchTicket(staff.token, id,
                          {{"status", "waiting_for_customer"},
                           {"last_message_at", "2001-01-01T00:00:00"},
                           {"first_response_at", "2001-01-01T00:00:00"}})
                  .status,
              200);
    EXPECT_EQ(ticketColumn(id, "first_response_at"), first);
    EXPECT_GT(ticketColumn(id, "last_message_at"), "2020");
    // An internal note changes nothing of the ticket.
    const QString last = ticketColumn(id, "last_message_at");
    ASSERT_EQ(post("support_ticket_messages", staff.token, staffMessage(id, staff, true)).status,
              201);
    EXPECT_EQ(ticketColumn(id, "status"), "waiting_for_customer");
    EXPECT_EQ(ticketColumn(id, "last_message_at"), last);
    // Resolved, then a customer's reply sets it waiting for support; the client's echo passes.
    ASSERT_EQ(patchTicket(staff.token, id, {{"status", "resolved"}, {"resolved_at", "2001-01-01"}})
                  .status,
              200);
    EXPECT_GT(ticketColumn(id, "resolved_at"), "2020");
    ASSERT_EQ(post("support_ticket_messages", a.member.token, customerMessage(id, a.member)).status,
              201);
    EXPECT_EQ(ticketColumn(id, "status"), "waiting_for_support");
    // The table of the test before refuses a customer this same status when the ticket is waiting
    // for the customer. Here the reply has already moved the ticket there, so the update repeats
    // what is stored and is let through.
    EXPECT_EQ(
        patchTicket(a.member.token, id,
                    {{"status", "waiting_for_support"}, {"last_message_at", "2001-01-01T00:00:00"}})
            .status,
        200);
    EXPECT_GT(ticketColumn(id, "last_message_at"), "2020");
    // Closing stamps now; reopening clears the closing time and keeps the resolution.
    adminSql("update public.support_tickets set status = 'resolved' where id = $1", {id.toUtf8()});
    ASSERT_EQ(
        patchTicket(a.member.token, id, {{"status", "closed"}, {"closed_at", "2001-01-01"}}).status,
        200);
    EXPECT_GT(ticketColumn(id, "closed_at"), "2020");
    // Put back to resolved so that reopening starts from a status it is allowed from. The
    // statement names the status alone, and the close just before has stamped closed_at, which the
    // reopening then has to clear.
    adminSql("update public.support_tickets set status = 'resolved' where id = $1", {id.toUtf8()});
    ASSERT_EQ(
        patchTicket(a.member.token, id, {{"status", "reopened"}, {"closed_at", QJsonValue::Null}})
            .status,
        200);
    EXPECT_TRUE(ticketColumn(id, "closed_at").isNull());
    EXPECT_FALSE(ticketColumn(id, "resolved_at").isNull());
    // updated_at follows every change.
    EXPECT_GE(ticketColumn(id, "updated_at"), ticketColumn(id, "created_at"));
}

// The ticket starts with three unread messages: the customer's description, a staff reply and an
// internal note. Each call should stamp the other side's messages, and the counts after it show
// exactly which are left.
TEST(SupportRights, MarkingReadStampsOnlyTheOtherSidesMessages) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    const QString id = openTicket(a, a.member);
    ASSERT_EQ(post("support_ticket_messages", staff.token, staffMessage(id, staff, false)).status,
              201);
    ASSERT_EQ(post("support_ticket_messages", staff.token, staffMessage(id, staff, true)).status,
              201);
    // The condition is appended to a query for this ticket's unread messages, so passing "true"
    // counts them all.
    auto unread = [&](const char *where) {
        return sqlCount(QByteArray("select count(*) from public.support_ticket_messages where "
                                   "ticket_id = $1 and read_at is null and ") +
                            where,
                        {id.toUtf8()});
    };
    const QByteArray body = toJson(QJsonObject{{"target_ticket_id", id}});
    // Outsiders mark nothing.
    for (const QByteArray &token : {b.admin.token, inactiveStaff().token, QByteArray()})
        EXPECT_GE(api("POST", "/rest/v1/rpc/mark_support_ticket_messages_read", body, token).status,
                  400);
    EXPECT_EQ(unread("true"), 3);
    // Another member of the association reads the staff reply, not the note, not its own side.
    const TestMember other = addMember(a.associationId);
    // Reading is shared by the association: a member who wrote nothing on the ticket stamps the
    // staff reply on behalf of the customer's side. The note stays unread because customers are
    // not shown it.
    EXPECT_LT(
        api("POST", "/rest/v1/rpc/mark_support_ticket_messages_read", body, other.token).status,
        300);
    EXPECT_EQ(unread("sender_role = 'super_admin' and is_internal_note is not true"), 0);
    EXPECT_EQ(unread("is_internal_note"), 1);
    EXPECT_EQ(unread("sender_role <> 'super_admin'"), 1);
    // Staff read the customer's.
    EXPECT_LT(
        api("POST", "/rest/v1/rpc/mark_support_ticket_messages_read", body, staff.token).status,
        300);
    // The staff call stamps the description. The note is staff's own side, so it remains the one
    // unread message.
    EXPECT_EQ(unread("sender_role <> 'super_admin'"), 0);
    EXPECT_EQ(unread("is_internal_note"), 1);
    // read_at is written only there.
    api("PATCH", "/rest/v1/support_ticket_messages?ticket_id=eq." + id,
        toJson(QJsonObject{{"read_at", QJsonValue::Null}}), staff.token);
    // Had the update got through, all three messages would be unread again. One, the note, means
    // both stamps survived.
    EXPECT_EQ(unread("true"), 1);
}

// Checks that a number drawn from the sequence is not handed out when a ticket already has it. The
// sequence is moved by hand to just before such a number, so the collision is certain and not left
// to chance.
TEST(SupportRights, TicketNumbersComeFromASequenceAndSkipTakenOnes) {
    const TestTenant a = createTenant();
    const HttpResult r =
        api("POST", "/rest/v1/rpc/next_support_ticket_number", "{}", a.member.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const QString first = rpcText(r);
    EXPECT_TRUE(QRegularExpression("^TCK-[0-9]{6,}$").match(first).hasMatch())
        << first.toStdString();
    // Someone takes a number by hand, and the sequence is then about to hand it out: it passes
    // it by. The number lies well ahead of the sequence, so that no ticket opened meanwhile by a
    // test running beside this one draws it before it is taken.
    const qint64 n = first.mid(4).toLongLong();
    QJsonObject row = ticketRow(a, a.member);
    const qint64 ahead = n + 100000;
    const QString taken = QStringLiteral("TCK-%1").arg(ahead, 6, 10, QLatin1Char('0'));
    row.insert("ticket_number", taken);
    const HttpResult t = post("support_tickets", a.member.token, row);
    ASSERT_EQ(t.status, 201) << t.body.toStdString();
    // After setval the next draw gives the following value. With n = 123 the taken number is
    // 100123 and the sequence is set to 100122, so the next draw would be 100123 and the function
    // has to go on to a later one.
    sql1("select setval('kelmar.support_ticket_number_seq', $1::bigint)",
         {QByteArray::number(ahead - 1)});
    const QString next =
        rpcText(api("POST", "/rest/v1/rpc/next_support_ticket_number", "{}", a.member.token));
    EXPECT_NE(next, taken);
    // Together with the check above this means a number beyond the taken one. The sequence stays
    // that far ahead afterwards, which later draws can live with because it has moved forward.
    EXPECT_GT(next.mid(4).toLongLong(), ahead - 1);
    EXPECT_GE(api("POST", "/rest/v1/rpc/next_support_ticket_number", "{}", {}).status, 400);
}

// Uploads are checked against both folders of the path, the association and the ticket. Rows in
// the attachments table are checked separately, against the stored object and the caller.
TEST(SupportStorage, FilesLiveUnderTheTicketAndAreWrittenByItsReaders) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    const QString id = openTicket(a, a.member);
    const QString bTicket = openTicket(b, b.member);
    for (const TestMember *m : {&a.member, &a.admin, &a.treasurer, &staff})
        EXPECT_EQ(storage::uploadAs(m->token, kBucket, objectPath(a, id, "ok.pdf"), "x").status,
                  200)
            << m->email.toStdString();
    const QString path = objectPath(a, id, "once.pdf");
    ASSERT_EQ(storage::uploadAs(a.member.token, kBucket, path, "first").status, 200);
    struct Case {
        const char *what;
        QByteArray token;
        QString path;
        Headers headers;
    };
    // The two cases with a foreign folder are mirror images: b's folder with a's ticket, then a's
    // folder with b's ticket. Both have to be refused, which takes a check that the ticket belongs
    // to the association in the path and not just that each exists. The last two repeat a path
    // already in use, once with the upsert header that asks for a replacement.
    const Case refused[] = {
        {"another association", b.admin.token, objectPath(a, id, "x.pdf"), {}},
        {"anonymous", {}, objectPath(a, id, "x.pdf"), {}},
        {"inactive staff", inactiveStaff().token, objectPath(a, id, "x.pdf"), {}},
        {"another association's folder", a.member.token, objectPath(b, id, "x.pdf"), {}},
        {"another association's ticket",
         a.member.token,
         QStringLiteral("%1/%2/1_x.pdf").arg(a.associationId, bTicket),
         {}},
        {"no ticket", a.member.token, a.associationId + "/1_x.pdf", {}},
        {"an overwrite", a.member.token, path, {}},
        {"an overwrite with upsert", a.member.token, path, {{"x-upsert", "true"}}},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(storage::uploadAs(c.token, kBucket, c.path, "second", c.headers).status, 200);
    }
    // The refused uploads carried the text "second", so reading "first" shows that neither
    // overwrite touched the stored bytes.
    EXPECT_EQ(storage::downloadAs(staff.token, kBucket, path).body, "first");
    // Nobody removes a file from a client.
    for (const QByteArray &token : {a.member.token, staff.token})
        api("DELETE", "/storage/v1/object/" + kBucket,
            toJson(QJsonObject{{"prefixes", QJsonArray{path}}}), token);
    // The delete requests' own answers are not looked at; the file still being there is what
    // counts.
    EXPECT_EQ(storage::downloadAs(a.member.token, kBucket, path).status, 200);

    // A row names a stored object of its own ticket, uploaded by the caller.
    auto row = [&](const QString &ticket, const QString &by, const QString &p) {
        return QJsonObject{{"ticket_id", ticket},  {"uploaded_by_user_id", by},
                           {"file_name", "a.pdf"}, {"file_type", "application/pdf"},
                           {"file_size", 5},       {"storage_bucket", kBucket},
                           {"storage_path", p}};
    };
    // The object was stored by the member, yet staff may register it too. The rule is that the
    // uploader named in the row is the caller, not that the caller stored the file. Two rows may
    // therefore point at one object.
    EXPECT_EQ(post("support_ticket_attachments", staff.token, row(id, staff.id, path)).status, 201);
    EXPECT_EQ(post("support_ticket_attachments", a.member.token, row(id, a.member.id, path)).status,
              201);
    // A missing object, another ticket's object, another uploader.
    EXPECT_GE(post("support_ticket_attachments", a.member.token,
                   row(id, a.member.id, objectPath(a, id, "none.pdf")))
                  .status,
              400);
    // Here the caller, the ticket and the uploader all fit together, and the path alone lies under
    // another association's ticket.
    EXPECT_GE(
        post("support_ticket_attachments", b.member.token, row(bTicket, b.member.id, path)).status,
        400);
    EXPECT_GE(post("support_ticket_attachments", a.member.token, row(id, a.admin.id, path)).status,
              400);
    // The staff row and the member's row; the three refused ones left nothing.
    EXPECT_EQ(
        sqlCount("select count(*) from public.support_ticket_attachments where ticket_id = $1",
                 {id.toUtf8()}),
        2);
}

// The expected texts are put together from the name and number in the server's reply, then matched
// exactly. As the ticket number is in the text, notices from tests running at the same time are
// not counted.
TEST(SupportNotices, CustomerActionsTellEveryActiveStaffMemberOnce) {
    const TestTenant a = createTenant();
    const TestMember staff = createStaff();
    const TestMember asleep = inactiveStaff();
    QJsonObject row = ticketRow(a, a.member);
    // The subject holds the characters HTML treats specially: angle brackets, an ampersand and
    // quotes. The in-app notice and the plain text must keep them as they are, and the HTML mail
    // must not.
    row.insert("subject", R"(<b>x</b> & "y")");
    const HttpResult r = post("support_tickets", a.member.token, row);
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
    const QString id = r.array().at(0).toObject().value("id").toString();
    const QString ticketNumber = r.array().at(0).toObject().value("ticket_number").toString();
    const QString name = r.array().at(0).toObject().value("requester_name").toString();
    ASSERT_EQ(post("support_ticket_messages", a.member.token,
                   customerMessage(id, a.member, "The description."))
                  .status,
              201);
    const QString opened = name + " opened " + ticketNumber + R"(: <b>x</b> & "y")";
    EXPECT_EQ(noticesTo(staff, opened), 1);
    EXPECT_EQ(mailsTo(staff, opened), 1);
    // An inactive staff member gets neither the notice nor the mail, although the row and the
    // address still exist.
    EXPECT_EQ(noticesTo(asleep, opened), 0);
    EXPECT_EQ(mailsTo(asleep, opened), 0);
    // The description is no reply.
    EXPECT_EQ(noticesTo(staff, name + " replied to " + ticketNumber + "."), 0);
    // The mail: the text as typed, the HTML escaped.
    const SqlResult mail = adminSql(
        "select payload ->> 'text', payload ->> 'html', payload ->> 'from_name', subject "
        "from public.email_logs where lower(to_email) = lower($1) and payload ->> 'text' = $2",
        {staff.email.toUtf8(), opened.toUtf8()});
    ASSERT_TRUE(mail.ok) << mail.error.toStdString();
    EXPECT_EQ(mail.value(0, 0).toStdString(), opened.toStdString());
    EXPECT_EQ(mail.value(0, 3).toStdString(), "New support ticket");
    // The escaped form has to be present and the raw tag absent. Either check alone would pass for
    // a mail that holds the subject twice, once escaped and once not.
    EXPECT_TRUE(mail.value(0, 1).contains("&lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;"))
        << mail.value(0, 1).toStdString();
    EXPECT_FALSE(mail.value(0, 1).contains("<b>x"));
    EXPECT_EQ(mail.value(0, 2), "Kelmar Support");

    // A customer reply and a customer status change; a staff reply tells staff nothing.
    ASSERT_EQ(post("support_ticket_messages", staff.token, staffMessage(id, staff, false)).status,
              201);
    ASSERT_EQ(post("support_ticket_messages", a.admin.token, customerMessage(id, a.admin)).status,
              201);
    // The notice uses the sender's name as the server stored it with the message, so it is read
    // from there. If the ticket's requester were no longer the customer who opened it, the name
    // would stay empty and the next check would fail.
    const QString adminName =
        sql1("select requester_name from public.support_tickets where id = $1", {id.toUtf8()}) ==
                name
            ? sql1("select sender_name from public.support_ticket_messages "
                   "where ticket_id = $1 and sender_user_id = $2",
                   {id.toUtf8(), a.admin.id.toUtf8()})
            : QString();
    // The notice comes at once for each action, while the mail is held back per ticket. That is
    // why the same text is expected once here and not at all among the mails.
    EXPECT_EQ(noticesTo(staff, adminName + " replied to " + ticketNumber + "."), 1);
    EXPECT_EQ(mailsTo(staff, adminName + " replied to " + ticketNumber + "."), 0)
        << "staff were mailed about this ticket a moment ago";
    // Once the interval has passed, the next action is mailed again.
    adminSql("update kelmar.support_staff_mail_marks set mailed_at = now() - interval "
             "'11 minutes' where ticket_id = $1",
             {id.toUtf8()});
    // The mark was set back 11 minutes, which is past the interval, so this close is mailed as
    // well. The status appears in the text as the label Closed, not as the stored value closed.
    ASSERT_EQ(patchTicket(a.member.token, id, {{"status", "closed"}}).status, 200);
    EXPECT_EQ(noticesTo(staff, ticketNumber + " is now Closed."), 1);
    EXPECT_EQ(mailsTo(staff, ticketNumber + " is now Closed."), 1);
    EXPECT_EQ(noticesTo(asleep, ticketNumber + " is now Closed."), 0);
}

// A staff row whose sign-in account is gone holds no in-app notice: the customer's ticket still
// goes in, the others are told, and that address is still mailed.
TEST(SupportNotices, AStaffRowWithoutItsAccountStopsNoTicket) {
    const TestTenant a = createTenant();
    const TestMember staff = createStaff();
    const TestMember rowless = createStaff();
    // Gone as an account whose staff row stayed behind: the rows' own rules are passed over.
    const SqlResult gone = adminSql("begin; set local session_replication_role = replica; "
                                    "delete from auth.users where id = '" +
                                    rowless.id.toUtf8() + "'; commit;");
    // With session_replication_role at replica PostgreSQL fires no ordinary triggers, foreign key
    // checks and cascades included, so the staff row survives its account. SET LOCAL ends with the
    // transaction and leaves later statements on the connection alone.
    ASSERT_TRUE(gone.ok) << gone.error.toStdString();
    ASSERT_EQ(sqlCount("select count(*) from auth.users where id = $1", {rowless.id.toUtf8()}), 0);
    const HttpResult r = post("support_tickets", a.member.token, ticketRow(a, a.member));
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
    const QString ticketNumber = r.array().at(0).toObject().value("ticket_number").toString();
    const QString name = r.array().at(0).toObject().value("requester_name").toString();
    // Read from the reply because the server trims it: "  Receipts fail  " was sent and "Receipts
    // fail" is what the notice shows.
    const QString subject = r.array().at(0).toObject().value("subject").toString();
    const QString opened = name + " opened " + ticketNumber + ": " + subject;
    EXPECT_EQ(noticesTo(staff, opened), 1);
    // The in-app notice needs the account, the mail needs only the address in the staff row. So
    // this person gets no notice and one mail, and the ticket is accepted either way.
    EXPECT_EQ(noticesTo(rowless, opened), 0);
    EXPECT_EQ(mailsTo(rowless, opened), 1);
}

// A flood of tickets, replies and closes from one member is refused once past its limits; staff
// hear of every accepted action in the console and are mailed once per ticket in an interval.
TEST(SupportNotices, TicketsRepliesAndStatusChangesAreLimitedAndStaffMailedOncePerTicket) {
    const TestTenant a = createTenant();
    const TestMember staff = createStaff();
    // The association's id is put into each subject, and the notice text repeats the subject.
    // Searching the mails for the id therefore finds those of this test and no other.
    const auto staffMails = [&] {
        return sqlCount("select count(*) from kelmar_meta.mail_outbox where lower(to_email) = "
                        "lower($1) and body like '% ' || $2 || '%'",
                        {staff.email.toUtf8(), a.associationId.toUtf8()});
    };
    QStringList tickets;
    int refused = 0;
    for (int i = 0; i < 12; ++i) {
        QJsonObject row = ticketRow(a, a.member);
        row.insert("subject", "Flood " + a.associationId);
        // The tickets are posted without a first message, unlike those from openTicket. The first
        // message in the loop of replies further down is therefore the description.
        const HttpResult r = post("support_tickets", a.member.token, row);
        if (r.status == 201)
            tickets << r.array().at(0).toObject().value("id").toString();
        else {
            // A refusal has to be the limit's 429; any other error would mean the row itself was
            // at fault.
            EXPECT_EQ(r.status, 429) << r.body.toStdString();
            ++refused;
        }
    }
    // Of 12 attempts at most 6 may pass, so at least 12 - 6 = 6 are refused. The bounds are loose
    // by one because the budget refills while the loop runs.
    EXPECT_LE(tickets.size(), 6) << "a burst of 5 tickets a member (one more may have refilled)";
    EXPECT_GE(refused, 6);
    EXPECT_EQ(staffMails(), tickets.size()) << "one mail for each accepted ticket";
    ASSERT_FALSE(tickets.isEmpty());
    const QString id = tickets.first();
    const QString number =
        sql1("select ticket_number from public.support_tickets where id = $1", {id.toUtf8()});

    // Replies on one ticket: at most a burst of 30, and no more staff mail for it.
    int replies = 0;
    int repliesRefused = 0;
    // 40 attempts against a burst of 30, with room for two that refill meanwhile: at most 32 pass
    // and at least 40 - 32 = 8 are refused.
    for (int i = 0; i < 40; ++i) {
        const HttpResult r =
            post("support_ticket_messages", a.member.token, customerMessage(id, a.member));
        if (r.status == 201)
            ++replies;
        else {
            EXPECT_EQ(r.status, 429) << r.body.toStdString();
            ++repliesRefused;
        }
    }
    EXPECT_LE(replies, 32);
    EXPECT_GE(repliesRefused, 8);
    // The number and the final dot are part of the pattern, so replies on the other tickets do not
    // match.
    EXPECT_EQ(sqlCount("select count(*) from public.notifications where user_id = $1 and "
                       "message like '% replied to ' || $2 || '.'",
                       {staff.id.toUtf8(), number.toUtf8()}),
              replies - 1)
        << "the console hears of each reply but the first, which is the description";
    EXPECT_EQ(sqlCount("select count(*) from kelmar_meta.mail_outbox where "
                       "lower(to_email) = lower($1) and strpos(body, $2) > 0",
                       {staff.email.toUtf8(), number.toUtf8()}),
              1)
        << "the ticket's one mail was sent when it was opened";

    // A member's status changes, and an association's tickets from all its members.
    adminSql("insert into auth.client_throttle (bucket, client, tokens) values "
             "('support_status', 'user:' || $1, 0) on conflict (bucket, client) do update "
             "set tokens = 0, updated_at = now()",
             {a.member.id.toUtf8()});
    // The member's budget for status changes was set to zero just above, so the first attempt is
    // already refused and the ticket must keep its status.
    EXPECT_EQ(patchTicket(a.member.token, tickets.last(), {{"status", "closed"}}).status, 429);
    EXPECT_EQ(ticketColumn(tickets.last(), "status"), "waiting_for_support");
    EXPECT_EQ(patchTicket(a.secretary.token, tickets.last(), {{"status", "closed"}}).status, 200)
        << "another member's budget is their own";
    adminSql("insert into auth.client_throttle (bucket, client, tokens) values "
             "('support_ticket_association', $1, 0) on conflict (bucket, client) do update "
             "set tokens = 0, updated_at = now()",
             {a.associationId.toUtf8()});
    // The treasurer has opened no ticket in this test, so the member's own budget is not what
    // stops this one. The association's shared budget, emptied above, is.
    const HttpResult fromTreasurer =
        post("support_tickets", a.treasurer.token, ticketRow(a, a.treasurer));
    EXPECT_EQ(fromTreasurer.status, 429) << fromTreasurer.body.toStdString();
}

// Staff may mail people who have opened a ticket, with a text of their own but in the service's
// name and layout. The test sends more than that and looks at what is logged.
TEST(SupportNotices, TheStaffMailFunctionRelaysNothing) {
    const TestTenant a = createTenant();
    const TestMember staff = createStaff();
    // Both tickets are opened for their creators' sake: they make the member and the administrator
    // possible recipients. The administrator then turns mail off, so that case is refused for this
    // wish and not for want of a ticket.
    const QString id = openTicket(a, a.member);
    const QString quiet = openTicket(a, a.admin);
    (void)id;
    (void)quiet;
    adminSql("update public.users set email_notifications = false where id = $1",
             {a.admin.id.toUtf8()});
    // Each request also carries a sender name and ready-made HTML, neither of which may reach the
    // mail.
    auto send = [&](const QByteArray &token, const QString &to, const QString &subject) {
        return api("POST", "/functions/v1/send-notification-email",
                   toJson(QJsonObject{{"to", to},
                                      {"subject", subject},
                                      {"fromName", "Someone"},
                                      {"text", R"(Say <i>hi</i>)"},
                                      {"html", "<script>x</script>"}}),
                   token);
    };
    // The address comes in capitals with spaces around it and must still match the account. The
    // line break in the subject would begin a new header in the mail; it is stored as one space.
    const HttpResult ok =
        send(staff.token, " " + a.member.email.toUpper() + " ", "Support\r\nreplied");
    ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
    const SqlResult mail =
        adminSql("select subject, payload ->> 'html', payload ->> 'from_name', payload ->> 'text' "
                 "from public.email_logs where lower(to_email) = lower($1) and kind = 'support'",
                 {a.member.email.toUtf8()});
    ASSERT_EQ(mail.rows.size(), 1);
    EXPECT_EQ(mail.value(0, 0), "Support replied");
    // The HTML is built from the text with its tags escaped. The script passed as html appears
    // nowhere in it.
    EXPECT_TRUE(mail.value(0, 1).contains("Say &lt;i&gt;hi&lt;/i&gt;"));
    EXPECT_FALSE(mail.value(0, 1).contains("script"));
    EXPECT_EQ(mail.value(0, 2), "Kelmar Support");
    EXPECT_EQ(mail.value(0, 3), "Say <i>hi</i>");

    const TestMember stranger = addMember(a.associationId); // opened no ticket
    struct Case {
        const char *what;
        QByteArray token;
        QString to;
    };
    // The first three fail because of the caller, with a recipient who would be fine. The last
    // three come from active staff and fail because of the recipient.
    const Case refused[] = {
        {"a customer", a.member.token, a.member.email},
        {"anonymous", {}, a.member.email},
        {"inactive staff", inactiveStaff().token, a.member.email},
        {"an unknown address", staff.token, "nobody@example.org"},
        {"a user without a ticket", staff.token, stranger.email},
        {"a creator who wants no mail", staff.token, a.admin.email},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_GE(send(c.token, c.to, "x").status, 400);
    }
    // The member's address is left out of the list, since the accepted mail above was logged for
    // it.
    EXPECT_EQ(sqlCount("select count(*) from public.email_logs where kind = 'support' and "
                       "lower(to_email) in (lower($1), lower($2), 'nobody@example.org')",
                       {a.admin.email.toUtf8(), stranger.email.toUtf8()}),
              0);
    // At most 60 an hour per caller.
    const TestMember busy = createStaff();
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(send(busy.token, a.member.email, "n").status, 200) << i;
    EXPECT_EQ(send(busy.token, a.member.email, "n").status, 429);
}

// The ticket, its message and its attachment refer to the user who then goes. The references must
// become null while the rows stay, along with the name and address copied into the ticket when it
// was opened.
TEST(SupportRights, ADeletedLoginLeavesTheTicketWithItsRequester) {
    const TestTenant a = createTenant();
    const TestMember staff = createStaff();
    const TestMember leaving = addMember(a.associationId);
    const QString id = openTicket(a, leaving);
    // Read before the deletion, as there is no account to compare with afterwards.
    const QString name = ticketColumn(id, "requester_name");
    const QString path = objectPath(a, id, "f.txt");
    ASSERT_EQ(storage::uploadAs(leaving.token, kBucket, path, "x").status, 200);
    ASSERT_EQ(post("support_ticket_attachments", leaving.token,
                   QJsonObject{{"ticket_id", id},
                               {"uploaded_by_user_id", leaving.id},
                               {"file_name", "f.txt"},
                               {"file_size", 1},
                               {"storage_bucket", kBucket},
                               {"storage_path", path}})
                  .status,
              201);
    const HttpResult gone = api("POST", "/functions/v1/delete-user-account",
                                toJson(QJsonObject{{"userId", leaving.id}}), a.admin.token);
    ASSERT_EQ(gone.status, 200) << gone.body.toStdString();
    EXPECT_TRUE(ticketColumn(id, "created_by_user_id").isNull());
    EXPECT_EQ(ticketColumn(id, "requester_name"), name);
    EXPECT_EQ(ticketColumn(id, "requester_email"), leaving.email);
    // The one message is the description from openTicket, now without a sender id.
    EXPECT_EQ(sqlCount("select count(*) from public.support_ticket_messages where ticket_id = $1 "
                       "and sender_user_id is null",
                       {id.toUtf8()}),
              1);
    EXPECT_EQ(sqlCount("select count(*) from public.support_ticket_attachments where ticket_id = "
                       "$1 and uploaded_by_user_id is null",
                       {id.toUtf8()}),
              1);
    EXPECT_EQ(visible(staff.token, "support_tickets", "id=eq." + id), 1);
}

// The ticket is opened before the pause, so there is something to write on. Afterwards new
// tickets, messages, status changes and uploads are all refused, while reading goes on.
TEST(SupportRights, APausedAssociationWritesNothing) {
    const TestTenant a = createTenant();
    const QString id = openTicket(a, a.member);
    ASSERT_TRUE(adminSql("update public.associations set is_paused = true where id = $1",
                         {a.associationId.toUtf8()})
                    .ok);
    EXPECT_GE(post("support_tickets", a.member.token, ticketRow(a, a.member)).status, 400);
    EXPECT_GE(post("support_ticket_messages", a.member.token, customerMessage(id, a.member)).status,
              400);
    // The answer is not checked, as a refused update may simply change no row. The status on the
    // next line decides.
    patchTicket(a.member.token, id, {{"status", "closed"}});
    EXPECT_EQ(ticketColumn(id, "status"), "waiting_for_support");
    EXPECT_NE(storage::uploadAs(a.member.token, kBucket, objectPath(a, id, "p.txt"), "x").status,
              200);
    EXPECT_EQ(visible(a.member.token, "support_tickets", "id=eq." + id), 1);
}

// Two outcomes are accepted for each table: the join is refused, or it is granted and no change
// ever arrives. Staff are used as the listener because they may read the most through the API.
TEST(SupportRealtime, NothingOfTheDeskIsHeard) {
    const TestTenant a = createTenant();
    const TestMember staff = createStaff();
    TestSocket socket;
    const QStringList tables{"support_tickets", "support_ticket_messages", "support_ticket_events",
                             "support_ticket_attachments", "support_canned_responses"};
    for (const QString &table : tables) {
        SCOPED_TRACE(table.toStdString());
        TestSocket s;
        const QString answer =
            joinAnswer(s, tableChangesJoin("public:" + table, table, staff.token));
        if (answer != QLatin1String("ok"))
            continue; // refused at join: nothing can be heard
        // Opening the ticket and adding the event writes to three of the tables while the socket
        // is joined, so a published change would have something to show.
        const QString id = openTicket(a, a.member);
        post("support_ticket_events", staff.token, event(id, "assigned"));
        // The notices the ticket raised are published: they are the sentinel that the desk's own
        // rows, written before them, were not.
        TestSocket sentinel;
        QString error;
        // The sentinel has to be joined before the next ticket is opened, or it could miss the
        // notice it waits for. A negative result means that the join failed, with the reason in
        // error.
        ASSERT_GE(joinAndSettle(sentinel,
                                tableChangesJoin("public:notifications:" + staff.id,
                                                 "notifications", staff.token),
                                &error),
                  0)
            << error.toStdString();
        openTicket(a, a.member);
        // Silence proves nothing by itself, as a change might still be on its way. Once the
        // sentinel has received a later change, the earlier ones would have been sent too.
        const QList<QJsonObject> frames =
            changeFramesUntil(sentinel, [](const QList<QJsonObject> &f) { return !f.isEmpty(); });
        ASSERT_FALSE(frames.isEmpty());
        // Takes whatever frames are queued until none comes within the wait. Other kinds of frame
        // may be among them; a change of a table may not.
        for (QJsonObject got = s.next(50); !got.isEmpty(); got = s.next(50))
            EXPECT_NE(got.value("event").toString(), "postgres_changes")
                << toJson(got).toStdString();
    }
}

// A staff account deleted while a customer's action writes the staff notices: the notice waits
// for the deletion and is skipped, and the action goes through.
TEST(SupportNotices, AStaffAccountDeletedMeanwhileIsSkippedAndTheActionGoesThrough) {
    const TestTenant t = createTenant();
    const TestMember leaving = createStaff();
    refillSupportLimits(t);
    const QString ticket = openTicket(t, t.member);
    // Two connections of their own, since one must hold a transaction open while the other is
    // blocked on it. The polling below goes through adminSql, apart from both.
    PGconn *deleting = PQconnectdb(adminConninfo().constData());
    PGconn *notifying = PQconnectdb(adminConninfo().constData());
    ASSERT_EQ(PQstatus(deleting), CONNECTION_OK);
    ASSERT_EQ(PQstatus(notifying), CONNECTION_OK);
    // Runs a statement and waits for it. The result is cleared here because libpq leaves that to
    // the caller.
    const auto run = [](PGconn *c, const QByteArray &sql) {
        PGresult *r = PQexec(c, sql.constData());
        const bool ok =
            PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        EXPECT_TRUE(ok) << PQerrorMessage(c);
        PQclear(r);
    };
    // The transaction stays open after the delete, so the account's row is locked and its fate
    // undecided for anyone else who needs it.
    run(deleting, "begin");
    run(deleting, "delete from auth.users where id = '" + leaving.id.toUtf8() + "'");
    // The notices start while the deletion is not yet committed, and reach the account's row.
    ASSERT_EQ(PQsendQuery(notifying, ("select kelmar.notify_support_staff_of('" + ticket.toUtf8() +
                                      "', 'New reply', 'A reply came in.')")
                                         .constData()),
              1);
    const QByteArray pid = QByteArray::number(PQbackendPID(notifying));
    // Waits for up to 10 seconds until the server reports that the notifying session is blocked on
    // a lock. Committing without this check could let the deletion finish before the notices
    // began, and the test would pass without the overlap it is about.
    const QDeadlineTimer deadline(10000);
    bool waiting = false;
    while (!waiting && !deadline.hasExpired()) {
        waiting = adminSql("select 1 from pg_stat_activity where pid = " + pid +
                           " and wait_event_type = 'Lock'")
                      .rows.size() == 1;
        if (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(waiting) << "the notices never waited for the deletion";
    run(deleting, "commit");
    // Blocks until the function returns, which the commit has now made possible. It must end as a
    // normal query result and not as a foreign key error.
    PGresult *r = PQgetResult(notifying);
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQresultErrorMessage(r);
    PQclear(r);
    // libpq wants results read until a null comes back before the command counts as finished.
    while ((r = PQgetResult(notifying)))
        PQclear(r);
    PQfinish(deleting);
    PQfinish(notifying);
    // No notice was stored for the deleted account: the function skipped it and did not fail.
    EXPECT_EQ(adminSql("select count(*) from public.notifications where user_id = $1",
                       {leaving.id.toUtf8()})
                  .value(),
              "0");
}

// SupportService on the local backend: each action's status, times, event and notice, the
// attachment's safe path, the customer context's fallbacks and caps, and the two unread counts.
#include "app/core/shell_session_fixture.h"

#include "features/support/services/support_service.h"

using namespace kelmar;
using namespace kelmar::test;
using kelmar::support::SupportService;
using kelmar::support::SupportTicketDraft;

namespace {

// The column name is joined into the statement because a bound parameter can only stand for a
// value, so pass it nothing but literals. The cast to text lets a status, a time and a rating all
// be compared as strings, and the isNull checks in the tests rely on a SQL null arriving as a null
// string.
QString ticketColumn(const QString &id, const char *column) {
    return adminSql(QByteArray("select ") + column +
                        "::text from public.support_tickets where id = $1",
                    {id.toUtf8()})
        .value();
}

// Ordering by id after created_at settles ties between equal timestamps, so the list comes out the
// same on each run.
QStringList eventTypes(const QString &id) {
    const SqlResult r = adminSql("select event_type from public.support_ticket_events "
                                 "where ticket_id = $1 order by created_at, id",
                                 {id.toUtf8()});
    QStringList types;
    for (const QStringList &row : r.rows)
        types << row.value(0);
    return types;
}

// toInt() turns an empty or non-numeric value into 0, so an expected 1 also shows that the query
// ran and found its row.
int count(const QByteArray &sql, const QList<QByteArray> &params) {
    return adminSql(sql, params).value().toInt();
}

// The subject and description carry outer spaces on purpose: the first test compares the stored
// text without them. No related module is set, which must be stored as null.
SupportTicketDraft draft(const QString &subject = QStringLiteral("  Receipts fail  ")) {
    SupportTicketDraft d;
    d.subject = subject;
    d.category = QStringLiteral("account");
    d.priority = QStringLiteral("normal");
    d.description = QStringLiteral("  The receipt page shows an error.  ");
    return d;
}

// Turns a refusal into a value that can be compared: the exception's text, or "done" when the task
// succeeds. The await stands inside the try because that is where the task's exception surfaces.
// The task is moved since it cannot be copied.
std::string failure(QCoro::Task<> task) {
    try {
        await(std::move(task));
        return "done";
    } catch (const std::exception &e) {
        return e.what();
    }
}

} // namespace

// One ticket goes through its whole life here, and the steps build on each other. Adding, dropping
// or moving an action changes the message counts and the event list checked at the end.
TEST(SupportService, EachActionLeavesItsStatusTimesEventAndNotice) {
    const TestTenant t = createTenant();
    // The staff member must exist before the ticket is opened, because the notice of the new
    // ticket is looked up under this id.
    const TestMember staff = createStaff();
    ShellSession session;
    // Both sides share this one service. Who acts is decided by the latest signIn on the session,
    // so each block below starts by switching the user.
    SupportService service(session.client());

    session.signIn(t.member);
    const QString id = await(service.createTicket(draft()));
    EXPECT_EQ(ticketColumn(id, "status"), "waiting_for_support");
    EXPECT_EQ(ticketColumn(id, "subject"), "Receipts fail");
    EXPECT_EQ(ticketColumn(id, "category"), "account");
    EXPECT_TRUE(ticketColumn(id, "related_module").isNull());
    const QString number = ticketColumn(id, "ticket_number");
    EXPECT_TRUE(number.startsWith("TCK-")) << number.toStdString();
    // The description is stored as the ticket's first message. The comparison is exact, so
    // leftover spaces would make the count 0.
    EXPECT_EQ(count("select count(*) from public.support_ticket_messages where ticket_id = $1 "
                    "and message = 'The receipt page shows an error.'",
                    {id.toUtf8()}),
              1);
    // The wildcards stand for the opener's name before " opened " and for whatever follows the
    // number and colon, so only the fixed part of the sentence is pinned down.
    EXPECT_EQ(count("select count(*) from public.notifications where user_id = $1 and message "
                    "like '% opened ' || $2 || ': %'",
                    {staff.id.toUtf8(), number.toUtf8()}),
              1);

    session.signIn(staff);
    await(service.assignToMe(id));
    EXPECT_EQ(ticketColumn(id, "status"), "assigned");
    EXPECT_FALSE(ticketColumn(id, "assigned_super_admin_id").isNull());
    await(service.reply(QStringLiteral(" We are on it. "), id));
    EXPECT_EQ(ticketColumn(id, "status"), "waiting_for_customer");
    // Kept to compare with after the second reply: the first response time is set once and later
    // replies must not move it.
    const QString first = ticketColumn(id, "first_response_at");
    EXPECT_FALSE(first.isNull());
    // The customer's notice speaks for support as a whole and does not name the staff member who
    // replied.
    EXPECT_EQ(count("select count(*) from public.notifications where user_id = $1 and title = "
                    "'Support replied' and message = 'Kelmar Support replied to ' || $2 || '.'",
                    {t.member.id.toUtf8(), number.toUtf8()}),
              1);
    // The same reply also queues one mail. Both addresses are lowered so that a difference in case
    // does not matter, and the count is taken before the second reply goes out.
    EXPECT_EQ(count("select count(*) from kelmar_meta.mail_outbox where lower(to_email) = "
                    "lower($1) and subject = 'Support replied'",
                    {t.member.email.toUtf8()}),
              1);
    await(service.reply(QStringLiteral("Second answer"), id));
    EXPECT_EQ(ticketColumn(id, "first_response_at"), first);
    // Read after the second reply, so that the internal note is the only action between this value
    // and the comparison below.
    const QString last = ticketColumn(id, "last_message_at");
    // The third argument makes this an internal note. It must look like no activity to the
    // customer, so neither the status nor the time of the last message may change.
    await(service.reply(QStringLiteral("Check the storage path"), id, true));
    EXPECT_EQ(ticketColumn(id, "status"), "waiting_for_customer");
    EXPECT_EQ(ticketColumn(id, "last_message_at"), last);
    await(service.updatePriority(id, QStringLiteral("high")));
    EXPECT_EQ(ticketColumn(id, "priority"), "high");
    // Escalating sets two columns at once: the kind of escalation and a status that shows the
    // ticket is waiting inside support.
    await(service.escalate(id, QStringLiteral("billing")));
    EXPECT_EQ(ticketColumn(id, "status"), "waiting_internal");
    EXPECT_EQ(ticketColumn(id, "escalation_type"), "billing");
    await(service.updateTicketStatus(id, QStringLiteral("resolved")));
    EXPECT_FALSE(ticketColumn(id, "resolved_at").isNull());
    // The notice shows the status by its label, "Resolved", and not by the stored value
    // "resolved".
    EXPECT_EQ(count("select count(*) from public.notifications where user_id = $1 and message = "
                    "$2 || ' is now Resolved.'",
                    {t.member.id.toUtf8(), number.toUtf8()}),
              1);
    // The staff's view holds the note; the customer's does not.
    const support::SupportTicketDetails staffView = await(service.fetchTicketDetails(id));
    // The four are the opening description, the two replies and the internal note.
    EXPECT_EQ(staffView.messages.size(), 4);
    EXPECT_TRUE(staffView.messages.first().isInternalNote); // newest first

    session.signIn(t.member);
    await(service.assignToMe(id)); // nothing, no failure
    // The staff's own call moved the ticket to "assigned" earlier, so a status still at "resolved"
    // shows that the customer's call had no effect.
    EXPECT_EQ(ticketColumn(id, "status"), "resolved");
    await(service.rateTicket(4, id));
    EXPECT_EQ(ticketColumn(id, "satisfaction_rating"), "4");
    await(service.updateTicketStatus(id, QStringLiteral("reopened")));
    EXPECT_EQ(ticketColumn(id, "status"), "reopened");
    EXPECT_TRUE(ticketColumn(id, "closed_at").isNull());
    // Reopening leaves the time of the earlier resolution in place.
    EXPECT_FALSE(ticketColumn(id, "resolved_at").isNull());
    // A customer cannot re-prioritise: the refusal reaches the caller and nothing changes.
    EXPECT_NE(failure(service.updatePriority(id, QStringLiteral("low"))), "done");
    EXPECT_EQ(ticketColumn(id, "priority"), "high");
    const QByteArray bytes = "%PDF-1.4 report";
    await(service.attachBytes(bytes, QStringLiteral("Q3 report (final).pdf"), bytes.size(),
                              SupportService::contentTypeFor("Q3 report (final).pdf"), id));
    const SqlResult file =
        adminSql("select storage_path, file_name, file_type from public.support_ticket_attachments "
                 "where ticket_id = $1",
                 {id.toUtf8()});
    // An assertion and not an expectation, because the checks below read the first row.
    ASSERT_EQ(file.rows.size(), 1);
    // The path starts with the association's id and then the ticket's id, each as its own folder.
    EXPECT_TRUE(file.value(0, 0).startsWith(t.associationId + "/" + id + "/"));
    // A run of unsuitable characters becomes one underscore: in "Q3 report (final).pdf" the space
    // and opening bracket together give one, and the closing bracket gives the one before ".pdf".
    // The name shown to people keeps its original spelling.
    EXPECT_TRUE(file.value(0, 0).endsWith("_Q3_report_final_.pdf")) << file.value().toStdString();
    EXPECT_EQ(file.value(0, 1), "Q3 report (final).pdf");
    EXPECT_EQ(file.value(0, 2), "application/pdf");

    const support::SupportTicketDetails mine = await(service.fetchTicketDetails(id));
    // The same ticket gave the staff four messages; the customer gets three because the internal
    // note is left out.
    EXPECT_EQ(mine.messages.size(), 3);
    for (const support::SupportMessage &m : mine.messages)
        EXPECT_FALSE(m.isInternalNote);
    ASSERT_EQ(mine.attachments.size(), 1);
    EXPECT_EQ(mine.attachments.first().fileSize, bytes.size());
    // Each successful action leaves one event, in the order of the calls. The first status_changed
    // is the resolving and the second the reopening. The customer's assignToMe and the refused
    // priority change leave none.
    EXPECT_EQ(eventTypes(id),
              (QStringList{"ticket_created", "assigned", "reply_sent", "reply_sent",
                           "internal_note", "priority_changed", "escalated", "status_changed",
                           "rating_submitted", "status_changed", "attachment_uploaded"}));
    // The loop below would pass on an empty list, so the list must first be shown to hold
    // something.
    EXPECT_FALSE(mine.events.isEmpty());
    for (const support::SupportEvent &e : mine.events)
        EXPECT_NE(e.title, "Internal note added");
}

TEST(SupportService, TheCustomerContextFallsBackAndCountsAtMost200) {
    const TestTenant t = createTenant();
    const TestMember staff = createStaff();
    const TestMember leaving = addMember(t.associationId);
    ShellSession session;
    SupportService service(session.client());
    session.signIn(t.admin);
    const QString id = await(service.createTicket(draft()));
    // With 205 rows inserted, a reading of 200 can only come from the cap. The insert is asserted
    // because a failed one would make the count below misleading.
    ASSERT_TRUE(adminSql("insert into public.activity_logs (association_id, user_id, user_name, "
                         "action, entity_type, description, icon_type) select $1, $2, 'A', "
                         "'update', 'member', 'x', 'member_update' from generate_series(1, 205)",
                         {t.associationId.toUtf8(), t.admin.id.toUtf8()})
                    .ok);
    session.signIn(staff);
    const support::SupportTicketDetails details = await(service.fetchTicketDetails(id));
    // The context describes the person who opened the ticket, here the association's admin, and
    // not the staff member who is reading it.
    EXPECT_EQ(details.customer.activityCount, 200);
    EXPECT_EQ(details.customer.ticketCount, 1);
    EXPECT_EQ(details.customer.email, t.admin.email);
    EXPECT_EQ(details.customer.role, "assoc_admin");
    EXPECT_EQ(details.customer.associationName, t.name);

    // A requester whose login is gone: the ticket's own fields, and "Free" without a plan.
    session.signIn(leaving);
    // The ticket has to be opened before the login is deleted, since opening it needs a signed-in
    // member.
    const QString orphan = await(service.createTicket(draft()));
    adminSql("delete from public.subscriptions where association_id = $1",
             {t.associationId.toUtf8()});
    adminSql("delete from auth.users where id = $1", {leaving.id.toUtf8()});
    session.signIn(staff);
    const support::SupportTicketDetails gone = await(service.fetchTicketDetails(orphan));
    EXPECT_EQ(gone.customer.email, leaving.email);
    EXPECT_EQ(gone.customer.role, "member");
    EXPECT_EQ(gone.customer.planLabel, "Free");
    // The number of tickets falls to 0 although this ticket can still be read and still gives the
    // email and role.
    EXPECT_EQ(gone.customer.ticketCount, 0);
}

TEST(SupportService, UnreadCountsFollowTheOtherSidesMessages) {
    const TestTenant t = createTenant();
    const TestMember staff = createStaff();
    ShellSession session;
    SupportService service(session.client());
    session.signIn(t.member);
    EXPECT_EQ(await(service.fetchClientUnreadCount()), 0); // no tickets
    const QString id = await(service.createTicket(draft()));
    session.signIn(staff);
    const int staffBefore = await(service.fetchSuperAdminUnreadCount());
    // A lower bound only, which leaves room for other tickets waiting in the same database.
    EXPECT_GE(staffBefore, 1);
    await(service.reply(QStringLiteral("Answer"), id));
    await(service.reply(QStringLiteral("Note"), id, true));
    // Another association's ticket and its reply count only there.
    const TestTenant other = createTenant();
    session.signIn(other.member);
    const QString elsewhere = await(service.createTicket(draft()));
    session.signIn(staff);
    await(service.reply(QStringLiteral("Answer there"), elsewhere));
    // Two replies there against one here: the different totals would expose a count that mixed up
    // the associations.
    await(service.reply(QStringLiteral("And again"), elsewhere));
    // The secretary did not open the ticket, yet the unread replies count for her side as well.
    session.signIn(other.secretary);
    EXPECT_EQ(await(service.fetchClientUnreadCount()), 2);
    session.signIn(t.secretary);
    EXPECT_EQ(await(service.fetchClientUnreadCount()), 1); // the reply, not the note
    // Opening the ticket as the customer lowers the customer's count only.
    await(service.fetchTicketDetails(id));
    EXPECT_EQ(await(service.fetchClientUnreadCount()), 0);
    // The customer's own opening message is still unread by the staff, so the customer's visit
    // marked only what support had written.
    EXPECT_EQ(count("select count(*) from public.support_ticket_messages where ticket_id = $1 "
                    "and read_at is null and sender_role <> 'super_admin'",
                    {id.toUtf8()}),
              1);
    session.signIn(staff);
    await(service.fetchTicketDetails(id));
    // Once the staff open the ticket, that last unread message is marked too.
    EXPECT_EQ(count("select count(*) from public.support_ticket_messages where ticket_id = $1 "
                    "and read_at is null and sender_role <> 'super_admin'",
                    {id.toUtf8()}),
              0);
    // Signed out: the counts fail.
    await(session.client().auth().signOut());
    // A failure must stay distinct from a true count of 0, which a member without tickets gets.
    EXPECT_ANY_THROW(await(service.fetchClientUnreadCount()));
}

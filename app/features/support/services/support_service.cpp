/*
 * Runs the help desk against the backend: it reads tickets with their messages, events and files,
 * and writes new tickets, replies, status changes, uploads and ratings. A method that changes an
 * existing ticket resolves the caller with _currentUserContext, reads the ticket with
 * _ticketBasic, does its write and then records an event. A failed main write is thrown to the
 * caller, while events, notices, mails and side counts swallow their failures. Tasks start when
 * they are called, so reads held in locals before the first co_await run side by side. The only
 * member state used here is m_client.
 */
#include "features/support/services/support_service.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/services/own_user_row.h"

#include <QJsonArray>
#include <QMimeDatabase>
#include <QRegularExpression>

namespace kelmar::support {

namespace {

// Shared by the reads whose rows go to _ticketFromRow, so the list and the single ticket carry the
// same fields. The last two entries embed related rows: the association under "associations", and
// the assigned staff row under the alias "assigned", each reached through its foreign key column.
const QString kListColumns = QStringLiteral(
    "id, ticket_number, association_id, created_by_user_id, requester_name, requester_email, "
    "requester_role, subject, category, priority, related_module, status, escalation_type, "
    "first_response_at, resolved_at, closed_at, last_message_at, satisfaction_rating, "
    "created_at, updated_at, associations!association_id(name, status), "
    "assigned:assigned_super_admin_id(display_name, email)");

// The local "now" as ISO-8601 text without an offset.
QString nowText() {
    return platform::clock().now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Reads a field as trimmed text. A missing key, a null and a value that is not a string all give
// an empty string, so callers test isEmpty() alone; a number such as 42 also reads as empty.
QString text(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed() : QString();
}

// Turns an empty id into JSON null, so that the column is stored as null and not as an empty
// string.
QJsonValue nullable(const QString &s) {
    return s.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(s);
}

// Escapes in one pass over the input, so the ampersands it writes itself are not escaped again:
// "a<b & c" becomes "a&lt;b &amp; c". Text that already holds "&lt;" becomes "&amp;lt;" and so
// shows as it was typed.
QString htmlEscaped(const QString &s) {
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Gives one ticket for each row and keeps the server's order.
QList<SupportTicketSummary> ticketsFrom(const QJsonArray &rows) {
    QList<SupportTicketSummary> tickets;
    tickets.reserve(rows.size());
    for (const QJsonValue &row : rows)
        tickets << _ticketFromRow(row.toObject());
    return tickets;
}

// One row or an empty object when the read fails or finds none; started by the caller before it
// awaits, so that several run at once.
QCoro::Task<QJsonObject> rowOrEmpty(core::PostgrestQuery query) {
    // The query is a by-value parameter and so lives in the coroutine frame; the caller may move
    // its own local in and go on. The empty object works with text(), which then gives an empty
    // string for each field and lets the caller's fallback apply.
    try {
        const std::optional<QJsonObject> row = co_await query.maybeSingle();
        co_return row.value_or(QJsonObject());
    } catch (...) {
        co_return QJsonObject();
    }
}

// Marks the ticket's messages read for the caller; a failure changes nothing shown.
QCoro::Task<> markRead(core::PostgrestQuery call) {
    try {
        co_await call.execute();
    } catch (...) {
    }
}

} // namespace

SupportService::SupportService() = default;

// Keeps only a pointer: the client stays the caller's and must outlive this service.
SupportService::SupportService(core::BackendClient &client)
    : m_client(&client) {}

// The client given to the constructor wins; otherwise the process-wide one is looked up at each
// call and never stored, so the service follows whatever instance exists then. With no instance it
// throws the same message as a missing user.
core::BackendClient &SupportService::client() const {
    if (m_client)
        return *m_client;
    if (!core::BackendClient::hasInstance())
        throw SupportStateError(QStringLiteral("Your session has expired. Please sign in again."));
    return core::BackendClient::instance();
}

// Replaces each run of other characters with one underscore, so "my file (1).pdf" becomes
// "my_file_1_.pdf". Slashes are replaced too, which keeps the name a single segment of the storage
// path that attachBytes builds.
QString SupportService::safeFileName(const QString &name) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]+"));
    return QString(name).replace(unsafe, QStringLiteral("_"));
}

// Judges by the name alone, never by the content. A name without a dot gets the generic type
// without a lookup, and so does a name the database has no pattern for; when several types match,
// the first is taken.
QString SupportService::contentTypeFor(const QString &fileName) {
    if (!fileName.contains(QLatin1Char('.')))
        return QStringLiteral("application/octet-stream");
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(fileName);
    return types.isEmpty() ? QStringLiteral("application/octet-stream") : types.first().name();
}

// Title and message may hold subjects and names that people typed, so both are escaped before they
// join the markup; the surrounding markup is fixed.
QString SupportService::noticeHtml(const QString &title, const QString &message) {
    return QStringLiteral("<div style=\"font-family:Arial,sans-serif;font-size:15px;"
                          "line-height:1.6;color:#172033\"><h2 style=\"margin:0 0 12px;"
                          "color:#0f3d7a\">") +
           htmlEscaped(title) + QStringLiteral("</h2><p>") + htmlEscaped(message) +
           QStringLiteral("</p><p style=\"color:#64748b;font-size:13px\">Open Kelmar to "
                          "continue this support conversation.</p></div>");
}

// An update the caller may be refused without an error (a ticket out of reach answers no row)
// is a failure all the same.
QCoro::Task<> SupportService::_updateTicket(QString ticketId, QJsonObject changes) {
    // Asking for the id back makes the server answer with the rows it changed, which is how an
    // update that touched nothing is noticed. Callers record their event and send notices after
    // this returns, so a refused change leaves neither.
    auto update = client().from(QStringLiteral("support_tickets"));
    update.update(changes).eq(QStringLiteral("id"), ticketId).select(QStringLiteral("id"));
    const QJsonArray changed = co_await update.rows();
    if (changed.isEmpty())
        throw SupportStateError(QStringLiteral("You cannot change this ticket."));
}

// Gives the caller's staff row, or nothing. A failed lookup reads the same as "not staff":
// _currentUserContext then goes on to the member's row, and fetchTicketDetails leaves internal
// notes out.
QCoro::Task<std::optional<QJsonObject>> SupportService::_maybeSuperAdmin(QString authUserId) {
    try {
        auto query = client().from(QStringLiteral("super_admins"));
        query.select(QStringLiteral("id, display_name, email"))
            .eq(QStringLiteral("auth_user_id"), authUserId)
            .limit(1);
        co_return co_await query.maybeSingle();
    } catch (...) {
        co_return std::nullopt;
    }
}

// Builds the identity that the writes are signed with. With allowSuperAdmin, a staff row wins over
// a member row; without it, a staff user is treated like anyone else and needs a row of their own.
// It throws when nobody is signed in or when no row is found.
QCoro::Task<SupportService::Context> SupportService::_currentUserContext(bool allowSuperAdmin) {
    const std::optional<core::User> user = client().auth().currentUser();
    if (!user)
        throw SupportStateError(QStringLiteral("Your session has expired. Please sign in again."));
    const QString userId = user->id;
    // Only a caller that serves staff asks whether the user is staff; the others' own row is
    // read (or answered by the row the sign-in read) without waiting for that.
    std::optional<QJsonObject> staff;
    if (allowSuperAdmin)
        staff = co_await _maybeSuperAdmin(userId);
    Context c;
    c.userId = userId;
    // For staff, userId stays the sign-in id and staffRowId holds the id of the super_admins row;
    // the two are not interchangeable. associationId is left empty, as this row carries none.
    if (staff) {
        c.staffRowId = text(*staff, "id");
        const QString display = text(*staff, "display_name");
        c.email = text(*staff, "email");
        c.displayName = display.isEmpty() ? c.email : display;
        c.role = QStringLiteral("super_admin");
        c.staff = true;
        co_return c;
    }
    auto reading = core::readOwnUserRow(
        client(), userId,
        QStringLiteral("id, association_id, first_name, last_name, email, role_slug"));
    const std::optional<QJsonObject> row = co_await reading;
    if (!row)
        throw SupportStateError(QStringLiteral("We could not resolve your support profile."));
    // The profile row's own id is preferred, with the sign-in id as the fallback when the row
    // gives none.
    c.userId = text(*row, "id").isEmpty() ? userId : text(*row, "id");
    c.associationId = text(*row, "association_id");
    c.email = text(*row, "email");
    // Trimming the joined text covers a missing half: "Ann" with no last name gives "Ann " and
    // then "Ann". When both are missing the result is empty and the email stands in.
    const QString name =
        (text(*row, "first_name") + QLatin1Char(' ') + text(*row, "last_name")).trimmed();
    c.displayName = name.isEmpty() ? c.email : name;
    const QString role = text(*row, "role_slug");
    c.role = role.isEmpty() ? QStringLiteral("member") : role;
    co_return c;
}

// Lists the tickets of the caller's whole association, not just those the caller opened, and stops
// at 80.
QCoro::Task<QList<SupportTicketSummary>> SupportService::fetchClientTickets() {
    const Context c = co_await _currentUserContext();
    auto query = client().from(QStringLiteral("support_tickets"));
    query.select(kListColumns)
        .eq(QStringLiteral("association_id"), c.associationId)
        .order(QStringLiteral("last_message_at"), false, false)
        .limit(80);
    const QJsonArray rows = co_await query.rows();
    co_return ticketsFrom(rows);
}

// Resolves no caller and adds no association filter: the list holds what the server returns to
// this session, up to 120 tickets.
QCoro::Task<QList<SupportTicketSummary>> SupportService::fetchAllTickets() {
    auto query = client().from(QStringLiteral("support_tickets"));
    query.select(kListColumns).order(QStringLiteral("last_message_at"), false, false).limit(120);
    const QJsonArray rows = co_await query.rows();
    co_return ticketsFrom(rows);
}

// The methods that change a ticket read it here first, because their events and notices need its
// association, number and requester.
QCoro::Task<SupportTicketSummary> SupportService::_ticketBasic(QString ticketId) {
    auto query = client().from(QStringLiteral("support_tickets"));
    query.select(kListColumns).eq(QStringLiteral("id"), ticketId);
    const QJsonObject row = co_await query.single();
    co_return _ticketFromRow(row);
}

QCoro::Task<SupportTicketDetails> SupportService::fetchTicketDetails(QString ticketId) {
    // The ticket, the read mark and the caller's staff row at once; the lists once the messages
    // are marked read, so they show the mark.
    const std::optional<core::User> user = client().auth().currentUser();
    const QString userId = user ? user->id : QString();
    const QJsonObject args{{QStringLiteral("target_ticket_id"), ticketId}};
    // The three tasks are under way before the first await, so the wait is about that of the
    // slowest, not the sum. With reads of 80, 50 and 30 ms that is near 80 ms instead of 160.
    auto ticketRead = _ticketBasic(ticketId);
    auto marking =
        markRead(client().rpc(QStringLiteral("mark_support_ticket_messages_read"), args));
    auto staffRead = _maybeSuperAdmin(userId);
    const SupportTicketSummary ticket = co_await ticketRead;
    co_await marking;
    const std::optional<QJsonObject> staff = co_await staffRead;

    auto messages = client().from(QStringLiteral("support_ticket_messages"));
    messages
        .select(QStringLiteral("id, ticket_id, sender_name, sender_role, message, "
                               "is_internal_note, delivery_status, read_at, created_at"))
        .eq(QStringLiteral("ticket_id"), ticketId);
    // A note flag of null counts as not internal, so both null and false pass for a customer.
    // Staff get no such filter and see the notes as well. The builder is changed in place, which
    // is why this can be a separate statement before the order is added.
    if (!staff)
        messages.or_(QStringLiteral("is_internal_note.is.null,is_internal_note.eq.false"));
    messages.order(QStringLiteral("created_at"), false);
    auto events = client().from(QStringLiteral("support_ticket_events"));
    events.select(QStringLiteral("id, event_type, title, description, created_at"))
        .eq(QStringLiteral("ticket_id"), ticketId)
        .order(QStringLiteral("created_at"), false);
    auto attachments = client().from(QStringLiteral("support_ticket_attachments"));
    attachments
        .select(QStringLiteral("id, ticket_id, message_id, file_name, file_type, file_size, "
                               "storage_bucket, storage_path, created_at"))
        .eq(QStringLiteral("ticket_id"), ticketId)
        .order(QStringLiteral("created_at"), false);
    // The three lists and the requester's context are read at once.
    auto messagesTask = messages.rows();
    auto eventsTask = events.rows();
    auto attachmentsTask = attachments.rows();
    auto customerTask = _customerContext(ticket);
    // Awaiting one after another only collects the results; the reads already run. A failure in
    // one of the three lists fails the whole call, whereas the reads behind the requester's
    // context fall back to defaults.
    const QJsonArray messageRows = co_await messagesTask;
    const QJsonArray eventRows = co_await eventsTask;
    const QJsonArray attachmentRows = co_await attachmentsTask;

    SupportTicketDetails details;
    details.ticket = ticket;
    for (const QJsonValue &row : messageRows)
        details.messages << _messageFromRow(row.toObject());
    for (const QJsonValue &row : eventRows)
        details.events << _eventFromRow(row.toObject());
    for (const QJsonValue &row : attachmentRows)
        details.attachments << _attachmentFromRow(row.toObject());
    details.customer = co_await customerTask;
    co_return details;
}

// Describes the requester beside the ticket. It takes the ticket by value, so the task does not
// depend on the caller's copy. Each read swallows its own failure, so one that fails only costs
// its own field.
QCoro::Task<SupportCustomerContext> SupportService::_customerContext(SupportTicketSummary ticket) {
    // The six reads start together.
    auto userQuery = client().from(QStringLiteral("users"));
    userQuery.select(QStringLiteral("first_name, last_name, email, role_slug"))
        .eq(QStringLiteral("id"), ticket.createdByUserId);
    auto associationQuery = client().from(QStringLiteral("associations"));
    associationQuery.select(QStringLiteral("name")).eq(QStringLiteral("id"), ticket.associationId);
    auto subscriptionQuery = client().from(QStringLiteral("subscriptions"));
    subscriptionQuery.select(QStringLiteral("association_id, plan:plan_id(name, display_name)"))
        .eq(QStringLiteral("association_id"), ticket.associationId);
    auto userRead = rowOrEmpty(std::move(userQuery));
    auto associationRead = rowOrEmpty(std::move(associationQuery));
    auto subscriptionRead = rowOrEmpty(std::move(subscriptionQuery));
    const QString creator = ticket.createdByUserId;
    auto ticketsCount = _safeCount(QStringLiteral("support_tickets"),
                                   QStringLiteral("created_by_user_id"), creator);
    auto activityCount =
        _safeCount(QStringLiteral("activity_logs"), QStringLiteral("user_id"), creator);
    auto paymentsCount =
        _safeCount(QStringLiteral("member_payments"), QStringLiteral("member_id"), creator);
    const QJsonObject user = co_await userRead;
    const QJsonObject association = co_await associationRead;
    const QJsonObject subscription = co_await subscriptionRead;
    SupportCustomerContext c;
    // Current profile data comes first, and the copy stored on the ticket when it was opened fills
    // what is missing. A requester whose row cannot be read therefore still shows a name and an
    // email.
    const QString name =
        (text(user, "first_name") + QLatin1Char(' ') + text(user, "last_name")).trimmed();
    c.displayName = name.isEmpty() ? ticket.requesterName : name;
    c.email = text(user, "email").isEmpty() ? ticket.requesterEmail : text(user, "email");
    c.role = text(user, "role_slug").isEmpty() ? ticket.requesterRole : text(user, "role_slug");
    c.associationName =
        text(association, "name").isEmpty() ? ticket.associationName : text(association, "name");
    const QJsonObject plan = subscription.value(QLatin1String("plan")).toObject();
    // The label is the plan's display name, else its plain name passed through _human, else
    // "Free". An association with no subscription row gets "Free", and so does one whose
    // subscription could not be read.
    if (!text(plan, "display_name").isEmpty())
        c.planLabel = text(plan, "display_name");
    else if (!text(plan, "name").isEmpty())
        c.planLabel = _human(text(plan, "name"));
    else
        c.planLabel = QStringLiteral("Free");
    c.ticketCount = co_await ticketsCount;
    c.activityCount = co_await activityCount;
    c.paymentCount = co_await paymentsCount;
    co_return c;
}

// Counts by fetching ids, at most 200 of them, so the result is capped: 35 rows give 35, and 350
// rows give 200. A failure gives 0, which cannot be told from a true zero.
QCoro::Task<int> SupportService::_safeCount(QString table, QString column, QString value) {
    try {
        auto q = client().from(table);
        q.select(QStringLiteral("id")).eq(column, value).limit(200);
        const QJsonArray rows = co_await q.rows();
        co_return int(rows.size());
    } catch (...) {
        co_return 0;
    }
}

// Gives the active ready-made answers. They are an aid to writing a reply, so a failed read yields
// an empty list and does not throw.
QCoro::Task<QList<SupportCannedResponse>> SupportService::fetchCannedResponses() {
    QList<SupportCannedResponse> responses;
    try {
        auto q = client().from(QStringLiteral("support_canned_responses"));
        q.select(QStringLiteral("id, title, category, body"))
            .eq(QStringLiteral("is_active"), true)
            .order(QStringLiteral("title"), false, false);
        const QJsonArray rows = co_await q.rows();
        for (const QJsonValue &v : rows) {
            const QJsonObject row = v.toObject();
            // The body is the one field not trimmed, so its leading and trailing space and line
            // breaks reach the reply as stored.
            responses << SupportCannedResponse{text(row, "id"), text(row, "title"),
                                               text(row, "category"),
                                               row.value(QLatin1String("body")).toString()};
        }
    } catch (...) {
        // Drops whatever was added before the failure, so the caller gets the full list or none of
        // it.
        responses.clear();
    }
    co_return responses;
}

// Asks the server for the next number and makes one from the clock when that fails, so that a
// ticket can still be opened.
QCoro::Task<QString> SupportService::_nextTicketNumber() {
    try {
        auto call = client().rpc(QStringLiteral("next_support_ticket_number"));
        const QJsonValue result = co_await call.execute();
        // The function may answer with a string or a number: " 1042 " and 1042 both give "1042". A
        // null, and a value with no text form, give an empty string and lead to the fallback.
        const QString number = result.isString() ? result.toString().trimmed()
                               : result.isNull() || result.isUndefined()
                                   ? QString()
                                   : result.toVariant().toString().trimmed();
        if (!number.isEmpty())
            co_return number;
    } catch (...) {
    }
    // The fallback is "TCK-" followed by the milliseconds since the epoch, so it is much longer
    // than a short server number such as 1042.
    co_return QStringLiteral("TCK-") + QString::number(platform::clock().now().toMSecsSinceEpoch());
}

// Opens a ticket in separate requests whose order matters: the ticket row first, since its
// returned id is what the message and the event point to, then the description as the first
// message, then the event and the staff notice. A failure in the first two reaches the caller; the
// last two swallow theirs. Returns the new ticket's id.
QCoro::Task<QString> SupportService::createTicket(SupportTicketDraft input) {
    const Context c = co_await _currentUserContext();
    const QString number = co_await _nextTicketNumber();
    // The requester's name, email and role are copied onto the ticket, so lists need no join to
    // the user and _customerContext has something to fall back on. The status starts as
    // waiting_for_support, the same one a customer's reply sets.
    const QJsonObject row{{QStringLiteral("ticket_number"), number},
                          {QStringLiteral("association_id"), c.associationId},
                          {QStringLiteral("created_by_user_id"), c.userId},
                          {QStringLiteral("requester_name"), c.displayName},
                          {QStringLiteral("requester_email"), c.email},
                          {QStringLiteral("requester_role"), c.role},
                          {QStringLiteral("subject"), input.subject.trimmed()},
                          {QStringLiteral("category"), input.category},
                          {QStringLiteral("priority"), input.priority},
                          {QStringLiteral("related_module"), input.relatedModule
                                                                 ? QJsonValue(*input.relatedModule)
                                                                 : QJsonValue(QJsonValue::Null)},
                          {QStringLiteral("status"), QStringLiteral("waiting_for_support")},
                          {QStringLiteral("last_message_at"), nowText()}};
    auto insert = client().from(QStringLiteral("support_tickets"));
    insert.insert(row).select(QStringLiteral("id"));
    const QJsonObject created = co_await insert.single();
    const QString id = text(created, "id");
    const QJsonObject message{{QStringLiteral("ticket_id"), id},
                              {QStringLiteral("association_id"), c.associationId},
                              {QStringLiteral("sender_user_id"), c.userId},
                              {QStringLiteral("sender_name"), c.displayName},
                              {QStringLiteral("sender_role"), c.role},
                              {QStringLiteral("message"), input.description.trimmed()},
                              {QStringLiteral("delivery_status"), QStringLiteral("sent")}};
    auto first = client().from(QStringLiteral("support_ticket_messages"));
    first.insert(message);
    co_await first.execute();
    auto eventTask = _event(
        id, c.associationId, QStringLiteral("ticket_created"), QStringLiteral("Ticket created"),
        c.displayName + QStringLiteral(" created support ticket ") + number + QLatin1Char('.'));
    co_await eventTask;
    auto notifySuperAdminsTask = _notifySuperAdmins(
        QStringLiteral("New support ticket"),
        c.displayName + QStringLiteral(" opened ") + number + QStringLiteral(": ") + input.subject);
    co_await notifySuperAdminsTask;
    co_return id;
}

// Sends a notice to whoever did not act: staff actions reach the ticket's creator, and a
// customer's actions go to staff.
QCoro::Task<> SupportService::_notifyOtherSide(Context context, SupportTicketSummary ticket,
                                               QString title, QString message) {
    if (context.staff)
        co_await _notifyUser(ticket.createdByUserId, ticket.associationId, title, message);
    else
        co_await _notifySuperAdmins(title, message);
}

// Stores a message and then, unless it is an internal note, moves the ticket on and tells the
// other side. The ticket is read before the insert, so firstResponseAt below is its state before
// this reply.
QCoro::Task<> SupportService::reply(QString message, QString ticketId, bool internalNote) {
    const Context c = co_await _currentUserContext(true);
    const SupportTicketSummary ticket = co_await _ticketBasic(ticketId);
    // At most one of the two sender columns is filled: staff are named by their super_admins row,
    // and customers by their user id. The name and role are stored as well, so the message can be
    // shown without looking up either.
    const QJsonObject row{
        {QStringLiteral("ticket_id"), ticketId},
        {QStringLiteral("association_id"), nullable(ticket.associationId)},
        {QStringLiteral("sender_user_id"), c.staff ? QJsonValue(QJsonValue::Null) : c.userId},
        {QStringLiteral("sender_super_admin_id"),
         c.staff ? nullable(c.staffRowId) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("sender_name"), c.displayName},
        {QStringLiteral("sender_role"), c.role},
        {QStringLiteral("message"), message.trimmed()},
        {QStringLiteral("is_internal_note"), internalNote},
        {QStringLiteral("delivery_status"), QStringLiteral("sent")}};
    auto insert = client().from(QStringLiteral("support_ticket_messages"));
    insert.insert(row);
    co_await insert.execute();
    // An internal note ends here: it leaves the status, last_message_at and first_response_at
    // alone and notifies nobody, so the customer gets no sign of it from this method.
    if (internalNote) {
        auto eventTask = _event(ticketId, ticket.associationId, QStringLiteral("internal_note"),
                                QStringLiteral("Internal note added"),
                                c.displayName + QStringLiteral(" added an internal support note."));
        co_await eventTask;
        co_return;
    }
    // The status names the side that must act next, so a staff reply waits for the customer and a
    // customer's reply waits for support.
    QJsonObject changes{{QStringLiteral("status"), c.staff ? QStringLiteral("waiting_for_customer")
                                                           : QStringLiteral("waiting_for_support")},
                        {QStringLiteral("last_message_at"), nowText()}};
    // Set by the first staff reply only. Later replies find a value and keep it, so the time to
    // first response stays that of the first answer.
    if (c.staff && !ticket.firstResponseAt)
        changes.insert(QStringLiteral("first_response_at"), nowText());
    co_await _updateTicket(ticketId, changes);
    auto eventTask2 = _event(
        ticketId, ticket.associationId, QStringLiteral("reply_sent"), QStringLiteral("Reply sent"),
        c.displayName + QStringLiteral(" replied to ") + ticket.ticketNumber + QLatin1Char('.'));
    co_await eventTask2;
    // The requester's notice speaks for the support team and gives no staff name; the event above
    // carries the name. In the other direction the customer is named.
    if (c.staff) {
        auto notifyUserTask = _notifyUser(
            ticket.createdByUserId, ticket.associationId, QStringLiteral("Support replied"),
            QStringLiteral("Kelmar Support replied to ") + ticket.ticketNumber + QLatin1Char('.'));
        co_await notifyUserTask;
    } else {
        auto notifySuperAdminsTask = _notifySuperAdmins(
            QStringLiteral("Customer replied"), c.displayName + QStringLiteral(" replied to ") +
                                                    ticket.ticketNumber + QLatin1Char('.'));
        co_await notifySuperAdminsTask;
    }
}

// Sets the status together with the time that belongs to it, records an event and tells the other
// side. The status text is passed on as given and is not checked against a list here.
QCoro::Task<> SupportService::updateTicketStatus(QString ticketId, QString status) {
    const Context c = co_await _currentUserContext(true);
    const SupportTicketSummary ticket = co_await _ticketBasic(ticketId);
    QJsonObject changes{{QStringLiteral("status"), status}};
    // Only these three statuses touch a time column. "reopened" clears closed_at and leaves
    // resolved_at as it was; a status such as "assigned" writes the status alone.
    if (status == QLatin1String("resolved"))
        changes.insert(QStringLiteral("resolved_at"), nowText());
    else if (status == QLatin1String("closed"))
        changes.insert(QStringLiteral("closed_at"), nowText());
    else if (status == QLatin1String("reopened"))
        changes.insert(QStringLiteral("closed_at"), QJsonValue::Null);
    co_await _updateTicket(ticketId, changes);
    auto eventTask = _event(ticketId, ticket.associationId, QStringLiteral("status_changed"),
                            QStringLiteral("Status changed"),
                            c.displayName + QStringLiteral(" changed ") + ticket.ticketNumber +
                                QStringLiteral(" to ") + _human(status) + QLatin1Char('.'));
    co_await eventTask;
    auto notifyOtherSideTask = _notifyOtherSide(c, ticket, QStringLiteral("Support ticket updated"),
                                                ticket.ticketNumber + QStringLiteral(" is now ") +
                                                    _human(status) + QLatin1Char('.'));
    co_await notifyOtherSideTask;
}

// Leaves an event but sends no notice, unlike a status change.
QCoro::Task<> SupportService::updatePriority(QString ticketId, QString priority) {
    const Context c = co_await _currentUserContext(true);
    const SupportTicketSummary ticket = co_await _ticketBasic(ticketId);
    const QJsonObject changes{{QStringLiteral("priority"), priority}};
    co_await _updateTicket(ticketId, changes);
    auto eventTask = _event(ticketId, ticket.associationId, QStringLiteral("priority_changed"),
                            QStringLiteral("Priority changed"),
                            c.displayName + QStringLiteral(" changed priority to ") +
                                _human(priority) + QLatin1Char('.'));
    co_await eventTask;
}

// The type and the waiting_internal status go in one update, so a ticket is never stored with one
// and not the other. Like a priority change, this leaves an event and no notice.
QCoro::Task<> SupportService::escalate(QString ticketId, QString escalationType) {
    const Context c = co_await _currentUserContext(true);
    const SupportTicketSummary ticket = co_await _ticketBasic(ticketId);
    const QJsonObject changes{{QStringLiteral("escalation_type"), escalationType},
                              {QStringLiteral("status"), QStringLiteral("waiting_internal")}};
    co_await _updateTicket(ticketId, changes);
    auto eventTask = _event(ticketId, ticket.associationId, QStringLiteral("escalated"),
                            QStringLiteral("Ticket escalated"),
                            c.displayName + QStringLiteral(" escalated this ticket to ") +
                                _human(escalationType) + QLatin1Char('.'));
    co_await eventTask;
}

QCoro::Task<> SupportService::assignToMe(QString ticketId) {
    const Context c = co_await _currentUserContext(true);
    // A caller without a staff row leaves quietly, before the ticket is read or changed: there is
    // no error, and the ticket stays as it was.
    if (!c.staff || c.staffRowId.isEmpty())
        co_return;
    const SupportTicketSummary ticket = co_await _ticketBasic(ticketId);
    // The column takes the id of the super_admins row, not the sign-in id, because kListColumns
    // joins the assigned person's name through it.
    const QJsonObject changes{{QStringLiteral("assigned_super_admin_id"), c.staffRowId},
                              {QStringLiteral("status"), QStringLiteral("assigned")}};
    co_await _updateTicket(ticketId, changes);
    auto eventTask = _event(ticketId, ticket.associationId, QStringLiteral("assigned"),
                            QStringLiteral("Ticket assigned"),
                            c.displayName + QStringLiteral(" claimed ") + ticket.ticketNumber +
                                QLatin1Char('.'));
    co_await eventTask;
}

// Uploads a file and then records it on the ticket. The upload comes first, so a failed one throws
// before there is a row that points to a file that does not exist.
QCoro::Task<> SupportService::attachBytes(QByteArray bytes, QString fileName, qint64 fileSize,
                                          QString contentType, QString ticketId) {
    const Context c = co_await _currentUserContext(true);
    const SupportTicketSummary ticket = co_await _ticketBasic(ticketId);
    // A ticket without an association takes the caller's, both for the path and for the attachment
    // row.
    const QString associationId =
        ticket.associationId.isEmpty() ? c.associationId : ticket.associationId;
    // With association "a1", ticket "t7", time 1700 and file "my scan.pdf" the path is
    // "a1/t7/1700_my_scan.pdf". The time keeps apart two uploads of the same name made at
    // different moments, which matters because upsert is off.
    const QString path = associationId + QLatin1Char('/') + ticketId + QLatin1Char('/') +
                         QString::number(platform::clock().now().toMSecsSinceEpoch()) +
                         QLatin1Char('_') + safeFileName(fileName);
    core::FileOptions options;
    options.cacheControl = QStringLiteral("3600");
    options.upsert = false;
    options.contentType =
        contentType.trimmed().isEmpty() ? QStringLiteral("application/octet-stream") : contentType;
    const core::StorageBucket bucket = client().storage().from(kSupportBucket);
    co_await bucket.uploadBinary(path, bytes, options);
    // The row keeps the file name as given, for display, while the path holds the cleaned one; a
    // download must use storage_bucket and storage_path. The size is stored as a double, exact up
    // to 2^53 bytes.
    const QJsonObject row{{QStringLiteral("ticket_id"), ticketId},
                          {QStringLiteral("association_id"), nullable(associationId)},
                          {QStringLiteral("uploaded_by_user_id"), c.userId},
                          {QStringLiteral("file_name"), fileName},
                          {QStringLiteral("file_type"), contentType},
                          {QStringLiteral("file_size"), double(fileSize)},
                          {QStringLiteral("storage_bucket"), kSupportBucket},
                          {QStringLiteral("storage_path"), path}};
    auto insert = client().from(QStringLiteral("support_ticket_attachments"));
    insert.insert(row);
    co_await insert.execute();
    auto eventTask =
        _event(ticketId, ticket.associationId, QStringLiteral("attachment_uploaded"),
               QStringLiteral("Attachment uploaded"),
               c.displayName + QStringLiteral(" uploaded ") + fileName + QLatin1Char('.'));
    co_await eventTask;
}

// Stores the rating on the ticket and sets the feedback text to null, so rating again replaces the
// number and removes any feedback stored before. A rating of 4 is recorded in the event as "4/5";
// the range is not checked here.
QCoro::Task<> SupportService::rateTicket(int rating, QString ticketId) {
    const Context c = co_await _currentUserContext();
    const SupportTicketSummary ticket = co_await _ticketBasic(ticketId);
    const QJsonObject changes{{QStringLiteral("satisfaction_rating"), rating},
                              {QStringLiteral("satisfaction_feedback"), QJsonValue::Null}};
    co_await _updateTicket(ticketId, changes);
    auto eventTask = _event(ticketId, ticket.associationId, QStringLiteral("rating_submitted"),
                            QStringLiteral("Support rated"),
                            c.displayName + QStringLiteral(" rated support ") +
                                QString::number(rating) + QStringLiteral("/5."));
    co_await eventTask;
}

QCoro::Task<int> SupportService::fetchClientUnreadCount() {
    // Thrown before any request is made; a polling stream shows it as an error and tries again at
    // the next interval.
    if (!client().auth().currentUser())
        throw SupportStateError(QStringLiteral("Your session has expired. Please sign in again."));
    // Staff replies not yet read on the association's tickets, counted by the server in one
    // request that waits for nothing: a member reads only their own association's messages, and
    // none of its internal notes, so the count needs neither the caller's row nor the tickets.
    auto messages = client().from(QStringLiteral("support_ticket_messages"));
    // "Not true" keeps rows whose note flag is null as well as those where it is false, the same
    // rule fetchTicketDetails applies to customers.
    messages.select(QStringLiteral("id"), core::CountOption::Exact, true)
        .eq(QStringLiteral("sender_role"), QStringLiteral("super_admin"))
        .isNull(QStringLiteral("read_at"))
        .not_(QStringLiteral("is_internal_note"), QStringLiteral("is"), true);
    const core::PostgrestResponse unread = co_await messages.response();
    // An answer that carries no count reads as zero.
    co_return int(unread.count.value_or(0));
}

// Counts the unread messages that were not sent by staff. The caller is resolved only to learn
// whether that succeeds; the context itself is not used.
QCoro::Task<int> SupportService::fetchSuperAdminUnreadCount() {
    auto messages = client().from(QStringLiteral("support_ticket_messages"));
    messages.select(QStringLiteral("id"), core::CountOption::Exact, true)
        .neq(QStringLiteral("sender_role"), QStringLiteral("super_admin"))
        .isNull(QStringLiteral("read_at"));
    // The count runs while the caller is resolved; a caller who cannot be resolved gets none.
    auto counting = messages.response();
    // The failure is held and not thrown at once, so the count already under way is awaited first.
    // If the count fails too, its exception leaves at that await and this one is never rethrown.
    std::exception_ptr unresolved;
    try {
        co_await _currentUserContext(true);
    } catch (...) {
        unresolved = std::current_exception();
    }
    const core::PostgrestResponse unread = co_await counting;
    if (unresolved)
        std::rethrow_exception(unresolved);
    co_return int(unread.count.value_or(0));
}

// Adds a line to the ticket's history. Callers run it after the main write, and a failure is
// swallowed so that a missing line does not make a finished action look failed.
QCoro::Task<> SupportService::_event(QString ticketId, QString associationId, QString eventType,
                                     QString title, QString description) {
    try {
        auto insert = client().from(QStringLiteral("support_ticket_events"));
        insert.insert(QJsonObject{{QStringLiteral("ticket_id"), ticketId},
                                  {QStringLiteral("association_id"), nullable(associationId)},
                                  {QStringLiteral("event_type"), eventType},
                                  {QStringLiteral("title"), title},
                                  {QStringLiteral("description"), description}});
        co_await insert.execute();
    } catch (...) {
    }
}

QCoro::Task<> SupportService::_notifySuperAdmins(QString title, QString message) {
    // A customer reads no staff row but their own, so this finds nobody from a customer's
    // session: the server's trigger tells staff.
    try {
        auto q = client().from(QStringLiteral("super_admins"));
        q.select(QStringLiteral("auth_user_id, email"));
        const QJsonArray rows = co_await q.rows();
        // Recipients are served one at a time under a single try: a failed insert ends the loop,
        // while a failed mail does not, as _sendEmail catches its own errors.
        for (const QJsonValue &v : rows) {
            const QJsonObject row = v.toObject();
            const QString recipient = text(row, "auth_user_id");
            // A staff row with no sign-in id has nobody to address, so it is skipped, and its mail
            // with it.
            if (recipient.isEmpty())
                continue;
            auto insert = client().from(QStringLiteral("notifications"));
            insert.insert(QJsonObject{
                {QStringLiteral("user_id"), recipient},
                {QStringLiteral("association_id"), QJsonValue::Null},
                {QStringLiteral("type"), QStringLiteral("support_ticket")},
                {QStringLiteral("title"), title},
                {QStringLiteral("message"), message},
                {QStringLiteral("data"),
                 QJsonObject{{QStringLiteral("source"), QStringLiteral("support_help_desk")}}},
                {QStringLiteral("action_type"), QStringLiteral("support")},
                {QStringLiteral("created_at"), nowText()}});
            co_await insert.execute();
            auto sendEmailTask = _sendEmail(text(row, "email"), title, message);
            co_await sendEmailTask;
        }
    } catch (...) {
    }
}

// Tells one user in the app and, if they allow it, by mail. The notification row is written first
// and does not depend on the mail setting. A ticket with no creator has an empty id, and then
// nothing is sent.
QCoro::Task<> SupportService::_notifyUser(QString userId, QString associationId, QString title,
                                          QString message) {
    if (userId.isEmpty())
        co_return;
    try {
        auto insert = client().from(QStringLiteral("notifications"));
        insert.insert(QJsonObject{
            {QStringLiteral("user_id"), userId},
            {QStringLiteral("association_id"), nullable(associationId)},
            {QStringLiteral("type"), QStringLiteral("support_ticket")},
            {QStringLiteral("title"), title},
            {QStringLiteral("message"), message},
            {QStringLiteral("data"),
             QJsonObject{{QStringLiteral("source"), QStringLiteral("support_help_desk")}}},
            {QStringLiteral("action_type"), QStringLiteral("support")},
            {QStringLiteral("created_at"), nowText()}});
        co_await insert.execute();
        auto q = client().from(QStringLiteral("users"));
        q.select(QStringLiteral("email, email_notifications")).eq(QStringLiteral("id"), userId);
        const std::optional<QJsonObject> row = co_await q.maybeSingle();
        // Only an explicit false stops the mail; a null or missing setting counts as yes. With no
        // user row there is no address, so no mail goes out.
        if (row && row->value(QLatin1String("email_notifications")) != QJsonValue(false)) {
            auto sendEmailTask = _sendEmail(text(*row, "email"), title, message);
            co_await sendEmailTask;
        }
    } catch (...) {
    }
}

// Sends one mail through a server function, with the message both as plain text and as HTML.
// Inside this method the parameter hides the helper text(), so the helper cannot be called here by
// its plain name.
QCoro::Task<> SupportService::_sendEmail(QString to, QString subject, QString text) {
    const QString address = to.trimmed();
    // An address that is empty or only spaces ends the call before any request is made.
    if (address.isEmpty())
        co_return;
    try {
        const QJsonObject body{{QStringLiteral("to"), address},
                               {QStringLiteral("subject"), subject},
                               {QStringLiteral("fromName"), QStringLiteral("Kelmar Support")},
                               {QStringLiteral("text"), text},
                               {QStringLiteral("html"), noticeHtml(subject, text)}};
        const QJsonValue request(body);
        const QString name = QStringLiteral("send-notification-email");
        // The result is awaited but not read. A failure ends in the catch below, so callers cannot
        // tell whether the mail was sent and carry on either way.
        auto invokeTask = client().functions().invoke(name, request);
        co_await invokeTask;
    } catch (...) {
    }
}

} // namespace kelmar::support

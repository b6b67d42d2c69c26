/*
 * Reads and writes the association's meetings with their participants, answers, agenda, minutes,
 * activity and files. Writes first call resolveContext, which ties the session to a user, an
 * association and a name, and then filter or stamp their rows with that association. Reads gather
 * raw lists, from one backend call or from several table reads, and assemble joins them into
 * records. Changes to a meeting's status or content are logged and, where they concern the
 * participants, announced through notifyParticipants. Arguments of the coroutines are mostly taken
 * by value, because they must survive each suspension.
 */
#include "features/meetings/services/meetings_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/backend/postgrest_query.h"
#include "core/backend/realtime_channel.h"
#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "core/services/own_user_row.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <vector>

namespace kelmar::meetings {

namespace {

const QString kMeetings = QStringLiteral("meetings");
const QString kParticipants = QStringLiteral("meeting_participants");
const QString kRsvp = QStringLiteral("meeting_rsvp");
const QString kAttendance = QStringLiteral("meeting_attendance");
const QString kAgenda = QStringLiteral("meeting_agenda_items");
const QString kMinutes = QStringLiteral("meeting_minutes");

// Absent keys, JSON null and values of another type all read as an empty text, so the callers need
// only an emptiness check. A numeric id would read as empty too.
QString str(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// The outer trim removes the joining space when one part is absent: no first name and "Lee" gives
// "Lee", and two blank names give an empty text, for which the callers have their own fallbacks.
QString fullName(const QJsonObject &row) {
    return (str(row, "first_name").trimmed() + QLatin1Char(' ') + str(row, "last_name").trimmed())
        .trimmed();
}

QString meetingUrl(const QString &id) {
    return QStringLiteral("/meetings/") + id;
}

// The query is taken by value so that it lives in the coroutine while the request is under way. No
// failure leaves this function, which lets hydrate await it after the other lists without a
// handler of its own.
QCoro::Task<QJsonArray> documentsOf(core::PostgrestQuery query) {
    // Without the documents library on the backend (an unknown table) the meetings have no
    // files; any other failure is printed and shows none either.
    QJsonArray rows;
    try {
        rows = co_await query.rows();
    } catch (const core::PostgrestException &error) {
        if (error.code() != QLatin1String("PGRST205") && error.code() != QLatin1String("42P01"))
            service_support::printFailure(QStringLiteral("Error fetching meeting files: "),
                                          std::current_exception());
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error fetching meeting files: "),
                                      std::current_exception());
    }
    co_return rows;
}

// Started and ended meetings move on the server, whoever loads first. Whether any moved.
QCoro::Task<bool> advanceMeetingStatuses(core::BackendClient &client) {
    try {
        auto executeTask = client.rpc(QStringLiteral("advance_meeting_statuses")).execute();
        const QJsonValue moved = co_await executeTask;
        const QJsonObject counts = moved.toObject();
        // An answer that is not an object has no counts to check, so it counts as a move and costs
        // one more read. With live 0 and completed 2 the result is true; with both at 0 it is
        // false.
        co_return !moved.isObject() || counts.value(QStringLiteral("live")).toInt() > 0 ||
            counts.value(QStringLiteral("completed")).toInt() > 0;
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error advancing meeting statuses: "),
                                      std::current_exception());
    }
    co_return false;
}

ActivityLogOptions named(const QString &entityName) {
    ActivityLogOptions options;
    options.entityName = entityName;
    return options;
}

QString refusal(MeetingStatus from, MeetingStatus to) {
    return QStringLiteral("This meeting can no longer move from ") + statusLabel(from) +
           QStringLiteral(" to ") + statusLabel(to) + QLatin1Char('.');
}

// What the dashboard shows of its meetings, list by list.
struct MeetingLists {
    QJsonArray participants, rsvp, attendance, agenda, minutes, activity, documents;
};

// The meetings of `rows` with their lists attached.
QList<MeetingRecord> assemble(const QJsonArray &rows, const MeetingLists &lists) {
    QList<MeetingRecord> meetings;
    for (const QJsonValue &row : rows)
        meetings << MeetingRecord::fromJson(row.toObject());
    QHash<QString, RsvpStatus> rsvp;
    for (const QJsonValue &v : lists.rsvp)
        rsvp.insert(str(v.toObject(), "participant_id"), rsvpFromName(str(v.toObject(), "status")));
    QHash<QString, QJsonObject> attendance;
    for (const QJsonValue &v : lists.attendance)
        attendance.insert(str(v.toObject(), "participant_id"), v.toObject());

    // Maps a meeting id to its position in the list. The positions stay right because no meeting
    // is added or removed after this point.
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < meetings.size(); ++i)
        index.insert(meetings[i].id, i);
    for (const QJsonValue &v : lists.participants) {
        const QJsonObject row = v.toObject();
        const auto at = index.constFind(str(row, "meeting_id"));
        if (at == index.constEnd())
            continue;
        MeetingParticipant p;
        p.id = str(row, "id");
        p.userId = str(row, "user_id");
        p.name = str(row, "display_name").trimmed();
        p.email = str(row, "email");
        p.role = str(row, "role");
        // A blank display name falls back to the email, and without one to "Member", so each
        // participant has something to show.
        if (p.name.isEmpty())
            p.name = p.email.isEmpty() ? QStringLiteral("Member") : p.email;
        // A participant without an answer row counts as pending.
        p.rsvpStatus = rsvp.value(p.id, RsvpStatus::pending);
        if (const auto a = attendance.constFind(p.id); a != attendance.constEnd()) {
            p.attendanceStatus = attendanceFromName(str(*a, "status"));
            if (const auto t = parseTimestamp(str(*a, "arrived_at")))
                p.arrivedAt = *t;
        }
        meetings[*at].participants << p;
    }
    for (const QJsonValue &v : lists.agenda) {
        if (const auto at = index.constFind(str(v.toObject(), "meeting_id"));
            at != index.constEnd())
            meetings[*at].agendaItems << MeetingAgendaItem::fromJson(v.toObject());
    }
    for (const QJsonValue &v : lists.minutes) {
        // A meeting holds one set of minutes, so if two rows named the same meeting the later one
        // would win.
        if (const auto at = index.constFind(str(v.toObject(), "meeting_id"));
            at != index.constEnd())
            meetings[*at].minutes = models::MeetingMinutes::fromJson(v.toObject());
    }
    for (const QJsonValue &v : lists.activity) {
        const QJsonObject row = v.toObject();
        if (const auto at = index.constFind(str(row, "entity_id")); at != index.constEnd()) {
            const auto when = parseTimestamp(str(row, "created_at"));
            // An entry whose time cannot be read is kept with an invalid QDateTime, so consumers
            // have to check isValid before formatting it.
            meetings[*at].activity
                << MeetingActivityEntry{str(row, "action"), str(row, "description"),
                                        str(row, "user_name"), when ? *when : QDateTime()};
        }
    }
    attachTaggedFiles(meetings, lists.documents);
    return meetings;
}

} // namespace

// The pointers are only stored here. A null notifications or activity service means the shared
// instance, looked up at each use.
MeetingsService::MeetingsService(core::BackendClient *client, NotificationService *notifications,
                                 ActivityLogService *activity)
    : m_client(client)
    , m_notifications(notifications)
    , m_activity(activity) {}

core::BackendClient &MeetingsService::client() const {
    return service_support::resolveClient(m_client);
}

// The channel listens to the meetings table alone, so a change that touches only participants or
// answers does not call `onChange`. The caller keeps the returned channel and hands it to
// stopWatching when done.
core::RealtimeChannel *MeetingsService::watchMeetings(const QString &associationId,
                                                      std::function<void()> onChange) const {
    // The counter gives each call its own channel name, ending in _1, _2 and so on. Two pages that
    // watch the same association thus hold separate channels, and closing one does not end the
    // other's.
    static int opened = 0;
    core::RealtimeChannel *channel =
        client().channel(QStringLiteral("meetings_page_%1_%2").arg(associationId).arg(++opened));
    channel
        ->onPostgresChanges(core::PostgresChangeEvent::All, QStringLiteral("public"), kMeetings,
                            QStringLiteral("association_id=eq.") + associationId,
                            [onChange](const core::PostgresChangePayload &change) {
                                // A delete carries only the key and reaches every subscriber;
                                // meetings go only with their association.
                                if (change.eventType != core::PostgresChangeEvent::Delete)
                                    onChange();
                            })
        .subscribe();
    return channel;
}

void MeetingsService::stopWatching(core::RealtimeChannel *channel) const {
    if (channel)
        client().removeChannel(channel);
}

std::optional<QString> MeetingsService::signedInUserId() const {
    return service_support::signedInUserId(&client());
}

// One slot for the whole process, created on first use. The reference lets a caller replace the
// downloader, and that applies to every instance of the service.
MeetingsService::FileDownloader &MeetingsService::fileDownloader() {
    static FileDownloader downloader;
    return downloader;
}

// Answers nothing when nobody is signed in, when the user's row is not found or when it names no
// association. Callers choose what that means: reads return an empty result, while most writes
// throw. The name is never empty, because the activity texts begin with it.
QCoro::Task<std::optional<MeetingsService::Context>> MeetingsService::resolveContext() const {
    const std::optional<QString> userId = service_support::signedInUserId(&client());
    if (!userId)
        co_return std::nullopt;
    // The caller's own row, shared with the other parts of the screen that ask at once.
    auto readOwnUserRowTask = core::readOwnUserRow(
        client(), *userId, QStringLiteral("association_id, first_name, last_name"));
    const std::optional<QJsonObject> row = co_await readOwnUserRowTask;
    // The text is also empty when there is no row, so the check below covers both cases and the
    // later use of *row is valid.
    const QString associationId = row ? str(*row, "association_id") : QString();
    if (associationId.isEmpty())
        co_return std::nullopt;
    QString name = fullName(*row);
    co_return Context{*userId, associationId, name.isEmpty() ? QStringLiteral("A member") : name};
}

// Ends in one of three ways. The single call answers and its lists are assembled; the backend does
// not know the call and readDashboardMeetings reads the tables; or the call fails otherwise, the
// failure is printed and the data carries the association but no meetings. Without a user or an
// association the result is the default data.
QCoro::Task<MeetingsDashboardData> MeetingsService::fetchMeetingsDashboard() const {
    MeetingsDashboardData data;
    const std::optional<QString> userId = signedInUserId();
    if (!userId)
        co_return data;
    // The dashboard's call finds the caller's association from the session, advances the
    // statuses and reads the meetings with their lists and the association's name, so it goes at
    // once and the load waits for one answer.
    QCoro::Task<QJsonValue> dashboardRead =
        client()
            .rpc(QStringLiteral("meetings_dashboard"),
                 QJsonObject{{QStringLiteral("p_limit"), dashboardLimit}})
            .execute();
    // The outcome is noted in these variables and acted on after the try block, because C++ does
    // not allow co_await inside a catch handler.
    std::optional<QJsonObject> lists;
    std::exception_ptr dashboardFailure;
    bool withoutTheCall = false;
    try {
        const QJsonValue answer = co_await dashboardRead;
        lists = answer.toObject();
    } catch (const core::PostgrestException &error) {
        // A backend without the call: the lists are read one by one.
        withoutTheCall =
            error.code() == QLatin1String("PGRST202") || error.code() == QLatin1String("42883");
        if (!withoutTheCall)
            dashboardFailure = std::current_exception();
    } catch (...) {
        dashboardFailure = std::current_exception();
    }
    QList<MeetingRecord> byTable;
    const QString associationKey = QStringLiteral("association_id");
    // Tests whether the key is there, not whether it has a value. A key with null or an empty text
    // is a real answer, that the caller has no association, and ends the load. An answer without
    // the key falls through to the caller's own row.
    if (lists && lists->contains(associationKey)) {
        const QString associationId = lists->value(associationKey).toString();
        if (associationId.isEmpty())
            co_return data;
        data.viewerUserId = *userId;
        data.associationId = associationId;
        const QString name = str(*lists, "association_name");
        // An absent or empty name leaves the default of associationName in place.
        if (!name.isEmpty())
            data.associationName = name;
    } else {
        // A call that failed, or one that does not name the association: the context and the
        // name come from the caller's own row and the association's.
        const std::optional<Context> context = co_await resolveContext();
        if (!context)
            co_return data;
        data.viewerUserId = context->userId;
        data.associationId = context->associationId;
        const auto nameQuery = client()
                                   .from(QStringLiteral("associations"))
                                   .select(QStringLiteral("name"))
                                   .eq(QStringLiteral("id"), context->associationId);
        QCoro::Task<std::optional<QJsonObject>> nameRead = nameQuery.maybeSingle();
        const std::optional<QJsonObject> nameRow = co_await nameRead;
        if (nameRow && !str(*nameRow, "name").isEmpty())
            data.associationName = str(*nameRow, "name");
        // The tables need the association id from the context, so this read cannot start together
        // with the call above.
        if (withoutTheCall)
            byTable = co_await readDashboardMeetings(context->associationId);
    }

    if (withoutTheCall) {
        data.meetings = byTable;
    } else if (lists) {
        MeetingLists read;
        read.participants = lists->value(QStringLiteral("participants")).toArray();
        read.rsvp = lists->value(QStringLiteral("rsvp")).toArray();
        read.attendance = lists->value(QStringLiteral("attendance")).toArray();
        read.agenda = lists->value(QStringLiteral("agenda")).toArray();
        read.minutes = lists->value(QStringLiteral("minutes")).toArray();
        read.activity = lists->value(QStringLiteral("activity")).toArray();
        read.documents = lists->value(QStringLiteral("documents")).toArray();
        data.meetings = assemble(lists->value(QStringLiteral("meetings")).toArray(), read);
    } else {
        service_support::printFailure(QStringLiteral("Error fetching meetings dashboard: "),
                                      dashboardFailure);
    }
    // Collects the venues for suggestions, without regard to case or outer spaces. "Town Hall"
    // followed by "town hall " yields one entry, in the spelling met first. The loop stops as soon
    // as venueLimit is reached.
    QSet<QString> seen;
    for (const MeetingRecord &m : data.meetings) {
        const QString venue = m.venueName.trimmed();
        if (venue.isEmpty() || seen.contains(venue.toLower()))
            continue;
        seen.insert(venue.toLower());
        data.venues << venue;
        if (data.venues.size() == venueLimit)
            break;
    }
    co_return data;
}

QCoro::Task<QList<MeetingRecord>>
MeetingsService::readDashboardMeetings(QString associationId) const {
    // Kept as a value because it may be sent twice: once beside the advance and once more after
    // it.
    const auto query = client()
                           .from(kMeetings)
                           .select()
                           .eq(QStringLiteral("association_id"), associationId)
                           .order(QStringLiteral("start_at"))
                           .limit(dashboardLimit);
    // The advance and the meetings travel at once; the meetings are read again only when the
    // advance moved some.
    QCoro::Task<bool> advance = advanceMeetingStatuses(client());
    QCoro::Task<QJsonArray> meetingsRead = query.rows();
    // The advance is awaited first to learn whether the rows under way may show old statuses. It
    // catches its own failures, so the read that was started is still awaited afterwards.
    const bool moved = co_await std::move(advance);
    try {
        QJsonArray rows = co_await std::move(meetingsRead);
        if (moved)
            rows = co_await query.rows();
        co_return co_await hydrate(rows);
    } catch (...) {
        // A failure of either read or of hydrate ends here as an empty list, so the dashboard
        // still opens with the association's name. fetchMeeting has no such handler and passes its
        // failures on.
        service_support::printFailure(QStringLiteral("Error fetching meetings dashboard: "),
                                      std::current_exception());
    }
    co_return QList<MeetingRecord>{};
}

// Attaches the lists to meeting rows already read. Both callers filter the rows by association,
// which is why the id taken from the last row holds for all of them.
QCoro::Task<QList<MeetingRecord>> MeetingsService::hydrate(QJsonArray rows) const {
    QStringList ids;
    QString associationId;
    for (const QJsonValue &row : rows) {
        ids << str(row.toObject(), "id");
        associationId = str(row.toObject(), "association_id");
    }
    // Without ids there is nothing to filter by and no association id either, so no request is
    // sent.
    if (ids.isEmpty())
        co_return QList<MeetingRecord>{};

    // One read per list, all in flight together, each over every meeting at once.
    core::BackendClient &c = client();
    const QString meetingId = QStringLiteral("meeting_id");
    // The order of the reads is a contract with lists[0] to lists[5] below: a read added or moved
    // here needs the same change there. The selected columns are the ones assemble uses, so a new
    // field in assemble must be selected here as well.
    std::vector<QCoro::Task<QJsonArray>> reads;
    reads.push_back(
        c.from(kParticipants)
            .select(QStringLiteral("id, meeting_id, user_id, display_name, email, role"))
            .in(meetingId, ids)
            .rows());
    reads.push_back(
        c.from(kRsvp).select(QStringLiteral("participant_id, status")).in(meetingId, ids).rows());
    reads.push_back(c.from(kAttendance)
                        .select(QStringLiteral("participant_id, status, arrived_at"))
                        .in(meetingId, ids)
                        .rows());
    reads.push_back(
        c.from(kAgenda).select().in(meetingId, ids).order(QStringLiteral("position")).rows());
    reads.push_back(c.from(kMinutes).select().in(meetingId, ids).rows());
    // The limit covers all meetings together, not each one. For 3 meetings the newest 60 entries
    // are read, and a busy meeting may take more than 20 of them.
    reads.push_back(
        c.from(QStringLiteral("activity_logs"))
            .select(QStringLiteral("entity_id, action, description, user_name, created_at"))
            .eq(QStringLiteral("association_id"), associationId)
            .eq(QStringLiteral("entity_type"), QStringLiteral("meeting"))
            .in(QStringLiteral("entity_id"), ids)
            .order(QStringLiteral("created_at"), false)
            .limit(20 * int(ids.size()))
            .rows());
    QCoro::Task<QJsonArray> documents =
        documentsOf(c.from(QStringLiteral("documents"))
                        .select()
                        .eq(QStringLiteral("association_id"), associationId)
                        .eq(QStringLiteral("is_active"), true)
                        .in(QStringLiteral("document_type"),
                            QStringList{QStringLiteral("meeting_minutes"), QStringLiteral("other")})
                        .order(QStringLiteral("created_at"), false));
    auto awaitEveryReadTask = core::awaitEveryRead(std::move(reads));
    const QList<QJsonArray> lists = co_await awaitEveryReadTask;
    MeetingLists read;
    read.participants = lists[0];
    read.rsvp = lists[1];
    read.attendance = lists[2];
    read.agenda = lists[3];
    read.minutes = lists[4];
    read.activity = lists[5];
    // Awaited apart from the others because documentsOf turns its failures into an empty list,
    // whereas the six reads above are needed.
    read.documents = co_await std::move(documents);
    co_return assemble(rows, read);
}

// The association is part of the filter, so an id from another association answers nothing, just
// like an unknown one. Failures of the reads reach the caller.
QCoro::Task<std::optional<MeetingRecord>> MeetingsService::fetchMeeting(QString meetingId) const {
    const std::optional<Context> context = co_await resolveContext();
    if (!context || meetingId.trimmed().isEmpty())
        co_return std::nullopt;
    const auto query = client()
                           .from(kMeetings)
                           .select()
                           .eq(QStringLiteral("id"), meetingId)
                           .eq(QStringLiteral("association_id"), context->associationId);
    const QJsonArray rows = co_await query.rows();
    const QList<MeetingRecord> meetings = co_await hydrate(rows);
    if (meetings.isEmpty())
        co_return std::nullopt;
    co_return meetings.first();
}

// Sends the notice to one user after another, awaiting each before the next. An empty
// onlyParticipantIds means everyone on the meeting's list, not nobody, so a caller with nobody to
// tell must not call this; sendReminder checks for that.
QCoro::Task<> MeetingsService::notifyParticipants(Context context, QString meetingId, QString type,
                                                  QString title, QString message,
                                                  QStringList onlyParticipantIds) const {
    auto query = client()
                     .from(kParticipants)
                     .select(QStringLiteral("id, user_id"))
                     .eq(QStringLiteral("association_id"), context.associationId)
                     .eq(QStringLiteral("meeting_id"), meetingId);
    if (!onlyParticipantIds.isEmpty())
        query.in(QStringLiteral("id"), onlyParticipantIds);
    const QJsonArray rows = co_await query.rows();
    NotificationService &notices =
        m_notifications ? *m_notifications : NotificationService::instance();
    const QString actionType = QStringLiteral("meeting");
    QJsonObject data;
    data.insert(QStringLiteral("meeting_id"), meetingId);
    const QString url = meetingUrl(meetingId);
    QSet<QString> told;
    for (const QJsonValue &v : rows) {
        const QString userId = str(v.toObject(), "user_id");
        // Participants without a user account cannot be notified, and a user listed twice gets one
        // notice.
        if (userId.isEmpty() || told.contains(userId))
            continue;
        told.insert(userId);
        // The message comes before the title in this call. Both are QString, so the compiler would
        // not notice if they were swapped.
        co_await notices.createNotification(actionType, context.associationId, data, message, title,
                                            type, userId, url);
    }
}

namespace {

// Shared by all instances of the service in this process. It knows nothing of reminders sent from
// other sessions.
QSet<QString> &remindersUnderWay() {
    static QSet<QString> ids;
    return ids;
}

// Marks a meeting's reminder as under way for its lifetime.
struct ReminderUnderWay {
    QString id;
    explicit ReminderUnderWay(QString meetingId)
        : id(std::move(meetingId)) {
        remindersUnderWay().insert(id);
    }
    ~ReminderUnderWay() { remindersUnderWay().remove(id); }
    ReminderUnderWay(const ReminderUnderWay &) = delete;
    ReminderUnderWay &operator=(const ReminderUnderWay &) = delete;
};

} // namespace

bool MeetingsService::isReminderUnderWay(const QString &meetingId) {
    return remindersUnderWay().contains(meetingId);
}

QCoro::Task<> MeetingsService::sendReminder(MeetingRecord meeting) const {
    // No await stands between this check and the mark below, so a second call on the same thread
    // cannot slip in between them. The mark lives in the coroutine and holds through all the
    // awaits that follow.
    if (isReminderUnderWay(meeting.id))
        throw MeetingsException(
            QStringLiteral("A reminder for this meeting is already being sent."));
    const ReminderUnderWay underWay(meeting.id);
    const std::optional<Context> context = co_await resolveContext();
    if (!context)
        co_return;
    // Who has not answered, as the backend has it now.
    const auto pendingQuery = client()
                                  .from(kRsvp)
                                  .select(QStringLiteral("participant_id"))
                                  .eq(QStringLiteral("association_id"), context->associationId)
                                  .eq(QStringLiteral("meeting_id"), meeting.id)
                                  .eq(QStringLiteral("status"), QStringLiteral("pending"));
    const QJsonArray pending = co_await pendingQuery.rows();
    QStringList participantIds;
    for (const QJsonValue &v : pending)
        participantIds << str(v.toObject(), "participant_id");
    // This check matters: notifyParticipants takes an empty list as everyone, so without it a
    // meeting that all have answered would send the reminder to each of them.
    if (!participantIds.isEmpty()) {
        auto notifyParticipantsTask =
            notifyParticipants(*context, meeting.id, QStringLiteral("meeting_reminder"),
                               QStringLiteral("RSVP reminder"),
                               QStringLiteral("Please let us know if you will attend ") +
                                   meeting.title + QLatin1Char('.'),
                               participantIds);
        co_await notifyParticipantsTask;
    }
    ActivityLogService &log = m_activity ? *m_activity : ActivityLogService::instance();
    auto logActivityTask =
        log.logActivity(QStringLiteral("update"), context->associationId,
                        context->userName + QStringLiteral(" sent RSVP reminders for ") +
                            meeting.title + QLatin1Char('.'),
                        meeting.id, QStringLiteral("meeting"), QStringLiteral("notification"),
                        context->userId, context->userName, named(meeting.title));
    co_await logActivityTask;
}

// Reads the current status, checks the move against isMoveAllowed and writes on the condition that
// the status is still the one read. If nothing was written, a second read finds out why. The
// activity entry and the notices follow only when this call made the change, so two people making
// the same move do not announce it twice.
QCoro::Task<> MeetingsService::updateMeetingStatus(QString meetingId, MeetingStatus status) const {
    const std::optional<Context> context = co_await resolveContext();
    if (!context)
        throw MeetingsException(QStringLiteral("Unable to determine user context."));
    // Kept as a value because the same read runs again when the write was not applied.
    const auto read = client()
                          .from(kMeetings)
                          .select(QStringLiteral("id, title, status"))
                          .eq(QStringLiteral("id"), meetingId)
                          .eq(QStringLiteral("association_id"), context->associationId);
    const std::optional<QJsonObject> row = co_await read.maybeSingle();
    if (!row)
        throw MeetingsException(QStringLiteral("Meeting not found."));
    const MeetingStatus current = statusFromName(str(*row, "status"));
    QString title = str(*row, "title").trimmed();
    if (title.isEmpty())
        title = QStringLiteral("Untitled meeting");
    if (!isMoveAllowed(current, status))
        throw MeetingsException(refusal(current, status));

    // Conditional on the status read: of two moves at once only one applies; the backend's
    // check refuses what the table does not allow.
    bool applied = false;
    try {
        const auto write =
            client()
                .from(kMeetings)
                .update(QJsonObject{{QStringLiteral("status"), statusName(status)},
                                    {QStringLiteral("updated_at"), nowTimestampText()}})
                .eq(QStringLiteral("id"), meetingId)
                .eq(QStringLiteral("association_id"), context->associationId)
                .eq(QStringLiteral("status"), statusName(current))
                .select(QStringLiteral("id"));
        applied = !(co_await write.rows()).isEmpty();
    } catch (const core::PostgrestException &error) {
        // The backend's refusal of a move is told by this hint and treated like a write that
        // matched nothing, so the second read can explain it. Other errors go on to the caller.
        if (error.hint() != QLatin1String("meeting_status_move"))
            throw;
    }
    if (!applied) {
        const std::optional<QJsonObject> now = co_await read.maybeSingle();
        const MeetingStatus moved = now ? statusFromName(str(*now, "status")) : current;
        // Someone else has already made the same move. Say the meeting was live, this call asks
        // for completed and another session completed it first: the goal is reached, and this call
        // returns without a log entry or a notice.
        if (moved == status)
            co_return;
        // Unchanged: the caller may not manage meetings; changed: another move came first.
        if (moved == current)
            throw MeetingsException(QStringLiteral("You are not allowed to change this meeting."));
        // The refusal names the status found by the second read, not the older one this call began
        // with.
        throw MeetingsException(refusal(moved, status));
    }

    const bool cancelled = status == MeetingStatus::cancelled;
    ActivityLogOptions options = named(title);
    QString description;
    QString iconType;
    QString noticeTitle;
    QString noticeText;
    if (cancelled) {
        // Only a cancellation sets the severity; other moves leave the default of the options.
        options.severity = QStringLiteral("warning");
        description = context->userName + QStringLiteral(" cancelled ") + title + u'.';
        iconType = QStringLiteral("alert");
        noticeTitle = QStringLiteral("Meeting cancelled");
        noticeText = title + QStringLiteral(" has been cancelled.");
    } else {
        const QString label = statusLabel(status);
        description = context->userName + QStringLiteral(" marked ") + title +
                      QStringLiteral(" as ") + label + u'.';
        iconType = QStringLiteral("meeting");
        noticeTitle = QStringLiteral("Meeting ") + label.toLower();
        noticeText = title + QStringLiteral(" is now ") + label.toLower() + u'.';
    }
    ActivityLogService &log = m_activity ? *m_activity : ActivityLogService::instance();
    auto logActivityTask = log.logActivity(QStringLiteral("update"), context->associationId,
                                           description, meetingId, QStringLiteral("meeting"),
                                           iconType, context->userId, context->userName, options);
    co_await logActivityTask;
    // No participant ids are passed, so everyone on the meeting's list who has an account is told.
    // The notice type is "meeting_" followed by the status name.
    auto notifyParticipantsTask =
        notifyParticipants(*context, meetingId, QStringLiteral("meeting_") + statusName(status),
                           noticeTitle, noticeText);
    co_await notifyParticipantsTask;
}

// Lists only active users, so saveMeeting, which builds its audience from this list, invites no
// inactive ones. A member without a name is shown by email.
QCoro::Task<QList<MeetingMemberOption>> MeetingsService::fetchMembers() const {
    QList<MeetingMemberOption> members;
    const std::optional<Context> context = co_await resolveContext();
    if (!context)
        co_return members;
    const auto query = client()
                           .from(QStringLiteral("users"))
                           .select(QStringLiteral("id, first_name, last_name, email, role_slug"))
                           .eq(QStringLiteral("association_id"), context->associationId)
                           .eq(QStringLiteral("is_active"), true)
                           .order(QStringLiteral("first_name"));
    for (const QJsonValue &v : co_await query.rows()) {
        const QJsonObject row = v.toObject();
        QString name = fullName(row);
        members << MeetingMemberOption{str(row, "id"), name.isEmpty() ? str(row, "email") : name,
                                       str(row, "email"), str(row, "role_slug")};
    }
    co_return members;
}

// The order of the steps matters. The fields are checked before any request is sent; the meeting
// row is written before the agenda and the participants, which need its id; the log entry and the
// notice come last, once the lists are in place. The answer is the id, which is new when the
// request came without one.
QCoro::Task<QString> MeetingsService::saveMeeting(MeetingSaveRequest request) const {
    MeetingRecord meeting = request.meeting;
    if (meeting.title.trimmed().isEmpty())
        throw MeetingsException(QStringLiteral("Please enter a meeting title."));
    if (!meeting.startAt.isValid() || !meeting.endAt.isValid())
        throw MeetingsException(QStringLiteral("Please choose when the meeting starts and ends."));
    // An end equal to the start is refused too, so a meeting always has some length.
    if (meeting.endAt <= meeting.startAt)
        throw MeetingsException(QStringLiteral("The meeting must end after it starts."));
    if (meeting.visibility == MeetingVisibility::selectedMembers && request.memberIds.isEmpty())
        throw MeetingsException(QStringLiteral("Please choose at least one member to invite."));
    const std::optional<Context> context = co_await resolveContext();
    if (!context)
        throw MeetingsException(QStringLiteral("Unable to determine user context."));

    // A new meeting is a draft or published; an edit keeps the status unless a draft is
    // published now.
    MeetingStatus previous = MeetingStatus::draft;
    const bool isNew = meeting.id.isEmpty();
    if (!isNew) {
        const auto read = client()
                              .from(kMeetings)
                              .select(QStringLiteral("status"))
                              .eq(QStringLiteral("id"), meeting.id)
                              .eq(QStringLiteral("association_id"), context->associationId);
        const std::optional<QJsonObject> row = co_await read.maybeSingle();
        if (!row)
            throw MeetingsException(QStringLiteral("Meeting not found."));
        previous = statusFromName(str(*row, "status"));
    }
    // Publishing lifts only a new meeting or a draft to upcoming. A new meeting saved without
    // publishing becomes a draft, and an edited one keeps its status: a live meeting saved with
    // `publish` set stays live. The status in the request is overwritten in each case.
    meeting.status = request.publish && (isNew || previous == MeetingStatus::draft)
                         ? MeetingStatus::upcoming
                         : (isNew ? MeetingStatus::draft : previous);
    // True only for the save that takes the meeting from nothing or draft to upcoming. Editing a
    // meeting that is already upcoming gives false, so the participants are not told of a new
    // meeting again.
    const bool published =
        meeting.status == MeetingStatus::upcoming && (isNew || previous == MeetingStatus::draft);

    QJsonObject row = meeting.toRow();
    row.insert(QStringLiteral("updated_at"), nowTimestampText());
    QString id = meeting.id;
    if (isNew) {
        // Only a new row is stamped with the association here; an edit uses the association as a
        // filter instead.
        row.insert(QStringLiteral("association_id"), context->associationId);
        const auto insert = client().from(kMeetings).insert(row).select(QStringLiteral("id"));
        const QJsonArray created = co_await insert.rows();
        id = created.isEmpty() ? QString() : str(created.first().toObject(), "id");
        if (id.isEmpty())
            throw MeetingsException(QStringLiteral("The meeting could not be saved."));
    } else {
        const auto update = client()
                                .from(kMeetings)
                                .update(row)
                                .eq(QStringLiteral("id"), id)
                                .eq(QStringLiteral("association_id"), context->associationId)
                                .select(QStringLiteral("id"));
        // An update that matches no row is not an error for the backend. The returned ids are what
        // shows whether the edit took hold.
        if ((co_await update.rows()).isEmpty())
            throw MeetingsException(QStringLiteral("You cannot edit this meeting."));
    }

    // The agenda is replaced as a whole.
    auto executeTask = client()
                           .from(kAgenda)
                           .delete_()
                           .eq(QStringLiteral("association_id"), context->associationId)
                           .eq(QStringLiteral("meeting_id"), id)
                           .execute();
    // Has to finish before the insert below, which would otherwise risk having its new items
    // deleted as well.
    co_await executeTask;
    QJsonArray agenda;
    int position = 0;
    for (const MeetingAgendaItem &item : meeting.agendaItems) {
        if (item.title.trimmed().isEmpty())
            continue;
        // The position advances only for items that are kept, so the numbers have no gaps:
        // "Welcome", a blank title and "Budget" are stored at 0 and 1. Blank descriptions and
        // presenters, and durations of zero or less, are stored as null.
        agenda.append(QJsonObject{
            {QStringLiteral("association_id"), context->associationId},
            {QStringLiteral("meeting_id"), id},
            {QStringLiteral("title"), item.title.trimmed()},
            {QStringLiteral("position"), position++},
            {QStringLiteral("description"), item.description.trimmed().isEmpty()
                                                ? QJsonValue()
                                                : QJsonValue(item.description.trimmed())},
            {QStringLiteral("duration_minutes"),
             item.durationMinutes > 0 ? QJsonValue(item.durationMinutes) : QJsonValue()},
            {QStringLiteral("presenter_name"), item.presenterName.trimmed().isEmpty()
                                                   ? QJsonValue()
                                                   : QJsonValue(item.presenterName.trimmed())},
        });
    }
    if (!agenda.isEmpty()) {
        auto executeTask2 = client().from(kAgenda).insert(agenda).execute();
        co_await executeTask2;
    }

    // Participants: the audience now; those kept keep their answers and attendance.
    const QList<MeetingMemberOption> members = co_await fetchMembers();
    QHash<QString, MeetingMemberOption> audience;
    const QSet<QString> chosen(request.memberIds.cbegin(), request.memberIds.cend());
    for (const MeetingMemberOption &m : members) {
        if (meeting.visibility == MeetingVisibility::allMembers || chosen.contains(m.userId))
            audience.insert(m.userId, m);
    }
    // An edit compares the stored participants with the audience. With Ann and Ben stored and Ben
    // and Cem in the audience, Ben is kept, Ann is deleted and Cem is invited below. Keeping Ben's
    // row keeps his participant id, to which his answer and attendance are tied.
    QHash<QString, QString> existing; // user id -> participant id
    if (!isNew) {
        const auto read = client()
                              .from(kParticipants)
                              .select(QStringLiteral("id, user_id"))
                              .eq(QStringLiteral("association_id"), context->associationId)
                              .eq(QStringLiteral("meeting_id"), id);
        QStringList dropped;
        for (const QJsonValue &v : co_await read.rows()) {
            const QString userId = str(v.toObject(), "user_id");
            if (audience.contains(userId))
                existing.insert(userId, str(v.toObject(), "id"));
            else
                dropped << str(v.toObject(), "id");
        }
        if (!dropped.isEmpty()) {
            auto executeTask3 = client()
                                    .from(kParticipants)
                                    .delete_()
                                    .eq(QStringLiteral("association_id"), context->associationId)
                                    .in(QStringLiteral("id"), dropped)
                                    .execute();
            co_await executeTask3;
        }
    }
    // The name, email and role are copied into the participant row, so a kept participant goes on
    // showing the values from the time of the invitation.
    QJsonArray invited;
    for (const MeetingMemberOption &m : std::as_const(audience)) {
        if (existing.contains(m.userId))
            continue;
        invited.append(QJsonObject{{QStringLiteral("association_id"), context->associationId},
                                   {QStringLiteral("meeting_id"), id},
                                   {QStringLiteral("user_id"), m.userId},
                                   {QStringLiteral("display_name"), m.name},
                                   {QStringLiteral("email"), m.email},
                                   {QStringLiteral("role"), m.role}});
    }
    if (!invited.isEmpty()) {
        const auto insert =
            client().from(kParticipants).insert(invited).select(QStringLiteral("id"));
        QJsonArray answers;
        // The answer rows need the participant ids that the insert has just returned. They are
        // written as pending explicitly because sendReminder finds the people to remind by reading
        // pending answer rows; a participant without one would not be reminded.
        for (const QJsonValue &v : co_await insert.rows())
            answers.append(QJsonObject{{QStringLiteral("association_id"), context->associationId},
                                       {QStringLiteral("meeting_id"), id},
                                       {QStringLiteral("participant_id"), str(v.toObject(), "id")},
                                       {QStringLiteral("status"), QStringLiteral("pending")}});
        if (!answers.isEmpty()) {
            auto executeTask4 = client().from(kRsvp).insert(answers).execute();
            co_await executeTask4;
        }
    }

    ActivityLogService &log = m_activity ? *m_activity : ActivityLogService::instance();
    const QString title = meeting.title.trimmed();
    auto logActivityTask = log.logActivity(
        isNew ? QStringLiteral("create") : QStringLiteral("update"), context->associationId,
        context->userName + (isNew ? QStringLiteral(" scheduled ") : QStringLiteral(" updated ")) +
            title + QLatin1Char('.'),
        id, QStringLiteral("meeting"), QStringLiteral("meeting"), context->userId,
        context->userName, named(title));
    co_await logActivityTask;
    // Comes after the participants are stored, because notifyParticipants reads its recipients
    // from that table.
    if (published) {
        auto notifyParticipantsTask =
            notifyParticipants(*context, id, QStringLiteral("meeting_upcoming"),
                               QStringLiteral("New meeting scheduled"),
                               title + QStringLiteral(" has been scheduled."));
        co_await notifyParticipantsTask;
    }
    co_return id;
}

// The participant is looked up by the signed-in user's own id, so a member can answer only for
// themselves through this method. It writes neither a log entry nor a notice.
QCoro::Task<> MeetingsService::respondToInvitation(QString meetingId, RsvpStatus status) const {
    const std::optional<Context> context = co_await resolveContext();
    if (!context)
        throw MeetingsException(QStringLiteral("Unable to determine user context."));
    const auto read = client()
                          .from(kParticipants)
                          .select(QStringLiteral("id"))
                          .eq(QStringLiteral("association_id"), context->associationId)
                          .eq(QStringLiteral("meeting_id"), meetingId)
                          .eq(QStringLiteral("user_id"), context->userId);
    const std::optional<QJsonObject> participant = co_await read.maybeSingle();
    if (!participant)
        throw MeetingsException(QStringLiteral("You are not invited to this meeting."));
    const QString now = nowTimestampText();
    const auto write =
        client()
            .from(kRsvp)
            .upsert(QJsonObject{{QStringLiteral("association_id"), context->associationId},
                                {QStringLiteral("meeting_id"), meetingId},
                                {QStringLiteral("participant_id"), str(*participant, "id")},
                                {QStringLiteral("status"), rsvpName(status)},
                                {QStringLiteral("responded_at"), now},
                                {QStringLiteral("updated_at"), now}},
                    QStringLiteral("participant_id"))
            .select(QStringLiteral("status"));
    // The backend answered without a row, which is taken as the meeting being closed for answers.
    if ((co_await write.rows()).isEmpty())
        throw MeetingsException(QStringLiteral("This meeting no longer takes answers."));
}

QCoro::Task<> MeetingsService::saveMinutes(QString meetingId,
                                           models::MeetingMinutes minutes) const {
    const std::optional<Context> context = co_await resolveContext();
    if (!context)
        throw MeetingsException(QStringLiteral("Unable to determine user context."));
    if (meetingId.isEmpty())
        throw MeetingsException(QStringLiteral("Please choose a meeting."));
    if (minutes.isEmpty())
        throw MeetingsException(QStringLiteral("Please write a summary or a decision."));
    // Trims the lines and drops blank ones, so " Approve budget " followed by an empty line is
    // stored as one entry, "Approve budget". If nothing remains, an empty array is stored, not
    // null.
    const auto list = [](const QStringList &items) {
        QJsonArray a;
        for (const QString &s : items) {
            if (!s.trimmed().isEmpty())
                a.append(s.trimmed());
        }
        return a;
    };
    const auto write =
        client()
            .from(kMinutes)
            .upsert(QJsonObject{{QStringLiteral("association_id"), context->associationId},
                                {QStringLiteral("meeting_id"), meetingId},
                                {QStringLiteral("summary"), minutes.summary.trimmed()},
                                {QStringLiteral("decisions"), list(minutes.decisions)},
                                {QStringLiteral("action_items"), list(minutes.actionItems)},
                                {QStringLiteral("updated_at"), nowTimestampText()}},
                    QStringLiteral("meeting_id"))
            .select(QStringLiteral("id"));
    if ((co_await write.rows()).isEmpty())
        throw MeetingsException(QStringLiteral("The minutes could not be saved."));
}

// The minutes rows carry only the meeting's id, so the titles come from a second read and are
// matched in memory. The entries keep the order of the first read, the most recently updated
// first, whatever order the titles arrive in.
QCoro::Task<QList<MinutesEntry>> MeetingsService::fetchRecentMinutes(int limit) const {
    QList<MinutesEntry> entries;
    const std::optional<Context> context = co_await resolveContext();
    if (!context)
        co_return entries;
    const auto query = client()
                           .from(kMinutes)
                           .select()
                           .eq(QStringLiteral("association_id"), context->associationId)
                           .order(QStringLiteral("updated_at"), false)
                           .limit(limit);
    QStringList ids;
    for (const QJsonValue &v : co_await query.rows()) {
        entries << MinutesEntry{models::MeetingMinutes::fromJson(v.toObject()), {}};
        ids << entries.last().minutes.meetingId;
    }
    // Without minutes the read of the titles would have no ids to ask for, so it is skipped.
    if (ids.isEmpty())
        co_return entries;
    const auto titles =
        client().from(kMeetings).select(QStringLiteral("id, title")).in(QStringLiteral("id"), ids);
    QHash<QString, QString> byId;
    for (const QJsonValue &v : co_await titles.rows())
        byId.insert(str(v.toObject(), "id"), str(v.toObject(), "title").trimmed());
    // The entries are changed in place through the reference. A meeting that was not found and one
    // with a blank title both come out as "Untitled meeting".
    for (MinutesEntry &e : entries) {
        e.meetingTitle = byId.value(e.minutes.meetingId);
        if (e.meetingTitle.isEmpty())
            e.meetingTitle = QStringLiteral("Untitled meeting");
    }
    co_return entries;
}

} // namespace kelmar::meetings

/*
 * Reads, creates and announces an association's live meetings through the backend client. The hub,
 * detail and create calls first take an access context, whose association id limits their queries.
 * A meeting's own row and its rows in the side tables are merged into one record, and the access
 * service then decides from that record whether the user may see it. Creation runs in a fixed
 * order: host check, insert, audience tables, activity log, notices. The same audience resolution
 * picks the recipients for both the scheduled and the started notice. These methods are coroutines
 * that use members after suspending, so the service has to outlive the tasks it returns.
 */
#include "features/live_meetings/services/live_meeting_service.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/services/activity_log_service.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "features/live_meetings/services/live_meeting_access_service.h"

namespace kelmar::live_meetings {

using namespace reading;

// Shared by fetchHub and fetchMeeting, so both build records from the same columns; a field the
// record starts to read has to be added here first. The last entry is a PostgREST embed: it
// follows the named foreign key from host_id to users and returns that person as a nested object
// called host_user.
const QString LiveMeetingService::meetingColumns = QStringLiteral(
    "id, association_id, linked_meeting_id, title, description, scheduled_start, scheduled_end, "
    "actual_started_at, actual_ended_at, expected_duration_minutes, timezone, status, host_id, "
    "host_name, host_avatar, provider, provider_room_id, chat_enabled, reactions_enabled, "
    "waiting_room_enabled, approval_required_to_join, watch_only_mode, "
    "allow_participants_to_use_media, attendance_tracking_enabled, participant_policy, "
    "allow_all_members, locked, required_plan, max_participants, host_controls_note, created_at, "
    "updated_at, host_user:users!live_meetings_host_id_fkey(first_name, last_name, avatar_url, "
    "role_slug)");

// A supplied access service is used as it is; the client given here goes into a new one only when
// none was passed. In the initialiser list, client means the parameter, not the method of that
// name. The client and activity pointers are used again on later calls, so those objects must stay
// alive as long as this service.
LiveMeetingService::LiveMeetingService(std::shared_ptr<LiveMeetingAccessService> accessService,
                                       core::BackendClient *client,
                                       NotificationService *notifications,
                                       ActivityLogService *activity)
    : m_access(accessService ? std::move(accessService)
                             : std::make_shared<LiveMeetingAccessService>(client))
    , m_client(client)
    , m_notices(notifications)
    , m_activity(activity) {}

core::BackendClient &LiveMeetingService::client() const {
    // Resolved on each call instead of being stored as a reference at construction.
    return service_support::resolveClient(m_client);
}

ActivityLogService &LiveMeetingService::activityLog() const {
    return m_activity ? *m_activity : ActivityLogService::instance();
}

QCoro::Task<LiveMeetingAccessContext> LiveMeetingService::getAccessContext() const {
    co_return co_await m_access->getAccessContext();
}

// The one visibility test for both the hub list and the single fetch, so given the same context
// and record the two agree. It needs a complete record, with roles, cohosts and selected members
// filled in, which is why callers read the side tables before asking.
bool LiveMeetingService::_isVisibleToContext(const LiveMeetingAccessContext &context,
                                             const LiveMeetingRecord &meeting) {
    return LiveMeetingAccessService::evaluateMeetingAccess(context, meeting).canView;
}

namespace {
// The rows of one of the meeting's lists, grouped by meeting id in reading order.
QHash<QString, QStringList> grouped(const QJsonArray &rows, const QString &column, bool normalise) {
    QHash<QString, QStringList> groups;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        const QString meeting = text(row.value(QStringLiteral("live_meeting_id")));
        // A row without a meeting id belongs to no meeting; kept, it would collect under the empty
        // key.
        if (meeting.isEmpty())
            continue;
        // A missing or non-string value becomes an empty string and is still added, so the length
        // of a group equals the number of rows for that meeting. The hub relies on this when it
        // counts participants: one admitted and one joined row for the same meeting give a group
        // of size 2.
        QString value = row.value(column).toString();
        if (normalise)
            value = value.trimmed().toLower();
        groups[meeting] << value;
    }
    return groups;
}
} // namespace

// Loads the side tables for the whole association rather than per meeting, so the number of
// requests stays at five however many meetings there are. The rows are then matched up in memory
// by meeting id, filtered by visibility and sorted into the hub's lists.
QCoro::Task<LiveMeetingHubData> LiveMeetingService::fetchHub() const {
    const LiveMeetingAccessContext context = co_await m_access->getAccessContext();
    core::BackendClient &backend = client();
    const QString association = context.associationId;
    const QString assocColumn = QStringLiteral("association_id");

    // The meetings and their four side tables are read at once.
    core::PostgrestQuery meetingsRead = backend.from(QStringLiteral("live_meetings"));
    meetingsRead.select(meetingColumns)
        .eq(assocColumn, association)
        .order(QStringLiteral("scheduled_start"), true, false);
    core::PostgrestQuery cohostRead = backend.from(QStringLiteral("live_meeting_cohosts"));
    cohostRead.select(QStringLiteral("live_meeting_id, user_id")).eq(assocColumn, association);
    core::PostgrestQuery roleRead = backend.from(QStringLiteral("live_meeting_audience_roles"));
    roleRead.select(QStringLiteral("live_meeting_id, role_slug")).eq(assocColumn, association);
    core::PostgrestQuery selectedRead =
        backend.from(QStringLiteral("live_meeting_selected_members"));
    selectedRead.select(QStringLiteral("live_meeting_id, member_id")).eq(assocColumn, association);
    core::PostgrestQuery activeRead = backend.from(QStringLiteral("live_meeting_participants"));
    // Only admitted and joined rows are fetched, because this read feeds the active participant
    // count; people in other states, such as waiting, must not raise it.
    activeRead.select(QStringLiteral("live_meeting_id, status"))
        .eq(assocColumn, association)
        .in(QStringLiteral("status"),
            QStringList{QStringLiteral("admitted"), QStringLiteral("joined")});
    // QCoro tasks start running when they are created, so each rows() call below sends its request
    // straight away and the requests overlap. The query objects are locals of this coroutine and
    // therefore stay alive until the reads have finished.
    std::vector<QCoro::Task<QJsonArray>> reads;
    reads.push_back(meetingsRead.rows());
    reads.push_back(cohostRead.rows());
    reads.push_back(roleRead.rows());
    reads.push_back(selectedRead.rows());
    reads.push_back(activeRead.rows());
    auto awaitEveryReadTask = core::awaitEveryRead(std::move(reads));
    const QList<QJsonArray> read = co_await awaitEveryReadTask;
    // Results are picked by position, in the order the reads were pushed above. Adding or moving a
    // read means changing these indexes too, since the five arrays share one type and a mix-up
    // would still compile.
    const QJsonArray &meetingRows = read[0];
    const QJsonArray &cohostRows = read[1];
    const QJsonArray &roleRows = read[2];
    const QJsonArray &selectedRows = read[3];
    const QJsonArray &activeRows = read[4];

    // Only role slugs are trimmed and lowercased, as they are compared as words. Ids keep their
    // stored form, and the status values serve only to be counted.
    const auto cohosts = grouped(cohostRows, QStringLiteral("user_id"), false);
    const auto roles = grouped(roleRows, QStringLiteral("role_slug"), true);
    const auto selected = grouped(selectedRows, QStringLiteral("member_id"), false);
    const auto active = grouped(activeRows, QStringLiteral("status"), false);

    LiveMeetingHubData hub;
    hub.context = context;
    for (const QJsonValue &v : meetingRows) {
        const QJsonObject row = v.toObject();
        const QString id = text(row.value(QStringLiteral("id")));
        // QHash::value returns an empty list for an unknown key, so a meeting with no side rows
        // gets a count of 0 and empty lists without any special case.
        const LiveMeetingRecord meeting =
            LiveMeetingRecord::fromMap(row, int(active.value(id).size()), roles.value(id),
                                       cohosts.value(id), selected.value(id));
        // Hidden meetings are dropped before the sorting below, so they appear in none of the
        // hub's lists.
        if (_isVisibleToContext(context, meeting))
            hub.allMeetings << meeting;
    }
    const QDateTime now = platform::clock().now();
    // A meeting that was never started stays under upcoming for 24 hours after its planned start.
    // At 12:00 on the 10th the limit is 12:00 on the 9th: a start at 12:01 on the 9th is still
    // listed, one at exactly 12:00 is not, because the comparison is strict.
    const QDateTime dueSince = now.addSecs(-86400);
    // Each meeting lands in at most one of the three lists. Those that match no branch, such as a
    // scheduled one past the 24 hours, remain in allMeetings alone. as_const keeps the loop from
    // detaching the shared Qt list.
    for (const LiveMeetingRecord &m : std::as_const(hub.allMeetings)) {
        if (m.status == LiveMeetingStatus::live)
            hub.liveMeetings << m;
        else if ((m.status == LiveMeetingStatus::scheduled ||
                  m.status == LiveMeetingStatus::waiting) &&
                 m.scheduledStart > dueSince)
            hub.upcomingMeetings << m;
        else if (m.status == LiveMeetingStatus::ended)
            hub.endedMeetings << m;
    }
    co_return hub;
}

// Builds one record from the same five sources as the hub, but narrowed to a single meeting, and
// throws instead of returning an empty record. A meeting that doesn't exist, or belongs to another
// association, gives the first message; one that exists but isn't visible to the user gives the
// second.
QCoro::Task<LiveMeetingRecord> LiveMeetingService::fetchMeeting(QString liveMeetingId) const {
    const LiveMeetingAccessContext context = co_await m_access->getAccessContext();
    core::BackendClient &backend = client();
    const QString association = context.associationId;
    const QString assocColumn = QStringLiteral("association_id");
    const QString meetingColumn = QStringLiteral("live_meeting_id");

    // The meeting and its four side tables are read at once.
    core::PostgrestQuery read = backend.from(QStringLiteral("live_meetings"));
    read.select(meetingColumns)
        .eq(assocColumn, association)
        .eq(QStringLiteral("id"), liveMeetingId);
    core::PostgrestQuery cohostRead = backend.from(QStringLiteral("live_meeting_cohosts"));
    cohostRead.select(QStringLiteral("user_id"))
        .eq(assocColumn, association)
        .eq(meetingColumn, liveMeetingId);
    core::PostgrestQuery roleRead = backend.from(QStringLiteral("live_meeting_audience_roles"));
    roleRead.select(QStringLiteral("role_slug"))
        .eq(assocColumn, association)
        .eq(meetingColumn, liveMeetingId);
    core::PostgrestQuery selectedRead =
        backend.from(QStringLiteral("live_meeting_selected_members"));
    selectedRead.select(QStringLiteral("member_id"))
        .eq(assocColumn, association)
        .eq(meetingColumn, liveMeetingId);
    core::PostgrestQuery activeRead = backend.from(QStringLiteral("live_meeting_participants"));
    activeRead.select(QStringLiteral("id"))
        .eq(assocColumn, association)
        .eq(meetingColumn, liveMeetingId)
        .in(QStringLiteral("status"),
            QStringList{QStringLiteral("admitted"), QStringLiteral("joined")});
    // Pushed in the order in which found is indexed below; the two must be changed together.
    std::vector<QCoro::Task<QJsonArray>> reads;
    reads.push_back(read.rows());
    reads.push_back(cohostRead.rows());
    reads.push_back(roleRead.rows());
    reads.push_back(selectedRead.rows());
    reads.push_back(activeRead.rows());
    auto awaitEveryReadTask = core::awaitEveryRead(std::move(reads));
    const QList<QJsonArray> found = co_await awaitEveryReadTask;
    if (found[0].isEmpty())
        throw LiveMeetingException(QStringLiteral(
            "We could not find that live meeting anymore. Please refresh and try again."));
    // A copy, so that a start time can be put into it below before the record is built.
    std::optional<QJsonObject> row = found[0].first().toObject();
    const QJsonArray &cohostRows = found[1];
    const QJsonArray &roleRows = found[2];
    const QJsonArray &selectedRows = found[3];
    const QJsonArray &activeRows = found[4];

    auto list = [](const QJsonArray &rows, const QString &column) {
        QStringList out;
        for (const QJsonValue &v : rows)
            out << v.toObject().value(column).toString();
        return out;
    };
    const QJsonValue started = row->value(QStringLiteral("actual_started_at"));
    // A meeting that is live, or already has a provider room, but carries no start time borrows
    // one from its provider sessions. For example, status live with a null actual_started_at
    // triggers the extra read, while a scheduled meeting with a blank room id skips it. The
    // borrowed time goes only into this copy of the row; nothing is written back.
    if ((started.isUndefined() || started.isNull()) &&
        (row->value(QStringLiteral("status")).toString() == QLatin1String("live") ||
         !row->value(QStringLiteral("provider_room_id")).toString().trimmed().isEmpty())) {
        core::PostgrestQuery sessions =
            backend.from(QStringLiteral("live_meeting_provider_sessions"));
        sessions.select(QStringLiteral("created_at"))
            .eq(assocColumn, association)
            .eq(meetingColumn, liveMeetingId)
            .order(QStringLiteral("created_at"), true)
            .limit(1);
        const QJsonArray first = co_await sessions.rows();
        if (!first.isEmpty()) {
            const QJsonValue created = first.at(0).toObject().value(QStringLiteral("created_at"));
            // With no session row, or one without a creation time, the start simply stays unset.
            if (!created.isUndefined() && !created.isNull())
                row->insert(QStringLiteral("actual_started_at"), created);
        }
    }
    const LiveMeetingRecord meeting = LiveMeetingRecord::fromMap(
        *row, int(activeRows.size()), list(roleRows, QStringLiteral("role_slug")),
        list(cohostRows, QStringLiteral("user_id")),
        list(selectedRows, QStringLiteral("member_id")));
    // Checked only now because the decision can depend on the cohost, role and member lists that
    // were just merged in.
    if (!_isVisibleToContext(context, meeting))
        throw LiveMeetingException(
            QStringLiteral("You do not have access to this live meeting right now."));
    co_return meeting;
}

// Returns the new meeting's id. The row is inserted first because the audience tables, the log
// entry and the notices all refer to that id; the audience is stored before anyone is notified, so
// recipients who open the link find their access already set up.
QCoro::Task<QString> LiveMeetingService::createLiveMeeting(LiveMeetingDraft draft) const {
    const LiveMeetingAccessContext context = co_await m_access->getAccessContext();
    // Comes before any write and is expected to stop the call for users who may not host.
    LiveMeetingAccessService::ensureHostPrivileges(context);
    core::BackendClient &backend = client();
    const QString title = draft.title.trimmed();
    const QString description = draft.description.trimmed();
    // The configured name is compared in trimmed lowercase form, and a mock setting is stored as
    // livekit: " Mock " becomes "livekit", while any other name is stored in its cleaned form.
    QString provider = configuredProvider.trimmed().toLower();
    if (provider == QLatin1String("mock"))
        provider = QStringLiteral("livekit");
    // Taken once so that created_at and updated_at are identical on a new row.
    const QString now = nowTimestampText();
    // A default QJsonValue is JSON null, so absent options are sent as explicit nulls rather than
    // left out. The end is computed from the start: 10:00 with 45 minutes adds 2700 seconds and
    // gives 10:45. The cast to qint64 makes the multiplication 64-bit. Host name and avatar are
    // copied from the current context, so they are a snapshot from the time of creation.
    const QJsonObject values{
        {QStringLiteral("association_id"), context.associationId},
        {QStringLiteral("linked_meeting_id"),
         draft.linkedMeetingId ? QJsonValue(*draft.linkedMeetingId) : QJsonValue()},
        {QStringLiteral("title"), title},
        {QStringLiteral("description"),
         description.isEmpty() ? QJsonValue() : QJsonValue(description)},
        {QStringLiteral("scheduled_start"), localTimestampText(draft.scheduledStart)},
        {QStringLiteral("scheduled_end"),
         localTimestampText(draft.scheduledStart.addSecs(qint64(draft.durationMinutes) * 60))},
        {QStringLiteral("expected_duration_minutes"), draft.durationMinutes},
        {QStringLiteral("timezone"), draft.timeZoneId},
        {QStringLiteral("status"), QStringLiteral("scheduled")},
        {QStringLiteral("host_id"), context.userId},
        {QStringLiteral("host_name"), context.displayName},
        {QStringLiteral("host_avatar"),
         context.avatarUrl ? QJsonValue(*context.avatarUrl) : QJsonValue()},
        {QStringLiteral("provider"), provider},
        {QStringLiteral("chat_enabled"), draft.chatEnabled},
        {QStringLiteral("waiting_room_enabled"), draft.waitingRoomEnabled},
        {QStringLiteral("approval_required_to_join"), draft.approvalRequiredToJoin},
        {QStringLiteral("watch_only_mode"), draft.watchOnlyMode},
        {QStringLiteral("allow_participants_to_use_media"), draft.allowParticipantsToUseMedia},
        {QStringLiteral("attendance_tracking_enabled"), draft.attendanceTrackingEnabled},
        {QStringLiteral("allow_all_members"), draft.allowAllMembers},
        {QStringLiteral("reactions_enabled"), false},
        {QStringLiteral("participant_policy"), storedText(draft.participantPolicy)},
        {QStringLiteral("locked"), false},
        {QStringLiteral("required_plan"), QJsonValue()},
        {QStringLiteral("max_participants"), draft.maxParticipants},
        {QStringLiteral("created_at"), now},
        {QStringLiteral("updated_at"), now}};
    core::PostgrestQuery insert = backend.from(QStringLiteral("live_meetings"));
    // The select makes the insert return the generated id, which the steps below need.
    insert.insert(values).select(QStringLiteral("id"));
    const QJsonObject created = co_await insert.single();
    const QString id = created.value(QStringLiteral("id")).toString();

    co_await _syncAudienceConfiguration(context.associationId, draft.audienceRoles, draft.cohostIds,
                                        id, draft.selectedMemberIds);
    ActivityLogOptions options;
    options.entityName = title;
    options.userAvatar = context.avatarUrl;
    options.metadata =
        QJsonObject{{QStringLiteral("linked_meeting_id"),
                     draft.linkedMeetingId ? QJsonValue(*draft.linkedMeetingId) : QJsonValue()},
                    {QStringLiteral("participant_policy"), storedText(draft.participantPolicy)},
                    {QStringLiteral("watch_only_mode"), draft.watchOnlyMode}};
    auto logActivityTask = activityLog().logActivity(
        QStringLiteral("create"), context.associationId,
        context.displayName + QStringLiteral(" scheduled a live meeting for Kelmar attendees."), id,
        QStringLiteral("live_meeting"), QStringLiteral("meeting"), context.userId,
        context.displayName, options);
    co_await logActivityTask;
    co_await _notifyInitialAudience(draft.audienceRoles, context, id, draft.participantPolicy,
                                    draft.selectedMemberIds, title);
    co_return id;
}

// Makes the three audience tables match the given lists by deleting the meeting's rows and
// inserting the new ones, one table after another. Calling it again therefore replaces the
// audience instead of adding to it. The first two list parameters have the same type, so swapping
// roles and cohosts would compile unnoticed.
QCoro::Task<> LiveMeetingService::_syncAudienceConfiguration(QString associationId,
                                                             QStringList audienceRoles,
                                                             QStringList cohostIds,
                                                             QString liveMeetingId,
                                                             QStringList selectedMemberIds) const {
    core::BackendClient &backend = client();
    struct Part {
        QString table;
        QString column;
        QStringList values;
    };
    QStringList roles;
    // Stored in the same trimmed lowercase form in which the hub reads them and user roles are
    // compared.
    for (const QString &r : audienceRoles)
        roles << r.trimmed().toLower();
    const QList<Part> parts{
        {QStringLiteral("live_meeting_cohosts"), QStringLiteral("user_id"), cohostIds},
        {QStringLiteral("live_meeting_selected_members"), QStringLiteral("member_id"),
         selectedMemberIds},
        {QStringLiteral("live_meeting_audience_roles"), QStringLiteral("role_slug"), roles}};
    for (const Part &part : parts) {
        core::PostgrestQuery clear = backend.from(part.table);
        // Both filters matter: without the meeting id this would clear the table for the whole
        // association.
        clear.delete_()
            .eq(QStringLiteral("association_id"), associationId)
            .eq(QStringLiteral("live_meeting_id"), liveMeetingId);
        co_await clear.execute();
        // An empty list means "none": the old rows are already gone and there is nothing to
        // insert.
        if (part.values.isEmpty())
            continue;
        QJsonArray rows;
        for (const QString &value : part.values)
            rows.append(QJsonObject{{QStringLiteral("association_id"), associationId},
                                    {QStringLiteral("live_meeting_id"), liveMeetingId},
                                    {part.column, value}});
        core::PostgrestQuery insert = backend.from(part.table);
        insert.insert(rows);
        co_await insert.execute();
    }
}

// Turns an audience policy into user ids without repeats. Policies based on a fixed list are
// answered from selectedMemberIds with no database read; the others go through the association's
// users and filter them.
QCoro::Task<QStringList> LiveMeetingService::_resolveAudienceUserIds(
    QStringList audienceRoles, LiveMeetingAccessContext context, LiveMeetingAudiencePolicy policy,
    QStringList selectedMemberIds) const {
    if (policy == LiveMeetingAudiencePolicy::selectedMembers ||
        policy == LiveMeetingAudiencePolicy::linkedMeetingParticipants) {
        // Keeps the first occurrence and the given order: a, b, a becomes a, b. Whether these
        // users are active isn't checked on this path.
        QStringList ids;
        for (const QString &id : selectedMemberIds)
            if (!ids.contains(id))
                ids << id;
        co_return ids;
    }
    core::PostgrestQuery read = client().from(QStringLiteral("users"));
    read.select(QStringLiteral("id, role_slug, is_active"))
        .eq(QStringLiteral("association_id"), context.associationId);
    const QJsonArray rows = co_await read.rows();
    QStringList ids;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        const QJsonValue active = row.value(QStringLiteral("is_active"));
        // Only an explicit false excludes a user; a null or missing flag counts as active.
        if (active.isBool() && !active.toBool())
            continue;
        const QString role = row.value(QStringLiteral("role_slug")).toString().trimmed().toLower();
        // Executives are recognised by the shared host role test, and selected roles by exact
        // match with the list. With "treasurer" in the list, a user stored as " Treasurer " is
        // kept, since the role was cleaned above, and a "member" is not. Any remaining policy
        // keeps everyone who is active.
        const bool keep = policy == LiveMeetingAudiencePolicy::executivesOnly ? isHostRole(role)
                          : policy == LiveMeetingAudiencePolicy::selectedRoles
                              ? audienceRoles.contains(role)
                              : true;
        const QString id = text(row.value(QStringLiteral("id")));
        if (keep && !ids.contains(id))
            ids << id;
    }
    co_return ids;
}

QCoro::Task<> LiveMeetingService::_notifyInitialAudience(
    QStringList audienceRoles, LiveMeetingAccessContext context, QString liveMeetingId,
    LiveMeetingAudiencePolicy policy, QStringList selectedMemberIds, QString title) const {
    // Uses the values from the draft, so the new meeting doesn't have to be read back.
    const QStringList recipients =
        co_await _resolveAudienceUserIds(audienceRoles, context, policy, selectedMemberIds);
    const QJsonObject data{{QStringLiteral("live_meeting_id"), liveMeetingId}};
    auto notifyUsersTask = m_notices.notifyUsers(
        QStringLiteral("/live-meetings/") + liveMeetingId, context, data,
        context.displayName + QStringLiteral(" scheduled \"") + title +
            QStringLiteral("\" in Kelmar. Check the live meetings hub for the room, reminders, and "
                           "access details."),
        QStringLiteral("Live meeting scheduled"), recipients);
    co_await notifyUsersTask;
}

// Reads the meeting again, so the recipients follow the audience as stored now, not as it was at
// creation. fetchMeeting takes its own access context and throws if that user can't see the
// meeting, in which case no notice goes out; the context passed in supplies the sender and the
// association.
QCoro::Task<> LiveMeetingService::notifyMeetingStarted(LiveMeetingAccessContext context,
                                                       QString liveMeetingId) const {
    const LiveMeetingRecord meeting = co_await fetchMeeting(liveMeetingId);
    QStringList recipients = co_await _resolveAudienceUserIds(
        meeting.audienceRoles, context, meeting.participantPolicy, meeting.selectedMemberIds);
    // The person who started the meeting needs no notice about it.
    recipients.removeAll(context.userId);
    const QJsonObject data{{QStringLiteral("live_meeting_id"), liveMeetingId},
                           {QStringLiteral("status"), QStringLiteral("live")}};
    auto notifyUsersTask = m_notices.notifyUsers(
        QStringLiteral("/live-meetings/") + liveMeetingId, context, data,
        context.displayName + QStringLiteral(" started \"") + meeting.title +
            QStringLiteral("\". You can join from the live meetings hub now."),
        QStringLiteral("Live meeting started"), recipients);
    co_await notifyUsersTask;
}

// Gives one map per active member with the keys id, name, email and role. Unlike the recipient
// lookup, the filter on is_active runs in the database and requires true, so users with a null
// flag are left out here.
QCoro::Task<QList<QHash<QString, QString>>>
LiveMeetingService::fetchSelectableAudienceMembers() const {
    const LiveMeetingAccessContext context = co_await m_access->getAccessContext();
    core::PostgrestQuery read = client().from(QStringLiteral("users"));
    read.select(QStringLiteral("id, first_name, last_name, email, role_slug, is_active"))
        .eq(QStringLiteral("association_id"), context.associationId)
        .eq(QStringLiteral("is_active"), true)
        .order(QStringLiteral("first_name"), false);
    const QJsonArray rows = co_await read.rows();
    QList<QHash<QString, QString>> members;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        const QString email = row.value(QStringLiteral("email")).toString().trimmed();
        QString name = joinName(row.value(QStringLiteral("first_name")),
                                row.value(QStringLiteral("last_name")), email);
        const QJsonValue role = row.value(QStringLiteral("role_slug"));
        members << QHash<QString, QString>{
            {QStringLiteral("id"), text(row.value(QStringLiteral("id")))},
            {QStringLiteral("name"), name},
            {QStringLiteral("email"), email},
            {QStringLiteral("role"),
             role.isString() ? role.toString().trimmed().toLower() : QStringLiteral("member")}};
    }
    co_return members;
}

// Offers up to 100 meetings that aren't cancelled as candidates for linking. Just seven columns
// are read, so the other fields of each record are fixed display values, and the records shouldn't
// be treated as complete or saved back.
QCoro::Task<QList<meetings::MeetingRecord>> LiveMeetingService::fetchLinkableMeetings() const {
    const LiveMeetingAccessContext context = co_await m_access->getAccessContext();
    core::PostgrestQuery read = client().from(QStringLiteral("meetings"));
    read.select(QStringLiteral("id, association_id, title, start_at, end_at, status, timezone"))
        .eq(QStringLiteral("association_id"), context.associationId)
        .neq(QStringLiteral("status"), QStringLiteral("cancelled"))
        .order(QStringLiteral("start_at"), true)
        .limit(100);
    const QJsonArray rows = co_await read.rows();
    QList<meetings::MeetingRecord> out;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        meetings::MeetingRecord m;
        m.id = text(row.value(QStringLiteral("id")));
        m.associationId = text(row.value(QStringLiteral("association_id")));
        const QJsonValue title = row.value(QStringLiteral("title"));
        m.title = title.isString() ? title.toString() : QStringLiteral("Meeting");
        const QString status = row.value(QStringLiteral("status")).toString();
        // The default for a status that matches no known name. The match is exact: "completed" is
        // recognised, while an unknown word or a missing status leaves the meeting as upcoming.
        m.status = meetings::MeetingStatus::upcoming;
        for (auto s : {meetings::MeetingStatus::draft, meetings::MeetingStatus::upcoming,
                       meetings::MeetingStatus::live, meetings::MeetingStatus::completed,
                       meetings::MeetingStatus::cancelled})
            if (meetings::statusName(s) == status)
                m.status = s;
        // A missing start falls back to the current time.
        m.startAt = time(row.value(QStringLiteral("start_at"))).value_or(platform::clock().now());
        // Depends on the start set just above: with a start at 14:00 and no end, the end becomes
        // 15:00.
        m.endAt = time(row.value(QStringLiteral("end_at"))).value_or(m.startAt.addSecs(3600));
        const QJsonValue zone = row.value(QStringLiteral("timezone"));
        m.timezone = zone.isString() ? zone.toString() : QStringLiteral("UTC");
        // From here on the values are the same for each record and don't come from the row.
        m.category = meetings::MeetingCategory::generalMeeting;
        m.venueType = meetings::MeetingVenueType::virtual_;
        m.visibility = meetings::MeetingVisibility::allMembers;
        m.priority = meetings::MeetingPriority::normal;
        m.hostName = QStringLiteral("Association schedule");
        m.hostRoleLabel = QStringLiteral("Meeting link");
        m.venueName = QStringLiteral("Linked meeting");
        m.location =
            QStringLiteral("Open this scheduled meeting to create or manage a live session.");
        m.colorStart = QStringLiteral("#7C3AED");
        m.colorEnd = QStringLiteral("#C4A1FF");
        m.rsvpRequired = false;
        m.guestsAllowed = false;
        m.reminderType = meetings::MeetingReminderType::instantly;
        m.repeatType = meetings::MeetingRepeatType::none;
        m.minutes = meetings::models::MeetingMinutes{};
        out << m;
    }
    co_return out;
}

} // namespace kelmar::live_meetings

/*
 * Runs a live room from start to end: joining, waiting, moderating, chatting, leaving and closing.
 * Most operations read the caller's context and a fresh room snapshot, check rights against that
 * snapshot, ask the video provider if it is involved, and then write the result to the tables.
 * Nothing is cached here, so each operation judges by the rows as they were a moment earlier. The
 * writes are separate requests without a transaction, which makes their order important. Leaving
 * and ending read the snapshot again afterwards, so that attendance is derived from the updated
 * rows.
 */
#include "features/live_meetings/services/live_meeting_room_service.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/services/activity_log_service.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "features/live_meetings/services/live_meeting_access_service.h"
#include "features/live_meetings/services/live_meeting_service.h"

namespace kelmar::live_meetings {

namespace {

const QString kAssociation = QStringLiteral("association_id");
const QString kMeeting = QStringLiteral("live_meeting_id");
const QString kParticipants = QStringLiteral("live_meeting_participants");
const QString kWaiting = QStringLiteral("live_meeting_waiting_room");

// UTC text with milliseconds, used for the start stamps of a meeting; endMeetingForEveryone
// formats its end stamp in the same way.
QString utcNowText() {
    return platform::clock().now().toUTC().toString(Qt::ISODateWithMs);
}

// A default QJsonValue is null, so an absent value is sent as an explicit null and clears the
// column. An undefined value would drop the key from the object and leave an old value in place.
QJsonValue optional(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

// The snapshot's participant row `id`, which a moderator acts on.
LiveMeetingParticipant participantOf(const LiveMeetingRoomData &room, const QString &id) {
    // The search stays within the snapshot of one meeting, so an id belonging to another meeting
    // is not found and ends in the exception below.
    for (const LiveMeetingParticipant &p : room.participants)
        if (p.id == id)
            return p;
    throw LiveMeetingException(
        QStringLiteral("That participant is no longer in this live meeting."));
}

// The row a moderator mutes or removes: anyone's but the host's, which only the host changes.
LiveMeetingParticipant moderatedParticipant(const LiveMeetingAccessContext &context,
                                            const LiveMeetingRoomData &room, const QString &id) {
    LiveMeetingParticipant target = participantOf(room, id);
    // The host may act on their own row, and co-hosts may act on each other. removeParticipant
    // adds its own test against removing oneself, so together the two keep the host's row from
    // being removed by anyone.
    if (target.userId == room.meeting.hostId && context.userId != room.meeting.hostId)
        throw LiveMeetingException(QStringLiteral("Co-hosts cannot mute or remove the host."));
    return target;
}

// Goes by user id alone: a leadership role does not make someone a moderator of a meeting they
// neither host nor co-host.
bool isHostOrCohost(const LiveMeetingAccessContext &context, const LiveMeetingRecord &meeting) {
    return context.userId == meeting.hostId || meeting.cohostIds.contains(context.userId);
}

} // namespace

// Each missing service is derived from the other, so that both work over the same access service:
// given only a meeting service, its access service is shared; given only an access service, the
// meeting service is built over it. The member order matters, since m_meetings reads m_access and
// m_bridge reads m_meetings, and members are initialised in the order of their declaration.
LiveMeetingRoomService::LiveMeetingRoomService(
    std::shared_ptr<LiveMeetingAccessService> accessService,
    std::shared_ptr<LiveMeetingService> meetingService)
    : m_access(accessService ? std::move(accessService)
                             : (meetingService ? meetingService->sharedAccessService()
                                               : std::make_shared<LiveMeetingAccessService>()))
    , m_meetings(meetingService ? std::move(meetingService)
                                : std::make_shared<LiveMeetingService>(m_access))
    , m_bridge(m_meetings->clientOverride()) {}

// The meeting service holds the only client override; queries, provider adapters and the
// attendance bridge take it from there, so they talk to the same backend.
core::BackendClient *LiveMeetingRoomService::clientOverride() const {
    return m_meetings->clientOverride();
}

core::BackendClient &LiveMeetingRoomService::client() const {
    return service_support::resolveClient(clientOverride());
}

std::unique_ptr<LiveMeetingProviderAdapter>
LiveMeetingRoomService::adapterFor(const LiveMeetingRecord &meeting) const {
    return m_registry.resolve(meeting.provider, clientOverride());
}

// Below an hour the label shows minutes and seconds, from an hour on hours and minutes: 125
// seconds give "2m 5s", 3600 give "1h 0m" and 3725 give "1h 2m", with the rest dropped. An end
// before the start counts as zero instead of giving negative numbers.
QString LiveMeetingRoomService::_durationLabel(const std::optional<QDateTime> &start,
                                               const QDateTime &end) {
    if (!start)
        return QStringLiteral("0m 0s");
    const qint64 seconds = std::max<qint64>(0, start->toUTC().secsTo(end.toUTC()));
    if (seconds < 3600)
        return QStringLiteral("%1m %2s").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1h %2m").arg(seconds / 3600).arg((seconds % 3600) / 60);
}

// Builds the snapshot that the other operations judge by. The reads run one after another, so rows
// may change between them and the lists need not show exactly the same instant. An error in any
// read passes through and no partial snapshot is returned.
QCoro::Task<LiveMeetingRoomData> LiveMeetingRoomService::fetchRoomData(QString meetingId) const {
    const LiveMeetingAccessContext context = co_await m_access->getAccessContext();
    const LiveMeetingRecord meeting = co_await m_meetings->fetchMeeting(meetingId);
    const LiveMeetingAccessDecision decision =
        LiveMeetingAccessService::evaluateMeetingAccess(context, meeting);
    core::BackendClient &backend = client();

    core::PostgrestQuery people = backend.from(kParticipants);
    // The name after "users!" tells PostgREST which foreign key to follow for the embedded user,
    // which keeps the join unambiguous when a table refers to users more than once.
    people
        .select(QStringLiteral("*, user:users!live_meeting_participants_user_id_fkey(first_name, "
                               "last_name, email, avatar_url)"))
        .eq(kAssociation, context.associationId)
        .eq(kMeeting, meetingId)
        .order(QStringLiteral("joined_at"), false, false);
    const QJsonArray peopleRows = co_await people.rows();
    core::PostgrestQuery waiting = backend.from(kWaiting);
    // Only pending requests are listed, so a request leaves the moderators' list as soon as it is
    // admitted or rejected.
    waiting
        .select(QStringLiteral("*, user:users!live_meeting_waiting_room_user_id_fkey(first_name, "
                               "last_name, email, avatar_url)"))
        .eq(kAssociation, context.associationId)
        .eq(kMeeting, meetingId)
        .eq(QStringLiteral("status"), QStringLiteral("pending"))
        .order(QStringLiteral("requested_at"), false);
    const QJsonArray waitingRows = co_await waiting.rows();
    core::PostgrestQuery chat = backend.from(QStringLiteral("live_meeting_chat_messages"));
    chat.select(QStringLiteral("*, user:users!live_meeting_chat_messages_user_id_fkey(first_name, "
                               "last_name, avatar_url)"))
        .eq(kAssociation, context.associationId)
        .eq(kMeeting, meetingId)
        .order(QStringLiteral("created_at"), false);
    const QJsonArray chatRows = co_await chat.rows();

    LiveMeetingRoomData room;
    room.context = context;
    room.meeting = meeting;
    for (const QJsonValue &v : peopleRows)
        room.participants << LiveMeetingParticipant::fromMap(v.toObject());
    for (const QJsonValue &v : waitingRows)
        room.waitingParticipants << LiveMeetingWaitingParticipant::fromMap(v.toObject());
    for (const QJsonValue &v : chatRows)
        room.chatMessages << LiveMeetingChatMessage::fromMap(v.toObject());
    // Finds the caller's own row; selfParticipant stays empty for someone who has not entered this
    // meeting, and joinMeeting and leaveMeeting rely on that. The const view keeps the loop from
    // detaching the list.
    for (const LiveMeetingParticipant &p : std::as_const(room.participants))
        if (p.userId == context.userId) {
            room.selfParticipant = p;
            break;
        }
    // Moderation follows the host and co-host ids, while media follows the access decision; the
    // moderating operations below test this flag instead of working it out again.
    room.canModerate = isHostOrCohost(context, meeting);
    room.canUseMedia = decision.canUseMedia;
    room.providerReady = !meeting.providerRoomId.isEmpty();
    room.statusMessage =
        room.providerReady
            ? QStringLiteral("Kelmar session is ready.")
            : QStringLiteral("This live room is preparing its secure Kelmar session.");
    co_return room;
}

// The provider's room comes first and the status second: if createRoom throws, the meeting is not
// marked live and nobody is notified. The order of the later steps is as deliberate, since members
// should hear of the start only once the row says live.
QCoro::Task<> LiveMeetingRoomService::startMeeting(QString meetingId) const {
    const LiveMeetingAccessContext context = co_await m_access->getAccessContext();
    const LiveMeetingRecord meeting = co_await m_meetings->fetchMeeting(meetingId);
    if (!isHostOrCohost(context, meeting))
        throw LiveMeetingException(
            QStringLiteral("Only the host or a co-host can start this live meeting."));
    // Held in a local for the whole coroutine, because the adapter has to outlive the awaited
    // createRoom call.
    const std::unique_ptr<LiveMeetingProviderAdapter> adapter = adapterFor(meeting);
    // Taken once, before the room is requested, so the start time and the created and updated
    // stamps agree, and time spent waiting for the provider counts as part of the meeting.
    const QString now = utcNowText();
    const LiveMeetingProviderSession session = co_await adapter->createRoom(context, meeting);
    core::BackendClient &backend = client();

    // the room function has recorded the meeting's room; it is the server's to write
    core::PostgrestQuery update = backend.from(QStringLiteral("live_meetings"));
    update
        .update(QJsonObject{{QStringLiteral("status"), QStringLiteral("live")},
                            {QStringLiteral("actual_started_at"), now},
                            {QStringLiteral("updated_at"), now}})
        .eq(kAssociation, context.associationId)
        .eq(QStringLiteral("id"), meetingId);
    co_await update.execute();
    core::PostgrestQuery record = backend.from(QStringLiteral("live_meeting_provider_sessions"));
    // Keeps a record of the provider session for this start. The token column is written as null,
    // so the token in the session object does not end up in this table; the metadata holds just
    // the message, address and identity.
    record.insert(QJsonObject{
        {kAssociation, context.associationId},
        {kMeeting, meetingId},
        {QStringLiteral("provider"), storedText(meeting.provider)},
        {QStringLiteral("provider_room_id"), session.providerRoomId},
        {QStringLiteral("provider_token"), QJsonValue()},
        {QStringLiteral("status"), storedText(session.connectionState)},
        {QStringLiteral("metadata"),
         QJsonObject{{QStringLiteral("status_message"), session.statusMessage},
                     {QStringLiteral("server_url"), session.serverUrl},
                     {QStringLiteral("participant_identity"), session.participantIdentity}}},
        {QStringLiteral("created_by"), context.userId},
        {QStringLiteral("created_at"), now},
        {QStringLiteral("updated_at"), now}});
    co_await record.execute();
    co_await m_meetings->notifyMeetingStarted(context, meetingId);
    ActivityLogOptions options;
    options.entityName = meeting.title;
    options.userAvatar = context.avatarUrl;
    auto logActivityTask = m_meetings->activityLog().logActivity(
        QStringLiteral("start"), context.associationId,
        context.displayName + QStringLiteral(" started a live meeting: ") + meeting.title +
            QLatin1Char('.'),
        meetingId, QStringLiteral("live_meeting"), QStringLiteral("meeting"), context.userId,
        context.displayName, options);
    co_await logActivityTask;
}

// Goes through the refusals first, then writes the participant row, asks the provider for a
// session, stores the identity it returned and finally clears any waiting request. The returned
// session is what the caller connects with.
QCoro::Task<LiveMeetingProviderSession>
LiveMeetingRoomService::joinMeeting(QString meetingId) const {
    const LiveMeetingAccessContext context = co_await m_access->getAccessContext();
    const LiveMeetingRoomData room = co_await fetchRoomData(meetingId);
    const LiveMeetingRecord &meeting = room.meeting;
    const LiveMeetingAccessDecision decision =
        LiveMeetingAccessService::evaluateMeetingAccess(context, meeting);
    // Waiting and live meetings can be entered; the other states each throw. There is no default
    // branch, so a compiler can warn when a new status is added without a decision here.
    switch (meeting.status) {
    case LiveMeetingStatus::ended:
    case LiveMeetingStatus::cancelled:
        throw LiveMeetingException(QStringLiteral("This live meeting has already ended."));
    case LiveMeetingStatus::scheduled:
        throw LiveMeetingException(QStringLiteral("This live meeting has not started yet."));
    case LiveMeetingStatus::waiting:
    case LiveMeetingStatus::live:
        break;
    }
    const std::optional<LiveMeetingParticipant> &self = room.selfParticipant;
    // Must come before the upsert further down, which sets the status to "joined" and would
    // otherwise undo a removal when the person tries again.
    if (self && (self->status == LiveMeetingParticipantStatus::removed ||
                 self->status == LiveMeetingParticipantStatus::rejected))
        throw LiveMeetingException(
            QStringLiteral("You no longer have access to this live meeting."));
    // The lock also applies to members who were in the room before and are coming back; only the
    // host and co-hosts pass it.
    if (meeting.locked && !isHostOrCohost(context, meeting))
        throw LiveMeetingException(QStringLiteral(
            "The host has locked this live meeting. Ask a host to unlock it to join."));

    core::BackendClient &backend = client();
    // This is how an admitted member gets through: admitWaitingParticipant sets the row to
    // "admitted", and the next joinMeeting call sees that here and skips the waiting room.
    const bool inRoom = self && (self->status == LiveMeetingParticipantStatus::admitted ||
                                 self->status == LiveMeetingParticipantStatus::joined);
    const QString mode =
        decision.canUseMedia ? QStringLiteral("interactive") : QStringLiteral("watch_only");
    if (decision.requiresApproval && decision.role == LiveMeetingParticipantRole::viewer &&
        meeting.waitingRoomEnabled && !inRoom) {
        const QString now = nowTimestampText();
        core::PostgrestQuery request = backend.from(kWaiting);
        request.upsert(QJsonObject{{kAssociation, context.associationId},
                                   {kMeeting, meetingId},
                                   {QStringLiteral("user_id"), context.userId},
                                   {QStringLiteral("user_name"), context.displayName},
                                   {QStringLiteral("user_email"), context.email},
                                   {QStringLiteral("user_avatar"), optional(context.avatarUrl)},
                                   {QStringLiteral("requested_at"), now},
                                   {QStringLiteral("status"), QStringLiteral("pending")},
                                   {QStringLiteral("requested_mode"), mode},
                                   {QStringLiteral("updated_at"), now}});
        co_await request.execute();
        // Thrown after the request has been saved, so here the exception tells the caller to wait
        // rather than that something failed. No participant row has been written and no token
        // requested at this point.
        throw LiveMeetingException(
            QStringLiteral("The host needs to admit you first. Stay on this page and the room "
                           "will update when you are admitted."));
    }

    const QString now = nowTimestampText();
    core::PostgrestQuery enter = backend.from(kParticipants);
    // The conflict target gives one row per meeting and user, so a rejoin updates the old row.
    // Columns not named here keep their values, among them muted_by_host and total_watch_seconds.
    // Resetting joined_at starts a new visit, which leaveMeeting later measures and adds to the
    // total.
    enter.upsert(QJsonObject{{kAssociation, context.associationId},
                             {kMeeting, meetingId},
                             {QStringLiteral("user_id"), context.userId},
                             {QStringLiteral("user_name"), context.displayName},
                             {QStringLiteral("user_email"), context.email},
                             {QStringLiteral("user_avatar"), optional(context.avatarUrl)},
                             {QStringLiteral("role"), storedText(decision.role)},
                             {QStringLiteral("status"), QStringLiteral("joined")},
                             {QStringLiteral("participation_mode"), mode},
                             {QStringLiteral("can_use_media"), decision.canUseMedia},
                             {QStringLiteral("camera_enabled"), false},
                             {QStringLiteral("mic_enabled"), false},
                             // a host's mute outlasts a rejoin: only moderators lift it
                             {QStringLiteral("raised_hand"), false},
                             {QStringLiteral("connection_state"), QStringLiteral("connecting")},
                             {QStringLiteral("joined_at"), now},
                             {QStringLiteral("last_seen_at"), now},
                             {QStringLiteral("left_at"), QJsonValue()},
                             {QStringLiteral("removed_reason"), QString()},
                             {QStringLiteral("provider_participant_id"), QString()},
                             {QStringLiteral("updated_at"), now}},
                 QStringLiteral("live_meeting_id,user_id"));
    co_await enter.execute();
    // The token is requested only after the row is saved. Until the session arrives, the row shows
    // "connecting" and has no provider identity.
    const std::unique_ptr<LiveMeetingProviderAdapter> adapter = adapterFor(meeting);
    const LiveMeetingProviderSession session =
        co_await adapter->generateJoinSession(context, meeting);
    core::PostgrestQuery connected = backend.from(kParticipants);
    // Stores the identity the provider knows this user by. Moderators' mute and remove calls
    // target it, and fall back on the default identity while it is empty.
    connected
        .update(
            QJsonObject{{QStringLiteral("connection_state"), storedText(session.connectionState)},
                        {QStringLiteral("provider_participant_id"), session.participantIdentity},
                        {QStringLiteral("updated_at"), nowTimestampText()}})
        .eq(kAssociation, context.associationId)
        .eq(kMeeting, meetingId)
        .eq(QStringLiteral("user_id"), context.userId);
    co_await connected.execute();
    core::PostgrestQuery clear = backend.from(kWaiting);
    // Removes the caller's request whatever its status, so a finished wait does not linger. It
    // comes last, so a failed session request leaves the waiting row as it was.
    clear.delete_()
        .eq(kAssociation, context.associationId)
        .eq(kMeeting, meetingId)
        .eq(QStringLiteral("user_id"), context.userId);
    co_await clear.execute();
    co_return session;
}

// Admission does not connect anyone. It prepares a participant row with the status "admitted", and
// the member enters with their own next joinMeeting call, which also writes the role and media
// rights anew from the access decision.
QCoro::Task<>
LiveMeetingRoomService::admitWaitingParticipant(QString meetingId,
                                                LiveMeetingWaitingParticipant waiting) const {
    const LiveMeetingAccessContext context = co_await m_access->getAccessContext();
    const LiveMeetingRoomData room = co_await fetchRoomData(meetingId);
    if (!room.canModerate)
        throw LiveMeetingException(
            QStringLiteral("Only hosts and co-hosts can admit waiting members."));
    core::BackendClient &backend = client();
    core::PostgrestQuery mark = backend.from(kWaiting);
    mark.update(QJsonObject{{QStringLiteral("status"), QStringLiteral("admitted")},
                            {QStringLiteral("updated_at"), nowTimestampText()}})
        .eq(QStringLiteral("id"), waiting.id);
    co_await mark.execute();
    // Any requested mode other than watch-only is treated as interactive and gets media rights.
    const bool watchOnly = waiting.requestedMode == LiveMeetingParticipationMode::watchOnly;
    core::PostgrestQuery admit = backend.from(kParticipants);
    // Shares the conflict target of joinMeeting, so both work on the same row. Unlike a rejoin, an
    // admission sets muted_by_host to false and so lifts an earlier mute. joined_at is not among
    // the values, because the visit starts only when the member joins.
    admit.upsert(
        QJsonObject{{kAssociation, context.associationId},
                    {kMeeting, meetingId},
                    {QStringLiteral("user_id"), waiting.userId},
                    {QStringLiteral("user_name"), waiting.displayName},
                    {QStringLiteral("user_email"), waiting.email},
                    {QStringLiteral("user_avatar"), optional(waiting.avatarUrl)},
                    {QStringLiteral("role"), QStringLiteral("viewer")},
                    {QStringLiteral("status"), QStringLiteral("admitted")},
                    {QStringLiteral("participation_mode"),
                     watchOnly ? QStringLiteral("watch_only") : QStringLiteral("interactive")},
                    {QStringLiteral("can_use_media"), !watchOnly},
                    {QStringLiteral("camera_enabled"), false},
                    {QStringLiteral("mic_enabled"), false},
                    {QStringLiteral("muted_by_host"), false},
                    {QStringLiteral("raised_hand"), false},
                    {QStringLiteral("connection_state"), QStringLiteral("connecting")},
                    {QStringLiteral("updated_at"), nowTimestampText()}},
        QStringLiteral("live_meeting_id,user_id"));
    co_await admit.execute();
}

QCoro::Task<>
LiveMeetingRoomService::rejectWaitingParticipant(QString meetingId,
                                                 LiveMeetingWaitingParticipant waiting) const {
    const LiveMeetingRoomData room = co_await fetchRoomData(meetingId);
    if (!room.canModerate)
        throw LiveMeetingException(
            QStringLiteral("Only hosts and co-hosts can reject waiting members."));
    core::PostgrestQuery mark = client().from(kWaiting);
    // The decision is recorded on the request alone. No longer pending, it drops out of the
    // waiting list on the next snapshot.
    mark.update(QJsonObject{{QStringLiteral("status"), QStringLiteral("rejected")},
                            {QStringLiteral("updated_at"), nowTimestampText()}})
        .eq(QStringLiteral("id"), waiting.id);
    co_await mark.execute();
}

// The provider is asked before the row is changed, so if it refuses, the exception leaves the
// stored state as it was and the screens do not show a mute that never happened.
QCoro::Task<> LiveMeetingRoomService::muteParticipant(QString meetingId, bool muted,
                                                      QString participantId) const {
    const LiveMeetingAccessContext context = co_await m_access->getAccessContext();
    const LiveMeetingRoomData room = co_await fetchRoomData(meetingId);
    if (!room.canModerate)
        throw LiveMeetingException(
            QStringLiteral("Only hosts and co-hosts can mute participants."));
    const LiveMeetingParticipant target = moderatedParticipant(context, room, participantId);
    const std::unique_ptr<LiveMeetingProviderAdapter> adapter = adapterFor(room.meeting);
    co_await adapter->muteParticipant(room.meeting, muted, target);
    core::PostgrestQuery update = client().from(kParticipants);
    // Muting also stores the microphone as off, while unmuting writes back the value from the
    // snapshot. A participant muted with the microphone on thus goes to false, and after the
    // unmute it is still false until they turn it on themselves.
    update
        .update(QJsonObject{{QStringLiteral("muted_by_host"), muted},
                            {QStringLiteral("mic_enabled"), muted ? false : target.micEnabled},
                            {QStringLiteral("updated_at"), nowTimestampText()}})
        .eq(kAssociation, context.associationId)
        .eq(QStringLiteral("id"), participantId);
    co_await update.execute();
}

QCoro::Task<> LiveMeetingRoomService::removeParticipant(QString meetingId,
                                                        QString participantId) const {
    const LiveMeetingAccessContext context = co_await m_access->getAccessContext();
    const LiveMeetingRoomData room = co_await fetchRoomData(meetingId);
    if (!room.canModerate)
        throw LiveMeetingException(
            QStringLiteral("Only hosts and co-hosts can remove participants."));
    const LiveMeetingParticipant target = moderatedParticipant(context, room, participantId);
    // Leaving is a separate operation with its own bookkeeping, so moderators cannot use removal
    // on themselves. For the host this also closes the one case that moderatedParticipant lets
    // through.
    if (target.userId == context.userId)
        throw LiveMeetingException(
            QStringLiteral("You cannot remove yourself from the live meeting."));
    const std::unique_ptr<LiveMeetingProviderAdapter> adapter = adapterFor(room.meeting);
    co_await adapter->removeParticipant(room.meeting, target);
    const QString now = nowTimestampText();
    core::PostgrestQuery update = client().from(kParticipants);
    // The "removed" status does more than label the row: joinMeeting refuses anyone who has it,
    // and the attendance hand-over counts them as absent even though they joined.
    update
        .update(QJsonObject{{QStringLiteral("status"), QStringLiteral("removed")},
                            {QStringLiteral("removed_reason"), QStringLiteral("Removed by host")},
                            {QStringLiteral("left_at"), now},
                            {QStringLiteral("connection_state"), QStringLiteral("disconnected")},
                            {QStringLiteral("updated_at"), now}})
        .eq(kAssociation, context.associationId)
        .eq(QStringLiteral("id"), participantId);
    co_await update.execute();
}

// Changes the meeting row and no participant row, so people already inside stay; the lock takes
// effect when joinMeeting next reads the meeting.
QCoro::Task<> LiveMeetingRoomService::lockMeeting(QString meetingId, bool locked) const {
    const LiveMeetingRoomData room = co_await fetchRoomData(meetingId);
    if (!room.canModerate)
        throw LiveMeetingException(QStringLiteral("Only hosts and co-hosts can lock the meeting."));
    core::PostgrestQuery update = client().from(QStringLiteral("live_meetings"));
    update
        .update(QJsonObject{{QStringLiteral("locked"), locked},
                            {QStringLiteral("updated_at"), nowTimestampText()}})
        .eq(QStringLiteral("id"), meetingId);
    co_await update.execute();
}

// Closes the provider room, the meeting row, the open participant rows, the attendance and the
// log, in that order. Each later step relies on the earlier ones having been written.
QCoro::Task<> LiveMeetingRoomService::endMeetingForEveryone(QString meetingId) const {
    const LiveMeetingAccessContext context = co_await m_access->getAccessContext();
    const LiveMeetingRoomData room = co_await fetchRoomData(meetingId);
    // The host always passes canModerate, so the second test is the one that turns co-hosts away.
    if (!room.canModerate || room.meeting.hostId != context.userId)
        throw LiveMeetingException(
            QStringLiteral("Only the host can end this live meeting for everyone."));
    const std::unique_ptr<LiveMeetingProviderAdapter> adapter = adapterFor(room.meeting);
    try {
        co_await adapter->endRoom(room.meeting);
    } catch (const LiveMeetingException &e) {
        // A room the provider has already dropped must not keep the meeting open, so those
        // failures are ignored. They are recognised by their text alone, for example "Requested
        // room does not exist"; any other message is rethrown before a single row has changed. New
        // wording from the provider would need a new phrase here.
        const QString message = e.message().toLower();
        if (!message.contains(QLatin1String("not found")) &&
            !message.contains(QLatin1String("does not exist")) &&
            !message.contains(QLatin1String("requested room")))
            throw;
    }
    // One instant serves the meeting's end, the participants' leaving time and the duration in the
    // log, so the three agree.
    const QDateTime endedAt = platform::clock().now();
    const QString now = endedAt.toUTC().toString(Qt::ISODateWithMs);
    core::BackendClient &backend = client();
    core::PostgrestQuery end = backend.from(QStringLiteral("live_meetings"));
    end.update(QJsonObject{{QStringLiteral("status"), QStringLiteral("ended")},
                           {QStringLiteral("actual_ended_at"), now},
                           {QStringLiteral("updated_at"), now}})
        .eq(kAssociation, context.associationId)
        .eq(QStringLiteral("id"), meetingId);
    co_await end.execute();
    core::PostgrestQuery close = backend.from(kParticipants);
    // Only people still admitted or joined are moved to "left". Those who left earlier keep their
    // own leaving time, and removed ones keep the status that makes them absent in the attendance.
    close
        .update(QJsonObject{{QStringLiteral("status"), QStringLiteral("left")},
                            {QStringLiteral("left_at"), now},
                            {QStringLiteral("connection_state"), QStringLiteral("disconnected")},
                            {QStringLiteral("updated_at"), now}})
        .eq(kAssociation, context.associationId)
        .eq(kMeeting, meetingId)
        .in(QStringLiteral("status"),
            QStringList{QStringLiteral("admitted"), QStringLiteral("joined")});
    co_await close.execute();
    // Read again because the first snapshot predates the updates above; the attendance must be
    // derived from the closed rows.
    const LiveMeetingRoomData after = co_await fetchRoomData(meetingId);
    co_await m_bridge.syncAttendance(context, after.meeting, after.participants);
    ActivityLogOptions options;
    options.entityName = room.meeting.title;
    options.userAvatar = context.avatarUrl;
    // The duration uses the start time from the first snapshot; a meeting that was never started
    // is logged as "0m 0s".
    auto logActivityTask = m_meetings->activityLog().logActivity(
        QStringLiteral("end"), context.associationId,
        QStringLiteral("Live meeting ended after ") +
            _durationLabel(room.meeting.actualStartedAt, endedAt) + QLatin1Char('.'),
        meetingId, QStringLiteral("live_meeting"), QStringLiteral("meeting"), context.userId,
        context.displayName, options);
    co_await logActivityTask;
}

// Someone without a participant row has nothing to close, so the call ends quietly instead of
// failing.
QCoro::Task<> LiveMeetingRoomService::leaveMeeting(QString meetingId) const {
    const LiveMeetingAccessContext context = co_await m_access->getAccessContext();
    const LiveMeetingRoomData room = co_await fetchRoomData(meetingId);
    if (!room.selfParticipant)
        co_return;
    const LiveMeetingParticipant self = *room.selfParticipant;
    const QDateTime now = platform::clock().now();
    // Seconds of the current visit, zero without a join time or if the clock has gone backwards.
    // With 300 seconds stored and a join 120 seconds ago, the update below writes 420.
    const qint64 session = self.joinedAt ? std::max<qint64>(0, self.joinedAt->secsTo(now)) : 0;
    const QString stamp = localTimestampText(now);
    core::PostgrestQuery leave = client().from(kParticipants);
    leave
        .update(QJsonObject{
            {QStringLiteral("status"), QStringLiteral("left")},
            {QStringLiteral("left_at"), stamp},
            {QStringLiteral("connection_state"), QStringLiteral("disconnected")},
            {QStringLiteral("total_watch_seconds"), qint64(self.totalWatchSeconds) + session},
            {QStringLiteral("updated_at"), stamp}})
        .eq(QStringLiteral("id"), self.id);
    co_await leave.execute();
    // A second snapshot, so that the hand-over sees the row just written. It covers all
    // participants, not just the one leaving, and does nothing unless the meeting is linked and
    // tracks attendance.
    const LiveMeetingRoomData after = co_await fetchRoomData(meetingId);
    co_await m_bridge.syncAttendance(context, after.meeting, after.participants);
}

// Writes the given values to the caller's own row. The user id comes from the context and not from
// a parameter, so no other participant can be addressed this way. It is an update, so it creates
// no row for someone who has not joined.
QCoro::Task<> LiveMeetingRoomService::_updateSelfParticipant(QString meetingId,
                                                             QJsonObject values) const {
    const LiveMeetingAccessContext context = co_await m_access->getAccessContext();
    // Inserted into the by-value copy, and it replaces any updated_at the caller may have put in.
    values.insert(QStringLiteral("updated_at"), nowTimestampText());
    core::PostgrestQuery update = client().from(kParticipants);
    update.update(values)
        .eq(kAssociation, context.associationId)
        .eq(kMeeting, meetingId)
        .eq(QStringLiteral("user_id"), context.userId);
    co_await update.execute();
}

// Besides the hand itself this refreshes last_seen_at, as the camera and microphone switches do,
// so using the controls also marks the participant as present.
QCoro::Task<> LiveMeetingRoomService::raiseHand(QString meetingId, bool raised) const {
    const QJsonObject values{{QStringLiteral("raised_hand"), raised},
                             {QStringLiteral("last_seen_at"), nowTimestampText()}};
    co_await _updateSelfParticipant(meetingId, values);
}

// Records the state for the other screens; no provider call is made here, so switching the actual
// camera is up to the caller.
QCoro::Task<> LiveMeetingRoomService::toggleCamera(bool enabled, QString meetingId) const {
    const QJsonObject values{{QStringLiteral("camera_enabled"), enabled},
                             {QStringLiteral("last_seen_at"), nowTimestampText()}};
    co_await _updateSelfParticipant(meetingId, values);
}

// Likewise only records the state. muteParticipant writes the same column, setting it to false
// when a moderator mutes.
QCoro::Task<> LiveMeetingRoomService::toggleMicrophone(bool enabled, QString meetingId) const {
    const QJsonObject values{{QStringLiteral("mic_enabled"), enabled},
                             {QStringLiteral("last_seen_at"), nowTimestampText()}};
    co_await _updateSelfParticipant(meetingId, values);
}

// The context is read before the text is checked, so without a session even a blank message
// throws. With one, blank text is dropped silently and no row is written.
QCoro::Task<> LiveMeetingRoomService::sendChatMessage(QString meetingId, QString text) const {
    const LiveMeetingAccessContext context = co_await m_access->getAccessContext();
    const QString message = text.trimmed();
    if (message.isEmpty())
        co_return;
    core::PostgrestQuery insert = client().from(QStringLiteral("live_meeting_chat_messages"));
    // The sender's name and avatar are stored with the message as they are at this moment, next to
    // the user id through which the snapshot joins the current user data.
    insert.insert(QJsonObject{{kAssociation, context.associationId},
                              {kMeeting, meetingId},
                              {QStringLiteral("user_id"), context.userId},
                              {QStringLiteral("user_name"), context.displayName},
                              {QStringLiteral("user_avatar"), optional(context.avatarUrl)},
                              {QStringLiteral("message"), message},
                              {QStringLiteral("message_type"), QStringLiteral("chat")},
                              {QStringLiteral("created_at"), nowTimestampText()}});
    co_await insert.execute();
}

} // namespace kelmar::live_meetings

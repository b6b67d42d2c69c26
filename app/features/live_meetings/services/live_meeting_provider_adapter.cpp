/*
 * Connects a meeting to its video provider by calling server functions by name and turning their
 * replies into sessions. For LiveKit, each operation builds a small JSON body and passes through
 * one shared call that converts failures into LiveMeetingException; the two operations that need a
 * session then run the reply through one shared parser. Providers without an integration get an
 * adapter whose operations throw a readable message. The registry picks between the two, so
 * callers handle both through the same interface and the same exception type.
 */
#include "features/live_meetings/services/live_meeting_provider_adapter.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/backend/functions_client.h"
#include "core/services/service_support.h"

namespace kelmar::live_meetings {

using namespace reading;

// Meeting "m1" and user "u7" give "m1:u7". The same text serves as the fallback identity of a new
// session and as the fallback target of a mute or removal, so the two must stay in step.
QString LiveMeetingProviderAdapter::defaultIdentity(const QString &meetingId,
                                                    const QString &userId) {
    return meetingId + QLatin1Char(':') + userId;
}

LiveMeetingLiveKitProviderAdapter::LiveMeetingLiveKitProviderAdapter(core::BackendClient *client)
    : m_client(client) {}

// Every LiveKit operation goes through here, so callers have one exception type to catch. A reply
// that is not a JSON object is treated as an empty one, which carries no error and so counts as
// success; whether fields are missing is for _sessionFromMap to judge.
QCoro::Task<QJsonObject> LiveMeetingLiveKitProviderAdapter::_invoke(QString name,
                                                                    QJsonObject body) {
    QJsonObject reply;
    try {
        core::BackendClient &backend = service_support::resolveClient(m_client);
        const QJsonValue payload(body);
        auto invokeTask = backend.functions().invoke(name, payload);
        const core::FunctionResponse response = co_await invokeTask;
        if (response.data.isObject())
            reply = response.data.toObject();
    } catch (const LiveMeetingException &) {
        // Passed on unchanged, since the catch-all below would otherwise rewrite a message that is
        // already meant for the user.
        throw;
    } catch (const core::FunctionException &refused) {
        // The function's own words, as in a reply that carries an error: its `details`, else
        // its `error`; never the reply's raw form.
        const QJsonObject said = refused.details().toObject();
        // With details of {"error": "forbidden", "details": "Ask the host"} the user reads "Ask
        // the host"; without the inner details it is "forbidden", and with neither it is the
        // exception's own reason.
        const QString reason =
            said.isEmpty() ? refused.reason()
                           : text(said.value(QStringLiteral("details")),
                                  text(said.value(QStringLiteral("error")), refused.reason()));
        throw LiveMeetingException(
            reason.isEmpty()
                ? QStringLiteral(
                      "We could not reach Kelmar live meeting right now. Please try again.")
                : reason);
    } catch (...) {
        // Anything else, such as a failed connection, is reduced to plain words: "Exception: timed
        // out" becomes "timed out". Only the first marker is removed, and if nothing but blanks
        // remains the general message is used.
        QString message = service_support::failureText(std::current_exception());
        const int at = message.indexOf(QLatin1String("Exception: "));
        if (at >= 0)
            message.remove(at, int(qstrlen("Exception: ")));
        message = message.trimmed();
        if (message.isEmpty())
            message = QStringLiteral(
                "We could not reach Kelmar live meeting right now. Please try again.");
        throw LiveMeetingException(message);
    }
    // A function can also report a refusal inside a normal reply, so the error field is checked
    // after a successful call too. It decides whether to throw, while details, when present,
    // supplies the wording.
    const QString error = text(reply.value(QStringLiteral("error")));
    if (!error.isEmpty())
        throw LiveMeetingException(text(reply.value(QStringLiteral("details")), error));
    co_return reply;
}

// Builds a session from a reply and insists on two things, a room id and a server address. The
// other fields have fallbacks or may stay empty, including the token, so the same parser serves
// both room creation and joining.
LiveMeetingProviderSession LiveMeetingLiveKitProviderAdapter::_sessionFromMap(
    const QString &defaultMessage, const QString &defaultIdentity, const QString &fallbackRoomId,
    const QJsonObject &reply) {
    // The reply's room id comes first; otherwise the one already stored on the meeting is used, so
    // a reply may leave it out once the room exists.
    const QString roomId = text(reply.value(QStringLiteral("roomId")), fallbackRoomId);
    // The token is accepted under either of two keys, with "token" preferred when both are filled.
    const QString token =
        text(reply.value(QStringLiteral("token")), text(reply.value(QStringLiteral("joinToken"))));
    const QString serverUrl = text(reply.value(QStringLiteral("serverUrl")));
    if (roomId.isEmpty())
        throw LiveMeetingException(
            QStringLiteral("Kelmar did not return a room identifier for this meeting."));
    if (serverUrl.isEmpty())
        throw LiveMeetingException(
            QStringLiteral("Kelmar live meeting server URL is missing. Add LIVEKIT_URL to your "
                           "Supabase Edge Function secrets."));
    LiveMeetingProviderSession session;
    session.provider = LiveMeetingProviderType::liveKit;
    session.providerRoomId = roomId;
    session.providerToken = token;
    session.connectionState =
        parseLiveMeetingConnectionState(reply.value(QStringLiteral("connectionState")).toString());
    session.statusMessage = text(reply.value(QStringLiteral("statusMessage")), defaultMessage);
    session.serverUrl = serverUrl;
    // Three sources in order: participantIdentity, then providerParticipantId, then the default
    // built by the caller. joinMeeting stores the result, and later moderation targets it.
    session.participantIdentity =
        text(reply.value(QStringLiteral("participantIdentity")),
             text(reply.value(QStringLiteral("providerParticipantId")), defaultIdentity));
    return session;
}

// Only the meeting id is sent; the caller's context never leaves the client here and serves just
// to build the fallback identity.
QCoro::Task<LiveMeetingProviderSession>
LiveMeetingLiveKitProviderAdapter::createRoom(LiveMeetingAccessContext context,
                                              LiveMeetingRecord meeting) {
    const QJsonObject body{{QStringLiteral("liveMeetingId"), meeting.id}};
    auto invokeTask = _invoke(QStringLiteral("create-live-room"), body);
    const QJsonObject reply = co_await invokeTask;
    co_return _sessionFromMap(QStringLiteral("Kelmar room is ready."),
                              defaultIdentity(meeting.id, context.userId), meeting.providerRoomId,
                              reply);
}

// Same path as createRoom but through the token function, and the stored room id again stands in
// if the reply names none.
QCoro::Task<LiveMeetingProviderSession>
LiveMeetingLiveKitProviderAdapter::generateJoinSession(LiveMeetingAccessContext context,
                                                       LiveMeetingRecord meeting) {
    const QJsonObject body{{QStringLiteral("liveMeetingId"), meeting.id}};
    auto invokeTask = _invoke(QStringLiteral("generate-live-meeting-token"), body);
    const QJsonObject reply = co_await invokeTask;
    co_return _sessionFromMap(QStringLiteral("Secure Kelmar access is ready."),
                              defaultIdentity(meeting.id, context.userId), meeting.providerRoomId,
                              reply);
}

namespace {
// A participant row has an empty provider id between joining and receiving a session, because
// joinMeeting clears it first. The default identity covers that gap, so moderation has a target at
// that moment too.
QString targetIdentity(const LiveMeetingRecord &meeting, const LiveMeetingParticipant &p) {
    return p.providerParticipantId.isEmpty()
               ? LiveMeetingProviderAdapter::defaultIdentity(meeting.id, p.userId)
               : p.providerParticipantId;
}
} // namespace

// Muting, unmuting and removal share one server function: "action" tells them apart, and for a
// mute the "muted" flag gives the direction. The reply is dropped, since _invoke has already
// thrown if it named an error.
QCoro::Task<>
LiveMeetingLiveKitProviderAdapter::muteParticipant(LiveMeetingRecord meeting, bool muted,
                                                   LiveMeetingParticipant participant) {
    const QJsonObject body{
        {QStringLiteral("liveMeetingId"), meeting.id},
        {QStringLiteral("targetUserId"), participant.userId},
        {QStringLiteral("targetParticipantIdentity"), targetIdentity(meeting, participant)},
        {QStringLiteral("action"), QStringLiteral("mute")},
        {QStringLiteral("muted"), muted}};
    auto invokeTask = _invoke(QStringLiteral("moderate-live-meeting-participant"), body);
    co_await invokeTask;
}

QCoro::Task<>
LiveMeetingLiveKitProviderAdapter::removeParticipant(LiveMeetingRecord meeting,
                                                     LiveMeetingParticipant participant) {
    const QJsonObject body{
        {QStringLiteral("liveMeetingId"), meeting.id},
        {QStringLiteral("targetUserId"), participant.userId},
        {QStringLiteral("targetParticipantIdentity"), targetIdentity(meeting, participant)},
        {QStringLiteral("action"), QStringLiteral("remove")}};
    auto invokeTask = _invoke(QStringLiteral("moderate-live-meeting-participant"), body);
    co_await invokeTask;
}

// Throws when the provider no longer knows the room, too; endMeetingForEveryone recognises that
// case by the wording of the message.
QCoro::Task<> LiveMeetingLiveKitProviderAdapter::endRoom(LiveMeetingRecord meeting) {
    const QJsonObject body{{QStringLiteral("liveMeetingId"), meeting.id}};
    auto invokeTask = _invoke(QStringLiteral("end-live-room"), body);
    co_await invokeTask;
}

QCoro::Task<LiveMeetingProviderSession>
LiveMeetingUnsupportedProviderAdapter::createRoom(LiveMeetingAccessContext, LiveMeetingRecord) {
    throw LiveMeetingException(providerLabel(m_provider) +
                               QStringLiteral(" is not configured in this build yet. Use the "
                                              "Kelmar live meeting provider or add the production "
                                              "provider integration first."));
    // Never reached, but it makes the function a coroutine. Without it the throw would happen at
    // the call itself rather than when the task is awaited; the same holds for the co_return lines
    // in the methods below.
    co_return {};
}

QCoro::Task<LiveMeetingProviderSession>
LiveMeetingUnsupportedProviderAdapter::generateJoinSession(LiveMeetingAccessContext,
                                                           LiveMeetingRecord) {
    throw LiveMeetingException(providerLabel(m_provider) +
                               QStringLiteral(" is not configured in this build yet. A secure "
                                              "provider token service is still required before "
                                              "members can join this room."));
    co_return {};
}

QCoro::Task<> LiveMeetingUnsupportedProviderAdapter::muteParticipant(LiveMeetingRecord, bool,
                                                                     LiveMeetingParticipant) {
    throw LiveMeetingException(
        QStringLiteral("Participant moderation still requires a configured ") +
        providerLabel(m_provider) + QStringLiteral(" integration."));
    co_return;
}

QCoro::Task<> LiveMeetingUnsupportedProviderAdapter::removeParticipant(LiveMeetingRecord,
                                                                       LiveMeetingParticipant) {
    throw LiveMeetingException(QStringLiteral("Participant removal still requires a configured ") +
                               providerLabel(m_provider) + QStringLiteral(" integration."));
    co_return;
}

QCoro::Task<> LiveMeetingUnsupportedProviderAdapter::endRoom(LiveMeetingRecord) {
    throw LiveMeetingException(QStringLiteral("Room shutdown still requires a configured ") +
                               providerLabel(m_provider) + QStringLiteral(" integration."));
    co_return;
}

// Each call makes a new adapter owned by the caller, who must keep it alive until the awaited
// operation has finished, because the coroutine uses the adapter's members. The client is only
// borrowed. The mock type also gets the LiveKit adapter.
std::unique_ptr<LiveMeetingProviderAdapter>
LiveMeetingProviderRegistry::resolve(LiveMeetingProviderType provider,
                                     core::BackendClient *client) const {
    if (provider == LiveMeetingProviderType::mock || provider == LiveMeetingProviderType::liveKit)
        return std::make_unique<LiveMeetingLiveKitProviderAdapter>(client);
    return std::make_unique<LiveMeetingUnsupportedProviderAdapter>(provider);
}

} // namespace kelmar::live_meetings

/*
 * Opens, joins, moderates and closes the video rooms of live meetings. Each call passes through
 * withFacts, which checks the session and the meeting id, reads the caller's facts about the
 * meeting from the database and then runs one handler with them. The handlers decide from these
 * facts and act on the shared RoomDirectory, where rooms, mutes and exclusions are looked up by
 * room name and participant identity. Both names are built from the lower-cased meeting id, so all
 * handlers have to use the same spelling. Refusals share the shape {error, details}.
 */
#include "functions/live_meeting_functions.h"

#include "core/backend.h"
#include "functions/function_support.h"
#include "rooms/room_directory.h"
#include "rooms/room_tokens.h"

#include <QDateTime>
#include <QJsonDocument>

#include <variant>

namespace kelmar::backend {

namespace {

// Without details the error text fills both fields, so a client can read details in either case.
HttpResponse refusal(int status, const QString &error, const QString &details = {}) {
    return HttpResponse::json(
        status, QJsonObject{{"error", error}, {"details", details.isEmpty() ? error : details}});
}

// The video server address the client connects to: LIVEKIT_URL, else this backend.
QString roomServerUrl(const Backend &backend) {
    // The variable is read on each call, and a value of blanks alone counts as unset.
    const QString configured = qEnvironmentVariable("LIVEKIT_URL").trimmed();
    if (!configured.isEmpty())
        return configured;
    QString url = backend.url();
    url.replace(QLatin1String("http://"), QLatin1String("ws://"));
    return url;
}

// A meeting's room is named after the meeting itself, never after anything stored or sent.
QString roomFor(const QString &meetingId) {
    // The id has to be the lower-cased one from meetingFacts: another spelling would name a
    // different room in the directory.
    return QStringLiteral("kelmar-") + meetingId;
}

// The JSON object returned by live_room_facts. A key that is missing or of another type reads as
// false or as an empty text, so a missing "moderates" or "can_join" refuses the caller.
struct Facts {
    QJsonObject value;
    bool flag(const char *key) const { return value.value(QLatin1String(key)).toBool(); }
    QString text(const char *key) const { return value.value(QLatin1String(key)).toString(); }
};

// The caller's facts about the meeting named in the body, read under the caller's own claims;
// or the answer that ends the call.
QCoro::Task<std::variant<Facts, HttpResponse>> meetingFacts(const FunctionCall &call,
                                                            QString *meetingId) {
    // Only the status of the shared check is used. The body is built again because this family of
    // functions answers with {error, details}.
    if (auto refused = refuseUnlessUserPost(call, QStringLiteral("Sign in to use live meetings.")))
        co_return refusal(refused->status, QStringLiteral("Sign in to use live meetings."));
    const QJsonValue id = call.body.value(QLatin1String("liveMeetingId"));
    if (!id.isString() || !isUuid(id.toString()))
        co_return refusal(400, QStringLiteral("liveMeetingId is required."));
    *meetingId = id.toString().toLower(); // one spelling for the room and identities
    // The query runs under the caller's identity, not the server's, so the database sees who is
    // asking without a user id among the parameters.
    const QList<PgParam> params{*meetingId};
    auto runTask = call.backend->pool().run(
        call.caller.identity, "select kelmar.live_room_facts($1::uuid)::text", params);
    PgResult r = co_await runTask;
    if (!r.ok() || r.rowCount() != 1)
        co_return refusal(500, QStringLiteral("We could not read this live meeting."));
    Facts facts{QJsonDocument::fromJson(r.value(0, 0)).object()};
    // An unknown meeting and one that is not active for the caller get the same 404, so the answer
    // does not tell which of the two it was.
    if (!facts.flag("found") || !facts.flag("active"))
        co_return refusal(404, QStringLiteral("Live meeting not found."),
                          QStringLiteral("You do not have access to this live meeting right now."));
    co_return facts;
}

// Records the room name in the meeting's row and then opens the room in the directory. It hands
// out no token: token is empty in the reply, and generateToken is where one is made.
QCoro::Task<HttpResponse> createLiveRoom(FunctionCall call, QString meetingId, Facts facts) {
    if (!facts.flag("moderates"))
        co_return refusal(
            403, QStringLiteral("Forbidden"),
            QStringLiteral("Only the host or a co-host can start this live meeting."));
    const QString status = facts.text("status");
    if (status == QLatin1String("ended") || status == QLatin1String("cancelled"))
        co_return refusal(409, QStringLiteral("Meeting ended"),
                          QStringLiteral("This live meeting has already ended."));
    const QString room = roomFor(meetingId);
    // the meeting records its room here only: clients never write it
    const QList<PgParam> params{meetingId, room};
    const DbIdentity server = serverIdentityFor(call);
    // The last condition skips the write when the name is already stored, so a repeated call
    // changes no row. Success is judged by ok() and not by the number of rows, so the repeat is
    // answered like the first call.
    const QByteArray record("update public.live_meetings set provider_room_id = $2 "
                            "where id = $1::uuid and provider_room_id <> $2");
    auto recording = call.backend->pool().run(server, record, params);
    const PgResult recorded = co_await recording;
    if (!recorded.ok())
        co_return refusal(500, QStringLiteral("We could not open this live room."));
    // Opened only after the update succeeded, so a database error leaves no room open that the
    // meeting does not record.
    RoomDirectory::instance().open(room);
    co_return HttpResponse::json(
        200, QJsonObject{{"roomId", room},
                         {"token", ""},
                         {"serverUrl", roomServerUrl(*call.backend)},
                         {"connectionState", "connecting"},
                         {"statusMessage", "Kelmar room is ready."},
                         {"participantIdentity", meetingId + ':' + call.caller.userId}});
}

// Lets the caller through a chain of checks, from the audience to the meeting's status, the lock,
// the caller's own participant row and the directory's exclusions, and then signs a token for that
// one room and identity.
QCoro::Task<HttpResponse> generateToken(FunctionCall call, QString meetingId, Facts facts) {
    const QString status = facts.text("status");
    if (!facts.flag("can_join"))
        co_return refusal(403, QStringLiteral("Forbidden"),
                          QStringLiteral("You are not part of the audience for this live meeting "
                                         "right now."));
    // A status such as "ended" gives 409 and not 403: the caller belongs to the audience, but the
    // meeting is not open.
    if (status != QLatin1String("live") && status != QLatin1String("waiting"))
        co_return refusal(409, QStringLiteral("Meeting not open"),
                          QStringLiteral("This live meeting is not open."));
    // A lock keeps out those who do not moderate; the host or a co-host can still fetch a token.
    if (facts.flag("locked") && !facts.flag("moderates"))
        co_return refusal(403, QStringLiteral("Forbidden"),
                          QStringLiteral("The host has locked this live meeting."));
    // the waiting room is passed only over an admitted row, which becomes joined on entry
    if (facts.text("own_status") != QLatin1String("joined"))
        co_return refusal(403, QStringLiteral("Forbidden"),
                          QStringLiteral("The host needs to admit you first."));
    const QString room = roomFor(meetingId);
    // a live meeting's room is the server's record; after a restart it opens again
    RoomDirectory::instance().open(room);
    // This must be spelled as in moderateParticipant, since an exclusion is stored and looked up
    // under exactly this text.
    const QString identity = meetingId + ':' + call.caller.userId;
    // Asked in addition to the participant row, so somebody shut out of the room gets no new token
    // even while that row still says "joined".
    if (RoomDirectory::instance().isShutOut(room, identity))
        co_return refusal(403, QStringLiteral("Forbidden"),
                          QStringLiteral("You no longer have access to this live meeting."));
    RoomGrant grant;
    grant.room = room;
    grant.identity = identity;
    grant.name = facts.text("name");
    // The right to publish is fixed in the grant from the facts read for this call; a caller
    // without it still gets a token and joins without publishing.
    grant.canPublish = facts.flag("can_use_media");
    const QByteArray token =
        mintRoomToken(grant, call.backend->secrets().roomKey, QDateTime::currentSecsSinceEpoch());
    co_return HttpResponse::json(200,
                                 QJsonObject{{"roomId", room},
                                             {"token", QString::fromLatin1(token)},
                                             {"serverUrl", roomServerUrl(*call.backend)},
                                             {"connectionState", "connecting"},
                                             {"statusMessage", "Secure Kelmar access is ready."},
                                             {"participantIdentity", identity}});
}

// Mutes or shuts out one participant. The rights and the body are checked first, then the database
// confirms that the target belongs to the meeting, and the directory is changed last.
QCoro::Task<HttpResponse> moderateParticipant(FunctionCall call, QString meetingId, Facts facts) {
    if (!facts.flag("moderates"))
        co_return refusal(403, QStringLiteral("Forbidden"),
                          QStringLiteral("Only hosts and co-hosts can moderate participants."));
    const QJsonValue target = call.body.value(QLatin1String("targetUserId"));
    const QString action = call.body.value(QLatin1String("action")).toString();
    const QJsonValue muted = call.body.value(QLatin1String("muted"));
    // muted is required for "mute" alone: {action: "remove"} passes without it, while {action:
    // "mute"} without a boolean gets 400. The toBool() further down relies on this.
    if (!target.isString() || !isUuid(target.toString()) ||
        (action != QLatin1String("mute") && action != QLatin1String("remove")) ||
        (action == QLatin1String("mute") && !muted.isBool()))
        co_return refusal(400, QStringLiteral("Invalid request"),
                          QStringLiteral("targetUserId, action and muted are required."));
    // Lower case is needed for the comparison with host_id and for the identity, both of which
    // compare text exactly.
    const QString targetId = target.toString().toLower();
    // only the host moderates the host
    if (targetId == facts.text("host_id") && !facts.flag("hosts"))
        co_return refusal(403, QStringLiteral("Forbidden"),
                          QStringLiteral("Co-hosts cannot mute or remove the host."));
    // the identity is the server's: "<meeting>:<user>", whatever the body names
    const QString identity = meetingId + ':' + targetId;
    // The client may leave this out. When sent, it has to equal the identity built here and serves
    // as a cross-check, never as the target.
    const QString sent = call.body.value(QLatin1String("targetParticipantIdentity")).toString();
    if (!sent.isEmpty() && sent != identity)
        co_return refusal(400, QStringLiteral("Invalid request"),
                          QStringLiteral("That participant is not in this live meeting."));
    const QList<PgParam> params{meetingId, targetId};
    auto runTask = call.backend->pool().run(
        serverIdentityFor(call),
        "select kelmar.live_participant_status($1::uuid, $2::uuid) is not null", params);
    // The statement yields a boolean, which arrives as the text "t" when the target has a
    // participant status in this meeting.
    PgResult r = co_await runTask;
    if (!r.ok() || r.rowCount() != 1 || r.text(0, 0) != QLatin1String("t"))
        co_return refusal(404, QStringLiteral("Participant not found"),
                          QStringLiteral("That participant is no longer in this live meeting."));
    const QString room = roomFor(meetingId);
    const bool done = action == QLatin1String("mute")
                          ? RoomDirectory::instance().setMuted(room, identity, muted.toBool())
                          : RoomDirectory::instance().shutOut(room, identity);
    // A false result from the directory is answered as a room that is not open.
    if (!done)
        co_return refusal(404, QStringLiteral("Room not found"));
    co_return HttpResponse::json(200, QJsonObject{{"ok", true}});
}

// Closes the room in the directory and leaves the meeting's row alone. The call parameter is
// unused and is there to fit RoomHandler.
QCoro::Task<HttpResponse> endLiveRoom(FunctionCall, QString meetingId, Facts facts) {
    if (!facts.flag("hosts"))
        co_return refusal(403, QStringLiteral("Forbidden"),
                          QStringLiteral("Only the host can end this live meeting for everyone."));
    const QString room = roomFor(meetingId);
    if (!RoomDirectory::instance().close(room))
        co_return refusal(404, QStringLiteral("Room not found"));
    co_return HttpResponse::json(200, QJsonObject{{"ok", true}});
}

using RoomHandler = QCoro::Task<HttpResponse> (*)(FunctionCall, QString, Facts);

// Every room function starts from the caller's facts about the meeting the body names.
QCoro::Task<HttpResponse> withFacts(RoomHandler handler, FunctionCall call) {
    // Lives in this coroutine's frame, so the pointer given to meetingFacts stays valid while that
    // task is awaited.
    QString meetingId;
    auto meetingFactsTask = meetingFacts(call, &meetingId);
    auto read = co_await meetingFactsTask;
    if (auto *answer = std::get_if<HttpResponse>(&read))
        co_return *answer;
    const Facts facts = std::get<Facts>(read);
    // call may be moved only now, because meetingFacts held a reference to it until it finished.
    auto handlerTask = handler(std::move(call), meetingId, facts);
    co_return co_await handlerTask;
}

// Wraps a plain handler as a registry entry. The closure holds just the function pointer, so calls
// share no state through it.
FunctionHandler roomFunction(RoomHandler handler) {
    return [handler](FunctionCall call) {
        return withFacts(handler, std::move(call));
    };
}

} // namespace

// requireUser is off so that a call without a session reaches meetingFacts, which refuses it in
// the {error, details} shape.
void registerLiveMeetingFunctions(FunctionRegistry &registry) {
    const FunctionOptions anyone{.requireUser = false, .browserGet = false};
    registry.add(QStringLiteral("create-live-room"), roomFunction(createLiveRoom), anyone);
    registry.add(QStringLiteral("generate-live-meeting-token"), roomFunction(generateToken),
                 anyone);
    registry.add(QStringLiteral("moderate-live-meeting-participant"),
                 roomFunction(moderateParticipant), anyone);
    registry.add(QStringLiteral("end-live-room"), roomFunction(endLiveRoom), anyone);
}

} // namespace kelmar::backend

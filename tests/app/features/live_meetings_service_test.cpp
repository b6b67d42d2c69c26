// The live-meeting services: the provider adapter's reading of function replies (on a scripted
// endpoint), the hub's split on the clock, the notices' recipients, and the room's state table
// on a tenant of the test's own against the shared backend, through the services only.
#include "app/backend/client_fixture.h"
#include "app/backend/fault_http_server.h"
#include "live_meetings_fixture.h"
#include "support/test_meetings.h"
#include "support/test_room_client.h"
#include "support/test_tenants.h"

#include "core/platform/clock.h"
#include "core/platform/manual_clock.h"
#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "features/live_meetings/services/live_meeting_access_service.h"
#include "features/live_meetings/services/live_meeting_notices.h"
#include "features/live_meetings/services/live_meeting_provider_adapter.h"
#include "features/live_meetings/services/live_meeting_room_service.h"
#include "features/live_meetings/services/live_meeting_service.h"
#include "features/meetings/models/meetings_types.h"

#include <QJsonDocument>

using namespace kelmar;
using namespace kelmar::clienttest;
using namespace kelmar::live_meetings;
using Action = kelmar::test::FaultHttpServer::Action;

namespace {

QByteArray u8(const QString &s) {
    return s.toUtf8();
}

// A failed statement is recorded with EXPECT, since ASSERT cannot be used in a function that
// returns a value. The test goes on with whatever value the result holds.
QString sql(const QByteArray &statement, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(statement, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// Returns the failure's text, or an empty string when the task succeeds, so comparing with an
// expected sentence also catches a call that should have failed but did not. Exceptions of another
// type get the prefix "other: ", so the right words from the wrong type do not match.
template<class T> QString failure(QCoro::Task<T> task) {
    try {
        // A QCoro task can be moved but not copied, hence the parameter by value and the move into
        // await.
        await(std::move(task));
    } catch (const LiveMeetingException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return {};
}

// A client signed in on a scripted endpoint that answers the sign-in and then `replies`.
struct Scripted {
    // The order matters: the client holds a pointer to `http` and talks to `server`, so it is
    // declared last and destroyed first.
    kelmar::test::FaultHttpServer server;
    core::RetryHttpClient http;
    std::unique_ptr<core::BackendClient> client;

    explicit Scripted(QList<Action> replies) {
        EXPECT_TRUE(server.listen());
        core::BackendConfig config = testConfig();
        config.url = server.url(QString());
        core::RetryPolicy once;
        // Without retries each request uses up exactly one scripted reply. A retry after an error
        // status would take the reply meant for the next call and shift the rest of the script.
        once.maxRetries = 0;
        http.setPolicy(once);
        client = std::make_unique<core::BackendClient>(
            config, std::make_shared<core::MemorySecretStore>(), &http);
        // The session runs for another hour, so it is not due for renewal during a test, and its
        // user id "u1" is the one kContext uses.
        const QJsonObject session{
            {"access_token", "access-token"},
            {"refresh_token", "refresh-token"},
            {"token_type", "bearer"},
            {"expires_in", 3600},
            {"expires_at", QDateTime::currentSecsSinceEpoch() + 3600},
            {"user", QJsonObject{{"id", "u1"}, {"email", "s@x.test"}, {"aud", "authenticated"}}}};
        // The sign-in below is the first request to arrive, so its answer goes in front of the
        // caller's replies.
        replies.prepend(
            Action::respond(200, QJsonDocument(session).toJson(QJsonDocument::Compact)));
        server.script(replies);
        await(client->auth().signInWithPassword("s@x.test", "pw"));
    }
    // Leaves out the sign-in, so index 0 is the first request of the code under test and an empty
    // list means that it sent none.
    QList<kelmar::test::FaultHttpServer::Received> requests() const {
        return server.received().mid(1);
    }
};

// Overrides the content type so that the body arrives as plain text and not as a JSON reply.
Action textReply(const QByteArray &body) {
    Action a = Action::respond(200, body);
    a.contentType = "text/plain";
    return a;
}

// Replaces the clock for the whole process and holds the previous one until the end of the scope.
// Keep it as a local variable, so that the real clock returns even when an assertion leaves the
// test early.
struct ClockAt {
    explicit ClockAt(const QDateTime &now) {
        m_previous = platform::replaceClock(std::make_unique<platform::ManualClock>(now));
    }
    ~ClockAt() { platform::replaceClock(std::move(m_previous)); }
    std::unique_ptr<platform::Clock> m_previous;
};

// The leading "u1" is the user id that returns in the default identity: with meeting "m1" the
// adapter builds "m1:u1".
const LiveMeetingAccessContext kContext{"u1", "a1", "assoc_admin", "Ada", "", std::nullopt, true};

} // namespace

TEST(LiveMeetingAdapter, ReadsFunctionRepliesAsTheRoomNeedsThem) {
    LiveMeetingRecord meeting;
    meeting.id = "m1";
    struct Case {
        const char *name;
        Action reply;
        QString roomId;  // the meeting's stored room
        QString message; // expected failure, or empty
        QString token, identity, status;
    };
    // The room is checked before the server URL. A plain text reply supplies neither, so it fails
    // on the room when none is stored. With "r0" stored the room check passes and the missing URL
    // is reported instead.
    const QString noRoom = "Kelmar did not return a room identifier for this meeting.";
    const QString noServer = "Kelmar live meeting server URL is missing. Add LIVEKIT_URL to your "
                             "Supabase Edge Function secrets.";
    const Case cases[] = {
        {"error only", Action::respond(200, R"({"error":"x","details":""})"), {}, "x", {}, {}, {}},
        {"details preferred",
         Action::respond(200, R"({"error":"x","details":"y"})"),
         {},
         "y",
         {},
         {},
         {}},
        {"plain text", textReply("hello"), {}, noRoom, {}, {}, {}},
        {"plain text, stored room", textReply("hello"), "r0", noServer, {}, {}, {}},
        {"join token",
         Action::respond(200, R"({"roomId":"r","joinToken":"j","serverUrl":"ws://s"})"),
         {},
         {},
         "j",
         "m1:u1",
         "Secure Kelmar access is ready."},
        {"token first",
         Action::respond(200, R"({"roomId":"r","token":"t","joinToken":"j","serverUrl":"ws://s",
                                  "providerParticipantId":"p","statusMessage":"Hi"})"),
         {},
         {},
         "t",
         "p",
         "Hi"},
        {"no token",
         Action::respond(200, R"({"roomId":"r","serverUrl":"ws://s"})"),
         {},
         {},
         "",
         "m1:u1",
         "Secure Kelmar access is ready."},
    };
    for (const Case &c : cases) {
        // Each case gets its own endpoint, so a reply or a request left over from one case cannot
        // reach the next.
        Scripted backend({c.reply});
        LiveMeetingLiveKitProviderAdapter adapter(backend.client.get());
        LiveMeetingRecord m = meeting;
        // The stored room is only a fallback: where this is empty, the room has to come from the
        // reply.
        m.providerRoomId = c.roomId;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(failure(adapter.generateJoinSession(kContext, m)), c.message) << c.name;
            continue;
        }
        const LiveMeetingProviderSession s = await(adapter.generateJoinSession(kContext, m));
        // "token" wins over "joinToken" when both are present: "t" and not "j". A reply with
        // neither is no failure here and gives an empty token.
        EXPECT_EQ(s.providerToken, c.token) << c.name;
        // The provider's own participant id is used when the reply names one, as with "p".
        // Otherwise the identity is the meeting id, a colon and the user id.
        EXPECT_EQ(s.participantIdentity, c.identity) << c.name;
        EXPECT_EQ(s.statusMessage, c.status) << c.name;
        EXPECT_EQ(s.connectionState, LiveMeetingConnectionState::connecting) << c.name;
        EXPECT_EQ(backend.requests().at(0).target, "/functions/v1/generate-live-meeting-token");
    }

    // a refused call: the function's reason, or the fixed sentence when the reply gives none
    Scripted refused({Action::respond(403, R"({"error":"Forbidden","details":"No"})"),
                      Action::respond(500, R"({"ok":false})")});
    LiveMeetingLiveKitProviderAdapter adapter(refused.client.get());
    // The two scripted replies are used in order. The 403 has both texts and "details" is
    // preferred to "error". The 500 has neither, so the fixed sentence is shown.
    EXPECT_EQ(failure(adapter.createRoom(kContext, meeting)), "No");
    EXPECT_EQ(failure(adapter.createRoom(kContext, meeting)),
              "We could not reach Kelmar live meeting right now. Please try again.");

    // muting names the default identity when the participant has none at the provider
    Scripted mute({Action::respond(200, "{}")});
    LiveMeetingLiveKitProviderAdapter muter(mute.client.get());
    LiveMeetingParticipant p;
    // Only the user id is set, so the target identity has to be derived, here as "m1:u2". It must
    // follow the same pattern as the join session's identity, or the mute would name nobody in the
    // room.
    p.userId = "u2";
    await(muter.muteParticipant(meeting, true, p));
    const QJsonObject body = QJsonDocument::fromJson(mute.requests().at(0).body).object();
    EXPECT_EQ(body.value("targetParticipantIdentity").toString(), "m1:u2");
    EXPECT_EQ(body.value("action").toString(), "mute");
    EXPECT_TRUE(body.value("muted").toBool());

    // unsupported providers fail before any request; mock is LiveKit's
    LiveMeetingProviderRegistry registry;
    // Nothing is scripted beyond the sign-in, so the empty request list at the end shows that the
    // refusal came from the adapter itself.
    Scripted none({});
    auto jitsi = registry.resolve(LiveMeetingProviderType::jitsi, none.client.get());
    EXPECT_EQ(failure(jitsi->createRoom(kContext, meeting)),
              "Jitsi is not configured in this build yet. Use the Kelmar live meeting provider or "
              "add the production provider integration first.");
    // No client is passed here: the failure has to come before one would be needed.
    EXPECT_EQ(failure(registry.resolve(LiveMeetingProviderType::custom)->endRoom(meeting)),
              "Room shutdown still requires a configured Custom provider integration.");
    EXPECT_TRUE(none.requests().isEmpty());
    // The adapter returned by resolve() is a temporary that lives until the end of this full
    // expression, so the raw pointer is valid for the cast and the comparison but must not be
    // kept.
    EXPECT_NE(dynamic_cast<LiveMeetingLiveKitProviderAdapter *>(
                  registry.resolve(LiveMeetingProviderType::mock).get()),
              nullptr);
}

TEST(LiveMeetingService, HubSplitsOnTheClockAndSessionFallback) {
    // The limit for a scheduled meeting that has not begun lies 24 hours back. At 10:00 on 10
    // June, y1 was due 23:59:59 ago and still counts as upcoming, while y2 was due 24:00:01 ago
    // and does not.
    ClockAt clock(QDateTime(QDate(2026, 6, 10), QTime(10, 0)));
    const QByteArray user =
        R"([{"id":"u1","association_id":"a1","role_slug":"member","first_name":"Mo"}])";
    const QByteArray meetings = R"([
        {"id":"y1","status":"scheduled","scheduled_start":"2026-06-09T10:00:01","host_id":"h"},
        {"id":"y2","status":"scheduled","scheduled_start":"2026-06-09T09:59:59","host_id":"h"},
        {"id":"c","status":"cancelled","scheduled_start":"2026-06-11T10:00:00","host_id":"h"},
        {"id":"l","status":"live","host_id":"h"},
        {"id":"e","status":"completed","host_id":"h"},
        {"id":"r","status":"scheduled","participant_policy":"selected_roles","host_id":"h"}])";
    // The side tables are read at once: each is answered by what it asks.
    const auto answering = [&](QHash<QByteArray, QByteArray> byTable) {
        // The key is the last path segment without the query. With no "?" in the target, indexOf()
        // gives -1 and mid() then keeps the whole target. The table map is captured by value
        // because the responder runs after answering() has returned. A table not listed gets an
        // empty array.
        return [byTable](const kelmar::test::FaultHttpServer::Received &r) {
            const QByteArray table = r.target.mid(0, r.target.indexOf('?')).split('/').last();
            return Action::respond(200, byTable.value(table, "[]"));
        };
    };
    Scripted backend({});
    // Set only after construction: the constructor's sign-in is answered from the script, and the
    // responder takes over for the table reads.
    backend.server.setResponder(answering(
        {{"users", user},
         {"live_meetings", meetings},
         {"live_meeting_audience_roles", R"([{"live_meeting_id":"r","role_slug":" Member "}])"},
         {"live_meeting_participants", R"([{"live_meeting_id":"l","status":"joined"}])"}}));
    LiveMeetingService service(nullptr, backend.client.get());
    const LiveMeetingHubData hub = await(service.fetchHub());
    auto ids = [](const QList<LiveMeetingRecord> &list) {
        QStringList out;
        for (const auto &m : list)
            out << m.id;
        return out;
    };
    // The full list keeps the reply's order. It is the only one that holds y2 and the cancelled
    // meeting, so the three lists after it do not add up to it.
    EXPECT_EQ(ids(hub.allMeetings), (QStringList{"y1", "y2", "c", "l", "e", "r"}));
    // "r" has no scheduled start and still counts as upcoming. The member may see it because the
    // stored audience role " Member " matches "member" once spaces and case are ignored.
    EXPECT_EQ(ids(hub.upcomingMeetings), (QStringList{"y1", "r"}));
    EXPECT_EQ(ids(hub.liveMeetings), QStringList{"l"});
    EXPECT_EQ(ids(hub.endedMeetings), QStringList{"e"});
    // The count comes from the participants table, which holds one joined row for "l", and not
    // from the meeting's own row.
    EXPECT_EQ(hub.liveMeetings.at(0).activeParticipantCount, 1);

    // a live meeting without a start takes its first provider session's time
    Scripted one({});
    one.server.setResponder(answering(
        {{"users", user},
         {"live_meetings", R"([{"id":"l","status":"live","host_id":"h"}])"},
         {"live_meeting_provider_sessions", R"([{"created_at":"2026-06-10T08:00:00Z"}])"}}));
    LiveMeetingService single(nullptr, one.client.get());
    const LiveMeetingRecord live = await(single.fetchMeeting("l"));
    ASSERT_TRUE(live.actualStartedAt);
    // Compared in UTC, because the session's time has a zone and the test machine's local zone
    // must not affect the result.
    EXPECT_EQ(live.actualStartedAt->toUTC(), QDateTime(QDate(2026, 6, 10), QTime(8, 0), Qt::UTC));
    // The scripted endpoint does not sort, so the order has to be checked in the request itself.
    // Ascending creation time is what makes the first row the earliest session.
    EXPECT_TRUE(one.requests().last().target.contains("order=created_at.asc"));
}

TEST(LiveMeetingNotices, OneNoticePerRecipientWithTheLiveScope) {
    Scripted backend({});
    NotificationService notifications(backend.client.get());
    LiveMeetingNotificationService notices(&notifications);
    // Of the four entries the blank and the second "a" are dropped, which leaves two requests, for
    // "a" and "b", in the order given.
    await(notices.notifyUsers("/live-meetings/m", kContext, QJsonObject{{"status", "live"}}, "msg",
                              "title", QStringList{"a", " ", "a", "b"}));
    const auto requests = backend.requests();
    // A fatal check, since a wrong number of requests would make the comparisons in the loop
    // meaningless.
    ASSERT_EQ(requests.size(), 2);
    QStringList recipients;
    for (const auto &r : requests) {
        const QJsonObject row = QJsonDocument::fromJson(r.body).object();
        recipients << row.value("user_id").toString();
        EXPECT_EQ(row.value("type").toString(), "meeting_update");
        // The data passed in holds only the status, so the scope has to be added by the service
        // without losing what the caller gave.
        EXPECT_EQ(row.value("data").toObject().value("scope").toString(), "live_meetings");
        EXPECT_EQ(row.value("data").toObject().value("status").toString(), "live");
        EXPECT_EQ(row.value("action_url").toString(), "/live-meetings/m");
    }
    EXPECT_EQ(recipients, (QStringList{"a", "b"}));

    LiveMeetingRecord m;
    m.scheduledStart = QDateTime(QDate(2026, 1, 1), QTime(10, 0));
    LiveMeetingParticipant p;
    p.status = LiveMeetingParticipantStatus::joined;
    using meetings::AttendanceStatus;
    // Joined but with no arrival time: the status cannot be judged yet, so it stays pending and is
    // not counted as late or absent.
    EXPECT_EQ(LiveMeetingAttendanceBridge::_attendanceStatusForParticipant(m, p),
              AttendanceStatus::pending);
    // Ten minutes of grace, with the limit included: 600 seconds after the scheduled start is
    // still present, 601 is late.
    p.joinedAt = m.scheduledStart.addSecs(600);
    EXPECT_EQ(LiveMeetingAttendanceBridge::_attendanceStatusForParticipant(m, p),
              AttendanceStatus::present);
    p.joinedAt = m.scheduledStart.addSecs(601);
    EXPECT_EQ(LiveMeetingAttendanceBridge::_attendanceStatusForParticipant(m, p),
              AttendanceStatus::late);
    // The arrival time from the step above is still set, so this shows that removal outweighs it.
    p.status = LiveMeetingParticipantStatus::removed;
    EXPECT_EQ(LiveMeetingAttendanceBridge::_attendanceStatusForParticipant(m, p),
              AttendanceStatus::absent);
    // An end before the start gives zero and not a negative duration.
    EXPECT_EQ(LiveMeetingRoomService::_durationLabel(m.scheduledStart.addSecs(5), m.scheduledStart),
              "0m 0s");
    // 3 * 3600 + 340 seconds are 3 hours, 5 minutes and 40 seconds. From one hour up the seconds
    // are cut off, not rounded. Below that, as with 3599, they are shown.
    EXPECT_EQ(LiveMeetingRoomService::_durationLabel(m.scheduledStart,
                                                     m.scheduledStart.addSecs(3 * 3600 + 340)),
              "3h 5m");
    EXPECT_EQ(
        LiveMeetingRoomService::_durationLabel(m.scheduledStart, m.scheduledStart.addSecs(3599)),
        "59m 59s");
}

namespace {

using kelmar::livetest::Seat;

// Returns the count as text. The title is part of the filter because the same meeting sends a
// notice when it is scheduled and another when it starts. Note the parameter order: the meeting is
// $2 and the title $3, though the statement uses them the other way round.
QString noticeCount(const QString &userId, const QString &meetingId, const QString &title) {
    return sql("select count(*) from public.notifications where user_id = $1 and title = $3 and "
               "data ->> 'live_meeting_id' = $2",
               {u8(userId), u8(meetingId), u8(title)});
}

} // namespace

TEST(LiveMeetingRoom, SelectedRolesMeetingNotifiesOnlyItsAudience) {
    const TestTenant t = createTenant();
    Seat secretary(t.secretary);
    LiveMeetingDraft draft;
    draft.title = "  Budget review ";
    draft.participantPolicy = LiveMeetingAudiencePolicy::selectedRoles;
    // The treasurer is the whole audience, so the admin, though part of the leadership, gets no
    // notice either.
    draft.audienceRoles = {"treasurer"};
    draft.scheduledStart = QDateTime::currentDateTime().addSecs(3600);
    draft.timeZoneId = "UTC";
    const QString id = await(secretary.meetings->createLiveMeeting(draft));
    EXPECT_EQ(noticeCount(t.treasurer.id, id, "Live meeting scheduled"), "1");
    EXPECT_EQ(noticeCount(t.member.id, id, "Live meeting scheduled"), "0");
    EXPECT_EQ(noticeCount(t.admin.id, id, "Live meeting scheduled"), "0");
    // coalesce makes a null description visible as "<null>". An empty string would leave nothing
    // after the title, so the two cases can be told apart. The title is stored without its outer
    // spaces.
    EXPECT_EQ(sql("select title || coalesce(description, '<null>') from public.live_meetings "
                  "where id = $1",
                  {u8(id)}),
              "Budget review<null>");

    Seat member(t.member);
    // A meeting outside the member's audience reads as one that does not exist, so the answer does
    // not reveal that it is there.
    EXPECT_EQ(failure(member.meetings->fetchMeeting(id)),
              "We could not find that live meeting anymore. Please refresh and try again.");
    EXPECT_EQ(failure(member.meetings->createLiveMeeting(draft)),
              "Only association leadership can host live meetings in Kelmar.");

    await(secretary.room.startMeeting(id));
    // Starting sends the audience a second notice under a different title. The secretary, who
    // hosts the meeting and started it, gets none.
    EXPECT_EQ(noticeCount(t.treasurer.id, id, "Live meeting started"), "1");
    EXPECT_EQ(noticeCount(t.secretary.id, id, "Live meeting started"), "0");
    EXPECT_EQ(sql("select status from public.live_meetings where id = $1", {u8(id)}), "live");
    // Starting records one provider session, and its token column must stay null: join tokens are
    // handed to the caller, not kept in this row.
    EXPECT_EQ(sql("select count(*) from public.live_meeting_provider_sessions where "
                  "live_meeting_id = $1 and provider_token is null",
                  {u8(id)}),
              "1");
    // One entry for creating the meeting and one for starting it. The member's refused calls must
    // add none to it.
    EXPECT_EQ(sql("select count(*) from public.activity_logs where entity_id = $1", {u8(id)}), "2");
}

TEST(LiveMeetingRoom, WaitingRoomAdmissionModerationAndTheEnd) {
    const TestTenant t = createTenant();
    const QString linked = createMeeting(t.associationId, "live", "-5 minutes");
    QHash<QString, QString> invited;
    // Maps each user to the id of their invitation row. Attendance is stored under that id and not
    // under the user's, so the queries further down need this map.
    for (const TestMember *who : {&t.member, &t.treasurer, &t.secretary, &t.admin})
        invited[who->id] = inviteToMeeting(t.associationId, linked, who->id);
    Seat admin(t.admin);
    LiveMeetingDraft draft;
    draft.title = "Neighbourhood briefing";
    draft.linkedMeetingId = linked;
    // Naming the treasurer as co-host decides much of what follows: this user passes the waiting
    // room and may moderate, but may not act on the host.
    draft.cohostIds = {t.treasurer.id};
    draft.waitingRoomEnabled = true;
    draft.allowParticipantsToUseMedia = false;
    draft.scheduledStart = QDateTime::currentDateTime();
    draft.timeZoneId = "UTC";
    const QString id = await(admin.meetings->createLiveMeeting(draft));
    Seat member(t.member), secretary(t.secretary), treasurer(t.treasurer);

    // not started: nobody enters; started, the host enters as host
    EXPECT_EQ(failure(member.room.joinMeeting(id)), "This live meeting has not started yet.");
    await(admin.room.startMeeting(id));
    const LiveMeetingProviderSession hostSession = await(admin.room.joinMeeting(id));
    EXPECT_FALSE(hostSession.providerToken.isEmpty());
    EXPECT_EQ(hostSession.participantIdentity, id + ":" + t.admin.id);
    // The co-host enters at once although the waiting room is on, and so does not appear among the
    // waiting entries counted below.
    await(treasurer.room.joinMeeting(id));

    // two requests wait; the host sees both, rejects the secretary's and admits the member's
    const QString admission = "The host needs to admit you first. Stay on this page and the room "
                              "will update when you are admitted.";
    EXPECT_EQ(failure(member.room.joinMeeting(id)), admission);
    EXPECT_EQ(failure(member.room.joinMeeting(id)), admission);
    EXPECT_EQ(failure(secretary.room.joinMeeting(id)), admission);
    LiveMeetingRoomData room = await(admin.room.fetchRoomData(id));
    EXPECT_TRUE(room.canModerate);
    // Three refused joins leave three entries, two of them the member's: asking again is not
    // merged with the earlier request.
    ASSERT_EQ(room.waitingParticipants.size(), 3);
    EXPECT_EQ(failure(member.room.admitWaitingParticipant(id, room.waitingParticipants.at(0))),
              "Only hosts and co-hosts can admit waiting members.");
    for (const LiveMeetingWaitingParticipant &w : room.waitingParticipants)
        if (w.userId == t.secretary.id)
            await(admin.room.rejectWaitingParticipant(id, w));
    for (const LiveMeetingWaitingParticipant &w : room.waitingParticipants)
        if (w.userId == t.member.id) {
            // Stops at the member's first entry, since one admission is enough. The count further
            // down checks that no entry of the member's is left after it.
            await(admin.room.admitWaitingParticipant(id, w));
            break;
        }
    // A rejection settles one request and does not shut the person out: the secretary may ask
    // again and is told to wait once more.
    EXPECT_EQ(failure(secretary.room.joinMeeting(id)), admission);
    const LiveMeetingProviderSession memberSession = await(member.room.joinMeeting(id));
    EXPECT_FALSE(memberSession.providerToken.isEmpty());
    // the sessions connect to the room service, where the host hears the member arrive
    RoomClient hostLink, treasurerLink, memberLink;
    // The host connects first and its "joined" is awaited, because only a link already in the room
    // can hear the member arrive.
    ASSERT_TRUE(hostLink.connect(hostSession.serverUrl, hostSession.providerToken.toUtf8()));
    ASSERT_FALSE(hostLink.waitFor("joined").isEmpty());
    ASSERT_TRUE(memberLink.connect(memberSession.serverUrl, memberSession.providerToken.toUtf8()));
    ASSERT_FALSE(memberLink.waitFor("joined").isEmpty());
    EXPECT_EQ(hostLink.waitFor("participant_joined").value("identity").toString(),
              memberSession.participantIdentity);
    // The session from the treasurer's first join was not kept, so the treasurer joins again.
    // Someone already in the room gets a new session without being admitted.
    const LiveMeetingProviderSession treasurerSession = await(treasurer.room.joinMeeting(id));
    ASSERT_TRUE(
        treasurerLink.connect(treasurerSession.serverUrl, treasurerSession.providerToken.toUtf8()));
    ASSERT_FALSE(treasurerLink.waitFor("joined").isEmpty());
    EXPECT_EQ(sql("select count(*) from public.live_meeting_waiting_room where live_meeting_id = "
                  "$1 and user_id = $2",
                  {u8(id), u8(t.member.id)}),
              "0");

    // moderation: the host mutes and removes the co-host, who is then shut out for good
    room = await(admin.room.fetchRoomData(id));
    QString treasurerRow, memberRow;
    for (const LiveMeetingParticipant &p : room.participants) {
        if (p.userId == t.treasurer.id)
            treasurerRow = p.id;
        if (p.userId == t.member.id)
            memberRow = p.id;
    }
    EXPECT_EQ(failure(member.room.muteParticipant(id, true, treasurerRow)),
              "Only hosts and co-hosts can mute participants.");
    // the co-host moderates everyone but the host
    const QString hostRow = room.selfParticipant->id;
    EXPECT_EQ(failure(treasurer.room.muteParticipant(id, true, hostRow)),
              "Co-hosts cannot mute or remove the host.");
    EXPECT_EQ(failure(treasurer.room.removeParticipant(id, hostRow)),
              "Co-hosts cannot mute or remove the host.");
    await(admin.room.muteParticipant(id, true, treasurerRow));
    // The host is refused too when the target is the host's own row: leaving or ending the meeting
    // is a separate call.
    EXPECT_EQ(failure(admin.room.removeParticipant(id, room.selfParticipant->id)),
              "You cannot remove yourself from the live meeting.");
    EXPECT_TRUE(memberLink.waitFor("muted").value("muted").toBool());
    await(admin.room.removeParticipant(id, treasurerRow));
    // The removed person's link first receives the reason and is then closed, so both are checked,
    // in that order.
    EXPECT_FALSE(treasurerLink.waitFor("removed").isEmpty());
    EXPECT_TRUE(treasurerLink.waitClosed());
    // Unlike a rejected request, a removal lasts: even the co-host role does not let the treasurer
    // in again.
    EXPECT_EQ(failure(treasurer.room.joinMeeting(id)),
              "You no longer have access to this live meeting.");

    // the member leaves, asks again, is admitted and rejoins; one attendance with the first arrival
    await(member.room.leaveMeeting(id));
    // Read as text so that the two values can be compared exactly, with no time conversion in
    // between.
    const QString arrived = sql("select arrived_at::text from public.meeting_attendance where "
                                "participant_id = $1",
                                {u8(invited[t.member.id])});
    EXPECT_FALSE(arrived.isEmpty());
    // An admission covers one stay. After leaving, the member goes back to the waiting room and
    // must be admitted anew.
    EXPECT_EQ(failure(member.room.joinMeeting(id)), admission);
    room = await(admin.room.fetchRoomData(id));
    for (const LiveMeetingWaitingParticipant &w : room.waitingParticipants)
        if (w.userId == t.member.id) {
            await(admin.room.admitWaitingParticipant(id, w));
            break;
        }
    await(member.room.joinMeeting(id));
    await(member.room.leaveMeeting(id));
    // The second stay must not overwrite the first arrival, or someone who was on time would
    // become late by rejoining.
    EXPECT_EQ(sql("select arrived_at::text from public.meeting_attendance where participant_id = "
                  "$1",
                  {u8(invited[t.member.id])}),
              arrived);

    // only the host ends it; every row closes and each person has one attendance
    EXPECT_EQ(failure(treasurer.room.endMeetingForEveryone(id)),
              "Only the host can end this live meeting for everyone.");
    await(admin.room.endMeetingForEveryone(id));
    EXPECT_FALSE(hostLink.waitFor("room_ended").isEmpty());
    EXPECT_TRUE(hostLink.waitClosed());
    EXPECT_EQ(sql("select status from public.live_meetings where id = $1", {u8(id)}), "ended");
    // Covers those admitted who had not yet joined as well as those in the room, so nobody is left
    // open in an ended meeting.
    EXPECT_EQ(sql("select count(*) from public.live_meeting_participants where live_meeting_id = "
                  "$1 and status in ('admitted', 'joined')",
                  {u8(id)}),
              "0");
    QStringList expected;
    QStringList users{t.admin.id, t.member.id, t.treasurer.id};
    // Sorted as the query sorts, by the user id as text, so that the two joined strings line up.
    std::sort(users.begin(), users.end());
    for (const QString &u : users)
        expected << u + "=" + (u == t.treasurer.id ? "absent" : "present") + ":" + t.admin.id;
    EXPECT_EQ(sql("select string_agg(p.user_id::text || '=' || a.status || ':' || "
                  "a.marked_by::text, ',' order by p.user_id::text) from public.meeting_attendance "
                  "a join public.meeting_participants p on p.id = a.participant_id where "
                  "a.meeting_id = $1",
                  {u8(linked)}),
              expected.join(','));
    EXPECT_EQ(failure(member.room.joinMeeting(id)), "This live meeting has already ended.");
}

TEST(LiveMeetingRoom, LockWatchTimeAndAnEndWithTheRoomGone) {
    const TestTenant t = createTenant();
    Seat admin(t.admin), member(t.member), treasurer(t.treasurer);
    LiveMeetingDraft draft;
    draft.title = "Watch only";
    // Watch-only applies to the audience. The checks on the host's row below show that the host
    // still gets media and the interactive mode.
    draft.watchOnlyMode = true;
    draft.cohostIds = {t.treasurer.id};
    draft.scheduledStart = QDateTime::currentDateTime();
    const QString id = await(admin.meetings->createLiveMeeting(draft));
    await(admin.room.startMeeting(id));
    await(admin.room.joinMeeting(id));
    LiveMeetingRoomData room = await(admin.room.fetchRoomData(id));
    ASSERT_TRUE(room.selfParticipant);
    EXPECT_EQ(room.selfParticipant->role, LiveMeetingParticipantRole::host);
    EXPECT_EQ(sql("select can_use_media::text || participation_mode from "
                  "public.live_meeting_participants where id = $1",
                  {u8(room.selfParticipant->id)}),
              "trueinteractive");

    // locked: refused before anything is written
    await(treasurer.room.lockMeeting(id, true));
    EXPECT_EQ(failure(member.room.joinMeeting(id)),
              "The host has locked this live meeting. Ask a host to unlock it to join.");
    // A join that wrote its row before checking the lock would leave a trace here. The member
    // belongs to this test's tenant, so the user id is filter enough.
    EXPECT_EQ(sql("select count(*) from public.live_meeting_participants where user_id = $1",
                  {u8(t.member.id)}),
              "0");
    // Unlocking needs the same right as locking, so a member cannot lift the lock in order to get
    // in.
    EXPECT_EQ(failure(member.room.lockMeeting(id, false)),
              "Only hosts and co-hosts can lock the meeting.");
    await(treasurer.room.lockMeeting(id, false));
    await(member.room.joinMeeting(id));

    // 90.7 s in the room after 30 s recorded gives 120 s
    sql("update public.live_meeting_participants set total_watch_seconds = 30 where user_id = $1",
        {u8(t.member.id)});
    room = await(member.room.fetchRoomData(id));
    ASSERT_TRUE(room.selfParticipant && room.selfParticipant->joinedAt);
    {
        // The clock is set from the stored join time, not from now, so the time the test itself
        // takes does not matter: 30 + 90.7 is 120.7, and the fraction is dropped. The block ends
        // the replacement before the calls that follow.
        ClockAt later(room.selfParticipant->joinedAt->addMSecs(90700));
        await(member.room.leaveMeeting(id));
    }
    EXPECT_EQ(sql("select total_watch_seconds from public.live_meeting_participants where "
                  "user_id = $1",
                  {u8(t.member.id)}),
              "120");

    // the provider's room is gone: the host's end still ends the meeting
    const QJsonValue closeRoom = QJsonObject{{"liveMeetingId", id}};
    // Calls the function directly, past the room service, so that the host's end on the next step
    // meets a room that is already closed.
    auto closing = admin.client->functions().invoke(QStringLiteral("end-live-room"), closeRoom);
    await(std::move(closing));
    await(admin.room.endMeetingForEveryone(id));
    EXPECT_EQ(sql("select status from public.live_meetings where id = $1", {u8(id)}), "ended");
    // An ended meeting cannot be started again. contains() is used because the sentence may stand
    // inside a longer message.
    EXPECT_TRUE(
        failure(admin.room.startMeeting(id)).contains("This live meeting has already ended."));
}

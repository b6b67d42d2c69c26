// Real media between local video room clients on stand-in sources, in rooms of the shared
// backend's room service: decoded frames and sound both ways, the host's mute silencing the
// muted at the receiver, removal and the end closing the room and its frames, a dropped socket
// coming back, and offers on VP8 and Opus with loopback candidates only.
#include "app/backend/client_fixture.h"
#include "support/test_room_client.h"
#include "support/test_tenants.h"

#include "core/platform/local_video_room_client.h"
#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "features/live_meetings/services/live_meeting_access_service.h"
#include "features/live_meetings/services/live_meeting_room_service.h"
#include "features/live_meetings/services/live_meeting_service.h"

#include <QFile>
#include <QSignalSpy>

using namespace kelmar;
using namespace kelmar::clienttest;
using namespace kelmar::live_meetings;
using namespace kelmar::platform;
using kelmar::test::RoomClient;

namespace {

constexpr int kMediaWaitMs = 45000; // a loaded machine under the sanitizer is slow to negotiate

// One user of the tenant, signed in, with the room service over their client.
struct Seat {
    // Members are built in the order they are declared and destroyed in reverse. The services
    // below take `client.client.get()` in their initialisers, so the client has to stay first: it
    // then exists before them and outlives them.
    TestClient client;
    NotificationService notifications{client.client.get()};
    ActivityLogService activity{client.client.get()};
    std::shared_ptr<LiveMeetingAccessService> access =
        std::make_shared<LiveMeetingAccessService>(client.client.get());
    // The meeting service is given the addresses of `notifications` and `activity`, so both must
    // be declared above it, and a seat should stay where it was built rather than be copied or
    // moved.
    std::shared_ptr<LiveMeetingService> meetings = std::make_shared<LiveMeetingService>(
        access, client.client.get(), &notifications, &activity);
    LiveMeetingRoomService room{access, meetings};

    explicit Seat(const TestMember &who) {
        // Sign-in runs after all the services are built and is awaited, so a finished seat can
        // call the backend at once. A failure comes out of `await` as an exception and ends the
        // test here.
        await(client->auth().signInWithPassword(who.email, who.password));
    }
};

// A live meeting of the tenant's administrator, started, that everyone may enter, with media
// unless `participantsShare` is false.
QString startedMeeting(Seat &host, bool participantsShare = true) {
    LiveMeetingDraft draft;
    draft.title = QStringLiteral("Media check");
    draft.allowParticipantsToUseMedia = participantsShare;
    draft.scheduledStart = QDateTime::currentDateTime();
    draft.timeZoneId = QStringLiteral("UTC");
    // Starting needs the id that creation returns, so the two calls are awaited one after the
    // other. The tests call `joinMeeting` only after this function returns, when the meeting is
    // already running.
    const QString id = await(host.meetings->createLiveMeeting(draft));
    await(host.room.startMeeting(id));
    return id;
}

VideoRoomOptions smallRoom() {
    VideoRoomOptions options;
    options.camera = VideoCaptureOptions{QSize(160, 96), 15, 300000};
    return options;
}

// A room of the local client, connected with the session the room service gave.
std::unique_ptr<VideoRoom> enter(VideoRoomClient &client, const LiveMeetingProviderSession &s,
                                 bool media = true) {
    // The caller owns the room. The tests declare their `LocalVideoRoomClient` before the rooms,
    // so each room is destroyed before the client that made it.
    auto room = client.createRoom(smallRoom());
    await(room->prepareConnection(s.serverUrl, s.providerToken));
    await(room->connectTo(s.serverUrl, s.providerToken), kMediaWaitMs);
    // Camera and microphone are switched on only once the connection stands. With `media` false
    // the room is connected but publishes nothing, which lets a test share later, or check that
    // sharing is refused.
    if (media) {
        await(room->setCameraEnabled(true));
        await(room->setMicrophoneEnabled(true, AudioCaptureOptions{}));
    }
    return room;
}

// Returns a copy, or nothing if the identity is not in the room. Level, speaking and publications
// are those of the moment of the call, so the waits call this again on each check instead of
// keeping one result.
std::optional<VideoParticipant> remoteOf(const VideoRoom &room, const QString &identity) {
    for (const VideoParticipant &p : room.remoteParticipants())
        if (p.identity == identity)
            return p;
    return std::nullopt;
}

// Null covers three cases: the participant is absent, has no camera publication, or has one
// without a track. The tests use null as the sign that a camera is no longer shown.
std::shared_ptr<VideoTrack> cameraOf(const VideoRoom &room, const QString &identity) {
    const auto p = remoteOf(room, identity);
    const auto camera = p ? p->publication(TrackSource::camera) : std::nullopt;
    return camera ? camera->track : nullptr;
}

// Video coding is lossy, so an exact match of colours would fail. Each channel may differ by up to
// 39: a red of 200 matches 165, a difference of 35, but not 160, a difference of 40.
bool near(QColor a, QColor b) {
    return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 &&
           qAbs(a.blue() - b.blue()) < 40;
}

// The other's stand-in picture: the upper half in the colour of the sender's name.
bool seesPictureOf(const VideoRoom &room, const QString &identity) {
    const auto p = remoteOf(room, identity);
    const auto track = cameraOf(room, identity);
    if (!p || !track || track->lastFrame().isNull())
        return false;
    const QImage frame = track->lastFrame();
    // The sample lies in the middle of the upper half, away from its edges: in a frame of 160 by
    // 96 it is pixel (80, 24). A match shows that a right picture has arrived, not that frames
    // keep coming; `FrameCount` is for that.
    return near(frame.pixelColor(frame.width() / 2, frame.height() / 4),
                standInPatternColour(p->name));
}

bool hears(const VideoRoom &room, const QString &identity) {
    const auto p = remoteOf(room, identity);
    // Both signs must agree: a level of 0.2 while speaking counts, a level of 0.04 does not. A
    // participant who is absent is not heard either, so a negated call does not prove a mute by
    // itself.
    return p && p->audioLevel > 0.05 && p->speaking;
}

// Muting and removing take the id of the participant's row in the meeting, not the user id and not
// the identity used in the video room. The data is fetched anew on each call, and an empty string
// means that the user has no row.
QString participantRow(Seat &seat, const QString &meetingId, const QString &userId) {
    const LiveMeetingRoomData data = await(seat.room.fetchRoomData(meetingId));
    for (const LiveMeetingParticipant &p : data.participants)
        if (p.userId == userId)
            return p.id;
    return {};
}

// The connection texts the room page shows for the room's events.
struct StatusLine {
    // Texts are kept in order of arrival. The tests compare the whole list, so an extra, repeated
    // or swapped event fails them as well as a missing one.
    QStringList shown;
    explicit StatusLine(VideoRoom &room) {
        QObject::connect(&room, &VideoRoom::disconnected,
                         [this] { shown << QStringLiteral("Connection closed."); });
        QObject::connect(&room, &VideoRoom::reconnecting, [this] {
            shown << QStringLiteral("Reconnecting to Kelmar live meeting...");
        });
        QObject::connect(&room, &VideoRoom::reconnected,
                         [this] { shown << QStringLiteral("Kelmar live meeting reconnected."); });
    }
};

// The maps file lists the libraries loaded into this process. Where it cannot be opened the answer
// is false, the same as for a library not loaded, so the caller first checks that the file exists.
bool gstreamerMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libgstreamer-1.0");
}

// Counts the frames a track delivers from now on.
struct FrameCount {
    int frames = 0;
    QMetaObject::Connection connection;
    // With a null track nothing is connected and the count stays at 0, so a wait for frames runs
    // out of time and fails instead of crashing.
    explicit FrameCount(const std::shared_ptr<VideoTrack> &track) {
        if (track)
            connection = QObject::connect(track.get(), &VideoTrack::frameReceived,
                                          [this](const QImage &) { ++frames; });
    }
    // The handler writes to this object, and a track is shared and can outlive the counter, so the
    // connection must end here. For a null track the connection is empty and disconnecting it does
    // nothing.
    ~FrameCount() { QObject::disconnect(connection); }
};

class LocalVideoRoomClientTest : public ::testing::Test {
protected:
    // The variable is set before the test body creates its client. No teardown clears it, so it
    // stays set for later tests of the same process.
    void SetUp() override { qputenv("KELMAR_MEDIA_STAND_IN", "1"); }
};

} // namespace

TEST_F(LocalVideoRoomClientTest, TwoClientsSeeAndHearEachOtherUntilTheHostMutes) {
    // Only a process running this test alone (as CTest does) can tell that nothing mapped
    // GStreamer before the first room: in a whole-binary run an earlier test may have opened one.
    const bool mapsReadable = QFile::exists(QStringLiteral("/proc/self/maps"));
    // GoogleTest counts the tests left after filtering, so running this one by name gives 1.
    const bool alone = ::testing::UnitTest::GetInstance()->test_to_run_count() == 1;
    const TestTenant t = createTenant();
    Seat host(t.admin), member(t.member);
    const QString id = startedMeeting(host);
    const LiveMeetingProviderSession hostSession = await(host.room.joinMeeting(id));
    const LiveMeetingProviderSession memberSession = await(member.room.joinMeeting(id));

    LocalVideoRoomClient client;
    // The check stands between creating the client and entering the first room: the client object
    // alone must not load GStreamer, while opening a room must.
    if (mapsReadable && alone) {
        EXPECT_FALSE(gstreamerMapped()) << "GStreamer is mapped before any room";
    }
    auto hostRoom = enter(client, hostSession);
    auto memberRoom = enter(client, memberSession, false);
    if (mapsReadable) {
        EXPECT_TRUE(gstreamerMapped());
    }
    // The identity in the session is the name under which the other side's room lists this
    // participant, and so what `remoteOf` looks for.
    const QString hostId = hostSession.participantIdentity;
    const QString memberId = memberSession.participantIdentity;

    // joining shares nothing, and receives all the same
    ASSERT_TRUE(
        waitUntil([&] { return seesPictureOf(*memberRoom, hostId) && hears(*memberRoom, hostId); },
                  kMediaWaitMs));
    EXPECT_TRUE(remoteOf(*hostRoom, memberId)->publications.isEmpty());
    await(memberRoom->setCameraEnabled(true));
    await(memberRoom->setMicrophoneEnabled(true, AudioCaptureOptions{}));
    ASSERT_TRUE(waitUntil(
        [&] {
            return seesPictureOf(*hostRoom, memberId) && seesPictureOf(*memberRoom, hostId) &&
                   hears(*hostRoom, memberId) && hears(*memberRoom, hostId);
        },
        kMediaWaitMs));
    // each sees the other, not itself
    EXPECT_NE(standInPatternColour(remoteOf(*hostRoom, memberId)->name),
              standInPatternColour(remoteOf(*memberRoom, hostId)->name));
    EXPECT_TRUE(hostRoom->localParticipant()->isEnabled(TrackSource::camera));
    EXPECT_TRUE(hostRoom->localParticipant()->speaking);

    // the host mutes the member: the host hears nothing of them, and still sees them
    await(host.room.muteParticipant(id, true, participantRow(host, id, t.member.id)));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto p = remoteOf(*hostRoom, memberId);
            // A muted microphone stays published with its flag set, whereas a camera switched off
            // loses its publication, as checked below. The level must be exactly 0, which is
            // stricter than a failed `hears`: 0.04 would be enough for that.
            return p && p->publication(TrackSource::microphone)->muted && p->audioLevel == 0 &&
                   !p->speaking;
        },
        kMediaWaitMs));
    // The counter starts only after the mute has reached the host, so the five frames it waits for
    // were all delivered under the mute.
    FrameCount afterMute(cameraOf(*hostRoom, memberId));
    ASSERT_TRUE(waitUntil([&] { return afterMute.frames >= 5; }, kMediaWaitMs));
    EXPECT_FALSE(hears(*hostRoom, memberId));
    EXPECT_TRUE(hears(*memberRoom, hostId));
    // lifted, the member's sound comes back
    await(host.room.muteParticipant(id, false, participantRow(host, id, t.member.id)));
    ASSERT_TRUE(waitUntil([&] { return hears(*hostRoom, memberId); }, kMediaWaitMs));

    // a camera turned off is no longer shown
    QSignalSpy unsubscribed(hostRoom.get(), &VideoRoom::trackUnsubscribed);
    await(memberRoom->setCameraEnabled(false));
    ASSERT_TRUE(waitUntil([&] { return !cameraOf(*hostRoom, memberId); }, kMediaWaitMs));
    // This reads the first argument of the first signal. `value` gives an empty default when there
    // is none, so a missing signal fails the comparison instead of reading out of range.
    EXPECT_EQ(unsubscribed.value(0).value(0).toString(), memberId);
    EXPECT_FALSE(remoteOf(*hostRoom, memberId)->publication(TrackSource::camera));

    // The member leaves first, while the host is still connected and can see them go.
    await(memberRoom->disconnectFrom());
    ASSERT_TRUE(waitUntil([&] { return !remoteOf(*hostRoom, memberId); }, kMediaWaitMs));
    await(hostRoom->disconnectFrom());
}

// One meeting covers both ways of closing. The removal comes first and must leave the other two
// connected; ending the meeting then closes the rooms that remain.
TEST_F(LocalVideoRoomClientTest, RemovalAndTheEndCloseTheConnectionAndItsFrames) {
    const TestTenant t = createTenant();
    Seat host(t.admin), member(t.member), treasurer(t.treasurer);
    const QString id = startedMeeting(host);
    const LiveMeetingProviderSession hostSession = await(host.room.joinMeeting(id));
    const LiveMeetingProviderSession memberSession = await(member.room.joinMeeting(id));
    const LiveMeetingProviderSession treasurerSession = await(treasurer.room.joinMeeting(id));
    const QString hostId = hostSession.participantIdentity;
    const QString memberId = memberSession.participantIdentity;
    const QString treasurerId = treasurerSession.participantIdentity;

    LocalVideoRoomClient client;
    auto hostRoom = enter(client, hostSession);
    auto memberRoom = enter(client, memberSession);
    auto treasurerRoom = enter(client, treasurerSession);
    StatusLine hostStatus(*hostRoom), memberStatus(*memberRoom), treasurerStatus(*treasurerRoom);
    // Pictures must be flowing before anyone is removed, otherwise a count that stands still later
    // would prove nothing.
    ASSERT_TRUE(waitUntil(
        [&] {
            return seesPictureOf(*hostRoom, treasurerId) && seesPictureOf(*hostRoom, memberId) &&
                   seesPictureOf(*memberRoom, hostId) && seesPictureOf(*treasurerRoom, hostId);
        },
        kMediaWaitMs));

    // the host removes the treasurer: their room closes, and their picture stops at the host
    const auto treasurerAtHost = cameraOf(*hostRoom, treasurerId);
    FrameCount treasurerFrames(treasurerAtHost);
    await(host.room.removeParticipant(id, participantRow(host, id, t.treasurer.id)));
    ASSERT_TRUE(waitUntil([&] { return !treasurerStatus.shown.isEmpty(); }, kMediaWaitMs));
    // A removal is final: the list holds the closing text alone, with no attempt to reconnect,
    // unlike the dropped socket in the next test.
    EXPECT_EQ(treasurerStatus.shown, QStringList{"Connection closed."});
    EXPECT_FALSE(treasurerRoom->localParticipant());
    EXPECT_TRUE(treasurerRoom->remoteParticipants().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !remoteOf(*hostRoom, treasurerId); }, kMediaWaitMs));
    // The count is taken after the host's room has dropped the treasurer, so frames that arrived
    // until then are allowed.
    const int treasurerSeen = treasurerFrames.frames;
    FrameCount memberFrames(cameraOf(*hostRoom, memberId));
    // The member's frames serve as a clock. While ten of them arrive at the host, a treasurer
    // still sending would have raised the other count.
    ASSERT_TRUE(waitUntil([&] { return memberFrames.frames >= 10; }, kMediaWaitMs));
    EXPECT_EQ(treasurerFrames.frames, treasurerSeen);
    EXPECT_TRUE(hostStatus.shown.isEmpty());

    // the host ends the meeting: every room closes and no frame arrives after
    const auto hostAtMember = cameraOf(*memberRoom, hostId);
    FrameCount hostFrames(hostAtMember);
    await(host.room.endMeetingForEveryone(id));
    ASSERT_TRUE(
        waitUntil([&] { return !hostStatus.shown.isEmpty() && !memberStatus.shown.isEmpty(); },
                  kMediaWaitMs));
    EXPECT_EQ(hostStatus.shown, QStringList{"Connection closed."});
    EXPECT_EQ(memberStatus.shown, QStringList{"Connection closed."});
    const int hostSeen = hostFrames.frames;
    // a round trip to the backend: whatever was on its way has been delivered by then
    EXPECT_TRUE(participantRow(host, id, t.member.id).size() > 0);
    // Events still queued in this thread are handled before the comparison, so a frame waiting
    // among them would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(hostFrames.frames, hostSeen);
    EXPECT_TRUE(memberRoom->remoteParticipants().isEmpty());
    EXPECT_FALSE(hostRoom->localParticipant());
}

TEST_F(LocalVideoRoomClientTest, ADroppedSocketReconnectsAndTheMediaGoesOn) {
    const TestTenant t = createTenant();
    Seat host(t.admin), member(t.member);
    const QString id = startedMeeting(host);
    const LiveMeetingProviderSession hostSession = await(host.room.joinMeeting(id));
    const LiveMeetingProviderSession memberSession = await(member.room.joinMeeting(id));
    const QString hostId = hostSession.participantIdentity;
    const QString memberId = memberSession.participantIdentity;

    LocalVideoRoomClient client;
    auto hostRoom = enter(client, hostSession);
    auto memberRoom = enter(client, memberSession);
    StatusLine memberStatus(*memberRoom);
    ASSERT_TRUE(waitUntil(
        [&] { return seesPictureOf(*hostRoom, memberId) && seesPictureOf(*memberRoom, hostId); },
        kMediaWaitMs));

    // a second socket of the member's identity takes over: the member's own socket is closed
    // without a word of the room, and the member comes back
    RoomClient intruder;
    ASSERT_TRUE(intruder.connect(memberSession.serverUrl, memberSession.providerToken.toUtf8()));
    ASSERT_TRUE(waitUntil([&] { return memberStatus.shown.size() >= 2; }, kMediaWaitMs));
    // The exact list also shows that the drop was not reported as a closed connection.
    EXPECT_EQ(memberStatus.shown, (QStringList{"Reconnecting to Kelmar live meeting...",
                                               "Kelmar live meeting reconnected."}));
    // The takeover works both ways: when the member comes back, the second socket under the same
    // identity is closed in its turn.
    EXPECT_TRUE(intruder.waitClosed());

    // both pictures flow again over the connections made afresh
    ASSERT_TRUE(waitUntil(
        [&] {
            return seesPictureOf(*hostRoom, memberId) && seesPictureOf(*memberRoom, hostId) &&
                   hears(*memberRoom, hostId);
        },
        kMediaWaitMs));
    // `seesPictureOf` could be met by a frame from before the break, so new frames are counted as
    // well.
    FrameCount again(cameraOf(*hostRoom, memberId));
    ASSERT_TRUE(waitUntil([&] { return again.frames >= 5; }, kMediaWaitMs));
}

TEST_F(LocalVideoRoomClientTest, OffersCarryVp8AndOpusWithLoopbackCandidatesOnly) {
    const TestTenant t = createTenant();
    Seat host(t.admin), member(t.member);
    const QString id = startedMeeting(host);
    const LiveMeetingProviderSession hostSession = await(host.room.joinMeeting(id));
    const LiveMeetingProviderSession memberSession = await(member.room.joinMeeting(id));

    // the host is a plain client of the room service that reads what the member's client sends
    RoomClient hostLink;
    ASSERT_TRUE(hostLink.connect(hostSession.serverUrl, hostSession.providerToken.toUtf8()));
    // The host's link must be in the room before the member enters, so that the member's client
    // has someone to send its offer to.
    ASSERT_FALSE(hostLink.waitFor("joined").isEmpty());
    LocalVideoRoomClient client;
    // The member enters without media, so the codecs looked for below have to be in the offer even
    // though nothing is shared yet.
    auto memberRoom = enter(client, memberSession, false);

    const QJsonObject offer = hostLink.waitFor("signal", kMediaWaitMs);
    ASSERT_EQ(offer.value("kind").toString(), "offer");
    EXPECT_EQ(offer.value("from").toString(), memberSession.participantIdentity);
    const QString sdp = offer.value("data").toObject().value("sdp").toString();
    EXPECT_TRUE(sdp.contains("VP8/90000")) << sdp.toStdString();
    // Codec names in SDP are not case-sensitive, so either spelling of Opus is accepted. The
    // numbers are its clock rate and its two channels.
    EXPECT_TRUE(sdp.contains("OPUS/48000/2", Qt::CaseInsensitive)) << sdp.toStdString();
    QStringList candidates;
    for (const QString &line : sdp.split("\r\n"))
        if (line.startsWith("a=candidate:"))
            candidates << line.mid(2);
    // trickled candidates follow the offer; those already here are read too
    for (int wait = candidates.isEmpty() ? kMediaWaitMs : 0;; wait = 0) {
        // Only the first pass may wait long, and only if the offer itself held no candidate. Later
        // passes wait 0 ms, so the loop ends as soon as no further signal is there.
        const QJsonObject ice = hostLink.waitFor("signal", wait);
        if (ice.isEmpty())
            break;
        EXPECT_EQ(ice.value("kind").toString(), "ice");
        candidates << ice.value("data").toObject().value("candidate").toString();
    }
    // Without this check an empty list would pass, since the loop below would then test nothing.
    ASSERT_FALSE(candidates.isEmpty());
    for (const QString &c : candidates) {
        const QStringList fields = c.split(' ', Qt::SkipEmptyParts);
        ASSERT_GE(fields.size(), 8) << c.toStdString();
        EXPECT_EQ(fields.at(4), "127.0.0.1") << c.toStdString();
        EXPECT_EQ(fields.at(7), "host") << c.toStdString();
    }
    await(memberRoom->disconnectFrom());
}

TEST_F(LocalVideoRoomClientTest, AWatcherWithoutTheGrantReceivesButCannotShare) {
    const TestTenant t = createTenant();
    Seat host(t.admin), member(t.member);
    const QString id = startedMeeting(host, false);
    const LiveMeetingProviderSession hostSession = await(host.room.joinMeeting(id));
    const LiveMeetingProviderSession memberSession = await(member.room.joinMeeting(id));

    LocalVideoRoomClient client;
    // The host still enters with camera and microphone on: the setting that withholds media from
    // participants must not stop the host from sharing.
    auto hostRoom = enter(client, hostSession);
    auto memberRoom = enter(client, memberSession, false);
    EXPECT_THROW(await(memberRoom->setCameraEnabled(true)), std::runtime_error);
    EXPECT_THROW(await(memberRoom->setMicrophoneEnabled(true, AudioCaptureOptions{})),
                 std::runtime_error);
    // A refused attempt must leave no half-made publication on the member's own side. The last
    // check of the test confirms the same from the host's side.
    EXPECT_TRUE(memberRoom->localParticipant()->publications.isEmpty());
    const QString hostId = hostSession.participantIdentity;
    ASSERT_TRUE(
        waitUntil([&] { return seesPictureOf(*memberRoom, hostId) && hears(*memberRoom, hostId); },
                  kMediaWaitMs));
    EXPECT_TRUE(remoteOf(*hostRoom, memberSession.participantIdentity)->publications.isEmpty());
}

TEST_F(LocalVideoRoomClientTest, AHostMuteHoldsWhenTheMutedComeBack) {
    const TestTenant t = createTenant();
    Seat host(t.admin), member(t.member);
    const QString id = startedMeeting(host);
    const LiveMeetingProviderSession hostSession = await(host.room.joinMeeting(id));
    const LiveMeetingProviderSession memberSession = await(member.room.joinMeeting(id));
    const QString memberId = memberSession.participantIdentity;

    LocalVideoRoomClient client;
    auto hostRoom = enter(client, hostSession);
    auto memberRoom = enter(client, memberSession);
    ASSERT_TRUE(waitUntil([&] { return hears(*hostRoom, memberId); }, kMediaWaitMs));
    await(host.room.muteParticipant(id, true, participantRow(host, id, t.member.id)));
    ASSERT_TRUE(waitUntil([&] { return !hears(*hostRoom, memberId); }, kMediaWaitMs));

    // the member leaves the room's connection and comes back with the microphone on
    await(memberRoom->disconnectFrom());
    // The host must first see the member gone, or the waits below could be met by the connection
    // that is ending.
    ASSERT_TRUE(waitUntil([&] { return !remoteOf(*hostRoom, memberId); }, kMediaWaitMs));
    // The same session is used again for a new room, and `enter` switches the microphone on. That
    // must not lift the host's mute.
    memberRoom = enter(client, memberSession);
    ASSERT_TRUE(waitUntil([&] { return seesPictureOf(*hostRoom, memberId); }, kMediaWaitMs));
    FrameCount frames(cameraOf(*hostRoom, memberId));
    // Ten frames give the member's sound time to reach the host if the mute had been lost.
    // Checking straight after the return could pass merely because no sound had arrived yet.
    ASSERT_TRUE(waitUntil([&] { return frames.frames >= 10; }, kMediaWaitMs));
    // One copy is kept so that the mute flag and the level are read from the same moment.
    const auto seen = remoteOf(*hostRoom, memberId);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(seen->publication(TrackSource::microphone)->muted);
    EXPECT_EQ(seen->audioLevel, 0);
    // The muted member's own client must not show them as speaking either, although its microphone
    // was just switched on.
    EXPECT_FALSE(memberRoom->localParticipant()->speaking);
}

// The live room's rules without a backend: tiles (merge keys, the preferred tile of one user,
// the order, the hand from the row), the controls and the call-out as tables, the stage's sizes,
// the elapsed count, the choice of microphone, the video card's drawing, and the page on a room
// snapshot of the test's own: the header's breakpoint, the stage, the ended state and its chat.
#include "app/backend/coro_test_util.h"
#include "page_view.h"

#include "core/platform/fake_video_room_client.h"
#include "core/platform/manual_clock.h"
#include "core/providers/provider_scope.h"
#include "core/widgets/elided_label.h"
#include "features/live_meetings/pages/live_kit_participant_card.h"
#include "features/live_meetings/pages/live_meeting_room_page.h"
#include "features/live_meetings/providers/live_meetings_provider.h"
#include "features/live_meetings/widgets/live_meetings_widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace kelmar;
using namespace kelmar::live_meetings;
using kelmar::platform::TrackPublication;
using kelmar::platform::TrackSource;
using kelmar::platform::VideoParticipant;
using kelmar::test::View;
using Page = LiveMeetingRoomPage;

namespace {

// Both ids are lower case and 36 characters long, so an identity that ends in one of them is keyed
// by user, and the key compares equal to the id as written here.
const QString kUserA = QStringLiteral("0b6f3c9e-8d52-4a71-9e0f-1c2d3e4f5a6b");
const QString kUserB = QStringLiteral("7a1e2d3c-4b5a-4968-8776-65544332211f");

// The five flags are positional, in the order camera, microphone, speaking, local, video. Camera
// and video are independent: a tile may say its camera is on and still hold no track, or hold a
// track with the camera flag off, and the scoring cases below use both.
LiveKitTileData tile(const QString &identity, const QString &name, bool camera = false,
                     bool mic = false, bool speaking = false, bool local = false,
                     bool video = false) {
    LiveKitTileData t;
    t.identity = identity;
    t.displayName = name;
    t.cameraOn = camera;
    t.microphoneOn = mic;
    t.speaking = speaking;
    t.local = local;
    // Each call makes a track of its own, and it has no picture until a test calls deliver on it.
    // Without the flag the pointer stays null.
    if (video)
        t.videoTrack = std::make_shared<platform::VideoTrack>();
    return t;
}

// A remote participant as the room reports it, with the flags turned into publications. The
// publication ids are built from the identity, so two connections of one user still publish under
// different ids.
VideoParticipant remote(const QString &identity, const QString &name, bool camera, bool mic,
                        bool speaking = false) {
    VideoParticipant p{identity, name, speaking, 0, {}};
    if (camera)
        p.publications << TrackPublication{identity + "-cam", TrackSource::camera, false, true,
                                           std::make_shared<platform::VideoTrack>()};
    // The microphone is published with a null track, so a participant with sound alone gives a
    // tile no video to draw.
    if (mic)
        p.publications << TrackPublication{identity + "-mic", TrackSource::microphone, false, true,
                                           nullptr};
    return p;
}

// A row of the meeting's own records, as opposed to a connection in the video room. The two meet
// through userId, which has to equal the tail of the connection's identity for the hand to reach
// the tile.
LiveMeetingParticipant row(const QString &userId, const QString &name, bool hand = false) {
    LiveMeetingParticipant p;
    p.id = "row-" + userId;
    p.userId = userId;
    p.displayName = name;
    p.status = LiveMeetingParticipantStatus::joined;
    p.role = LiveMeetingParticipantRole::speaker;
    p.connectionState = LiveMeetingConnectionState::connected;
    p.raisedHand = hand;
    return p;
}

QStringList names(const QList<LiveKitTileData> &tiles) {
    QStringList out;
    for (const auto &t : tiles)
        out << t.displayName;
    return out;
}

// A connected fake room of the test's own.
struct ConnectedRoom {
    // The member order matters: the client keeps a pointer to the script, so the script is built
    // first and destroyed last, after the room and the client.
    platform::FakeVideoRoomScript script;
    platform::FakeVideoRoomClient client{&script};
    std::unique_ptr<platform::VideoRoom> room;
    explicit ConnectedRoom(QList<VideoParticipant> remotes,
                           const QString &localIdentity = "local") {
        // The client already exists when this body runs and sees these values only through its
        // pointer, so the script has to be filled before the room is created and connected.
        script.localIdentity = localIdentity;
        script.remoteParticipants = std::move(remotes);
        room = client.createRoom({});
        // Waits for the connection to finish, so a test that builds this struct begins with the
        // participants in place.
        test::await(room->connectTo("ws://room", "t"));
    }
};

} // namespace

// The key is tried in steps: the trimmed, lower-cased tail after a separator, then the whole
// identity, then the name. The length limit shows in the digits: 15 of them give "identity:", 16
// give "user:". An identity of blanks counts as none, so it falls through to the name and, with
// that empty too, to a bare "fallback:".
TEST(LiveRoomTiles, MergeKeysAndTheNormalisedIdentity) {
    const struct {
        const char *identity, *name, *key;
    } cases[] = {
        // a UUID tail keys by the user, whatever came before it, in lower case
        {"lm-1:0B6F3C9E-8D52-4A71-9E0F-1C2D3E4F5A6B", "Ada",
         "user:0b6f3c9e-8d52-4a71-9e0f-1c2d3e4f5a6b"},
        {"  device|0b6f3c9e-8d52-4a71-9e0f-1c2d3e4f5a6b ", "",
         "user:0b6f3c9e-8d52-4a71-9e0f-1c2d3e4f5a6b"},
        // a tail under 16 characters keys by the whole identity
        {"Room:Guest-7", "Ada", "identity:room:guest-7"},
        {"123456789012345", "", "identity:123456789012345"},
        {"1234567890123456", "", "user:1234567890123456"},
        // without an identity: the name, but never "You"
        {"", " Ada Obi ", "name:ada obi"},
        {"", "You", "fallback:you"},
        {"  ", "", "fallback:"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Page::_tileMergeKey(tile(c.identity, c.name)), QString::fromUtf8(c.key))
            << c.identity << " / " << c.name;
    // The user id is found behind a prefix and with blanks around it, and an identity that is the
    // bare id comes back unchanged. The lookup of a tile's row depends on this.
    EXPECT_EQ(Page::_userIdFromLiveKitIdentity(" meeting:" + kUserA + " "), kUserA);
    EXPECT_EQ(Page::_userIdFromLiveKitIdentity(kUserA), kUserA);
    // An empty identity gives an empty key, which is how the merge key can tell that it must go on
    // to the name.
    EXPECT_EQ(Page::_normalizedLiveKitIdentityKey(""), "");
}

// The sums in the cases follow from weights of 4 for a video track, 3 for the camera, 2 for the
// microphone and 1 for speaking. Video with camera is 4 + 3 = 7 and beats 3 + 2 + 1 = 6, so a
// connection that can be seen wins over one that is only heard.
TEST(LiveRoomTiles, PreferredTileOfOneUser) {
    const struct {
        LiveKitTileData held, next;
        bool nextWins;
    } cases[] = {
        // camera + microphone (5) beat a video track alone (4)
        {tile("a", "A", true, true), tile("b", "B", false, false, false, false, true), false},
        // video + camera (7) beats camera + microphone + speaking (6)
        {tile("a", "A", true, true, true), tile("b", "B", true, false, false, false, true), true},
        {tile("a", "A"), tile("b", "B", false, false, true), true}, // speaking alone scores
        // equal scores: the longer name, else the one seen first
        {tile("a", "Ada", false, true), tile("b", "Ada Obi", false, true), true},
        {tile("a", "Ada Obi", false, true), tile("b", "Ada", false, true), false},
        {tile("a", "Ada", false, true), tile("b", "Bea", false, true), false},
    };
    for (const auto &c : cases) {
        // The two tiles of a case carry different identities, so comparing the identity alone
        // tells which of them was kept.
        const LiveKitTileData &kept = Page::_preferLiveKitTile(c.held, c.next);
        EXPECT_EQ(kept.identity, c.nextWins ? c.next.identity : c.held.identity)
            << c.held.displayName.toStdString() << " / " << c.next.displayName.toStdString();
    }
}

// Camera counts before speaking, speaking before local, and the name decides last. So Bo, who
// speaks with the camera off, stays behind amy, who is silent with it on, and the local tile comes
// before the silent remotes Al and zed.
TEST(LiveRoomTiles, OrderOfTheStage) {
    QList<LiveKitTileData> tiles{
        tile("1", "zed"),                            // silent, camera off
        tile("2", "Bo", false, false, true),         // speaking
        tile("3", "You", false, false, false, true), // local
        tile("4", "amy", true),                      // camera on
        tile("5", "Al"),                             // code-unit order: upper case first
        tile("6", "Cy", true, false, true),          // camera on and speaking
    };
    // Sorts the list in place, so the names are read from the same list afterwards.
    Page::sortTiles(tiles);
    EXPECT_EQ(names(tiles), (QStringList{"Cy", "amy", "Bo", "You", "Al", "zed"}));
}

// A closed navigator hands its routes' results over on the event loop: let them arrive before
// the next test, so that no waiting route outlives its screen.
struct LiveRoomCards : ::testing::Test {
    // A wait of zero still makes one pass through the event loop, which is enough to deliver what
    // is already queued.
    void TearDown() override { QTest::qWait(0); }
};

// Three remotes and the local participant make four connections, and the two that end in the same
// user id fold into one, leaving three tiles. The connection with the microphone alone is listed
// first, so the one with video has to replace a tile already held.
TEST_F(LiveRoomCards, RoomParticipantsMergedWithTheRows) {
    // the same user connected twice (two identities ending in one user id) is one tile, the
    // connection with video; the hand comes from the row alone
    ConnectedRoom connected({remote("old-device:" + kUserA, "Ada", false, true),
                             remote("meeting:" + kUserA, "Ada", true, false),
                             remote("meeting:" + kUserB, "", false, false, true)},
                            "meeting:local-user");
    // The rows are keyed by the bare user id. The second one is named Bea while its connection has
    // no name, and the tile still reads "Participant": the row lends its hand to the tile but not
    // its name.
    QHash<QString, LiveMeetingParticipant> rows{{kUserA, row(kUserA, "Ada", true)},
                                                {kUserB, row(kUserB, "Bea")}};
    const QList<LiveKitTileData> tiles = Page::_liveKitTiles(connected.room.get(), true, rows);
    ASSERT_EQ(tiles.size(), 3);
    // camera first, then the speaking remote, then the silent local participant
    EXPECT_EQ(names(tiles), (QStringList{"Ada", "Participant", "You"}));
    // The kept tile has the identity of the winning connection, not of the one seen first.
    EXPECT_EQ(tiles[0].identity, "meeting:" + kUserA);
    EXPECT_NE(tiles[0].videoTrack, nullptr);
    EXPECT_TRUE(tiles[0].handRaised);
    EXPECT_FALSE(tiles[1].handRaised);
    EXPECT_TRUE(tiles[2].local);
    // not connected, or no room: no tiles at all
    EXPECT_TRUE(Page::_liveKitTiles(connected.room.get(), false, rows).isEmpty());
    EXPECT_TRUE(Page::_liveKitTiles(nullptr, true, rows).isEmpty());

    View view(new LiveKitParticipantCard(tiles[0], true));
    view.navigator->resize(400, 300);
    EXPECT_NE(view.visible("cardHandPill"), nullptr);
    // The tile is taken whole from the winning connection, which publishes no microphone. The open
    // microphone of the dropped connection is not carried over, so the icon shows it as off.
    EXPECT_EQ(view.visible("cardMic")->property("iconName").toString(), "mic_off");
    View self(new LiveKitParticipantCard(tiles[2], false));
    // The card adds the "(You)" mark to whatever name a local tile has, and here that name is
    // "You" already.
    EXPECT_EQ(self.visible<ElidedLabel>("cardName")->text(), "You (You)");
    EXPECT_EQ(self.visible("cardHandPill"), nullptr);
}

// The 200 by 100 frame doubles to 400 by 200 to cover the square card, and 100 is cut from each
// side, leaving the source columns 50 to 150. Card column 40 then shows source column (40 + 100) /
// 2 = 70, which is red, and column 160 shows 130, which is blue. Mirroring swaps the two.
TEST_F(LiveRoomCards, CardCoversItsBoxWithTheFrameMirroredForTheLocalCamera) {
    // a 2:1 frame: green edges, red then blue in the middle half that a square card keeps
    QImage frame(200, 100, QImage::Format_RGB32);
    QPainter p(&frame);
    p.fillRect(0, 0, 200, 100, Qt::green);
    p.fillRect(50, 0, 50, 100, Qt::red);
    p.fillRect(100, 0, 50, 100, Qt::blue);
    // Painting is ended before the image is handed to a track, so no painter is still active on it
    // when it is shared.
    p.end();
    for (bool local : {false, true}) {
        LiveKitTileData t = tile("x", "Ada", true, true, false, local, true);
        // The frame arrives before the card is built, so the card has to draw the picture the
        // track already holds and not wait for the next one.
        t.videoTrack->deliver(frame);
        LiveKitParticipantCard card(t, false);
        card.resize(200, 200);
        const QImage shot = card.grab().toImage();
        const QColor left = shot.pixelColor(40, 60), right = shot.pixelColor(160, 60);
        EXPECT_EQ(left, local ? QColor(Qt::blue) : QColor(Qt::red)) << local;
        EXPECT_EQ(right, local ? QColor(Qt::red) : QColor(Qt::blue)) << local;
        // At column 30 a frame that was only fitted would still show its green edge. Covering puts
        // source column 65 there, inside the middle half.
        EXPECT_NE(shot.pixelColor(30, 100), QColor(Qt::green)) << "cropped to cover";
        EXPECT_EQ(card.mirrored(), local);
    }
}

// The own stand-in pattern carries a name: it is drawn whole and as it reads, not mirrored nor
// cropped to the card.
TEST_F(LiveRoomCards, TheOwnStandInPatternIsShownWholeAndUnmirrored) {
    QImage frame(200, 100, QImage::Format_RGB32);
    frame.fill(Qt::green);
    // The mark travels as a text entry on the image itself. The tile is a local camera tile just
    // as in the mirrored case above, so this entry is the one thing that sets the frame apart.
    frame.setText(QLatin1String(platform::kStandInFrameKey), QStringLiteral("1"));
    QPainter p(&frame);
    p.fillRect(0, 0, 20, 50, Qt::red); // a mark at its upper left
    p.end();
    LiveKitTileData t = tile("x", "Ada", true, true, false, true, true);
    t.videoTrack->deliver(frame);
    LiveKitParticipantCard card(t, false);
    card.resize(200, 200);
    const QImage shot = card.grab().toImage();
    // Fitted into the square, the frame keeps its size and sits 50 down, so the mark covers rows
    // 50 to 100 at the left. Card point (10, 75) is source point (10, 25), inside it. Mirrored,
    // the red would turn up at column 190 instead, and row 20 lies above the picture.
    EXPECT_EQ(shot.pixelColor(10, 75), QColor(Qt::red)) << "the left stays at the left, whole";
    EXPECT_NE(shot.pixelColor(190, 75), QColor(Qt::red));
    EXPECT_NE(shot.pixelColor(100, 20), QColor(Qt::green)) << "fitted, not cropped";
}

TEST(LiveRoomControls, ControlsRowAsTheRoomAllows) {
    // A room that allows everything. Each case starts from a copy and changes a single condition,
    // or the two needed to set one against the other, so a control that turns off can be traced to
    // that change.
    LiveMeetingRoomData base;
    base.selfParticipant = row(kUserA, "Ada");
    base.canUseMedia = true;
    base.meeting.chatEnabled = true;
    struct Case {
        const char *name;
        std::function<void(LiveMeetingRoomData &, LiveMeetingLocalMedia &)> change;
        QString micLabel;
        bool mic, camera, hand, chat, leave;
    };
    const Case cases[] = {
        {"in the room", [](auto &, auto &) {}, "Unmute", true, true, true, true, true},
        {"microphone on", [](auto &, auto &l) { l.microphoneOn = true; }, "Mute", true, true, true,
         true, true},
        {"no own row", [](auto &r, auto &) { r.selfParticipant.reset(); }, "Unmute", false, false,
         true, true, true},
        {"no media rights", [](auto &r, auto &) { r.canUseMedia = false; }, "Unmute", false, false,
         true, true, true},
        {"watch only", [](auto &r, auto &) { r.meeting.watchOnlyMode = true; }, "Unmute", false,
         false, true, true, true},
        {"muted by host",
         [](auto &r, auto &l) {
             // The local microphone is left on here so that the label shows which state wins: the
             // host's mute is named rather than "Mute". The camera stays usable, since this mute
             // covers the microphone alone.
             r.selfParticipant->mutedByHost = true;
             l.microphoneOn = true;
         },
         "Muted by host", false, true, true, true, true},
        {"busy", [](auto &, auto &l) { l.busy = true; }, "Unmute", false, false, false, true,
         false},
        {"chat off", [](auto &r, auto &) { r.meeting.chatEnabled = false; }, "Unmute", true, true,
         true, false, true},
        {"no media client", [](auto &, auto &l) { l.mediaAvailable = false; }, "Unmute", false,
         false, true, true, true},
    };
    for (const Case &c : cases) {
        // Fresh copies for each case keep one case's change from reaching the next.
        LiveMeetingRoomData room = base;
        LiveMeetingLocalMedia local;
        c.change(room, local);
        const QList<LiveMeetingRoomControl> controls = Page::_controlsRow(room, local);
        // Later lines index into the list, so a wrong size has to stop the test here.
        ASSERT_EQ(controls.size(), 6);
        QStringList keys;
        for (const auto &control : controls)
            keys << control.key;
        // A control that may not be used stays in its place and is disabled, not removed, so in
        // each case the row has the same six keys in the same order.
        EXPECT_EQ(keys,
                  (QStringList{"microphone", "camera", "hand", "participants", "chat", "leave"}));
        EXPECT_EQ(controls[0].label, c.micLabel) << c.name;
        EXPECT_EQ(controls[0].enabled, c.mic) << c.name;
        EXPECT_EQ(controls[1].enabled, c.camera) << c.name;
        EXPECT_EQ(controls[2].enabled, c.hand) << c.name;
        // The participants control answers in each case, even when busy, which holds back the
        // microphone, camera, hand and leave controls. Chat depends on the meeting's own setting
        // and is not stopped by busy.
        EXPECT_TRUE(controls[3].enabled) << c.name;
        EXPECT_EQ(controls[4].enabled, c.chat) << c.name;
        EXPECT_EQ(controls[5].enabled, c.leave) << c.name;
        EXPECT_TRUE(controls[5].destructive);
    }
    // The values go in by position, so a change in the field order of this struct would alter what
    // is tested without an error from the compiler.
    LiveMeetingLocalMedia on{true, true, true, false, true};
    const auto controls = Page::_controlsRow(base, on);
    EXPECT_EQ(controls[0].icon, "mic");
    EXPECT_EQ(controls[1].label, "Camera off");
    EXPECT_EQ(controls[2].label, "Lower hand");
    // The label names what a press will do, the icon the state at present. With the camera off the
    // label therefore reads "Camera on" beside the icon "videocam_off".
    const auto off = Page::_controlsRow(base, {});
    EXPECT_EQ(off[0].icon, "mic_off");
    EXPECT_EQ(off[1].label, "Camera on");
    EXPECT_EQ(off[1].icon, "videocam_off");
    EXPECT_EQ(off[2].label, "Raise hand");
}

// Waiting for admission settles the title before anything else and disables the button. The icon
// goes on following the right to use media, so someone who waits with watch rights still sees
// "live_tv". A missing provider room or a busy page disables the button without changing the
// title.
TEST(LiveRoomControls, JoinCalloutBySituation) {
    LiveMeetingWaitingParticipant mine;
    mine.userId = kUserA;
    LiveMeetingWaitingParticipant other;
    other.userId = kUserB;
    const struct {
        const char *name;
        bool waiting, media, provider, busy;
        QString title, icon;
        bool enabled;
    } cases[] = {
        {"waits for admission", true, true, true, false, "Waiting for host admission", "videocam",
         false},
        {"waits, watch only", true, false, true, false, "Waiting for host admission", "live_tv",
         false},
        {"may use media", false, true, true, false, "Join live conversation", "videocam", true},
        {"watches", false, false, true, false, "Watch live meeting", "live_tv", true},
        {"no provider room", false, true, false, false, "Join live conversation", "videocam",
         false},
        {"busy", false, true, true, true, "Join live conversation", "videocam", false},
    };
    for (const auto &c : cases) {
        LiveMeetingRoomData room;
        room.context.userId = kUserA;
        // Someone else waits in each case. The call-out must look for the viewer's own user id in
        // the list, because a test for a non-empty list would show everyone as waiting.
        room.waitingParticipants = {other};
        if (c.waiting)
            room.waitingParticipants << mine;
        room.canUseMedia = c.media;
        room.providerReady = c.provider;
        const LiveMeetingJoinCallout callout = Page::_buildJoinCallout(room, c.busy);
        EXPECT_EQ(callout.title, c.title) << c.name;
        EXPECT_EQ(callout.icon, c.icon) << c.name;
        EXPECT_EQ(callout.enabled, c.enabled) << c.name;
    }
}

// Sizes come from the window width less both side margins. At 600 that leaves 580, and two
// thumbnails with a gap of 12 would be (580 - 12) / 2 = 284 each, held to 210. At 300 the same sum
// gives 134, raised to 150. The paired widths 699 and 700, 759 and 760, 1179 and 1180 stand on
// either side of each breakpoint.
TEST(LiveRoomStage, SizesByWindowWidth) {
    const struct {
        int width;
        bool live;
        int margin, height, thumbnail;
    } cases[] = {
        {600, true, 10, 360, 210}, // 580 and 284 clamped
        {400, true, 10, 360, 184}, // 380 clamped; (380 - 12) / 2
        {300, true, 10, 280, 150}, // both raised to their floors
        {699, true, 10, 360, 210},  {700, true, 20, 360, 210},   {759, true, 20, 360, 210},
        {760, true, 20, 360, 230},  {900, true, 20, 360, 230},   {1179, true, 20, 360, 230},
        {1180, true, 20, 420, 260}, {600, false, 10, 160, 180},  {700, false, 20, 160, 220},
        {760, false, 20, 190, 220}, {1180, false, 20, 220, 240},
    };
    for (const auto &c : cases) {
        const LiveMeetingStageMetrics m = Page::stageMetrics(c.width, c.live);
        EXPECT_EQ(m.sideMargin, c.margin) << c.width << c.live;
        EXPECT_EQ(m.stageHeight, c.height) << c.width << c.live;
        EXPECT_EQ(m.thumbnailSize, c.thumbnail) << c.width << c.live;
    }
}

TEST(LiveRoomElapsed, CountFromTheStoredStartAndTheTick) {
    // The present is given in local time and the stored starts below in UTC, so the count must
    // compare moments and not clock readings.
    const QDateTime now(QDate(2026, 3, 5), QTime(10, 0));
    LiveMeetingRecord live;
    live.status = LiveMeetingStatus::live;

    // started five minutes ago: 5m 0s at once
    LiveMeetingElapsedCount count;
    count._startLocalElapsedTimer(now.addSecs(-300).toUTC(), now);
    EXPECT_EQ(count._elapsedLabel(live, false, now), "5m 0s");

    // stored ten seconds ahead: 0 at first, the tick alone while the start is not trusted,
    // then the stored start again (0 while still ahead)
    LiveMeetingElapsedCount ahead;
    // The expected list shows where trust begins. At second 4 the stored start is 6 seconds ahead
    // and the ticks still count, giving 4. At second 5 it is 5 ahead and is taken, so the label
    // drops to 0, stays there through second 10, and reads 1 at second 11.
    const QDateTime stored = now.addSecs(10).toUTC();
    QStringList seen;
    for (int second = 0; second <= 16; ++second) {
        const QDateTime at = now.addSecs(second);
        // Before the first start nothing is running, so there is nothing to tick. After that the
        // tick comes first and the start is called again with it, which must not throw away the
        // seconds counted so far.
        if (second > 0 && ahead.running)
            ++ahead.seconds; // the tick
        ahead._startLocalElapsedTimer(stored, at);
        seen << ahead._elapsedLabel(live, false, at);
    }
    EXPECT_EQ(seen, (QStringList{"0m 0s", "0m 1s", "0m 2s", "0m 3s", "0m 4s", "0m 0s", "0m 0s",
                                 "0m 0s", "0m 0s", "0m 0s", "0m 0s", "0m 1s", "0m 2s", "0m 3s",
                                 "0m 4s", "0m 5s", "0m 6s"}));

    // without a stored start the tick alone counts
    LiveMeetingElapsedCount bare;
    // Starting again without a stored time has to leave a running count alone. The single tick
    // stays at 1, neither reset to 0 nor raised by the second that has passed.
    bare._startLocalElapsedTimer(std::nullopt, now);
    ++bare.seconds;
    bare._startLocalElapsedTimer(std::nullopt, now.addSecs(1));
    EXPECT_EQ(bare.seconds, 1);

    // ended: the stored times, whatever the count held; stopped, the count is cleared
    LiveMeetingRecord ended;
    ended.status = LiveMeetingStatus::ended;
    ended.actualStartedAt = QDateTime(QDate(2026, 3, 5), QTime(8, 0), Qt::UTC);
    // This is 3899 seconds, or 1 hour, 4 minutes and 59 seconds. From an hour up the label leaves
    // the seconds out and does not round, so it reads "1h 4m". The count is still running from the
    // five-minute start, and its value must not show through.
    ended.actualEndedAt = ended.actualStartedAt->addSecs(64 * 60 + 59);
    EXPECT_EQ(count._elapsedLabel(ended, true, now), "1h 4m");
    count._stopLocalElapsedTimer();
    EXPECT_FALSE(count.running);
    EXPECT_EQ(count.seconds, 0);
    // neither running nor live: the time since the stored start, or none
    LiveMeetingRecord waiting;
    waiting.status = LiveMeetingStatus::waiting;
    EXPECT_EQ(count._elapsedLabel(waiting, false, now), "0m 0s");
    waiting.actualStartedAt = now.addSecs(-75).toUTC();
    EXPECT_EQ(count._elapsedLabel(waiting, false, now), "1m 15s");
    // A negative length, as from a start that lies ahead, is shown as zero.
    EXPECT_EQ(liveMeetingDurationLabel(-5), "0m 0s");
    EXPECT_EQ(liveMeetingDurationLabel(7 * 60 + 5), "7m 5s");
}

TEST(LiveRoomMicrophone, ChoiceAmongTheAudioInputs) {
    using platform::MediaDevice;
    // The device fields are kind, label and id, in that order. Loopback inputs are recognised by a
    // part of their label, since "Stereo Mix (Realtek Audio)" is passed over as well as plain
    // "Stereo Mix". If no usable input is left the result is empty, and a loopback is not taken as
    // a last resort.
    const struct {
        const char *name;
        QList<MediaDevice> devices;
        bool listingFails;
        std::optional<QString> chosen;
    } cases[] = {
        {"stereo mix, then an array",
         {{"audiooutput", "Speakers", "out-1"},
          {"audioinput", "Stereo Mix (Realtek Audio)", "mix"},
          {"audioinput", "Microphone Array (Intel)", "array"}},
         false,
         QString("array")},
        {"only loopbacks",
         {{"audioinput", "Stereo Mix", "mix"},
          {"audioinput", "What U Hear (Sound Blaster)", "wuh"},
          {"audioinput", "Monitor of Built-in Audio", "mon"},
          {"audioinput", "Loopback", "lb"}},
         false,
         std::nullopt},
        {"an input without an id is skipped",
         {{"audioinput", "Headset", ""}, {"audioinput", "USB microphone", "usb"}},
         false,
         QString("usb")},
        {"cameras are no microphones", {{"videoinput", "Webcam", "cam"}}, false, std::nullopt},
        {"a failed listing", {{"audioinput", "Headset", "h"}}, true, std::nullopt},
    };
    for (const auto &c : cases) {
        platform::FakeVideoRoomScript script;
        script.devices = c.devices;
        script.listingFails = c.listingFails;
        platform::FakeVideoRoomClient client(&script);
        // A listing that fails also ends in an empty choice: the error is not passed on through
        // the await, so a caller has a single outcome to handle.
        EXPECT_EQ(test::await(Page::_preferredMicrophoneDeviceId(&client)), c.chosen) << c.name;
    }
    // A null client is accepted and gives the same empty choice.
    EXPECT_EQ(test::await(Page::_preferredMicrophoneDeviceId(nullptr)), std::nullopt);
}

// ---- the page on a snapshot of the test's own ----

namespace {

// The provider overrides are plain functions and capture nothing, so the room reaches them through
// this variable. It has to be set before a page first reads the provider.
LiveMeetingRoomData g_room;
// Both arguments are ignored: whatever meeting id a page asks for, it gets a copy of the same
// room.
QCoro::Task<LiveMeetingRoomData> cannedRoom(core::Ref, QString) {
    LiveMeetingRoomData copy = g_room;
    co_return copy;
}

// The root scope serves `room` for every meeting; no video client, the clock stands still.
struct CannedRoom {
    // A pointer that does not own the clock. Ownership goes to the platform in the constructor,
    // and the pointer is good until the destructor puts the previous clock back.
    platform::ManualClock *clock;
    std::unique_ptr<platform::Clock> previousClock;
    std::unique_ptr<platform::VideoRoomClient> previousClient;
    explicit CannedRoom(LiveMeetingRoomData room) {
        g_room = std::move(room);
        auto manual =
            std::make_unique<platform::ManualClock>(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        // Taken before the move, which leaves the unique pointer empty.
        clock = manual.get();
        previousClock = platform::replaceClock(std::move(manual));
        previousClient = platform::replaceVideoRoomClient(nullptr);
        // The root scope is started last, so anything its providers build already finds the manual
        // clock and no video client.
        core::ProviderScope::startRoot({liveMeetingRoomProvider.overrideWith(cannedRoom)});
    }
    ~CannedRoom() {
        // Teardown goes from the inside out. Queued events run while the canned room, the clock
        // and the missing client are still in place, then the root is restarted without overrides,
        // and only then do the previous client and clock return. The tests declare this before
        // their view, so the view is gone by then.
        QTest::qWait(0);
        core::ProviderScope::startRoot({});
        platform::replaceVideoRoomClient(std::move(previousClient));
        platform::replaceClock(std::move(previousClock));
    }
};

// The viewer is user A while the rows are user-0 and on, and no own row is set. The page therefore
// treats the viewer as not yet in the room. Only a live room gets a provider room id, and
// providerReady follows from it.
LiveMeetingRoomData roomOf(LiveMeetingStatus status, int people = 3) {
    LiveMeetingRoomData room;
    room.context.userId = kUserA;
    room.meeting.id = "m1";
    // The markup is there to show whether the page would render a title as rich text.
    room.meeting.title = "<b>Board</b> sync";
    room.meeting.status = status;
    room.meeting.providerRoomId = status == LiveMeetingStatus::live ? "room-1" : "";
    room.providerReady = !room.meeting.providerRoomId.isEmpty();
    room.canUseMedia = true;
    room.statusMessage = "Kelmar session is ready.";
    for (int i = 0; i < people; ++i)
        room.participants << row(QString("user-%1").arg(i), QString("Person %1").arg(i));
    return room;
}

QString metricValue(const View &view, const QString &label) {
    for (QWidget *metric : view.allVisible("infoMetric"))
        if (metric->property("metricLabel").toString() == label)
            return metric->findChild<QLabel *>("infoMetricValue")->text();
    return "<none>";
}

} // namespace

TEST(LiveRoomPage, HeaderFiguresAtTheirBreakpoint) {
    LiveMeetingRoomData room = roomOf(LiveMeetingStatus::live);
    room.meeting.actualStartedAt = QDateTime(QDate(2026, 3, 5), QTime(9, 55)).toUTC();
    // A default entry has no user id. It adds one to the figure without making the viewer the one
    // who waits.
    room.waitingParticipants << LiveMeetingWaitingParticipant{};
    CannedRoom scope(room);
    for (int width : {699, 700}) {
        // The first pass moves the clock on by a tick at its end. Without setting it back, the
        // second width would begin at "5m 1s".
        scope.clock->setNow(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
        View view(new Page("m1"), width);
        ASSERT_TRUE(view.waitFor("roomHeader"));
        EXPECT_EQ(metricValue(view, "Elapsed"), "5m 0s");
        EXPECT_EQ(metricValue(view, "Participants"), "3");
        EXPECT_EQ(metricValue(view, "Waiting room"), "1");
        // The widgets are told apart by label, and whatever is neither of the first two is taken
        // for the waiting room. The chained choice picks the pointer that the assignment then
        // fills.
        QWidget *elapsed = nullptr, *people = nullptr, *waiting = nullptr;
        for (QWidget *m : view.allVisible("infoMetric")) {
            const QString label = m->property("metricLabel").toString();
            (label == "Elapsed" ? elapsed : label == "Participants" ? people : waiting) = m;
        }
        EXPECT_EQ(elapsed->y(), people->y());
        // Below 700 two figures share the first row and the third wraps under them across the full
        // width, which is both columns and the gap between them, hence more than twice one figure.
        // From 700 on all three stand in one row.
        if (width < 700) {
            EXPECT_GT(waiting->y(), elapsed->y());
            EXPECT_GT(waiting->width(), elapsed->width() * 2);
        } else {
            EXPECT_EQ(waiting->y(), elapsed->y());
        }
        // the title is the meeting's, as plain text
        auto *title = view.visible<QLabel>("billingShellTitle");
        EXPECT_EQ(title->text(), "<b>Board</b> sync");
        EXPECT_EQ(title->textFormat(), Qt::PlainText);
        // the clock counts on every tick, from the stored start
        scope.clock->advance(Page::tickInterval());
        EXPECT_EQ(metricValue(view, "Elapsed"), "5m 1s");
    }
}

TEST(LiveRoomPage, StageOfParticipantRowsAtThreeWidths) {
    CannedRoom scope(roomOf(LiveMeetingStatus::live, 4));
    const struct {
        int width, height, thumbnail;
    } cases[] = {{600, 360, 210}, {900, 360, 230}, {1180, 420, 260}};
    for (const auto &c : cases) {
        View view(new Page("m1"), c.width);
        ASSERT_TRUE(view.waitFor("roomStage"));
        // no connection: the first row fills the stage, the other rows sit in the strip
        QList<LiveMeetingParticipantTile *> tiles;
        // The tiles may exist before they have been laid out, so the wait also asks for the third
        // to lie below the second. Positions read any earlier could be those of an unfinished
        // layout.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            tiles = view.allVisible<LiveMeetingParticipantTile>("LiveMeetingParticipantTile");
            return tiles.size() == 4 && tiles[2]->y() > tiles[1]->y();
        })) << c.width;
        EXPECT_TRUE(tiles[0]->spotlight());
        EXPECT_EQ(tiles[0]->height(), c.height) << c.width;
        for (int i = 1; i < 4; ++i) {
            EXPECT_FALSE(tiles[i]->spotlight());
            EXPECT_EQ(tiles[i]->size(), QSize(c.thumbnail, c.thumbnail)) << c.width;
        }
        // two rows: the second row starts under the first, 12 apart
        EXPECT_EQ(tiles[2]->y(), tiles[1]->y() + c.thumbnail + 12);
        EXPECT_EQ(tiles[3]->x(), tiles[1]->x() + c.thumbnail + 12);
        EXPECT_EQ(view.visible("stageStrip")->property("rowsHeight").toInt(), 2 * c.thumbnail + 12);
        // a live meeting to join; no video client here, which the page says
        EXPECT_EQ(view.text("joinCalloutTitle"), "Join live conversation");
        // The button depends on the room's data, not on a video client, so it stays enabled here
        // while the notice tells the viewer that media is missing.
        EXPECT_TRUE(view.visible<QPushButton>("joinCalloutButton")->isEnabled());
        EXPECT_NE(view.visible("roomNoMediaNotice"), nullptr);
        EXPECT_EQ(view.visible("roomControls"), nullptr);
    }
}

TEST(LiveRoomPage, EndedMeetingReadsTheStoredTimesAndTheLastTwentyMessages) {
    LiveMeetingRoomData room = roomOf(LiveMeetingStatus::ended, 1);
    // Moderation rights are granted so that the missing host and mute buttons at the end can only
    // be due to the meeting having ended.
    room.canModerate = true;
    room.meeting.chatEnabled = false; // the panel shows all the same once ended
    room.meeting.actualStartedAt = QDateTime(QDate(2026, 3, 5), QTime(8, 0), Qt::UTC);
    // 3870 seconds, which is 1 hour, 4 minutes and 30 seconds, shown without the seconds.
    room.meeting.actualEndedAt = room.meeting.actualStartedAt->addSecs(64 * 60 + 30);
    for (int i = 25; i >= 1; --i) // newest first, as the room data holds them
        room.chatMessages << LiveMeetingChatMessage{"Ada", QString("<i>message %1</i>").arg(i)};
    CannedRoom scope(room);
    View view(new Page("m1"));
    ASSERT_TRUE(view.waitFor("chatPanel"));
    EXPECT_EQ(metricValue(view, "Elapsed"), "1h 4m");
    // Three ticks pass and the figure stays, because an ended meeting is measured between its two
    // stored times.
    scope.clock->advance(Page::tickInterval() * 3);
    EXPECT_EQ(metricValue(view, "Elapsed"), "1h 4m");
    QStringList shown;
    for (QWidget *m : view.allVisible("chatMessage"))
        shown << m->findChild<QLabel *>("chatText")->text();
    // Of the 25 messages the panel keeps the newest 20 and turns them round to read from oldest to
    // newest, so it runs from 6 down to 25. The size is asserted first because the next lines read
    // both ends of the list.
    ASSERT_EQ(shown.size(), 20);
    EXPECT_EQ(shown.first(), "<i>message 6</i>");
    EXPECT_EQ(shown.last(), "<i>message 25</i>");
    EXPECT_EQ(view.visible<QLabel>("chatText")->textFormat(), Qt::PlainText);
    // read-only, no controls, no call-out, no host buttons; the rows without moderation
    EXPECT_EQ(view.visible("chatInput"), nullptr);
    EXPECT_EQ(view.visible("chatSendButton"), nullptr);
    EXPECT_EQ(view.visible("roomControls"), nullptr);
    EXPECT_EQ(view.visible("joinCallout"), nullptr);
    EXPECT_EQ(view.visible("endForEveryoneButton"), nullptr);
    EXPECT_NE(view.visible("participantsPanel"), nullptr);
    EXPECT_EQ(view.visible("participantMuteButton"), nullptr);
}

namespace {
// The co_return makes this a coroutine, so the exception is carried in the task and comes out
// where the provider awaits it, not at the call. It is thrown when the stored room has an id,
// which roomOf sets.
QCoro::Task<LiveMeetingRoomData> refusedRoom(core::Ref, QString) {
    if (!g_room.meeting.id.isEmpty())
        throw LiveMeetingException("This live meeting is not available to you.");
    co_return LiveMeetingRoomData{};
}
} // namespace

TEST(LiveRoomPage, LoadFailureShowsTheRoomUnavailablePanel) {
    CannedRoom scope(roomOf(LiveMeetingStatus::live));
    // This second start replaces the root that CannedRoom has just made, and with it the override.
    // The clock and the missing client stay as they were, and the destructor clears this root in
    // the same way.
    core::ProviderScope::startRoot({liveMeetingRoomProvider.overrideWith(refusedRoom)});
    View view(new Page("m1"));
    ASSERT_TRUE(view.waitFor("billingErrorState"));
    // With no room loaded there is no meeting title to show, so the header falls back to a fixed
    // one, while the message is the exception's own text.
    EXPECT_EQ(view.text("billingShellTitle"), "Live meeting room");
    EXPECT_EQ(view.text("errorTitle"), "Room unavailable");
    EXPECT_EQ(view.text("errorMessage"), "This live meeting is not available to you.");
}

// The strip under the stage bounces at its ends: a drag past either end draws it on past the
// end, and it springs back when let go.
TEST(LiveRoomPage, TheStripBouncesAtItsEnds) {
    // One of the 12 people fills the stage and 11 go to the strip, in two rows and so 6 columns.
    // At this width a thumbnail is 230, giving 6 * 230 + 5 * 12 = 1440, well past the window's
    // 900, so the strip has something to scroll.
    CannedRoom scope(roomOf(LiveMeetingStatus::live, 12));
    View view(new Page("m1"), 900);
    ASSERT_TRUE(view.waitFor("stageStrip"));
    auto *strip = view.visible<QScrollArea>("stageStrip");
    ASSERT_NE(strip, nullptr);
    QScrollBar *bar = strip->horizontalScrollBar();
    // The scroll range is zero until the content has been laid out, and the far end would then be
    // the same place as the start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }));
    QWidget *viewport = strip->viewport();
    QWidget *content = strip->widget();
    // Presses and moves but does not let go, so the strip can be examined while it is still held
    // past its end.
    const auto drag = [&](int from, int to) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(from, 20));
        // The move is built by hand to report the left button as held down. The changed button is
        // none, since a move presses nothing.
        QMouseEvent move(QEvent::MouseMove, QPointF(to, 20), viewport->mapToGlobal(QPointF(to, 20)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    };
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "start" : "end");
        bar->setValue(atStart ? bar->minimum() : bar->maximum());
        // Read after the bar is set, because the content's position follows the scroll value. This
        // is the place the strip must return to.
        const int rest = content->x();
        drag(200, atStart ? 300 : 100);
        // The pull past the end shifts the content alone. The bar's value stays at its limit, so
        // the scroll position is never out of range.
        EXPECT_EQ(bar->value(), atStart ? bar->minimum() : bar->maximum());
        EXPECT_TRUE(atStart ? content->x() > rest : content->x() < rest)
            << "drawn past its end while held";
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(atStart ? 300 : 100, 20));
        // The return takes time, so the test waits for the exact resting position and does not
        // check it straight after the release.
        EXPECT_TRUE(QTest::qWaitFor([&] { return content->x() == rest; })) << "springs back";
    }
}

// The live room page against the shared backend, with the fake video client and the clock seam:
// the waiting room and a join only on a press, the host's mute acted on once, the removal, the
// leave repeated by the pop, closing while connecting, the connection's texts, the host's road
// from the start to the end, and a program without a video client.
#include "app/core/shell_session_fixture.h"
#include "live_meetings_fixture.h"
#include "page_view.h"

#include "core/platform/fake_video_room_client.h"
#include "core/platform/manual_clock.h"
#include "core/providers/provider_scope.h"
#include "features/live_meetings/pages/live_meeting_room_page.h"
#include "features/live_meetings/providers/live_meetings_provider.h"
#include "features/live_meetings/widgets/live_meetings_widgets.h"

#include <QPlainTextEdit>
#include <QPushButton>

using namespace kelmar;
using namespace kelmar::live_meetings;
using kelmar::livetest::Seat;
using kelmar::test::View;

namespace {

// Lets a viewer's page and a host's Seat act on the same backend meeting, then compares what the
// page shows, the calls the fake client recorded in the script and the participant rows. SetUp
// swaps the clock and the video client before the provider scope and the page exist; TearDown
// restores them after the page has finished leaving. open() signs the viewer in and pushes the
// page, and joinAndConnect() presses the call-out. Tests advance the manual clock for delays held
// on it, while backend replies take real time and are polled.
QString sql(const QByteArray &statement, const QList<QByteArray> &params = {}) {
    const test::SqlResult r = test::adminSql(statement, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// `column` of the viewer's participant row.
QString ownRow(const QString &meetingId, const QString &userId, const QByteArray &column) {
    // The column name is pasted into the statement because a bound parameter cannot stand for an
    // identifier, so pass literals here; the ids go in as parameters.
    return sql("select " + column +
                   "::text from public.live_meeting_participants where live_meeting_id = $1 and "
                   "user_id = $2",
               {meetingId.toUtf8(), userId.toUtf8()});
}

// qWaitFor runs the event loop between checks, so the page goes on handling replies while the row
// is polled.
bool waitForSql(const std::function<bool()> &done) {
    return QTest::qWaitFor(done, 30000);
}

// Compared in full with the message label, both to wait for the notice and to pick out the label
// whose colour is checked.
const QString kAdmission = "The host needs to admit you first. Stay on this page and the room "
                           "will update when you are admitted.";

} // namespace

struct LiveRoomOnBackend : ::testing::Test {
    // The fake client keeps a pointer to this script, so it has to stay alive until TearDown has
    // put the previous client back.
    platform::FakeVideoRoomScript script;
    std::unique_ptr<platform::VideoRoomClient> previousClient;
    // Borrowed: replaceClock() takes ownership in SetUp, and the pointer is good until TearDown
    // swaps the clock out again.
    platform::ManualClock *clock = nullptr;
    std::unique_ptr<platform::Clock> previousClock;
    std::unique_ptr<test::ShellSession> shell;
    std::unique_ptr<View> view;
    // Turns null when the page is destroyed, which the tests use as the sign that it has popped.
    QPointer<LiveMeetingRoomPage> page;
    // A test that ends with the row removed or closed clears meetingId to skip the row check in
    // TearDown. lastMeetingId keeps its value, so the wait for the room's provider still happens.
    QString viewerId, meetingId, lastMeetingId;

    void SetUp() override {
        auto manual = std::make_unique<platform::ManualClock>(QDateTime::currentDateTime());
        // Taken before the move below, which leaves the unique_ptr empty.
        clock = manual.get();
        previousClock = platform::replaceClock(std::move(manual));
        previousClient = platform::replaceVideoRoomClient(
            std::make_unique<platform::FakeVideoRoomClient>(&script));
        // Written through the references these functions return, and before a page exists, so that
        // no test has to wait out the delays.
        LiveMeetingRoomPage::connectSettleDelay() = std::chrono::milliseconds(0);
        LiveMeetingRoomPage::toggleSettleDelay() = std::chrono::milliseconds(0);
        // Started after the clock and the client are swapped, so providers created in this scope
        // meet the test's versions.
        core::ProviderScope::startRoot({});
        shell = std::make_unique<test::ShellSession>();
    }
    void TearDown() override {
        view.reset(); // closes the page, whose teardown leaves the room
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The script's entries turn null when their rooms are destroyed, so this waits
                // until no room object made during the test is left.
                return std::none_of(script.rooms.begin(), script.rooms.end(),
                                    [](const auto &room) { return !room.isNull(); });
            },
            30000));
        if (!meetingId.isEmpty()) {
            EXPECT_TRUE(waitForSql([&] {
                const QString status = ownRow(meetingId, viewerId, "status");
                // Either status would mean that closing the page did not take the viewer out of
                // the meeting on the server.
                return status != "joined" && status != "admitted";
            })) << "the viewer's row stays in the room";
        }
        // what the closed page and the room's snapshot still load ends before the client goes
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return LiveMeetingRoomPage::closedPagesStillLeaving() == 0; }, 30000));
        if (!lastMeetingId.isEmpty()) {
            auto &scope = core::ProviderScope::root();
            // A reply still under way would otherwise arrive after the scope has been replaced.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return !scope.read(liveMeetingRoomProvider(lastMeetingId)).isLoading(); },
                30000));
        }
        // One more turn of the event loop, for work that the last replies queued.
        QTest::qWait(0);
        // The order matters from here: the providers go first, then the session they worked with,
        // then the client and the clock.
        core::ProviderScope::startRoot({});
        shell.reset();
        platform::replaceVideoRoomClient(std::move(previousClient));
        platform::replaceClock(std::move(previousClock));
    }

    // A live meeting hosted by `host`, started.
    QString liveMeeting(Seat &host, bool waitingRoom = false) {
        LiveMeetingDraft draft;
        draft.title = "Town hall";
        draft.waitingRoomEnabled = waitingRoom;
        draft.scheduledStart = clock->now();
        draft.timeZoneId = "UTC";
        const QString id = test::await(host.meetings->createLiveMeeting(draft));
        // Starting does not seat the host in the room; tests that need the host inside call
        // joinMeeting() as well.
        test::await(host.room.startMeeting(id));
        return id;
    }
    void open(const test::TestMember &viewer, const QString &id) {
        shell->signIn(viewer);
        viewerId = viewer.id;
        meetingId = lastMeetingId = id;
        // Identities have the form meeting id, colon, user id. It is set before the page can
        // connect, so the fake room's local participant matches the viewer's row.
        script.localIdentity = id + ":" + viewer.id;
        // The blank page underneath gives the room something to pop back to: two routes while it
        // is open, one afterwards.
        view = std::make_unique<View>(new QWidget);
        page = new LiveMeetingRoomPage(id);
        view->navigator->push(page);
    }

    // The controls share one object name and are told apart by their "control" property. Null
    // means that the control is not visible at the moment.
    LiveMeetingControlButton *control(const QString &key) const {
        for (auto *b : view->allVisible<LiveMeetingControlButton>("LiveMeetingControlButton"))
            if (b->property("control").toString() == key)
                return b;
        return nullptr;
    }
    // An absent control gives an empty label, so a wait on a label simply goes on until the
    // control appears.
    QString controlLabel(const QString &key) const {
        auto *b = control(key);
        return b ? b->findChild<QLabel *>("controlLabel")->text() : QString();
    }
    // Reads the control's own property. A missing control also counts as disabled, so a check for
    // "off" says something only once roomControls is known to be visible.
    bool controlEnabled(const QString &key) const {
        auto *b = control(key);
        return b && b->property("controlEnabled").toBool();
    }
    void press(const QString &key) const {
        auto *b = control(key);
        // The assertion returns from this helper alone; the calling test carries on with a failure
        // recorded.
        ASSERT_NE(b, nullptr) << key.toStdString();
        b->circle()->click();
    }
    // Title and button state must match in the same poll, so a call-out caught between two states
    // is not accepted.
    bool callout(const QString &title, bool enabled) const {
        return QTest::qWaitFor(
            [&] {
                auto *button = view->visible<QPushButton>("joinCalloutButton");
                return button && view->text("joinCalloutTitle") == title &&
                       button->isEnabled() == enabled;
            },
            30000);
    }
    // The messages queued or on screen with `text`.
    int messages(const QString &text) const {
        int n = 0;
        for (QLabel *l : view->navigator->findChildren<QLabel *>("liveMeetingMessage"))
            n += l->text() == text;
        return n;
    }
    // One match is enough here. A test that needs "told once" compares messages() with 1
    // afterwards.
    bool waitMessage(const QString &text) const {
        return QTest::qWaitFor([&] { return messages(text) > 0; }, 30000);
    }
    // Compares the stored message text and not what is drawn, so a message with markup characters
    // is matched as it was typed.
    bool chatShows(const QString &text) const {
        return QTest::qWaitFor(
            [&] {
                for (QWidget *m : view->allVisible("chatMessage"))
                    if (m->property("messageText").toString() == text)
                        return true;
                return false;
            },
            30000);
    }
    // Matching from the start keeps "disconnect" out of the count for "connect", which a search
    // inside the text would include.
    int callsStartingWith(const QString &prefix) const {
        return int(std::count_if(script.calls.begin(), script.calls.end(),
                                 [&](const QString &c) { return c.startsWith(prefix); }));
    }
    // Moderation calls take the id of the participant row, which is not the user id. The result is
    // empty when the user has no row in the meeting.
    QString rowIdOf(Seat &host, const QString &userId) {
        const LiveMeetingRoomData room = test::await(host.room.fetchRoomData(meetingId));
        for (const LiveMeetingParticipant &p : room.participants)
            if (p.userId == userId)
                return p.id;
        return {};
    }
    // A live meeting of a new tenant's administrator with its member inside, connected.
    test::TestTenant tenant;
    // Kept by the fixture so that the host can go on moderating after the helper has returned.
    std::unique_ptr<Seat> host;
    QString memberInTheRoom() {
        tenant = test::createTenant();
        host = std::make_unique<Seat>(tenant.admin);
        const QString id = liveMeeting(*host);
        open(tenant.member, id);
        EXPECT_TRUE(joinAndConnect());
        return id;
    }
    // The same, with the member's room still connecting (held for 5 s on the test clock).
    QString memberConnecting() {
        tenant = test::createTenant();
        host = std::make_unique<Seat>(tenant.admin);
        const QString id = liveMeeting(*host);
        // Set before the join, since the room takes its delay from the script. The connection then
        // stays open-ended until a test advances the clock by the same 5000 ms.
        script.connectDelay = std::chrono::milliseconds(5000);
        open(tenant.member, id);
        EXPECT_TRUE(callout("Join live conversation", true));
        view->click("joinCalloutButton");
        // Returns once the connect call is recorded, so the caller starts between the call and its
        // completion.
        EXPECT_TRUE(QTest::qWaitFor([&] { return callsStartingWith("connect") == 1; }, 30000));
        return id;
    }
    // Needs a call-out that can be pressed, and gives false if none appears. Success means
    // connected, no longer busy and with the controls on screen; the page pointer is checked as
    // well, because the page could close during the wait.
    bool joinAndConnect() {
        if (!callout("Join live conversation", true))
            return false;
        view->click("joinCalloutButton");
        return QTest::qWaitFor([&] { return page && page->isConnected() && !page->isBusy(); },
                               30000) &&
               view->waitFor("roomControls", 30000);
    }
};

TEST_F(LiveRoomOnBackend, WaitingRoomThenAJoinOnlyOnAPress) {
    const test::TestTenant t = test::createTenant();
    Seat admin(t.admin);
    LiveMeetingDraft draft;
    draft.title = "Town hall";
    draft.waitingRoomEnabled = true;
    draft.allowParticipantsToUseMedia = false; // the audience watches
    draft.scheduledStart = clock->now();
    draft.timeZoneId = "UTC";
    const QString id = test::await(admin.meetings->createLiveMeeting(draft));
    test::await(admin.room.startMeeting(id));
    open(t.member, id);

    // refused: the amber notice, then the call-out waits with its button off
    ASSERT_TRUE(callout("Watch live meeting", true));
    // This first press asks the server and is refused, which leaves the viewer's request in the
    // waiting room.
    view->click("joinCalloutButton");
    ASSERT_TRUE(waitMessage(kAdmission));
    for (QLabel *l : view->navigator->findChildren<QLabel *>("liveMeetingMessage")) {
        if (l->text() == kAdmission) {
            EXPECT_EQ(l->property("messageColor").value<QColor>(), colors::amber);
        }
    }
    ASSERT_TRUE(callout("Waiting for host admission", false));
    // A refused join must not touch the video client at all, not even to list devices or prepare a
    // connection.
    EXPECT_TRUE(script.calls.isEmpty());

    // admitted through the room's change: the button comes back, nothing connects by itself
    const LiveMeetingRoomData hostView = test::await(admin.room.fetchRoomData(id));
    // The refused press has to leave exactly one request, and the admission below uses that entry.
    ASSERT_EQ(hostView.waitingParticipants.size(), 1);
    test::await(admin.room.admitWaitingParticipant(id, hostView.waitingParticipants.first()));
    ASSERT_TRUE(callout("Watch live meeting", true));
    EXPECT_FALSE(page->isConnected());
    EXPECT_TRUE(script.calls.isEmpty());
    view->click("joinCalloutButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->isConnected() && !page->isBusy(); }, 30000));
    ASSERT_TRUE(view->waitFor("roomControls", 30000));
    EXPECT_TRUE(waitMessage("You are now inside the live meeting room."));
    // watching: no microphone or camera, the rest as usual
    EXPECT_FALSE(controlEnabled("microphone"));
    EXPECT_FALSE(controlEnabled("camera"));
    EXPECT_TRUE(controlEnabled("hand"));
    EXPECT_TRUE(controlEnabled("leave"));
}

TEST_F(LiveRoomOnBackend, MicrophoneChoiceAndTheHostsMuteActedOnOnce) {
    // The mixer input is listed first, so a page that took the first audio input would end up with
    // "mix". The options checked below must name "array" instead.
    script.devices = {{"audioinput", "Stereo Mix (Realtek Audio)", "mix"},
                      {"audioinput", "Microphone Array (Intel)", "array"}};
    const QString id = memberInTheRoom();
    const test::TestTenant &t = tenant;
    Seat &admin = *host;
    // Stops the test before the fixed positions below are read from a shorter list.
    ASSERT_GE(script.calls.size(), 4);
    EXPECT_EQ(script.calls.mid(0, 2), (QStringList{"devices", "createRoom"}));
    EXPECT_TRUE(script.calls[2].startsWith("prepare ws"));
    // "prepare" has seven letters, so mid(7) keeps the space and the address: "prepare ws..."
    // gives "connect ws...". The room must connect to the same address it prepared.
    EXPECT_EQ(script.calls[3], "connect" + script.calls[2].mid(7));
    const platform::VideoRoomOptions options = script.roomOptions.value(0);
    EXPECT_EQ(options.camera.size, QSize(1280, 720));
    EXPECT_EQ(options.camera.maxBitrate, 1700000);
    EXPECT_EQ(options.screenShare.maxFramesPerSecond, 15);
    EXPECT_EQ(options.audio.deviceId, std::optional<QString>("array"));
    EXPECT_TRUE(options.audio.echoCancellation && !options.audio.autoGainControl);
    EXPECT_TRUE(options.dtx && options.red && options.simulcast && options.dynacast);
    // joining publishes nothing
    EXPECT_FALSE(page->localMicrophoneOn());
    EXPECT_EQ(controlLabel("microphone"), "Unmute");
    const QString row = rowIdOf(admin, t.member.id);

    // a host mute while the microphone is off changes nothing here but the label
    test::await(admin.room.muteParticipant(id, true, row));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return controlLabel("microphone") == "Muted by host"; }, 30000));
    EXPECT_FALSE(controlEnabled("microphone"));
    // The host's mute covers the microphone alone and leaves the camera usable.
    EXPECT_TRUE(controlEnabled("camera"));
    // The microphone was already off, so the mute must not send the client a needless call.
    EXPECT_EQ(callsStartingWith("microphone"), 0);
    test::await(admin.room.muteParticipant(id, false, row));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controlEnabled("microphone"); }, 30000));

    // the viewer's own microphone: the room first, then the row
    press("microphone");
    ASSERT_TRUE(QTest::qWaitFor([&] { return controlLabel("microphone") == "Mute"; }, 30000));
    // Exactly one call, carrying the id of the chosen device.
    EXPECT_EQ(script.calls.filter("microphone on"), QStringList{"microphone on array"});
    // Polled, because the row is written after the room has switched the microphone on.
    ASSERT_TRUE(waitForSql([&] { return ownRow(id, t.member.id, "mic_enabled") == "true"; }));

    // muted with it on: turned off once, told once, over several reloads
    test::await(admin.room.muteParticipant(id, true, row));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->localMicrophoneOn(); }, 30000));
    ASSERT_TRUE(waitMessage("The host muted your microphone."));
    // Each step makes a refresh due, in which the page sees the same mute again. Acting on the
    // state instead of on the change would repeat the call and the message.
    for (int i = 0; i < 3; ++i)
        clock->advance(LiveMeetingRoomPage::refreshInterval());
    test::await(admin.room.lockMeeting(id, true)); // one more change of the room
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return controlLabel("microphone") == "Muted by host"; }, 30000));
    // Together with the message count below, this shows that the reloads and the extra lock change
    // did not trigger the reaction again.
    EXPECT_EQ(script.calls.filter("microphone off").size(), 1);
    EXPECT_EQ(messages("The host muted your microphone."), 1);
    EXPECT_EQ(ownRow(id, t.member.id, "mic_enabled"), "false");
}

TEST_F(LiveRoomOnBackend, RemovalToldOnceThenThePagePops) {
    const QString id = memberInTheRoom();
    const test::TestTenant &t = tenant;
    Seat &admin = *host;
    const QString row = rowIdOf(admin, t.member.id);
    test::await(admin.room.removeParticipant(id, row));
    // more changes of the room race with the page's reaction (the host chats from the room)
    test::await(admin.room.lockMeeting(id, true));
    test::await(admin.room.joinMeeting(id));
    test::await(admin.room.sendChatMessage(id, "still here?"));
    const QString notice = "The host removed you from this live meeting.";
    // The pointer turns null when the page has popped and been destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 30000));
    EXPECT_EQ(view->navigator->routes().size(), 1);
    // The message is found under the navigator, so it outlives the page. One copy means that the
    // later changes did not announce the removal again.
    EXPECT_EQ(messages(notice), 1);
    EXPECT_FALSE(script.calls.filter("disconnect").isEmpty());
    EXPECT_EQ(ownRow(id, t.member.id, "status"), "removed");
    meetingId.clear(); // the row stays removed
}

TEST_F(LiveRoomOnBackend, BackIgnoredWhileJoiningAndClosingWhileConnectingDropsTheNewRoom) {
    const QString id = memberConnecting();
    EXPECT_TRUE(page->isBusy());
    // Back is pressed while the join is busy, and the page must stay on top with both routes in
    // place.
    view->click("billingShellBack");
    EXPECT_EQ(view->navigator->currentPage(), page.data());
    EXPECT_EQ(view->navigator->routes().size(), 2);

    // the page closes while the room connects: the room it was making goes at once when done
    view.reset();
    // The page is destroyed at once, while the connect call is still held, so its completion has
    // to cope without the page.
    EXPECT_TRUE(page.isNull());
    // Releases the connection held since memberConnecting(), which now finishes with nobody to
    // receive it.
    clock->advance(std::chrono::milliseconds(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.rooms.value(0).isNull(); }, 30000));
    EXPECT_EQ(script.calls.last(), "disconnect");
    // The late room is dropped before the page publishes anything through it.
    EXPECT_EQ(callsStartingWith("camera"), 0);
}

TEST_F(LiveRoomOnBackend, AConnectionThatFinishesAfterALeaveIsDropped) {
    const QString id = memberConnecting();
    const test::TestTenant &t = tenant;
    // suspended while the room connects: the row leaves, and the late room is not kept
    emit qApp->applicationStateChanged(Qt::ApplicationSuspended);
    // The leave has begun as soon as the signal returns, before a reply from the server.
    EXPECT_TRUE(page->isLeaving());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLeaving(); }, 30000));
    EXPECT_EQ(ownRow(id, t.member.id, "status"), "left");
    // The clock moves only after the leave is complete, so the connection finishes against a row
    // that has already left.
    clock->advance(std::chrono::milliseconds(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return script.rooms.value(0).isNull(); }, 30000));
    EXPECT_EQ(script.calls.last(), "disconnect");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isBusy(); }, 30000));
    EXPECT_FALSE(page->isConnected());
    EXPECT_EQ(view->visible("roomControls"), nullptr);
    // The abandoned join must not greet the viewer, which would suggest being inside while the row
    // says "left".
    EXPECT_EQ(messages("You are now inside the live meeting room."), 0);
}

TEST_F(LiveRoomOnBackend, ConnectionTextsAndALeaveRepeatedByThePop) {
    const QString id = memberInTheRoom();
    const test::TestTenant &t = tenant;
    EXPECT_EQ(page->connectionStatus(), "Connected to Kelmar live meeting.");
    // Rooms are numbered in the order they are made: 0 is this first connection, and joining again
    // below makes 1.
    platform::FakeVideoRoom *room = script.rooms.value(0).data();
    ASSERT_NE(room, nullptr);
    room->startReconnecting();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return page->connectionStatus() == "Reconnecting to Kelmar live meeting..."; }));
    room->finishReconnecting();
    EXPECT_EQ(page->connectionStatus(), "Kelmar live meeting reconnected.");
    // dropped: no video, and the call-out offers to join again
    room->dropConnection();
    EXPECT_EQ(page->connectionStatus(), "Connection closed.");
    EXPECT_FALSE(page->isConnected());
    ASSERT_TRUE(callout("Join live conversation", true));
    EXPECT_EQ(view->visible("roomControls"), nullptr);
    EXPECT_TRUE(page->shownTiles().isEmpty());
    ASSERT_TRUE(joinAndConnect());
    // The old room may be destroyed or merely disconnected; either way it must not stay connected
    // beside the new one.
    EXPECT_TRUE(script.rooms.value(0).isNull() || !script.rooms.value(0)->isConnected());

    // room events redraw the stage and leave the elapsed count alone
    const qint64 counted = page->elapsedCount().seconds;
    // Uses the meeting id, colon, user id form, so the page can tie this video participant to the
    // host.
    platform::VideoParticipant host{id + ":" + t.admin.id, "Ada Admin", true, 0, {}};
    host.publications << platform::TrackPublication{"cam", platform::TrackSource::camera, false,
                                                    true, std::make_shared<platform::VideoTrack>()};
    script.rooms.value(1)->addRemote(host);
    // Two tiles are the viewer's own and the host's, and the host's comes first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->shownTiles().size() == 2; }));
    EXPECT_EQ(page->shownTiles().first().displayName, "Ada Admin");
    EXPECT_EQ(page->elapsedCount().seconds, counted);

    // ninety seconds in the room, then Leave: one leave's worth of watch time, although the
    // pop leaves once more (a second leave of the row would count the session twice)
    clock->advance(std::chrono::seconds(90));
    // Read before the press, because the wait for the server takes real time but does not move
    // this clock.
    const QDateTime leftAt = clock->now();
    press("leave");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 30000));
    EXPECT_EQ(view->navigator->routes().size(), 1);
    EXPECT_EQ(ownRow(id, t.member.id, "status"), "left");
    const qint64 joined =
        ownRow(id, t.member.id, "floor(extract(epoch from joined_at))::bigint").toLongLong();
    // The manual clock stands still between advances, so a row stamped 10 seconds after its start
    // gives 80 and not 90; the lower bound of 60 allows for that. Counted twice, those 80 seconds
    // would be stored as 160, far outside the tolerance of 1.
    const qint64 session = leftAt.toSecsSinceEpoch() - joined;
    EXPECT_GE(session, 60);
    EXPECT_NEAR(ownRow(id, t.member.id, "total_watch_seconds").toLongLong(), session, 1);
}

TEST_F(LiveRoomOnBackend, HostStartsAdmitsSeesTheHandModeratesAndEnds) {
    const test::TestTenant t = test::createTenant();
    // The member acts through a Seat with no page of its own, while the page under test belongs to
    // the host.
    Seat admin(t.admin), member(t.member);
    LiveMeetingDraft draft;
    draft.title = "Budget night";
    draft.waitingRoomEnabled = true;
    draft.allowParticipantsToUseMedia = false;
    draft.scheduledStart = clock->now();
    draft.timeZoneId = "UTC";
    const QString id = test::await(admin.meetings->createLiveMeeting(draft));
    open(t.admin, id);
    ASSERT_TRUE(view->waitFor("startMeetingButton", 30000));
    EXPECT_EQ(view->visible("joinCallout"), nullptr); // not live yet
    view->click("startMeetingButton");
    ASSERT_TRUE(waitMessage("Your live meeting is now running."));
    ASSERT_TRUE(view->waitFor("endForEveryoneButton", 30000));
    EXPECT_TRUE(page->isConnected());
    EXPECT_EQ(view->visible("startMeetingButton"), nullptr);

    // a request in the waiting room, admitted from the page
    EXPECT_THROW(test::await(member.room.joinMeeting(id)), LiveMeetingException);
    ASSERT_TRUE(view->waitFor("waitingRequest", 30000));
    view->click("admitButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->visible("waitingRequest"); }, 30000));
    // The same call succeeds after the admission, and its session carries the identity that the
    // fake video participant needs to match the member's row.
    const LiveMeetingProviderSession session = test::await(member.room.joinMeeting(id));
    test::await(member.room.raiseHand(id, true));
    // the member's video participant says nothing of hands: the pill comes from the row
    platform::VideoParticipant guest{session.participantIdentity, "Mia Member", false, 0, {}};
    guest.publications << platform::TrackPublication{"cam", platform::TrackSource::camera, false,
                                                     true,
                                                     std::make_shared<platform::VideoTrack>()};
    script.rooms.value(0)->addRemote(guest);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looks for the card by identity on each poll, so it does not matter if the cards are
            // rebuilt when the raised hand arrives.
            for (QWidget *card : view->allVisible("LiveKitParticipantCard"))
                if (card->property("identity").toString() == session.participantIdentity)
                    return card->findChild<QWidget *>("cardHandPill") != nullptr;
            return false;
        },
        30000));

    // the member's chat reaches the host's panel
    press("chat");
    ASSERT_TRUE(view->waitFor("chatEmpty", 30000));
    test::await(member.room.sendChatMessage(id, "Can everyone hear me?"));
    ASSERT_TRUE(chatShows("Can everyone hear me?"));

    // moderation from the participants panel and the lock
    press("participants");
    ASSERT_TRUE(view->waitFor("participantsPanel"));
    QPushButton *mute = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Finds the line by user id first, since the lines share the object name of their mute
        // button.
        for (QWidget *line : view->allVisible("participantLine"))
            if (line->property("userId").toString() == t.member.id)
                mute = line->findChild<QPushButton *>("participantMuteButton");
        return mute && mute->isVisible();
    }));
    mute->click();
    ASSERT_TRUE(waitForSql([&] { return ownRow(id, t.member.id, "muted_by_host") == "true"; }));
    // Waits until the button is enabled and the page is done with the previous action. A click on
    // a disabled button would be lost without a trace.
    const auto ready = [&](const char *name) {
        return QTest::qWaitFor(
            [&] {
                auto *b = view->visible<QPushButton>(name);
                return b && b->isEnabled() && !page->isBusy();
            },
            30000);
    };
    ASSERT_TRUE(ready("lockMeetingButton"));
    view->click("lockMeetingButton");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto *lock = view->visible<QPushButton>("lockMeetingButton");
            // The changed text shows that the lock has come back to the page; the press alone
            // proves nothing.
            return lock && lock->text() == "Unlock meeting";
        },
        30000));

    // later the host ends it: every figure from the stored times
    ASSERT_TRUE(ready("endForEveryoneButton"));
    view->click("endForEveryoneButton");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->visible("endForEveryoneButton"); }, 30000));
    // The chat stays readable after the end, but without its input and without the room controls.
    ASSERT_TRUE(view->waitFor("chatPanel", 30000));
    EXPECT_EQ(view->visible("roomControls"), nullptr);
    EXPECT_EQ(view->visible("chatInput"), nullptr);
    QString elapsed;
    for (QWidget *metric : view->allVisible("infoMetric"))
        if (metric->property("metricLabel").toString() == "Elapsed")
            elapsed = metric->findChild<QLabel *>("infoMetricValue")->text();
    // the server stamps both times; the figure is their difference, not the local count
    const qint64 stored =
        sql("select floor(extract(epoch from actual_ended_at - actual_started_at))::bigint from "
            "public.live_meetings where id = $1",
            {id.toUtf8()})
            .toLongLong();
    // Goes through the same label function as the page, so the comparison is about the seconds and
    // not the format.
    EXPECT_EQ(elapsed, liveMeetingDurationLabel(stored));
    meetingId.clear(); // the end closed every row
}

TEST_F(LiveRoomOnBackend, WithoutAVideoClientTheRoomStillWorksAndSaysSo) {
    // Replaces the fake from SetUp before the page exists. TearDown still puts back the client
    // that was there before the test.
    platform::replaceVideoRoomClient(nullptr);
    const test::TestTenant t = test::createTenant();
    Seat admin(t.admin);
    const QString id = liveMeeting(admin);
    shell->signIn(t.member);
    // This test does not go through open(), so it sets the ids that TearDown needs for its row and
    // provider checks.
    viewerId = t.member.id;
    meetingId = lastMeetingId = id;
    // opened the way the hub and the live card open it
    view = std::make_unique<View>(new QWidget);
    QWidget *base = view->navigator->currentPage();
    openLiveMeetingRoom(base, id);
    // The room's checks and its first page come through the backend: give a loaded machine time.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The cast gives null while the base page is still on top, so the wait ends when the
            // room page becomes the current one.
            page = qobject_cast<LiveMeetingRoomPage *>(view->navigator->currentPage());
            return page != nullptr;
        },
        30000));
    ASSERT_TRUE(view->waitFor("roomNoMediaNotice", 30000));
    // The page counts as connected without a video room, so the same helper serves here.
    ASSERT_TRUE(joinAndConnect());
    EXPECT_EQ(page->connectionStatus(), "Connected to Kelmar live meeting without video.");
    EXPECT_FALSE(controlEnabled("microphone"));
    EXPECT_FALSE(controlEnabled("camera"));
    EXPECT_TRUE(page->shownTiles().isEmpty());

    // the chat and the hand work without media
    press("chat");
    ASSERT_TRUE(view->waitFor("chatInput"));
    EXPECT_TRUE(view->visible("chatEmpty"));
    // The tags must appear as typed and not be taken as formatting.
    view->visible<QPlainTextEdit>("chatInput")->setPlainText("<b>Hello</b> room");
    view->click("chatSendButton");
    ASSERT_TRUE(chatShows("<b>Hello</b> room"));
    // The input is emptied after a send, so a second press would not repeat the message.
    EXPECT_TRUE(view->visible<QPlainTextEdit>("chatInput")->toPlainText().isEmpty());
    press("hand");
    ASSERT_TRUE(QTest::qWaitFor([&] { return controlLabel("hand") == "Lower hand"; }, 30000));
    EXPECT_EQ(ownRow(id, t.member.id, "raised_hand"), "true");
}

TEST_F(LiveRoomOnBackend, ACoHostIsNotOfferedTheEndAndWhoIsThereShowsOnce) {
    platform::replaceVideoRoomClient(nullptr); // the stage shows the rows' tiles
    const test::TestTenant t = test::createTenant();
    Seat admin(t.admin);
    LiveMeetingDraft draft;
    draft.title = "Committee";
    // Makes the secretary a co-host from the start, and the page is then opened as the secretary.
    draft.cohostIds = {t.secretary.id};
    draft.scheduledStart = clock->now();
    draft.timeZoneId = "UTC";
    const QString id = test::await(admin.meetings->createLiveMeeting(draft));
    test::await(admin.room.startMeeting(id));
    // Puts the host into the room as a row, which is where the tiles come from without video.
    test::await(admin.room.joinMeeting(id));
    open(t.secretary, id);
    ASSERT_TRUE(joinAndConnect());
    // The co-host moderates but only the host ends the meeting.
    ASSERT_TRUE(view->waitFor("lockMeetingButton", 30000));
    EXPECT_EQ(view->visible("endForEveryoneButton"), nullptr);

    // Counts the visible tiles of one user, so a person drawn twice gives 2 instead of passing as
    // present.
    const auto tilesOf = [&](const QString &userId) {
        int n = 0;
        for (QWidget *tile : view->allVisible("LiveMeetingParticipantTile"))
            n += tile->property("userId").toString() == userId;
        return n;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return tilesOf(t.admin.id) == 1; }, 30000));
    EXPECT_EQ(tilesOf(t.secretary.id), 1) << "the viewer's own tile is in the spotlight only";

    // The chat panel comes into view below the stage when its control is pressed.
    press("chat");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QWidget *panel = view->visible("chatPanel");
            // A panel can count as visible while it is scrolled out of view. A non-empty visible
            // region means that part of it is really within the window.
            return panel && !panel->visibleRegion().isEmpty();
        },
        30000));

    // The host leaves: no longer a participant, on the stage or in the panel.
    press("participants");
    ASSERT_TRUE(view->waitFor("participantsPanel"));
    test::await(admin.room.leaveMeeting(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tilesOf(t.admin.id) == 0; }, 30000));
    EXPECT_EQ(tilesOf(t.secretary.id), 1);
    QStringList listed;
    for (QWidget *line : view->allVisible("participantLine"))
        listed << line->property("userId").toString();
    // Compares the whole list, so a leftover line for the host or a second one for the secretary
    // would both fail.
    EXPECT_EQ(listed, QStringList{t.secretary.id});
    // The header counts who is in the room, as the stage shows them.
    const auto participantsMetric = [&]() -> QString {
        for (QWidget *metric : view->allVisible("infoMetric"))
            if (metric->property("metricLabel") == "Participants")
                return metric->findChild<QLabel *>("infoMetricValue")->text();
        return {};
    };
    // Polled on its own, since the header may catch up later than the tiles and the panel.
    EXPECT_TRUE(QTest::qWaitFor([&] { return participantsMetric() == "1"; }, 30000))
        << participantsMetric().toStdString();
}

TEST_F(LiveRoomOnBackend, SuspendedApplicationLeavesAndAHiddenWindowStays) {
    const QString id = memberInTheRoom();
    const test::TestTenant &t = tenant;
    // The signals are emitted by hand, because a test cannot make the platform suspend the
    // program. Hidden and inactive are what a covered or minimised window brings, and neither may
    // end the call.
    emit qApp->applicationStateChanged(Qt::ApplicationHidden);
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_TRUE(page->isConnected());
    emit qApp->applicationStateChanged(Qt::ApplicationSuspended);
    ASSERT_TRUE(waitForSql([&] { return ownRow(id, t.member.id, "status") == "left"; }));
    // The row and the video connection end separately, so the page is checked after the row.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isConnected(); }, 30000));
    // coming back does not rejoin: the call-out offers it
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(callout("Join live conversation", true));
    // Read once the call-out is back, so a rejoin by itself would show here.
    EXPECT_FALSE(page->isConnected());
}

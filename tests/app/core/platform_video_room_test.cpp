// The fake video room client the page tests script: failures where asked, the page's calls in
// order, and the room's events as the room side of a test makes them.
#include "app/backend/coro_test_util.h"

#include "core/platform/fake_video_room_client.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kelmar::platform;
using kelmar::test::await;

// Follows one room through its whole life: created, prepared, connected, microphone on,
// disconnected. The script is both input and output: it supplies the remote participants and
// collects the calls, the options and the rooms made.
TEST(FakeVideoRoomClient, RecordsCallsAndActsOnTheScript) {
    FakeVideoRoomScript script;
    script.remoteParticipants << VideoParticipant{
        QStringLiteral("u2"), QStringLiteral("Ada"), false, 0, {}};
    FakeVideoRoomClient client(&script);
    VideoRoomOptions options;
    options.camera.size = QSize(64, 36);
    auto room = client.createRoom(options);
    // There is no local participant before connecting, so callers must check the pointer until
    // connectTo has finished.
    EXPECT_FALSE(room->localParticipant());
    await(room->prepareConnection(QStringLiteral("ws://h"), QStringLiteral("t")));
    await(room->connectTo(QStringLiteral("ws://h"), QStringLiteral("t")));
    ASSERT_TRUE(room->localParticipant());
    EXPECT_FALSE(room->localParticipant()->isEnabled(TrackSource::microphone));
    AudioCaptureOptions mic;
    mic.deviceId = QStringLiteral("array");
    await(room->setMicrophoneEnabled(true, mic));
    EXPECT_TRUE(room->localParticipant()->isEnabled(TrackSource::microphone));
    EXPECT_EQ(room->remoteParticipants().size(), 1);

    // The script also gives access to the fake behind the room, which lets the test play the other
    // side. Changes made through it show up in the public interface of room.
    auto *fake = script.rooms.value(0).data();
    ASSERT_NE(fake, nullptr);
    // The spy has to be attached before disconnectFrom(), or it would miss the signal.
    QSignalSpy gone(room.get(), &VideoRoom::disconnected);
    fake->setSpeaking(QStringLiteral("u2"), true);
    EXPECT_TRUE(room->remoteParticipants().value(0).speaking);
    await(room->disconnectFrom());
    EXPECT_EQ(gone.count(), 1);
    EXPECT_EQ(script.roomOptions.value(0).camera.size, QSize(64, 36));
    // Only calls made by the page's side are listed, in order and with their arguments;
    // setSpeaking() comes from the room side and leaves no entry.
    EXPECT_EQ(script.calls,
              (QStringList{QStringLiteral("createRoom"), QStringLiteral("prepare ws://h t"),
                           QStringLiteral("connect ws://h t"),
                           QStringLiteral("microphone on array"), QStringLiteral("disconnect")}));
}

// Creating the room still succeeds; the failures surface when the returned tasks are awaited. A
// failed connect leaves the room without a local participant.
TEST(FakeVideoRoomClient, ScriptedFailuresThrowTheirText) {
    FakeVideoRoomScript script;
    script.connectFails = QStringLiteral("no room");
    script.listingFails = true;
    FakeVideoRoomClient client(&script);
    auto room = client.createRoom({});
    EXPECT_THROW(await(room->connectTo(QStringLiteral("u"), QStringLiteral("t"))),
                 std::runtime_error);
    EXPECT_FALSE(room->localParticipant());
    EXPECT_THROW(await(client.mediaDevices()), std::runtime_error);
}

TEST(VideoRoomClientSeam, NoClientUntilOneIsInstalled) {
    // Null is a valid state for this slot, and replacing with it also yields whatever was
    // installed, which is kept for the end of the test.
    auto previous = replaceVideoRoomClient(nullptr);
    EXPECT_EQ(videoRoomClient(), nullptr);
    FakeVideoRoomScript script;
    replaceVideoRoomClient(std::make_unique<FakeVideoRoomClient>(&script));
    EXPECT_NE(videoRoomClient(), nullptr);
    // The installed fake was given a pointer to the local script, so it has to leave the slot
    // before the script goes out of scope.
    replaceVideoRoomClient(std::move(previous));
}

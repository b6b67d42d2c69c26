/*
 * Plays a video room from a script: calls are logged there, and their outcomes are read from it. A
 * call is logged before its failure is thrown, so a test sees the attempt either way. Connecting
 * copies the scripted participants into the room, and the test-side methods then change that copy
 * and emit signals. The script is held by raw pointer and has to outlive the client and its rooms.
 */
#include "core/platform/fake_video_room_client.h"

#include "core/platform/clock.h"

#include <stdexcept>

namespace kelmar::platform {

namespace {
void failIf(const QString &text) {
    // Thrown inside a coroutine, this reaches the page when it awaits the task.
    if (!text.isEmpty())
        throw std::runtime_error(text.toStdString());
}
QString onOff(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}
} // namespace

QCoro::Task<> FakeVideoRoom::prepareConnection(QString url, QString token) {
    m_script->calls << QStringLiteral("prepare %1 %2").arg(url, token);
    failIf(m_script->prepareFails);
    co_return;
}

QCoro::Task<> FakeVideoRoom::connectTo(QString url, QString token) {
    m_script->calls << QStringLiteral("connect %1 %2").arg(url, token);
    if (m_script->connectDelay.count() > 0) {
        const std::chrono::milliseconds delay = m_script->connectDelay;
        auto sleepTask = clock().sleep(delay);
        co_await sleepTask;
    }
    // Read after the delay, so a test can still decide on failure while the connection is pending.
    // A failure leaves the room unconnected.
    failIf(m_script->connectFails);
    m_connected = true;
    // These participants appear without participantConnected signals; a page finds them through
    // remoteParticipants().
    m_remote = m_script->remoteParticipants;
    co_return;
}

QCoro::Task<> FakeVideoRoom::disconnectFrom() {
    m_script->calls << QStringLiteral("disconnect");
    // Remembered so that disconnecting an unconnected room is logged but emits nothing. The state
    // is cleared before the signal, so slots already see an empty room.
    const bool was = m_connected;
    m_connected = false;
    m_camera = m_microphone = false;
    m_localCamera.reset();
    m_remote.clear();
    if (was)
        emit disconnected();
    co_return;
}

QCoro::Task<> FakeVideoRoom::setCameraEnabled(bool enabled) {
    m_script->calls << QStringLiteral("camera ") + onOff(enabled);
    failIf(m_script->cameraFails);
    m_camera = enabled;
    // Enabling twice keeps the same track, while off and on again makes a new one.
    if (!enabled)
        m_localCamera.reset();
    else if (!m_localCamera)
        m_localCamera = std::make_shared<VideoTrack>();
    co_return;
}

QCoro::Task<> FakeVideoRoom::setMicrophoneEnabled(bool enabled, AudioCaptureOptions options) {
    // Turning it on without a chosen device logs "microphone on -".
    m_script->calls << QStringLiteral("microphone %1 %2")
                           .arg(onOff(enabled), options.deviceId.value_or(QStringLiteral("-")));
    failIf(m_script->microphoneFails);
    m_microphone = enabled;
    co_return;
}

std::optional<VideoParticipant> FakeVideoRoom::localParticipant() const {
    if (!m_connected)
        return std::nullopt;
    VideoParticipant self{m_script->localIdentity, m_script->localName, m_localSpeaking, 0, {}};
    if (m_camera)
        self.publications << TrackPublication{QStringLiteral("local-camera"), TrackSource::camera,
                                              false, true, m_localCamera};
    if (m_microphone)
        self.publications << TrackPublication{QStringLiteral("local-microphone"),
                                              TrackSource::microphone, false, true, nullptr};
    return self;
}

void FakeVideoRoom::addRemote(const VideoParticipant &participant) {
    m_remote << participant;
    emit participantConnected(participant.identity);
    // One participant with two subscribed publications gives one participantConnected and two
    // trackSubscribed signals.
    for (const TrackPublication &p : participant.publications)
        if (p.subscribed)
            emit trackSubscribed(participant.identity);
}

void FakeVideoRoom::removeRemote(const QString &identity) {
    for (int i = 0; i < int(m_remote.size()); ++i) {
        if (m_remote[i].identity == identity) {
            m_remote.removeAt(i);
            emit participantDisconnected(identity);
            // Stops at the first match, since the removal shifts the later indexes. An unknown
            // identity emits nothing.
            return;
        }
    }
}

void FakeVideoRoom::setSpeaking(const QString &identity, bool speaking) {
    if (identity == m_script->localIdentity)
        m_localSpeaking = speaking;
    for (VideoParticipant &p : m_remote)
        if (p.identity == identity)
            p.speaking = speaking;
    // Emitted even when the identity is unknown or the value did not change.
    emit speakingChanged();
}

void FakeVideoRoom::dropConnection() {
    // Unlike disconnectFrom(), this leaves the camera and microphone flags set, logs no call and
    // emits even when the room was not connected.
    m_connected = false;
    m_remote.clear();
    emit disconnected();
}

void FakeVideoRoom::startReconnecting() {
    // Only the signal is sent; isConnected() and the participants stay as they were.
    emit reconnecting();
}

void FakeVideoRoom::finishReconnecting() {
    emit reconnected();
}

std::unique_ptr<VideoRoom> FakeVideoRoomClient::createRoom(const VideoRoomOptions &options) {
    m_script->calls << QStringLiteral("createRoom");
    m_script->roomOptions << options;
    auto room = std::make_unique<FakeVideoRoom>(m_script);
    // A destroyed room turns null but keeps its place, so rooms[1] remains the second one created.
    m_script->rooms << QPointer<FakeVideoRoom>(room.get());
    return room;
}

QCoro::Task<QList<MediaDevice>> FakeVideoRoomClient::mediaDevices() {
    m_script->calls << QStringLiteral("devices");
    if (m_script->listingFails)
        throw std::runtime_error("The media devices could not be listed.");
    // `co_return` moves a non-const lvalue out: hand back a copy, keep the script's list
    const QList<MediaDevice> devices = m_script->devices;
    co_return devices;
}

} // namespace kelmar::platform

// Test double of the video room client for page tests: scripted participants, tracks, speaking,
// events and failures. It records every call a page makes, in order, on the shared script.
#pragma once

#include "core/platform/video_room_client.h"

#include <QPointer>
#include <QStringList>

#include <chrono>

namespace kelmar::platform {

class FakeVideoRoom;

struct FakeVideoRoomScript {
    QString localIdentity = QStringLiteral("local");
    QString localName = QStringLiteral("You");
    QList<VideoParticipant> remoteParticipants; // present once connected
    QList<MediaDevice> devices;
    // A failure text makes the matching call throw it.
    QString prepareFails, connectFails, cameraFails, microphoneFails;
    bool listingFails = false;
    // How long a connection takes, on the clock seam (a test clock holds it until advanced).
    std::chrono::milliseconds connectDelay{0};
    // Calls in order: "createRoom", "prepare <url> <token>", "connect <url> <token>",
    // "camera on|off", "microphone on|off <device id or ->", "disconnect", "devices".
    QStringList calls;
    QList<VideoRoomOptions> roomOptions;
    QList<QPointer<FakeVideoRoom>> rooms;
};

class FakeVideoRoom final : public VideoRoom {
    Q_OBJECT
public:
    explicit FakeVideoRoom(FakeVideoRoomScript *script)
        : m_script(script) {}

    QCoro::Task<> prepareConnection(QString url, QString token) override;
    QCoro::Task<> connectTo(QString url, QString token) override;
    QCoro::Task<> disconnectFrom() override;
    QCoro::Task<> setCameraEnabled(bool enabled) override;
    QCoro::Task<> setMicrophoneEnabled(bool enabled, AudioCaptureOptions options) override;
    std::optional<VideoParticipant> localParticipant() const override;
    QList<VideoParticipant> remoteParticipants() const override { return m_remote; }

    bool isConnected() const { return m_connected; }
    // The room's side of a test: participants come and go, speak, and the connection drops.
    void addRemote(const VideoParticipant &participant);
    void removeRemote(const QString &identity);
    void setSpeaking(const QString &identity, bool speaking);
    void dropConnection();
    // The connection drops and comes back: "reconnecting", then "reconnected".
    void startReconnecting();
    void finishReconnecting();
    // The local camera's track while the camera is on (frames a test delivers show locally).
    std::shared_ptr<VideoTrack> localCameraTrack() const { return m_localCamera; }

private:
    FakeVideoRoomScript *m_script;
    bool m_connected = false;
    bool m_camera = false;
    bool m_microphone = false;
    bool m_localSpeaking = false;
    std::shared_ptr<VideoTrack> m_localCamera;
    QList<VideoParticipant> m_remote;
};

class FakeVideoRoomClient final : public VideoRoomClient {
public:
    explicit FakeVideoRoomClient(FakeVideoRoomScript *script)
        : m_script(script) {}
    std::unique_ptr<VideoRoom> createRoom(const VideoRoomOptions &options) override;
    QCoro::Task<QList<MediaDevice>> mediaDevices() override;

private:
    FakeVideoRoomScript *m_script;
};

} // namespace kelmar::platform

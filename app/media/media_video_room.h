// A room of the local media client. Signalling goes over the room service's WebSocket
// ("<serverUrl>/rtc?access_token=<token>"), media over one peer connection per other
// participant (a mesh, as no server forwards media).
//
// What the room service says decides what is played: offers and candidates are taken only from
// identities the service named in this room, video and sound only of the tracks it announced as
// published, never the sound of an identity it reports muted by the host, and a participant it
// reports gone is dropped with its connection. The participant who arrives offers to those
// already there. A socket that drops without the room's word is opened again within the
// service's resume window while the media keeps flowing. A host's mute is kept by the sender
// too: a muted participant sends no sound.
#pragma once

#include "core/platform/video_room_client.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

class QAudioSink;
class QIODevice;
class QWebSocket;

namespace kelmar::media {

class LocalCapture;
class MediaEncoder;
class PeerConnection;

class MediaVideoRoom final : public platform::VideoRoom {
    Q_OBJECT
public:
    // How long a join may take, how often and how long a dropped socket is opened again (the
    // service keeps a dropped identity for 15 s); what level counts as speaking.
    static inline std::chrono::milliseconds joinTimeout{10000};
    static inline std::chrono::milliseconds reconnectInterval{500};
    static inline std::chrono::milliseconds reconnectWindow{12000};
    static constexpr double kSpeakingLevel = 0.02;

    explicit MediaVideoRoom(const platform::VideoRoomOptions &options);
    ~MediaVideoRoom() override;

    QCoro::Task<> prepareConnection(QString url, QString token) override;
    QCoro::Task<> connectTo(QString url, QString token) override;
    QCoro::Task<> disconnectFrom() override;
    QCoro::Task<> setCameraEnabled(bool enabled) override;
    QCoro::Task<> setMicrophoneEnabled(bool enabled,
                                       platform::AudioCaptureOptions options) override;

    std::optional<platform::VideoParticipant> localParticipant() const override;
    QList<platform::VideoParticipant> remoteParticipants() const override;

private:
    enum class State { idle, connecting, connected, reconnecting, closed };
    struct Remote {
        QString identity;
        QString name;
        QSet<QString> tracks; // as the service announced them
        bool hostMuted = false;
        std::unique_ptr<PeerConnection> peer;
        std::shared_ptr<platform::VideoTrack> camera = std::make_shared<platform::VideoTrack>();
        bool cameraSubscribed = false;
        double level = 0;
        qint64 lastSoundMs = -1;
        bool speaking = false;
        std::unique_ptr<QAudioSink> output;
        QIODevice *outputDevice = nullptr;
    };

    void openSocket();
    void onFrame(const QString &text);
    void onSocketClosed(QWebSocket *socket);
    void onJoined(const QJsonObject &frame, bool resumed);
    void onSignal(const QJsonObject &frame);
    void send(const QJsonObject &frame);
    void closeRoom(bool announce);
    void tryReconnect();

    Remote *remote(const QString &identity);
    Remote &addRemote(const QString &identity, const QString &name);
    void dropRemote(const QString &identity);
    void connectPeer(Remote &remote, bool offerer);
    void onRemoteVideo(const QString &identity, const QImage &frame);
    void onRemoteAudio(const QString &identity, const QByteArray &samples, double level);
    void play(Remote &remote, const QByteArray &samples);
    void onLocalVideo(const QImage &frame);
    void onLocalAudio(const QByteArray &samples);
    void updateSpeaking();
    void requirePublishing() const;
    void ensureCapture();

    platform::VideoRoomOptions m_options;
    State m_state = State::idle;
    QString m_url;
    QString m_token;
    QString m_identity;
    QString m_name;
    QString m_failure; // why a join did not settle
    bool m_canPublish = false;
    bool m_joinSettled = false;
    std::unique_ptr<QWebSocket> m_socket;
    std::vector<std::unique_ptr<Remote>> m_remotes; // in arrival order
    std::unique_ptr<MediaEncoder> m_encoder;        // while connected; outlives every peer
    std::unique_ptr<LocalCapture> m_capture;
    bool m_cameraOn = false;
    bool m_microphoneOn = false;
    bool m_selfHostMuted = false;
    std::shared_ptr<platform::VideoTrack> m_localCamera = std::make_shared<platform::VideoTrack>();
    double m_localLevel = 0;
    qint64 m_localSoundMs = -1;
    bool m_localSpeaking = false;
    QElapsedTimer m_clock;
    QTimer m_speakingTimer;
    QTimer m_reconnectTimer;
    QElapsedTimer m_reconnectClock;
    bool m_playSound = false;
};

class MediaVideoRoomClient final : public platform::VideoRoomClient {
public:
    std::unique_ptr<platform::VideoRoom>
    createRoom(const platform::VideoRoomOptions &options) override;
    QCoro::Task<QList<platform::MediaDevice>> mediaDevices() override;
};

} // namespace kelmar::media

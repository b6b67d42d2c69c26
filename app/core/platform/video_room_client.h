// The video room client the live room page talks to: rooms with capture and publishing options,
// their events, the local and remote participants with their tracks and speaking state, and the
// media devices. Pages see only this interface, so a hosted video provider's own client can take
// the place of the local one without a page change. No client is installed until a media client
// registers itself; without one, `videoRoomClient()` is null and pages offer no media.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kelmar::platform {

enum class TrackSource { camera, microphone, screenShare };

struct MediaDevice {
    QString kind; // "audioinput", "audiooutput", "videoinput"
    QString label;
    QString deviceId;
};

struct AudioCaptureOptions {
    std::optional<QString> deviceId; // none: the client's default input
    bool noiseSuppression = true;
    bool echoCancellation = true;
    bool autoGainControl = false;
    bool highPassFilter = true;
    bool typingNoiseDetection = true;
};

struct VideoCaptureOptions {
    QSize size;
    int maxFramesPerSecond = 30;
    int maxBitrate = 0; // bits per second
};

struct VideoRoomOptions {
    VideoCaptureOptions camera{QSize(1280, 720), 30, 1700000};
    VideoCaptureOptions screenShare{QSize(1920, 1080), 15, 2500000};
    AudioCaptureOptions audio;
    QString videoCodec = QStringLiteral("vp8");
    bool simulcast = true;
    QString backupCodec = QStringLiteral("vp8");
    bool backupCodecSimulcast = true;
    bool dtx = true;
    bool red = true;
    bool preConnectAudioBuffer = false;
    bool adaptiveStream = true;
    bool dynacast = true;
};

// The text key a generated stand-in frame carries (a pattern with the sender's name, not a
// camera's picture): it is shown whole and unmirrored.
inline constexpr char kStandInFrameKey[] = "kelmarStandIn";

// Decoded frames of one video track, delivered on the UI thread.
class VideoTrack : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    QImage lastFrame() const { return m_lastFrame; }
    // Called by the client with each decoded frame.
    void deliver(const QImage &frame) {
        m_lastFrame = frame;
        emit frameReceived(frame);
    }

signals:
    void frameReceived(const QImage &frame);

private:
    QImage m_lastFrame;
};

struct TrackPublication {
    QString sid;
    TrackSource source = TrackSource::camera;
    bool muted = false;
    bool subscribed = false;
    std::shared_ptr<VideoTrack> track; // video publications only, once subscribed
};

// A participant as the room reports it now.
struct VideoParticipant {
    QString identity;
    QString name;
    bool speaking = false;
    double audioLevel = 0;
    QList<TrackPublication> publications;

    std::optional<TrackPublication> publication(TrackSource source) const {
        for (const TrackPublication &p : publications)
            if (p.source == source)
                return p;
        return std::nullopt;
    }
    QList<TrackPublication> videoPublications() const {
        QList<TrackPublication> out;
        for (const TrackPublication &p : publications)
            if (p.source != TrackSource::microphone)
                out << p;
        return out;
    }
    // A source is enabled while it is published and not muted.
    bool isEnabled(TrackSource source) const {
        const auto p = publication(source);
        return p && !p->muted;
    }
};

// One room; its signals are the room's events, always emitted on the UI thread. Disconnecting
// from them is disposing of the listener.
class VideoRoom : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VideoRoom() override = default;

    // Throw std::runtime_error with a user-facing text on failure.
    virtual QCoro::Task<> prepareConnection(QString url, QString token) = 0;
    virtual QCoro::Task<> connectTo(QString url, QString token) = 0;
    virtual QCoro::Task<> disconnectFrom() = 0;
    virtual QCoro::Task<> setCameraEnabled(bool enabled) = 0;
    virtual QCoro::Task<> setMicrophoneEnabled(bool enabled, AudioCaptureOptions options) = 0;

    // None until connected.
    virtual std::optional<VideoParticipant> localParticipant() const = 0;
    virtual QList<VideoParticipant> remoteParticipants() const = 0;

signals:
    void disconnected();
    void participantConnected(const QString &identity);
    void participantDisconnected(const QString &identity);
    void trackSubscribed(const QString &identity);
    void trackUnsubscribed(const QString &identity);
    void reconnecting();
    void reconnected();
    void speakingChanged();
};

class VideoRoomClient {
public:
    virtual ~VideoRoomClient() = default;
    virtual std::unique_ptr<VideoRoom> createRoom(const VideoRoomOptions &options) = 0;
    // Throws std::runtime_error when the devices cannot be listed.
    virtual QCoro::Task<QList<MediaDevice>> mediaDevices() = 0;
};

// The installed client, or null when this program has none.
VideoRoomClient *videoRoomClient();
std::unique_ptr<VideoRoomClient> replaceVideoRoomClient(std::unique_ptr<VideoRoomClient> next);

} // namespace kelmar::platform

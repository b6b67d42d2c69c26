// One WebRTC peer connection of the mesh: a GStreamer pipeline around `webrtcbin` that sends the
// room's encoded camera (VP8) and microphone (Opus with DTX) to one other participant and
// decodes what that participant sends. ICE gathers on 127.0.0.1 alone, without STUN or TURN, and
// takes only loopback candidates. GStreamer calls back on its own threads; everything this object
// signals is posted to the UI thread first.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>

typedef struct _GstElement GstElement;

namespace kelmar::media {

class MediaEncoder;
struct PeerRelay;

// A candidate line ("candidate:... <address> <port> typ host ...") on 127.0.0.1.
bool isLoopbackCandidate(const QString &candidate);
// The SDP text without candidate lines off the loopback address.
QString loopbackOnlySdp(const QString &sdp);

class PeerConnection : public QObject {
    Q_OBJECT
public:
    enum class Role { offerer, answerer };

    // `encoder` outlives the peer and feeds it the room's encoded camera and microphone.
    PeerConnection(QString identity, Role role, MediaEncoder *encoder, QObject *parent = nullptr);
    ~PeerConnection() override;

    QString identity() const { return m_identity; }
    Role role() const { return m_role; }
    // False when the pipeline could not be made or started.
    bool start();

    void acceptOffer(const QString &sdp);
    void acceptAnswer(const QString &sdp);
    void addRemoteCandidate(int mlineIndex, const QString &candidate);

    // Called on the UI thread through the relay.
    void onLocalDescription(const QString &kind, const QString &sdp);
    void onLocalCandidate(int mlineIndex, const QString &candidate);
    void onConnected();
    void onVideoFrame(const QImage &frame);
    void onAudioSamples(const QByteArray &samples, double level);
    void onFailure(const QString &why);

    // Used by the GStreamer callbacks.
    GstElement *webrtc() const { return m_webrtc; }
    void linkIncoming(void *pad);

signals:
    // "offer", "answer" or "ice", with the data the room service relays.
    void outgoing(const QString &kind, const QJsonObject &data);
    void videoFrame(const QImage &frame);
    void audioSamples(const QByteArray &samples, double level);
    void failed(const QString &why);

private:
    QString m_identity;
    Role m_role;
    MediaEncoder *m_encoder;
    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstElement *m_videoSource = nullptr;
    GstElement *m_audioSource = nullptr;
    std::shared_ptr<PeerRelay> m_relay;
    bool m_connected = false;
};

} // namespace kelmar::media

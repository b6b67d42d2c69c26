/*
 * Runs one client's side of a mesh meeting room: a WebSocket carries JSON frames about who is
 * present and what they publish, and a peer connection per remote participant carries the media.
 * Joining opens the socket, and the service's answer fills the list of remotes and starts the
 * offers. Local capture feeds one shared encoder whose output the peers use; remote pictures and
 * sound come back through the peers' signals and are matched to a participant by identity. A lost
 * socket starts timed reconnection, while closeRoom is the common end of every path and tears down
 * peers, capture and encoder.
 */
#include "media/media_video_room.h"

#include "media/local_capture.h"
#include "media/media_encoder.h"
#include "media/peer_connection.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCameraDevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMediaDevices>
#include <QUrlQuery>
#include <QWebSocket>

#include <qcoro/qcorotimer.h>

#include <gst/gst.h>

#include <stdexcept>

namespace kelmar::media {

using platform::TrackPublication;
using platform::TrackSource;
using platform::VideoParticipant;

namespace {

constexpr qint64 kSoundHoldMs = 400; // a level older than this has gone quiet (DTX sends nothing)
// With the hold time above, a speaker turns quiet roughly 400 to 500 ms after the last sound.
constexpr int kSpeakingTickMs = 100;

const QString kCamera = QStringLiteral("camera");
const QString kMicrophone = QStringLiteral("microphone");
const QString kScreen = QStringLiteral("screen");

// A missing key or a value that is not a string gives an empty string, which the callers treat as
// absent.
QString text(const QJsonObject &o, const char *key) {
    return o.value(QLatin1String(key)).toString();
}

// The display name the room token carries; the service checked the token, this only reads it.
QString nameFromToken(const QString &token) {
    // A token has the three dot-separated parts of a JWT, with the claims in the middle one. Any
    // other shape, or a payload that is not JSON, gives an empty name rather than an error.
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return {};
    const QByteArray payload =
        QByteArray::fromBase64(parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding);
    return QJsonDocument::fromJson(payload).object().value(QLatin1String("name")).toString();
}

// Copies the bytes, so the buffer may outlive the image or sample array it came from. The caller
// owns the one reference returned.
GstBuffer *bufferOf(const void *data, qsizetype size) {
    return gst_buffer_new_memdup(data, gsize(size));
}

} // namespace

MediaVideoRoom::MediaVideoRoom(const platform::VideoRoomOptions &options)
    : m_options(options) {
    // A missing or zero size falls back to 720p. Clearing the lowest bit below then rounds odd
    // sides down, so 641x361 becomes 640x360; capture and encoder both read this one size and
    // therefore agree.
    if (!m_options.camera.size.isValid() || m_options.camera.size.isEmpty())
        m_options.camera.size = QSize(1280, 720);
    // even sides, as the encoder's colour planes need
    m_options.camera.size =
        QSize(m_options.camera.size.width() & ~1, m_options.camera.size.height() & ~1);
    m_clock.start();
    m_speakingTimer.setInterval(kSpeakingTickMs);
    connect(&m_speakingTimer, &QTimer::timeout, this, &MediaVideoRoom::updateSpeaking);
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &MediaVideoRoom::tryReconnect);
    // Without playback, remote levels and speaking are still worked out; only play returns early.
    m_playSound = !standInRequested() && !QMediaDevices::audioOutputs().isEmpty();
}

MediaVideoRoom::~MediaVideoRoom() {
    // No signal is emitted from here, as listeners should not be called by a room that is being
    // destroyed.
    closeRoom(false);
}

// Checks the arguments without touching the network. As this is a coroutine, the exceptions reach
// the caller when the task is awaited.
QCoro::Task<> MediaVideoRoom::prepareConnection(QString url, QString token) {
    const QUrl address(url);
    const QString scheme = address.scheme();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("ws") && scheme != QLatin1String("wss") &&
         scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw std::runtime_error("The live meeting server address is not valid.");
    if (token.isEmpty())
        throw std::runtime_error("The live meeting room token is missing.");
    co_return;
}

QCoro::Task<> MediaVideoRoom::connectTo(QString url, QString token) {
    // A room that is joined, or is getting its connection back, keeps its session and ignores the
    // new address and token.
    if (m_state == State::connected || m_state == State::reconnecting)
        co_return;
    m_url = url;
    m_token = token;
    m_name = nameFromToken(token);
    m_state = State::connecting;
    m_joinSettled = false;
    m_failure.clear();
    // The encoder has to exist before the socket opens, because the answer to the join creates
    // peers that are given a pointer to it.
    if (!m_encoder)
        m_encoder = std::make_unique<MediaEncoder>(m_options.camera.size,
                                                   m_options.camera.maxFramesPerSecond,
                                                   m_options.camera.maxBitrate);
    openSocket();
    QPointer<MediaVideoRoom> self(this);
    QElapsedTimer waited;
    waited.start();
    // polled rather than awaited as a signal: the room may go while the join runs
    while (true) {
        auto sleepForTask = QCoro::sleepFor(std::chrono::milliseconds(10));
        co_await sleepForTask;
        // The room may have been deleted during the sleep, so no member may be read before this
        // test.
        if (!self)
            co_return;
        // Set by onJoined on success and by onSocketClosed on failure; the state tells the two
        // apart after the loop.
        if (m_joinSettled)
            break;
        if (waited.elapsed() > joinTimeout.count()) {
            m_failure = QStringLiteral("The live meeting room did not answer in time.");
            break;
        }
    }
    // An error frame received during the join has left its text in m_failure; a socket that just
    // closed leaves it empty and gives the general message. The caller learns of the failure by
    // the exception, so closeRoom stays silent.
    if (m_state != State::connected) {
        const QString why = m_failure.isEmpty()
                                ? QStringLiteral("We could not reach the live meeting room.")
                                : m_failure;
        closeRoom(false);
        throw std::runtime_error(why.toStdString());
    }
}

void MediaVideoRoom::openSocket() {
    QUrl address(m_url);
    if (address.scheme() == QLatin1String("http"))
        address.setScheme(QStringLiteral("ws"));
    else if (address.scheme() == QLatin1String("https"))
        address.setScheme(QStringLiteral("wss"));
    QString path = address.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    address.setPath(path + QStringLiteral("/rtc"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("access_token"), m_token);
    address.setQuery(query);

    m_socket = std::make_unique<QWebSocket>();
    QWebSocket *socket = m_socket.get();
    connect(socket, &QWebSocket::textMessageReceived, this, &MediaVideoRoom::onFrame);
    // The handler is told which socket closed, so a late signal from a replaced one can be
    // recognised.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { onSocketClosed(socket); });
    // A connection attempt that fails may never report disconnected, so an error that leaves the
    // socket unconnected counts as a close too.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            [this, socket] {
                if (socket->state() == QAbstractSocket::UnconnectedState)
                    onSocketClosed(socket);
            });
    socket->open(address);
}

void MediaVideoRoom::send(const QJsonObject &frame) {
    // Frames are dropped, not queued, while the socket is down; onJoined publishes the active
    // tracks again after a reconnect.
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->sendTextMessage(
            QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void MediaVideoRoom::onFrame(const QString &message) {
    // Text that is not a JSON object gives an empty frame, whose type matches no branch below.
    const QJsonObject frame = QJsonDocument::fromJson(message.toUtf8()).object();
    const QString type = text(frame, "type");
    const QString identity = text(frame, "identity");
    if (type == QLatin1String("joined") || type == QLatin1String("resumed")) {
        onJoined(frame, type == QLatin1String("resumed"));
    } else if (type == QLatin1String("participant_joined")) {
        // The service may announce this client itself, which must not become a remote.
        if (identity.isEmpty() || identity == m_identity)
            return;
        if (Remote *known = remote(identity)) {
            // the same identity entered afresh: its old connection is gone, it will offer again
            known->peer.reset();
            known->tracks.clear();
            known->name = text(frame, "name");
            // Clearing the flag lets the first frame of the new connection announce the camera
            // again.
            if (known->cameraSubscribed) {
                known->cameraSubscribed = false;
                emit trackUnsubscribed(identity);
            }
            return;
        }
        addRemote(identity, text(frame, "name"));
        emit participantConnected(identity);
    } else if (type == QLatin1String("participant_left")) {
        if (remote(identity)) {
            dropRemote(identity);
            emit participantDisconnected(identity);
        }
    } else if (type == QLatin1String("track_published") ||
               type == QLatin1String("track_unpublished")) {
        Remote *r = remote(identity);
        const QString track = text(frame, "track");
        if (!r)
            return;
        if (type == QLatin1String("track_published")) {
            // Only noted here; trackSubscribed waits until the first picture arrives in
            // onRemoteVideo.
            r->tracks.insert(track);
            return;
        }
        r->tracks.remove(track);
        if (track == kCamera && r->cameraSubscribed) {
            r->cameraSubscribed = false;
            emit trackUnsubscribed(identity);
        }
        if (track == kMicrophone) {
            // Forgetting the last sound makes the participant quiet at once instead of after the
            // hold time.
            r->level = 0;
            r->lastSoundMs = -1;
            updateSpeaking();
        }
    } else if (type == QLatin1String("muted")) {
        const bool muted = frame.value(QLatin1String("muted")).toBool();
        // The microphone itself stays on while the host mutes this client; onLocalAudio drops its
        // samples, so sound resumes as soon as the mute is lifted.
        if (identity == m_identity) {
            m_selfHostMuted = muted;
            updateSpeaking();
        } else if (Remote *r = remote(identity)) {
            r->hostMuted = muted;
            if (muted) {
                r->level = 0;
                r->lastSoundMs = -1;
            }
            updateSpeaking();
        }
    } else if (type == QLatin1String("signal")) {
        onSignal(frame);
    } else if (type == QLatin1String("removed") || type == QLatin1String("room_ended")) {
        // The state becomes closed before the socket does, so being removed does not start a
        // reconnect.
        closeRoom(true);
    } else if (type == QLatin1String("error")) {
        const QString why = text(frame, "message");
        // During a join or reconnect the text is kept until the socket closes: connectTo then
        // throws it, and onSocketClosed takes it as a refusal and stops retrying.
        if (m_state == State::connecting || m_state == State::reconnecting)
            m_failure =
                why.isEmpty() ? QStringLiteral("The live meeting room refused the join.") : why;
        else
            qWarning("Live meeting room: %s", qPrintable(why));
    }
}

void MediaVideoRoom::onJoined(const QJsonObject &frame, bool resumed) {
    // Needed before the loop below, which skips this client's own entry by comparing identities.
    m_identity = text(frame, "identity");
    m_canPublish = frame.value(QLatin1String("canPublish")).toBool();
    // a mute still in force is said again right after this frame
    m_selfHostMuted = false;
    // The list in this frame is the truth: entries are added or refreshed from it, and remotes it
    // lacks are dropped afterwards.
    QSet<QString> listed;
    for (const QJsonValue &value : frame.value(QLatin1String("participants")).toArray()) {
        const QJsonObject p = value.toObject();
        const QString identity = text(p, "identity");
        if (identity.isEmpty() || identity == m_identity)
            continue;
        listed.insert(identity);
        Remote *r = remote(identity);
        const bool added = !r;
        if (!r)
            r = &addRemote(identity, text(p, "name"));
        r->name = text(p, "name");
        // Tracks are replaced rather than merged, so one unpublished during an outage does not
        // linger.
        r->tracks.clear();
        for (const QJsonValue &t : p.value(QLatin1String("tracks")).toArray())
            r->tracks.insert(t.toString());
        r->hostMuted = p.value(QLatin1String("muted")).toBool();
        // Emitted after name, tracks and mute are filled in, so a listener reading the
        // participants sees complete data.
        if (added)
            emit participantConnected(identity);
    }
    // Names are collected first because dropRemote erases from m_remotes, which would break a loop
    // over it.
    QStringList gone;
    for (const auto &r : m_remotes)
        if (!listed.contains(r->identity))
            gone << r->identity;
    for (const QString &identity : gone) {
        dropRemote(identity);
        emit participantDisconnected(identity);
    }
    // who arrives offers; after a resume only to those who came meanwhile
    for (const auto &r : m_remotes)
        if (!resumed || !r->peer)
            connectPeer(*r, true);
    // Read before the state changes, as it decides whether reconnected is emitted at the end.
    const bool wasReconnecting = m_state == State::reconnecting;
    m_state = State::connected;
    m_joinSettled = true;
    m_failure.clear();
    m_reconnectTimer.stop();
    m_speakingTimer.start();
    // The camera and microphone can stay on through an outage, so the service is told of them
    // again.
    if (m_cameraOn)
        send(QJsonObject{{"type", "publish"}, {"track", kCamera}});
    if (m_microphoneOn)
        send(QJsonObject{{"type", "publish"}, {"track", kMicrophone}});
    if (wasReconnecting)
        emit reconnected();
}

void MediaVideoRoom::onSignal(const QJsonObject &frame) {
    const QString from = text(frame, "from");
    Remote *r = remote(from);
    // Signals are tied to a known participant; one from anybody else creates no peer.
    if (!r) {
        qWarning("Live meeting room: a signal from %s, who is not in this room", qPrintable(from));
        return;
    }
    const QString kind = text(frame, "kind");
    const QJsonObject data = frame.value(QLatin1String("data")).toObject();
    if (kind == QLatin1String("offer")) {
        // An offer always starts from a new connection, replacing whatever peer was there.
        connectPeer(*r, false);
        if (r->peer)
            r->peer->acceptOffer(text(data, "sdp"));
    } else if (kind == QLatin1String("answer")) {
        // An answer makes sense only to the side that offered; a late one is ignored once this
        // side has become the answerer.
        if (r->peer && r->peer->role() == PeerConnection::Role::offerer)
            r->peer->acceptAnswer(text(data, "sdp"));
    } else if (kind == QLatin1String("ice")) {
        if (r->peer)
            r->peer->addRemoteCandidate(data.value(QLatin1String("sdpMLineIndex")).toInt(-1),
                                        text(data, "candidate"));
    }
}

void MediaVideoRoom::onSocketClosed(QWebSocket *socket) {
    // Error and disconnected can both report the same socket. The first call releases it, so the
    // second no longer matches and cannot count as another lost connection.
    if (socket != m_socket.get())
        return;
    // This runs inside one of the socket's own signals, so deletion waits for the event loop. The
    // empty pointer is also what lets tryReconnect open a new one.
    m_socket.release()->deleteLater();
    switch (m_state) {
    case State::connecting:
        // Only ends the wait in connectTo; the state stays connecting, which is read there as
        // failure.
        m_joinSettled = true;
        break;
    case State::connected:
        m_state = State::reconnecting;
        m_failure.clear();
        // The window is measured from the moment the connection was lost, not from each attempt.
        m_reconnectClock.start();
        emit reconnecting();
        m_reconnectTimer.start(reconnectInterval);
        break;
    case State::reconnecting:
        // refused (removed, room gone) or out of time: the room is over for this client
        if (!m_failure.isEmpty() || m_reconnectClock.elapsed() >= reconnectWindow.count())
            closeRoom(true);
        else
            m_reconnectTimer.start(reconnectInterval);
        break;
    case State::idle:
    case State::closed:
        break;
    }
}

void MediaVideoRoom::tryReconnect() {
    // The timer may fire after the room has closed, or while an attempt still has its socket;
    // neither may open another.
    if (m_state == State::reconnecting && !m_socket)
        openSocket();
}

void MediaVideoRoom::closeRoom(bool announce) {
    // Taken before the state is overwritten, so a second call, or one for a join that never
    // succeeded, emits no disconnected.
    const bool wasOpen = m_state == State::connected || m_state == State::reconnecting;
    m_state = State::closed;
    m_reconnectTimer.stop();
    m_speakingTimer.stop();
    if (m_socket) {
        QWebSocket *socket = m_socket.release();
        // Signals are cut before closing, so the close does not come back through onSocketClosed.
        // Deletion is deferred because this can run inside the socket's own message signal.
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
    // every pipeline stops here, so no frame of this room arrives after it
    m_remotes.clear();
    // The remotes went first because their peers were given a bare pointer to the encoder; capture
    // goes next so that nothing feeds the encoder when it is destroyed.
    m_capture.reset();
    m_encoder.reset();
    m_cameraOn = false;
    m_microphoneOn = false;
    m_localLevel = 0;
    m_localSpeaking = false;
    if (announce && wasOpen)
        emit disconnected();
}

QCoro::Task<> MediaVideoRoom::disconnectFrom() {
    // Sent before closing, as the socket is gone afterwards; if it is not connected, the frame is
    // simply dropped.
    send(QJsonObject{{"type", "leave"}});
    closeRoom(true);
    co_return;
}

void MediaVideoRoom::ensureCapture() {
    // Camera and microphone share one capture object, created when the first of them is turned on
    // and kept until the room closes.
    if (m_capture)
        return;
    m_capture = std::make_unique<LocalCapture>(m_name);
    connect(m_capture.get(), &LocalCapture::videoFrame, this, &MediaVideoRoom::onLocalVideo);
    connect(m_capture.get(), &LocalCapture::audioSamples, this, &MediaVideoRoom::onLocalAudio);
}

void MediaVideoRoom::requirePublishing() const {
    // Turning a device on during a reconnect is allowed: the publish frame is lost then, but
    // onJoined sends it again.
    if (m_state != State::connected && m_state != State::reconnecting)
        throw std::runtime_error("Join the live meeting room first.");
    if (!m_canPublish)
        throw std::runtime_error("You cannot share a camera or microphone in this live meeting.");
}

QCoro::Task<> MediaVideoRoom::setCameraEnabled(bool enabled) {
    // Turning off skips the permission check and sends a frame only if the camera was on.
    if (!enabled) {
        if (m_cameraOn) {
            m_cameraOn = false;
            if (m_capture)
                m_capture->stopCamera();
            send(QJsonObject{{"type", "unpublish"}, {"track", kCamera}});
        }
        co_return;
    }
    requirePublishing();
    ensureCapture();
    // Set before the capture starts, because onLocalVideo throws away frames while it is false.
    m_cameraOn = true;
    m_capture->startCamera(m_options.camera.size, m_options.camera.maxFramesPerSecond);
    send(QJsonObject{{"type", "publish"}, {"track", kCamera}});
}

QCoro::Task<> MediaVideoRoom::setMicrophoneEnabled(bool enabled,
                                                   platform::AudioCaptureOptions options) {
    // noise suppression, echo cancellation and the other processing choices are the device's
    if (!enabled) {
        if (m_microphoneOn) {
            m_microphoneOn = false;
            if (m_capture)
                m_capture->stopMicrophone();
            // The level is cleared before updateSpeaking, so the service hears that this client
            // stopped speaking at once.
            m_localLevel = 0;
            m_localSoundMs = -1;
            updateSpeaking();
            send(QJsonObject{{"type", "unpublish"}, {"track", kMicrophone}});
        }
        co_return;
    }
    requirePublishing();
    ensureCapture();
    m_microphoneOn = true;
    m_capture->startMicrophone(options.deviceId);
    send(QJsonObject{{"type", "publish"}, {"track", kMicrophone}});
}

// The result may be null and is valid until that participant is dropped. Remotes are held by
// pointer, so adding others does not move them.
MediaVideoRoom::Remote *MediaVideoRoom::remote(const QString &identity) {
    for (const auto &r : m_remotes)
        if (r->identity == identity)
            return r.get();
    return nullptr;
}

// Does not look for duplicates; callers check with remote first, since identities must stay unique
// in the list.
MediaVideoRoom::Remote &MediaVideoRoom::addRemote(const QString &identity, const QString &name) {
    auto r = std::make_unique<Remote>();
    r->identity = identity;
    r->name = name;
    m_remotes.push_back(std::move(r));
    return *m_remotes.back();
}

void MediaVideoRoom::dropRemote(const QString &identity) {
    for (auto it = m_remotes.begin(); it != m_remotes.end(); ++it)
        if ((*it)->identity == identity) {
            // Copied before the erase, which destroys the participant and its peer. For the same
            // reason the identity passed in must not refer to the string inside that participant.
            const bool subscribed = (*it)->cameraSubscribed;
            m_remotes.erase(it);
            if (subscribed)
                emit trackUnsubscribed(identity);
            updateSpeaking();
            return;
        }
}

void MediaVideoRoom::connectPeer(Remote &r, bool offerer) {
    // The old connection is destroyed before the new one is made, so a participant never has two
    // at a time.
    r.peer.reset();
    auto peer = std::make_unique<PeerConnection>(
        r.identity, offerer ? PeerConnection::Role::offerer : PeerConnection::Role::answerer,
        m_encoder.get());
    // The handlers keep a copy of the identity and look the participant up on each call, so a
    // frame for one who has left is dropped.
    const QString identity = r.identity;
    connect(
        peer.get(), &PeerConnection::outgoing, this,
        [this, identity](const QString &kind, const QJsonObject &data) {
            send(QJsonObject{{"type", "signal"}, {"to", identity}, {"kind", kind}, {"data", data}});
        });
    connect(peer.get(), &PeerConnection::videoFrame, this,
            [this, identity](const QImage &frame) { onRemoteVideo(identity, frame); });
    connect(peer.get(), &PeerConnection::audioSamples, this,
            [this, identity](const QByteArray &samples, double level) {
                onRemoteAudio(identity, samples, level);
            });
    // Signals are connected before the start, so nothing it sends is missed. On failure r.peer
    // stays empty, which makes the next resume try this participant again.
    if (!peer->start()) {
        qWarning("Live meeting media: no connection to %s could be made", qPrintable(identity));
        return;
    }
    r.peer = std::move(peer);
}

void MediaVideoRoom::onRemoteVideo(const QString &identity, const QImage &frame) {
    Remote *r = remote(identity);
    // Pictures count only while the service lists the camera as published, so late frames after an
    // unpublish do not bring it back.
    if (!r || !r->tracks.contains(kCamera))
        return;
    r->camera->deliver(frame);
    // The first picture makes the camera subscribed, and the signal follows after that picture was
    // delivered.
    if (!r->cameraSubscribed) {
        r->cameraSubscribed = true;
        emit trackSubscribed(identity);
    }
}

void MediaVideoRoom::onRemoteAudio(const QString &identity, const QByteArray &samples,
                                   double level) {
    Remote *r = remote(identity);
    // A host mute is enforced on this side too: the sound is neither played nor counted as speech.
    if (!r || !r->tracks.contains(kMicrophone) || r->hostMuted)
        return;
    r->level = level;
    // The time is kept with the level because silence may send nothing, and updateSpeaking has to
    // notice the gap.
    r->lastSoundMs = m_clock.elapsed();
    play(*r, samples);
}

void MediaVideoRoom::play(Remote &r, const QByteArray &samples) {
    if (!m_playSound)
        return;
    // Each participant gets an output of its own at the first sound. If the default device is
    // missing or cannot take the format, none is made and the next samples try again.
    if (!r.output) {
        QAudioFormat format;
        format.setSampleRate(kSampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || !device.isFormatSupported(format))
            return;
        r.output = std::make_unique<QAudioSink>(device, format);
        // The sink owns the device it returns, so this pointer must not be deleted or used after
        // the sink; it is null if starting failed.
        r.outputDevice = r.output->start();
    }
    if (r.outputDevice)
        r.outputDevice->write(samples);
}

void MediaVideoRoom::onLocalVideo(const QImage &frame) {
    if (!m_cameraOn)
        return;
    // The local preview gets the picture even when there is no encoder to send it.
    m_localCamera->deliver(frame);
    if (!m_encoder)
        return;
    // The pixels go in as they lie in memory: a 32-bit RGB32 image is B, G, R and a filler byte on
    // little-endian machines, the BGRx the encoder's caps name. At 1280x720 that is 1280 * 720 * 4
    // = 3686400 bytes.
    GstBuffer *buffer = bufferOf(frame.constBits(), frame.sizeInBytes());
    m_encoder->pushVideo(buffer);
    // The encoder took a reference of its own, so this releases only the one from bufferOf.
    gst_buffer_unref(buffer);
}

void MediaVideoRoom::onLocalAudio(const QByteArray &samples) {
    // a participant the host muted sends nothing, whatever its microphone says
    if (!m_microphoneOn || m_selfHostMuted)
        return;
    // Measured on the raw samples, so the local level does not depend on the encoder.
    m_localLevel = rmsLevel(samples);
    m_localSoundMs = m_clock.elapsed();
    if (!m_encoder)
        return;
    GstBuffer *buffer = bufferOf(samples.constData(), samples.size());
    m_encoder->pushAudio(buffer);
    gst_buffer_unref(buffer);
}

// Runs on a timer and also directly after mutes and departures. Levels older than the hold time
// are zeroed first, then each speaking flag is compared with its last value, so listeners hear of
// changes only.
void MediaVideoRoom::updateSpeaking() {
    const qint64 now = m_clock.elapsed();
    bool changed = false;
    for (const auto &r : m_remotes) {
        // Sound noted at 1000 ms still counts at 1400, as 400 is not more than 400; at the 1500
        // tick the level drops to 0. A time of -1 means no sound yet.
        if (r->lastSoundMs < 0 || now - r->lastSoundMs > kSoundHoldMs)
            r->level = 0;
        const bool speaking = r->level > kSpeakingLevel;
        changed = changed || speaking != r->speaking;
        r->speaking = speaking;
    }
    if (m_localSoundMs < 0 || now - m_localSoundMs > kSoundHoldMs || m_selfHostMuted)
        m_localLevel = 0;
    const bool localSpeaking = m_localLevel > kSpeakingLevel;
    if (localSpeaking != m_localSpeaking) {
        m_localSpeaking = localSpeaking;
        changed = true;
        // The service is told only when the local flag flips, not on every tick.
        send(QJsonObject{{"type", "speaking"}, {"speaking", localSpeaking}});
    }
    if (changed)
        emit speakingChanged();
}

std::optional<VideoParticipant> MediaVideoRoom::localParticipant() const {
    // There is no participant before the join or after the close, but an outage keeps the last
    // known one in view.
    if (m_state != State::connected && m_state != State::reconnecting)
        return std::nullopt;
    VideoParticipant p;
    p.identity = m_identity;
    p.name = m_name;
    p.speaking = m_localSpeaking;
    p.audioLevel = m_localLevel;
    // Local tracks use the bare track name as their id; remote ones carry the participant's
    // identity in front.
    if (m_cameraOn)
        p.publications << TrackPublication{kCamera, TrackSource::camera, false, true,
                                           m_localCamera};
    if (m_microphoneOn)
        p.publications << TrackPublication{kMicrophone, TrackSource::microphone, false, true, {}};
    return p;
}

QList<VideoParticipant> MediaVideoRoom::remoteParticipants() const {
    QList<VideoParticipant> out;
    if (m_state != State::connected && m_state != State::reconnecting)
        return out;
    for (const auto &r : m_remotes) {
        VideoParticipant p;
        p.identity = r->identity;
        p.name = r->name;
        p.speaking = r->speaking && !r->hostMuted;
        // A host mute hides the level here as well, whatever value was last stored.
        p.audioLevel = r->hostMuted ? 0 : r->level;
        // Makes ids unique across participants: identity p1 gives p1/camera and p1/microphone.
        const QString prefix = r->identity + QLatin1Char('/');
        // A published camera is listed at once, but its picture source stays null until the first
        // frame has arrived.
        if (r->tracks.contains(kCamera))
            p.publications << TrackPublication{prefix + kCamera, TrackSource::camera, false,
                                               r->cameraSubscribed,
                                               r->cameraSubscribed ? r->camera : nullptr};
        // The microphone counts as subscribed once sound has been heard; a mute or unpublish
        // resets that by setting the time back to -1.
        if (r->tracks.contains(kMicrophone))
            p.publications << TrackPublication{prefix + kMicrophone,
                                               TrackSource::microphone,
                                               r->hostMuted,
                                               r->lastSoundMs >= 0,
                                               {}};
        // A shared screen is listed so that others can see it exists, but it is marked as not
        // subscribed and has no picture source.
        if (r->tracks.contains(kScreen))
            p.publications << TrackPublication{
                prefix + kScreen, TrackSource::screenShare, false, false, {}};
        out << p;
    }
    return out;
}

std::unique_ptr<platform::VideoRoom>
MediaVideoRoomClient::createRoom(const platform::VideoRoomOptions &options) {
    return std::make_unique<MediaVideoRoom>(options);
}

QCoro::Task<QList<platform::MediaDevice>> MediaVideoRoomClient::mediaDevices() {
    QList<platform::MediaDevice> out;
    // Microphones, speakers and cameras go into one list, told apart by the kind string; a machine
    // without devices gives an empty list.
    for (const QAudioDevice &d : QMediaDevices::audioInputs())
        out << platform::MediaDevice{QStringLiteral("audioinput"), d.description(),
                                     QString::fromUtf8(d.id())};
    for (const QAudioDevice &d : QMediaDevices::audioOutputs())
        out << platform::MediaDevice{QStringLiteral("audiooutput"), d.description(),
                                     QString::fromUtf8(d.id())};
    for (const QCameraDevice &d : QMediaDevices::videoInputs())
        out << platform::MediaDevice{QStringLiteral("videoinput"), d.description(),
                                     QString::fromUtf8(d.id())};
    co_return out;
}

} // namespace kelmar::media

/*
 * Builds and runs the pipeline that links the room to one other participant. start() makes the
 * pipeline, connects the GStreamer callbacks and attaches the shared encoder. An offerer then
 * begins when webrtcbin asks for negotiation, an answerer when acceptOffer() arrives. Descriptions
 * and candidates leave through outgoing() and come back from the other side through acceptOffer(),
 * acceptAnswer() and addRemoteCandidate(), with candidates off the loopback address filtered out
 * in both directions. Decoded pictures and sound come from branches that linkIncoming() adds for
 * each incoming pad. The GStreamer callbacks hold a PeerRelay instead of the peer, so one that
 * fires late finds the target cleared and does nothing.
 */
#include "media/peer_connection.h"

#include "media/local_capture.h"
#include "media/media_encoder.h"

#include <QMetaObject>
#include <QStringList>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <mutex>

namespace kelmar::media {

// What the GStreamer callbacks hold of a peer: the way to the UI thread, cleared (under the
// lock) before the peer goes, and the webrtcbin the negotiation steps act on.
struct PeerRelay {
    // recursive: a bus message may come while pad-added links under the lock
    std::recursive_mutex mutex;
    // Read and cleared under the mutex. Null means that the peer is being destroyed, and callbacks
    // then drop their work.
    PeerConnection *target = nullptr;
    GstElement *webrtc = nullptr;

    ~PeerRelay() {
        if (webrtc)
            gst_object_unref(webrtc);
    }
    // Queues a call for the peer's own thread. The lock is held until the call is queued, so the
    // destructor cannot clear the target and go on between the null check and invokeMethod. The
    // call must own its data, because it runs after the callback has returned and its GStreamer
    // buffers are gone.
    template<class F> void post(F &&call) {
        std::lock_guard lock(mutex);
        if (!target)
            return;
        PeerConnection *peer = target;
        // a queued call to a peer deleted before it runs is dropped by Qt with the peer
        QMetaObject::invokeMethod(
            peer, [peer, call = std::forward<F>(call)]() mutable { call(peer); },
            Qt::QueuedConnection);
    }
};

namespace {

using RelayHandle = std::shared_ptr<PeerRelay>;

// Gives a C callback its own shared_ptr on the heap, so the relay stays valid for as long as the
// callback is registered, even after the peer has let go of it. Each hold() needs one matching
// release, which is why releaseRelay or releaseRelayClosure is registered beside it.
gpointer hold(const RelayHandle &relay) {
    return new RelayHandle(relay);
}
PeerRelay *relayOf(gpointer data) {
    return static_cast<RelayHandle *>(data)->get();
}
void releaseRelay(gpointer data) {
    delete static_cast<RelayHandle *>(data);
}
// GLib closures pass a second argument to their destroy function, so they need this signature
// instead of releaseRelay.
void releaseRelayClosure(gpointer data, GClosure *) {
    releaseRelay(data);
}

QString sdpText(GstWebRTCSessionDescription *description) {
    gchar *text = gst_sdp_message_as_text(description->sdp);
    const QString out = QString::fromUtf8(text);
    g_free(text);
    return out;
}

// Shared last step of offering and answering: takes the description out of the promise's reply,
// makes it the local one and passes its text to the peer. The field names the entry in the reply,
// the kind is the word sent to the other side.
void setLocalAndSend(PeerRelay *relay, GstPromise *promise, const char *field, const char *kind) {
    const GstStructure *reply = gst_promise_get_reply(promise);
    GstWebRTCSessionDescription *description = nullptr;
    if (reply)
        gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
    // The reply belongs to the promise, but gst_structure_get handed out a copy of the
    // description, so the promise can go first. That copy is ours and is freed below.
    gst_promise_unref(promise);
    if (!description) {
        // The kind is captured as a bare pointer, which holds because the callers pass string
        // literals.
        relay->post([kind](PeerConnection *peer) {
            peer->onFailure(QStringLiteral("no %1 was made").arg(QLatin1String(kind)));
        });
        return;
    }
    // No promise is passed, so nothing here waits for the local description to be applied.
    g_signal_emit_by_name(relay->webrtc, "set-local-description", description, nullptr);
    const QString text = sdpText(description);
    gst_webrtc_session_description_free(description);
    const QString name = QLatin1String(kind);
    relay->post([name, text](PeerConnection *peer) { peer->onLocalDescription(name, text); });
}

void onOfferCreated(GstPromise *promise, gpointer data) {
    setLocalAndSend(relayOf(data), promise, "offer", "offer");
}

void onAnswerCreated(GstPromise *promise, gpointer data) {
    setLocalAndSend(relayOf(data), promise, "answer", "answer");
}

// Connected for the offerer alone; an answerer that also made offers would collide with the other
// side's.
void onNegotiationNeeded(GstElement *webrtc, gpointer data) {
    GstPromise *promise = gst_promise_new_with_change_func(
        onOfferCreated, hold(*static_cast<RelayHandle *>(data)), releaseRelay);
    g_signal_emit_by_name(webrtc, "create-offer", nullptr, promise);
}

// Runs once webrtcbin has dealt with the remote offer. The answer is requested from here and not
// straight from acceptOffer(), because it has to be built from an offer that is already set.
void onRemoteOfferSet(GstPromise *promise, gpointer data) {
    gst_promise_unref(promise);
    PeerRelay *relay = relayOf(data);
    GstPromise *answer = gst_promise_new_with_change_func(
        onAnswerCreated, hold(*static_cast<RelayHandle *>(data)), releaseRelay);
    g_signal_emit_by_name(relay->webrtc, "create-answer", nullptr, answer);
}

void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data) {
    const QString text = QString::fromUtf8(candidate);
    relayOf(data)->post(
        [mline, text](PeerConnection *peer) { peer->onLocalCandidate(int(mline), text); });
}

// Only two states matter here. Disconnected is passed over because a WebRTC connection can recover
// from it, while failed is reported to the peer.
void onConnectionState(GObject *webrtc, GParamSpec *, gpointer data) {
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED)
        relayOf(data)->post([](PeerConnection *peer) { peer->onConnected(); });
    else if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED)
        relayOf(data)->post(
            [](PeerConnection *peer) { peer->onFailure(QStringLiteral("connection failed")); });
}

GstFlowReturn onVideoSample(GstAppSink *sink, gpointer data) {
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer &&
        gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // The QImage constructor only wraps the mapped memory, so copy() must come before the
        // unmap. The stride is passed because rows may be padded beyond width times four bytes.
        // RGB32 fits the BGRx that linkIncoming() asks for: on a little-endian machine both lie in
        // memory as blue, green, red, unused.
        const QImage frame =
            QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                   GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32)
                .copy();
        gst_buffer_unmap(buffer, &map);
        relayOf(data)->post([frame](PeerConnection *peer) { peer->onVideoFrame(frame); });
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstFlowReturn onAudioSample(GstAppSink *sink, gpointer data) {
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // This constructor copies the bytes, so the buffer can be unmapped before the level is
        // measured. The level is worked out here on the streaming thread, which spares the UI
        // thread that work.
        const QByteArray samples(reinterpret_cast<const char *>(map.data), int(map.size));
        gst_buffer_unmap(buffer, &map);
        const double level = rmsLevel(samples);
        relayOf(data)->post(
            [samples, level](PeerConnection *peer) { peer->onAudioSamples(samples, level); });
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

void onPadAdded(GstElement *, GstPad *pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    PeerRelay *relay = relayOf(data);
    // Held for the whole of linkIncoming(): the destructor needs the same lock to clear the
    // target, so it cannot start taking the pipeline down while a branch is being added.
    std::lock_guard lock(relay->mutex);
    if (relay->target)
        relay->target->linkIncoming(pad);
}

// A sync handler runs on the thread that posts the message, so errors get through without a GLib
// main loop watching the bus.
GstBusSyncReply onBusMessage(GstBus *, GstMessage *message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError *error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString why = QString::fromUtf8(error ? error->message : "pipeline error");
        g_clear_error(&error);
        relayOf(data)->post([why](PeerConnection *peer) { peer->onFailure(why); });
    }
    return GST_BUS_PASS;
}

bool hasProperty(gpointer object, const char *name) {
    return g_object_class_find_property(G_OBJECT_GET_CLASS(object), name) != nullptr;
}

// A picture loss the other side reports (PLI) comes up the payloader as a key unit request; the
// encoder it must reach is in the room's own pipeline.
GstPadProbeReturn onUpstreamEvent(GstPad *, GstPadProbeInfo *info, gpointer data) {
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    // This runs on the thread that carries the event, while onConnected() asks for key frames on
    // the UI thread, so forceKeyFrame() is reached from both.
    if (event && gst_video_event_is_force_key_unit(event))
        static_cast<MediaEncoder *>(data)->forceKeyFrame();
    return GST_PAD_PROBE_OK;
}

} // namespace

// Both the SDP form with "a=" and the bare form of an ICE message are accepted. For "candidate:1 1
// UDP 99 <address> 5000 typ host" the split gives eight fields, with the address at 4, "typ" at 6
// and "host" at 7. Host names, IPv6 loopback and reflexive or relayed candidates are refused. An
// empty string gives no fields and fails the size test, which also keeps the at() calls in range.
bool isLoopbackCandidate(const QString &candidate) {
    QString line = candidate.trimmed();
    if (line.startsWith(QLatin1String("a=")))
        line = line.mid(2);
    const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // candidate:<foundation> <component> <transport> <priority> <address> <port> typ <type>
    return fields.size() >= 8 && fields.at(0).startsWith(QLatin1String("candidate:")) &&
           fields.at(4) == QLatin1String("127.0.0.1") && fields.at(6) == QLatin1String("typ") &&
           fields.at(7) == QLatin1String("host");
}

// Empty parts are kept by the split, so the final line break survives the join: "v=0", a foreign
// candidate and the empty tail become "v=0" and the empty tail, which still ends in CRLF.
QString loopbackOnlySdp(const QString &sdp) {
    QStringList kept;
    for (const QString &line : sdp.split(QStringLiteral("\r\n")))
        if (!line.startsWith(QLatin1String("a=candidate:")) || isLoopbackCandidate(line))
            kept << line;
    return kept.join(QStringLiteral("\r\n"));
}

PeerConnection::PeerConnection(QString identity, Role role, MediaEncoder *encoder, QObject *parent)
    : QObject(parent)
    , m_identity(std::move(identity))
    , m_role(role)
    , m_encoder(encoder)
    , m_relay(std::make_shared<PeerRelay>()) {
    // No lock is needed yet, as no callback has been given the relay.
    m_relay->target = this;
}

PeerConnection::~PeerConnection() {
    {
        // The lock is released before the pipeline is stopped. Stopping waits for the streaming
        // threads, and one of them may itself be waiting for this lock in post() or onPadAdded(),
        // so holding it longer could block both for good.
        std::lock_guard lock(m_relay->mutex);
        m_relay->target = nullptr;
    }
    // Detached while the sources still exist, as the encoder was given bare pointers to them.
    if (m_videoSource && m_audioSource)
        m_encoder->detach(m_videoSource, m_audioSource);
    if (m_pipeline) {
        // stops every streaming thread before the elements go
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstBus *bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_pipeline);
    }
}

bool PeerConnection::start() {
    // The encoded media comes from another pipeline, so do-timestamp stamps each buffer with this
    // pipeline's own running time. Video is described before audio, and the codec table below
    // counts on that order: sink_0 is video and sink_1 is audio. Payload types 96 and 111 must
    // match that table too.
    const QString description =
        QStringLiteral(
            "webrtcbin name=webrtc bundle-policy=max-bundle latency=200 "
            "appsrc name=video is-live=true format=time do-timestamp=true caps=%1 "
            "! rtpvp8pay pt=96 picture-id-mode=15-bit "
            "! application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000 "
            "! webrtc. "
            "appsrc name=audio is-live=true format=time do-timestamp=true caps=\"%2\" "
            "! rtpopuspay pt=111 dtx=true "
            "! application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000 "
            "! webrtc. ")
            .arg(QLatin1String(MediaEncoder::videoCaps()),
                 QLatin1String(MediaEncoder::audioCaps()));
    GError *error = nullptr;
    m_pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    // gst_parse_launch can report an error and still return a pipeline, so the error is only
    // logged and the null check decides.
    if (error) {
        qWarning("Live meeting media: %s", error->message);
        g_clear_error(&error);
    }
    if (!m_pipeline)
        return false;
    m_webrtc = gst_bin_get_by_name(GST_BIN(m_pipeline), "webrtc");
    m_videoSource = gst_bin_get_by_name(GST_BIN(m_pipeline), "video");
    m_audioSource = gst_bin_get_by_name(GST_BIN(m_pipeline), "audio");
    // the pipeline holds the elements; our references would outlive it otherwise
    for (GstElement *e : {m_webrtc, m_videoSource, m_audioSource})
        if (e)
            gst_object_unref(e);
    if (!m_webrtc || !m_videoSource || !m_audioSource) {
        // Both are cleared, even if one was found, so that the destructor does not detach half a
        // pair.
        m_videoSource = m_audioSource = nullptr;
        return false;
    }
    // The relay takes a reference of its own, because a negotiation step may run after the peer is
    // deleted. It is set before any callback is connected, since those steps read it without the
    // lock.
    m_relay->webrtc = GST_ELEMENT(gst_object_ref(m_webrtc));
    // the codecs are fixed before any frame flows: a participant who shares nothing yet still
    // offers and answers, and so receives
    const std::pair<const char *, const char *> codecs[] = {
        {"sink_0", "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000"},
        {"sink_1", "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,"
                   "clock-rate=48000,encoding-params=(string)2"}};
    for (const auto &[padName, capsText] : codecs) {
        // The pad already exists if the description linked its branch to webrtcbin; null means
        // that it did not.
        GstPad *pad = gst_element_get_static_pad(m_webrtc, padName);
        if (!pad)
            return false;
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_object_get(pad, "transceiver", &transceiver, nullptr);
        gst_object_unref(pad);
        if (!transceiver)
            return false;
        GstCaps *caps = gst_caps_from_string(capsText);
        g_object_set(transceiver, "codec-preferences", caps, nullptr);
        gst_caps_unref(caps);
        gst_object_unref(transceiver);
    }

    // the rooms' clients share this machine: gather on the loopback address only
    GObject *ice = nullptr;
    // This narrows what is gathered. The filters on descriptions and candidates apply the loopback
    // rule again to whatever is sent or received.
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        gboolean added = FALSE;
        g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
        // Setting a property that the agent lacks would only raise a GLib warning, so it is looked
        // up first.
        if (hasProperty(ice, "ice-tcp"))
            g_object_set(ice, "ice-tcp", FALSE, nullptr);
        g_object_unref(ice);
    }

    // The handlers are connected before the pipeline plays, because webrtcbin may ask for
    // negotiation as soon as it starts and an offerer that missed the signal would never send its
    // offer.
    if (m_role == Role::offerer)
        g_signal_connect_data(m_webrtc, "on-negotiation-needed", G_CALLBACK(onNegotiationNeeded),
                              hold(m_relay), releaseRelayClosure, GConnectFlags(0));
    g_signal_connect_data(m_webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), hold(m_relay),
                          releaseRelayClosure, GConnectFlags(0));
    g_signal_connect_data(m_webrtc, "pad-added", G_CALLBACK(onPadAdded), hold(m_relay),
                          releaseRelayClosure, GConnectFlags(0));
    g_signal_connect_data(m_webrtc, "notify::connection-state", G_CALLBACK(onConnectionState),
                          hold(m_relay), releaseRelayClosure, GConnectFlags(0));
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, hold(m_relay), releaseRelay);
    gst_object_unref(bus);

    GstPad *videoOut = gst_element_get_static_pad(m_videoSource, "src");
    // The source pad of the appsrc is the last point a key unit request reaches in this pipeline.
    // The encoder is passed without a release function because it is not owned here and outlives
    // the peer.
    gst_pad_add_probe(videoOut, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, onUpstreamEvent, m_encoder,
                      nullptr);
    gst_object_unref(videoOut);

    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    // Attached last, so that a pipeline that failed to start is never fed.
    m_encoder->attach(m_videoSource, m_audioSource);
    return true;
}

// Runs on a GStreamer thread with the relay's lock held by onPadAdded(), not on the UI thread. It
// picks a decoding branch from the pad's caps, adds it to the running pipeline and links it.
void PeerConnection::linkIncoming(void *padPointer) {
    auto *pad = static_cast<GstPad *>(padPointer);
    // Current caps are missing until the pad has been given some; the query then tells what it
    // could carry.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure *s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    const QString media = QString::fromUtf8(s ? gst_structure_get_string(s, "media") : nullptr);
    const QString encoding =
        QString::fromUtf8(s ? gst_structure_get_string(s, "encoding-name") : nullptr).toUpper();
    // The structure and its strings live inside the caps, so they are released only after both
    // names are copied.
    if (caps)
        gst_caps_unref(caps);
    const char *decode = nullptr;
    bool video = false;
    if (media == QLatin1String("video") && encoding == QLatin1String("VP8")) {
        // The appsink keeps at most two pictures and drops the oldest, so a slow reader gets
        // recent pictures instead of a growing delay. The BGRx format must stay in step with the
        // QImage format in onVideoSample().
        decode = "queue ! rtpvp8depay name=depay ! vp8dec ! videoconvert ! video/x-raw,format=BGRx "
                 "! appsink name=sink sync=false async=false max-buffers=2 drop=true";
        video = true;
    } else if (media == QLatin1String("audio") && encoding == QLatin1String("OPUS")) {
        decode = "queue ! rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample "
                 "! audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved "
                 "! appsink name=sink sync=false async=false max-buffers=20 drop=true";
    } else {
        // nothing else is offered in these rooms: let it fall into a sink
        decode = "fakesink";
    }
    GError *error = nullptr;
    // TRUE exposes the branch's unlinked input as a ghost pad named "sink", the pad that is linked
    // at the end.
    GstElement *bin = gst_parse_bin_from_description(decode, TRUE, &error);
    if (error)
        g_clear_error(&error);
    if (!bin)
        return;
    // Only the video branch has an element of this name.
    if (GstElement *depay = gst_bin_get_by_name(GST_BIN(bin), "depay")) {
        // a picture that cannot be decoded asks the sender for a key frame at once
        if (hasProperty(depay, "request-keyframe") && hasProperty(depay, "wait-for-keyframe"))
            g_object_set(depay, "request-keyframe", TRUE, "wait-for-keyframe", TRUE, nullptr);
        gst_object_unref(depay);
    }
    // The fakesink branch has no element named "sink", so it gets no callbacks, and the else below
    // means audio alone.
    if (GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), "sink")) {
        GstAppSinkCallbacks callbacks{};
        if (video)
            callbacks.new_sample = onVideoSample;
        else
            callbacks.new_sample = onAudioSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, hold(m_relay), releaseRelay);
        gst_object_unref(sink);
    }
    // The order matters: the bin takes ownership of the branch, the branch is brought to the
    // pipeline's state, and only then is it linked. Data arriving at a branch that has not been
    // started would be refused.
    gst_bin_add(GST_BIN(m_pipeline), bin);
    gst_element_sync_state_with_parent(bin);
    GstPad *sinkPad = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

// Ignored unless this side is the answerer and has a webrtcbin. The answer follows by itself:
// onRemoteOfferSet() asks for it, onAnswerCreated() makes it the local description, and
// onLocalDescription() sends it out.
void PeerConnection::acceptOffer(const QString &sdp) {
    if (m_role != Role::answerer || !m_webrtc)
        return;
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new_from_text(loopbackOnlySdp(sdp).toUtf8().constData(), &message);
    if (!message)
        return;
    // The description takes over the parsed message, so only the description is freed.
    GstWebRTCSessionDescription *offer =
        gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, message);
    GstPromise *promise =
        gst_promise_new_with_change_func(onRemoteOfferSet, hold(m_relay), releaseRelay);
    g_signal_emit_by_name(m_webrtc, "set-remote-description", offer, promise);
    gst_webrtc_session_description_free(offer);
}

void PeerConnection::acceptAnswer(const QString &sdp) {
    if (m_role != Role::offerer || !m_webrtc)
        return;
    GstSDPMessage *message = nullptr;
    gst_sdp_message_new_from_text(loopbackOnlySdp(sdp).toUtf8().constData(), &message);
    if (!message)
        return;
    GstWebRTCSessionDescription *answer =
        gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
    // No promise is needed, since the offerer has no further step to take once the answer is set.
    g_signal_emit_by_name(m_webrtc, "set-remote-description", answer, nullptr);
    gst_webrtc_session_description_free(answer);
}

// The index comes from the other side and is checked before the cast to unsigned, where -1 would
// turn into 4294967295. Candidates off the loopback address are dropped without a report.
void PeerConnection::addRemoteCandidate(int mlineIndex, const QString &candidate) {
    if (!m_webrtc || mlineIndex < 0 || mlineIndex > 8 || !isLoopbackCandidate(candidate))
        return;
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(mlineIndex),
                          candidate.toUtf8().constData());
}

void PeerConnection::onLocalDescription(const QString &kind, const QString &sdp) {
    emit outgoing(kind, QJsonObject{{QStringLiteral("sdp"), loopbackOnlySdp(sdp)}});
}

// Candidates found after the description was made go out one at a time, so they need the same
// filter that loopbackOnlySdp() applies to the description.
void PeerConnection::onLocalCandidate(int mlineIndex, const QString &candidate) {
    if (!isLoopbackCandidate(candidate))
        return;
    emit outgoing(QStringLiteral("ice"), QJsonObject{{QStringLiteral("sdpMLineIndex"), mlineIndex},
                                                     {QStringLiteral("candidate"), candidate}});
}

void PeerConnection::onConnected() {
    // the first frames went out before the keys were agreed: start the picture again
    m_connected = true;
    m_encoder->forceKeyFrame();
}

void PeerConnection::onVideoFrame(const QImage &frame) {
    emit videoFrame(frame);
}

void PeerConnection::onAudioSamples(const QByteArray &samples, double level) {
    emit audioSamples(samples, level);
}

// Gathers every kind of failure: a description that was not made, a failed connection and pipeline
// errors. It may run more than once for a peer and stops nothing itself; whoever receives failed()
// decides what becomes of the peer.
void PeerConnection::onFailure(const QString &why) {
    qWarning("Live meeting media with %s: %s", qPrintable(m_identity), qPrintable(why));
    emit failed(why);
}

} // namespace kelmar::media

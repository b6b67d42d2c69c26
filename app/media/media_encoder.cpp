/*
 * Turns raw camera frames and microphone samples into VP8 and Opus through one GStreamer pipeline
 * and copies the encoded output to any number of attached peer sources. Raw buffers enter through
 * two appsrc elements, and the appsink callbacks pull the encoded samples on GStreamer's streaming
 * threads and pass them to deliver. The lists of peer sources are shared between those threads and
 * the callers of attach and detach, so a mutex guards them. If the pipeline cannot be built, the
 * element pointers stay null and pushes do nothing.
 */
#include "media/media_encoder.h"

#include <QString>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>

namespace kelmar::media {

namespace {

GstFlowReturn onEncoded(GstAppSink *sink, gpointer data, bool video) {
    GstSample *sample = gst_app_sink_pull_sample(sink);
    // The pull gives null when the sink has stopped or reached its end, which is no failure of the
    // stream.
    if (!sample)
        return GST_FLOW_OK;
    // The buffer belongs to the sample, so deliver must finish with it before the unref below.
    if (GstBuffer *buffer = gst_sample_get_buffer(sample))
        static_cast<MediaEncoder *>(data)->deliver(buffer, video);
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

GstFlowReturn onEncodedVideo(GstAppSink *sink, gpointer data) {
    return onEncoded(sink, data, true);
}

GstFlowReturn onEncodedAudio(GstAppSink *sink, gpointer data) {
    return onEncoded(sink, data, false);
}

} // namespace

const char *MediaEncoder::videoCaps() {
    return "video/x-vp8";
}

// Rate and channel count repeat the raw audio caps of the pipeline below; change them together.
const char *MediaEncoder::audioCaps() {
    return "audio/x-opus,rate=48000,channels=1,channel-mapping-family=0,stream-count=1,"
           "coupled-count=0";
}

// The sinks never wait to preroll: a live pipeline whose one source is silent (the camera off, or
// the microphone off or muted by the host) would otherwise hold back the other.
MediaEncoder::MediaEncoder(QSize videoSize, int framesPerSecond, int maxBitrate) {
    // The clamped rate is also the longest key frame distance: 30 gives a key frame at least every
    // 30 frames, about a second, while 0 becomes 1 and 90 becomes 60.
    const int fps = qBound(1, framesPerSecond, 60);
    // The leaky sources and the leaky video queue drop old buffers when encoding falls behind, so
    // delay does not pile up. The key unit interval is in nanoseconds: requests less than 300 ms
    // apart do not each produce a key frame.
    const QString description =
        QStringLiteral(
            "appsrc name=video is-live=true format=time do-timestamp=true max-buffers=4 "
            "leaky-type=downstream caps=video/x-raw,format=BGRx,width=%1,height=%2,framerate=%3/1 "
            "! videoconvert ! queue max-size-buffers=2 leaky=downstream "
            "! vp8enc name=encoder deadline=1 cpu-used=8 threads=2 end-usage=cbr "
            "min-force-key-unit-interval=300000000 "
            "target-bitrate=%4 keyframe-max-dist=%5 error-resilient=default "
            "! appsink name=videoout sync=false async=false "
            "appsrc name=audio is-live=true format=time do-timestamp=true max-buffers=20 "
            "leaky-type=downstream "
            "caps=audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved "
            "! audioconvert ! audioresample ! queue "
            "! opusenc dtx=true audio-type=voice bitrate=32000 "
            "! appsink name=audioout sync=false async=false")
            .arg(videoSize.width())
            .arg(videoSize.height())
            .arg(fps)
            .arg(maxBitrate > 0 ? maxBitrate : 1700000)
            .arg(fps);
    GError *error = nullptr;
    m_pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    // The parser can report an error and still return a pipeline, so the error and the pointer are
    // checked separately.
    if (error) {
        qWarning("Live meeting media: %s", error->message);
        g_clear_error(&error);
    }
    if (!m_pipeline)
        return;
    m_videoSource = gst_bin_get_by_name(GST_BIN(m_pipeline), "video");
    m_audioSource = gst_bin_get_by_name(GST_BIN(m_pipeline), "audio");
    m_videoEncoder = gst_bin_get_by_name(GST_BIN(m_pipeline), "encoder");
    // Looking up by name returns a reference; once it is dropped, these pointers are valid only as
    // long as the pipeline.
    for (GstElement *e : {m_videoSource, m_audioSource, m_videoEncoder})
        if (e)
            gst_object_unref(e); // the pipeline holds them
    const std::pair<const char *, GstFlowReturn (*)(GstAppSink *, gpointer)> outs[] = {
        {"videoout", onEncodedVideo}, {"audioout", onEncodedAudio}};
    for (const auto &[name, callback] : outs)
        if (GstElement *sink = gst_bin_get_by_name(GST_BIN(m_pipeline), name)) {
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = callback;
            // The sink copies the callback struct but keeps this as a bare pointer, so the
            // pipeline must stop before the object goes.
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
            gst_object_unref(sink);
        }
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
}

MediaEncoder::~MediaEncoder() {
    if (m_pipeline) {
        // Going to NULL ends the streaming threads, so no deliver can run while the lists are
        // released below without the lock.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
    for (GstElement *e : m_videoSinks)
        gst_object_unref(e);
    for (GstElement *e : m_audioSinks)
        gst_object_unref(e);
}

void MediaEncoder::pushVideo(GstBuffer *buffer) {
    // The push takes over a reference, so one is added here and the caller still has to release
    // its own.
    if (m_videoSource)
        gst_app_src_push_buffer(GST_APP_SRC(m_videoSource), gst_buffer_ref(buffer));
}

void MediaEncoder::pushAudio(GstBuffer *buffer) {
    if (m_audioSource)
        gst_app_src_push_buffer(GST_APP_SRC(m_audioSource), gst_buffer_ref(buffer));
}

void MediaEncoder::forceKeyFrame() {
    if (!m_videoEncoder)
        return;
    GstPad *src = gst_element_get_static_pad(m_videoEncoder, "src");
    // No set time means as soon as possible; the event goes to the encoder's output pad because it
    // travels upstream.
    gst_pad_send_event(src,
                       gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, TRUE, 0));
    gst_object_unref(src);
}

void MediaEncoder::attach(GstElement *video, GstElement *audio) {
    std::lock_guard lock(m_mutex);
    m_videoSinks.push_back(GST_ELEMENT(gst_object_ref(video)));
    m_audioSinks.push_back(GST_ELEMENT(gst_object_ref(audio)));
}

void MediaEncoder::detach(GstElement *video, GstElement *audio) {
    // Deliver holds the same lock while pushing, so once this returns the encoder sends nothing
    // more to the two elements. An element that is not listed is ignored.
    std::lock_guard lock(m_mutex);
    for (auto [list, element] :
         {std::pair{&m_videoSinks, video}, std::pair{&m_audioSinks, audio}}) {
        const auto it = std::find(list->begin(), list->end(), element);
        if (it != list->end()) {
            gst_object_unref(*it);
            list->erase(it);
        }
    }
}

void MediaEncoder::deliver(GstBuffer *buffer, bool video) {
    std::lock_guard lock(m_mutex);
    for (GstElement *source : video ? m_videoSinks : m_audioSinks) {
        // each peer's pipeline stamps its own running time on a copy that shares the memory
        GstBuffer *copy = gst_buffer_copy(buffer);
        GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
        GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
        // The push takes ownership of the copy, so there is nothing to unref here.
        gst_app_src_push_buffer(GST_APP_SRC(source), copy);
    }
}

} // namespace kelmar::media

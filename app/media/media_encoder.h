// The local camera and microphone encoded once per room (VP8, Opus with DTX) and handed to
// every peer connection of the mesh, rather than once per other participant: the cost of a
// room then grows with its decoders only. Encoded buffers go from the encoder's streaming
// threads straight into the peers' sources.
#pragma once

#include <QSize>

#include <mutex>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstBuffer GstBuffer;

namespace kelmar::media {

class MediaEncoder {
public:
    MediaEncoder(QSize videoSize, int framesPerSecond, int maxBitrate);
    ~MediaEncoder();
    MediaEncoder(const MediaEncoder &) = delete;
    MediaEncoder &operator=(const MediaEncoder &) = delete;

    // Raw BGRx frames and 48 kHz mono S16 samples; takes a reference of its own.
    void pushVideo(GstBuffer *buffer);
    void pushAudio(GstBuffer *buffer);
    // The next picture is a key frame (a peer has just connected).
    void forceKeyFrame();

    // A peer's sources (appsrc) of encoded VP8 and Opus; each holds a reference until detached.
    void attach(GstElement *video, GstElement *audio);
    void detach(GstElement *video, GstElement *audio);

    // Called on the streaming threads.
    void deliver(GstBuffer *buffer, bool video);

    static const char *videoCaps();
    static const char *audioCaps();

private:
    GstElement *m_pipeline = nullptr;
    GstElement *m_videoSource = nullptr;
    GstElement *m_audioSource = nullptr;
    GstElement *m_videoEncoder = nullptr;
    std::mutex m_mutex;
    std::vector<GstElement *> m_videoSinks;
    std::vector<GstElement *> m_audioSinks;
};

} // namespace kelmar::media

// The local camera and microphone of a media room: Qt Multimedia's devices (QCamera into a
// QVideoSink, QAudioSource), or, without a device (as in CI) or when KELMAR_MEDIA_STAND_IN is
// set, a stand-in that takes the same path: frames of a moving pattern with the name and a
// clock, and a tone. Frames come out as RGB32 images of the capture size, sound as 48 kHz mono
// 16-bit samples; all on the UI thread.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QTimer>

#include <memory>
#include <optional>

class QAudioSource;
class QCamera;
class QIODevice;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace kelmar::media {

inline constexpr int kSampleRate = 48000;

// Whether the stand-in sources are asked for in place of the devices.
bool standInRequested();
// The root mean square of 16-bit samples, from 0 to 1.
double rmsLevel(const QByteArray &samples);

class LocalCapture : public QObject {
    Q_OBJECT
public:
    explicit LocalCapture(QString name, QObject *parent = nullptr);
    ~LocalCapture() override;

    void startCamera(QSize size, int framesPerSecond);
    void stopCamera();
    void startMicrophone(const std::optional<QString> &deviceId);
    void stopMicrophone();

    // One stand-in frame as the generator paints it at `elapsedMs`.
    static QImage standInFrame(const QString &name, QSize size, qint64 elapsedMs);

signals:
    void videoFrame(const QImage &frame);
    void audioSamples(const QByteArray &samples);

private:
    void onCameraFrame(const QVideoFrame &frame);
    void paintStandInFrame();
    void emitStandInTone();

    QString m_name;
    QSize m_size;
    int m_framesPerSecond = 30;
    QElapsedTimer m_clock;
    QTimer m_videoTimer;
    QTimer m_audioTimer;
    qint64 m_samplesSent = 0;
    QElapsedTimer m_audioClock;
    qint64 m_lastCameraFrameMs = -1;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice *m_sourceDevice = nullptr;
};

} // namespace kelmar::media

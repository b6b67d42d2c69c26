#include "media/local_capture.h"

#include "core/platform/local_video_room_client.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCamera>
#include <QDateTime>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>

namespace kelmar::media {

namespace {
constexpr int kToneHz = 440;
constexpr double kToneAmplitude = 0.25;
constexpr int kAudioTickMs = 10;

QAudioFormat captureFormat() {
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}
} // namespace

// Any non-empty value counts, "0" included. The variable is read at each start, so a change
// applies from the next start on.
bool standInRequested() {
    return !qEnvironmentVariableIsEmpty("KELMAR_MEDIA_STAND_IN");
}

// Gives the root mean square of 16-bit samples relative to full scale: samples all at 16384 give
// 0.5, an empty array 0. A trailing odd byte is ignored.
double rmsLevel(const QByteArray &samples) {
    const auto *values = reinterpret_cast<const qint16 *>(samples.constData());
    const int count = int(samples.size() / 2);
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += double(values[i]) * values[i];
    return count ? std::sqrt(sum / count) / 32768.0 : 0.0;
}

LocalCapture::LocalCapture(QString name, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name)) {
    m_clock.start();
    m_videoTimer.setTimerType(Qt::PreciseTimer);
    m_audioTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_videoTimer, &QTimer::timeout, this, &LocalCapture::paintStandInFrame);
    connect(&m_audioTimer, &QTimer::timeout, this, &LocalCapture::emitStandInTone);
}

LocalCapture::~LocalCapture() {
    stopCamera();
    stopMicrophone();
}

void LocalCapture::startCamera(QSize size, int framesPerSecond) {
    stopCamera();
    m_size = size;
    // The lower bound keeps the divisions by the rate valid, and the upper one holds the timer
    // interval at 16 ms or more.
    m_framesPerSecond = qBound(1, framesPerSecond, 60);
    const QList<QCameraDevice> cameras =
        standInRequested() ? QList<QCameraDevice>{} : QMediaDevices::videoInputs();
    if (cameras.isEmpty()) {
        m_videoTimer.start(1000 / m_framesPerSecond);
        paintStandInFrame();
        return;
    }
    m_camera = std::make_unique<QCamera>(QMediaDevices::defaultVideoInput());
    m_session = std::make_unique<QMediaCaptureSession>();
    m_sink = std::make_unique<QVideoSink>();
    m_session->setCamera(m_camera.get());
    m_session->setVideoSink(m_sink.get());
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &LocalCapture::onCameraFrame);
    m_lastCameraFrameMs = -1;
    m_camera->start();
}

void LocalCapture::stopCamera() {
    m_videoTimer.stop();
    if (m_camera)
        m_camera->stop();
    // The session refers to the sink and the camera, so it is released before them.
    m_session.reset();
    m_sink.reset();
    m_camera.reset();
}

void LocalCapture::onCameraFrame(const QVideoFrame &frame) {
    // a camera may run faster than the room asks for
    const qint64 now = m_clock.elapsed();
    // At 30 frames a second the gap must reach 33 - 2 = 31 ms. A 60 Hz camera then loses every
    // second frame, and the 2 ms of slack keep a slightly early frame from being dropped.
    if (m_lastCameraFrameMs >= 0 && now - m_lastCameraFrameMs < 1000 / m_framesPerSecond - 2)
        return;
    m_lastCameraFrameMs = now;
    QImage image = frame.toImage();
    if (image.isNull())
        return;
    // Scales to cover the wanted size and cuts the middle out: 640 by 480 for a target of 640 by
    // 360 loses 60 rows at top and bottom.
    image = image.convertToFormat(QImage::Format_RGB32)
                .scaled(m_size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (image.size() != m_size)
        image = image.copy((image.width() - m_size.width()) / 2,
                           (image.height() - m_size.height()) / 2, m_size.width(), m_size.height());
    emit videoFrame(image);
}

QImage LocalCapture::standInFrame(const QString &name, QSize size, qint64 elapsedMs) {
    QImage image(size, QImage::Format_RGB32);
    image.setText(QLatin1String(platform::kStandInFrameKey), QStringLiteral("1"));
    image.fill(platform::standInPatternColour(name));
    QPainter painter(&image);
    const int w = size.width(), h = size.height();
    // the lower half moves: a bar sweeps across once every two seconds under the name and time
    painter.fillRect(0, h / 2, w, h - h / 2, QColor(24, 24, 32));
    const int barWidth = qMax(2, w / 10);
    // The bar travels its own width further than the picture, so that it enters and leaves
    // completely: with w = 640 and a bar of 64, x runs from -64 through 288 at one second to 639.
    const int x = int((elapsedMs % 2000) * (w + barWidth) / 2000) - barWidth;
    painter.fillRect(x, h / 2, barWidth, h - h / 2, Qt::white);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(qMax(8, h / 10));
    painter.setFont(font);
    const QString clock = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
    painter.drawText(QRect(0, h / 2, w, h - h / 2), Qt::AlignCenter,
                     name + QLatin1Char('\n') + clock);
    return image;
}

void LocalCapture::paintStandInFrame() {
    emit videoFrame(standInFrame(m_name, m_size, m_clock.elapsed()));
}

void LocalCapture::startMicrophone(const std::optional<QString> &deviceId) {
    stopMicrophone();
    std::optional<QAudioDevice> device;
    if (!standInRequested()) {
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        for (const QAudioDevice &d : inputs)
            if (deviceId && QString::fromUtf8(d.id()) == *deviceId)
                device = d;
        // An id that matches no input falls back to the default device, as does no id at all.
        if (!device && !inputs.isEmpty())
            device = QMediaDevices::defaultAudioInput();
        // a device that cannot give the room's format is passed over for the stand-in tone
        if (device && !device->isFormatSupported(captureFormat()))
            device.reset();
    }
    if (!device) {
        m_samplesSent = 0;
        m_audioClock.start();
        m_audioTimer.start(kAudioTickMs);
        return;
    }
    m_source = std::make_unique<QAudioSource>(*device, captureFormat());
    m_sourceDevice = m_source->start();
    if (m_sourceDevice)
        connect(m_sourceDevice, &QIODevice::readyRead, this, [this] {
            const QByteArray samples = m_sourceDevice->readAll();
            if (!samples.isEmpty())
                emit audioSamples(samples);
        });
}

void LocalCapture::stopMicrophone() {
    m_audioTimer.stop();
    if (m_source)
        m_source->stop();
    m_sourceDevice = nullptr;
    m_source.reset();
}

void LocalCapture::emitStandInTone() {
    // as many samples as the clock says are due, so that a late timer does not stretch the tone
    const qint64 due = m_audioClock.elapsed() * kSampleRate / 1000;
    // Caps one burst at a fifth of a second. After a stall of 500 ms, 200 ms of tone are sent and
    // the rest is skipped, because m_samplesSent then moves on to `due`.
    const qint64 count = qMin<qint64>(due - m_samplesSent, kSampleRate / 5);
    if (count <= 0)
        return;
    QByteArray samples(int(count * 2), Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(samples.data());
    for (qint64 i = 0; i < count; ++i) {
        // Time comes from the running sample count, so the wave carries on from one block to the
        // next. The peak is about 8192, which rmsLevel() reads as roughly 0.18.
        const double t = double(m_samplesSent + i) / kSampleRate;
        out[i] = qint16(std::lround(kToneAmplitude * 32767 * std::sin(2 * M_PI * kToneHz * t)));
    }
    m_samplesSent = due;
    emit audioSamples(samples);
}

} // namespace kelmar::media

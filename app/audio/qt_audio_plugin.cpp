// The entry point of `kelmar_audio`, the only library that links Qt Multimedia: the recorder and
// the player of voice notes.
#include "core/platform/audio.h"

#include <QAudioDevice>
#include <QAudioInput>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace kelmar::platform {

namespace {

// Each start() builds a new capture chain, which stays allocated after stop(); a second stop()
// therefore finds the recorder already stopped and returns the same path again while the file
// exists.
class QtAudioRecorder final : public AudioRecorder {
public:
    // The device list is queried at each call, so a microphone plugged in later is found without a
    // restart.
    bool hasMicrophone() const override { return !QMediaDevices::audioInputs().isEmpty(); }

    void start(const QString &path) override {
        if (!hasMicrophone())
            throw std::runtime_error("no microphone");
        // Made only when a recording starts: the media framework is not loaded for a chat
        // that never records.
        m_session = std::make_unique<QMediaCaptureSession>();
        m_input = std::make_unique<QAudioInput>(QMediaDevices::defaultAudioInput());
        m_recorder = std::make_unique<QMediaRecorder>();
        // The session refers to the input and the recorder without owning them, so all three
        // members have to stay alive while recording.
        m_session->setAudioInput(m_input.get());
        m_session->setRecorder(m_recorder.get());
        QMediaFormat format(QMediaFormat::MPEG4);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder->setMediaFormat(format);
        // At a constant 128000 bits per second, a minute takes about 960000 bytes of audio (128000
        // * 60 / 8), whether there is speech or silence.
        m_recorder->setAudioBitRate(128000);
        m_recorder->setAudioSampleRate(44100);
        m_recorder->setAudioChannelCount(2);
        m_recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
        // stop() falls back to this path when the recorder reports no actual location.
        m_path = path;
        // record() returns no result, so a failure known at once is read from error() and thrown.
        m_recorder->record();
        if (m_recorder->error() != QMediaRecorder::NoError)
            throw std::runtime_error(m_recorder->errorString().toStdString());
    }

    QCoro::Task<std::optional<QString>> stop() override {
        if (!m_recorder)
            co_return std::nullopt;
        // The guarded pointer turns null if the recorder is deleted during the wait below, which
        // ends the loop.
        QPointer<QMediaRecorder> recorder = m_recorder.get();
        if (recorder->recorderState() != QMediaRecorder::StoppedState) {
            // Stopping may finish later. Each wait lasts at most 5 seconds and then the state is
            // read again, so a missed signal only delays the result.
            recorder->stop();
            // The file is complete once the recorder reports the stopped state.
            while (recorder && recorder->recorderState() != QMediaRecorder::StoppedState)
                co_await qCoro(recorder.data(), &QMediaRecorder::recorderStateChanged,
                               std::chrono::milliseconds(5000));
        }
        // The recorder may write somewhere other than requested, for example with an extension
        // added, so its own report comes first.
        const QString actual = recorder ? recorder->actualLocation().toLocalFile() : QString();
        const QString path = actual.isEmpty() ? m_path : actual;
        if (path.isEmpty() || !QFileInfo::exists(path))
            co_return std::nullopt;
        co_return path;
    }

private:
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QMediaRecorder> m_recorder;
    QString m_path;
};

class QtAudioPlayer final : public AudioPlayer {
public:
    QtAudioPlayer() {
        m_player.setAudioOutput(&m_output);
        connect(&m_player, &QMediaPlayer::positionChanged, this, &AudioPlayer::positionChanged);
        connect(&m_player, &QMediaPlayer::durationChanged, this, &AudioPlayer::durationChanged);
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this,
                [this](QMediaPlayer::PlaybackState s) {
                    emit stateChanged(s == QMediaPlayer::PlayingState  ? State::playing
                                      : s == QMediaPlayer::PausedState ? State::paused
                                                                       : State::stopped);
                });
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this,
                [this](QMediaPlayer::MediaStatus s) {
                    // The stopped state also follows a call to stop(); completed() is kept for
                    // playback that reached the end.
                    if (s == QMediaPlayer::EndOfMedia)
                        emit completed();
                });
    }
    void setSource(const QUrl &url) override {
        if (!url.isValid() || url.isEmpty())
            throw std::runtime_error("not a playable address");
        m_player.setSource(url);
        if (m_player.error() != QMediaPlayer::NoError)
            throw std::runtime_error(m_player.errorString().toStdString());
    }
    void play() override {
        // The rewind is what sets play() apart from resume(), which continues from the held
        // position.
        m_player.setPosition(0);
        m_player.play();
    }
    void pause() override { m_player.pause(); }
    void resume() override {
        if (m_player.source().isEmpty())
            throw std::runtime_error("nothing to resume");
        m_player.play();
    }
    void stop() override { m_player.stop(); }

private:
    QMediaPlayer m_player;
    QAudioOutput m_output;
};

AudioRecorder *createRecorder() {
    return new QtAudioRecorder();
}

AudioPlayer *createPlayer() {
    return new QtAudioPlayer();
}

} // namespace

} // namespace kelmar::platform

// C linkage gives the function an unmangled name to look it up by. The table is static, so the
// returned pointer outlives the call and stays valid while the library is loaded.
extern "C" Q_DECL_EXPORT const kelmar::platform::AudioPluginApi *kelmar_audio_plugin() {
    static const kelmar::platform::AudioPluginApi api{kelmar::platform::kAudioPluginApiVersion,
                                                      &kelmar::platform::createRecorder,
                                                      &kelmar::platform::createPlayer};
    return &api;
}

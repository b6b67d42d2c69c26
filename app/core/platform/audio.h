// Voice notes: a microphone recorder and a player of recorded notes, made through one
// replaceable factory so that tests can script both without sound hardware. The real ones live in
// the plugin `kelmar_audio` (see plugin_library.h), the only library that links Qt Multimedia
// and through it the sound server's and the codecs' libraries; it is loaded with the first
// recorder or player, so that a start-up maps none of them.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kelmar::platform {

class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;
    // Whether a microphone can be used. Qt 6.4 has no permission request: an audio input
    // that exists is usable.
    virtual bool hasMicrophone() const = 0;
    // Starts recording into `path` as AAC-LC in MPEG-4 at 128 kbit/s, 44.1 kHz, stereo.
    // Throws std::runtime_error when it cannot start.
    virtual void start(const QString &path) = 0;
    // Stops; the recorded file's path, or none when nothing was recorded.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
};

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    enum class State { stopped, playing, paused };
    using QObject::QObject;
    // Loads a source; throws std::runtime_error when it cannot be loaded.
    virtual void setSource(const QUrl &url) = 0;
    // Plays the loaded source from the start.
    virtual void play() = 0;
    virtual void pause() = 0;
    // Continues where it was paused; throws std::runtime_error when it cannot.
    virtual void resume() = 0;
    virtual void stop() = 0;

signals:
    void stateChanged(kelmar::platform::AudioPlayer::State state);
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void completed();
};

class AudioDevices {
public:
    virtual ~AudioDevices() = default;
    virtual std::unique_ptr<AudioRecorder> createRecorder() = 0;
    virtual std::unique_ptr<AudioPlayer> createPlayer() = 0;
};

inline constexpr int kAudioPluginApiVersion = 1;
inline constexpr char kAudioPluginEntrySymbol[] = "kelmar_audio_plugin";
inline constexpr char kAudioPluginName[] = "kelmar_audio";

struct AudioPluginApi {
    int version; // kAudioPluginApiVersion
    // A new recorder or player over Qt Multimedia; the caller owns it.
    AudioRecorder *(*createRecorder)();
    AudioPlayer *(*createPlayer)();
};

// Over Qt Multimedia, in the plugin; without it, a recorder without a microphone and a player
// that cannot load a note.
class QtAudioDevices final : public AudioDevices {
public:
    std::unique_ptr<AudioRecorder> createRecorder() override;
    std::unique_ptr<AudioPlayer> createPlayer() override;
};

AudioDevices &audioDevices();
std::unique_ptr<AudioDevices> replaceAudioDevices(std::unique_ptr<AudioDevices> next);

} // namespace kelmar::platform

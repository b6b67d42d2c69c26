// Test double of the audio devices: a recorder and players that do what the shared script
// says and record what they were asked; a test drives a player's notifications itself.
#pragma once

#include "core/platform/audio.h"

#include <QList>
#include <QPointer>
#include <QStringList>

namespace kelmar::platform {

class ScriptedAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    struct Script {
        QStringList refusedSources; // setSource throws for these addresses
        bool resumeFails = false;
        QList<QPointer<ScriptedAudioPlayer>> players;
    };
    explicit ScriptedAudioPlayer(Script *script)
        : m_script(script) {}
    void setSource(const QUrl &url) override;
    void play() override { calls << QStringLiteral("play"); }
    void pause() override { calls << QStringLiteral("pause"); }
    void resume() override;
    void stop() override { calls << QStringLiteral("stop"); }

    QStringList calls;
    QUrl source;

private:
    Script *m_script;
};

class ScriptedAudioDevices final : public AudioDevices {
public:
    struct RecorderScript {
        bool microphone = true;
        bool startFails = false;
        QStringList started; // paths
        int stops = 0;
        // The file stop() reports; written with a few bytes when start() is called.
        bool writesFile = true;
    };
    std::unique_ptr<AudioRecorder> createRecorder() override;
    std::unique_ptr<AudioPlayer> createPlayer() override;

    RecorderScript recorder;
    ScriptedAudioPlayer::Script player;
};

} // namespace kelmar::platform

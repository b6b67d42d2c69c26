/*
 * Recorders and players follow flags in scripts owned by the ScriptedAudioDevices that makes them,
 * and write back what they were asked. Both hold plain pointers into that object, so it must
 * outlive them.
 */
#include "core/platform/scripted_audio.h"

#include <QFile>

#include <stdexcept>

namespace kelmar::platform {

void ScriptedAudioPlayer::setSource(const QUrl &url) {
    // Logged before the check, so a refused source still appears in `calls` while `source` keeps
    // its previous value.
    calls << QStringLiteral("setSource");
    if (m_script->refusedSources.contains(url.toString()))
        throw std::runtime_error("source refused");
    source = url;
}

void ScriptedAudioPlayer::resume() {
    calls << QStringLiteral("resume");
    if (m_script->resumeFails)
        throw std::runtime_error("resume refused");
}

namespace {

class ScriptedRecorder final : public AudioRecorder {
public:
    explicit ScriptedRecorder(ScriptedAudioDevices::RecorderScript *script)
        : m_script(script) {}
    bool hasMicrophone() const override { return m_script->microphone; }
    void start(const QString &path) override {
        if (m_script->startFails)
            throw std::runtime_error("recorder refused to start");
        m_script->started << path;
        m_path = path;
        if (m_script->writesFile) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write("voice");
        }
    }
    QCoro::Task<std::optional<QString>> stop() override {
        ++m_script->stops;
        // Without a successful start() there is no path, so the stop is counted but reports no
        // file.
        if (m_path.isEmpty() || !m_script->writesFile)
            co_return std::nullopt;
        co_return std::optional<QString>(m_path); // a copy: GCC 12 would move the member out
    }

private:
    ScriptedAudioDevices::RecorderScript *m_script;
    QString m_path;
};

} // namespace

std::unique_ptr<AudioRecorder> ScriptedAudioDevices::createRecorder() {
    return std::make_unique<ScriptedRecorder>(&recorder);
}

std::unique_ptr<AudioPlayer> ScriptedAudioDevices::createPlayer() {
    auto p = std::make_unique<ScriptedAudioPlayer>(&player);
    // The script holds a QPointer: when the caller destroys the player the entry turns null but
    // stays listed, so indexes keep following creation order.
    player.players << p.get();
    return p;
}

} // namespace kelmar::platform

#include "core/platform/audio.h"

#include "core/platform/plugin_library.h"
#include "core/platform/seam_slot.h"

#include <QDebug>

#include <stdexcept>

namespace kelmar::platform {

namespace {

// Stand in for the plugin's recorder and player when it cannot be loaded: no microphone, and
// nothing that plays.
class UnavailableRecorder final : public AudioRecorder {
public:
    bool hasMicrophone() const override { return false; }
    void start(const QString &) override { throw std::runtime_error("no microphone"); }
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
};

class UnavailablePlayer final : public AudioPlayer {
public:
    // The failure surfaces when a note is loaded, so play() has nothing left to report and stays a
    // no-op.
    void setSource(const QUrl &) override {
        throw std::runtime_error("voice notes cannot be played on this computer");
    }
    void play() override {}
    void pause() override {}
    void resume() override { throw std::runtime_error("nothing to resume"); }
    void stop() override {}
};

// Loaded with the first recorder or player; a failure is said once and not tried again.
const AudioPluginApi *audioPlugin() {
    // The initializer of a local static runs once, even if several threads arrive together.
    static const AudioPluginApi *const loaded = [] {
        QStringList reasons;
        // The check asks for both creation functions because createRecorder() and createPlayer()
        // call them without testing for null.
        const auto *api = loadPlugin<AudioPluginApi>(
            kAudioPluginName, kAudioPluginEntrySymbol, kAudioPluginApiVersion, "voice note plugin",
            [](const AudioPluginApi &table) { return table.createRecorder && table.createPlayer; },
            reasons);
        if (!api)
            qWarning().noquote() << "Voice notes unavailable:" << reasons.join(u"; ");
        return api;
    }();
    return loaded;
}

detail::SeamSlot<AudioDevices, QtAudioDevices> &slot() {
    static detail::SeamSlot<AudioDevices, QtAudioDevices> s;
    return s;
}

} // namespace

std::unique_ptr<AudioRecorder> QtAudioDevices::createRecorder() {
    if (const AudioPluginApi *plugin = audioPlugin())
        return std::unique_ptr<AudioRecorder>(plugin->createRecorder());
    return std::make_unique<UnavailableRecorder>();
}

std::unique_ptr<AudioPlayer> QtAudioDevices::createPlayer() {
    if (const AudioPluginApi *plugin = audioPlugin())
        return std::unique_ptr<AudioPlayer>(plugin->createPlayer());
    return std::make_unique<UnavailablePlayer>();
}

AudioDevices &audioDevices() {
    return slot().get();
}

std::unique_ptr<AudioDevices> replaceAudioDevices(std::unique_ptr<AudioDevices> next) {
    return slot().replace(std::move(next));
}

} // namespace kelmar::platform

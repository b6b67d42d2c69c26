// Voice notes' real recorder and player come from the `kelmar_audio` plugin, loaded with the first
// of them: the app library itself links nothing of Qt Multimedia.
#include "core/platform/audio.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

QByteArray mappedLibraries() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

} // namespace

TEST(AudioPlugin, TheFirstPlayerLoadsThePluginAndChecksItsSource) {
    kelmar::platform::QtAudioDevices devices;
    const auto player = devices.createPlayer();
    ASSERT_TRUE(player);
    const QByteArray mapped = mappedLibraries();
    EXPECT_TRUE(mapped.contains("libkelmar_audio")) << "the plugin was not loaded";
    EXPECT_TRUE(mapped.contains("libQt6Multimedia"));
    EXPECT_THROW(player->setSource(QUrl()), std::runtime_error);
    EXPECT_THROW(player->resume(), std::runtime_error);

    const auto recorder = devices.createRecorder();
    ASSERT_TRUE(recorder);
    // Without a microphone (as on a bare test machine) starting says so instead of recording.
    if (!recorder->hasMicrophone()) {
        EXPECT_THROW(recorder->start(QStringLiteral("/tmp/never-written.m4a")), std::runtime_error);
    }
}

/*
 * Puts off loading the media plugin until a room or a device listing is asked for, then passes the
 * call to the client the plugin made. The plugin's table is cached for the process, its client for
 * each LocalVideoRoomClient. A failed load reaches callers in two ways: createRoom turns it into a
 * substitute room whose connectTo throws, while mediaDevices lets the exception travel through its
 * task.
 */
#include "core/platform/local_video_room_client.h"

#include "core/platform/plugin_library.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <stdexcept>

namespace kelmar::platform {

namespace {

// Stands for a room when the media plugin is missing: the page's join then fails with the reason.
class UnavailableVideoRoom final : public VideoRoom {
public:
    explicit UnavailableVideoRoom(QString reason)
        : m_reason(std::move(reason)) {}
    QCoro::Task<> prepareConnection(QString, QString) override { co_return; }
    QCoro::Task<> connectTo(QString, QString) override {
        throw std::runtime_error(m_reason.toStdString());
        // Never reached, but it makes the function a coroutine, so the exception is kept in the
        // task and surfaces when that is awaited, not at the call.
        co_return;
    }
    QCoro::Task<> disconnectFrom() override { co_return; }
    QCoro::Task<> setCameraEnabled(bool) override { co_return; }
    QCoro::Task<> setMicrophoneEnabled(bool, AudioCaptureOptions) override { co_return; }
    std::optional<VideoParticipant> localParticipant() const override { return std::nullopt; }
    QList<VideoParticipant> remoteParticipants() const override { return {}; }

private:
    QString m_reason;
};

} // namespace

QStringList mediaPluginCandidates() {
    return pluginCandidates(kMediaPluginName);
}

const MediaPluginApi &mediaPlugin() {
    static const MediaPluginApi *loaded = nullptr;
    if (loaded)
        return *loaded;
    QStringList reasons;
    // Never unloaded: GStreamer's threads and registry outlive any room.
    loaded = loadPlugin<MediaPluginApi>(
        kMediaPluginName, kMediaPluginEntrySymbol, kMediaPluginApiVersion, "media plugin",
        [](const MediaPluginApi &api) { return api.createClient != nullptr; }, reasons);
    if (loaded)
        return *loaded;
    throw std::runtime_error(QStringLiteral("the media plugin cannot be loaded: %1")
                                 .arg(reasons.join(u"; "))
                                 .toStdString());
}

LocalVideoRoomClient::LocalVideoRoomClient() = default;
LocalVideoRoomClient::~LocalVideoRoomClient() = default;

VideoRoomClient *LocalVideoRoomClient::loaded() {
    if (!m_client)
        m_client.reset(mediaPlugin().createClient());
    return m_client.get();
}

std::unique_ptr<VideoRoom> LocalVideoRoomClient::createRoom(const VideoRoomOptions &options) {
    try {
        return loaded()->createRoom(options);
    } catch (const std::exception &e) {
        // The detailed reason goes to the log only; the room carries the general sentence below.
        qWarning("Live meeting media unavailable: %s", e.what());
        return std::make_unique<UnavailableVideoRoom>(
            QStringLiteral("Live meeting media is not available on this computer."));
    }
}

QCoro::Task<QList<MediaDevice>> LocalVideoRoomClient::mediaDevices() {
    VideoRoomClient *client = loaded(); // a failure to load is a failed listing
    co_return co_await client->mediaDevices();
}

void installLocalVideoRoomClient() {
    if (!videoRoomClient())
        replaceVideoRoomClient(std::make_unique<LocalVideoRoomClient>());
}

QColor standInPatternColour(const QString &name) {
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1);
    // The first two digest bytes form a number from 0 to 65535, reduced to a hue from 0 to 359:
    // bytes 0x12 and 0x34 give 4660, and 4660 % 360 is 340. A digest gives the same colour in
    // every process, which a seeded qHash would not.
    const int hue = (quint8(digest.at(0)) << 8 | quint8(digest.at(1))) % 360;
    // saturated and mid-bright, so that compression keeps it apart from the white bar and text
    return QColor::fromHsv(hue, 200, 210);
}

} // namespace kelmar::platform

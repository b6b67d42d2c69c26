// The default video room client, with real media: signalling through the room service of the
// token's server, media over WebRTC between the room's participants. The media half (GStreamer)
// lives in the plugin `kelmar_media`, loaded (and never unloaded) when a room is first made, so
// that a start-up maps nothing of it; this loader is what the program installs at start.
//
// The plugin lives next to the app library, in the `data` folder beside the executable, and
// exports one `extern "C"` function that returns its table. Both are built from the same sources
// with the same compiler, so the table may carry C++ types.
#pragma once

#include "core/platform/video_room_client.h"

#include <QColor>
#include <QStringList>

namespace kelmar::platform {

inline constexpr int kMediaPluginApiVersion = 1;
inline constexpr char kMediaPluginEntrySymbol[] = "kelmar_media_plugin";
inline constexpr char kMediaPluginName[] = "kelmar_media";

struct MediaPluginApi {
    int version; // kMediaPluginApiVersion
    // The plugin's client; the caller owns it.
    VideoRoomClient *(*createClient)();
};

using MediaPluginEntryFn = const MediaPluginApi *(*)();

// Where the plugin is looked for, in this order (without the platform's prefix and suffix).
QStringList mediaPluginCandidates();

// The loaded plugin's table. Throws std::runtime_error naming what went wrong when the plugin
// cannot be found or loaded or speaks another version; a later call tries again.
const MediaPluginApi &mediaPlugin();

class LocalVideoRoomClient final : public VideoRoomClient {
public:
    LocalVideoRoomClient();
    ~LocalVideoRoomClient() override;
    // A room of the plugin's client; when the plugin cannot be loaded, a room whose connection
    // fails with the reason.
    std::unique_ptr<VideoRoom> createRoom(const VideoRoomOptions &options) override;
    QCoro::Task<QList<MediaDevice>> mediaDevices() override;

private:
    VideoRoomClient *loaded();
    std::unique_ptr<VideoRoomClient> m_client;
};

// Installs LocalVideoRoomClient unless a client is installed already.
void installLocalVideoRoomClient();

// The stand-in camera's colour for a participant's name: the upper half of every generated frame
// is this colour, so that a receiver can tell whose frames it decoded.
QColor standInPatternColour(const QString &name);

} // namespace kelmar::platform

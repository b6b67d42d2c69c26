// The entry point of `kelmar_media`, the only library that links GStreamer.
#include "core/platform/local_video_room_client.h"
#include "media/media_video_room.h"

#include <gst/gst.h>

#include <stdexcept>

namespace {

kelmar::platform::VideoRoomClient *createClient() {
    // Initialisation runs once, on the first call, and its result is kept: after a failure, later
    // calls throw too without trying again.
    static const bool ready = [] {
        GError *error = nullptr;
        const bool ok = gst_init_check(nullptr, nullptr, &error);
        if (error) {
            qWarning("Live meeting media: %s", error->message);
            g_clear_error(&error);
        }
        return ok;
    }();
    if (!ready)
        throw std::runtime_error("GStreamer could not be started");
    // Nothing here keeps the new client, so deleting it falls to whoever receives the pointer.
    return new kelmar::media::MediaVideoRoomClient();
}

} // namespace

extern "C" Q_DECL_EXPORT const kelmar::platform::MediaPluginApi *kelmar_media_plugin() {
    // Static, so the returned address stays valid for as long as the library is loaded.
    static const kelmar::platform::MediaPluginApi api{kelmar::platform::kMediaPluginApiVersion,
                                                      &createClient};
    return &api;
}

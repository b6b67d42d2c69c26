/*
 * Both functions work on one static pointer with no default behind it; replacing hands the
 * previous client to the caller, and null uninstalls it.
 */
#include "core/platform/video_room_client.h"

#include <utility>

namespace kelmar::platform {

namespace {
std::unique_ptr<VideoRoomClient> &slot() {
    static std::unique_ptr<VideoRoomClient> instance;
    return instance;
}
} // namespace

VideoRoomClient *videoRoomClient() {
    return slot().get();
}

std::unique_ptr<VideoRoomClient> replaceVideoRoomClient(std::unique_ptr<VideoRoomClient> next) {
    return std::exchange(slot(), std::move(next));
}

} // namespace kelmar::platform

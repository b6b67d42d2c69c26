// The live-meeting services and snapshots every live-meeting screen shares: one access service,
// one meeting service and one room service, the hub snapshot, and one room snapshot per live
// meeting. None is disposed on its own; they reload when a screen invalidates them, and empty
// when the user signs out (a snapshot read without a session is empty).
#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/provider.h"
#include "core/providers/provider_family.h"
#include "features/live_meetings/models/live_meeting_records.h"

#include <memory>

namespace kelmar::live_meetings {

class LiveMeetingAccessService;
class LiveMeetingService;
class LiveMeetingRoomService;

extern const core::Provider<std::shared_ptr<LiveMeetingAccessService>>
    liveMeetingAccessServiceProvider;
extern const core::Provider<std::shared_ptr<LiveMeetingService>> liveMeetingServiceProvider;
extern const core::Provider<std::shared_ptr<LiveMeetingRoomService>> liveMeetingRoomServiceProvider;
extern const core::FutureProvider<LiveMeetingHubData> liveMeetingsHubProvider;
extern const core::ProviderFamily<core::FutureProvider<LiveMeetingRoomData>, QString>
    liveMeetingRoomProvider;

} // namespace kelmar::live_meetings

// The meetings service every page shares, and the association's meetings by viewer role. The
// dashboard data is kept for the life of the process; a page that changes a meeting invalidates
// it, and its watchers keep the old value until the new one arrives.
#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/provider.h"
#include "core/providers/provider_family.h"
#include "features/meetings/models/meetings_dashboard_data.h"

#include <memory>

namespace kelmar::meetings {

class MeetingsService;

extern const core::Provider<std::shared_ptr<MeetingsService>> meetingsServiceProvider;
extern const core::ProviderFamily<core::FutureProvider<MeetingsDashboardData>, MeetingsRole>
    meetingsDashboardProvider;

// Reloads every role's meetings (after a change).
void invalidateMeetings();

} // namespace kelmar::meetings

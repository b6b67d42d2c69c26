/*
 * Holds the process's one MeetingsService and a cached dashboard load for each role, which pages
 * reach through the provider scope.
 */
#include "features/meetings/providers/meetings_providers.h"

#include "core/providers/provider_scope.h"
#include "features/meetings/services/meetings_service.h"

namespace kelmar::meetings {

const core::Provider<std::shared_ptr<MeetingsService>> meetingsServiceProvider{
    [](core::Ref) { return std::make_shared<MeetingsService>(); },
    core::ProviderOptions{false, QStringLiteral("meetingsServiceProvider")}};

// The role only picks the cache entry; the fetch is the same for each one. The local shared
// pointer keeps the service alive while the load is suspended.
const core::ProviderFamily<core::FutureProvider<MeetingsDashboardData>, MeetingsRole>
    meetingsDashboardProvider{
        [](core::Ref ref, MeetingsRole) -> QCoro::Task<MeetingsDashboardData> {
            const std::shared_ptr<MeetingsService> service = ref.watch(meetingsServiceProvider);
            co_return co_await service->fetchMeetingsDashboard();
        },
        core::ProviderOptions{false, QStringLiteral("meetingsDashboardProvider")}};

// Passes the whole family, not one role's entry, since a change made under one role shows in the
// others too.
void invalidateMeetings() {
    core::ProviderScope::root().invalidate(meetingsDashboardProvider);
}

} // namespace kelmar::meetings

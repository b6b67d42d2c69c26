// The live-meeting providers: one set of services for every screen, and snapshots that hold
// nothing of a user once no one is signed in.
#include "app/backend/coro_test_util.h"

#include "core/providers/provider_scope.h"
#include "features/live_meetings/providers/live_meetings_provider.h"
#include "features/live_meetings/services/live_meeting_access_service.h"
#include "features/live_meetings/services/live_meeting_room_service.h"
#include "features/live_meetings/services/live_meeting_service.h"

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::live_meetings;
using kelmar::test::await;

TEST(LiveMeetingProviders, SnapshotsAreSharedAndEmptyWithoutASession) {
    core::ProviderScope scope;
    const auto service = scope.read(liveMeetingServiceProvider);
    EXPECT_EQ(scope.read(liveMeetingRoomServiceProvider),
              scope.read(liveMeetingRoomServiceProvider));
    EXPECT_EQ(&service->accessService(), scope.read(liveMeetingAccessServiceProvider).get());
    // without a signed-in user the snapshots are empty, not another user's
    const LiveMeetingHubData hub = await(liveMeetingsHubProvider.future(scope));
    EXPECT_TRUE(hub.allMeetings.isEmpty());
    EXPECT_TRUE(hub.context.userId.isEmpty());
    EXPECT_NE(&liveMeetingRoomProvider("a"), &liveMeetingRoomProvider("b"));
}

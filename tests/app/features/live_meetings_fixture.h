// Set-up shared by the live-meeting tests that run against the shared backend: one user of a
// tenant of the test's own, signed in on a client of their own, with the live-meeting services
// over it.
#pragma once

#include "app/backend/client_fixture.h"
#include "support/test_tenants.h"

#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "features/live_meetings/services/live_meeting_access_service.h"
#include "features/live_meetings/services/live_meeting_room_service.h"
#include "features/live_meetings/services/live_meeting_service.h"

#include <memory>

namespace kelmar::livetest {

using namespace kelmar::clienttest;
using namespace kelmar::live_meetings;

struct Seat {
    TestClient client;
    NotificationService notifications{client.client.get()};
    ActivityLogService activity{client.client.get()};
    std::shared_ptr<LiveMeetingAccessService> access =
        std::make_shared<LiveMeetingAccessService>(client.client.get());
    std::shared_ptr<LiveMeetingService> meetings = std::make_shared<LiveMeetingService>(
        access, client.client.get(), &notifications, &activity);
    LiveMeetingRoomService room{access, meetings};

    explicit Seat(const TestMember &who) {
        await(client->auth().signInWithPassword(who.email, who.password));
    }
};

} // namespace kelmar::livetest

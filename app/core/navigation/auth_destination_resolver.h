// The first-screen resolution: from the current session, the user's row, the role and the
// association's state, the screen a user starts on. It also enforces the association's state at
// the door: a paused association is resumed when one of its administrators comes in, and everyone
// else of a paused or inactive association is signed out (presence tracking stopped first).
//
// The resolution sets no time-out of its own; callers use resolveAuthenticatedDestinationWithin.
// A caller that has stopped waiting has also given up the right to sign anyone out: a late
// resolution never ends a session, which may by then belong to a user who signed in again.
#pragma once

#include "core/navigation/auth_destination.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kelmar::core {

class BackendClient;

// Caller time-outs.
inline constexpr std::chrono::milliseconds kSplashResolutionTimeout{12000};
inline constexpr std::chrono::milliseconds kStoredSessionResolutionTimeout{12000};
inline constexpr std::chrono::milliseconds kSignInResolutionTimeout{20000};

// What the resolution reads of the user's row: the role, the survey and active flags and the
// association's state, and with them what the first screen's parts begin with (the name and
// picture of the top bar, the e-mail of the live-meeting card, the association's currency, plan,
// clock and date and time formats).
inline constexpr auto kSignInUserColumns =
    "id, role_slug, association_id, survey_completed, is_active, first_name, last_name, email, "
    "avatar_url, associations(name, status, is_paused, currency, timezone, date_format, "
    "time_format, subscriptions(status, plan:plan_id(name, tier)))";

// The edge function that resumes a paused association for its administrator.
inline constexpr auto kAssociationClosureFunction = "association-closure-management";

struct ResolutionOptions {
    // False from the welcome survey's finish: an administrator goes to the dashboard.
    bool allowAssocAdminSurvey = true;
    // Set (to true) by a caller that no longer waits for the result: no sign-out happens then.
    std::shared_ptr<const bool> abandoned;
};

// `client` defaults to the process-wide backend client. Failures of the reads of `users`,
// `associations` and `super_admins` reach the caller.
QCoro::Task<AuthDestination> resolveAuthenticatedDestination(BackendClient *client = nullptr,
                                                             ResolutionOptions options = {});

// The same under a deadline (on the clock seam): none when `limit` passed first. The resolution
// runs on to its end without signing anyone out; `onSettled` (if given) is called once it has
// ended either way. Failures within the deadline reach the caller.
QCoro::Task<std::optional<AuthDestination>> resolveAuthenticatedDestinationWithin(
    std::chrono::milliseconds limit, BackendClient *client = nullptr,
    bool allowAssocAdminSurvey = true, std::function<void()> onSettled = {});

// What the splash hands over to: the staff invitation page for an invitation address, else the
// resolution under the splash's time-out; a time-out or a failure (printed as
// "Auth resolve error: ...") gives the landing page.
QCoro::Task<AuthDestination> resolveSplashDestination(BackendClient *client = nullptr);

} // namespace kelmar::core

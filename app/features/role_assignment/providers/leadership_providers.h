// The leadership state providers: the service, the dashboard, the viewer's stored role, and one
// member and their history per member id. None is disposed on its own: a value stays until a
// screen invalidates it, and every value is read again (empty) once the user signs out or
// another user signs in, so no one sees another user's leadership data.
#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/provider.h"
#include "core/providers/provider_family.h"
#include "features/role_assignment/models/leadership_records.h"

#include <memory>
#include <optional>

namespace kelmar::role_assignment {

class RoleAssignmentService;

extern const core::Provider<std::shared_ptr<RoleAssignmentService>> roleAssignmentServiceProvider;
extern const core::FutureProvider<LeadershipDashboardData> leadershipDashboardProvider;
extern const core::FutureProvider<QString> leadershipViewerRoleProvider;
extern const core::ProviderFamily<core::FutureProvider<std::optional<LeadershipMemberRecord>>,
                                  QString>
    leadershipMemberProvider;
extern const core::ProviderFamily<core::FutureProvider<QList<LeadershipHistoryEntry>>, QString>
    leadershipHistoryProvider;

} // namespace kelmar::role_assignment

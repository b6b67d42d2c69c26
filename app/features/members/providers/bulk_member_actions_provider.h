// The bulk member actions service of a provider scope.
#pragma once

#include "core/providers/provider.h"
#include "features/members/services/bulk_member_actions_service.h"

#include <memory>

namespace kelmar::members {

extern const core::Provider<std::shared_ptr<BulkMemberActionsService>>
    bulkMemberActionsServiceProvider;

} // namespace kelmar::members

/*
 * Defines the provider whose callback builds a shared BulkMemberActionsService with the
 * constructor's default client.
 */
#include "features/members/providers/bulk_member_actions_provider.h"

namespace kelmar::members {

const core::Provider<std::shared_ptr<BulkMemberActionsService>> bulkMemberActionsServiceProvider{
    [](core::Ref) {
        return std::make_shared<BulkMemberActionsService>();
    }};

} // namespace kelmar::members

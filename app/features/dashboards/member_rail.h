// The member sidebar as core's member rail, for a page outside the dashboards that shows it as
// its rail (the community feed). The member dashboard registers its sidebar here, so that such a
// page never includes a role dashboard's widget.
#pragma once

#include "core/navigation/member_rail.h"
#include "features/dashboards/nav_sidebar.h"

#include <functional>

namespace kelmar::dashboards {

using MemberRailOptions = core::MemberRailOptions;

using MemberRailFactory = std::function<NavSidebar *(const MemberRailOptions &options)>;
// Fills (or, with an empty function, empties) core's member rail with the sidebar `factory`
// makes.
void registerMemberRail(MemberRailFactory factory);

} // namespace kelmar::dashboards

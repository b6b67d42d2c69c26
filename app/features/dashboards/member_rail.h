// The member sidebar's entries for a page outside the dashboards that shows them as its rail
// (the community feed). The member dashboard registers the sidebar, so that such a page never
// includes a role dashboard's widget.
#pragma once

#include "features/dashboards/nav_sidebar.h"

#include <functional>

namespace kelmar::dashboards {

struct MemberRailOptions {
    int selectedIndex = 0;
    std::function<void(int)> onItemSelected;
    bool collapsed = false;
    bool showLabels = true;
    std::function<void()> onToggleCollapse;
};

using MemberRailFactory = std::function<NavSidebar *(const MemberRailOptions &options)>;
// Fills (or, with an empty function, empties) the rail's slot.
void registerMemberRail(MemberRailFactory factory);

// The member's sidebar built with `options`; null when nobody registered it.
NavSidebar *memberRail(const MemberRailOptions &options);

} // namespace kelmar::dashboards

// The member's navigation rail for a page outside the dashboards that shows it beside its content
// (the community feed). The rail is a dashboard widget, which core does not name: the dashboards
// register it, so that such a page reaches it here instead of including a dashboard's widget.
#pragma once

#include <functional>

class QWidget;

namespace kelmar::core {

struct MemberRailOptions {
    int selectedIndex = 0;
    std::function<void(int)> onItemSelected;
    bool collapsed = false;
    bool showLabels = true;
    std::function<void()> onToggleCollapse;
};

struct MemberRail {
    // The rail; whoever adds it to a layout owns it.
    QWidget *widget = nullptr;
    // A narrow rail of icons only when `collapsed`; labels also only with `showLabels`. Does
    // nothing once the rail is gone.
    std::function<void(bool collapsed, bool showLabels)> setCollapsed;
};

using MemberRailFactory = std::function<MemberRail(const MemberRailOptions &options)>;
// Fills (or, with an empty function, empties) the rail's slot.
void registerMemberRail(MemberRailFactory factory);

// The member's rail built with `options`; an empty widget named "MemberRail" that never
// collapses when nobody registered it.
MemberRail buildMemberRail(const MemberRailOptions &options);

} // namespace kelmar::core

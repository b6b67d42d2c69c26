/*
 * Adapts a sidebar factory to core's member rail, whose collapse callback does nothing once the
 * sidebar is deleted.
 */
#include "features/dashboards/member_rail.h"

#include <QPointer>

namespace kelmar::dashboards {

void registerMemberRail(MemberRailFactory factory) {
    // Wrapped in the lambda below, an empty factory would look filled and throw when called.
    if (!factory) {
        core::registerMemberRail({});
        return;
    }
    core::registerMemberRail([factory = std::move(factory)](const MemberRailOptions &options) {
        NavSidebar *sidebar = factory(options);
        return core::MemberRail{
            sidebar, [rail = QPointer<NavSidebar>(sidebar)](bool collapsed, bool showLabels) {
                if (rail)
                    rail->setCollapsed(collapsed, showLabels);
            }};
    });
}

} // namespace kelmar::dashboards

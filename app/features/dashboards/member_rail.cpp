#include "features/dashboards/member_rail.h"

namespace kelmar::dashboards {

namespace {

MemberRailFactory &factorySlot() {
    static MemberRailFactory factory;
    return factory;
}

} // namespace

void registerMemberRail(MemberRailFactory factory) {
    factorySlot() = std::move(factory);
}

NavSidebar *memberRail(const MemberRailOptions &options) {
    const MemberRailFactory &factory = factorySlot();
    return factory ? factory(options) : nullptr;
}

} // namespace kelmar::dashboards

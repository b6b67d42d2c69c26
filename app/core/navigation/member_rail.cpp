/*
 * Holds one process-wide rail factory, made on first use so that registration may come during
 * library loading, and builds rails from it or falls back to an empty widget.
 */
#include "core/navigation/member_rail.h"

#include <QWidget>

namespace kelmar::core {

namespace {

MemberRailFactory &factorySlot() {
    static MemberRailFactory factory;
    return factory;
}

} // namespace

void registerMemberRail(MemberRailFactory factory) {
    factorySlot() = std::move(factory);
}

MemberRail buildMemberRail(const MemberRailOptions &options) {
    if (const MemberRailFactory &factory = factorySlot())
        return factory(options);
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("MemberRail"));
    // A callback that does nothing lets callers use setCollapsed without checking it.
    return {widget, [](bool, bool) {
            }};
}

} // namespace kelmar::core

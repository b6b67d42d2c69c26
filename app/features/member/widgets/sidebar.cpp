#include "features/member/widgets/sidebar.h"

#include "features/dashboards/member_rail.h"
#include "features/dashboards/sidebar_pages.h"
#include "features/expenses/pages/expenses_pages.h"
#include "features/finance/pages/finance_pages.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/members/pages/member_directory_pages.h"
#include "features/voting/pages/voting_hub_page.h"

namespace kelmar::member {

using dashboards::NavEntry;
using meetings::MeetingsRole;
using meetings::MeetingsTab;

namespace {

const bool registeredRail = [] {
    dashboards::registerMemberRail(
        [](const dashboards::MemberRailOptions &o) -> dashboards::NavSidebar * {
            return new Sidebar(o.selectedIndex, o.onItemSelected, o.collapsed, o.showLabels,
                               o.onToggleCollapse);
        });
    return true;
}();

} // namespace

QList<NavEntry> Sidebar::navItems() {
    return {
        {QStringLiteral("dashboard"), QStringLiteral("Dashboard"), 0},
        {QStringLiteral("announcement"), QStringLiteral("Announcements"), 1},
        {QStringLiteral("event"), QStringLiteral("Events"), 2},
        {QStringLiteral("video_call"), QStringLiteral("Live Meetings"), 15},
        {QStringLiteral("event_available"), QStringLiteral("My RSVPs"), 3},
        {QStringLiteral("how_to_vote"), QStringLiteral("Voting & Polls"), 14},
        {QStringLiteral("payments"), QStringLiteral("Payments"), 4},
        {QStringLiteral("folder"), QStringLiteral("Documents"), 7},
        {QStringLiteral("photo_library"), QStringLiteral("Projects Gallery"), 8},
        {QStringLiteral("contacts"), QStringLiteral("Members Directory"), 9},
        {QStringLiteral("forum"), QStringLiteral("Community"), 16},
        {QStringLiteral("notifications"), QStringLiteral("Notifications"), 11},
        {QStringLiteral("school"), QStringLiteral("Learning Lab"), -1},
        {QStringLiteral("support_agent"), QStringLiteral("Support"), 13},
    };
}

QWidget *Sidebar::pageFor(const QString &label) {
    if (label == QLatin1String("Events"))
        return new meetings::MeetingsHubPage(MeetingsRole::member, MeetingsTab::upcoming);
    if (label == QLatin1String("My RSVPs"))
        return new meetings::MyRsvpsPage(MeetingsRole::member, meetings::MyRsvpPageMode::responded);
    if (label == QLatin1String("Voting & Polls"))
        return new voting::VotingHubPage(MeetingsRole::member, voting::VoteTab::all);
    return dashboards::sharedSidebarPage(label);
}

Sidebar::Sidebar(int selectedIndex, std::function<void(int)> onItemSelected, bool collapsed,
                 bool showLabels, std::function<void()> onToggleCollapse, QWidget *parent)
    : RoleSidebar(ClientSidebarRole::member, navItems(), selectedIndex, std::move(onItemSelected),
                  QString(), pageFor, parent) {
    setOnToggleCollapse(std::move(onToggleCollapse));
    setCollapsed(collapsed, showLabels);
}

} // namespace kelmar::member

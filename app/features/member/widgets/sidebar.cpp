/*
 * Declares the member's navigation as a table of entries and builds the sidebar from it. At
 * program start a static initialiser also registers a factory, through which the dashboards code
 * can make the same sidebar as a rail without knowing this class.
 */
#include "features/member/widgets/sidebar.h"

#include "features/dashboards/member_rail.h"
#include "features/dashboards/sidebar_pages.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/voting/pages/voting_hub_page.h"

namespace kelmar::member {

using dashboards::newPage;
using dashboards::SidebarEntry;
using meetings::MeetingsRole;
using meetings::MeetingsTab;

namespace {

// The constant exists for the sake of its initialiser, which runs once before any sidebar is
// needed. The factory runs later, each time a rail is asked for, and passes no parent, so the
// caller has to place the new sidebar under one or delete it.
const bool registeredRail = [] {
    dashboards::registerMemberRail(
        [](const dashboards::MemberRailOptions &o) -> dashboards::NavSidebar * {
            return new Sidebar(o.selectedIndex, o.onItemSelected, o.collapsed, o.showLabels,
                               o.onToggleCollapse);
        });
    return true;
}();

// The number is a page's index, not the entry's position: Live Meetings stands fourth with 15.
// Support's 13 equals MemberDashboard::kSupportIndex, so the two change together. Three entries
// also carry a function that makes their own page.
constexpr SidebarEntry kMemberEntries[] = {
    {"dashboard", "Dashboard", 0},
    {"announcement", "Announcements", 1},
    {"event", "Events", 2,
     newPage<meetings::MeetingsHubPage, MeetingsRole::member, MeetingsTab::upcoming>},
    {"video_call", "Live Meetings", 15},
    {"event_available", "My RSVPs", 3,
     newPage<meetings::MyRsvpsPage, MeetingsRole::member, meetings::MyRsvpPageMode::responded>},
    {"how_to_vote", "Voting & Polls", 14,
     newPage<voting::VotingHubPage, MeetingsRole::member, voting::VoteTab::all>},
    {"payments", "Payments", 4},
    {"folder", "Documents", 7},
    {"photo_library", "Projects Gallery", 8},
    {"contacts", "Members Directory", 9},
    {"forum", "Community", 16},
    {"notifications", "Notifications", 11},
    {"school", "Learning Lab", -1},
    {"support_agent", "Support", 13},
};

} // namespace

Sidebar::Sidebar(int selectedIndex, std::function<void(int)> onItemSelected, bool collapsed,
                 bool showLabels, std::function<void()> onToggleCollapse, QWidget *parent)
    : RoleSidebar(ClientSidebarRole::member, kMemberEntries, selectedIndex,
                  std::move(onItemSelected), QString(), parent) {
    // The base constructor takes neither the toggle nor the collapsed state, so both are applied
    // once it has run.
    setOnToggleCollapse(std::move(onToggleCollapse));
    setCollapsed(collapsed, showLabels);
}

} // namespace kelmar::member

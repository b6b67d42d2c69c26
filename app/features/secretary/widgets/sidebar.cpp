/*
 * Describes the secretary's navigation as a constant table and hands it, with the selection
 * callback and channel name, to the shared role sidebar. Entries may carry a page factory built by
 * newPage, whose template arguments fix the role and starting tab.
 */
#include "features/secretary/widgets/sidebar.h"

#include "features/dashboards/sidebar_pages.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/voting/pages/voting_hub_page.h"

namespace kelmar::secretary {

using dashboards::newPage;
using dashboards::SidebarEntry;
using meetings::MeetingsRole;
using meetings::MeetingsTab;

namespace {

// The number belongs to the entry and isn't its position: "Pay Dues" stands second but carries 16.
// Reordering rows therefore must not renumber them. "Meetings" and "Minutes & Records" build the
// same hub page on different tabs. "Projects" needs the explicit nullptr to reach the fifth field.
constexpr SidebarEntry kSecretaryEntries[] = {
    {"dashboard", "Dashboard", 0},
    {"account_balance_wallet", "Pay Dues", 16},
    {"event", "Meetings", 1,
     newPage<meetings::MeetingsHubPage, MeetingsRole::secretary, MeetingsTab::upcoming>},
    {"video_call", "Live Meetings", 19},
    {"how_to_vote", "Voting", 15,
     newPage<voting::VotingHubPage, MeetingsRole::secretary, voting::VoteTab::all>},
    {"auto_awesome", "Automation", 18},
    {"bar_chart", "Reports", 17},
    {"description", "Minutes & Records", 2,
     newPage<meetings::MeetingsHubPage, MeetingsRole::secretary, MeetingsTab::past>},
    {"announcement", "Announcements", 3},
    {"folder", "Documents", 4},
    {"volunteer_activism", "Projects", 6, nullptr, true},
    {"photo_library", "Projects Gallery", 7},
    {"contacts", "Members Directory", 8},
    {"forum", "Community", 20},
    {"calendar_today", "Calendar", 10,
     newPage<meetings::MeetingsCalendarPage, MeetingsRole::secretary>},
    {"notifications", "Notifications", 12},
    {"school", "Learning Lab", -1},
    {"support_agent", "Support", 14},
};

} // namespace

// The table has static storage, so it outlives every sidebar built from it.
Sidebar::Sidebar(int selectedIndex, std::function<void(int)> onItemSelected, QWidget *parent)
    : RoleSidebar(ClientSidebarRole::secretary, kSecretaryEntries, selectedIndex,
                  std::move(onItemSelected), QString::fromLatin1(kMemberInvoicesChannel), parent) {}

} // namespace kelmar::secretary

#include "features/secretary/widgets/sidebar.h"

#include "features/dashboards/sidebar_pages.h"
#include "features/expenses/pages/expenses_pages.h"
#include "features/finance/pages/finance_pages.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/members/pages/member_directory_pages.h"
#include "features/voting/pages/voting_hub_page.h"

namespace kelmar::secretary {

using dashboards::NavEntry;
using meetings::MeetingsRole;
using meetings::MeetingsTab;

QList<NavEntry> Sidebar::navItems() {
    return {
        {QStringLiteral("dashboard"), QStringLiteral("Dashboard"), 0},
        {QStringLiteral("account_balance_wallet"), QStringLiteral("Pay Dues"), 16},
        {QStringLiteral("event"), QStringLiteral("Meetings"), 1},
        {QStringLiteral("video_call"), QStringLiteral("Live Meetings"), 19},
        {QStringLiteral("how_to_vote"), QStringLiteral("Voting"), 15},
        {QStringLiteral("auto_awesome"), QStringLiteral("Automation"), 18},
        {QStringLiteral("bar_chart"), QStringLiteral("Reports"), 17},
        {QStringLiteral("description"), QStringLiteral("Minutes & Records"), 2},
        {QStringLiteral("announcement"), QStringLiteral("Announcements"), 3},
        {QStringLiteral("folder"), QStringLiteral("Documents"), 4},
        {QStringLiteral("volunteer_activism"), QStringLiteral("Projects"), 6, true},
        {QStringLiteral("photo_library"), QStringLiteral("Projects Gallery"), 7},
        {QStringLiteral("contacts"), QStringLiteral("Members Directory"), 8},
        {QStringLiteral("forum"), QStringLiteral("Community"), 20},
        {QStringLiteral("calendar_today"), QStringLiteral("Calendar"), 10},
        {QStringLiteral("notifications"), QStringLiteral("Notifications"), 12},
        {QStringLiteral("school"), QStringLiteral("Learning Lab"), -1},
        {QStringLiteral("support_agent"), QStringLiteral("Support"), 14},
    };
}

QWidget *Sidebar::pageFor(const QString &label) {
    if (label == QLatin1String("Meetings"))
        return new meetings::MeetingsHubPage(MeetingsRole::secretary, MeetingsTab::upcoming);
    if (label == QLatin1String("Voting"))
        return new voting::VotingHubPage(MeetingsRole::secretary, voting::VoteTab::all);
    if (label == QLatin1String("Minutes & Records"))
        return new meetings::MeetingsHubPage(MeetingsRole::secretary, MeetingsTab::past);
    if (label == QLatin1String("Calendar"))
        return new meetings::MeetingsCalendarPage(MeetingsRole::secretary);
    return dashboards::sharedSidebarPage(label);
}

Sidebar::Sidebar(int selectedIndex, std::function<void(int)> onItemSelected, QWidget *parent)
    : RoleSidebar(ClientSidebarRole::secretary, navItems(), selectedIndex,
                  std::move(onItemSelected), QString::fromLatin1(kMemberInvoicesChannel), pageFor,
                  parent) {}

} // namespace kelmar::secretary

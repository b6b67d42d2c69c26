#include "features/treasurer/widgets/sidebar.h"

#include "features/dashboards/sidebar_pages.h"
#include "features/expenses/pages/expenses_pages.h"
#include "features/finance/pages/finance_pages.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/members/pages/member_directory_pages.h"
#include "features/voting/pages/voting_hub_page.h"

namespace kelmar::treasurer {

using dashboards::NavEntry;
using meetings::MeetingsRole;
using meetings::MeetingsTab;

QList<NavEntry> Sidebar::navItems() {
    return {
        {QStringLiteral("dashboard"), QStringLiteral("Dashboard"), 0},
        {QStringLiteral("account_balance_wallet"), QStringLiteral("Pay Dues"), 20},
        {QStringLiteral("event"), QStringLiteral("Meetings"), 18},
        {QStringLiteral("video_call"), QStringLiteral("Live Meetings"), 22},
        {QStringLiteral("how_to_vote"), QStringLiteral("Voting & Approvals"), 19},
        {QStringLiteral("swap_horiz"), QStringLiteral("Transactions"), 1, true},
        {QStringLiteral("payments"), QStringLiteral("Dues & Payments"), 2},
        {QStringLiteral("receipt"), QStringLiteral("Invoices"), 3},
        {QStringLiteral("bar_chart"), QStringLiteral("Financial Reports"), 5},
        {QStringLiteral("auto_awesome"), QStringLiteral("Automation"), 21},
        {QStringLiteral("shopping_cart"), QStringLiteral("Expenses"), 6},
        {QStringLiteral("contacts"), QStringLiteral("Members Directory"), 9},
        {QStringLiteral("forum"), QStringLiteral("Community"), 23},
        {QStringLiteral("verified"), QStringLiteral("Payment Approvals"), 10},
        {QStringLiteral("photo_library"), QStringLiteral("Projects Gallery"), 12},
        {QStringLiteral("announcement"), QStringLiteral("Announcements"), 13},
        {QStringLiteral("notifications"), QStringLiteral("Notifications"), 14},
        {QStringLiteral("folder"), QStringLiteral("Documents"), 15},
        {QStringLiteral("school"), QStringLiteral("Learning Lab"), -1},
        {QStringLiteral("support_agent"), QStringLiteral("Support"), 17},
    };
}

QWidget *Sidebar::pageFor(const QString &label) {
    if (label == QLatin1String("Meetings"))
        return new meetings::MeetingsHubPage(MeetingsRole::treasurer, MeetingsTab::upcoming);
    if (label == QLatin1String("Voting & Approvals"))
        return new voting::VotingHubPage(MeetingsRole::treasurer, voting::VoteTab::all);
    if (label == QLatin1String("Transactions"))
        return new finance::FinanceRecentTransactionsPage;
    if (label == QLatin1String("Dues & Payments"))
        return new finance::FinanceCenterPage(0);
    if (label == QLatin1String("Invoices"))
        return new finance::FinanceCenterPage(3);
    if (label == QLatin1String("Expenses"))
        return new expenses::ExpensesCenterPage(0);
    if (label == QLatin1String("Payment Approvals"))
        return new finance::FinanceCenterPage(4);
    return dashboards::sharedSidebarPage(label);
}

Sidebar::Sidebar(int selectedIndex, std::function<void(int)> onItemSelected, QWidget *parent)
    : RoleSidebar(ClientSidebarRole::treasurer, navItems(), selectedIndex,
                  std::move(onItemSelected), QString::fromLatin1(kMemberInvoicesChannel), pageFor,
                  parent) {}

} // namespace kelmar::treasurer

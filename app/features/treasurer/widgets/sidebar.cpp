/*
 * Supplies the shared RoleSidebar with the treasurer's entries, role and invoice channel name. The
 * table is the part to edit when an entry changes; selection and drawing are left to the base
 * class.
 */
#include "features/treasurer/widgets/sidebar.h"

#include "features/dashboards/sidebar_pages.h"
#include "features/expenses/pages/expenses_pages.h"
#include "features/finance/pages/finance_pages.h"
#include "features/meetings/pages/meetings_pages.h"
#include "features/voting/pages/voting_hub_page.h"

namespace kelmar::treasurer {

using dashboards::newPage;
using dashboards::SidebarEntry;
using meetings::MeetingsRole;
using meetings::MeetingsTab;

namespace {

// The number in an entry is not its position: "Pay Dues" stands second but carries 20, so keep the
// numbers when reordering rows. The page arguments are template parameters, which lets the table
// be constexpr. "Dues & Payments", "Invoices" and "Payment Approvals" share FinanceCenterPage and
// differ by its argument: 0, 3 and 4.
constexpr SidebarEntry kTreasurerEntries[] = {
    {"dashboard", "Dashboard", 0},
    {"account_balance_wallet", "Pay Dues", 20},
    {"event", "Meetings", 18,
     newPage<meetings::MeetingsHubPage, MeetingsRole::treasurer, MeetingsTab::upcoming>},
    {"video_call", "Live Meetings", 22},
    {"how_to_vote", "Voting & Approvals", 19,
     newPage<voting::VotingHubPage, MeetingsRole::treasurer, voting::VoteTab::all>},
    {"swap_horiz", "Transactions", 1, newPage<finance::FinanceRecentTransactionsPage>, true},
    {"payments", "Dues & Payments", 2, newPage<finance::FinanceCenterPage, 0>},
    {"receipt", "Invoices", 3, newPage<finance::FinanceCenterPage, 3>},
    {"bar_chart", "Financial Reports", 5},
    {"auto_awesome", "Automation", 21},
    {"shopping_cart", "Expenses", 6, newPage<expenses::ExpensesCenterPage, 0>},
    {"contacts", "Members Directory", 9},
    {"forum", "Community", 23},
    {"verified", "Payment Approvals", 10, newPage<finance::FinanceCenterPage, 4>},
    {"photo_library", "Projects Gallery", 12},
    {"announcement", "Announcements", 13},
    {"notifications", "Notifications", 14},
    {"folder", "Documents", 15},
    {"school", "Learning Lab", -1},
    {"support_agent", "Support", 17},
};

} // namespace

// The table has static storage, so it outlives the sidebar it is handed to.
Sidebar::Sidebar(int selectedIndex, std::function<void(int)> onItemSelected, QWidget *parent)
    : RoleSidebar(ClientSidebarRole::treasurer, kTreasurerEntries, selectedIndex,
                  std::move(onItemSelected), QString::fromLatin1(kMemberInvoicesChannel), parent) {}

} // namespace kelmar::treasurer

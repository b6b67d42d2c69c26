#include "features/assoc_admin/widgets/dashboard_content.h"

#include "features/assoc_admin/widgets/home_cards.h"
#include "features/assoc_admin/widgets/quick_actions.h"
#include "features/associations/widgets/association_details.h"
#include "features/documents/documents_resources.h"

namespace kelmar::assoc_admin {

DashboardContent::DashboardContent(int selectedIndex, bool isMobile, int windowWidth,
                                   dashboards::PartReady onPartReady, QWidget *parent)
    : HomeColumn(QStringLiteral("DashboardContent"), selectedIndex, isMobile, windowWidth,
                 std::move(onPartReady), parent) {
    if (!isHome())
        return;
    // The cards whose first load ends in a reveal of their own are made first, so that their
    // reads leave ahead of the others' (which wait for a free connection); they keep their
    // places.
    auto *summary = new SummaryCards(reportAs("summary"));
    auto *association = new associations::AssociationDetails(reportAs("association"));
    auto *membership = new MembershipOverview(reportAs("membership"));
    auto *activities = new RecentActivities(reportAs("activities"));
    addBlock(summary);
    addPair(association, membership, isWide());
    addBlock(new FinancialSummary);
    addBlock(new RecentMeetings(reportAs("meetings")));
    addBlock(new TaskList);
    addBlock(new documents::DocumentsResources(isMobile));
    addBlock(activities);
    addBlock(new QuickActions);
}

} // namespace kelmar::assoc_admin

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
    addBlock(new SummaryCards(reportAs("summary")));
    addPair(new associations::AssociationDetails(reportAs("association")),
            new MembershipOverview(reportAs("membership")), isWide());
    addBlock(new FinancialSummary);
    addBlock(new RecentMeetings(reportAs("meetings")));
    addBlock(new TaskList);
    addBlock(new documents::DocumentsResources(isMobile));
    addBlock(new RecentActivities(reportAs("activities")));
    addBlock(new QuickActions);
}

} // namespace kelmar::assoc_admin

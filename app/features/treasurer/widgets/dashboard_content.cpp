/*
 * Adds the treasurer's home cards to the column, and nothing at all when isHome() is false.
 */
#include "features/treasurer/widgets/dashboard_content.h"

#include "features/associations/widgets/association_details.h"
#include "features/documents/documents_resources.h"
#include "features/treasurer/widgets/home_cards.h"
#include "features/treasurer/widgets/quick_actions.h"

namespace kelmar::treasurer {

DashboardContent::DashboardContent(int selectedIndex, bool isMobile, int windowWidth,
                                   dashboards::PartReady onPartReady, QWidget *parent)
    : HomeColumn(QStringLiteral("DashboardContent"), selectedIndex, isMobile, windowWidth,
                 std::move(onPartReady), parent) {
    if (!isHome())
        return;
    // This card and AssociationDetails report under the names TreasurerDashboard::shellSetup()
    // lists as required; renaming one side alone breaks the match. The other blocks are built
    // without a report callback.
    addBlock(new FinancialCards(reportAs("financial")));
    addBlock(new CashFlowChart);
    addBlock(new RecentTransactions);
    addBlock(new associations::AssociationDetails(reportAs("association")));
    addBlock(new documents::DocumentsResources(isMobile));
    addBlock(new QuickActions);
}

} // namespace kelmar::treasurer

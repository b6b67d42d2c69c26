/*
 * Stacks the member's home cards in a column when the selected index is the home one, and
 * otherwise adds nothing. Cards that report get a callback from reportAs under the part name that
 * the dashboard's setup lists.
 */
#include "features/member/widgets/dashboard_content.h"

#include "features/associations/widgets/association_details.h"
#include "features/documents/documents_resources.h"
#include "features/member/widgets/home_cards.h"
#include "features/member/widgets/quick_actions.h"
#include "features/messaging/widgets/latest_announcements.h"

namespace kelmar::member {

DashboardContent::DashboardContent(int selectedIndex, bool isMobile, int windowWidth,
                                   dashboards::PartReady onPartReady, QWidget *parent)
    : HomeColumn(QStringLiteral("DashboardContent"), selectedIndex, isMobile, windowWidth,
                 std::move(onPartReady), parent) {
    if (!isHome())
        return;
    addBlock(new SummaryCards(reportAs("summary")));
    addBlock(new associations::AssociationDetails(reportAs("association")));
    addPair(new MyEvents(reportAs("events")),
            new messaging::LatestAnnouncements(5, reportAs("announcements")), isWide());
    // These last two blocks take no report callback, and the setup's required parts do not name
    // them either.
    addBlock(new documents::DocumentsResources(isMobile));
    addBlock(new QuickActions);
}

} // namespace kelmar::member

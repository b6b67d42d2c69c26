#include "features/secretary/widgets/dashboard_content.h"

#include "features/associations/widgets/association_details.h"
#include "features/documents/documents_resources.h"
#include "features/meetings/widgets/meeting_minutes.h"
#include "features/messaging/widgets/latest_announcements.h"
#include "features/secretary/widgets/home_cards.h"
#include "features/secretary/widgets/quick_actions.h"

namespace kelmar::secretary {

DashboardContent::DashboardContent(int selectedIndex, bool isMobile, int windowWidth,
                                   dashboards::PartReady onPartReady, QWidget *parent)
    : HomeColumn(QStringLiteral("DashboardContent"), selectedIndex, isMobile, windowWidth,
                 std::move(onPartReady), parent) {
    if (!isHome())
        return;
    addBlock(new OverviewCards(reportAs("overview")));
    addBlock(new MeetingManagement(reportAs("meetings")));
    addBlock(new meetings::MeetingMinutes(5));
    addPair(new ActivityLog(reportAs("activity")),
            new messaging::LatestAnnouncements(5, reportAs("announcements")), !isMobile);
    addBlock(new associations::AssociationDetails(reportAs("association")));
    addBlock(new documents::DocumentsResources(isMobile));
    addBlock(new QuickActions);
}

} // namespace kelmar::secretary

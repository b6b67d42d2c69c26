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
    // The two cards whose first load ends in a reveal of its own are made first, so that their
    // reads leave before the other cards are built; they keep their places below.
    auto *activity = new ActivityLog(reportAs("activity"));
    auto *association = new associations::AssociationDetails(reportAs("association"));
    addBlock(new OverviewCards(reportAs("overview")));
    addBlock(new MeetingManagement(reportAs("meetings")));
    addBlock(new meetings::MeetingMinutes(5));
    addPair(activity, new messaging::LatestAnnouncements(5, reportAs("announcements")), !isMobile);
    addBlock(association);
    addBlock(new documents::DocumentsResources(isMobile));
    addBlock(new QuickActions);
}

} // namespace kelmar::secretary

#include "features/live_meetings/pages/live_meetings_hub_page.h"

namespace kelmar::live_meetings {

LiveMeetingsHubPage::LiveMeetingsHubPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Live Meetings"), parent) {
    setObjectName(QStringLiteral("LiveMeetingsHubPage"));
}

} // namespace kelmar::live_meetings

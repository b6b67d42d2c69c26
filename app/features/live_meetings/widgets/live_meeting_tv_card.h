// The live-meeting card shown on the dashboards. It stands in under its own name until the live
// meetings feature is built and shows its title.
#pragma once

#include "features/shared/widgets/placeholder_card.h"

namespace kelmar::live_meetings {

class LiveMeetingTvCard final : public PlaceholderCard {
    Q_OBJECT
public:
    explicit LiveMeetingTvCard(QWidget *parent = nullptr)
        : PlaceholderCard(QStringLiteral("LiveMeetingTvCard"), QStringLiteral("Live Meetings"), {},
                          parent) {}
};

} // namespace kelmar::live_meetings

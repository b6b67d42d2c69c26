// The administrator's "Recent Meetings": the four held or coming meetings that start last, each
// with its start ("Today: 2:05 PM").
#pragma once

#include "features/dashboards/meeting_cards.h"

namespace kelmar::assoc_admin {

class RecentMeetings final : public dashboards::MeetingListCard {
    Q_OBJECT
public:
    explicit RecentMeetings(std::function<void()> onInitialLoadComplete, QWidget *parent = nullptr);

protected:
    QList<QWidget *> rowsFor(const meetings::MeetingsDashboardData &data) override;
};

} // namespace kelmar::assoc_admin

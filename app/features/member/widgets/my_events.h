// The member's "My Events": the seven meetings the member is invited to that start earliest,
// past ones too, each with the member's answer.
#pragma once

#include "features/dashboards/meeting_cards.h"

namespace kelmar::member {

class MyEvents final : public dashboards::MeetingListCard {
    Q_OBJECT
public:
    explicit MyEvents(std::function<void()> onInitialLoadComplete, QWidget *parent = nullptr);

protected:
    QList<QWidget *> rowsFor(const meetings::MeetingsDashboardData &data) override;
};

} // namespace kelmar::member

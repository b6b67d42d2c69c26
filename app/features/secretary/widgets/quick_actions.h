// The secretary's quick actions: members, meetings, announcements, documents and minutes.
#pragma once

#include "features/dashboards/quick_actions_card.h"

namespace kelmar::secretary {

class QuickActions final : public dashboards::QuickActionsCard {
    Q_OBJECT
public:
    static QList<dashboards::QuickAction> actionList();
    explicit QuickActions(QWidget *parent = nullptr);

protected:
    QCoro::Task<> dispatch(QString label) override;
};

} // namespace kelmar::secretary

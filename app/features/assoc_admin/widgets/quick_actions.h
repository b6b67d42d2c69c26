// The administrator's quick actions: add a member, create an event, upload a document and the
// billing center, labelled "Manage Plan" on a premium plan and "Upgrade Plan" otherwise.
#pragma once

#include "features/dashboards/quick_actions_card.h"

namespace kelmar::assoc_admin {

class QuickActions final : public dashboards::QuickActionsCard {
    Q_OBJECT
public:
    explicit QuickActions(QWidget *parent = nullptr);

    bool isPremiumPlan() const { return m_premium; }
    QList<dashboards::QuickAction> actions() const;
    // The plan text of a `subscriptions` row read with its plan details.
    static QString planText(const QJsonObject &subscription);

    QCoro::Task<> _loadPlanState();

protected:
    QCoro::Task<> dispatch(QString label) override;

private:
    bool m_premium = false;
};

} // namespace kelmar::assoc_admin

// The treasurer's quick actions: record an offline payment, add an expense, the report export
// sheet and a document upload.
#pragma once

#include "features/dashboards/quick_actions_card.h"

namespace kelmar::treasurer {

class QuickActions final : public dashboards::QuickActionsCard {
    Q_OBJECT
public:
    static QList<dashboards::QuickAction> actionList();
    explicit QuickActions(QWidget *parent = nullptr);

    QCoro::Task<> _showReportExportSheet();

protected:
    QCoro::Task<> dispatch(QString label) override;
};

} // namespace kelmar::treasurer

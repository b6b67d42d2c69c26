// The administrator's home cards that are not built yet. Each stands in under its own name and
// shows its title; the reporting ones report after their first frame.
#pragma once

#include "features/assoc_admin/widgets/membership_overview.h"
#include "features/assoc_admin/widgets/recent_activities.h"
#include "features/assoc_admin/widgets/recent_meetings.h"
#include "features/assoc_admin/widgets/summary_cards.h"
#include "features/assoc_admin/widgets/task_list.h"
#include "features/shared/widgets/placeholder_card.h"

namespace kelmar::assoc_admin {

class FinancialSummary final : public PlaceholderCard {
    Q_OBJECT
public:
    explicit FinancialSummary(QWidget *parent = nullptr)
        : PlaceholderCard(QStringLiteral("FinancialSummary"), QStringLiteral("Financial Summary"),
                          {}, parent) {}
};

} // namespace kelmar::assoc_admin

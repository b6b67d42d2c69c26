// The card of one plan: name, member limit, price for the interval, up to five features and one
// full-width button. Plans that are not free show a monthly/yearly toggle.
#pragma once

#include "features/billing/models/billing_interval.h"
#include "features/billing/models/subscription_plan_model.h"

#include <QFrame>

#include <functional>

namespace kelmar {

class PlanCard : public QFrame {
    Q_OBJECT
public:
    PlanCard(const SubscriptionPlanModel &plan, bool isCurrent, BillingInterval interval,
             std::function<void()> onPressed, const QString &buttonLabel, bool recommended,
             std::function<void(BillingInterval)> onIntervalChanged, QWidget *parent = nullptr);
};

} // namespace kelmar

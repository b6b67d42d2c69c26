// The label and action of a plan card's button, the same on the billing page and in the
// recovery center: the current plan on its interval is not offered again, a plan too small for
// the active members sends the administrator to trim members first, the current plan on the
// other interval switches billing, any other plan is an upgrade or a move.
#pragma once

#include "features/billing/models/billing_interval.h"
#include "features/billing/models/subscription_plan_model.h"

#include <QString>

#include <optional>

namespace kelmar {

enum class PlanAction { none, bulkMemberActions, checkout };

struct PlanButton {
    QString label;
    PlanAction action = PlanAction::none;
};

// `selected` is the interval the cards show; none stands for the subscription's.
PlanButton planButtonFor(const SubscriptionPlanModel &currentPlan,
                         BillingInterval subscriptionInterval, int activeMembers,
                         const SubscriptionPlanModel &plan,
                         std::optional<BillingInterval> selected);

} // namespace kelmar

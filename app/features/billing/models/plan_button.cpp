/*
 * Chooses a plan card's button through a chain of early returns, so the order of the checks is
 * part of the rule.
 */
#include "features/billing/models/plan_button.h"

namespace kelmar {

PlanButton planButtonFor(const SubscriptionPlanModel &currentPlan,
                         BillingInterval subscriptionInterval, int activeMembers,
                         const SubscriptionPlanModel &plan,
                         std::optional<BillingInterval> selected) {
    const BillingInterval interval = selected.value_or(subscriptionInterval);
    const bool isCurrent = plan.id == currentPlan.id;
    if (isCurrent && interval == subscriptionInterval)
        return {QStringLiteral("Current plan"), PlanAction::none};
    // Tested before the interval switch, so the limit also applies to the current plan on its
    // other interval. A limit of 50 turns away 51 active members but accepts 50.
    if (!plan.isUnlimited() && plan.memberLimit < activeMembers)
        return {QStringLiteral("Reduce members first"), PlanAction::bulkMemberActions};
    if (isCurrent)
        return {interval == BillingInterval::yearly ? QStringLiteral("Switch to yearly billing")
                                                    : QStringLiteral("Switch to monthly billing"),
                PlanAction::checkout};
    // A plan of equal or lower tier reads "Move to".
    return {(currentPlan.tier < plan.tier ? QStringLiteral("Upgrade to ")
                                          : QStringLiteral("Move to ")) +
                plan.displayName,
            PlanAction::checkout};
}

} // namespace kelmar

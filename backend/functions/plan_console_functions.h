// The server side of the platform console's plans and subscription campaigns, for live platform
// staff only (the caller is the token's user):
//   super-admin-plan-management  {action: "update", planId, displayName, memberLimit,
//     monthlyPrice, yearlyMonthlyPrice, isActive, features}: validates every value on its own
//     (prices finite, not negative, at most two decimals; the Free plan free and visible; one
//     feature at least, none blank) and writes only `plans` with one audit row.
//   super-admin-subscription-management  {action: "send_campaign", planId, subject, message,
//     campaignType: "reminder" | "promotion", associationId?}: one plain-text mail to each
//     consenting active administrator of the plan's actively subscribed associations;
//     {ok: true, recipientCount}.
// Billing records (`subscriptions`, `subscription_events`) never change. Every answer is
// {ok: true, ...} or {ok: false, error: <message for the user>} with a 4xx/5xx.
#pragma once

#include "functions/function_registry.h"

namespace kelmar::backend {

void registerPlanConsoleFunctions(FunctionRegistry &registry);

} // namespace kelmar::backend

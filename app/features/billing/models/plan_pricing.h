// What a plan costs for a billing interval, and how an amount reads.
#pragma once

#include "features/billing/models/billing_interval.h"
#include "features/billing/models/subscription_plan_model.h"

#include <QString>

namespace kelmar {

// Monthly: the price; yearly: twelve times the yearly rate, or the price when that is 0.
double planAmount(const SubscriptionPlanModel &plan, BillingInterval interval);
// "Free" for nothing, else "$29/month", "$90/year", "$239.04/year".
QString amountDisplay(BillingInterval interval, double amount);

} // namespace kelmar

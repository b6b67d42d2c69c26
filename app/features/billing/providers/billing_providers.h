// The billing dashboard behind the billing pages; invalidating it makes them load again.
#pragma once

#include "core/providers/future_provider.h"
#include "features/billing/models/billing_dashboard_data.h"

namespace kelmar {

extern const core::FutureProvider<BillingDashboardData> billingDashboardProvider;

} // namespace kelmar

/*
 * Defines the shared provider whose load returns one complete billing snapshot, or fails with the
 * exception the fetch threw.
 */
#include "features/billing/providers/billing_providers.h"

#include "features/billing/services/billing_service.h"

namespace kelmar {

const core::FutureProvider<BillingDashboardData> billingDashboardProvider{
    [](core::Ref) -> QCoro::Task<BillingDashboardData> {
        // A local of the loading coroutine, so it lives until the fetch that uses it has finished.
        BillingService service;
        co_return co_await service.fetchBillingDashboard();
    },
    core::ProviderOptions{false, QStringLiteral("billingDashboardProvider")}};

} // namespace kelmar

/*
 * Defines the three providers, whose loads meet in fetchDashboard: the plain dashboard passes no
 * arguments, the filtered family hands on the status and search text of its key. Both get the
 * service through ref.watch, so one instance serves them.
 */
#include "features/expenses/providers/financial_governance_providers.h"

namespace kelmar::expenses {

const core::Provider<std::shared_ptr<FinancialGovernanceService>>
    financialGovernanceServiceProvider{
        [](core::Ref) { return std::make_shared<FinancialGovernanceService>(); },
        core::ProviderOptions{false, QStringLiteral("financialGovernanceServiceProvider")}};

const core::FutureProvider<FinancialGovernanceDashboardData> financialGovernanceDashboardProvider{
    [](core::Ref ref) -> QCoro::Task<FinancialGovernanceDashboardData> {
        // The coroutine's frame holds this shared pointer, so the service stays alive until the
        // load has ended, even if its provider lets go of it in between.
        const auto service = ref.watch(financialGovernanceServiceProvider);
        co_return co_await service->fetchDashboard();
    },
    core::ProviderOptions::autoDisposed(QStringLiteral("financialGovernanceDashboardProvider"))};

const core::ProviderFamily<core::FutureProvider<FinancialGovernanceDashboardData>,
                           FinancialGovernanceFilter>
    financialGovernanceFilteredProvider{
        [](core::Ref ref,
           FinancialGovernanceFilter filter) -> QCoro::Task<FinancialGovernanceDashboardData> {
            const auto service = ref.watch(financialGovernanceServiceProvider);
            co_return co_await service->fetchDashboard(filter.status, filter.searchText);
        },
        core::ProviderOptions::autoDisposed(QStringLiteral("financialGovernanceFilteredProvider"))};

} // namespace kelmar::expenses

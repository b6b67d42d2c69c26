// The governance screens' state: one service, the association's dashboard data shared by the
// centre, the approval centre and the details page, and the activity page's filtered loads. The
// loaded values go with the last screen that watches them, so nothing one user loaded outlives
// the screens of their session.
#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/provider.h"
#include "core/providers/provider_family.h"
#include "features/expenses/services/financial_governance_service.h"

#include <memory>

namespace kelmar::expenses {

extern const core::Provider<std::shared_ptr<FinancialGovernanceService>>
    financialGovernanceServiceProvider;
extern const core::FutureProvider<FinancialGovernanceDashboardData>
    financialGovernanceDashboardProvider;
extern const core::ProviderFamily<core::FutureProvider<FinancialGovernanceDashboardData>,
                                  FinancialGovernanceFilter>
    financialGovernanceFilteredProvider;

} // namespace kelmar::expenses

// Loads the billing state of the signed-in user's association: the active plans, the
// subscription with its plan and the active member count. Only the reads the recovery center
// needs; plan changes belong to the billing pages.
#pragma once

#include "features/billing/models/billing_dashboard_data.h"

#include <qcoro/qcorotask.h>

namespace kelmar {

namespace core {
class BackendClient;
}

class BillingService {
public:
    // `client` defaults to the process-wide backend client.
    explicit BillingService(core::BackendClient *client = nullptr);

    // Throws std::runtime_error with the user-facing message when there is no session user or no
    // association; other read failures pass through.
    QCoro::Task<BillingDashboardData> fetchBillingDashboard() const;

private:
    core::BackendClient *m_client;
};

} // namespace kelmar

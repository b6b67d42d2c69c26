// The platform finance snapshot: six reads at once over every association (the backend serves
// them to platform staff only), computed in one pass. It writes nothing and keeps nothing.
#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/provider.h"
#include "features/super_admin/platform_finance/platform_finance_models.h"

#include <qcoro/qcorotask.h>

#include <memory>

namespace kelmar::core {
class BackendClient;
} // namespace kelmar::core

namespace kelmar::super_admin {

class PlatformFinanceService {
public:
    // The growing tables are read in bounded windows.
    static constexpr int kEventWindow = 120;
    static constexpr int kPaymentWindow = 180;

    explicit PlatformFinanceService(core::BackendClient *client = nullptr);
    QCoro::Task<PlatformFinanceSnapshot> fetchSnapshot() const;

private:
    core::BackendClient &client() const;
    core::BackendClient *m_client;
};

extern const core::Provider<std::shared_ptr<PlatformFinanceService>> platformFinanceServiceProvider;
extern const core::FutureProvider<PlatformFinanceSnapshot> platformFinanceSnapshotProvider;

} // namespace kelmar::super_admin

/*
 * Turns six backend reads into a single PlatformFinanceSnapshot and exposes it through two
 * providers. fetchSnapshot queues the queries, waits for their JSON arrays together, sorts these
 * by position into a PlatformFinanceReads, and leaves all the computing to
 * buildPlatformFinanceSnapshot. The snapshot provider obtains the service from the service
 * provider and runs that fetch.
 */
#include "features/super_admin/platform_finance/platform_finance_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/postgrest_query.h"
#include "features/super_admin/plans/subscription_figures.h"
#include "features/super_admin/plans/super_admin_plan_service.h"

#include <vector>

namespace kelmar::super_admin {

namespace {} // namespace

PlatformFinanceService::PlatformFinanceService(core::BackendClient *client)
    : m_client(client) {}

// A client passed to the constructor wins and must outlive the service, which doesn't own it. With
// null, the shared instance is looked up at each call rather than at construction.
core::BackendClient &PlatformFinanceService::client() const {
    return m_client ? *m_client : core::BackendClient::instance();
}

QCoro::Task<PlatformFinanceSnapshot> PlatformFinanceService::fetchSnapshot() const {
    core::BackendClient &backend = client();
    const auto table = [&backend](const char *name, const char *columns) {
        return backend.from(QString::fromLatin1(name)).select(QString::fromLatin1(columns));
    };
    // The order of the pushes is a contract: the results are picked by index below, so a read
    // inserted in the middle shifts every later one.
    std::vector<QCoro::Task<QJsonArray>> reads;
    reads.push_back(table("plans", SuperAdminPlanService::kPlanColumns)
                        .order(QStringLiteral("tier"), false, false)
                        .rows());
    reads.push_back(table("associations", "id, name").rows());
    reads.push_back(table("subscriptions", kSubscriptionFigureColumns)
                        .order(QStringLiteral("updated_at"), false, false)
                        .rows());
    // The limit is paired with an order on created_at, since without one the database could fill
    // the window with arbitrary rows.
    reads.push_back(table("subscription_events",
                          "id, association_id, event_type, summary, amount, "
                          "amount_display, billing_interval, payment_provider, created_at")
                        .order(QStringLiteral("created_at"), false, false)
                        .limit(kEventWindow)
                        .rows());
    reads.push_back(table("member_payments",
                          "id, association_id, payment_number, payment_method, status, "
                          "gross_amount, platform_fee, gateway_fee, "
                          "net_amount_to_association, currency, submitted_at, approved_at")
                        .order(QStringLiteral("submitted_at"), false, false)
                        .limit(kPaymentWindow)
                        .rows());
    reads.push_back(table("association_payment_accounts",
                          "association_id, charges_enabled, payouts_enabled, "
                          "onboarding_status")
                        .rows());
    auto awaitEveryReadTask = core::awaitEveryRead(std::move(reads));
    const QList<QJsonArray> results = co_await awaitEveryReadTask;
    PlatformFinanceReads rows;
    // Plans are parsed into records here, while the other five arrays go on as raw JSON.
    for (const QJsonValue &row : results[0])
        rows.plans << SuperAdminPlanRecord::fromMap(row.toObject());
    rows.associations = results[1];
    rows.subscriptions = results[2];
    rows.events = results[3];
    rows.payments = results[4];
    rows.paymentAccounts = results[5];
    co_return buildPlatformFinanceSnapshot(rows);
}

const core::Provider<std::shared_ptr<PlatformFinanceService>> platformFinanceServiceProvider{
    [](core::Ref) { return std::make_shared<PlatformFinanceService>(); },
    core::ProviderOptions{false, QStringLiteral("platformFinanceServiceProvider")}};

const core::FutureProvider<PlatformFinanceSnapshot> platformFinanceSnapshotProvider{
    [](core::Ref ref) -> QCoro::Task<PlatformFinanceSnapshot> {
        const std::shared_ptr<PlatformFinanceService> service =
            ref.read(platformFinanceServiceProvider);
        // The local shared_ptr keeps the service alive while its member coroutine is suspended.
        co_return co_await service->fetchSnapshot();
    },
    core::ProviderOptions::autoDisposed(QStringLiteral("platformFinanceSnapshotProvider"))};

} // namespace kelmar::super_admin

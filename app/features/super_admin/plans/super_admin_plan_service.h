// The console's plans: the definitions highest tier first, a change of one plan and a
// subscription campaign through the staff-only server functions, and the portfolio of every
// association over the plans. It keeps no cache, timer or channel.
#pragma once

#include "core/providers/future_provider.h"
#include "core/providers/provider.h"
#include "features/super_admin/plans/super_admin_plan_models.h"

#include <QJsonArray>
#include <QJsonValue>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kelmar::core {
class BackendClient;
} // namespace kelmar::core

namespace kelmar::super_admin {

class SuperAdminPlanService {
public:
    static constexpr auto kPlanFunction = "super-admin-plan-management";
    static constexpr auto kSubscriptionFunction = "super-admin-subscription-management";
    static constexpr auto kPlanColumns =
        "id, name, display_name, tier, member_limit, price, price_yearly, is_active, features, "
        "stripe_product_id, stripe_price_id_monthly, stripe_price_id_yearly";

    explicit SuperAdminPlanService(core::BackendClient *client = nullptr);
    virtual ~SuperAdminPlanService() = default;

    QCoro::Task<QList<SuperAdminPlanRecord>> fetchPlans() const;
    // The two writes are virtual so that pages can be driven without the server functions.
    // Only the plan's id is sent with the new values; fails with SuperAdminStateError.
    virtual QCoro::Task<> updatePlan(SuperAdminPlanRecord plan, QString displayName,
                                     int memberLimit, double monthlyPrice,
                                     double yearlyMonthlyPrice, bool isActive,
                                     QStringList features) const;
    QCoro::Task<SuperAdminPlansOverview> fetchPortfolioOverview() const;
    // The number of recipients; fails with SuperAdminStateError.
    virtual QCoro::Task<int>
    sendSubscriptionCampaign(QString planId, QString subject, QString message, QString campaignType,
                             std::optional<QString> associationId = {}) const;

    // The reply rules of both functions: success only for an object whose `ok` is the boolean
    // true; the failure's message is the `error` of an object that has one, else `fallback`.
    static bool _isOk(const QJsonValue &body);
    static QString _failureMessage(const QJsonValue &body, const QString &fallback);
    // `recipientCount` as an integer (numeric text too); 0 when missing or not one.
    static int _recipientCount(const QJsonValue &body);

private:
    QCoro::Task<QJsonValue> invoke(QString function, QJsonObject body, QString fallback) const;
    core::BackendClient &client() const;
    core::BackendClient *m_client;
};

extern const core::Provider<std::shared_ptr<SuperAdminPlanService>> superAdminPlanServiceProvider;
extern const core::FutureProvider<QList<SuperAdminPlanRecord>> superAdminPlansProvider;
extern const core::FutureProvider<SuperAdminPlansOverview> superAdminPlansOverviewProvider;

} // namespace kelmar::super_admin

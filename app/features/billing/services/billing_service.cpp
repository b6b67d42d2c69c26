#include "features/billing/services/billing_service.h"

#include "core/backend/backend_client.h"

#include <stdexcept>

namespace kelmar {

BillingService::BillingService(core::BackendClient *client)
    : m_client(client ? client : &core::BackendClient::instance()) {}

QCoro::Task<BillingDashboardData> BillingService::fetchBillingDashboard() const {
    const auto user = m_client->auth().currentUser();
    if (!user)
        throw std::runtime_error("You need to be signed in to manage billing.");
    const auto userQuery = m_client->from(QStringLiteral("users"))
                               .select(QStringLiteral("association_id"))
                               .eq(QStringLiteral("id"), user->id);
    const auto row = co_await userQuery.maybeSingle();
    const QString associationId =
        row ? row->value(QStringLiteral("association_id")).toString() : QString();
    if (associationId.isEmpty())
        throw std::runtime_error("We could not determine your association billing context.");

    BillingDashboardData data;
    data.associationId = associationId;
    const auto plansQuery = m_client->from(QStringLiteral("plans"))
                                .select()
                                .eq(QStringLiteral("is_active"), true)
                                .order(QStringLiteral("tier"));
    const QJsonArray planRows = co_await plansQuery.rows();
    const QList<SubscriptionPlanModel> builtIn = SubscriptionPlanModel::builtInPlans();
    for (const QJsonValue &value : planRows) {
        SubscriptionPlanModel plan = SubscriptionPlanModel::fromJson(value.toObject());
        for (const SubscriptionPlanModel &known : builtIn) {
            if (known.name == plan.name && plan.displayName.isEmpty())
                plan.displayName = known.displayName;
        }
        data.plans << plan;
    }
    if (data.plans.isEmpty())
        data.plans = builtIn;

    const auto subscriptionQuery = m_client->from(QStringLiteral("subscriptions"))
                                       .select()
                                       .eq(QStringLiteral("association_id"), associationId)
                                       .limit(1);
    const QJsonArray subscriptionRows = co_await subscriptionQuery.rows();
    if (!subscriptionRows.isEmpty())
        data.subscription =
            AssociationSubscriptionModel::fromJson(subscriptionRows.first().toObject());
    data.subscription.plan = data.planById(data.subscription.planId);
    if (!data.subscription.plan) {
        for (const SubscriptionPlanModel &p : data.plans) {
            if (p.isFree()) {
                data.subscription.plan = p;
                break;
            }
        }
    }

    const auto countQuery = m_client->from(QStringLiteral("users"))
                                .select(QStringLiteral("id"), core::CountOption::Exact, true)
                                .eq(QStringLiteral("association_id"), associationId)
                                .eq(QStringLiteral("is_active"), true);
    const core::PostgrestResponse counted = co_await countQuery.response();
    data.activeMemberCount = int(counted.count.value_or(0));
    co_return data;
}

} // namespace kelmar

/*
 * Reads an association's billing state and requests plan changes through the backend client. The
 * dashboard load goes from the session user to their users row, then to the active plans, the
 * subscription and the counts, each awaited in turn, so a failing read ends the load. Both plan
 * changes go through one helper that sends the plan id and interval to a server function and turns
 * its refusal into a BillingException. The callers then check the reply themselves, since a call
 * that succeeds can still lack the expected result.
 */
#include "features/billing/services/billing_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"

#include <stdexcept>

namespace kelmar {

namespace {

// Looks for a non-blank "error" first and "message" second, so {"error": " ", "message": "Too many
// members"} gives the second text. A payload that is not an object reads as an empty one and gives
// an empty string, which the callers replace with their fallback.
QString errorText(const QJsonValue &payload) {
    const QJsonObject o = payload.toObject();
    for (const char *key : {"error", "message"}) {
        const QString text = o.value(QLatin1String(key)).toString().trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// A plan function's reply; a refusal becomes a BillingException with the server's message.
QCoro::Task<QJsonObject> invokePlanFunction(core::BackendClient *client, QString name,
                                            QString planId, BillingInterval interval,
                                            QString fallback) {
    const QJsonObject body{{QStringLiteral("planId"), planId},
                           {QStringLiteral("billingInterval"), billingIntervalName(interval)}};
    try {
        const core::FunctionInvokeOptions options;
        auto invokeTask = client->functions().invoke(name, body, options);
        const core::FunctionResponse reply = co_await invokeTask;
        // A reply that is not an object becomes an empty one, which then fails the caller's check
        // for "checkoutUrl" or "ok".
        co_return reply.data.toObject();
    } catch (const core::FunctionException &error) {
        // Only a FunctionException is translated here; other exceptions reach the caller
        // unchanged.
        const QString text = errorText(error.details());
        throw BillingException(text.isEmpty() ? fallback : text);
    }
}

} // namespace

// The pointer is not owned: the client must outlive the service, and the service must outlive its
// running tasks, which read m_client after they suspend.
BillingService::BillingService(core::BackendClient *client)
    : m_client(client ? client : &core::BackendClient::instance()) {}

QCoro::Task<std::optional<AssociationSubscriptionModel>>
BillingService::fetchSubscription(QString associationId) const {
    const auto query = m_client->from(QStringLiteral("subscriptions"))
                           .select(QStringLiteral("*, plan:plan_id(*)"))
                           .eq(QStringLiteral("association_id"), associationId)
                           .limit(1);
    const QJsonArray rows = co_await query.rows();
    if (rows.isEmpty())
        co_return std::nullopt;
    co_return AssociationSubscriptionModel::fromJson(rows.first().toObject());
}

namespace {

// The number of an association's rows of `table` (only those with `is_active` when asked).
QCoro::Task<int> countAssociationRows(core::BackendClient *client, QString table,
                                      QString associationId, bool activeOnly) {
    auto query = client->from(table)
                     .select(QStringLiteral("id"), core::CountOption::Exact, true)
                     .eq(QStringLiteral("association_id"), associationId);
    if (activeOnly)
        query.eq(QStringLiteral("is_active"), true);
    const core::PostgrestResponse counted = co_await query.response();
    // The number comes from the response's count, not from its rows; a response without a count
    // reads as 0.
    co_return int(counted.count.value_or(0));
}

} // namespace

QCoro::Task<BillingDashboardData> BillingService::fetchBillingDashboard() const {
    const auto user = m_client->auth().currentUser();
    if (!user)
        throw std::runtime_error("You need to be signed in to manage billing.");
    const auto userQuery = m_client->from(QStringLiteral("users"))
                               .select(QStringLiteral("association_id, role_slug"))
                               .eq(QStringLiteral("id"), user->id);
    const auto row = co_await userQuery.maybeSingle();
    // A missing users row and a null association_id both end as an empty string, so both get the
    // same error below. Past that check the row is known to exist.
    const QString associationId =
        row ? row->value(QStringLiteral("association_id")).toString() : QString();
    if (associationId.isEmpty())
        throw std::runtime_error("We could not determine your association billing context.");

    BillingDashboardData data;
    data.associationId = associationId;
    data.viewerRoleSlug = row->value(QStringLiteral("role_slug")).toString();
    const auto plansQuery = m_client->from(QStringLiteral("plans"))
                                .select()
                                .eq(QStringLiteral("is_active"), true)
                                .order(QStringLiteral("tier"));
    const QJsonArray planRows = co_await plansQuery.rows();
    data.plans = SubscriptionPlanModel::listFromRows(planRows);

    std::optional<AssociationSubscriptionModel> subscription =
        co_await fetchSubscription(associationId);
    if (!subscription) {
        // The server makes the free subscription (once, however many loads ask at the same time).
        const auto ensure = m_client->rpc(QStringLiteral("ensure_association_subscription"));
        co_await ensure.response();
        // The row is read again because the server call's response is not used. If there still is
        // none, data.subscription keeps its default state and the plan lookup below goes on from
        // there.
        subscription = co_await fetchSubscription(associationId);
    }
    if (subscription)
        data.subscription = *subscription;
    // A plan withdrawn from the offer still is the association's plan: the embedded row stands
    // in when the list does not have it, so a paying association never reads as Free.
    if (auto listed = data.planById(data.subscription.planId))
        data.subscription.plan = listed;
    // Reached without a plan only when neither the active list nor the embedded row gave one. The
    // list is ordered by tier, and the first free plan in it is taken; without one the plan stays
    // unset.
    if (!data.subscription.plan) {
        for (const SubscriptionPlanModel &p : data.plans) {
            if (p.isFree()) {
                data.subscription.plan = p;
                break;
            }
        }
    }

    // The usage counts, each a counted read of the association's rows; the library counts only
    // the documents it still lists.
    auto countAssociationRowsTask3 =
        countAssociationRows(m_client, QStringLiteral("users"), associationId, true);
    data.activeMemberCount = co_await countAssociationRowsTask3;
    auto countAssociationRowsTask =
        countAssociationRows(m_client, QStringLiteral("documents"), associationId, true);
    data.documentCount = co_await countAssociationRowsTask;
    // Projects are counted whole, without the is_active filter that members and documents get.
    auto countAssociationRowsTask2 =
        countAssociationRows(m_client, QStringLiteral("projects"), associationId, false);
    data.projectCount = co_await countAssociationRowsTask2;
    co_return data;
}

QCoro::Task<QUrl> BillingService::createPlanCheckout(QString planId,
                                                     BillingInterval interval) const {
    const QString fallback = QStringLiteral("We could not start the checkout just now.");
    const QString name = QStringLiteral("stripe-create-plan-checkout-session");
    const QJsonObject reply =
        co_await invokePlanFunction(m_client, name, planId, interval, fallback);
    const QUrl url(reply.value(QStringLiteral("checkoutUrl")).toString().trimmed());
    // A missing or blank address makes an invalid URL, and one without a scheme, such as "/pay",
    // is relative; both are refused, with the reply's own text when it has one.
    if (!url.isValid() || url.isRelative())
        throw BillingException(errorText(reply).isEmpty() ? fallback : errorText(reply));
    co_return url;
}

QCoro::Task<QString> BillingService::changePlan(QString planId, BillingInterval interval) const {
    const QString fallback = QStringLiteral("We could not change the plan just now.");
    const QString name = QStringLiteral("subscription-change-plan");
    const QJsonObject reply =
        co_await invokePlanFunction(m_client, name, planId, interval, fallback);
    // The comparison is strict about type: a missing "ok", the number 1 or the string "true" all
    // count as a refusal.
    if (reply.value(QStringLiteral("ok")) != QJsonValue(true))
        throw BillingException(errorText(reply).isEmpty() ? fallback : errorText(reply));
    co_return reply.value(QStringLiteral("warning")).toString();
}

} // namespace kelmar

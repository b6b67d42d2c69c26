/*
 * Reads plans, associations and subscriptions from the backend and sends the two staff writes, a
 * plan change and a campaign, to server functions. Both writes pass through invoke, which turns a
 * refused call and a reply that is not ok into one SuperAdminStateError carrying a message for the
 * user, so callers need no reply checks. The overview read gathers three result sets and leaves
 * the joining to buildPlansOverview. The providers at the end hand out the service and run the two
 * plan reads through it.
 */
#include "features/super_admin/plans/super_admin_plan_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/backend/functions_client.h"
#include "core/backend/postgrest_query.h"
#include "features/super_admin/admins/super_admin_directory_service.h"
#include "features/super_admin/plans/subscription_figures.h"

#include <QJsonArray>
#include <QJsonObject>

#include <vector>

namespace kelmar::super_admin {

namespace {

const QString kPlanFallback = QStringLiteral("Unable to update the plan.");
const QString kCampaignFallback = QStringLiteral("Unable to send the subscription campaign.");

} // namespace

SuperAdminPlanService::SuperAdminPlanService(core::BackendClient *client)
    : m_client(client) {}

// The shared instance is looked up at each call, not in the constructor, so a service made without
// a client needs no backend until it is used. A client passed in is not owned and must outlive the
// service.
core::BackendClient &SuperAdminPlanService::client() const {
    return m_client ? *m_client : core::BackendClient::instance();
}

QCoro::Task<QList<SuperAdminPlanRecord>> SuperAdminPlanService::fetchPlans() const {
    const auto query = client()
                           .from(QStringLiteral("plans"))
                           .select(QString::fromLatin1(kPlanColumns))
                           .order(QStringLiteral("tier"), false, false);
    const QJsonArray rows = co_await query.rows();
    QList<SuperAdminPlanRecord> plans;
    for (const QJsonValue &row : rows)
        plans << SuperAdminPlanRecord::fromMap(row.toObject());
    co_return plans;
}

// toObject gives an empty object for any other kind of value, so the lookup needs no check before
// it. {"ok": true} passes; {"ok": "true"} and {"ok": 1} do not.
bool SuperAdminPlanService::_isOk(const QJsonValue &body) {
    const QJsonValue ok = body.toObject().value(QLatin1String("ok"));
    return body.isObject() && ok.isBool() && ok.toBool();
}

// A numeric error such as 42 is shown as "42"; an error that is null, an array or an object gives
// the fallback.
QString SuperAdminPlanService::_failureMessage(const QJsonValue &body, const QString &fallback) {
    if (!body.isObject() || !body.toObject().contains(QLatin1String("error")))
        return fallback;
    const QJsonValue error = body.toObject().value(QLatin1String("error"));
    if (error.isString())
        return error.toString();
    if (error.isDouble() || error.isBool())
        return error.toVariant().toString();
    return fallback;
}

// 12 and " 12 " both give 12. 12.5 fails toInt, and a boolean leaves the text empty, so both give
// 0.
int SuperAdminPlanService::_recipientCount(const QJsonValue &body) {
    const QJsonValue count = body.toObject().value(QLatin1String("recipientCount"));
    QString text;
    if (count.isString())
        text = count.toString();
    else if (count.isDouble())
        text = count.toVariant().toString();
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Parameters are taken by value because the coroutine may outlive the caller's arguments while it
// waits.
QCoro::Task<QJsonValue> SuperAdminPlanService::invoke(QString function, QJsonObject body,
                                                      QString fallback) const {
    core::FunctionResponse reply;
    try {
        QCoro::Task<core::FunctionResponse> call = client().functions().invoke(function, body);
        reply = co_await call;
    } catch (const core::FunctionException &e) {
        // The details of the refusal are read by the same rules as a reply. Other exception types
        // are not caught here and reach the caller as they are.
        throw SuperAdminStateError(_failureMessage(e.details(), fallback));
    }
    if (!_isOk(reply.data))
        throw SuperAdminStateError(_failureMessage(reply.data, fallback));
    co_return reply.data;
}

QCoro::Task<> SuperAdminPlanService::updatePlan(SuperAdminPlanRecord plan, QString displayName,
                                                int memberLimit, double monthlyPrice,
                                                double yearlyMonthlyPrice, bool isActive,
                                                QStringList features) const {
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("update")},
                           {QStringLiteral("planId"), plan.id},
                           {QStringLiteral("displayName"), displayName},
                           {QStringLiteral("memberLimit"), memberLimit},
                           {QStringLiteral("monthlyPrice"), monthlyPrice},
                           {QStringLiteral("yearlyMonthlyPrice"), yearlyMonthlyPrice},
                           {QStringLiteral("isActive"), isActive},
                           {QStringLiteral("features"), QJsonArray::fromStringList(features)}};
    const QString function = QLatin1String(kPlanFunction);
    // The reply is dropped: returning without an exception already means that ok was true.
    co_await invoke(function, body, kPlanFallback);
}

QCoro::Task<int>
SuperAdminPlanService::sendSubscriptionCampaign(QString planId, QString subject, QString message,
                                                QString campaignType,
                                                std::optional<QString> associationId) const {
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("send_campaign")},
                     {QStringLiteral("planId"), planId},
                     {QStringLiteral("subject"), subject},
                     {QStringLiteral("message"), message},
                     {QStringLiteral("campaignType"), campaignType}};
    // A missing or blank id leaves the key out altogether, and the campaign then names only the
    // plan.
    if (associationId && !associationId->trimmed().isEmpty())
        body.insert(QStringLiteral("associationId"), associationId->trimmed());
    const QString function = QLatin1String(kSubscriptionFunction);
    const QJsonValue reply = co_await invoke(function, body, kCampaignFallback);
    co_return _recipientCount(reply);
}

QCoro::Task<SuperAdminPlansOverview> SuperAdminPlanService::fetchPortfolioOverview() const {
    core::BackendClient &backend = client();
    // The three reads are created before the first wait, so none has to wait for another's result.
    // Their order here fixes the indexes used below: 0 plans, 1 associations, 2 subscriptions.
    std::vector<QCoro::Task<QJsonArray>> reads;
    reads.push_back(backend.from(QStringLiteral("plans"))
                        .select(QString::fromLatin1(kPlanColumns))
                        .order(QStringLiteral("tier"), false, false)
                        .rows());
    // buildPlansOverview appends in the order read, so this sort is also the order of the rows
    // under each plan.
    reads.push_back(
        backend.from(QStringLiteral("associations"))
            .select(QStringLiteral("id, name, status, is_active, avatar_url, created_at"))
            .order(QStringLiteral("created_at"), false, false)
            .rows());
    reads.push_back(backend.from(QStringLiteral("subscriptions"))
                        .select(QString::fromLatin1(kSubscriptionFigureColumns))
                        .order(QStringLiteral("updated_at"), false, false)
                        .rows());
    auto awaitEveryReadTask = core::awaitEveryRead(std::move(reads));
    const QList<QJsonArray> results = co_await awaitEveryReadTask;
    QList<SuperAdminPlanRecord> plans;
    for (const QJsonValue &row : results[0])
        plans << SuperAdminPlanRecord::fromMap(row.toObject());
    co_return buildPlansOverview(plans, results[1], results[2]);
}

const core::Provider<std::shared_ptr<SuperAdminPlanService>> superAdminPlanServiceProvider{
    [](core::Ref) { return std::make_shared<SuperAdminPlanService>(); },
    core::ProviderOptions{false, QStringLiteral("superAdminPlanServiceProvider")}};

const core::FutureProvider<QList<SuperAdminPlanRecord>> superAdminPlansProvider{
    [](core::Ref ref) -> QCoro::Task<QList<SuperAdminPlanRecord>> {
        // The local shared_ptr keeps the service alive while fetchPlans is suspended, since a
        // member coroutine holds only a plain this pointer.
        const std::shared_ptr<SuperAdminPlanService> service =
            ref.read(superAdminPlanServiceProvider);
        co_return co_await service->fetchPlans();
    },
    core::ProviderOptions::autoDisposed(QStringLiteral("superAdminPlansProvider"))};

const core::FutureProvider<SuperAdminPlansOverview> superAdminPlansOverviewProvider{
    [](core::Ref ref) -> QCoro::Task<SuperAdminPlansOverview> {
        const std::shared_ptr<SuperAdminPlanService> service =
            ref.read(superAdminPlanServiceProvider);
        co_return co_await service->fetchPortfolioOverview();
    },
    core::ProviderOptions::autoDisposed(QStringLiteral("superAdminPlansOverviewProvider"))};

} // namespace kelmar::super_admin

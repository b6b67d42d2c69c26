/*
 * Computes the platform figures and keeps them fresh. The provider runs fetch(), which reads four
 * tables and hands the rows to compute(); the result stays with the provider until it is
 * invalidated. MetricsChangeChannels listens for changes on the same four tables and, after a
 * quiet spell, invalidates the provider and emits reloadRequested(). Two formatters turn the
 * numbers into text with US separators.
 */
#include "features/super_admin/dashboard/super_admin_dashboard_metrics.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/platform/clock.h"
#include "core/providers/provider_scope.h"
#include "features/super_admin/plans/subscription_figures.h"

#include <QJsonObject>
#include <QLocale>

#include <stdexcept>

namespace kelmar::super_admin {

SuperAdminDashboardMetrics
SuperAdminDashboardMetricsService::compute(const QJsonArray &associations, const QJsonArray &users,
                                           const QJsonArray &subscriptions,
                                           const QJsonArray &plans) {
    QList<SuperAdminPlanRecord> records;
    // A row that is not a JSON object becomes an empty one here, so fromMap() still gets called
    // for it.
    for (const QJsonValue &row : plans)
        records << SuperAdminPlanRecord::fromMap(row.toObject());
    const SubscriptionFigures figures = subscriptionFigures(records, associations, subscriptions);
    SuperAdminDashboardMetrics m;
    // The totals are row counts, so the caller's queries decide who is counted; compute() filters
    // neither associations nor users.
    m.totalAssociations = associations.size();
    m.totalUsers = users.size();
    m.activeSubscriptions = figures.activeSubscriptions;
    m.monthlyRevenue = figures.monthlyRevenue;
    return m;
}

QCoro::Task<SuperAdminDashboardMetrics> SuperAdminDashboardMetricsService::fetch() const {
    // Thrown inside the coroutine, so the caller meets it when awaiting the task, as it does a
    // failed read.
    if (!core::BackendClient::hasInstance())
        throw std::runtime_error("the backend client is not set up");
    core::BackendClient &client = core::BackendClient::instance();
    // Only the ids are selected because compute() does no more than count these rows, or match
    // them by id.
    const auto associationsQuery = client.from(QStringLiteral("associations")).select("id");
    const auto usersQuery =
        client.from(QStringLiteral("users"))
            .select(QStringLiteral("id"))
            .not_(QStringLiteral("association_id"), QStringLiteral("is"), QVariant());
    const auto subscriptionsQuery = client.from(QStringLiteral("subscriptions"))
                                        .select(QString::fromLatin1(kSubscriptionFigureColumns));
    const auto plansQuery =
        client.from(QStringLiteral("plans"))
            .select(QStringLiteral("id, name, display_name, price, price_yearly, is_active"));
    // Started together; each is awaited in turn, so all four are under way meanwhile.
    QCoro::Task<QJsonArray> associations = associationsQuery.rows();
    QCoro::Task<QJsonArray> users = usersQuery.rows();
    QCoro::Task<QJsonArray> subscriptions = subscriptionsQuery.rows();
    QCoro::Task<QJsonArray> plans = plansQuery.rows();
    // The wait is about that of the slowest read: 100, 300, 200 and 50 ms take some 300 ms, not
    // 650. A failed read throws at its own co_await, and the figures are then not computed.
    const QJsonArray a = co_await associations;
    const QJsonArray u = co_await users;
    const QJsonArray s = co_await subscriptions;
    const QJsonArray p = co_await plans;
    co_return compute(a, u, s, p);
}

const core::FutureProvider<SuperAdminDashboardMetrics> superAdminDashboardMetricsProvider{
    [](core::Ref) -> QCoro::Task<SuperAdminDashboardMetrics> {
        // The service lives in the coroutine's frame, so it outlasts the fetch awaited below.
        const SuperAdminDashboardMetricsService service;
        co_return co_await service.fetch();
    },
    core::ProviderOptions{false, QStringLiteral("superAdminDashboardMetricsProvider")}};

// Rounding comes before the test for whole dollars: 1199.999 becomes "1,200.00" and then "$1,200",
// while 1234.5 keeps its cents. The locale is fixed, so the ".00" test does not depend on the
// system's decimal sign.
QString formatMoney(double amount) {
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QString text = us.toString(amount, 'f', 2);
    if (text.endsWith(QLatin1String(".00")))
        text.chop(3);
    return QLatin1Char('$') + text;
}

QString formatCount(int count) {
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(count);
}

const QStringList MetricsChangeChannels::kTables{
    QStringLiteral("associations"), QStringLiteral("users"), QStringLiteral("subscriptions"),
    QStringLiteral("plans")};

MetricsChangeChannels::MetricsChangeChannels(QObject *parent)
    : QObject(parent) {}

MetricsChangeChannels::~MetricsChangeChannels() {
    close();
}

// Channels are appended to those already held, so a second call needs a close() first. Without a
// backend client or a signed-in user the list stays empty.
void MetricsChangeChannels::open() {
    if (!core::BackendClient::hasInstance())
        return;
    core::BackendClient &client = core::BackendClient::instance();
    const std::optional<core::User> user = client.auth().currentUser();
    if (!user)
        return;
    for (const QString &table : kTables) {
        core::RealtimeChannel *channel = client.channel(QStringLiteral("super_admin_dashboard_") +
                                                        user->id + QLatin1Char('_') + table);
        // The callback holds a QPointer because an event may arrive once this object is gone; it
        // is then ignored.
        channel
            ->onPostgresChanges(core::PostgresChangeEvent::All, QStringLiteral("public"), table,
                                [self = QPointer<MetricsChangeChannels>(this)](
                                    const core::PostgresChangePayload &) {
                                    if (self)
                                        self->scheduleReload();
                                })
            .subscribe();
        m_channels.append(channel);
    }
}

// No channels counts as not subscribed, and so does a channel that has since been destroyed.
bool MetricsChangeChannels::isSubscribed() const {
    if (m_channels.isEmpty())
        return false;
    for (const QPointer<core::RealtimeChannel> &channel : m_channels)
        if (!channel || !channel->isSubscribed())
            return false;
    return true;
}

// Deleting the pending timer's context cancels a reload still waiting, so nothing is invalidated
// or emitted after closing. A second call finds nothing left to do.
void MetricsChangeChannels::close() {
    delete m_pending;
    for (QPointer<core::RealtimeChannel> &channel : m_channels)
        if (channel && core::BackendClient::hasInstance())
            core::BackendClient::instance().removeChannel(channel);
    m_channels.clear();
}

// Changes at 0, 100 and 300 ms lead to a single reload at 650 ms, 350 ms after the last one.
void MetricsChangeChannels::scheduleReload() {
    // The timer lives as long as its context: a new event drops the pending one.
    delete m_pending;
    auto *pending = new QObject(this);
    m_pending = pending;
    platform::clock().singleShot(kDebounce, pending, [this, pending] {
        // Deferred because the context object's own callback is still running. m_pending is a
        // QPointer and turns null once the object is deleted.
        pending->deleteLater();
        core::ProviderScope::root().invalidate(superAdminDashboardMetricsProvider);
        emit reloadRequested();
    });
}

} // namespace kelmar::super_admin

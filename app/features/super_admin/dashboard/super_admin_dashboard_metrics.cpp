#include "features/super_admin/dashboard/super_admin_dashboard_metrics.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/platform/clock.h"
#include "core/providers/provider_scope.h"

#include <QJsonObject>
#include <QLocale>
#include <QSet>

#include <stdexcept>

namespace kelmar::super_admin {

namespace {

// A number, or a number written as text; 0 otherwise.
double readDouble(const QJsonValue &v) {
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? d : 0;
    }
    return 0;
}

QString lowerTrimmed(const QJsonValue &v) {
    return v.isString() ? v.toString().trimmed().toLower() : QString();
}

QString trimmedText(const QJsonValue &v) {
    if (v.isNull() || v.isUndefined())
        return {};
    if (v.isString())
        return v.toString().trimmed();
    return v.toVariant().toString().trimmed();
}

} // namespace

SuperAdminDashboardMetrics
SuperAdminDashboardMetricsService::compute(const QJsonArray &associations, const QJsonArray &users,
                                           const QJsonArray &subscriptions) {
    SuperAdminDashboardMetrics m;
    m.totalAssociations = associations.size();
    m.totalUsers = users.size();
    QSet<QString> counted;
    for (const QJsonValue &rowValue : subscriptions) {
        if (!rowValue.isObject())
            continue;
        const QJsonObject row = rowValue.toObject();
        if (lowerTrimmed(row.value(QLatin1String("status"))) != QLatin1String("active"))
            continue;
        const QJsonValue cancelled = row.value(QLatin1String("cancelled_at"));
        if (!cancelled.isNull() && !cancelled.isUndefined())
            continue;
        const QJsonValue planValue = row.value(QLatin1String("plan"));
        if (!planValue.isObject())
            continue;
        const QJsonObject plan = planValue.toObject();
        const double price = readDouble(plan.value(QLatin1String("price")));
        if (lowerTrimmed(plan.value(QLatin1String("name"))) == QLatin1String("free") ||
            lowerTrimmed(plan.value(QLatin1String("display_name"))) == QLatin1String("free") ||
            price <= 0)
            continue;
        const QString association = trimmedText(row.value(QLatin1String("association_id")));
        if (association.isEmpty() || counted.contains(association))
            continue;
        counted.insert(association);
        const double yearly = readDouble(plan.value(QLatin1String("price_yearly")));
        const bool isYearly =
            lowerTrimmed(row.value(QLatin1String("billing_interval"))) == QLatin1String("yearly");
        m.monthlyRevenue += isYearly && yearly > 0 ? yearly : price;
    }
    m.activeSubscriptions = counted.size();
    return m;
}

QCoro::Task<SuperAdminDashboardMetrics> SuperAdminDashboardMetricsService::fetch() const {
    if (!core::BackendClient::hasInstance())
        throw std::runtime_error("the backend client is not set up");
    core::BackendClient &client = core::BackendClient::instance();
    const auto associationsQuery = client.from(QStringLiteral("associations")).select("id");
    const auto usersQuery =
        client.from(QStringLiteral("users"))
            .select(QStringLiteral("id"))
            .not_(QStringLiteral("association_id"), QStringLiteral("is"), QVariant());
    const auto subscriptionsQuery =
        client.from(QStringLiteral("subscriptions"))
            .select(QStringLiteral("association_id, status, billing_interval, cancelled_at, "
                                   "plan:plan_id(id, name, display_name, price, price_yearly, "
                                   "is_active)"));
    // Started together; each is awaited in turn, so all three are under way meanwhile.
    QCoro::Task<QJsonArray> associations = associationsQuery.rows();
    QCoro::Task<QJsonArray> users = usersQuery.rows();
    QCoro::Task<QJsonArray> subscriptions = subscriptionsQuery.rows();
    const QJsonArray a = co_await associations;
    const QJsonArray u = co_await users;
    const QJsonArray s = co_await subscriptions;
    co_return compute(a, u, s);
}

const core::FutureProvider<SuperAdminDashboardMetrics> superAdminDashboardMetricsProvider{
    [](core::Ref) -> QCoro::Task<SuperAdminDashboardMetrics> {
        const SuperAdminDashboardMetricsService service;
        co_return co_await service.fetch();
    },
    core::ProviderOptions{false, QStringLiteral("superAdminDashboardMetricsProvider")}};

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

bool MetricsChangeChannels::isSubscribed() const {
    if (m_channels.isEmpty())
        return false;
    for (const QPointer<core::RealtimeChannel> &channel : m_channels)
        if (!channel || !channel->isSubscribed())
            return false;
    return true;
}

void MetricsChangeChannels::close() {
    delete m_pending;
    for (QPointer<core::RealtimeChannel> &channel : m_channels)
        if (channel && core::BackendClient::hasInstance())
            core::BackendClient::instance().removeChannel(channel);
    m_channels.clear();
}

void MetricsChangeChannels::scheduleReload() {
    // The timer lives as long as its context: a new event drops the pending one.
    delete m_pending;
    auto *pending = new QObject(this);
    m_pending = pending;
    platform::clock().singleShot(kDebounce, pending, [this, pending] {
        pending->deleteLater();
        core::ProviderScope::root().invalidate(superAdminDashboardMetricsProvider);
        emit reloadRequested();
    });
}

} // namespace kelmar::super_admin

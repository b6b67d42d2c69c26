// The console home's four platform figures: the record, the service that counts them on the
// client from four reads, the process-wide provider that keeps them, the change channels that
// reload them (one 350 ms debounce per console) and the money formatter of the grid.
#pragma once

#include "core/providers/future_provider.h"

#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace kelmar::core {
class RealtimeChannel;
}

namespace kelmar::super_admin {

struct SuperAdminDashboardMetrics {
    int totalAssociations = 0;
    int totalUsers = 0;
    int activeSubscriptions = 0;
    double monthlyRevenue = 0;
};

class SuperAdminDashboardMetricsService {
public:
    // Fails with the backend error of any of its four reads.
    QCoro::Task<SuperAdminDashboardMetrics> fetch() const;

    // The figures of the reads' rows (exposed for tests): the subscriptions' figures are the
    // console's one definition (plans/subscription_figures.h), `plans` as `plans` rows.
    static SuperAdminDashboardMetrics compute(const QJsonArray &associations,
                                              const QJsonArray &users,
                                              const QJsonArray &subscriptions,
                                              const QJsonArray &plans);
};

// Kept for the life of the process: a newly opened console shows the last figures at once.
extern const core::FutureProvider<SuperAdminDashboardMetrics> superAdminDashboardMetricsProvider;

// "$1,234.50", "$1,200", "$0".
QString formatMoney(double amount);
// 1234 -> "1,234".
QString formatCount(int count);

// The console's change channels "super_admin_dashboard_<user id>_<table>" on associations,
// users, subscriptions and plans; every change restarts one debounce, whose end invalidates the
// figures. Closes its channels when destroyed.
class MetricsChangeChannels final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{350};
    static const QStringList kTables;

    explicit MetricsChangeChannels(QObject *parent = nullptr);
    ~MetricsChangeChannels() override;

    // Opens the four channels for the signed-in user; nothing without one.
    void open();
    void close();
    int channelCount() const { return m_channels.size(); }
    // Whether every channel has been joined.
    bool isSubscribed() const;
    // What every change event does (exposed for tests).
    void scheduleReload();

signals:
    // Each time the debounce ends and the figures are invalidated.
    void reloadRequested();

private:
    QList<QPointer<core::RealtimeChannel>> m_channels;
    QPointer<QObject> m_pending;
};

} // namespace kelmar::super_admin

// The administrator's "Recent Activities": the association's four newest log entries, a link to
// the whole log, and a per-user cache that a re-opened dashboard draws at once.
//
// Object names used by tests: "activityRow" (with "activityTitle"), "activitiesPlaceholder",
// "activitiesEmpty", "activitiesViewAll".
#pragma once

#include "features/dashboards/card_first_load.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace kelmar {
namespace core {
class BackendClient;
}

namespace assoc_admin {

void clearAssocAdminRecentActivitiesCache();

// The line's title by `action`, and its tile's colour and icon by `icon_type`.
QString recentActivityTitle(const QString &action);
std::pair<QColor, QString> recentActivityTile(const QString &iconType);

class RecentActivities final : public QWidget {
    Q_OBJECT
public:
    static constexpr int limit = 4;
    static std::chrono::milliseconds &revealDuration(); // 500 ms; tests shorten it

    explicit RecentActivities(std::function<void()> onInitialLoadComplete,
                              core::BackendClient *client = nullptr, QWidget *parent = nullptr);

    const QList<QJsonObject> &activities() const { return m_activities; }
    bool isLoading() const { return m_loading; }

    QCoro::Task<> _loadData(bool silent = false);

private:
    void refresh();
    core::BackendClient &backend() const;

    dashboards::FirstLoadReport m_report;
    core::BackendClient *m_client;
    QList<QJsonObject> m_activities;
    bool m_loading = true;
    std::optional<QString> m_associationId;
    std::optional<QString> m_userId;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace assoc_admin
} // namespace kelmar

// The secretary's "Recent Activity": the association's eight newest meeting and election log
// entries, kept current through a realtime channel, and a link to the whole log.
//
// Object names used by tests: "activityRow" (with "activityTitle", "activityLine1"),
// "activityLogEmpty", "activityLogViewAll".
#pragma once

#include "core/backend/realtime_channel.h"
#include "features/dashboards/card_first_load.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace kelmar {
namespace core {
class BackendClient;
} // namespace core

namespace secretary {

class ActivityLog final : public QWidget {
    Q_OBJECT
public:
    static constexpr int limit = 8;
    static std::chrono::milliseconds &revealDuration(); // 500 ms; tests shorten it

    explicit ActivityLog(std::function<void()> onInitialLoadComplete,
                         core::BackendClient *client = nullptr, QWidget *parent = nullptr);
    ~ActivityLog() override;

    const QList<QJsonObject> &activities() const { return m_activities; }
    bool isLoading() const { return m_loading; }
    bool isSubscribed() const { return bool(m_channel); }

    QCoro::Task<> _loadData(bool silent = false);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _setupRealtime();
    void refresh();
    core::BackendClient &backend() const;

    dashboards::FirstLoadReport m_report;
    core::BackendClient *m_client;
    QList<QJsonObject> m_activities;
    bool m_loading = true;
    bool m_narrow = false;
    std::optional<QString> m_associationId;
    QPointer<core::RealtimeChannel> m_channel;
    QVBoxLayout *m_rows = nullptr;
};

} // namespace secretary
} // namespace kelmar

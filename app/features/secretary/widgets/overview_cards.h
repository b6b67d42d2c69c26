// The secretary's overview: the number of upcoming meetings with the attendance rate, three
// sample metric cards and the live-meeting card; one row of five from 950 px of window width,
// stacked below it. The meeting figures reload on every meetings change the user may see; until
// a load has given them they show "--".
//
// Object names used by tests: "overviewCard_<n>" (1, 2, 3, 5) with "overviewValue" or
// "overviewValueLoading" and "overviewTitle".
#pragma once

#include "core/backend/realtime_channel.h"
#include "features/dashboards/card_first_load.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QGridLayout;

namespace kelmar::secretary {

class OverviewCards final : public QWidget {
    Q_OBJECT
public:
    static constexpr int stackBelow = 950;
    static constexpr int compactBelow = 1150;

    explicit OverviewCards(std::function<void()> onInitialLoadComplete, QWidget *parent = nullptr);
    ~OverviewCards() override;

    std::optional<int> upcomingMeetings() const { return m_upcoming; }
    bool showCountLoading() const { return m_showCountLoading; }
    bool isSubscribed() const { return bool(m_channel); }
    // "stacked", "compact" or "wide", as last laid out.
    QString layoutMode() const { return m_mode; }

    QCoro::Task<> _loadMeetingStats();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _initialize();
    void _setupRealtime();
    void rebuild();

    dashboards::FirstLoadReport m_report;
    std::optional<int> m_upcoming;
    std::optional<double> m_rate;
    std::optional<QString> m_associationId;
    QPointer<core::RealtimeChannel> m_channel;
    bool m_showCountLoading = true;
    QString m_mode;
    QGridLayout *m_grid = nullptr;
};

} // namespace kelmar::secretary

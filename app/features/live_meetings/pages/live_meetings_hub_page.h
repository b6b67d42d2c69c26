// The "Live Meetings" hub: every live meeting of the association the user may see, in five
// filtered views with a text search, under a hero with the live and upcoming counts. Hosts open
// the scheduler from here; every card opens the meeting's room. It reads the shared hub snapshot
// and writes nothing.
#pragma once

#include "core/providers/subscription.h"
#include "features/live_meetings/models/live_meeting_records.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kelmar {
class MeetingsShell;
class PullToRefresh;
} // namespace kelmar

namespace kelmar::live_meetings {

// The meetings a filter lists, in the order of their source list, narrowed to those whose
// title, description or host name holds `search` (case-insensitive; blank: no narrowing).
QList<LiveMeetingRecord> filteredLiveMeetings(const LiveMeetingHubData &hub,
                                              LiveMeetingHubFilter filter, const QString &search);

// Object names: "scheduleLiveButton" and "scheduleLiveIconButton" (the top bar),
// "heroScheduleButton", "heroMetric" tiles, "hubFilterChip" (five, with their "filter"
// property), "hubEmptyState", "LiveMeetingSummaryCard" per listed meeting.
class LiveMeetingsHubPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideWidth = 920;
    static constexpr int heroRowWidth = 1180;
    static constexpr int narrowHeroWidth = 700;
    // The list's rebuild period; tests shorten it.
    static std::chrono::milliseconds &tickInterval();
    explicit LiveMeetingsHubPage(QWidget *parent = nullptr);

    LiveMeetingHubFilter filter() const { return m_filter; }
    void setFilter(LiveMeetingHubFilter filter);
    QString searchText() const { return m_search; }
    int tickCount() const { return m_ticks; }
    // The ids the list shows now, in order.
    QStringList shownMeetingIds() const { return m_shown; }
    // Reloads the hub data; completes when the new load has settled.
    QCoro::Task<> refresh();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void renderList();
    void applyMetrics();
    QWidget *buildHero(const LiveMeetingHubData &hub, bool canHost);
    QCoro::Task<> openRoom(QString meetingId);
    QCoro::Task<> openSchedulePage();

    MeetingsShell *m_shell;
    QPushButton *m_scheduleButton;
    QToolButton *m_scheduleIcon;
    PullToRefresh *m_refresh = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPointer<QLineEdit> m_searchField; // goes with the body when an error replaces it
    QWidget *m_list = nullptr;
    QWidget *m_metrics = nullptr;
    QList<QWidget *> m_metricTiles;
    QString m_search;
    LiveMeetingHubFilter m_filter = LiveMeetingHubFilter::liveNow;
    QList<QPushButton *> m_chips;
    QStringList m_shown;
    int m_ticks = 0;
    bool m_canHost = false;
    core::Subscription m_watch;
};

} // namespace kelmar::live_meetings

// The dashboards' live card, drawn as a television: while a meeting of the association is live
// it features one (the host's initial, "Join Live Meeting", the host and a "LIVE" badge) and a
// tap opens its room; otherwise an idle "Live meeting pulse" of upcoming and completed meetings.
// It watches the shared hub snapshot and reloads it on a period, which refreshes an open hub.
#pragma once

#include "core/providers/subscription.h"
#include "features/live_meetings/models/live_meeting_records.h"

#include <QColor>
#include <QFrame>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace kelmar::live_meetings {

// The figures of the idle screen.
struct LiveMeetingTvAnalytics {
    int upcomingCount = 0;
    int completedCount = 0;
    int totalCount = 0;
    int averageDurationMinutes = 0;
    std::optional<LiveMeetingRecord> nextMeeting;

    // No hub data: every figure zero.
    static LiveMeetingTvAnalytics fromHub(const LiveMeetingHubData *hub);
    double completionRate() const;
    QString averageDurationLabel() const;
    QString completedLabel() const;
    QString upcomingLabel() const;
    QString statusLine() const;
    QString footerLine() const;
};

// The host's rank for featuring: administrator, president, chairperson, secretary, treasurer,
// then everyone else.
int tvHostPriority(const LiveMeetingRecord &meeting);
// The live meeting the card features: best-ranked host first, then the earliest reference time
// (actual start, else creation, else the scheduled start).
std::optional<LiveMeetingRecord> featuredLiveMeetingForTv(const LiveMeetingHubData &hub);

// The painted part of the screen: a wash, scan lines and a glare. It repaints only when one of
// its inputs changes.
class LiveMeetingTvScreen final : public QFrame {
    Q_OBJECT
public:
    struct Inputs {
        bool live = false;
        bool dark = false;
        QColor line, glare, tint;
        bool operator==(const Inputs &) const = default;
    };
    using QFrame::QFrame;
    void setInputs(const Inputs &inputs);
    const Inputs &inputs() const { return m_inputs; }
    // How many times changed inputs asked for a repaint.
    int repaintRequests() const { return m_repaintRequests; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Inputs m_inputs;
    bool m_painted = false;
    int m_repaintRequests = 0;
};

// Object names: "tvScreen", "tvLiveContent" ("tvHostInitial", "tvJoinLine", "tvHostName",
// "tvLivePill"), "tvIdleContent" ("tvStatusLine", "tvPill" with "pillLabel"/"pillValue",
// "tvProgress", "tvFooterLine"), "tvStand".
class LiveMeetingTvCard final : public QFrame {
    Q_OBJECT
public:
    static constexpr int compactScreenHeight = 95;
    static constexpr int compactScreenWidth = 190;
    // The hub reload period; tests shorten it.
    static std::chrono::milliseconds &reloadInterval();
    // The screen's height for a card height: 30 less, within 78 to 180.
    static int screenHeightFor(int cardHeight);

    LiveMeetingTvCard(const QColor &background, const QColor &border, int height,
                      QWidget *parent = nullptr);

    std::optional<QString> featuredMeetingId() const;
    bool isCompact() const { return m_compact; }
    LiveMeetingTvScreen *screen() const { return m_screen; }
    // The fill of the completion bar, 0 to 1.
    double shownCompletionRate() const { return m_rate; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void buildIdle(const LiveMeetingHubData *hub);
    void buildLive(const LiveMeetingRecord &meeting);
    QCoro::Task<> openRoom(QString meetingId);

    int m_height;
    LiveMeetingTvScreen *m_screen;
    QVBoxLayout *m_screenLayout;
    QWidget *m_content = nullptr;
    QWidget *m_bar = nullptr;
    QWidget *m_barFill = nullptr;
    std::optional<LiveMeetingRecord> m_featured;
    double m_rate = 0;
    bool m_compact = false;
    core::Subscription m_watch;
};

} // namespace kelmar::live_meetings

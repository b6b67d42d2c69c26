// The dashboards' meeting lists: the association's meetings of one viewer role, as the meetings
// feature keeps them, selected, ordered and cut per card; a header with its buttons; a loading
// view, the list, an empty text or an error text. Each card reports its first value or failure
// once.
//
// Object names used by tests: "meetingRow" (with "meetingRowTitle", "meetingRowSubtitle"),
// "meetingsLoadingRow", "meetingsEmpty", "meetingsError", "meetingsViewAll".
#pragma once

#include "core/providers/subscription.h"
#include "features/dashboards/card_first_load.h"
#include "features/meetings/models/meetings_dashboard_data.h"
#include "features/meetings/models/meetings_types.h"

#include <QColor>
#include <QDateTime>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace kelmar {
namespace core {
class BackendClient;
}

namespace dashboards {

// The meetings dashboard data, read afresh on `client` (the process-wide one when null), unless
// the meeting lists of `role` are loading it for the same user on that client right now: a
// dashboard opens its summary and its meeting list together, and the second read of the same
// dozen requests would only queue behind the first. Failures pass on.
QCoro::Task<meetings::MeetingsDashboardData> readMeetingsDashboard(core::BackendClient *client,
                                                                   meetings::MeetingsRole role);

// Neither draft nor cancelled, latest start first, four.
QList<meetings::MeetingRecord> recentMeetings(const QList<meetings::MeetingRecord> &all);
// Upcoming, live or draft, latest start first, three.
QList<meetings::MeetingRecord> managedMeetings(const QList<meetings::MeetingRecord> &all);
// "Today: 2:05 PM", "Tomorrow: 9:00 AM" or "Mar 12, 9:00 AM", against `now`'s local date.
QString formatMeetingTime(const QDateTime &start, const QDateTime &now);

struct MemberEventItem {
    QString title, statusLabel, dateLabel;
    QColor color;
};
// The meetings `userId` is invited to, any status, earliest start first, seven.
QList<MemberEventItem> memberEvents(const QList<meetings::MeetingRecord> &all,
                                    const QString &userId);

class MeetingListCard : public QWidget {
    Q_OBJECT
public:
    ~MeetingListCard() override;
    meetings::MeetingsRole role() const { return m_role; }

protected:
    struct Texts {
        QString title, empty, error;
        int gap = 16;
        bool placeholders = false; // three "Loading meeting..." rows while the first value loads
    };
    MeetingListCard(const QString &objectName, meetings::MeetingsRole role, Texts texts,
                    std::function<void()> onInitialLoadComplete, QWidget *parent);
    // The rows of one value; none shows the empty text.
    virtual QList<QWidget *> rowsFor(const meetings::MeetingsDashboardData &data) = 0;
    // The header's buttons, left of "View All >".
    QHBoxLayout *headerButtons() const { return m_buttons; }
    QVBoxLayout *footer() const { return m_footer; }
    void render();

private:
    meetings::MeetingsRole m_role;
    Texts m_texts;
    FirstLoadReport m_report;
    core::Subscription m_watch;
    QHBoxLayout *m_buttons = nullptr;
    QVBoxLayout *m_body = nullptr;
    QVBoxLayout *m_footer = nullptr;
};

// An event icon on a small violet-tinted square, the title (one line) and the subtitle.
QWidget *meetingRow(const QString &title, const QString &subtitle, const QColor &iconColor,
                    QWidget *parent = nullptr);

} // namespace dashboards
} // namespace kelmar

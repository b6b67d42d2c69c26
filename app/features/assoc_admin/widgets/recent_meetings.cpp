/*
 * Supplies the texts and the rows of the administrator's meeting list, while the base card does
 * the rest.
 */
#include "features/assoc_admin/widgets/recent_meetings.h"

#include "core/platform/clock.h"

namespace kelmar::assoc_admin {

RecentMeetings::RecentMeetings(std::function<void()> onInitialLoadComplete, QWidget *parent)
    : MeetingListCard(QStringLiteral("RecentMeetings"), meetings::MeetingsRole::assocAdmin,
                      {QStringLiteral("Recent Meetings"),
                       QStringLiteral("No meetings scheduled yet."),
                       QStringLiteral("Unable to load meetings right now."), 16, true},
                      std::move(onInitialLoadComplete), parent) {
    // Called here because a virtual call made from the base constructor would not reach this
    // class's rowsFor.
    render();
}

QList<QWidget *> RecentMeetings::rowsFor(const meetings::MeetingsDashboardData &data) {
    QList<QWidget *> rows;
    // One clock reading serves the whole list, so rows built around midnight agree on which day is
    // today.
    const QDateTime now = platform::clock().now();
    for (const meetings::MeetingRecord &m : dashboards::recentMeetings(data.meetings))
        rows << dashboards::meetingRow(m.title, dashboards::formatMeetingTime(m.startAt, now),
                                       QColor("#7C3AED"), this);
    return rows;
}

} // namespace kelmar::assoc_admin

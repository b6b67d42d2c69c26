/*
 * Turns the meetings dashboard's data into the rows of the member's events card; the constructor
 * hands the base its texts, and rowsFor makes one row for each event item of the signed-in user.
 */
#include "features/member/widgets/my_events.h"

#include "core/services/service_support.h"

namespace kelmar::member {

MyEvents::MyEvents(std::function<void()> onInitialLoadComplete, QWidget *parent)
    : MeetingListCard(QStringLiteral("MyEvents"), meetings::MeetingsRole::member,
                      {QStringLiteral("My Events"), QStringLiteral("No events concern you yet."),
                       QStringLiteral("Unable to load your events right now."), 16, false},
                      std::move(onInitialLoadComplete), parent) {
    // A virtual call made while the base is still under construction would not reach the rowsFor
    // below, so the first render is started here.
    render();
}

QList<QWidget *> MyEvents::rowsFor(const meetings::MeetingsDashboardData &data) {
    QList<QWidget *> rows;
    const QString user = service_support::signedInUserId(nullptr).value_or(QString());
    // The second text is HTML, so the date is escaped before it joins the markup. arg runs on the
    // literal alone, before the two are joined, so a percent sign in the date is not taken for a
    // placeholder.
    for (const dashboards::MemberEventItem &item : dashboards::memberEvents(data.meetings, user))
        rows << dashboards::meetingRow(item.title,
                                       item.dateLabel.toHtmlEscaped() +
                                           QStringLiteral(" • <span style=\"color:%1\">%2</span>")
                                               .arg(item.color.name(), item.statusLabel),
                                       item.color, this);
    return rows;
}

} // namespace kelmar::member

// The member's summary: the next meeting the member is invited to, the invitations still waiting
// for an answer (with a countdown to the first, or the shares of the member's answers when none
// waits), the member's outstanding dues, and the live-meeting card. Derived on every draw from
// the member's meetings and finance data, redrawn every second so that times stay current.
//
// Object names used by tests: "memberSummaryCard_<n>" (1 to 3) with "memberSummaryValue" or
// "memberSummaryLoading", "memberSummarySubtitle", "rsvpCountdownBox" holding
// "rsvpCountdownCaption" and "rsvpCountdown".
#pragma once

#include "core/providers/subscription.h"
#include "features/dashboards/card_first_load.h"
#include "features/meetings/models/meeting_record.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;

namespace kelmar::member {

struct MemberMeetingFigures {
    std::optional<meetings::MeetingRecord> nextEvent;
    QList<meetings::MeetingRecord> awaiting; // by start, earliest first
    double goingShare = 0, maybeShare = 0, notAttendingShare = 0;
};
MemberMeetingFigures memberMeetingFigures(const QList<meetings::MeetingRecord> &meetings,
                                          const QString &userId, const QDateTime &now);
// Time left until `start`: "00:00:00" to "23:59:59", "2d 01:02:03" from a day on, or "Locked"
// once the start has passed.
QString rsvpCountdownText(const QDateTime &start, const QDateTime &now);

class SummaryCards final : public QWidget {
    Q_OBJECT
public:
    explicit SummaryCards(std::function<void()> onInitialLoadComplete, QWidget *parent = nullptr);
    ~SummaryCards() override;

    // The value text of card `n` (1 to 3), as drawn.
    QString valueText(int n) const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    dashboards::FirstLoadReport m_report;
    core::Subscription m_meetingsWatch, m_financeWatch;
    QGridLayout *m_grid = nullptr;
    QString m_values[3];
    bool m_narrow = false;
};

} // namespace kelmar::member

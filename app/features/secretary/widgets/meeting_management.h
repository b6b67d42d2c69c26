// The secretary's "Upcoming Meetings": the three draft, upcoming or live meetings that start
// last, each a tile with its start, participants, status and a menu to edit it, remind those who
// have not answered, or cancel it after a confirmation; and "Schedule Meeting".
//
// Object names used by tests: "meetingTile" (with "meetingTileDetail", "meetingTileStatus",
// "meetingTileMenu"), "scheduleMeeting", "cancelMeetingDialog" with "keepMeetingButton" and
// "confirmCancelButton", snack bars "meetingActionSnack" and "meetingActionErrorSnack".
#pragma once

#include "features/dashboards/meeting_cards.h"
#include "features/meetings/models/meeting_record.h"

#include <QFrame>

#include <qcoro/qcorotask.h>

namespace kelmar::secretary {

// "Planning" for a draft, "Upcoming", "Scheduled" for a live one, "Completed", "Cancelled".
std::pair<QString, QColor> meetingStatusPill(meetings::MeetingStatus status);

class MeetingTile final : public QFrame {
    Q_OBJECT
public:
    explicit MeetingTile(meetings::MeetingRecord meeting, QWidget *parent = nullptr);
    const meetings::MeetingRecord &meeting() const { return m_meeting; }

    // The menu's entries.
    QCoro::Task<> edit();
    QCoro::Task<> remind();
    QCoro::Task<> cancel();

private:
    meetings::MeetingRecord m_meeting;
};

class MeetingManagement final : public dashboards::MeetingListCard {
    Q_OBJECT
public:
    explicit MeetingManagement(std::function<void()> onInitialLoadComplete,
                               QWidget *parent = nullptr);

protected:
    QList<QWidget *> rowsFor(const meetings::MeetingsDashboardData &data) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> _openCreatePage();
    void placeScheduleButton();
    QWidget *m_schedule = nullptr;
};

} // namespace kelmar::secretary

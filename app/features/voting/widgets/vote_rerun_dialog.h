// Scheduling a rerun of a vote: a dialog that picks a fresh voting window (start and end,
// local date-times) and the call that reopens the vote in it. Used from a vote's details and
// results pages.
//
// Object names: "voteRerunDialog" with "voteRerunStart", "voteRerunEnd", "voteRerunCancel" and
// "voteRerunSchedule"; the time step of a pick is "voteRerunTimeDialog" with
// "voteRerunTimePicker", "voteRerunTimeCancel" and "voteRerunTimeOk" (the day step is the shared
// date picker).
#pragma once

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QWidget;

namespace kelmar::voting {

struct RerunWindow {
    QDateTime start;
    QDateTime end;

    // An hour from `now`, two hours long.
    static RerunWindow startingFrom(const QDateTime &now);
    // A new start pushes an end that is no longer after it to two hours past the start.
    void pickStart(const QDateTime &value);
    // A new end is taken as it is; scheduling waits until it is after the start.
    void pickEnd(const QDateTime &value);
    bool canSchedule() const { return end > start; }
};

// A day from 24 hours ago to ten years ahead, then a time of day; the local date-time of that
// day at that hour and minute, or none when either step is dismissed or `context` goes.
QCoro::Task<std::optional<QDateTime>> pickRerunDateTime(QWidget *context, QDateTime initial);

// The dialog; the window on "Schedule", none on "Cancel" or dismissal.
QCoro::Task<std::optional<RerunWindow>> showRerunDialog(QWidget *context);

// The dialog, then the rerun through the voting service. On success `onScheduled` runs (also
// when `context` has gone meanwhile) and, while `context` is shown, "Rerun scheduled
// successfully."; on failure, while it is shown, the red "Unable to schedule rerun. " bar.
QCoro::Task<> scheduleVoteRerun(QWidget *context, QString voteId,
                                std::function<void()> onScheduled);

} // namespace kelmar::voting

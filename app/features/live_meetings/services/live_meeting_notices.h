// The two links between live meetings and the rest of the system: the hand-over of live
// participation to the attendance of the linked meeting, and one in-app notice per user.
#pragma once

#include "features/live_meetings/models/live_meeting_records.h"

#include <QJsonObject>
#include <QSet>

#include <qcoro/qcorotask.h>

namespace kelmar {
class NotificationService;
namespace core {
class BackendClient;
}
namespace meetings {
enum class AttendanceStatus;
}

namespace live_meetings {

// Writes one attendance row of the linked meeting per live participant who is also one of its
// participants, marked by the acting user. The server derives the status and arrival from the
// live participant rows it keeps; what this sends is the hand-over itself. Errors pass through.
class LiveMeetingAttendanceBridge {
public:
    explicit LiveMeetingAttendanceBridge(core::BackendClient *client = nullptr);

    QCoro::Task<> syncAttendance(LiveMeetingAccessContext context, LiveMeetingRecord meeting,
                                 QList<LiveMeetingParticipant> participants) const;
    static meetings::AttendanceStatus
    _attendanceStatusForParticipant(const LiveMeetingRecord &meeting,
                                    const LiveMeetingParticipant &participant);

private:
    core::BackendClient *m_client;
};

// One "meeting_update" notice per distinct non-blank recipient, each carrying the scope
// "live_meetings"; a lost notice never fails the caller.
class LiveMeetingNotificationService {
public:
    explicit LiveMeetingNotificationService(NotificationService *notifications = nullptr);

    QCoro::Task<> notifyUsers(QString actionUrl, LiveMeetingAccessContext context, QJsonObject data,
                              QString message, QString title, QStringList recipients) const;

private:
    NotificationService *m_notifications;
};

} // namespace live_meetings
} // namespace kelmar

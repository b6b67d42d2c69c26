// What the meetings pages and the dashboards' meeting cards load at once: the association's
// meetings with their lists, a few venues and the association's name.
#pragma once

#include "features/meetings/models/meeting_record.h"

namespace kelmar::meetings {

struct MeetingsDashboardData {
    QList<MeetingRecord> meetings; // by start, earliest first
    QStringList venues;            // up to six, distinct
    QString associationName = QStringLiteral("Association");
    QString viewerUserId;  // the signed-in user, for their own invitations
    QString associationId; // empty without an association context

    // Upcoming and live meetings.
    QList<MeetingRecord> upcomingMeetings() const;
    // The mean attendance rate of the completed and live meetings; 0 when there are none.
    double attendanceRate() const;
    // The viewer's participant row of a meeting, if invited.
    const MeetingParticipant *invitationOf(const MeetingRecord &meeting) const;
};

} // namespace kelmar::meetings

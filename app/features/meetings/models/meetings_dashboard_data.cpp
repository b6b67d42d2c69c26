/*
 * Picks out of the loaded meetings what the dashboards show, computed afresh on each call.
 */
#include "features/meetings/models/meetings_dashboard_data.h"

namespace kelmar::meetings {

QList<MeetingRecord> MeetingsDashboardData::upcomingMeetings() const {
    QList<MeetingRecord> list;
    for (const MeetingRecord &m : meetings) {
        if (m.status == MeetingStatus::upcoming || m.status == MeetingStatus::live)
            list << m;
    }
    return list;
}

double MeetingsDashboardData::attendanceRate() const {
    double sum = 0;
    int counted = 0;
    for (const MeetingRecord &m : meetings) {
        if (m.status == MeetingStatus::completed || m.status == MeetingStatus::live) {
            // Meetings weigh the same whatever their size: 1 of 1 and 0 of 3 give (1 + 0) / 2 =
            // 0.5.
            sum += m.attendanceRate();
            ++counted;
        }
    }
    return counted == 0 ? 0 : sum / counted;
}

const MeetingParticipant *MeetingsDashboardData::invitationOf(const MeetingRecord &meeting) const {
    // Otherwise an empty viewer id would match a participant without a user id.
    if (viewerUserId.isEmpty())
        return nullptr;
    for (const MeetingParticipant &p : meeting.participants) {
        if (p.userId == viewerUserId)
            return &p;
    }
    return nullptr;
}

} // namespace kelmar::meetings

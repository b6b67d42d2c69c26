/*
 * Writes meeting, participant, RSVP and attendance rows straight into the database through
 * adminSql. The functions chain by id: createMeeting returns the meeting id that inviteToMeeting
 * takes, and inviteToMeeting returns the participant id that markAttendance takes. A refused
 * statement marks the running test as failed but does not stop it.
 */
#include "test_meetings.h"

#include "admin_sql.h"

#include <gtest/gtest.h>

namespace kelmar::test {

QString createMeeting(const QString &associationId, const QString &status, const QString &starts,
                      const QString &length, const QString &title, const QString &venue) {
    // The end is computed as start plus length from the same now(), so "2 days" and "2 hours" give
    // a meeting that begins in two days and lasts two hours.
    const SqlResult r = adminSql(
        "insert into public.meetings (association_id, title, status, start_at, end_at, timezone, "
        "  venue_name) values ($1, nullif($2, ''), $3, now() + $4::interval, "
        "  now() + $4::interval + $5::interval, 'UTC', nullif($6, '')) returning id",
        {associationId.toUtf8(), title.toUtf8(), status.toUtf8(), starts.toUtf8(), length.toUtf8(),
         venue.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

QString inviteToMeeting(const QString &associationId, const QString &meetingId,
                        const QString &userId, const QString &rsvp) {
    // One statement inserts both rows, so a refused RSVP leaves no participant behind. The RSVP
    // takes its ids from what the first insert returned.
    const SqlResult r = adminSql(
        "with p as (insert into public.meeting_participants (association_id, meeting_id, "
        "  user_id, display_name) values ($1, $2, $3, 'Invitee') "
        "  returning id, association_id, meeting_id) "
        "insert into public.meeting_rsvp (association_id, meeting_id, participant_id, status) "
        "select association_id, meeting_id, id, $4 from p returning participant_id",
        {associationId.toUtf8(), meetingId.toUtf8(), userId.toUtf8(), rsvp.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

void markAttendance(const QString &associationId, const QString &meetingId,
                    const QString &participantId, const QString &status) {
    const SqlResult r = adminSql(
        "insert into public.meeting_attendance (association_id, meeting_id, "
        "participant_id, status) values ($1, $2, $3, $4)",
        {associationId.toUtf8(), meetingId.toUtf8(), participantId.toUtf8(), status.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
}

} // namespace kelmar::test

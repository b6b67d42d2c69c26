// Meeting rows for tests, made through the superuser connection (set-up only) in an association
// the test created.
#pragma once

#include <QString>

namespace kelmar::test {

// A meeting in zone UTC starting `starts` from now and lasting `length` (SQL intervals); an empty
// title or venue is none. Returns its id.
QString createMeeting(const QString &associationId,
                      const QString &status = QStringLiteral("upcoming"),
                      const QString &starts = QStringLiteral("2 days"),
                      const QString &length = QStringLiteral("2 hours"),
                      const QString &title = QStringLiteral("Committee meeting"),
                      const QString &venue = {});
// A participant row for `userId` with its RSVP; returns the participant id.
QString inviteToMeeting(const QString &associationId, const QString &meetingId,
                        const QString &userId, const QString &rsvp = QStringLiteral("pending"));
void markAttendance(const QString &associationId, const QString &meetingId,
                    const QString &participantId, const QString &status);

} // namespace kelmar::test

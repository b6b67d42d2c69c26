/*
 * Carries live-meeting results outwards, to the attendance rows of a linked meeting and to users
 * as notices. The attendance side maps live participants to the linked meeting's own participants
 * by user id, derives a status for each and then updates or inserts one row at a time. The notice
 * side cleans the recipient list first and then awaits one notice per remaining user. Neither
 * keeps state between calls beyond the client or writer it was given.
 */
#include "features/live_meetings/services/live_meeting_notices.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/services/notification_service.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "features/meetings/models/meetings_types.h"

#include <QHash>

namespace kelmar::live_meetings {

using meetings::AttendanceStatus;

LiveMeetingAttendanceBridge::LiveMeetingAttendanceBridge(core::BackendClient *client)
    : m_client(client) {}

// The order of the tests matters: someone who joined and was later removed is absent, not present,
// because the removal is looked at before the join time. Having left does not count against a
// participant, since only joinedAt is read after that.
AttendanceStatus
LiveMeetingAttendanceBridge::_attendanceStatusForParticipant(const LiveMeetingRecord &meeting,
                                                             const LiveMeetingParticipant &p) {
    if (p.status == LiveMeetingParticipantStatus::removed ||
        p.status == LiveMeetingParticipantStatus::rejected)
        return AttendanceStatus::absent;
    if (!p.joinedAt)
        return AttendanceStatus::pending;
    // Ten minutes of grace, with the limit itself still on time: for a 10:00:00 start, joining at
    // 10:10:00 is present and at 10:10:01 is late.
    if (*p.joinedAt > meeting.scheduledStart.addSecs(600))
        return AttendanceStatus::late;
    return AttendanceStatus::present;
}

QCoro::Task<>
LiveMeetingAttendanceBridge::syncAttendance(LiveMeetingAccessContext context,
                                            LiveMeetingRecord meeting,
                                            QList<LiveMeetingParticipant> participants) const {
    // Both conditions are needed: the link is dereferenced right below, and a meeting without
    // tracking must leave the attendance table alone.
    if (!meeting.attendanceTrackingEnabled || !meeting.linkedMeetingId)
        co_return;
    core::BackendClient &backend = service_support::resolveClient(m_client);
    const QString linked = *meeting.linkedMeetingId;
    core::PostgrestQuery read = backend.from(QStringLiteral("meeting_participants"));
    read.select(QStringLiteral("id, user_id"))
        .eq(QStringLiteral("association_id"), context.associationId)
        .eq(QStringLiteral("meeting_id"), linked);
    const QJsonArray rows = co_await read.rows();
    // Maps a user id to that user's participant id in the linked meeting, because attendance rows
    // are keyed by participant and live rows by user. If a user appeared twice, the later row
    // would win.
    QHash<QString, QString> participantOfUser;
    for (const QJsonValue &v : rows) {
        const QJsonObject row = v.toObject();
        participantOfUser.insert(reading::text(row.value(QStringLiteral("user_id"))),
                                 reading::text(row.value(QStringLiteral("id"))));
    }
    for (const LiveMeetingParticipant &p : participants) {
        const QString participantId = participantOfUser.value(p.userId);
        // Someone in the live room who is not a participant of the linked meeting has no id to
        // mark, so no attendance is written for them.
        if (participantId.isEmpty())
            continue;
        const AttendanceStatus status = _attendanceStatusForParticipant(meeting, p);
        core::PostgrestQuery find = backend.from(QStringLiteral("meeting_attendance"));
        find.select(QStringLiteral("id"))
            .eq(QStringLiteral("association_id"), context.associationId)
            .eq(QStringLiteral("meeting_id"), linked)
            .eq(QStringLiteral("participant_id"), participantId);
        // Looked up first so that a repeated hand-over, such as one on each leave and one at the
        // end, refreshes the same row instead of adding another.
        const std::optional<QJsonObject> existing = co_await find.maybeSingle();
        QJsonValue arrived = QJsonValue::Null;
        // Pending and absent rows keep a null arrival, even for a removed participant who did
        // join. A join time that was read with an offset is sent as UTC; one without is sent as
        // local text, so its clock time is not shifted.
        if ((status == AttendanceStatus::present || status == AttendanceStatus::late) && p.joinedAt)
            arrived = p.joinedAtHadOffset ? p.joinedAt->toUTC().toString(Qt::ISODateWithMs)
                                          : localTimestampText(*p.joinedAt);
        const QJsonObject values{{QStringLiteral("meeting_id"), linked},
                                 {QStringLiteral("association_id"), context.associationId},
                                 {QStringLiteral("participant_id"), participantId},
                                 {QStringLiteral("status"), meetings::attendanceName(status)},
                                 {QStringLiteral("arrived_at"), arrived},
                                 {QStringLiteral("marked_by"), context.userId},
                                 {QStringLiteral("updated_at"), nowTimestampText()}};
        core::PostgrestQuery write = backend.from(QStringLiteral("meeting_attendance"));
        if (existing)
            write.update(values).eq(QStringLiteral("id"),
                                    existing->value(QStringLiteral("id")).toString());
        else
            write.insert(values);
        // Rows are written one by one without a transaction, so an error here leaves the earlier
        // participants updated and the later ones untouched; running the hand-over again covers
        // both.
        co_await write.execute();
    }
}

LiveMeetingNotificationService::LiveMeetingNotificationService(NotificationService *notifications)
    : m_notifications(notifications) {}

// Recipients are cleaned before anything is sent, so a list of " u1", "u1" and "" leads to a
// single notice for u1, and a list with only blanks sends nothing.
QCoro::Task<> LiveMeetingNotificationService::notifyUsers(QString actionUrl,
                                                          LiveMeetingAccessContext context,
                                                          QJsonObject data, QString message,
                                                          QString title,
                                                          QStringList recipients) const {
    NotificationService &writer =
        m_notifications ? *m_notifications : NotificationService::instance();
    QStringList kept;
    for (const QString &id : recipients) {
        const QString trimmed = id.trimmed();
        if (!trimmed.isEmpty() && !kept.contains(trimmed))
            kept << trimmed;
    }
    QJsonObject payload{{QStringLiteral("scope"), QStringLiteral("live_meetings")}};
    // The caller's entries are laid over the scope, so a "scope" key in data would replace the
    // value set above.
    for (auto it = data.begin(); it != data.end(); ++it)
        payload.insert(it.key(), it.value());
    for (const QString &recipient : kept) {
        const std::optional<QJsonObject> notice = payload;
        const std::optional<QString> url = actionUrl;
        auto createNotificationTask = writer.createNotification(
            QStringLiteral("meeting"), context.associationId, notice, message, title,
            QStringLiteral("meeting_update"), recipient, url);
        // Each notice is awaited before the next is created, so they go out in the order in which
        // recipients first appear.
        co_await createNotificationTask;
    }
}

} // namespace kelmar::live_meetings

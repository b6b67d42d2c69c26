/*
 * Turns JSON rows of live meetings, participants, waiting participants and chat messages into
 * plain records. The small readers in `reading` do the tolerant part: a missing, null or wrongly
 * typed field gives a fallback or an empty optional instead of an error. The fromMap functions
 * choose the key and the fallback for their fields and hand status, role and similar words to
 * parsers. Nothing is kept between calls except constant lookup data.
 */
#include "features/live_meetings/models/live_meeting_records.h"

#include "core/platform/clock.h"
#include "core/services/time_stamps.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace kelmar::live_meetings {

// Compares after trimming and lower-casing, so " Treasurer " counts as a host role. An empty or
// unlisted slug does not.
bool isHostRole(const QString &roleSlug) {
    static const QStringList hosts{QStringLiteral("assoc_admin"), QStringLiteral("chairperson"),
                                   QStringLiteral("president"), QStringLiteral("secretary"),
                                   QStringLiteral("treasurer")};
    return hosts.contains(roleSlug.trimmed().toLower());
}

namespace reading {

namespace {
// Gives the text of a string, number or boolean, so that an id sent as a number still reads as
// text. Null, a missing field, an array and an object give an empty string, which the callers
// treat as absent.
QString textForm(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers go through an integer, because the default number format keeps six digits:
        // 1234567 would come out as "1.23457e+06". The bound keeps the cast well inside the 64-bit
        // range. A fraction such as 2.5 takes the line below.
        if (std::floor(d) == d && std::abs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}
} // namespace

// Text of blanks alone counts as missing and gives the fallback, which is returned as it stands,
// without trimming.
QString text(const QJsonValue &value, const QString &fallback) {
    const QString t = textForm(value).trimmed();
    return t.isEmpty() ? fallback : t;
}

// Like text, but keeps "absent" apart from a value: the result is either empty or holds at least
// one visible character.
std::optional<QString> optionalText(const QJsonValue &value) {
    const QString t = textForm(value).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

// Blank or missing input ends here as an empty optional; the rest is left to parseTimestamp.
std::optional<QDateTime> time(const QJsonValue &value) {
    const QString t = textForm(value).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return parseTimestamp(t);
}

// Numbers are cut towards zero, so 59.9 gives 59 and -1.5 gives -1. Strings must be a complete
// decimal integer that fits an int: "45" is read, while "45.5", "45 min" and an empty string give
// the fallback, as do null and booleans.
int wholeNumber(const QJsonValue &value, int fallback) {
    if (value.isDouble())
        return static_cast<int>(std::trunc(value.toDouble()));
    if (value.isString()) {
        bool ok = false;
        const int n = value.toString().trimmed().toInt(&ok, 10);
        return ok ? n : fallback;
    }
    return fallback;
}

// For settings that default to on. Only a JSON false turns them off; a missing field, null, 0 or
// the string "false" leaves them on.
bool onUnlessFalse(const QJsonValue &value) {
    return !(value.isBool() && !value.toBool());
}

// The counterpart for settings that default to off: only a JSON true turns them on, not 1 or the
// string "true".
bool onlyIfTrue(const QJsonValue &value) {
    return value.isBool() && value.toBool();
}

// Blank parts are left out before joining, so a lone last name gets no leading space. The fallback
// is used when both parts are blank.
QString joinName(const QJsonValue &first, const QJsonValue &last, const QString &fallback) {
    QStringList parts;
    for (const QJsonValue &v : {first, last}) {
        const QString t = textForm(v).trimmed();
        if (!t.isEmpty())
            parts << t;
    }
    const QString joined = parts.join(QLatin1Char(' '));
    return joined.isEmpty() ? fallback : joined;
}

} // namespace reading

using namespace reading;

namespace {
// A stamp with a "Z" or a numeric offset after its time part.
bool carriesOffset(const QJsonValue &value) {
    // Accepts "Z", "+02", "+0230" and "+02:30" at the end, in either letter case for the "Z".
    static const QRegularExpression offset(QStringLiteral("(Z|[+-]\\d\\d(:?\\d\\d)?)$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString t = value.toString().trimmed();
    const int timeAt = t.indexOf(QRegularExpression(QStringLiteral("[T ]")));
    // Only the part after the separator is matched. Otherwise the day at the end of a bare date,
    // such as "-01", would pass for an offset.
    return timeAt > 0 && offset.match(t.mid(timeAt + 1)).hasMatch();
}

// Prefers the joined user's first and last name, then the row's own `user_name`, then
// "Participant". A row without a `user` object reads as an empty object and so reaches the
// fallbacks.
QString personName(const QJsonObject &row) {
    const QJsonObject user = row.value(QStringLiteral("user")).toObject();
    const QString fallback =
        text(row.value(QStringLiteral("user_name")), QStringLiteral("Participant"));
    return joinName(user.value(QStringLiteral("first_name")),
                    user.value(QStringLiteral("last_name")), fallback);
}
} // namespace

// Builds the meeting from its row plus the count and lists that the caller has gathered
// separately; those are stored unchanged and not checked against the row.
LiveMeetingRecord LiveMeetingRecord::fromMap(const QJsonObject &row, int activeParticipantCount,
                                             const QStringList &audienceRoles,
                                             const QStringList &cohostIds,
                                             const QStringList &selectedMemberIds) {
    LiveMeetingRecord r;
    r.id = text(row.value(QStringLiteral("id")));
    r.linkedMeetingId = optionalText(row.value(QStringLiteral("linked_meeting_id")));
    r.title = text(row.value(QStringLiteral("title")));
    r.description = text(row.value(QStringLiteral("description")));
    // A meeting without a start time is given the current time of the platform clock, whereas the
    // actual start and end stay empty when absent.
    r.scheduledStart =
        time(row.value(QStringLiteral("scheduled_start"))).value_or(platform::clock().now());
    r.actualStartedAt = time(row.value(QStringLiteral("actual_started_at")));
    r.actualEndedAt = time(row.value(QStringLiteral("actual_ended_at")));
    r.expectedDurationMinutes =
        wholeNumber(row.value(QStringLiteral("expected_duration_minutes")), 60);
    r.status = parseLiveMeetingStatus(row.value(QStringLiteral("status")).toString());
    r.hostId = text(row.value(QStringLiteral("host_id")));
    const QJsonObject hostUser = row.value(QStringLiteral("host_user")).toObject();
    // The order is the reverse of personName: the row's `host_name` wins, and the joined user's
    // names are used only when it is blank.
    r.hostName =
        text(row.value(QStringLiteral("host_name")),
             joinName(hostUser.value(QStringLiteral("first_name")),
                      hostUser.value(QStringLiteral("last_name")), QStringLiteral("Host")));
    r.hostRoleSlug = text(hostUser.value(QStringLiteral("role_slug")));
    r.provider = parseLiveMeetingProvider(row.value(QStringLiteral("provider")).toString());
    r.providerRoomId = text(row.value(QStringLiteral("provider_room_id")));
    r.chatEnabled = onUnlessFalse(row.value(QStringLiteral("chat_enabled")));
    r.waitingRoomEnabled = onlyIfTrue(row.value(QStringLiteral("waiting_room_enabled")));
    r.approvalRequiredToJoin = onlyIfTrue(row.value(QStringLiteral("approval_required_to_join")));
    r.watchOnlyMode = onlyIfTrue(row.value(QStringLiteral("watch_only_mode")));
    r.allowParticipantsToUseMedia =
        onUnlessFalse(row.value(QStringLiteral("allow_participants_to_use_media")));
    r.attendanceTrackingEnabled =
        onUnlessFalse(row.value(QStringLiteral("attendance_tracking_enabled")));
    r.participantPolicy =
        parseLiveMeetingAudiencePolicy(row.value(QStringLiteral("participant_policy")).toString());
    r.locked = onlyIfTrue(row.value(QStringLiteral("locked")));
    r.createdAt = time(row.value(QStringLiteral("created_at")));
    r.cohostIds = cohostIds;
    r.audienceRoles = audienceRoles;
    r.selectedMemberIds = selectedMemberIds;
    r.activeParticipantCount = activeParticipantCount;
    return r;
}

LiveMeetingParticipant LiveMeetingParticipant::fromMap(const QJsonObject &row) {
    LiveMeetingParticipant p;
    p.id = text(row.value(QStringLiteral("id")));
    p.userId = text(row.value(QStringLiteral("user_id")));
    p.displayName = personName(row);
    p.role = parseLiveMeetingParticipantRole(row.value(QStringLiteral("role")).toString());
    p.status = parseLiveMeetingParticipantStatus(row.value(QStringLiteral("status")).toString());
    p.cameraEnabled = onlyIfTrue(row.value(QStringLiteral("camera_enabled")));
    // The two devices differ when their fields are missing: the microphone then counts as on, the
    // camera as off.
    p.micEnabled = onUnlessFalse(row.value(QStringLiteral("mic_enabled")));
    p.mutedByHost = onlyIfTrue(row.value(QStringLiteral("muted_by_host")));
    p.raisedHand = onlyIfTrue(row.value(QStringLiteral("raised_hand")));
    p.connectionState =
        parseLiveMeetingConnectionState(row.value(QStringLiteral("connection_state")).toString());
    p.joinedAt = time(row.value(QStringLiteral("joined_at")));
    // Tested on the raw stamp, since it is about how the time was written. It stays false when no
    // join time was read.
    p.joinedAtHadOffset = p.joinedAt && carriesOffset(row.value(QStringLiteral("joined_at")));
    p.totalWatchSeconds = wholeNumber(row.value(QStringLiteral("total_watch_seconds")), 0);
    p.providerParticipantId = text(row.value(QStringLiteral("provider_participant_id")));
    return p;
}

LiveMeetingWaitingParticipant LiveMeetingWaitingParticipant::fromMap(const QJsonObject &row) {
    LiveMeetingWaitingParticipant w;
    const QJsonObject user = row.value(QStringLiteral("user")).toObject();
    w.id = text(row.value(QStringLiteral("id")));
    w.userId = text(row.value(QStringLiteral("user_id")));
    w.displayName = personName(row);
    w.email =
        text(user.value(QStringLiteral("email")), text(row.value(QStringLiteral("user_email"))));
    // Presence decides here, not content: an empty `user_avatar` string means no avatar, and only
    // a missing or null field lets the joined user's `avatar_url` step in.
    const QJsonValue ownAvatar = row.value(QStringLiteral("user_avatar"));
    w.avatarUrl = (ownAvatar.isUndefined() || ownAvatar.isNull())
                      ? optionalText(user.value(QStringLiteral("avatar_url")))
                      : optionalText(ownAvatar);
    w.requestedMode =
        parseLiveMeetingParticipationMode(row.value(QStringLiteral("requested_mode")).toString());
    return w;
}

LiveMeetingChatMessage LiveMeetingChatMessage::fromMap(const QJsonObject &row) {
    // The values fill the record by position, sender name first and message second. A missing
    // message becomes an empty text.
    return {personName(row), text(row.value(QStringLiteral("message")))};
}

} // namespace kelmar::live_meetings

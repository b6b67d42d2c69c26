/*
 * Turns JSON rows of meetings, agenda items, minutes and documents into the records the pages use,
 * and a meeting back into the columns to store. Reading tolerates odd input: a missing or wrongly
 * typed value becomes empty text, zero, an invalid time or the field's default instead of failing
 * the row. Documents are joined to meetings already read, by the id written in their description.
 * The remaining functions work out attendance, search text and open invitations from the records
 * in memory and store nothing.
 */
#include "features/meetings/models/meeting_record.h"

#include "core/services/time_stamps.h"
#include "core/time/zone_table.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace kelmar::meetings {

namespace {

// A value that is not a string reads as empty text: null gives "", and so does the number 42.
QString text(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// A missing or unreadable stamp comes back as an invalid QDateTime, so test isValid() before using
// it.
QDateTime stamp(const QJsonObject &row, const char *key) {
    const std::optional<QDateTime> t = parseTimestamp(text(row, key));
    return t ? *t : QDateTime();
}

// A value that is not an array gives an empty list. Items are trimmed, and blank or non-string
// ones dropped: ["  Approve budget ", "", 5] becomes ["Approve budget"].
QStringList textList(const QJsonValue &value) {
    QStringList list;
    for (const QJsonValue &item : value.toArray()) {
        const QString s = item.isString() ? item.toString().trimmed() : QString();
        if (!s.isEmpty())
            list << s;
    }
    return list;
}

// Blank text is stored as null, so "" and "   " are written alike, while " Hall A " goes out as
// "Hall A".
QJsonValue textOrNull(const QString &s) {
    const QString trimmed = s.trimmed();
    return trimmed.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(trimmed);
}

} // namespace

namespace models {

MeetingMinutes MeetingMinutes::fromJson(const QJsonObject &row) {
    MeetingMinutes m;
    m.id = text(row, "id");
    m.meetingId = text(row, "meeting_id");
    m.summary = text(row, "summary");
    // Blank entries are already dropped here, which lets isEmpty() judge both lists by their size
    // alone.
    m.decisions = textList(row.value(QStringLiteral("decisions")));
    m.actionItems = textList(row.value(QStringLiteral("action_items")));
    m.updatedAt = stamp(row, "updated_at");
    return m;
}

} // namespace models

MeetingAgendaItem MeetingAgendaItem::fromJson(const QJsonObject &row) {
    MeetingAgendaItem item;
    item.id = text(row, "id");
    // Trimmed before the test, so that a title of spaces gets the default too.
    item.title = text(row, "title").trimmed();
    if (item.title.isEmpty())
        item.title = QStringLiteral("Agenda item");
    // toInt() answers 0 for null, text or a fractional number; the same holds for the duration.
    item.position = row.value(QStringLiteral("position")).toInt();
    item.description = text(row, "description");
    item.durationMinutes = row.value(QStringLiteral("duration_minutes")).toInt();
    item.presenterName = text(row, "presenter_name");
    return item;
}

MeetingFile MeetingFile::fromJson(const QJsonObject &row) {
    MeetingFile f;
    f.id = text(row, "id");
    f.title = text(row, "title");
    f.fileName = text(row, "file_name");
    f.filePath = text(row, "file_path");
    // The URL column is read only when the path is empty, so filePath may hold either column's
    // value.
    if (f.filePath.isEmpty())
        f.filePath = text(row, "file_url");
    // Needs fileName to be read already, as it is the second choice before "Document".
    if (f.title.isEmpty())
        f.title = f.fileName.isEmpty() ? QStringLiteral("Document") : f.fileName;
    f.documentType = text(row, "document_type");
    // Read as 64 bits: toInt() would answer 0 for a size beyond the int range, such as 3000000000.
    f.fileSize = row.value(QStringLiteral("file_size")).toInteger();
    f.row = row;
    return f;
}

MeetingRecord MeetingRecord::fromJson(const QJsonObject &row) {
    MeetingRecord m;
    m.id = text(row, "id");
    m.associationId = text(row, "association_id");
    m.title = text(row, "title").trimmed();
    if (m.title.isEmpty())
        m.title = QStringLiteral("Untitled meeting");
    m.category = categoryFromName(text(row, "category"));
    m.description = text(row, "description");
    m.status = statusFromName(text(row, "status"));
    m.venueType = venueTypeFromName(text(row, "venue_type"));
    m.visibility = visibilityFromName(text(row, "visibility"));
    m.priority = priorityFromName(text(row, "priority"));
    // Must be read before the start and end, because both conversions below take the zone.
    m.timezone = text(row, "timezone");
    const QJsonValue start = row.value(QStringLiteral("start_at"));
    const QJsonValue end = row.value(QStringLiteral("end_at"));
    // A start that is not a string goes in as nullopt. When no moment comes back, startAt stays
    // invalid, and toRow() writes it as null.
    if (auto t = zones::_scheduledInstantFromStoredRaw(
            start.isString() ? std::optional(start.toString()) : std::nullopt, m.timezone))
        m.startAt = *t;
    if (auto t = zones::_scheduledInstantFromStoredRaw(
            end.isString() ? std::optional(end.toString()) : std::nullopt, m.timezone))
        m.endAt = *t;
    m.hostName = text(row, "host_name");
    m.hostRoleLabel = text(row, "host_role_label");
    m.venueName = text(row, "venue_name");
    m.location = text(row, "location");
    m.meetingLink = text(row, "meeting_link");
    m.colorStart = text(row, "color_start");
    m.colorEnd = text(row, "color_end");
    // The argument of toBool() applies when the column is missing, null or not a boolean: an
    // answer is then required, and on the next line guests are not allowed.
    m.rsvpRequired = row.value(QStringLiteral("rsvp_required")).toBool(true);
    m.guestsAllowed = row.value(QStringLiteral("guests_allowed")).toBool(false);
    m.weatherNote = text(row, "weather_note");
    m.hostNotes = text(row, "host_notes");
    m.reminderType = reminderFromName(text(row, "reminder_type"));
    m.repeatType = repeatFromName(text(row, "repeat_type"));
    m.createdBy = text(row, "created_by");
    return m;
}

// The column names and stored words must stay those fromJson() reads, or a saved meeting would
// come back with defaults. The id, association, creator and lists are not part of this row.
QJsonObject MeetingRecord::toRow() const {
    // A default QJsonValue is null, so an invalid time keeps its key in the row with a null value
    // instead of being left out.
    const auto moment = [](const QDateTime &t) {
        return t.isValid() ? QJsonValue(zones::storedScheduleText(t)) : QJsonValue();
    };
    return QJsonObject{
        {QStringLiteral("title"), title.trimmed()},
        {QStringLiteral("description"), textOrNull(description)},
        {QStringLiteral("category"), categoryName(category)},
        {QStringLiteral("status"), statusName(status)},
        {QStringLiteral("venue_type"), venueTypeName(venueType)},
        {QStringLiteral("visibility"), visibilityName(visibility)},
        {QStringLiteral("priority"), priorityName(priority)},
        {QStringLiteral("start_at"), moment(startAt)},
        {QStringLiteral("end_at"), moment(endAt)},
        {QStringLiteral("timezone"), timezone},
        {QStringLiteral("host_name"), textOrNull(hostName)},
        {QStringLiteral("host_role_label"), textOrNull(hostRoleLabel)},
        {QStringLiteral("venue_name"), textOrNull(venueName)},
        {QStringLiteral("location"), textOrNull(location)},
        {QStringLiteral("meeting_link"), textOrNull(meetingLink)},
        {QStringLiteral("color_start"), textOrNull(colorStart)},
        {QStringLiteral("color_end"), textOrNull(colorEnd)},
        {QStringLiteral("rsvp_required"), rsvpRequired},
        {QStringLiteral("guests_allowed"), guestsAllowed},
        {QStringLiteral("weather_note"), textOrNull(weatherNote)},
        {QStringLiteral("host_notes"), textOrNull(hostNotes)},
        {QStringLiteral("reminder_type"), reminderName(reminderType)},
        {QStringLiteral("repeat_type"), repeatName(repeatType)},
    };
}

// Absent and pending participants count in the divisor: one present, one late, one absent and one
// pending give 2 / 4 = 0.5.
double MeetingRecord::attendanceRate() const {
    if (participants.isEmpty())
        return 0;
    qsizetype attended = 0;
    for (const MeetingParticipant &p : participants) {
        if (p.attendanceStatus == AttendanceStatus::present ||
            p.attendanceStatus == AttendanceStatus::late)
            ++attended;
    }
    return double(attended) / double(participants.size());
}

// Appends to the files a meeting already has, so a second run with the same rows lists each
// document twice. A document whose tag matches no meeting in the list is passed over.
void attachTaggedFiles(QList<MeetingRecord> &meetings, const QJsonArray &documentRows) {
    // Captures at least one character up to the next closing bracket: "Budget [meeting: m17 ]"
    // yields " m17 ", trimmed below to "m17". Being static, the pattern is built once.
    static const QRegularExpression tag(QStringLiteral(R"(\[meeting:([^\]]+)\])"));
    for (const QJsonValue &v : documentRows) {
        const QJsonObject row = v.toObject();
        const QString type = text(row, "document_type");
        // Only an explicit false drops a document; a missing or null is_active counts as active.
        // An entry that is not an object becomes an empty row and fails the type test.
        if (row.value(QStringLiteral("is_active")) == QJsonValue(false) ||
            (type != QLatin1String("meeting_minutes") && type != QLatin1String("other")))
            continue;
        const QRegularExpressionMatch m = tag.match(text(row, "description"));
        if (!m.hasMatch())
            continue;
        const QString id = m.captured(1).trimmed();
        for (MeetingRecord &meeting : meetings) {
            if (meeting.id == id) {
                meeting.files << MeetingFile::fromJson(row);
                // The first meeting with the id takes the document, so one row is never listed
                // under two meetings.
                break;
            }
        }
    }
}

// The line breaks keep a one-line search term from matching across two fields. The term must be
// lower-cased as well, since the text here is.
QString MeetingRecord::searchText() const {
    QStringList parts{title, venueName, location, hostName};
    for (const MeetingAgendaItem &item : agendaItems)
        parts << item.title;
    return parts.join(QLatin1Char('\n')).toLower();
}

// The start itself still counts: a meeting at 14:00 waits for its answer at 14:00 sharp but not a
// second later, even when its status is live.
bool awaitsAnswer(const MeetingRecord &meeting, const MeetingParticipant &invitation,
                  const QDateTime &now) {
    return invitation.rsvpStatus == RsvpStatus::pending && meeting.startAt >= now &&
           (meeting.status == MeetingStatus::upcoming || meeting.status == MeetingStatus::live);
}

} // namespace kelmar::meetings

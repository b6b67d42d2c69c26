/*
 * Turns backend JSON rows into MessageModel values and produces the short texts and names the chat
 * shows or uploads under. Rows loaded from a conversation, a freshly inserted row and a partial
 * update each have their own entry point, which differ in how they settle the delivery status. The
 * first two share one strict reader that throws MessageRowError on a malformed row, while a merge
 * skips fields it can't use. Time zone offsets are cached in a ClockOffsets that one load passes
 * from row to row, so that neighbouring messages need no new zone lookup.
 */
#include "features/messaging/chat/message_model.h"

#include "core/services/time_stamps.h"
#include "core/time/association_time.h"

#include <QLocale>
#include <QRegularExpression>

namespace kelmar::messaging {

namespace {

// Reads a fixed-width decimal field, or gives -1 at the first character outside 0-9. The caller
// must make sure that at + count stays within the text.
int digits(const QString &t, qsizetype at, int count) {
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = t[at + i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        v = v * 10 + (c.unicode() - '0');
    }
    return v;
}

// The backend's own form ("2026-01-05T10:00:00.123456+00:00", "...Z"), read without the
// general parser: a conversation is read whole, thousands of rows at a time. Anything else goes
// to the general parser.
std::optional<QDateTime> readTimestamp(const QString &t, ClockOffsets &offsets) {
    // Twenty characters are the seconds form plus at least one for the zone, so the fixed
    // positions read below all exist.
    if (t.size() >= 20 && t[4] == QLatin1Char('-') && t[7] == QLatin1Char('-') &&
        (t[10] == QLatin1Char('T') || t[10] == QLatin1Char(' ')) && t[13] == QLatin1Char(':') &&
        t[16] == QLatin1Char(':')) {
        const int y = digits(t, 0, 4), mo = digits(t, 5, 2), d = digits(t, 8, 2);
        const int h = digits(t, 11, 2), mi = digits(t, 14, 2), sec = digits(t, 17, 2);
        qsizetype i = 19;
        int ms = 0;
        if (i < t.size() && t[i] == QLatin1Char('.')) {
            // The first fraction digit is worth 100 ms, then 10, then 1, after which the scale is
            // 0 and further digits add nothing: ".123456" gives 123 ms.
            int scale = 100;
            for (++i; i < t.size() && t[i].isDigit(); ++i) {
                ms += (t[i].unicode() - '0') * scale;
                scale /= 10;
            }
        }
        // -1 means that no zone was recognised. It can't clash with a real offset, since those are
        // built from whole minutes and so are multiples of 60 seconds.
        int offset = -1;
        const qsizetype rest = t.size() - i;
        if (rest == 1 && (t[i] == QLatin1Char('Z') || t[i] == QLatin1Char('z'))) {
            offset = 0;
        } else if ((rest == 3 || rest == 6) &&
                   (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
            // "+05:30" gives 5 * 3600 + 30 * 60 = 19800 seconds, and "-05:30" the same negated.
            // The short form "+05" has no minutes and counts them as 0.
            const int oh = digits(t, i + 1, 2);
            const int om = rest == 6 && t[i + 3] == QLatin1Char(':') ? digits(t, i + 4, 2) : 0;
            if (oh >= 0 && om >= 0)
                offset = (oh * 3600 + om * 60) * (t[i] == QLatin1Char('-') ? -1 : 1);
        }
        const QDate date(y, mo, d);
        const QTime time(h, mi, sec, ms);
        // A field that failed to read is -1, which makes the date or time invalid. The year needs
        // its own test because QDate accepts negative years.
        if (offset != -1 && y >= 0 && date.isValid() && time.isValid())
            return offsets.local(QDateTime(date, time, Qt::OffsetFromUTC, offset));
    }
    return parseTimestamp(t);
}

// A missing key yields an undefined value, which is no string, so it throws just as a null or a
// number does. An empty string is accepted.
QString requiredText(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (!v.isString())
        throw MessageRowError(std::string("message row: ") + key + " must be text");
    return v.toString();
}

// Missing and null both mean "not set"; a value of another type is an error rather than an absent
// one.
std::optional<QString> optionalText(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw MessageRowError(std::string("message row: ") + key + " must be text");
    return v.toString();
}

std::optional<int> optionalInt(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    // JSON numbers arrive as doubles, so wholeness is tested by a round trip through qint64: 12.0
    // comes back equal, 12.5 comes back as 12 and throws.
    if (!v.isDouble() || v.toDouble() != double(qint64(v.toDouble())))
        throw MessageRowError(std::string("message row: ") + key + " must be a whole number");
    return int(v.toDouble());
}

// Fills everything but the status, which each caller sets by its own rule. Ids, text and time are
// mandatory; an unknown or missing type falls back to text and a missing is_read to false.
MessageModel readRow(const QJsonObject &row, ClockOffsets &offsets) {
    MessageModel m;
    m.id = requiredText(row, "id");
    m.senderId = requiredText(row, "sender_id");
    m.receiverId = requiredText(row, "receiver_id");
    m.text = requiredText(row, "message");
    const std::optional<QDateTime> at = readTimestamp(requiredText(row, "created_at"), offsets);
    if (!at)
        throw MessageRowError("message row: created_at is not a time");
    m.createdAt = *at;
    m.type = messageTypeFromText(row.value(QLatin1String("type")).toString());
    m.isRead = row.value(QLatin1String("is_read")).toBool(false);
    m.mediaUrl = optionalText(row, "media_url");
    m.fileName = optionalText(row, "file_name");
    m.duration = optionalInt(row, "duration");
    return m;
}

QDate dayOf(const QDateTime &t) {
    return core::AssociationTime::day(t);
}

// Only an own message the other side hasn't read stays at "sent". Received messages count as
// "read" here whatever their is_read flag says.
MessageModel loadedRow(const QJsonObject &row, const QString &currentUserId,
                       ClockOffsets &offsets) {
    MessageModel m = readRow(row, offsets);
    m.status = m.senderId == currentUserId && !m.isRead ? MessageStatus::sent : MessageStatus::read;
    return m;
}

} // namespace

// Gives the zone's offset from UTC in seconds at a moment, remembering the last six-hour window in
// which it was constant. Messages close in time mostly hit that window and skip the zone
// conversion.
int ClockOffsets::at(qint64 utcSecs) {
    if (utcSecs >= m_from && utcSecs < m_to)
        return m_offset;
    constexpr qint64 window = 6 * 3600;
    // Rounds down to a window start, also before 1970, where % gives a negative remainder: for -1
    // the inner sum is 21599, so the window starts at -21600.
    const qint64 from = utcSecs - ((utcSecs % window) + window) % window;
    // The offset is the gap between the UTC moment and the zone's wall clock read as if it were
    // UTC: 10:00 shown as 12:00 gives 7200.
    auto offsetAt = [this](qint64 secs) {
        const QDateTime moment = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
        return int(moment.secsTo(zones::wallClockInZone(moment, m_zone).toUtcFields()));
    };
    const int first = offsetAt(from);
    // The same offset at both ends: no change of offset in between (zones change twice a year).
    if (offsetAt(from + window - 1) != first)
        return offsetAt(utcSecs);
    // Reached only when both ends agree. A window containing a change is answered for the exact
    // second and not stored, so the previously cached window stays valid.
    m_from = from;
    m_to = from + window;
    m_offset = first;
    return first;
}

QDateTime ClockOffsets::local(const QDateTime &t) {
    return t.toOffsetFromUtc(at(t.toSecsSinceEpoch()));
}

QDate ClockOffsets::dayOf(const QDateTime &t) {
    return local(t).date();
}

MessageModel MessageModel::fromLoadedRow(const QJsonObject &row, const QString &currentUserId) {
    ClockOffsets offsets;
    return loadedRow(row, currentUserId, offsets);
}

// One ClockOffsets serves the whole list. A single malformed row throws and no list is returned;
// an entry that is no object becomes an empty one and fails on its missing id.
QList<MessageModel> MessageModel::fromLoadedRows(const QJsonArray &rows,
                                                 const QString &currentUserId) {
    ClockOffsets offsets;
    QList<MessageModel> list;
    list.reserve(rows.size());
    for (const QJsonValue &row : rows)
        list << loadedRow(row.toObject(), currentUserId, offsets);
    return list;
}

// An own message just stored starts as "sent" without looking at is_read, unlike a loaded one.
MessageModel MessageModel::fromInsertedRow(const QJsonObject &row, const QString &currentUserId) {
    ClockOffsets offsets;
    MessageModel m = readRow(row, offsets);
    m.status = m.senderId == currentUserId ? MessageStatus::sent : MessageStatus::read;
    return m;
}

// Returns a copy with the usable fields of the row laid over it. Missing, null or wrongly typed
// texts keep the old value, so a null can't clear a media_url, and the id is never touched.
MessageModel MessageModel::mergedWith(const QJsonObject &row) const {
    MessageModel m = *this;
    auto text = [&](const char *key, QString &into) {
        const QJsonValue v = row.value(QLatin1String(key));
        if (v.isString())
            into = v.toString();
    };
    auto optional = [&](const char *key, std::optional<QString> &into) {
        const QJsonValue v = row.value(QLatin1String(key));
        if (v.isString())
            into = v.toString();
    };
    text("sender_id", m.senderId);
    text("receiver_id", m.receiverId);
    text("message", m.text);
    optional("media_url", m.mediaUrl);
    optional("file_name", m.fileName);
    if (row.value(QLatin1String("duration")).isDouble())
        m.duration = row.value(QLatin1String("duration")).toInt();
    if (row.value(QLatin1String("type")).isString())
        m.type = messageTypeFromText(row.value(QLatin1String("type")).toString());
    if (const std::optional<QDateTime> at =
            parseTimestamp(row.value(QLatin1String("created_at")).toString()))
        m.createdAt = *at;
    m.isRead = row.value(QLatin1String("is_read")).toBool(false);
    // The status only moves forward to "read" here; a row that isn't read leaves it as it was.
    if (m.isRead)
        m.status = MessageStatus::read;
    return m;
}

MessageType messageTypeFromText(const QString &value) {
    if (value == QLatin1String("image"))
        return MessageType::image;
    if (value == QLatin1String("file"))
        return MessageType::file;
    if (value == QLatin1String("voice"))
        return MessageType::voice;
    return MessageType::text;
}

// Counterpart of messageTypeFromText: the words must match in both, or a type written out would be
// read back as text.
QString messageTypeText(MessageType type) {
    switch (type) {
    case MessageType::image:
        return QStringLiteral("image");
    case MessageType::file:
        return QStringLiteral("file");
    case MessageType::voice:
        return QStringLiteral("voice");
    case MessageType::text:
        break;
    }
    return QStringLiteral("text");
}

// Today and yesterday go by calendar day, the seven-day limit by elapsed seconds. A message from
// three days ago gets its weekday, such as "Mon 14:05", with the day name in English whatever the
// system language.
QString messageTimeLabel(const QDateTime &sent, const QDateTime &now) {
    const QString hm = core::AssociationTime::time(sent);
    const QDate day = dayOf(sent);
    const QDate today = dayOf(now);
    if (day == today)
        return hm;
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday ") + hm;
    if (sent.secsTo(now) >= 7 * 86400)
        return core::AssociationTime::dateTime(sent);
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(day, QStringLiteral("ddd")) +
           QLatin1Char(' ') + hm;
}

QString dateDividerLabel(const QDateTime &sent, const QDateTime &now) {
    const QDate day = dayOf(sent);
    const QDate today = dayOf(now);
    if (day == today)
        return QStringLiteral("Today");
    // Calendar days, so a day that lost or gained an hour still counts as yesterday.
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return core::AssociationTime::longDate(day);
}

// Minutes aren't carried into hours: 75 gives "01:15" and 3725 gives "62:05". Negative input shows
// as "00:00".
QString formatDuration(int seconds) {
    const int s = qMax(0, seconds);
    return QStringLiteral("%1:%2")
        .arg(s / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Counts elapsed time, not calendar days: 5400 seconds give "1h", 90000 give "1d", and from 604800
// on the date is shown. A time in the future has negative seconds and ends up as "Just now"; an
// empty or unreadable timestamp gives an empty label.
QString conversationAgeLabel(const QString &timestamp, const QDateTime &now) {
    const std::optional<QDateTime> at = parseTimestamp(timestamp);
    if (timestamp.isEmpty() || !at)
        return {};
    const qint64 secs = at->secsTo(now);
    const qint64 days = secs / 86400;
    if (days >= 7)
        return core::AssociationTime::date(*at);
    if (days >= 1)
        return QString::number(days) + QLatin1Char('d');
    if (secs >= 3600)
        return QString::number(secs / 3600) + QLatin1Char('h');
    if (secs < 60)
        return QStringLiteral("Just now");
    return QString::number(secs / 60) + QLatin1Char('m');
}

// The dots come on top of the 50 kept characters, so a text of 51 becomes 53 long.
QString conversationPreview(const QString &lastMessage) {
    if (lastMessage.size() <= 50)
        return lastMessage;
    return lastMessage.left(50) + QStringLiteral("...");
}

QString unreadBadgeText(int count) {
    return count >= 10 ? QStringLiteral("9+") : QString::number(count);
}

// Takes the first two words, not the first and last: "anna maria berg" gives "AM". A blank name
// gives "U".
QString nameInitials(const QString &fullName) {
    const QStringList words = fullName.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("U");
    QString out = words[0].left(1).toUpper();
    if (words.size() > 1)
        out += words[1].left(1).toUpper();
    return out;
}

// Looks at the name alone, never at the content. The extension keeps its case while the match
// ignores it: "photo.JPG" yields "JPG" with image/jpeg. Without a dot the extension is empty and
// the type is the generic one.
AttachmentKind attachmentKindOf(const QString &fileName) {
    AttachmentKind kind;
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0) {
        // Keeps ASCII letters and digits only, at most 16, so no slash or space from the file name
        // gets into an object name built with this extension.
        for (const QChar c : fileName.mid(dot + 1)) {
            if (kind.extension.size() >= 16)
                break;
            if (c.unicode() < 128 && c.isLetterOrNumber())
                kind.extension += c;
        }
    }
    const QString lower = kind.extension.toLower();
    if (lower == QLatin1String("jpg") || lower == QLatin1String("jpeg")) {
        kind.isPicture = true;
        kind.contentType = QStringLiteral("image/jpeg");
    } else if (lower == QLatin1String("png") || lower == QLatin1String("gif") ||
               lower == QLatin1String("webp")) {
        kind.isPicture = true;
        kind.contentType = QStringLiteral("image/") + lower;
    } else {
        kind.contentType = QStringLiteral("application/octet-stream");
    }
    return kind;
}

// Builds for example "u1/c1/1700000000000.png"; an empty extension leaves out the dot as well.
QString chatObjectName(const QString &senderId, const QString &conversationId, qint64 epochMs,
                       const QString &extension) {
    QString name =
        senderId + QLatin1Char('/') + conversationId + QLatin1Char('/') + QString::number(epochMs);
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    return name;
}

QString safeSaveName(const std::optional<QString> &fileName, const QString &fallback) {
    if (!fileName || fileName->trimmed().isEmpty())
        return fallback;
    QString base = *fileName;
    // The folder part must go before the refused characters: once the slashes were removed,
    // "docs/a.pdf" would become "docsa.pdf". Without a separator the cut is -1 and the whole name
    // stays.
    const qsizetype cut = qMax(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf('\\'));
    base = base.mid(cut + 1);
    static const QRegularExpression refused(QStringLiteral("[<>:\"/\\\\|?*\\x00-\\x1F\\x7F]"));
    base.remove(refused);
    base = base.trimmed();
    if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String(".."))
        return fallback;
    return base;
}

} // namespace kelmar::messaging

/*
 * Turns loosely typed backend rows into plain support records and turns stored values back into
 * text for display. The row readers go through a few field helpers that replace a missing or
 * wrongly typed value with an empty or absent one, so a bad column does not fail the whole row.
 * Times pass through parseSupportTime, which remembers whether an offset was given, and
 * formatSupportTime relies on that flag. The category functions share one order, that of the enum,
 * which their lists must keep.
 */
#include "features/support/models/support_models.h"

#include "core/time/association_time.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace kelmar::support {

// Underscores become spaces and each word gets one capital with the rest lowered, so "SMS_alert"
// reads "Sms Alert". Text made only of underscores and spaces reads "Unknown".
QString _human(const QString &text) {
    const QString trimmed = QString(text).replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Unknown");
    QStringList pieces = trimmed.split(QLatin1Char(' '));
    for (QString &piece : pieces) {
        // Two underscores in a row leave an empty piece, which is skipped here and keeps its space
        // in the joined text.
        if (!piece.isEmpty())
            piece = piece.left(1).toUpper() + piece.mid(1).toLower();
    }
    return pieces.join(QLatin1Char(' '));
}

const QList<SupportTicketCategory> &allSupportTicketCategories() {
    using C = SupportTicketCategory;
    static const QList<C> all{
        C::billing,          C::subscription, C::meetings,       C::liveMeetings,   C::finance,
        C::financialReports, C::dues,         C::voting,         C::members,        C::documents,
        C::notifications,    C::automation,   C::authentication, C::account,        C::association,
        C::mobileApp,        C::desktop,      C::bugReport,      C::featureRequest, C::other};
    return all;
}

QString value(SupportTicketCategory category) {
    // Indexed by the enum's number, so a new category must be put at the same position here as in
    // the enum, and also be added to allSupportTicketCategories.
    static const QStringList names{
        "billing",          "subscription", "meetings",       "liveMeetings",   "finance",
        "financialReports", "dues",         "voting",         "members",        "documents",
        "notifications",    "automation",   "authentication", "account",        "association",
        "mobileApp",        "desktop",      "bugReport",      "featureRequest", "other"};
    const QString name = names.at(int(category));
    // Each capital becomes an underscore and its small letter: "liveMeetings" gives
    // "live_meetings".
    QString wire;
    for (const QChar c : name)
        wire += c.isUpper() ? QStringLiteral("_") + c.toLower() : QString(c);
    return wire;
}

// Goes through the wire value because _human splits at underscores only; the bare name
// "liveMeetings" would read "Livemeetings".
QString label(SupportTicketCategory category) {
    return _human(value(category));
}

// The same texts, in the same order, that label() gives for the categories, but written out by
// hand, so a new category has to be added here too.
const QStringList &supportModuleLabels() {
    static const QStringList labels{
        "Billing",           "Subscription", "Meetings",       "Live Meetings",   "Finance",
        "Financial Reports", "Dues",         "Voting",         "Members",         "Documents",
        "Notifications",     "Automation",   "Authentication", "Account",         "Association",
        "Mobile App",        "Desktop",      "Bug Report",     "Feature Request", "Other"};
    return labels;
}

// isOpen and needsSupport compare against some of these exact strings, so renaming one means
// changing them as well.
const QStringList &supportStatusValues() {
    static const QStringList values{"open",
                                    "assigned",
                                    "in_progress",
                                    "waiting_for_customer",
                                    "waiting_for_support",
                                    "waiting_internal",
                                    "resolved",
                                    "closed",
                                    "reopened"};
    return values;
}

const QStringList &supportPriorityValues() {
    static const QStringList values{"low", "normal", "high", "critical"};
    return values;
}

const QStringList &supportEscalationValues() {
    static const QStringList values{"technical", "billing", "security",          "platform",
                                    "finance",   "bug",     "critical_incident", "feature_request"};
    return values;
}

// The pattern checks only the shape. The time of day, the seconds, the fraction and the offset may
// each be left out; missing parts read as 0, so a bare date means midnight.
std::optional<SupportTime> parseSupportTime(const QString &text) {
    static const QRegularExpression iso(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?)"
        R"(\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch m = iso.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Padded and cut to exactly six digits: ".5" becomes 500000 microseconds and ".123456789"
    // becomes 123456.
    const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
    const int micros = fraction.toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                     micros / 1000);
    // Rejects values that fit the pattern but do not exist, such as February 30 or 25:00.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    SupportTime t;
    // QDateTime stops at milliseconds, so the rest is kept apart: 123456 gives 123 ms in the time
    // and 456 here.
    t.extraMicros = micros % 1000;
    const QString zone = m.captured(8);
    // Without an offset the moment is unknown. UTC only carries the wall-clock fields unchanged,
    // with no daylight saving gap to shift them, and `utc` stays false to say so.
    if (zone.isEmpty()) {
        t.at = QDateTime(date, time, Qt::UTC);
        return t;
    }
    int offsetSeconds = 0;
    if (zone.compare(QStringLiteral("Z"), Qt::CaseInsensitive) != 0) {
        // "+05:30" and "+0530" both leave "0530", so 5 * 3600 + 30 * 60 = 19800 seconds, and 09:00
        // becomes 03:30 UTC. "-03" has no minutes, which read as 0, and gives -10800.
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        offsetSeconds = digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60;
        if (zone.startsWith(QLatin1Char('-')))
            offsetSeconds = -offsetSeconds;
    }
    t.at = QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toUTC();
    t.utc = true;
    return t;
}

QString formatSupportTime(const std::optional<SupportTime> &time) {
    if (!time)
        return {};
    // A moment on the association's clock; a reading without an offset as it was written.
    return time->utc ? core::AssociationTime::dateTime(time->at)
                     : core::AssociationTime::dateTimeOfReading(time->at);
}

// Only the two closing statuses count as not open; an unknown or empty status is open.
bool SupportTicketSummary::isOpen() const {
    return status != QLatin1String("resolved") && status != QLatin1String("closed");
}

// Narrower than isOpen: "assigned" and "in_progress" are open but do not count here.
bool SupportTicketSummary::needsSupport() const {
    return status == QLatin1String("open") || status == QLatin1String("waiting_for_support") ||
           status == QLatin1String("reopened");
}

namespace {

// Reads a column as trimmed text whatever its JSON type; a missing key and a null both give an
// empty string.
QString textField(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::String:
        return v.toString().trimmed();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Whole numbers go through qint64 because QString::number on a double keeps six
        // significant digits: 1234567 would read "1.23457e+06". Below 1e15 a double holds whole
        // numbers exactly and the cast cannot overflow.
        return d == std::trunc(d) && std::abs(d) < 1e15 ? QString::number(qint64(d))
                                                        : QString::number(d);
    }
    default:
        // Arrays and objects are kept as compact JSON text.
        return QString::fromUtf8(
                   QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact))
            .trimmed();
    }
}

std::optional<SupportTime> timeField(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (!v.isString())
        return std::nullopt;
    return parseSupportTime(v.toString());
}

std::optional<qint64> numberField(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (!v.isDouble())
        return std::nullopt;
    return qint64(std::trunc(v.toDouble()));
}

// A joined row that is null, missing or not an object becomes an empty object, so reading a field
// from it gives an empty string.
QJsonObject embedded(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isObject() ? v.toObject() : QJsonObject();
}

} // namespace

// Missing texts stay empty except two: the association's name falls back to "Association" and the
// status to "open", which makes such a ticket count in both isOpen and needsSupport.
SupportTicketSummary _ticketFromRow(const QJsonObject &row) {
    SupportTicketSummary t;
    t.id = textField(row, "id");
    t.ticketNumber = textField(row, "ticket_number");
    t.associationId = textField(row, "association_id");
    const QString associationName = textField(embedded(row, "associations"), "name");
    t.associationName = associationName.isEmpty() ? QStringLiteral("Association") : associationName;
    t.createdByUserId = textField(row, "created_by_user_id");
    t.requesterName = textField(row, "requester_name");
    t.requesterEmail = textField(row, "requester_email");
    t.requesterRole = textField(row, "requester_role");
    t.subject = textField(row, "subject");
    t.category = textField(row, "category");
    t.priority = textField(row, "priority");
    const QString status = textField(row, "status");
    t.status = status.isEmpty() ? QStringLiteral("open") : status;
    t.firstResponseAt = timeField(row, "first_response_at");
    // Left unset without a number, so csatText skips the ticket instead of averaging in a 0.
    if (const auto rating = numberField(row, "satisfaction_rating"))
        t.satisfactionRating = int(*rating);
    return t;
}

SupportMessage _messageFromRow(const QJsonObject &row) {
    SupportMessage m;
    m.senderName = textField(row, "sender_name");
    m.senderRole = textField(row, "sender_role");
    m.message = textField(row, "message");
    const QJsonValue note = row.value(QLatin1String("is_internal_note"));
    // Only a JSON true marks an internal note; the text "true" or the number 1 does not.
    m.isInternalNote = note.isBool() && note.toBool();
    const QString delivery = textField(row, "delivery_status");
    m.deliveryStatus = delivery.isEmpty() ? QStringLiteral("sent") : delivery;
    m.createdAt = timeField(row, "created_at");
    return m;
}

SupportEvent _eventFromRow(const QJsonObject &row) {
    return SupportEvent{textField(row, "title"), textField(row, "description")};
}

SupportAttachment _attachmentFromRow(const QJsonObject &row) {
    SupportAttachment a;
    a.fileName = textField(row, "file_name");
    // A missing size reads as 0, the same as an empty file.
    a.fileSize = numberField(row, "file_size").value_or(0);
    a.storageBucket = textField(row, "storage_bucket");
    return a;
}

QString csatText(const QList<SupportTicketSummary> &tickets) {
    double sum = 0;
    int count = 0;
    for (const SupportTicketSummary &t : tickets) {
        if (t.satisfactionRating) {
            sum += *t.satisfactionRating;
            ++count;
        }
    }
    // Covers an empty list as well as one without ratings, and keeps the division below from
    // dividing by zero.
    if (count == 0)
        return QStringLiteral("—");
    // Rounds half up in tenths: ratings 4, 4, 4 and 5 average 4.25, so 42.5 + 0.5 floors to 43 and
    // the text is "4.3".
    const double tenths = std::floor(sum / count * 10.0 + 0.5);
    return QString::number(tenths / 10.0, 'f', 1);
}

} // namespace kelmar::support

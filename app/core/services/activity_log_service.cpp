/*
 * Writes activity records to the backend and turns their codes and times into what a list can
 * show: an icon with its colour, a title and a relative time. logActivity() is the writing side
 * and reports its failures without passing them on. The display methods need no backend and work
 * from their arguments, with formatTimeAgo() also reading the platform clock.
 */
#include "core/services/activity_log_service.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "core/time/association_time.h"

#include <QHash>

#include <exception>

namespace kelmar {

namespace {

// A null string becomes JSON null, while an empty but non-null one stays an empty text, so a row
// can tell "not given" from "blank".
QJsonValue textOrNull(const QString &s) {
    return s.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(s);
}

// An absent optional and one holding a null string both give JSON null.
QJsonValue textOrNull(const std::optional<QString> &s) {
    return s ? textOrNull(*s) : QJsonValue(QJsonValue::Null);
}

// Changes the first character alone and leaves the rest as it is: "archive" gives "Archive".
QString capitalize(const QString &s) {
    return s.isEmpty() ? s : s.left(1).toUpper() + s.mid(1);
}

// For example, 1 and "day" give "1 day ago", 3 and "day" give "3 days ago". The plural is a bare
// "s", so a unit has to form its plural that way.
QString plural(qint64 n, const char *unit) {
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(unit) +
           (n == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" ago");
}

} // namespace

ActivityLogService &ActivityLogService::instance() {
    static ActivityLogService service;
    return service;
}

ActivityLogService::ActivityLogService(core::BackendClient *client)
    : m_client(client) {}

QString ActivityLogService::_normalizeEntityType(const QString &entityType) {
    // The comparison is exact and case-sensitive; other types are stored as given.
    return entityType == QLatin1String("automation_rule") ? QStringLiteral("settings") : entityType;
}

// The strings are taken by value because a coroutine keeps its parameters in its frame: they stay
// valid across the await even when the caller's own strings are gone.
QCoro::Task<> ActivityLogService::logActivity(QString action, QString associationId,
                                              QString description, QString entityId,
                                              QString entityType, QString iconType, QString userId,
                                              QString userName, ActivityLogOptions options) {
    try {
        // Resolved inside the try, so that an exception from finding the client is handled like
        // one from the insert.
        core::BackendClient &client = service_support::resolveClient(m_client);
        // The optional texts go out as null when not given, but missing metadata goes out as an
        // empty object. The time is taken here, before the await, so it does not include the time
        // the request takes.
        const QJsonObject row{
            {QStringLiteral("association_id"), associationId},
            {QStringLiteral("user_id"), userId},
            {QStringLiteral("user_name"), userName},
            {QStringLiteral("user_avatar"), textOrNull(options.userAvatar)},
            {QStringLiteral("action"), action},
            {QStringLiteral("entity_type"), _normalizeEntityType(entityType)},
            {QStringLiteral("entity_id"), textOrNull(entityId)},
            {QStringLiteral("entity_name"), textOrNull(options.entityName)},
            {QStringLiteral("description"), description},
            {QStringLiteral("metadata"), options.metadata.value_or(QJsonObject())},
            {QStringLiteral("icon_type"), iconType},
            {QStringLiteral("severity"), options.severity},
            {QStringLiteral("created_at"), nowTimestampText()},
        };
        auto query = client.from(QStringLiteral("activity_logs")).insert(row);
        co_await query.execute();
    } catch (...) {
        // Nothing is rethrown, so the task completes normally after a failed insert too, and an
        // awaiting caller cannot tell from it whether the row was stored.
        service_support::printFailure(QStringLiteral("Error logging activity: "),
                                      std::current_exception());
    }
}

ActivityIcon ActivityLogService::getActivityIcon(const QString &iconType) {
    // Both statics are built on the first call, after which a call costs one hash lookup. In the
    // table, red stands for failures, deletions and rejections, which a new row should follow.
    static const QColor green(0x10, 0xB9, 0x81), amber(0xF5, 0x9E, 0x0B), violet(0x7C, 0x3A, 0xED),
        red(0xEF, 0x44, 0x44), purple(0x8B, 0x5C, 0xF6), pink(0xEC, 0x48, 0x9A),
        lavender(0xC4, 0xA1, 0xFF);
    static const QHash<QString, ActivityIcon> table{
        {QStringLiteral("member_join"), {green, QStringLiteral("person_add")}},
        {QStringLiteral("member_leave"), {amber, QStringLiteral("person_remove")}},
        {QStringLiteral("member_update"), {violet, QStringLiteral("person_outline")}},
        {QStringLiteral("member_delete"), {red, QStringLiteral("person_remove")}},
        {QStringLiteral("payment"), {green, QStringLiteral("payments")}},
        {QStringLiteral("payment_failed"), {red, QStringLiteral("payment")}},
        {QStringLiteral("invoice"), {violet, QStringLiteral("receipt")}},
        {QStringLiteral("meeting"), {violet, QStringLiteral("event")}},
        {QStringLiteral("meeting_cancel"), {amber, QStringLiteral("event_busy")}},
        {QStringLiteral("attendance"), {green, QStringLiteral("checklist")}},
        {QStringLiteral("document"), {purple, QStringLiteral("upload_file")}},
        {QStringLiteral("document_download"), {purple, QStringLiteral("download")}},
        {QStringLiteral("document_delete"), {red, QStringLiteral("delete_outline")}},
        {QStringLiteral("announcement"), {amber, QStringLiteral("announcement")}},
        {QStringLiteral("announcement_update"), {amber, QStringLiteral("edit_notifications")}},
        {QStringLiteral("election"), {pink, QStringLiteral("how_to_vote")}},
        {QStringLiteral("election_start"), {green, QStringLiteral("how_to_vote")}},
        {QStringLiteral("election_end"), {amber, QStringLiteral("how_to_vote")}},
        {QStringLiteral("request_approve"), {green, QStringLiteral("check_circle")}},
        {QStringLiteral("request_reject"), {red, QStringLiteral("cancel")}},
        {QStringLiteral("request_pending"), {amber, QStringLiteral("pending")}},
        {QStringLiteral("settings"), {violet, QStringLiteral("settings")}},
        {QStringLiteral("settings_update"), {violet, QStringLiteral("settings_applications")}},
        {QStringLiteral("subscription"), {lavender, QStringLiteral("subscriptions")}},
        {QStringLiteral("subscription_upgrade"), {green, QStringLiteral("trending_up")}},
        {QStringLiteral("subscription_downgrade"), {amber, QStringLiteral("trending_down")}},
        {QStringLiteral("message"), {violet, QStringLiteral("message")}},
        {QStringLiteral("email"), {violet, QStringLiteral("email")}},
        {QStringLiteral("notification"), {amber, QStringLiteral("notifications")}},
        {QStringLiteral("report"), {violet, QStringLiteral("bar_chart")}},
        {QStringLiteral("report_export"), {violet, QStringLiteral("download")}},
        {QStringLiteral("create"), {green, QStringLiteral("add_circle")}},
        {QStringLiteral("update"), {violet, QStringLiteral("edit")}},
        {QStringLiteral("delete"), {red, QStringLiteral("delete")}},
        {QStringLiteral("approve"), {green, QStringLiteral("check_circle")}},
        {QStringLiteral("reject"), {red, QStringLiteral("cancel")}},
    };
    // Keys match whole, with no fallback from a longer key to a shorter one: an unlisted
    // "payment_refund" would get this default, not the "payment" icon.
    return table.value(iconType, ActivityIcon{violet, QStringLiteral("circle_notifications")});
}

QString ActivityLogService::getActivityTitle(const QString &action) {
    const QString entity = capitalize(QStringLiteral("meeting"));
    static const QHash<QString, QString> fixed{
        {QStringLiteral("join"), QStringLiteral("New Member Joined")},
        {QStringLiteral("leave"), QStringLiteral("Member Left")},
        {QStringLiteral("payment"), QStringLiteral("Payment Received")},
        {QStringLiteral("create"), QStringLiteral("Meeting Scheduled")},
        {QStringLiteral("approve"), QStringLiteral("Request Approved")},
        {QStringLiteral("reject"), QStringLiteral("Request Rejected")},
        {QStringLiteral("upload"), QStringLiteral("Document Uploaded")},
    };
    // The fixed titles are tried first; actions not found there go on to the patterns below.
    if (const auto it = fixed.constFind(action); it != fixed.cend())
        return *it;
    if (action == QLatin1String("delete"))
        return entity + QStringLiteral(" Deleted");
    if (action == QLatin1String("update"))
        return entity + QStringLiteral(" Updated");
    return capitalize(action) + QLatin1Char(' ') + entity;
}

QString ActivityLogService::formatTimeAgo(const QDateTime &time) {
    // The division drops the fraction: 59,999 ms counts as 59 seconds and still reads "Just now".
    // A time ahead of the clock gives zero or a negative number and reads the same.
    const qint64 secs = time.msecsTo(platform::clock().now()) / 1000;
    if (secs < 60)
        return QStringLiteral("Just now");
    // Days are spans of 86,400 seconds, not calendar days: something from 23:00 seen at 01:00 is
    // "2 hours ago", and 90,000 seconds are "1 day ago".
    const qint64 days = secs / 86400;
    // The largest unit has to be tested first, since each later test would also accept longer
    // spans. 604,799 seconds still make 6 days; one more second shows the date.
    if (days >= 7)
        return core::AssociationTime::date(time);
    if (days >= 1)
        return plural(days, "day");
    if (secs >= 3600)
        return plural(secs / 3600, "hour");
    // Between 60 and 3,599 seconds are left here, so the count runs from 1 to 59 and is never 0.
    return plural(secs / 60, "minute");
}

QString ActivityLogService::formatTimeAgo(const QString &timestamp) {
    const std::optional<QDateTime> time = parseTimestamp(timestamp);
    // Text that does not parse gives a null string, which a caller can tell from a real result
    // with isNull() or isEmpty().
    if (!time)
        return QString();
    return formatTimeAgo(*time);
}

} // namespace kelmar

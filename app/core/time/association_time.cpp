/*
 * Formats moments and days the way the user's association has set: its time zone, date order and
 * 12 or 24 hour clock. The settings live in one process-wide state, filled from the user's row or
 * set directly, and fall back to defaults while nothing is known. Formatting first turns a moment
 * into the zone's wall clock reading and then applies the patterns derived from the settings.
 * Invalid dates and moments give an empty string.
 */
#include "core/time/association_time.h"

#include "core/backend/backend_client.h"
#include "core/services/own_user_row.h"
#include "core/services/service_support.h"

#include <QJsonObject>
#include <QLocale>

#include <optional>

namespace kelmar::core {

namespace {

struct State {
    std::optional<AssociationTimeSettings> known;
    // Counts the sign-outs, so that a read under way at one is not taken after it.
    quint64 session = 0;
};

State &state() {
    static State s;
    return s;
}

QString valueOr(const QJsonObject &row, const char *key, const QString &fallback) {
    const QString v = row.value(QLatin1String(key)).toString().trimmed();
    return v.isEmpty() ? fallback : v;
}

// A fixed locale keeps month names, weekday names and AM/PM in English whatever the system's
// language.
const QLocale &english() {
    static const QLocale l(QLocale::English, QLocale::UnitedStates);
    return l;
}

} // namespace

AssociationTimeSettings AssociationTime::settings() {
    return state().known.value_or(AssociationTimeSettings{});
}

QTimeZone AssociationTime::calendarZone() {
    const QTimeZone zone(zoneId().toUtf8());
    return zone.isValid() ? zone : QTimeZone::utc();
}

// Each field falls back on its own, so a blank time zone does not discard a given date format.
void AssociationTime::setSettings(const AssociationTimeSettings &given) {
    const AssociationTimeSettings defaults;
    AssociationTimeSettings s;
    s.timezone = given.timezone.trimmed().isEmpty() ? defaults.timezone : given.timezone.trimmed();
    s.dateFormat =
        given.dateFormat.trimmed().isEmpty() ? defaults.dateFormat : given.dateFormat.trimmed();
    s.timeFormat =
        given.timeFormat.trimmed().isEmpty() ? defaults.timeFormat : given.timeFormat.trimmed();
    state().known = s;
}

// Resetting alone would not do: a read still under way would find nothing known and fill in the
// old session's settings.
void AssociationTime::clear() {
    state().known.reset();
    ++state().session;
}

namespace {

// Reads the signed-in user's association's settings and takes them unless, by the answer, the
// session they were read for has ended (a sign-out forgets the settings; another sign-in brings
// another user): what one account read never dresses the next one's screens.
QCoro::Task<> readSettings(BackendClient *client, bool evenWhenKnown) {
    const std::optional<QString> userId = service_support::signedInUserId(client);
    if (!userId)
        co_return;
    // Taken before the wait and compared after it.
    const quint64 session = state().session;
    std::optional<QJsonObject> row;
    try {
        auto read = readOwnUserRow(client ? *client : BackendClient::instance(), *userId,
                                   QStringLiteral("association_id, associations(timezone, "
                                                  "date_format, time_format)"));
        row = co_await read;
    } catch (...) {
        // A failed read is dropped silently; whatever settings were known stay in force.
        co_return;
    }
    // The user id alone would not reveal that the same user signed out and in again during the
    // read; the session count does.
    if (!row || state().session != session || service_support::signedInUserId(client) != userId)
        co_return;
    // Checked again after the wait, since settings may have been set meanwhile; only `reload`
    // replaces them.
    if (evenWhenKnown || !state().known)
        AssociationTime::takeFromUserRow(*row);
}

} // namespace

QCoro::Task<> AssociationTime::ensureLoaded(BackendClient *client) {
    if (state().known)
        co_return;
    QCoro::Task<> read = readSettings(client, false);
    co_await read;
}

QCoro::Task<> AssociationTime::reload(BackendClient *client) {
    QCoro::Task<> read = readSettings(client, true);
    co_await read;
}

bool AssociationTime::takeFromUserRow(const QJsonObject &row) {
    const QJsonObject a = row.value(QStringLiteral("associations")).toObject();
    // One of the keys is enough. All three settings are then replaced, and an absent, null or
    // blank one becomes the default, not the value known before. With none of the keys, the known
    // settings stay untouched.
    if (!a.contains(QLatin1String("timezone")) && !a.contains(QLatin1String("date_format")) &&
        !a.contains(QLatin1String("time_format")))
        return false;
    const AssociationTimeSettings d;
    setSettings({valueOr(a, "timezone", d.timezone), valueOr(a, "date_format", d.dateFormat),
                 valueOr(a, "time_format", d.timeFormat)});
    return true;
}

zones::WallClockReading AssociationTime::reading(const QDateTime &moment) {
    return zones::wallClockInZone(moment, zoneId());
}

QDateTime AssociationTime::shownDateTime(const QDateTime &moment) {
    if (!moment.isValid())
        return {};
    const zones::WallClockReading r = reading(moment);
    // The zone's clock fields are labelled UTC so that formatting shifts them no further: 12:00
    // UTC in a zone two hours ahead becomes 14:00 "UTC". The result is for display and is not the
    // same instant; `momentOf` leads back from such fields.
    return QDateTime(QDate(r.year, r.month, r.day), QTime(r.hour, r.minute, r.second), Qt::UTC);
}

QDateTime AssociationTime::momentOf(const QDateTime &shownFields) {
    return zones::_scheduledInstantFromWallClock(zones::WallClockReading::fromDateTime(shownFields),
                                                 zoneId());
}

QString AssociationTime::datePattern(const QString &dateFormat) {
    if (dateFormat == QLatin1String("MM/DD/YYYY"))
        return QStringLiteral("MM/dd/yyyy");
    if (dateFormat == QLatin1String("YYYY/MM/DD"))
        return QStringLiteral("yyyy/MM/dd");
    // Unrecognised formats also end up day first.
    return QStringLiteral("dd/MM/yyyy");
}

// Only the exact text "12h" gives the 12 hour clock: five past two in the afternoon is "02:05 PM"
// with it and "14:05" otherwise.
QString AssociationTime::timePattern(const QString &timeFormat) {
    return timeFormat == QLatin1String("12h") ? QStringLiteral("hh:mm AP")
                                              : QStringLiteral("HH:mm");
}

QString AssociationTime::date(const QDate &day) {
    if (!day.isValid())
        return {};
    return english().toString(day, datePattern(settings().dateFormat));
}

QString AssociationTime::date(const QDateTime &moment) {
    return moment.isValid() ? date(day(moment)) : QString();
}

QString AssociationTime::longDate(const QDate &day) {
    if (!day.isValid())
        return {};
    const QString format = settings().dateFormat;
    const QString pattern = format == QLatin1String("MM/DD/YYYY")   ? QStringLiteral("MMM d, yyyy")
                            : format == QLatin1String("YYYY/MM/DD") ? QStringLiteral("yyyy MMM d")
                                                                    : QStringLiteral("d MMM yyyy");
    return english().toString(day, pattern);
}

QString AssociationTime::longDate(const QDateTime &moment) {
    return moment.isValid() ? longDate(day(moment)) : QString();
}

QString AssociationTime::shortDate(const QDate &day) {
    if (!day.isValid())
        return {};
    // Only "dd/MM/yyyy" starts with a "d", so 5 March is "5 Mar" there and "Mar 5" with the other
    // two patterns.
    const bool dayFirst = datePattern(settings().dateFormat).startsWith(QLatin1Char('d'));
    return english().toString(day, dayFirst ? QStringLiteral("d MMM") : QStringLiteral("MMM d"));
}

QString AssociationTime::shortDate(const QDateTime &moment) {
    return moment.isValid() ? shortDate(day(moment)) : QString();
}

QString AssociationTime::weekdayDate(const QDateTime &moment) {
    if (!moment.isValid())
        return {};
    // Weekday and date are taken from the same day, so they cannot disagree around midnight: "Tue,
    // 5 Mar".
    const QDate d = day(moment);
    return english().toString(d, QStringLiteral("ddd")) + QStringLiteral(", ") + shortDate(d);
}

QString AssociationTime::time(const QDateTime &moment) {
    if (!moment.isValid())
        return {};
    return english().toString(shownDateTime(moment), timePattern(settings().timeFormat));
}

QString AssociationTime::dateTime(const QDateTime &moment) {
    return dateTime(moment, zoneId());
}

// The given zone decides the clock reading, while the patterns still come from the association's
// settings.
QString AssociationTime::dateTime(const QDateTime &moment, const QString &zone) {
    if (!moment.isValid())
        return {};
    const zones::WallClockReading r = zones::wallClockInZone(moment, zone);
    return dateTimeOfReading(
        QDateTime(QDate(r.year, r.month, r.day), QTime(r.hour, r.minute, r.second), Qt::UTC));
}

// Formats the fields as they stand, without a zone conversion; a real moment has to go through
// `dateTime` instead.
QString AssociationTime::dateTimeOfReading(const QDateTime &shown) {
    if (!shown.isValid())
        return {};
    const AssociationTimeSettings s = settings();
    return english().toString(shown, datePattern(s.dateFormat) + QLatin1Char(' ') +
                                         timePattern(s.timeFormat));
}

} // namespace kelmar::core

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
};

State &state() {
    static State s;
    return s;
}

QString valueOr(const QJsonObject &row, const char *key, const QString &fallback) {
    const QString v = row.value(QLatin1String(key)).toString().trimmed();
    return v.isEmpty() ? fallback : v;
}

const QLocale &english() {
    static const QLocale l(QLocale::English, QLocale::UnitedStates);
    return l;
}

} // namespace

AssociationTimeSettings AssociationTime::settings() {
    return state().known.value_or(AssociationTimeSettings{});
}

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

void AssociationTime::clear() {
    state().known.reset();
}

QCoro::Task<> AssociationTime::ensureLoaded(BackendClient *client) {
    if (state().known)
        co_return;
    const std::optional<QString> userId = service_support::signedInUserId(client);
    if (!userId)
        co_return;
    std::optional<QJsonObject> row;
    try {
        auto read = readOwnUserRow(client ? *client : BackendClient::instance(), *userId,
                                   QStringLiteral("association_id, associations(timezone, "
                                                  "date_format, time_format)"));
        row = co_await read;
    } catch (...) {
        co_return;
    }
    if (row && !state().known)
        takeFromUserRow(*row);
}

bool AssociationTime::takeFromUserRow(const QJsonObject &row) {
    const QJsonObject a = row.value(QStringLiteral("associations")).toObject();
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
    return QStringLiteral("dd/MM/yyyy");
}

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

QString AssociationTime::time(const QDateTime &moment) {
    if (!moment.isValid())
        return {};
    return english().toString(shownDateTime(moment), timePattern(settings().timeFormat));
}

QString AssociationTime::dateTime(const QDateTime &moment) {
    return dateTime(moment, zoneId());
}

QString AssociationTime::dateTime(const QDateTime &moment, const QString &zone) {
    if (!moment.isValid())
        return {};
    const AssociationTimeSettings s = settings();
    const zones::WallClockReading r = zones::wallClockInZone(moment, zone);
    const QDateTime shown(QDate(r.year, r.month, r.day), QTime(r.hour, r.minute, r.second),
                          Qt::UTC);
    return english().toString(shown, datePattern(s.dateFormat) + QLatin1Char(' ') +
                                         timePattern(s.timeFormat));
}

} // namespace kelmar::core

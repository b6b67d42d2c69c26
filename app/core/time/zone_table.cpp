#include "core/time/zone_table.h"

#include "core/services/time_stamps.h"

#include <QHash>
#include <QRegularExpression>

namespace kelmar::zones {

namespace {

enum class DaylightRule { none, european, northAmerican, sydney, auckland };

struct ZoneEntry {
    int standardSeconds;
    int daylightSeconds;
    DaylightRule rule;
};

constexpr int hour = 3600;

const QHash<QString, ZoneEntry> &zoneTable() {
    static const QHash<QString, ZoneEntry> table = {
        {QStringLiteral("UTC"), {0, 0, DaylightRule::none}},
        {QStringLiteral("Europe/London"), {0, hour, DaylightRule::european}},
        {QStringLiteral("Europe/Paris"), {hour, 2 * hour, DaylightRule::european}},
        {QStringLiteral("America/New_York"), {-5 * hour, -4 * hour, DaylightRule::northAmerican}},
        {QStringLiteral("America/Chicago"), {-6 * hour, -5 * hour, DaylightRule::northAmerican}},
        {QStringLiteral("America/Denver"), {-7 * hour, -6 * hour, DaylightRule::northAmerican}},
        {QStringLiteral("America/Los_Angeles"),
         {-8 * hour, -7 * hour, DaylightRule::northAmerican}},
        {QStringLiteral("Africa/Lagos"), {hour, hour, DaylightRule::none}},
        {QStringLiteral("Africa/Johannesburg"), {2 * hour, 2 * hour, DaylightRule::none}},
        {QStringLiteral("Europe/Moscow"), {3 * hour, 3 * hour, DaylightRule::none}},
        {QStringLiteral("Asia/Dubai"), {4 * hour, 4 * hour, DaylightRule::none}},
        {QStringLiteral("Asia/Kolkata"), {5 * hour + 1800, 5 * hour + 1800, DaylightRule::none}},
        {QStringLiteral("Asia/Shanghai"), {8 * hour, 8 * hour, DaylightRule::none}},
        {QStringLiteral("Asia/Tokyo"), {9 * hour, 9 * hour, DaylightRule::none}},
        {QStringLiteral("Australia/Sydney"), {10 * hour, 11 * hour, DaylightRule::sydney}},
        {QStringLiteral("Pacific/Auckland"), {12 * hour, 13 * hour, DaylightRule::auckland}},
    };
    return table;
}

const ZoneEntry otherZone{hour, hour, DaylightRule::none};

// Readings compare as their fields; QDateTime in UTC keeps the comparison free of the machine's
// zone.
QDateTime at(int year, int month, int day, int h) {
    return QDateTime(QDate(year, month, day), QTime(h, 0), Qt::UTC);
}

QDateTime nthSunday(int year, int month, int n, int h) {
    QDate date(year, month, 1);
    while (date.dayOfWeek() != Qt::Sunday)
        date = date.addDays(1);
    date = date.addDays(7 * (n - 1));
    return at(date.year(), date.month(), date.day(), h);
}

QDateTime lastSunday(int year, int month, int h) {
    QDate date(year, month, QDate(year, month, 1).daysInMonth());
    while (date.dayOfWeek() != Qt::Sunday)
        date = date.addDays(-1);
    return at(date.year(), date.month(), date.day(), h);
}

// The readings of a year's daylight period: from `start` (a reading of the standard clock) to
// `end` (a reading of the daylight clock); a southern period runs over the year's end, so the
// year's readings from `start` on and before `end` are in it.
struct DaylightSpan {
    QDateTime start;
    QDateTime end;
    bool overYearEnd = false;
};

std::optional<DaylightSpan> daylightSpan(DaylightRule rule, int y) {
    switch (rule) {
    case DaylightRule::none:
        return std::nullopt;
    case DaylightRule::european:
        return DaylightSpan{lastSunday(y, 3, 1), lastSunday(y, 10, 1)};
    case DaylightRule::northAmerican:
        return DaylightSpan{nthSunday(y, 3, 2, 2), nthSunday(y, 11, 1, 2)};
    case DaylightRule::sydney:
        return DaylightSpan{nthSunday(y, 10, 1, 2), nthSunday(y, 4, 1, 3), true};
    case DaylightRule::auckland:
        return DaylightSpan{lastSunday(y, 9, 2), nthSunday(y, 4, 1, 3), true};
    }
    return std::nullopt;
}

// Whether the daylight clock is in force, given what the standard clock and the daylight clock
// read: a reading of the repeated hour after the change back is both clocks' at once, so the
// period's end is judged on the daylight clock and its start on the standard one. For a reading
// entered without a moment both are the same reading, the repeated hour taken as daylight time.
bool daylightApplies(DaylightRule rule, const WallClockReading &onStandard,
                     const WallClockReading &onDaylight) {
    const std::optional<DaylightSpan> span = daylightSpan(rule, onStandard.year);
    if (!span)
        return false;
    const bool started = onStandard.toUtcFields() >= span->start;
    const bool notEnded = onDaylight.toUtcFields() < span->end;
    return span->overYearEnd ? started || notEnded : started && notEnded;
}

bool hasExplicitOffset(const QString &text) {
    static const QRegularExpression offset(QStringLiteral(R"((Z|[+-]\d{2}:\d{2})$)"));
    return offset.match(text).hasMatch();
}

} // namespace

WallClockReading WallClockReading::fromDateTime(const QDateTime &time) {
    const QDate d = time.date();
    const QTime t = time.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec() * 1000};
}

QDateTime WallClockReading::toUtcFields() const {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, microsecond / 1000),
                     Qt::UTC);
}

int _timezoneOffset(const QString &zoneId, const WallClockReading &reading) {
    const auto found = zoneTable().constFind(zoneId);
    const ZoneEntry &zone = found == zoneTable().constEnd() ? otherZone : found.value();
    return daylightApplies(zone.rule, reading, reading) ? zone.daylightSeconds
                                                        : zone.standardSeconds;
}

std::optional<WallClockReading> _parseStoredWallClock(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,6}))?)?)"));
    const QRegularExpressionMatch m = form.match(trimmed);
    if (m.hasMatch()) {
        WallClockReading reading{m.captured(1).toInt(), m.captured(2).toInt(),
                                 m.captured(3).toInt(), m.captured(4).toInt(),
                                 m.captured(5).toInt()};
        if (m.hasCaptured(6))
            reading.second = m.captured(6).toInt();
        if (m.hasCaptured(7))
            reading.microsecond = m.captured(7).leftJustified(6, QLatin1Char('0')).toInt();
        if (reading.toUtcFields().isValid())
            return reading;
    }
    // Other forms: the general ISO reader, a date alone being midnight.
    const QDateTime general = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (general.isValid())
        return WallClockReading::fromDateTime(general);
    const QDate date = QDate::fromString(trimmed, Qt::ISODate);
    if (date.isValid())
        return WallClockReading{date.year(), date.month(), date.day()};
    return std::nullopt;
}

QDateTime _scheduledInstantFromWallClock(const WallClockReading &reading, const QString &zoneId) {
    return reading.toUtcFields().addSecs(-_timezoneOffset(zoneId, reading));
}

QDateTime scheduledInstantKeeping(const WallClockReading &reading, const QString &zoneId,
                                  const QDateTime &kept) {
    if (kept.isValid() && wallClockInZone(kept, zoneId) == reading)
        return kept.toUTC();
    return _scheduledInstantFromWallClock(reading, zoneId);
}

std::optional<QDateTime> _scheduledInstantFromStoredRaw(const std::optional<QString> &text,
                                                        const QString &zoneId) {
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (hasExplicitOffset(trimmed)) {
        const std::optional<QDateTime> moment = parseTimestamp(trimmed);
        if (!moment)
            return std::nullopt;
        return moment->toUTC();
    }
    const std::optional<WallClockReading> reading = _parseStoredWallClock(trimmed);
    if (!reading)
        return std::nullopt;
    return _scheduledInstantFromWallClock(*reading, zoneId);
}

std::optional<QDateTime> _displayDateTimeFromStoredRaw(const std::optional<QString> &text,
                                                       const QString &zoneId) {
    const std::optional<QDateTime> moment = _scheduledInstantFromStoredRaw(text, zoneId);
    if (!moment)
        return std::nullopt;
    return moment->toLocalTime();
}

WallClockReading wallClockInZone(const QDateTime &moment, const QString &zoneId) {
    // A moment has one reading: the daylight clock's while the daylight period holds, which is
    // decided on both clocks' readings of the moment (the repeated hour after the change back
    // is read on the standard clock once the daylight clock has passed the change).
    const QDateTime utc = moment.toUTC();
    const auto found = zoneTable().constFind(zoneId);
    const ZoneEntry &zone = found == zoneTable().constEnd() ? otherZone : found.value();
    const WallClockReading onStandard =
        WallClockReading::fromDateTime(utc.addSecs(zone.standardSeconds));
    const WallClockReading onDaylight =
        WallClockReading::fromDateTime(utc.addSecs(zone.daylightSeconds));
    return daylightApplies(zone.rule, onStandard, onDaylight) ? onDaylight : onStandard;
}

ScheduledStatus _effectiveStatus(const std::optional<QDateTime> &end, const QDateTime &now,
                                 const std::optional<QDateTime> &start, ScheduledStatus stored) {
    using S = ScheduledStatus;
    if (stored == S::draft || stored == S::cancelled || stored == S::archived)
        return stored;
    if (end && *end <= now)
        return S::closed;
    if (stored == S::closed || stored == S::active)
        return stored;
    if (start && *start <= now)
        return S::active;
    return S::scheduled;
}

QString storedScheduleText(const QDateTime &moment) {
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

} // namespace kelmar::zones

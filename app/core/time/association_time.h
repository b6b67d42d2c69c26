// The one road for every date and time shown as the association's: its zone decides the clock
// (through the fixed zone table, so every client shows the same reading), its date format
// ("DD/MM/YYYY", "MM/DD/YYYY", "YYYY/MM/DD") and time format ("24h", "12h") how it is written.
// The settings are those of the signed-in user's association, read once a session; forms take
// the zone as their default so that what is entered is what is listed and notified.
#pragma once

#include "core/time/zone_table.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

class QJsonObject;

namespace kelmar::core {

class BackendClient;

struct AssociationTimeSettings {
    QString timezone = QStringLiteral("UTC");
    QString dateFormat = QStringLiteral("DD/MM/YYYY");
    QString timeFormat = QStringLiteral("24h");
    bool operator==(const AssociationTimeSettings &) const = default;
};

class AssociationTime {
public:
    // The settings in force: the association's once read or set, else the defaults above.
    static AssociationTimeSettings settings();
    static QString zoneId() { return settings().timezone; }
    // The zone as the zone database knows it, UTC when it names none known: the server counts
    // the association's days (due dates, late fees, dues cycles, report months) so.
    static QTimeZone calendarZone();
    // Takes the association's settings (a missing or blank value keeps its default), e.g. after
    // the settings page saved them.
    static void setSettings(const AssociationTimeSettings &settings);
    // Forgets them (a sign-out); the next ensureLoaded reads them again.
    static void clear();
    // Reads the signed-in user's association's settings (on `client`, else the process-wide
    // client) unless read this session; a failed or missing read leaves the defaults and is
    // tried again next time.
    static QCoro::Task<> ensureLoaded(BackendClient *client = nullptr);
    // Reads them again even when known (a refresh), so that a change made since the sign-in
    // shows; a failed read keeps what is known. An answer that arrives once another user has
    // signed in, or after a sign-out, is dropped.
    static QCoro::Task<> reload(BackendClient *client = nullptr);
    // Takes the settings from a `users` row with its association's timezone, date_format and
    // time_format embedded (as the sign-in reads it); false, with nothing changed, when the row
    // does not carry them.
    static bool takeFromUserRow(const QJsonObject &row);

    // The reading of the association's clock at `moment`.
    static zones::WallClockReading reading(const QDateTime &moment);
    // That reading as a date and time whose fields are the shown ones (for pickers and calendars).
    static QDateTime shownDateTime(const QDateTime &moment);
    static QDate day(const QDateTime &moment) { return shownDateTime(moment).date(); }
    // The moment of a reading entered on the association's clock.
    static QDateTime momentOf(const QDateTime &shownFields);

    // "31/12/2026", "14:30" or "02:30 PM", and both joined by a blank. Empty for an invalid time.
    static QString date(const QDateTime &moment);
    static QString date(const QDate &day);
    static QString time(const QDateTime &moment);
    static QString dateTime(const QDateTime &moment);
    // The date with its month named, in the order of the date format: "31 Dec 2026",
    // "Dec 31, 2026" or "2026 Dec 31"; without the year "31 Dec" or "Dec 31"; with the weekday
    // "Thu, 31 Dec" or "Thu, Dec 31".
    static QString longDate(const QDateTime &moment);
    static QString longDate(const QDate &day);
    static QString shortDate(const QDateTime &moment);
    static QString shortDate(const QDate &day);
    static QString weekdayDate(const QDateTime &moment);
    // A reading as it stands (a form's fields, already on the clock they are read on) in the
    // same formats.
    static QString dateTimeOfReading(const QDateTime &shownFields);
    // The reading of another zone's clock (a record kept in its own zone) in the same formats.
    static QString dateTime(const QDateTime &moment, const QString &zoneId);
    // The Qt patterns of the settings.
    static QString datePattern(const QString &dateFormat);
    static QString timePattern(const QString &timeFormat);
};

} // namespace kelmar::core

// Meeting and vote schedules: their creators enter start and end as wall-clock readings in the
// record's own IANA zone; the client stores the UTC moment and shows it in local time. No zone
// database is consulted: a fixed table of sixteen zones with four daylight-saving rules decides
// the offset, so every client converts the same reading to the same moment.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kelmar::zones {

// A date and time as read on a zone's clock, to the microsecond.
struct WallClockReading {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;

    static WallClockReading fromDateTime(const QDateTime &time); // its date and time as shown
    QDateTime toUtcFields() const; // the same fields read as UTC (to the millisecond)
    bool operator==(const WallClockReading &) const = default;
};

// Seconds added to UTC to give the zone's wall clock at that reading; the daylight offset when
// the zone's rule says so for the reading itself. Ids match exactly; an unknown id is +1 h.
int _timezoneOffset(const QString &zoneId, const WallClockReading &reading);

// The wall-clock reading a stored text spells, or none. Offsets and anything after the seconds
// fraction are ignored.
std::optional<WallClockReading> _parseStoredWallClock(const QString &text);

// The UTC moment of a reading in a zone. A reading of the repeated hour after a change back to
// standard time is the first of its two moments.
QDateTime _scheduledInstantFromWallClock(const WallClockReading &reading, const QString &zoneId);
// The same, keeping `kept` (a stored schedule put back into its form) when that moment reads as
// `reading`: a form saved unchanged keeps its moment, the second of a repeated hour included.
QDateTime scheduledInstantKeeping(const WallClockReading &reading, const QString &zoneId,
                                  const QDateTime &kept);

// The moment of a stored `start_at`/`end_at`: a text ending in "Z" or "+hh:mm"/"-hh:mm" is that
// moment whatever the zone; any other text is a wall-clock reading in the zone. None when
// missing, blank or unreadable.
std::optional<QDateTime> _scheduledInstantFromStoredRaw(const std::optional<QString> &text,
                                                        const QString &zoneId);

// That moment in the machine's local time, for display.
std::optional<QDateTime> _displayDateTimeFromStoredRaw(const std::optional<QString> &text,
                                                       const QString &zoneId);

// The reading a zone's clock shows at a moment: the inverse of the conversion above, used to
// put a stored schedule back into the form it was entered in.
WallClockReading wallClockInZone(const QDateTime &moment, const QString &zoneId);

// The stored lifecycle of a scheduled record (a vote), in the order of its vocabulary.
enum class ScheduledStatus { draft, scheduled, active, closed, archived, cancelled };

// The status the rest of the system uses: drafts, cancelled and archived records stay as they
// are; an end not after `now` closes; a stored closed or active stays; a start not after `now`
// opens; else scheduled. Moments compare as absolute times.
ScheduledStatus _effectiveStatus(const std::optional<QDateTime> &end, const QDateTime &now,
                                 const std::optional<QDateTime> &start, ScheduledStatus stored);

// The text written to `start_at`/`end_at`: the UTC moment, "2025-07-01T09:00:00.000Z".
QString storedScheduleText(const QDateTime &moment);

} // namespace kelmar::zones

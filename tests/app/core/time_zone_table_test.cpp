// The schedule zone table: offsets by zone and reading across the four daylight rules, the
// stored-text forms, and the round trip of a schedule entered in a zone.
#include "core/time/zone_table.h"

#include <gtest/gtest.h>

using namespace kelmar::zones;

namespace {

WallClockReading reading(int y, int mo, int d, int h, int mi, int s = 0, int us = 0) {
    return {y, mo, d, h, mi, s, us};
}

QDateTime utc(const char *iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

struct OffsetCase {
    const char *zone;
    WallClockReading reading;
    int offsetMinutes;
};

class ZoneOffset : public ::testing::TestWithParam<OffsetCase> {};

} // namespace

TEST_P(ZoneOffset, FollowsTheZoneRuleOnTheReadingItself) {
    const OffsetCase c = GetParam();
    EXPECT_EQ(_timezoneOffset(QString::fromLatin1(c.zone), c.reading), c.offsetMinutes * 60);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ZoneOffset,
    ::testing::Values(OffsetCase{"Europe/London", reading(2025, 7, 1, 10, 0), 60},
                      OffsetCase{"Europe/London", reading(2025, 1, 15, 10, 0), 0},
                      // last Sunday of March 2025 is the 30th, of October the 26th, both at 01:00
                      OffsetCase{"Europe/Paris", reading(2025, 3, 30, 0, 59), 60},
                      OffsetCase{"Europe/Paris", reading(2025, 3, 30, 1, 0), 120},
                      OffsetCase{"Europe/Paris", reading(2025, 10, 26, 0, 59), 120},
                      OffsetCase{"Europe/Paris", reading(2025, 10, 26, 1, 0), 60},
                      OffsetCase{"America/New_York", reading(2025, 3, 9, 1, 59), -300},
                      OffsetCase{"America/New_York", reading(2025, 3, 9, 2, 0), -240},
                      OffsetCase{"America/Los_Angeles", reading(2025, 11, 2, 1, 59), -420},
                      OffsetCase{"America/Los_Angeles", reading(2025, 11, 2, 2, 0), -480},
                      OffsetCase{"Australia/Sydney", reading(2025, 1, 10, 12, 0), 660},
                      OffsetCase{"Australia/Sydney", reading(2025, 6, 10, 12, 0), 600},
                      OffsetCase{"Australia/Sydney", reading(2025, 10, 5, 2, 0), 660},
                      OffsetCase{"Australia/Sydney", reading(2025, 4, 6, 3, 0), 600},
                      OffsetCase{"Pacific/Auckland", reading(2025, 9, 28, 2, 0), 780},
                      OffsetCase{"Pacific/Auckland", reading(2025, 9, 28, 1, 59), 720},
                      OffsetCase{"Pacific/Auckland", reading(2025, 4, 6, 2, 59), 780},
                      OffsetCase{"Pacific/Auckland", reading(2025, 4, 6, 3, 0), 720},
                      OffsetCase{"Asia/Dubai", reading(2025, 5, 1, 12, 0), 240},
                      OffsetCase{"Asia/Kolkata", reading(2025, 5, 1, 12, 0), 330},
                      OffsetCase{"Europe/Berlin", reading(2025, 1, 15, 12, 0), 60},
                      OffsetCase{"Europe/Berlin", reading(2025, 7, 15, 12, 0), 60},
                      OffsetCase{"europe/london", reading(2025, 7, 1, 10, 0),
                                 60}, // ids are case-sensitive
                      OffsetCase{"UTC", reading(2025, 7, 1, 10, 0), 0}),
    [](const ::testing::TestParamInfo<OffsetCase> &info) { return std::to_string(info.index); });

TEST(ZoneTable, StoredTextsReadAsMomentsByTheirForm) {
    struct Case {
        const char *text;
        const char *zone;
        const char *moment; // UTC, or nullptr for none
    } cases[] = {
        {"2025-05-01 18:30", "Africa/Lagos", "2025-05-01T17:30:00.000Z"},
        {"2025-05-01T18:30:00+02:00", "Africa/Lagos", "2025-05-01T16:30:00.000Z"},
        {"2025-05-01T18:30:00+02:00", "Pacific/Auckland", "2025-05-01T16:30:00.000Z"},
        {"2025-05-01T18:30:00Z", "Asia/Tokyo", "2025-05-01T18:30:00.000Z"},
        // what the backend returns for a timestamptz
        {"2025-05-01T18:30:00.123456+00:00", "Asia/Tokyo", "2025-05-01T18:30:00.123Z"},
        // an offset without a colon is not an offset: 18:30 in the record's zone
        {"2025-05-01T18:30:00+0200", "Asia/Dubai", "2025-05-01T14:30:00.000Z"},
        {"2025-07-01T10:00", "Europe/London", "2025-07-01T09:00:00.000Z"},
        {"2025-05-01", "UTC", "2025-05-01T00:00:00.000Z"},
        {"  2025-05-01T12:00:00  ", "Asia/Dubai", "2025-05-01T08:00:00.000Z"},
        {"", "UTC", nullptr},
        {"   ", "UTC", nullptr},
        {"not a time", "UTC", nullptr},
        {"2025-13-01T10:00", "UTC", nullptr},
        {"2025-05-01Tab:00+02:00", "UTC", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QDateTime> moment = _scheduledInstantFromStoredRaw(
            QString::fromLatin1(c.text), QString::fromLatin1(c.zone));
        if (c.moment == nullptr) {
            EXPECT_FALSE(moment.has_value());
            continue;
        }
        ASSERT_TRUE(moment.has_value());
        EXPECT_EQ(storedScheduleText(*moment), QString::fromLatin1(c.moment));
    }
    EXPECT_FALSE(_scheduledInstantFromStoredRaw(std::nullopt, QStringLiteral("UTC")));
}

TEST(ZoneTable, WallClockParseKeepsSecondsAndFraction) {
    EXPECT_EQ(_parseStoredWallClock(QStringLiteral("2025-05-01T18:30:15.25")),
              reading(2025, 5, 1, 18, 30, 15, 250000));
    EXPECT_EQ(_parseStoredWallClock(QStringLiteral("2025-05-01 18:30:15.123456 trailing")),
              reading(2025, 5, 1, 18, 30, 15, 123456));
    EXPECT_EQ(_parseStoredWallClock(QStringLiteral("2025-05-01T18:30")),
              reading(2025, 5, 1, 18, 30, 0, 0));
    EXPECT_EQ(_parseStoredWallClock(QStringLiteral("2025-05-01")), reading(2025, 5, 1, 0, 0));
    EXPECT_FALSE(_parseStoredWallClock(QStringLiteral(" ")));
}

TEST(ZoneTable, DisplayIsTheSameMomentInLocalTime) {
    const std::optional<QDateTime> shown =
        _displayDateTimeFromStoredRaw(QStringLiteral("2025-05-01 18:30"), "Africa/Lagos");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(*shown, utc("2025-05-01T17:30:00Z"));
    EXPECT_FALSE(_displayDateTimeFromStoredRaw(QString(), "UTC"));
}

TEST(ZoneTable, ScheduleAcrossDaylightChangesReadsBackAtItsWallClock) {
    // Entered before each change, stored, and read back after the other side's change: the
    // reading in the record's zone is what was entered, not shifted by an hour.
    struct Case {
        const char *zone;
        WallClockReading entered;
    } cases[] = {
        {"Europe/London", reading(2025, 3, 29, 19, 0)},
        {"Europe/London", reading(2025, 3, 30, 19, 0)},
        {"Europe/Paris", reading(2025, 10, 25, 9, 30)},
        {"Europe/Paris", reading(2025, 10, 27, 9, 30)},
        {"America/New_York", reading(2025, 3, 8, 18, 0)},
        {"America/New_York", reading(2025, 3, 10, 18, 0)},
        {"America/Chicago", reading(2025, 11, 1, 18, 0)},
        {"America/Chicago", reading(2025, 11, 3, 18, 0)},
        {"Australia/Sydney", reading(2025, 4, 5, 18, 0)},
        {"Pacific/Auckland", reading(2025, 9, 29, 18, 0)},
    };
    for (const Case &c : cases) {
        const QString zone = QString::fromLatin1(c.zone);
        SCOPED_TRACE(c.zone);
        const QString stored = storedScheduleText(_scheduledInstantFromWallClock(c.entered, zone));
        EXPECT_TRUE(stored.endsWith(QLatin1Char('Z')));
        const std::optional<QDateTime> back = _scheduledInstantFromStoredRaw(stored, zone);
        ASSERT_TRUE(back);
        EXPECT_EQ(wallClockInZone(*back, zone), c.entered);
    }
    // the two meetings a week apart over the European change stay 19:00 in London: one hour
    // less than seven days apart in UTC
    const QDateTime before =
        _scheduledInstantFromWallClock(reading(2025, 3, 23, 19, 0), "Europe/London");
    const QDateTime after =
        _scheduledInstantFromWallClock(reading(2025, 3, 30, 19, 0), "Europe/London");
    EXPECT_EQ(before.secsTo(after), 7 * 24 * 3600 - 3600);
}

TEST(ZoneTable, AMomentReadsAsItsZoneClockAcrossEachChange) {
    // Around each change the two clocks' readings meet: the hour repeated after a change back
    // reads the same twice (first on the daylight clock, then on the standard one), and the
    // hour skipped by a change forward is never read.
    struct Case {
        const char *zone;
        const char *moment;
        WallClockReading shown;
    } cases[] = {
        {"America/New_York", "2026-11-01T05:00:00Z", reading(2026, 11, 1, 1, 0)},
        {"America/New_York", "2026-11-01T05:30:00Z", reading(2026, 11, 1, 1, 30)},
        {"America/New_York", "2026-11-01T05:59:59Z", reading(2026, 11, 1, 1, 59, 59)},
        {"America/New_York", "2026-11-01T06:00:00Z", reading(2026, 11, 1, 1, 0)},
        {"America/New_York", "2026-11-01T06:30:00Z", reading(2026, 11, 1, 1, 30)},
        {"America/New_York", "2026-11-01T07:00:00Z", reading(2026, 11, 1, 2, 0)},
        {"America/New_York", "2026-11-01T07:30:00Z", reading(2026, 11, 1, 2, 30)},
        {"America/New_York", "2026-03-08T06:59:00Z", reading(2026, 3, 8, 1, 59)},
        {"America/New_York", "2026-03-08T07:00:00Z", reading(2026, 3, 8, 3, 0)},
        {"America/Los_Angeles", "2026-11-01T08:30:00Z", reading(2026, 11, 1, 1, 30)},
        {"America/Los_Angeles", "2026-11-01T09:30:00Z", reading(2026, 11, 1, 1, 30)},
        {"America/Los_Angeles", "2026-11-01T10:30:00Z", reading(2026, 11, 1, 2, 30)},
        {"Australia/Sydney", "2026-04-04T15:30:00Z", reading(2026, 4, 5, 2, 30)},
        {"Australia/Sydney", "2026-04-04T16:30:00Z", reading(2026, 4, 5, 2, 30)},
        {"Australia/Sydney", "2026-04-04T17:30:00Z", reading(2026, 4, 5, 3, 30)},
        {"Pacific/Auckland", "2026-04-04T13:30:00Z", reading(2026, 4, 5, 2, 30)},
        {"Pacific/Auckland", "2026-04-04T14:30:00Z", reading(2026, 4, 5, 2, 30)},
        {"Pacific/Auckland", "2026-04-04T15:30:00Z", reading(2026, 4, 5, 3, 30)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.moment);
        const QString zone = QString::fromLatin1(c.zone);
        const QDateTime moment = utc(c.moment);
        const WallClockReading shown = wallClockInZone(moment, zone);
        EXPECT_EQ(shown, c.shown) << shown.hour << ":" << shown.minute;
        // a form put back from the stored moment and saved unchanged keeps it
        EXPECT_EQ(scheduledInstantKeeping(shown, zone, moment), moment);
        // entered without one, the reading is its first moment, which reads as it was entered
        EXPECT_EQ(wallClockInZone(_scheduledInstantFromWallClock(shown, zone), zone), c.shown);
    }
    // the repeated reading entered anew is the first hour's moment
    EXPECT_EQ(_scheduledInstantFromWallClock(reading(2026, 11, 1, 1, 30), "America/New_York"),
              utc("2026-11-01T05:30:00Z"));
    // a changed reading is converted, not kept
    EXPECT_EQ(scheduledInstantKeeping(reading(2026, 11, 1, 2, 30), "America/New_York",
                                      utc("2026-11-01T06:30:00Z")),
              utc("2026-11-01T07:30:00Z"));
}

// The services' clock-dependent and pure rules: relative times, online labels, the activity
// icon and title tables, and reading back the time stamps the backend returns.
#include "platform_scoped_seams.h"
#include "support/scoped_time_zone.h"

#include "core/platform/manual_clock.h"
#include "core/services/activity_log_service.h"
#include "core/services/presence_service.h"
#include "core/services/time_stamps.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::test;
using namespace std::chrono_literals;

namespace {

// Ages in these tests are counted back from this fixed local noon. For zone offsets from -11 to
// +12 hours, local noon falls on the same date in UTC, which matters to the rows that expect a
// date.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime);

// Counts elapsed seconds, so a negative age gives a moment ahead of the clock: ago(-30s) is
// 12:00:30.
QDateTime ago(std::chrono::seconds s) {
    return kNow.addSecs(-s.count());
}

} // namespace

// The manual clock stands at kNow, so the ages are exact and the rows can sit right on the unit
// boundaries.
TEST(ServicesTimeAgo, CutsEachUnitToWholeNumbers) {
    ScopedClock<platform::ManualClock> clock(kNow);
    struct Case {
        std::chrono::seconds age;
        const char *text;
    };
    // Units are cut, not rounded: 59min + 59s is 3599 s and stays at 59 minutes, and 6 days 23
    // hours stays at 6 days. From 7 days on the text is a day/month/year date, so 40 days before
    // 10 March reads 29/01/2026. A stamp from the future counts as "Just now".
    const Case cases[] = {
        {-30s, "Just now"},
        {0s, "Just now"},
        {59s, "Just now"},
        {61s, "1 minute ago"},
        {2min, "2 minutes ago"},
        {59min + 59s, "59 minutes ago"},
        {1h, "1 hour ago"},
        {2h + 59min, "2 hours ago"},
        {23h + 59min, "23 hours ago"},
        {24h, "1 day ago"},
        {6 * 24h + 23h, "6 days ago"},
        {7 * 24h, "03/03/2026"},
        {40 * 24h, "29/01/2026"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ActivityLogService::formatTimeAgo(ago(c.age)).toStdString(), c.text)
            << c.age.count() << " s";
}

// Pins the zone so that a stamp without an offset and one with an offset can be told apart.
TEST(ServicesTimeAgo, ReadsStoredStampsWithAndWithoutOffset) {
    ScopedTimeZone zone("America/New_York");
    // kNow was built before the zone changed, so the same wall-clock time is built again under New
    // York.
    const QDateTime now(kNow.date(), kNow.time(), Qt::LocalTime);
    // Summer time is already in force there on 10 March 2026, hence -4 and not -5 hours. The rest
    // of the test means nothing in another zone, so it stops here.
    ASSERT_EQ(now.offsetFromUtc(), -4 * 3600) << "the local zone did not change";
    ScopedClock<platform::ManualClock> clock(now);
    // Written by this machine: local wall-clock text.
    EXPECT_EQ(ActivityLogService::formatTimeAgo(QStringLiteral("2026-03-10T11:55:00.000")),
              "5 minutes ago");
    // Read back with an offset: the same instant, whatever the zone it is written in.
    const QDateTime instant = now.addSecs(-3 * 3600);
    // The instant is 09:00 in New York, written in turn as 13:00 at offset 0, 18:00 at +5 and
    // 06:00 at -7. Reading the digits without the offset would give another age.
    for (int offsetHours : {0, 5, -7}) {
        const QDateTime shown = instant.toOffsetFromUtc(offsetHours * 3600);
        const QString text = shown.toString(Qt::ISODateWithMs);
        EXPECT_EQ(ActivityLogService::formatTimeAgo(text), "3 hours ago") << text.toStdString();
    }
    // Text that can't be read gives an empty string, which a caller can show as it is.
    EXPECT_EQ(ActivityLogService::formatTimeAgo(QStringLiteral("not a time")), "");
    // A week-old stamp shows its date on the association's clock (UTC unless read).
    const QDateTime old(QDate(2026, 2, 1), QTime(10, 0), Qt::LocalTime);
    // 10:00 in New York on 1 February is 15:00 UTC, the same date on both clocks.
    EXPECT_EQ(ActivityLogService::formatTimeAgo(old.toUTC().toString(Qt::ISODate)), "01/02/2026");
}

// The zone is +05:30, an offset none of the texts carries, so a parser that dropped the offset and
// read local time would miss the expected instant.
TEST(ServicesTimeStamps, ParseTheBackendForms) {
    ScopedTimeZone zone("Asia/Kolkata");
    const QDateTime utc(QDate(2026, 12, 1), QTime(9, 15, 0, 123), Qt::UTC);
    // Four spellings of one instant: 10:15 at +01 and 04:45 at -0430 are both 09:15 UTC. The
    // six-digit fraction .123456 is cut to 123 ms.
    for (const char *text : {"2026-12-01T09:15:00.123Z", "2026-12-01 10:15:00.123456+01",
                             "2026-12-01T10:15:00.123+01:00", "2026-12-01T04:45:00.123-0430"}) {
        const auto parsed = parseTimestamp(QString::fromLatin1(text));
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->toUTC(), utc) << text;
    }
    // Without an offset the text is local time, and localTimestampText writes it back the same
    // way, with milliseconds added.
    const auto local = parseTimestamp(QStringLiteral("2026-12-01T10:15:00"));
    ASSERT_TRUE(local);
    EXPECT_EQ(*local, QDateTime(QDate(2026, 12, 1), QTime(10, 15), Qt::LocalTime));
    EXPECT_EQ(localTimestampText(*local), "2026-12-01T10:15:00.000");
    // Each of these must give an empty optional, not a date moved into range: month 13, hour 25,
    // 29 February in a common year, a point with no digits after it and a one-digit minute.
    for (const char *bad : {"", "yesterday", "2026-13-01T10:00:00", "2026-12-01T25:00:00",
                            "2026-02-29", "2026-12-01T10:15:00.", "2026-12-01T10:1"})
        EXPECT_FALSE(parseTimestamp(QString::fromLatin1(bad))) << bad;
    // The shapes read without the pattern give what the pattern gives, blanks and all.
    const struct {
        const char *text;
        // Built in local time. A date alone means midnight, .5 means 500 ms, and 09:45 at -00:30
        // is 10:15 UTC, one hour after utc.
        QDateTime expected;
    } forms[] = {
        {"2026-12-01", QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::LocalTime)},
        {" 2026-12-01 ", QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::LocalTime)},
        {"2026-12-01 10:15", QDateTime(QDate(2026, 12, 1), QTime(10, 15), Qt::LocalTime)},
        {"2026-12-01T10:15:00.5", QDateTime(QDate(2026, 12, 1), QTime(10, 15, 0, 500))},
        {"2026-12-01T09:15:00.123Z ", utc.toLocalTime()},
        {"2026-12-01T09:15:00,1239z", utc.toLocalTime()},
        {"2026-12-01T10:15:00.123 +01", utc.toLocalTime()},
        {"2026-12-01T09:45:00.123-00:30", utc.toLocalTime().addSecs(60 * 60)},
    };
    for (const auto &f : forms) {
        const auto parsed = parseTimestamp(QString::fromLatin1(f.text));
        ASSERT_TRUE(parsed) << f.text;
        EXPECT_EQ(*parsed, f.expected) << f.text;
        // Comparing two QDateTime values compares instants, so a result left in UTC would pass the
        // line above. The time spec needs its own check.
        EXPECT_EQ(parsed->timeSpec(), Qt::LocalTime) << f.text;
    }
}

// Two minutes is the last age that still counts as online; one second more turns the label, the
// colour and isUserOnline together.
TEST(ServicesOnlineStatus, LabelsFollowTheAgeOfLastSeen) {
    ScopedClock<platform::ManualClock> clock(kNow);
    const QColor grey(0x9E, 0x9E, 0x9E), green(0x10, 0xB9, 0x81);
    struct Case {
        std::chrono::seconds age;
        const char *label;
        bool online;
    };
    // Minutes run up to and including 60 and hours up to and including 24 before the next unit
    // takes over: 60min is "60m", 61min is "1h", 24h is "24h" and 25h is "1 day". A last-seen time
    // in the future counts as online.
    const Case cases[] = {
        {-60s, "Online", true},
        {0s, "Online", true},
        {2min, "Online", true},
        {2min + 1s, "Active 2m ago", false},
        {60min, "Active 60m ago", false},
        {61min, "Active 1h ago", false},
        {24h, "Active 24h ago", false},
        {25h, "Active 1 day ago", false},
        {49h, "Active 2 days ago", false},
    };
    for (const Case &c : cases) {
        const OnlineStatus s = PresenceService::getOnlineStatus(ago(c.age));
        EXPECT_EQ(s.label.toStdString(), c.label) << c.age.count() << " s";
        EXPECT_EQ(s.color, c.online ? green : grey) << c.age.count() << " s";
        EXPECT_EQ(PresenceService::isUserOnline(ago(c.age)), c.online) << c.age.count() << " s";
    }
    // No last-seen value and an empty stamp both mean Offline, in the same grey as a user who was
    // active earlier.
    EXPECT_EQ(PresenceService::getOnlineStatus(std::nullopt).label, "Offline");
    EXPECT_EQ(PresenceService::getOnlineStatus(std::nullopt).color, grey);
    EXPECT_FALSE(PresenceService::isUserOnline(std::nullopt));
    EXPECT_EQ(PresenceService::getOnlineStatus(QString()).label, "Offline");
    // Goes through the text form: 90 s written as a local stamp and read back is still within the
    // two minutes.
    EXPECT_TRUE(PresenceService::isUserOnline(localTimestampText(ago(90s))));
}

TEST(ServicesActivityPresentation, IconTableAndFallback) {
    struct Case {
        const char *type;
        QRgb color;
        const char *icon;
    };
    // Types outside the table, the empty string and a keyword in another letter case share the
    // icon and colour of "default".
    const Case cases[] = {
        {"member_join", 0x10B981, "person_add"},
        {"member_delete", 0xEF4444, "person_remove"},
        {"document", 0x8B5CF6, "upload_file"},
        {"election", 0xEC489A, "how_to_vote"},
        {"election_end", 0xF59E0B, "how_to_vote"},
        {"subscription", 0xC4A1FF, "subscriptions"},
        {"update", 0x7C3AED, "edit"},
        {"reject", 0xEF4444, "cancel"},
        {"default", 0x7C3AED, "circle_notifications"},
        {"", 0x7C3AED, "circle_notifications"},
        {"Meeting", 0x7C3AED, "circle_notifications"}, // exact keywords only
    };
    for (const Case &c : cases) {
        const ActivityIcon icon = ActivityLogService::getActivityIcon(QString::fromLatin1(c.type));
        // rgb() carries an opaque alpha in its top byte, 0xFF10B981 for the first row, so the mask
        // leaves the 24 bits the table lists.
        EXPECT_EQ(icon.color.rgb() & 0xFFFFFF, c.color) << c.type;
        EXPECT_EQ(icon.icon.toStdString(), c.icon) << c.type;
    }
}

TEST(ServicesActivityPresentation, MeetingTitles) {
    // An action without a title of its own is capitalised and put before " Meeting", so "start"
    // gives "Start Meeting" and an empty action leaves just the leading space.
    const std::pair<const char *, const char *> cases[] = {
        {"join", "New Member Joined"},
        {"create", "Meeting Scheduled"},
        {"delete", "Meeting Deleted"},
        {"update", "Meeting Updated"},
        {"upload", "Document Uploaded"},
        {"start", "Start Meeting"},
        {"", " Meeting"},
    };
    for (const auto &[action, title] : cases)
        EXPECT_EQ(ActivityLogService::getActivityTitle(QString::fromLatin1(action)).toStdString(),
                  title);
    // Automation rules are filed under settings, while a meeting keeps its own type.
    EXPECT_EQ(ActivityLogService::_normalizeEntityType("automation_rule"), "settings");
    EXPECT_EQ(ActivityLogService::_normalizeEntityType("meeting"), "meeting");
}

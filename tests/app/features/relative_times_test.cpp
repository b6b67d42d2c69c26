// Relative times move on while their page stays open: an announcement, a notification and an
// activity row written "Just now" read their age again at the ticker's next tick.
#include "app/core/platform_scoped_seams.h"

#include "core/platform/manual_clock.h"
#include "core/widgets/relative_time.h"
#include "features/dashboards/activity_rows.h"
#include "features/messaging/notifications/announcement_tile.h"
#include "features/messaging/notifications/notification_row.h"

#include <QJsonObject>
#include <QLabel>

#include <gtest/gtest.h>

#include <memory>

using namespace kelmar;
using namespace kelmar::test;
using namespace std::chrono_literals;

TEST(RelativeTimes, ShownAgesMoveOnAtEachTick) {
    // Must come first: the creation time and the ages shown are both read from this clock, and the
    // widgets must be destroyed before it is.
    ScopedClock<platform::ManualClock> clock;
    const QJsonObject row{
        {"id", "n1"},
        {"title", "Document Uploaded"},
        {"description", "The bylaws were uploaded."},
        {"user_name", "Ada"},
        {"created_at", clock->now().toUTC().toString(Qt::ISODateWithMs)},
    };
    std::unique_ptr<QWidget> tile(messaging::announcementTile(row, "Document Uploaded", {}));
    messaging::NotificationRow notice(row);
    // The activity row is given its age as plain text, so keepLastLineMoving gets a callback that
    // works it out again. The lambda copies row and doesn't depend on the local variable.
    std::unique_ptr<QWidget> activity(dashboards::keepLastLineMoving(
        dashboards::activityRow(Qt::blue, "upload",
                                {"Document Uploaded", dashboards::timeAgoOf(row)}, 1),
        [row] { return dashboards::timeAgoOf(row); }));
    const auto ages = [&] {
        return QStringList{tile->findChild<QLabel *>("announcementAge")->text(),
                           notice.findChild<QLabel *>("notificationAge")->text(),
                           activity->findChild<QLabel *>("activityLine1")->text()};
    };
    // QStringList(3, text) is the same text three times, one for each widget.
    EXPECT_EQ(ages(), QStringList(3, "Just now"));
    // The steps add up: 30 minutes, then 60, then 120 since creation, which covers the change from
    // minutes to hours and from singular to plural.
    const struct {
        std::chrono::milliseconds later;
        const char *shown;
    } steps[] = {{30min, "30 minutes ago"}, {30min, "1 hour ago"}, {1h, "2 hours ago"}};
    for (const auto &s : steps) {
        clock->advance(s.later);
        // Ticks by hand so that the test needn't wait for real time; the clock must be advanced
        // first, since the tick reads it.
        core::RelativeTimeTicker::instance().tick();
        EXPECT_EQ(ages(), QStringList(3, s.shown));
    }
}

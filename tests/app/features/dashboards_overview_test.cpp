// The attendance ring's geometry, and the secretary's overview: its layouts by window width, its
// loading bars, its meeting figure from the backend and the live reload.
#include "app/features/dashboards_fixture.h"
#include "app/features/page_view.h"
#include "support/test_meetings.h"

#include "features/dashboards/attendance_ring.h"
#include "features/secretary/widgets/overview_cards.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

TEST(AttendanceRing, SegmentsPercentAndColourByRate) {
    const QColor red("#EF4444"), amber("#F59E0B"), green("#10B981");
    const struct {
        double rate;
        int percent, filled;
        QColor color;
    } cases[] = {
        {0.55, 55, 7, amber}, {0.04, 4, 0, red},   {0.042, 4, 1, red},    {0.695, 70, 8, amber},
        {0.4, 40, 5, amber},  {0.7, 70, 8, green}, {1.3, 100, 12, green}, {-0.2, 0, 0, red},
    };
    for (const auto &c : cases) {
        const auto g = dashboards::ringGeometry(c.rate, 62);
        EXPECT_EQ(g.percent, c.percent) << c.rate;
        EXPECT_EQ(g.filled, c.filled) << c.rate;
        EXPECT_EQ(g.color, c.color) << c.rate;
    }
    // The stroke is 0.115 of the size, 62 * 0.115 = 7.13, and the square is smaller by one stroke,
    // 62 - 7.13 = 54.87, so that a line centred on its edge stays inside the 62 px.
    const auto g = dashboards::ringGeometry(0.5, 62);
    EXPECT_NEAR(g.stroke, 7.13, 1e-9);
    EXPECT_NEAR(g.square.width(), 54.87, 1e-9);
    EXPECT_NEAR(g.square.center().x(), 31, 1e-9);
    EXPECT_NEAR(g.segmentStart(0), -M_PI / 2, 1e-12); // twelve o'clock
    // A twelfth of the circle less a gap of 0.18 radians between neighbours.
    EXPECT_NEAR(g.segmentSweep, M_PI / 6 - 0.18, 1e-12);
}

// A bar is 18 px plus a multiple of its share, cut off at a top. The administrator's multiple is
// 31: 0.7 gives 18 + 21.7 = 39.7, and 0.71 gives 40.01, cut to 40. The member's is 34: 77 percent
// gives 44.18, cut to 44.
TEST(ShareBars, EachDashboardsBarsKeepTheirOwnLimits) {
    using dashboards::ShareBars;
    const struct {
        const char *name;
        const dashboards::ShareBarsStyle &style;
        double share;
        int percent;
        double height;
    } cases[] = {
        {"admin, none", ShareBars::memberStatus, 0, 0, 18},
        {"admin, half", ShareBars::memberStatus, 0.5, 50, 33.5},
        {"admin, 70", ShareBars::memberStatus, 0.7, 70, 39.7},
        {"admin, 71 reaches the top", ShareBars::memberStatus, 0.71, 71, 40},
        {"admin, all", ShareBars::memberStatus, 1, 100, 40},
        {"member, none", ShareBars::rsvpPerformance, 0, 0, 18},
        {"member, half", ShareBars::rsvpPerformance, 0.5, 50, 35},
        {"member, 0.765 rounds up", ShareBars::rsvpPerformance, 0.765, 77, 44},
        {"member, all", ShareBars::rsvpPerformance, 1, 100, 44},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ShareBars::percentOf(c.share), c.percent) << c.name;
        EXPECT_NEAR(ShareBars::barHeight(c.percent, c.style), c.height, 1e-9) << c.name;
    }
    // The administrator's bars fill their fixed area; the member's row is as narrow as its
    // three columns 4 px apart, within its slot.
    const ShareBars admin({{{0, Qt::red, "I"}, {1, Qt::green, "A"}, {0, Qt::blue, "V"}}},
                          ShareBars::memberStatus);
    EXPECT_EQ(admin.size(), QSize(82, 58));
    const ShareBars member({{{0, Qt::red, "R"}, {0, Qt::yellow, "M"}, {0, Qt::green, "G"}}},
                           ShareBars::rsvpPerformance);
    EXPECT_EQ(member.height(), 66);
    EXPECT_LT(member.width(), 88);
    // Three columns of at least 9 px and two gaps of 4 px make 35.
    EXPECT_GE(member.width(), 3 * 9 + 2 * 4);
}

TEST(SecretaryOverview, LayoutByWindowWidth) {
    const struct {
        int width;
        const char *mode;
    } cases[] = {{900, "stacked"},  {949, "stacked"}, {950, "compact"}, {1000, "compact"},
                 {1149, "compact"}, {1150, "wide"},   {1200, "wide"}};
    // The widths sit on both sides of each switch: 949 and 950, then 1149 and 1150.
    for (const auto &c : cases) {
        auto *cards = new secretary::OverviewCards({});
        View view(cards, c.width);
        settle();
        // Widgets handed to deleteLater() are destroyed here, so the lookups by name below can't
        // find cards of a replaced layout.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle(20);
        EXPECT_EQ(cards->layoutMode(), QString::fromLatin1(c.mode)) << c.width;
        QWidget *first = view.visible("overviewCard_1");
        QWidget *second = view.visible("overviewCard_5");
        // Both pointers are dereferenced next. Their positions are mapped into the same parent
        // because the two cards may sit in different containers.
        ASSERT_TRUE(first && second);
        // Stacked: "Docs Pending" sits under the rest; in a row it stands beside them.
        EXPECT_EQ(second->mapTo(cards, QPoint()).y() > first->mapTo(cards, QPoint()).y(),
                  QString::fromLatin1(c.mode) == "stacked")
            << c.width;
    }
}

TEST(SecretaryOverview, CountsUpcomingMeetingsAndReloadsOnChanges) {
    const TestTenant t = createTenant();
    createMeeting(t.associationId, "upcoming", "2 days", "2 hours", "One");
    ShellSession session;
    session.signIn(t.secretary);
    int reports = 0;
    auto *cards = new secretary::OverviewCards([&] { ++reports; });
    // Checked before the event loop runs, so no answer can have replaced the four loading bars
    // yet.
    EXPECT_EQ(cards->findChildren<QWidget *>("overviewValueLoading").size(), 4);
    View view(cards, 1440);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 8000));
    EXPECT_EQ(cards->upcomingMeetings(), 1);
    EXPECT_FALSE(cards->showCountLoading());
    settle();
    EXPECT_EQ(view.text("overviewValue"), "1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards->isSubscribed(); }, 2000));
    // Being subscribed is not enough: a meeting created before the join completes would not be
    // announced, and the wait below would time out.
    settle(500); // the channel joins
    createMeeting(t.associationId, "upcoming", "3 days", "2 hours", "Two");
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards->upcomingMeetings() == 2; }, 5000));
    // The live reload updates the figure without a second report; the callback belongs to the
    // first load.
    EXPECT_EQ(reports, 1);
}

TEST(SecretaryOverview, WithoutASessionTheFigureIsUnknownNotZero) {
    // No signIn() follows. The load must still report once, and "--" keeps an unknown count apart
    // from a real 0.
    ShellSession session;
    int reports = 0;
    auto *cards = new secretary::OverviewCards([&] { ++reports; });
    View view(cards, 1440);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 5000));
    settle();
    EXPECT_EQ(view.text("overviewValue"), "--");
}

} // namespace
} // namespace kelmar::test

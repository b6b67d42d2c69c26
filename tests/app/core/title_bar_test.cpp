/*
 * Simulated clicks, drags and key presses drive a WindowTitleBar while a manual clock and a
 * recording window frame stand in for the platform. The bar reports outwards in two ways: through
 * the two callbacks given to it, which bump counters in the fixture, and through calls on the
 * frame, which are recorded by name in order. The tests read both sides, so they also show which
 * control must leave the other side alone. Time moves only by advancing the clock, so the spin can
 * be checked to the millisecond.
 */
#include "core/platform/manual_clock.h"
#include "core/platform/recording_window_frame.h"
#include "core/widgets/window_title_bar.h"
#include "platform_scoped_seams.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace std::chrono_literals;

namespace {

class TitleBarTest : public ::testing::Test {
protected:
    // Both seams are fixture members, so they are in place before a test builds its bar and
    // outlive that bar, which is a local of the test body.
    test::ScopedClock<platform::ManualClock> clock;
    test::ScopedWindowFrame<platform::RecordingWindowFrame> frame;
    int refreshes = 0;
    int fullScreenToggles = 0;

    // The callbacks capture the fixture, so a bar must not outlive it.
    std::unique_ptr<WindowTitleBar> makeBar() {
        auto bar = std::make_unique<WindowTitleBar>([this] { ++refreshes; },
                                                    [this] { ++fullScreenToggles; });
        // The width is set while the bar keeps the height it chose itself. It has to be shown,
        // because isVisible() on a child is false while its parent is hidden.
        bar->resize(1440, bar->height());
        bar->show();
        return bar;
    }

    // A missing child is recorded as a failure but the null pointer is still returned, since a
    // fatal assertion cannot be used in a function that returns a value.
    static QWidget *child(QWidget *bar, const char *name) {
        auto *w = bar->findChild<QWidget *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

} // namespace

TEST_F(TitleBarTest, RefreshRunsOncePerSpinAndTheSpinEndsAfter900Ms) {
    auto bar = makeBar();
    QWidget *refresh = child(bar.get(), "TitleBarRefreshButton");
    QTest::mouseClick(refresh, Qt::LeftButton);
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(bar->isRefreshing());

    // One millisecond before the end the bar still spins and swallows the click. That click must
    // not restart the spin either: 899 + 1 = 900 ms ends it.
    clock->advance(899ms);
    EXPECT_TRUE(bar->isRefreshing());
    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_EQ(refreshes, 1);
    clock->advance(1ms);
    EXPECT_FALSE(bar->isRefreshing());
    EXPECT_EQ(bar->spinValue(), 0.0);

    QTest::mouseClick(refresh, Qt::LeftButton);
    EXPECT_EQ(refreshes, 2);
}

TEST_F(TitleBarTest, ABarReplacedDuringItsSpinLeavesTheNewBarAtRest) {
    auto bar = makeBar();
    bar->_handleRefresh();
    bar.reset(); // the dashboard rebuilt its layout
    auto fresh = makeBar();
    // The clock passes the moment when the first bar's spin would have ended, so a timer that
    // survived its bar would run here or still be pending.
    clock->advance(900ms);
    EXPECT_FALSE(fresh->isRefreshing());
    EXPECT_EQ(clock->pendingTimers(), 0);
    EXPECT_EQ(refreshes, 1);
}

TEST_F(TitleBarTest, FullScreenIconFlipsOnEveryPressWhateverTheHostDoes) {
    auto bar = makeBar();
    QWidget *button = child(bar.get(), "TitleBarFullScreenButton");
    EXPECT_EQ(button->accessibleName(), "fullscreen");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->accessibleName(), "fullscreen_exit");
    EXPECT_TRUE(bar->isFullScreenFlagSet());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->accessibleName(), "fullscreen");
    EXPECT_EQ(fullScreenToggles, 2);
    // The bar itself does not touch the window: that is the callback's business.
    EXPECT_FALSE(frame->calls.contains("setFullScreen"));
}

TEST_F(TitleBarTest, WindowButtonsActOnTheWindowFrame) {
    auto bar = makeBar();
    QTest::mouseClick(child(bar.get(), "TitleBarMaximizeButton"), Qt::LeftButton);
    QTest::mouseClick(child(bar.get(), "TitleBarMaximizeButton"), Qt::LeftButton);
    QTest::mouseClick(child(bar.get(), "TitleBarMinimizeButton"), Qt::LeftButton);
    QTest::mouseClick(child(bar.get(), "TitleBarCloseButton"), Qt::LeftButton);
    // The same button gives "maximize" and then "restore", so the second press depends on the
    // state left by the first.
    EXPECT_EQ(frame->calls, QStringList({"maximize", "restore", "minimize", "close"}));
}

TEST_F(TitleBarTest, MoveAreaDragsAndDoubleClickMaximisesButItsControlsKeepTheirClicks) {
    auto bar = makeBar();
    QWidget *move = child(bar.get(), "TitleBarMoveArea");
    // The left margin holds no control.
    const QPoint margin(4, move->height() / 2);
    ASSERT_EQ(move->childAt(margin), nullptr);

    QTest::mousePress(move, Qt::LeftButton, {}, margin);
    QTest::mouseMove(move, margin + QPoint(30, 0));
    QTest::mouseRelease(move, Qt::LeftButton, {}, margin + QPoint(30, 0));
    EXPECT_EQ(frame->calls, QStringList({"startDrag"}));

    QTest::mouseDClick(move, Qt::LeftButton, {}, margin);
    EXPECT_TRUE(frame->maximized);

    // A refused drag changes nothing.
    frame->calls.clear();
    frame->dragSucceeds = false;
    QTest::mousePress(move, Qt::LeftButton, {}, margin);
    QTest::mouseMove(move, margin + QPoint(30, 0));
    EXPECT_EQ(frame->calls, QStringList({"startDrag"}));
    EXPECT_TRUE(frame->maximized);

    // The recorded "startDrag" is cleared first, so an empty list proves that clicks on the
    // controls, even a double one, never reach the move area's handling.
    frame->calls.clear();
    QTest::mouseDClick(child(bar.get(), "TitleBarRefreshButton"), Qt::LeftButton);
    QTest::mouseClick(child(bar.get(), "TitleBarSettingsButton"), Qt::LeftButton);
    EXPECT_TRUE(frame->calls.isEmpty());
}

TEST_F(TitleBarTest, SearchTextOnlyChangesTheBoxAndTheClearIconEmptiesIt) {
    auto bar = makeBar();
    auto *field = bar->findChild<QLineEdit *>("TitleBarSearchField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), "Search members, meetings, documents...");
    QWidget *clear = child(bar.get(), "TitleBarSearchClear");
    EXPECT_FALSE(clear->isVisible());

    QTest::keyClicks(field, "minutes");
    EXPECT_EQ(bar->searchText(), "minutes");
    EXPECT_TRUE(clear->isVisible());
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(bar->searchText(), "");
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(frame->calls.isEmpty());
}

TEST_F(TitleBarTest, HeightAndWindowButtonsFollowTheFrameMetrics) {
    // 144 DPI is a scale of 1.5, so 6 becomes 4 and 34 becomes 22.67; the height ends on the whole
    // pixel 31. The metrics are set before the bar is built.
    frame->metrics = {144, 6, 34, 6, 1}; // 144 DPI: 4 + 22.67 + 4 = 30.67
    auto bar = makeBar();
    EXPECT_EQ(bar->height(), 31);
    EXPECT_EQ(child(bar.get(), "TitleBarCloseButton")->size(), QSize(45, 30));
    auto *pill = bar->findChild<QWidget *>("TitleBarStatusText");
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->property("text").toString(), "Live");
}

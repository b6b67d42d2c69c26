/*
 * Checks the title bar arithmetic and the three window frames: one that records calls, one that
 * forwards to a C table of host functions and one that drives a QWidget. The host frame is tested
 * against a fake table whose functions get their state back through an opaque context pointer. The
 * Qt frame is tested on a real widget, including the rule that it stays hidden until showing is
 * allowed.
 */
#include "core/platform/recording_window_frame.h"
#include "core/platform/window_frame.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

using kelmar::platform::titleBarMetrics;

TEST(PlatformWindowFrame, TitleBarMetricsScaleByDpiAndRoundOnlyThePaddedBorder) {
    struct Case {
        KelmarFrameMetrics metrics;
        double height, buttonWidth, buttonHeight;
    };
    // With s = dpi / 96, the height is the second, third and fourth metrics divided by s and
    // added, only the fourth being rounded up. The button is twice the scaled third metric wide
    // and one less than the bar high. First row: 4 + 23 + 4 = 31, 2 * 23 = 46, 31 - 1 = 30.
    const Case cases[] = {
        // 96 DPI, or a process that is not DPI-aware: the plain metrics, s = 1.
        {{96, 4, 23, 4, 1}, 31, 46, 30},
        // 144 DPI: every metric divided by 1.5; ceil(6 / 1.5) = 4.
        {{144, 6, 34, 6, 1}, 6 / 1.5 + 34 / 1.5 + 4, 2 * 34 / 1.5, 6 / 1.5 + 34 / 1.5 + 4 - 1},
        // 120 DPI: the padded border 5 / 1.25 = 4 stays, 6 / 1.25 = 4.8 becomes 5.
        {{120, 5, 29, 5, 1}, 4 + 23.2 + 4, 46.4, 30.2},
        {{120, 5, 29, 6, 1}, 4 + 23.2 + 5, 46.4, 31.2},
    };
    for (const Case &c : cases) {
        // The DPI is streamed into each message to identify the failing row, though the last two
        // rows share 120.
        const auto m = titleBarMetrics(c.metrics);
        EXPECT_DOUBLE_EQ(m.height, c.height) << c.metrics.dpi;
        EXPECT_DOUBLE_EQ(m.buttonWidth, c.buttonWidth) << c.metrics.dpi;
        EXPECT_DOUBLE_EQ(m.buttonHeight, c.buttonHeight) << c.metrics.dpi;
    }
}

TEST(PlatformWindowFrame, MaximizeOrRestoreRestoresAMaximisedWindowAndMaximisesAnyOther) {
    kelmar::platform::RecordingWindowFrame frame;
    frame.maximizeOrRestore();
    EXPECT_TRUE(frame.isMaximized());
    frame.maximizeOrRestore();
    EXPECT_FALSE(frame.isMaximized());
    EXPECT_EQ(frame.calls, QStringList({"maximize", "restore"}));
}

namespace {

// A host table that records what the app asked for.
struct FakeHost {
    QStringList calls;
    // Kept by the maximize and restore entries, so the frame sees its own earlier call when it
    // asks again.
    int maximized = 0;
    // Zero means the drag started; anything else is reported as a failure.
    int dragResult = 0;
    QSize minSize;
};

// Valid only because the table's context is set to a FakeHost.
FakeHost *host(void *c) {
    return static_cast<FakeHost *>(c);
}

// The entries are plain function pointers, so the lambdas cannot capture and must find the host
// through their first argument. The table stores h without owning it, so the FakeHost must outlive
// every use of the table.
KelmarWindowFrameApi fakeApi(FakeHost *h) {
    KelmarWindowFrameApi api{};
    api.version = KELMAR_WINDOW_FRAME_API_VERSION;
    api.context = h;
    api.isLoaded = [](void *) {
        return 1;
    };
    api.getAppWindow = [](void *) {
        return intptr_t(1);
    };
    api.isDpiAware = [](void *) {
        return 1;
    };
    api.setWindowCanBeShown = [](void *c, int f) {
        host(c)->calls << QString("canBeShown %1").arg(f);
    };
    // Stored as a value and not added to calls, which is why the expected call list has no entry
    // for it.
    api.setMinSize = [](void *c, int w, int hh) {
        host(c)->minSize = QSize(w, hh);
    };
    api.setSize = [](void *c, int, int) {
        host(c)->calls << "size";
    };
    api.center = [](void *c) {
        host(c)->calls << "center";
    };
    api.show = [](void *c) {
        host(c)->calls << "show";
    };
    api.focus = [](void *c) {
        host(c)->calls << "focus";
    };
    api.minimize = [](void *c) {
        host(c)->calls << "minimize";
    };
    api.maximize = [](void *c) {
        host(c)->calls << "maximize";
        host(c)->maximized = 1;
    };
    api.restore = [](void *c) {
        host(c)->calls << "restore";
        host(c)->maximized = 0;
    };
    api.isMaximized = [](void *c) {
        return host(c)->maximized;
    };
    api.close = [](void *c) {
        host(c)->calls << "close";
    };
    api.dragAppWindow = [](void *c) {
        return host(c)->dragResult;
    };
    api.setFullScreen = [](void *, int) {
    };
    api.isFullScreen = [](void *) {
        return 0;
    };
    api.frameMetrics = [](void *, KelmarFrameMetrics *out) {
        *out = {144, 6, 34, 6, 1};
    };
    return api;
}

} // namespace

TEST(PlatformWindowFrame, HostWindowFrameCallsTheHostsTable) {
    FakeHost fake;
    const KelmarWindowFrameApi api = fakeApi(&fake);
    kelmar::platform::HostWindowFrame frame(&api);

    frame.setCanBeShown(true);
    frame.setMinimumSize({1100, 700});
    frame.maximizeOrRestore();
    frame.maximizeOrRestore();
    frame.close();
    // The first toggle finds the host's flag at 0 and maximizes; the second finds it at 1 and
    // restores.
    EXPECT_EQ(fake.calls, QStringList({"canBeShown 1", "maximize", "restore", "close"}));
    EXPECT_EQ(fake.minSize, QSize(1100, 700));
    EXPECT_EQ(frame.frameMetrics().dpi, 144);

    EXPECT_TRUE(kelmar::platform::HostWindowFrame::isUsable(&api));
    KelmarWindowFrameApi partial = api;
    // One missing entry is enough to reject a table, so a host has to fill in restore even if the
    // rest is complete.
    partial.restore = nullptr;
    EXPECT_FALSE(kelmar::platform::HostWindowFrame::isUsable(&partial));
    KelmarWindowFrameApi later = api;
    // A newer version is refused as well, not treated as compatible.
    later.version = KELMAR_WINDOW_FRAME_API_VERSION + 1;
    EXPECT_FALSE(kelmar::platform::HostWindowFrame::isUsable(&later));

    EXPECT_TRUE(frame.startDrag());
    fake.dragResult = 1; // the host has no window to drag
    EXPECT_FALSE(frame.startDrag());
}

TEST(PlatformWindowFrame, QtWindowFrameShowsOnlyOnceAllowedAndKeepsTheMinimumSize) {
    QWidget window;
    kelmar::platform::QtWindowFrame frame(&window);
    // Asking to show before permission is given leaves the widget hidden.
    frame.show();
    EXPECT_FALSE(window.isVisible());

    frame.setCanBeShown(true);
    frame.setMinimumSize({1100, 700});
    // Below the minimum in both directions, so the size ends up at 1100 x 700 and not at what was
    // asked.
    frame.setSize({800, 600});
    EXPECT_EQ(window.size(), QSize(1100, 700));
    frame.setSize({1440, 900});
    frame.center();
    // QRect's centre rounds down: a window of another parity than the screen may sit one off.
    const QPoint offset =
        window.frameGeometry().center() - window.screen()->availableGeometry().center();
    // One pixel off on each axis gives a Manhattan length of 2.
    EXPECT_LE(offset.manhattanLength(), 2);
    frame.show();
    EXPECT_TRUE(window.isVisible());
    // Showing must not undo the size set earlier.
    EXPECT_EQ(window.size(), QSize(1440, 900));
}

// The role dashboards' frame on inert parts: the part-ready protocol that lifts the loading
// overlay, layouts across the 768-pixel line, the refresh paths, full screen and the overlay's
// grip on pointer input.
#include "app/core/window_controls.h"
#include "meetings_fixture.h"

#include "core/backend/backend_client.h"
#include "core/platform/recording_window_frame.h"
#include "core/platform/window_frame.h"
#include "core/time/association_time.h"
#include "core/widgets/pull_to_refresh.h"
#include "core/widgets/window_title_bar.h"
#include "features/assoc_admin/pages/assoc_admin_dashboard.h"
#include "features/dashboards/dashboard_motion.h"
#include "features/member/pages/member_dashboard.h"
#include "features/secretary/pages/secretary_dashboard.h"
#include "features/treasurer/pages/treasurer_dashboard.h"

#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QScrollArea>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

using dashboards::DashboardShell;
using dashboards::DashboardShellSetup;
using dashboards::DashboardSidebar;

// Keeps the index it is given and nothing more: setting it calls nobody back, so a selection in
// these tests changes only through the shell.
class InertSidebar final : public DashboardSidebar {
public:
    explicit InertSidebar(int index)
        : m_index(index) {
        setFixedWidth(280);
    }
    int selectedIndex() const override { return m_index; }
    void setSelectedIndex(int index) override { m_index = index; }

private:
    int m_index;
};

// Counts how often the shell asks for each part. Being a plain value, it can be copied before an
// action and compared afterwards to see which parts were built again.
struct Builds {
    int sidebars = 0;
    int topBars = 0;
    int contents = 0;
};

// The shell of a role with parts that never report on their own.
class TestShell final : public DashboardShell {
public:
    // The flag is passed on by reference, so a test can see the shell change it and can hand the
    // same flag to a second shell.
    TestShell(DashboardShellSetup setup, bool &openedOnce)
        : DashboardShell(std::move(setup), openedOnce, nullptr) {}
    Builds builds;
    // Looked up by object name on each call, so the result is null whenever the shell has no such
    // child. overlayUp checks for that before asking about visibility.
    QWidget *overlay() const {
        return findChild<QWidget *>(QStringLiteral("dashboardLoadingOverlay"));
    }
    bool overlayUp() const { return overlay() && overlay()->isVisible(); }

protected:
    // The callbacks are left unnamed and dropped, here and in the two builders below. No part can
    // select a section, start a refresh or report itself ready, so the tests decide when each of
    // these happens.
    DashboardSidebar *buildSidebar(int index, std::function<void(int)>,
                                   std::function<void()>) override {
        ++builds.sidebars;
        return new InertSidebar(index);
    }
    QWidget *buildTopBar(bool, std::function<void()>, std::function<void()>) override {
        ++builds.topBars;
        auto *w = new QWidget;
        w->setFixedHeight(64);
        return w;
    }
    QWidget *buildContent(int, bool, int, dashboards::PartReady) override {
        ++builds.contents;
        auto *w = new QWidget;
        w->setMinimumHeight(400);
        return w;
    }
};

// Create this before any shell. The 60-second time-out keeps the overlay from lifting by itself
// during a test, and the 1 ms step keeps refreshes short.
struct FastShellTimings {
    FastShellTimings() {
        DashboardShell::initialLoadingTimeout() = std::chrono::milliseconds(60000);
        DashboardShell::refreshStepDelay() = std::chrono::milliseconds(1);
    }
    // The settings are shared by all shells, so they are put back even when an assertion ends the
    // test early. The values are fixed numbers, not those found on construction.
    ~FastShellTimings() {
        DashboardShell::initialLoadingTimeout() = std::chrono::milliseconds(4000);
        DashboardShell::refreshStepDelay() = std::chrono::milliseconds(1000);
    }
};

// Several passes are made because handling one event may post another. This does not wait for
// timers that are not yet due; tests that need those use qWaitFor.
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The size is set before the shell is shown, so it opens in the layout under test instead of
// crossing from another. `opened` must outlive the returned shell, which is given a reference to
// it.
std::unique_ptr<TestShell> openShell(const DashboardShellSetup &setup, int width, bool &opened) {
    auto shell = std::make_unique<TestShell>(setup, opened);
    shell->resize(width, 900);
    shell->show();
    settle();
    return shell;
}

struct RoleRow {
    const char *name;
    DashboardShellSetup (*setup)();
};

// Holds functions rather than finished setups, so each shell gets a setup made afresh when the
// test asks for it.
const RoleRow kRoles[] = {
    {"administrator", &AssocAdminDashboard::shellSetup},
    {"member", &MemberDashboard::shellSetup},
    {"secretary", &SecretaryDashboard::shellSetup},
    {"treasurer", &TreasurerDashboard::shellSetup},
};

// The ways in which a test case can report the required keys. Only the first two report the full
// set while the home section is showing.
enum class Reports { AllInOrder, AllTwice, AllButLast, UnknownInsteadOfLast, OtherSection };

// Runs each role at both widths through all five cases, 4 x 2 x 5 = 40 shells, each opened afresh
// so that no report carries over from one case to the next.
TEST(DashboardShell, OverlayLiftsExactlyWhenTheLayoutsRequiredPartsHaveReported) {
    FastShellTimings timings;
    struct Case {
        Reports reports;
        bool overlayUp;
    };
    const Case cases[] = {
        {Reports::AllInOrder, false},  {Reports::AllTwice, false},
        {Reports::AllButLast, true},   {Reports::UnknownInsteadOfLast, true},
        {Reports::OtherSection, true},
    };
    for (const RoleRow &role : kRoles) {
        // The two widths on either side of the line: 767 is the widest narrow layout and 768 the
        // narrowest wide one.
        for (const int width : {767, 768}) {
            for (const Case &c : cases) {
                SCOPED_TRACE(std::string(role.name) + " at " + std::to_string(width) + " case " +
                             std::to_string(int(c.reports)));
                // Marks the role as opened before, which keeps the extra top bar build of a first
                // opening out of this test.
                bool opened = true;
                const DashboardShellSetup setup = role.setup();
                auto shell = openShell(setup, width, opened);
                ASSERT_EQ(shell->isMobileLayout(), width < 768);
                EXPECT_TRUE(shell->overlayUp());
                QStringList keys = setup.requiredParts;
                // The administrator's sidebar reports itself, and only the wide layout waits
                // for it; the other roles hold "sidebar" from the start.
                if (setup.sidebarReports && width >= 768)
                    keys.prepend(QStringLiteral("sidebar"));
                if (c.reports == Reports::AllButLast)
                    keys.removeLast();
                // The number of reports stays the same while one required key is missing. A shell
                // that merely counted reports would lift the overlay here and fail the case.
                if (c.reports == Reports::UnknownInsteadOfLast)
                    keys.last() = QStringLiteral("tasks");
                // The section is changed before any report is made, so the whole set arrives while
                // home is not showing.
                if (c.reports == Reports::OtherSection)
                    shell->updateSelectedIndex(1);
                for (const QString &k : keys)
                    shell->_markDashboardPartReady(k);
                // The second round arrives after the first has already lifted the overlay, and
                // must not bring it back.
                if (c.reports == Reports::AllTwice)
                    for (const QString &k : keys)
                        shell->_markDashboardPartReady(k);
                if (c.reports == Reports::OtherSection) {
                    // Reports while another section shows are dropped: back home, still loading.
                    EXPECT_FALSE(shell->overlayUp());
                    shell->updateSelectedIndex(0);
                }
                EXPECT_EQ(shell->overlayUp(), c.overlayUp);
                EXPECT_EQ(shell->isInitialLoading(), c.overlayUp);
            }
        }
    }
}

// Once the overlay has been lifted by force, neither a late report nor a refresh of the whole page
// may raise it again. The second half reaches the lift through the time-out alone.
TEST(DashboardShell, AReportAfterTheLiftAndTheTimeOutChangeNothing) {
    FastShellTimings timings;
    bool opened = true;
    auto shell = openShell(MemberDashboard::shellSetup(), 1440, opened);
    shell->_releaseInitialLoading(true);
    EXPECT_FALSE(shell->overlayUp());
    shell->_markDashboardPartReady(QStringLiteral("topbar"));
    shell->_refreshWholePage();
    settle();
    EXPECT_FALSE(shell->overlayUp());

    // The time-out forces the overlay off with parts missing.
    // Long enough that a loaded machine still sees the overlay once the shell is shown.
    DashboardShell::initialLoadingTimeout() = std::chrono::milliseconds(1000);
    auto slow = openShell(SecretaryDashboard::shellSetup(), 1440, opened);
    EXPECT_TRUE(slow->overlayUp());
    // No part is reported to this shell, so only the time-out of 1000 ms can lift the overlay. The
    // wait of 5000 ms leaves room for a slow machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !slow->overlayUp(); }, 5000));
}

// At 1000 wide the sidebar is required but never reported. After the resize to 700 only the
// held-back key is missing, so reporting that one key must lift the overlay.
TEST(DashboardShell, AResizeAcross768WhileLoadingDropsTheSidebarFromTheRequiredSet) {
    FastShellTimings timings;
    bool opened = true;
    const DashboardShellSetup setup = AssocAdminDashboard::shellSetup();
    auto shell = openShell(setup, 1000, opened);
    EXPECT_TRUE(shell->requiredParts().contains(QStringLiteral("sidebar")));
    EXPECT_NE(shell->sidebar(), nullptr);
    QStringList keys = setup.requiredParts;
    // takeLast both removes the key and returns it, so the loop reports all the others and this
    // one is kept for the end.
    const QString last = keys.takeLast();
    for (const QString &k : keys)
        shell->_markDashboardPartReady(k);
    shell->resize(700, 900);
    settle();
    EXPECT_TRUE(shell->isMobileLayout());
    EXPECT_EQ(shell->sidebar(), nullptr); // in the drawer, not built until opened
    ASSERT_NE(shell->titleBar(), nullptr);
    EXPECT_TRUE(shell->titleBar()->isCompact());
    EXPECT_TRUE(shell->overlayUp());
    // The other keys were reported in the wide layout and are not repeated, so this also shows
    // that reports survive the change of layout.
    shell->_markDashboardPartReady(last);
    EXPECT_FALSE(shell->overlayUp());
}

// The frameless window is moved, minimised, maximised and closed from every role's dashboard,
// in the narrow layout too.
TEST(DashboardShell, EveryRolesWindowCanBeMovedMinimisedAndClosedAtEveryWidth) {
    FastShellTimings timings;
    for (const RoleRow &role : kRoles) {
        for (const int width : {1440, 760}) {
            SCOPED_TRACE(std::string(role.name) + " at " + std::to_string(width));
            bool opened = true;
            auto shell = openShell(role.setup(), width, opened);
            // The overlay takes pointer input while it is up, so it is lifted before the window
            // controls are tried.
            shell->_releaseInitialLoading(true);
            settle();
            ASSERT_EQ(shell->isMobileLayout(), width < 768);
            // An empty string means that no fault was found. Comparing strings instead of a bool
            // puts the fault's text into the failure message.
            EXPECT_EQ(windowControlsFault(shell.get()), QString());
        }
    }
}

TEST(DashboardShell, TheOverlayTakesEveryPointerEventIncludingTheTitleBars) {
    FastShellTimings timings;
    bool opened = true;
    auto shell = openShell(TreasurerDashboard::shellSetup(), 1440, opened);
    WindowTitleBar *bar = shell->titleBar();
    ASSERT_NE(bar, nullptr);
    // childAt expects a point in the shell's own coordinates, so the bar's centre is mapped there.
    // The same point is tested with the overlay up and again after it is lifted.
    const QPoint onBar = bar->mapTo(shell.get(), bar->rect().center());
    QWidget *hit = shell->childAt(onBar);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == shell->overlay() || shell->overlay()->isAncestorOf(hit));
    // The click must not reach the title bar, whose refresh would raise the page version.
    const int pageVersion = shell->pageVersion();
    QTest::mouseClick(hit, Qt::LeftButton);
    settle();
    EXPECT_EQ(shell->pageVersion(), pageVersion);

    shell->_releaseInitialLoading(true);
    // With the overlay gone the same point belongs to the title bar, which proves that the point
    // was well chosen and the overlay was what covered it.
    hit = shell->childAt(onBar);
    EXPECT_TRUE(hit == bar || bar->isAncestorOf(hit));
}

// Both shells share one flag. The first finds it false, sets it and builds the top bar twice, once
// on opening and once again, for version 1. The second finds it true and builds it once, for
// version 0.
TEST(DashboardShell, TheFirstOpenOfARoleRecreatesTheTopBarOnceAndLaterOpensDoNot) {
    FastShellTimings timings;
    bool opened = false;
    auto first = openShell(SecretaryDashboard::shellSetup(), 1440, opened);
    settle();
    EXPECT_TRUE(opened);
    EXPECT_EQ(first->topBarVersion(), 1);
    EXPECT_EQ(first->builds.topBars, 2);
    auto second = openShell(SecretaryDashboard::shellSetup(), 1440, opened);
    settle();
    EXPECT_EQ(second->topBarVersion(), 0);
    EXPECT_EQ(second->builds.topBars, 1);
    EXPECT_TRUE(second->overlayUp());
}

TEST(DashboardShell, PullToRefreshRecreatesTheTopBarOnlyAndTheTitleBarEveryPart) {
    FastShellTimings timings;
    bool opened = true;
    auto shell = openShell(AssocAdminDashboard::shellSetup(), 1440, opened);
    shell->_releaseInitialLoading(true);
    // A copy, not a reference, so the counts stay as they were while the shell goes on counting.
    const Builds before = shell->builds;

    // Wheel turned up at the top of the home view, past the trigger distance.
    QWidget *viewport = shell->home()->scrollArea()->viewport();
    const QPointF at = viewport->rect().center();
    // An angle delta of 120 is one notch of an ordinary mouse wheel, and a positive value turns it
    // away from the user. The event is sent straight to the viewport, so the pointer's real
    // position plays no part.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    EXPECT_TRUE(shell->home()->isRefreshing());
    // The version has already risen while the ring still spins, so the top bar is recreated at the
    // start of the refresh, not at its end.
    EXPECT_EQ(shell->topBarVersion(), 1);
    // The ring spins until the refresh step ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->home()->isRefreshing(); }, 5000));
    EXPECT_EQ(shell->builds.topBars, before.topBars + 1);
    EXPECT_EQ(shell->builds.contents, before.contents);
    EXPECT_EQ(shell->builds.sidebars, before.sidebars);

    // The top bar version goes from 1 to 3 here, while the contents and the sidebar are each built
    // only once more.
    shell->titleBar()->_handleRefresh();
    // Once for the page, once more by the data refresh it starts.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return shell->pageVersion() == 1 && shell->topBarVersion() == 3; }, 5000));
    EXPECT_EQ(shell->builds.contents, before.contents + 1);
    EXPECT_EQ(shell->builds.sidebars, before.sidebars + 1);
    EXPECT_FALSE(shell->overlayUp());
}

// The formats are loaded first and then changed in the database, so the settings still hold the
// old ones until a refresh reads them again.
TEST(DashboardShell, ARefreshShowsTheAssociationsDateAndTimeFormatsChangedSinceTheSignIn) {
    FastShellTimings timings;
    using core::AssociationTime;
    using core::AssociationTimeSettings;
    const TestTenant tenant = createTenant();
    meetingstest::SignedIn member(tenant.member);
    // A raw pointer is handed over while `member` keeps the client. It is set back to null at the
    // end, before `member` goes out of scope.
    core::BackendClient::setInstance(member.client.client.get());
    // The settings are shared, so those of an earlier test are cleared first. `before` then holds
    // what was loaded for this tenant.
    AssociationTime::clear();
    await(AssociationTime::ensureLoaded());
    const AssociationTimeSettings before = AssociationTime::settings();
    bool opened = true;
    auto shell = openShell(MemberDashboard::shellSetup(), 1440, opened);
    shell->_releaseInitialLoading(true);
    const int contents = shell->builds.contents;

    // the administrator changes the formats while the member is signed in
    meetingstest::sql("update public.associations set date_format = 'YYYY/MM/DD', "
                      "time_format = '12h' where id = $1",
                      {meetingstest::u8(tenant.associationId)});
    await(shell->home()->refresh());
    // Only the two formats were updated, so the time zone must come through the refresh unchanged.
    EXPECT_EQ(AssociationTime::settings(),
              (AssociationTimeSettings{before.timezone, "YYYY/MM/DD", "12h"}));
    // and the page is built again in them
    EXPECT_EQ(shell->builds.contents, contents + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shell->home()->isRefreshing(); }, 5000));
    // The shell goes first, while the backend client it may use is still set. Only then are the
    // instance and the shared settings cleared.
    shell.reset();
    core::BackendClient::setInstance(nullptr);
    AssociationTime::clear();
}

TEST(DashboardShell, FullScreenGoesThroughTheWindowFrameAndSupportLeavesTheSectionAlone) {
    FastShellTimings timings;
    auto frame = std::make_unique<platform::RecordingWindowFrame>();
    // Ownership passes to replaceWindowFrame on the next line, so this plain pointer is the only
    // way left to read the recording. It must not be used once the previous frame is put back.
    platform::RecordingWindowFrame *recorded = frame.get();
    // The former frame is kept so that it can be restored. The inner block closes both shells
    // before that happens, so neither sees the frame change under it.
    auto previous = platform::replaceWindowFrame(std::move(frame));
    {
        bool opened = true;
        auto shell = openShell(MemberDashboard::shellSetup(), 1440, opened);
        shell->titleBar()->_toggleFullscreen();
        EXPECT_TRUE(recorded->fullScreen);
        shell->titleBar()->_toggleFullscreen();
        EXPECT_FALSE(recorded->fullScreen);
        // One call for going in and one for coming out, which shows that both toggles went through
        // the frame.
        EXPECT_EQ(recorded->calls.count(QStringLiteral("setFullScreen")), 2);

        auto narrow = openShell(MemberDashboard::shellSetup(), 700, opened);
        narrow->openDrawer();
        EXPECT_TRUE(narrow->isDrawerOpen());
        // The narrow layout builds its sidebar only when the drawer opens, so this is the first
        // build.
        EXPECT_EQ(narrow->builds.sidebars, 1);
        // Choosing support closes the drawer like any other choice, but the selected index stays
        // at 0.
        narrow->updateSelectedIndex(MemberDashboard::kSupportIndex);
        EXPECT_FALSE(narrow->isDrawerOpen());
        EXPECT_EQ(narrow->_selectedIndex(), 0);
    }
    platform::replaceWindowFrame(std::move(previous));
}

TEST(DashboardShell, TheDrawerSlidesInRaisedAndFollowsAResize) {
    FastShellTimings timings;
    // The duration is shared by all drawers, so it is set back to 250 at the end. 120 keeps the
    // slide short but long enough to be caught on its way.
    dashboards::motion::drawerOpenMs = 120;
    bool opened = true;
    auto shell = openShell(MemberDashboard::shellSetup(), 700, opened);
    shell->openDrawer();
    QWidget *panel = shell->findChild<QWidget *>(QStringLiteral("dashboardDrawerPanel"));
    ASSERT_NE(panel, nullptr);
    // The panel takes 85 per cent of the shell's width: 700 x 0.85 = 595 here, and 600 x 0.85 =
    // 510 after the resize below.
    EXPECT_EQ(panel->width(), 595);
    // Checked before any events are processed after openDrawer, so the slide has not yet had time
    // to finish.
    EXPECT_LT(panel->x(), 0); // still off to the left
    EXPECT_NE(qobject_cast<QGraphicsDropShadowEffect *>(panel->graphicsEffect()), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->x() == 0; }, 2000));
    shell->resize(600, 900);
    settle();
    // An open panel takes the new width and the full height and stays at the left edge.
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 510, 900));
    dashboards::motion::drawerOpenMs = 250;
}

} // namespace
} // namespace kelmar::test

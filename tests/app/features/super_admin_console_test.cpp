// The platform console on the shared backend: the shell's navigation and widths, the figures
// (counting rules, formatter, debounce, the grid's states), the staff directory (the read as
// sent, records, the function's replies, the tile actions, the delete confirmation), the
// invitation form, the launch address and the set-up page, and the road from an invitation to
// the console.
#include "app/core/shell_session_fixture.h"
#include "app/core/window_controls.h"
#include "community_fixture.h"

#include "core/app/home_screen.h"
#include "core/app/startup.h"
#include "core/platform/clock.h"
#include "core/platform/manual_clock.h"
#include "core/providers/provider_scope.h"
#include "core/services/refresh_service.h"
#include "core/theme/app_theme.h"
#include "core/widgets/pull_to_refresh.h"
#include "core/widgets/window_title_bar.h"
#include "features/shared/widgets/coming_soon_card.h"
#include "features/super_admin/admins/create_super_admin_page.h"
#include "features/super_admin/admins/super_admin_directory_service.h"
#include "features/super_admin/admins/super_admins_management_page.h"
#include "features/super_admin/broadcasts/super_admin_newsletter_page.h"
#include "features/super_admin/console_routes.h"
#include "features/super_admin/dashboard/console_navigation.h"
#include "features/super_admin/dashboard/console_sidebar.h"
#include "features/super_admin/dashboard/console_top_bar.h"
#include "features/super_admin/dashboard/dashboard_content.h"
#include "features/super_admin/dashboard/metrics_grid.h"
#include "features/super_admin/dashboard/overview_panels.h"
#include "features/super_admin/dashboard/super_admin_dashboard_metrics.h"
#include "features/super_admin/pages/super_admin_dashboard.h"
#include "features/super_admin/pages/super_admin_invite_password_page.h"
#include "features/super_admin/platform_finance/platform_finance_operations_page.h"
#include "support/test_backend.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrlQuery>
#include <QUuid>

using namespace kelmar;
using namespace kelmar::super_admin;
using namespace kelmar::test;
using namespace kelmar::test::community_fixture;

namespace {

// A new address on each call. Later checks count staff rows and look up mail by address on a
// shared backend, so a repeated one would mix in another run's results.
QString freshAddress() {
    return QStringLiteral("console-%1@console.kelmar.test")
        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

QUrl lastLinkTo(const QString &email) {
    return QUrl(lastMailLinkTo(email));
}

} // namespace

TEST(ConsoleShell, EachEntryPushesItsPageOrSelectsItsPanelAndTheDrawerClosesFirst) {
    // Stand-ins for the pages that need a web view or their own backend reads.
    const auto standIn = [](const char *name) {
        return [name] {
            auto *page = new QWidget;
            page->setObjectName(QString::fromLatin1(name));
            return page;
        };
    };
    registerConsolePage(10, standIn("supportCmsStandIn"));
    registerConsolePage(11, standIn("newsletterStandIn"));
    // What each pushing entry opens: the page's class, or a stand-in's name.
    const QHash<int, QString> opens = {
        {1, "SuperAdminsManagementPage"},
        {2, "SuperAdminAssociationsManagementPage"},
        {3, "SuperAdminAllUsersManagementPage"},
        {4, "SuperAdminPlanManagementPage"},
        {6, "SuperAdminSubscriptionManagementPage"},
        {7, "PlatformFinanceOperationsPage"},
        {8, "PlatformFinanceOperationsPage"},
        {9, "PlatformFinanceOperationsPage"},
        {10, "supportCmsStandIn"},
        {11, "newsletterStandIn"},
        {12, "SuperAdminSupportTicketsPage"},
    };
    // Three entries open the same class, so the class name alone can't show that the right one was
    // opened; the view does.
    const QHash<int, PlatformFinanceView> financeViews = {
        {7, PlatformFinanceView::transactions},
        {8, PlatformFinanceView::revenue},
        {9, PlatformFinanceView::finance},
    };
    const auto opened = [](QWidget *page) {
        if (!page)
            return QString();
        const QString cls = QString::fromLatin1(page->metaObject()->className());
        return cls == "QWidget" ? page->objectName() : cls.section("::", -1);
    };
    ShellSession session;
    session.signIn(createStaff(true));
    // One width on each side of 768: at 1440 the sidebar is part of the layout, at 700 it is
    // reached through the drawer.
    for (const int width : {1440, 700}) {
        SCOPED_TRACE(width);
        Host host(width);
        auto *console = host.open(new SuperAdminDashboard);
        ASSERT_EQ(console->isCompact(), width < 768);
        for (int index = 0; index <= 22; ++index) {
            SCOPED_TRACE(index);
            // Every round starts from entry 0, which makes it possible to check afterwards that an
            // entry opening a page left the selection alone.
            console->updateSelectedIndex(0);
            // Each selection closes the drawer, so it has to be opened again every round; in the
            // compact layout the sidebar's entries are available only through it.
            if (console->isCompact())
                console->openDrawer();
            const bool pushes = opens.contains(index);
            if (console->isCompact()) {
                ASSERT_TRUE(console->isDrawerOpen());
                ASSERT_TRUE(console->sidebar());
            }
            // An index with an entry is clicked as a user would do it. An index without one is
            // selected directly, so it still goes through the same checks.
            if (QPushButton *entry =
                    console->sidebar() ? console->sidebar()->entry(index) : nullptr)
                entry->click();
            else
                console->updateSelectedIndex(index);
            settle();
            EXPECT_FALSE(console->isDrawerOpen());
            if (pushes) {
                EXPECT_NE(host.nav.currentPage(), console);
                EXPECT_EQ(opened(host.nav.currentPage()), opens.value(index));
                if (financeViews.contains(index)) {
                    auto *finance =
                        qobject_cast<PlatformFinanceOperationsPage *>(host.nav.currentPage());
                    ASSERT_NE(finance, nullptr);
                    EXPECT_EQ(finance->view(), financeViews.value(index));
                }
                EXPECT_EQ(console->selectedIndex(), 0) << "the previous entry stays highlighted";
                // Takes the opened page off again, so the next round begins on the console.
                host.close();
                EXPECT_EQ(host.nav.currentPage(), console);
            } else {
                EXPECT_EQ(console->selectedIndex(), index);
                // A panel other than the dashboard at index 0 shows the coming-soon card; the
                // dashboard must not.
                EXPECT_EQ(console->content()->findChild<ComingSoonCard *>() != nullptr, index != 0);
            }
        }
        // Index 5 belongs to no entry and shows the coming-soon card.
        EXPECT_EQ(console->isCompact() ? nullptr : console->sidebar()->entry(5), nullptr);
    }
    registerConsoleRoutes();
}

// The console's card stays dark with a white title in both themes; the dashboards' follows the
// theme.
TEST(ConsoleShell, TheComingSoonCardIsDarkInBothThemesWhereTheDashboardsFollowTheTheme) {
    // Draws a card without showing a window and returns two things: the background at one point
    // and the set of colours in the title. The card is built inside, after the theme has been
    // applied, so that it picks up that theme.
    const auto drawn = [](ComingSoonCard::Look look) {
        ComingSoonCard card(look);
        card.resize(card.sizeHint());
        card.ensurePolished();
        const QImage image = card.grab().toImage();
        QLabel *title = card.findChild<QLabel *>("comingSoonTitle");
        const QImage text = title->grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < text.height(); ++y)
            for (int x = 0; x < text.width(); ++x)
                colours.insert(text.pixel(x, y) & 0xFFFFFF);
        // Taken 24 pixels in at half height, as a sample of the card's own background.
        return std::pair{image.pixelColor(24, image.height() / 2).name(), colours};
    };
    const struct {
        const core::AppTheme &theme;
        ComingSoonCard::Look look;
        const char *background;
        QRgb title;
    } cases[] = {
        {core::AppTheme::lightTheme(), ComingSoonCard::Look::alwaysDark, "#121417", 0xFFFFFF},
        {core::AppTheme::darkTheme(), ComingSoonCard::Look::alwaysDark, "#121417", 0xFFFFFF},
        {core::AppTheme::lightTheme(), ComingSoonCard::Look::themed, "#ffffff", 0x35134A},
        {core::AppTheme::darkTheme(), ComingSoonCard::Look::themed, "#121417", 0xF5F7FA},
    };
    for (const auto &c : cases) {
        c.theme.apply();
        const auto [background, titleColours] = drawn(c.look);
        SCOPED_TRACE(background.toStdString());
        EXPECT_EQ(background, QLatin1String(c.background));
        EXPECT_TRUE(titleColours.contains(c.title)) << "the title is drawn in its colour";
    }
    // The theme is application-wide, so the light one is put back for the tests that follow.
    core::AppTheme::lightTheme().apply();
}

// Every width keeps the window's move area and buttons: the whole title bar from 768 on, the
// compact one below.
TEST(ConsoleShell, WidthsBringTheTitleBarTheSidebarAndTheSideBySideOverview) {
    ShellSession session;
    session.signIn(createStaff(false));
    // The widths sit directly on both sides of the two limits: 767 and 768 for the wide layout,
    // 1199 and 1200 for the side-by-side overview. An off-by-one in either comparison would fail
    // here.
    const struct {
        int width;
        bool wide, sideBySide;
        int toolColumns;
    } cases[] = {{760, false, false, 2},
                 {767, false, false, 2},
                 {768, true, false, 8},
                 {1199, true, false, 8},
                 {1200, true, true, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        Host host(c.width);
        auto *console = host.open(new SuperAdminDashboard);
        settle();
        ASSERT_NE(console->titleBar(), nullptr);
        EXPECT_EQ(console->titleBar()->isCompact(), !c.wide);
        // An empty string means that no fault was found with the window controls; otherwise the
        // text names it in the failure.
        EXPECT_EQ(windowControlsFault(console), QString());
        // No drawer has been opened here, so the compact layout must have no sidebar at all.
        EXPECT_EQ(console->sidebar() != nullptr, c.wide) << "wide layouts keep the sidebar";
        EXPECT_EQ(console->content()->overviewSideBySide(), c.sideBySide);
        EXPECT_EQ(console->findChild<AdminTools *>()->columns(), c.toolColumns);
    }
}

TEST(ConsoleShell, InitialsFollowTheStaffRowAndAreReadAgainAfterTheProfile) {
    // The first letters are put in capitals. A first name alone gives one letter, but without a
    // first name the fallback "SA" is used even when there is a last name.
    const struct {
        const char *first, *last, *shown;
    } names[] = {
        {"ada", "lovelace", "AL"}, {"ada", "", "A"}, {"", "lovelace", "SA"}, {"", "", "SA"}};
    for (const auto &n : names)
        EXPECT_EQ(TopBar::initialsFrom(n.first, n.last, "SA"), QString::fromLatin1(n.shown));

    ShellSession session;
    const TestMember staff = createStaff(false);
    session.signIn(staff);
    // The names are changed before the console opens, so the first reading must already give "MC".
    // The avatar address is emptied so that no picture is involved.
    adminSql("update public.super_admins set first_name = 'mei', last_name = 'chen', avatar_url = "
             "'' where auth_user_id = $1::uuid",
             {staff.id.toUtf8()});
    registerProfilePage([] { return new QWidget; });
    Host host;
    auto *console = host.open(new SuperAdminDashboard);
    ASSERT_TRUE(waitFor([&] { return console->topBar()->initials() == "MC"; }));
    // Changed in the database while the console is open. The console is not told; it has to read
    // the row again when the profile page closes.
    adminSql("update public.super_admins set first_name = 'zoe', last_name = 'ng' where "
             "auth_user_id = $1::uuid",
             {staff.id.toUtf8()});
    QTest::mouseClick(host.find<QLabel>("consoleAvatar"), Qt::LeftButton);
    settle();
    // The page must really have been opened, or else the close below would not be a return from
    // the profile.
    ASSERT_NE(host.nav.currentPage(), console);
    host.close();
    EXPECT_TRUE(waitFor([&] { return console->topBar()->initials() == "ZN"; }));
    registerProfilePage({});
}

TEST(ConsoleShell, TwentyRefreshesFromTheTitleBarAndThePullEachEndAndTheFiguresStay) {
    // Each refresh runs the whole road (the callbacks, the figures' read) to its end before the
    // next; the sanitizer build fails here on a callback freed twice.
    ShellSession session;
    session.signIn(createStaff(false));
    Host host;
    auto *console = host.open(new SuperAdminDashboard);
    ASSERT_NE(console->titleBar(), nullptr);
    // Looks up the grid on every call, because the content can be rebuilt and a kept pointer would
    // then dangle. A missing grid reads "--", the same as figures that haven't loaded yet.
    const auto figure = [&] {
        auto *grid = console->findChild<MetricsGrid *>();
        return grid ? grid->values().first() : QString("--");
    };
    // The first load has to finish before the rounds start, so that its end isn't taken for the
    // end of a refresh.
    ASSERT_TRUE(waitFor([&] { return figure() != "--" && figure() != "Error"; }));
    RefreshService &service = console->refreshService();
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // A new spy in each round counts from zero, so the two changes waited for below belong to
        // this refresh and not to the one before.
        QSignalSpy flag(&service, &RefreshService::changed);
        // Even rounds use the title bar, odd ones the pull, which gives ten of each in turn and
        // lets one follow directly on the other.
        if (i % 2 == 0) {
            // The bar takes a press once its icon has stopped turning.
            ASSERT_TRUE(waitFor([&] { return !console->titleBar()->isRefreshing(); }));
            console->titleBar()->_handleRefresh();
        } else {
            // Named so that the returned object lives to the end of the block instead of being
            // dropped within the statement.
            auto pulled = console->refreshView()->refresh();
            Q_UNUSED(pulled);
        }
        // The flag goes up, then down: the refresh has ended.
        ASSERT_TRUE(waitFor([&] { return flag.count() >= 2 && !service.isRefreshing(); }));
        EXPECT_NE(figure(), "Error");
    }
    EXPECT_EQ(console->findChild<QWidget *>(QStringLiteral("consoleRefreshError")), nullptr);
}

TEST(ConsoleMetrics, CountingRulesAsOneTable) {
    // One price is text and the others are numbers, as both forms have to be readable. The plan
    // with price 0 isn't named free, which separates a plan that costs nothing from the Free plan.
    const QJsonArray plans{
        QJsonObject{{"id", "free"}, {"name", "free"}, {"price", 0}},
        QJsonObject{{"id", "pro"}, {"name", "pro"}, {"price", "19.99"}, {"price_yearly", 8.5}},
        QJsonObject{{"id", "zero"}, {"name", "standard"}, {"price", 0}}};
    // A subscription row for the one association "a". The default for cancelled_at is JSON null,
    // meaning not cancelled; any case that gives a date tests the opposite.
    const auto row = [](const char *planId, const char *status, const char *interval = "monthly",
                        QJsonValue cancelled = QJsonValue()) {
        return QJsonObject{{"association_id", "a"},
                           {"plan_id", planId},
                           {"status", status},
                           {"billing_interval", interval},
                           {"cancelled_at", cancelled}};
    };
    const struct {
        const char *what;
        QJsonArray subscriptions;
        int active;
        double revenue;
    } cases[] = {
        {"no subscription: an active Free one", {}, 1, 0},
        {"a price as text", {row("pro", "active")}, 1, 19.99},
        {"status in capitals with blanks", {row("pro", " ACTIVE ")}, 1, 19.99},
        {"an empty status is active", {row("pro", "")}, 1, 19.99},
        {"cancelled never counts", {row("pro", "active", "monthly", "2026-01-01")}, 0, 0},
        {"yearly takes the yearly rate", {row("pro", "active", "Yearly")}, 1, 8.5},
        {"annual is yearly", {row("pro", "active", "annual")}, 1, 8.5},
        {"a $0 plan brings nothing", {row("zero", "active")}, 1, 0},
        {"an unknown plan stands on Free", {row("gone", "active")}, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // compute works on the rows it is given, so these rules need neither a session nor a
        // backend. Revenue is in whole currency units here: a yearly subscription brings 8.5 as
        // stored, not a twelfth of it, and a cancelled one takes the association out of both
        // figures.
        const SuperAdminDashboardMetrics m = SuperAdminDashboardMetricsService::compute(
            {QJsonObject{{"id", "a"}}}, {}, c.subscriptions, plans);
        EXPECT_EQ(m.totalAssociations, 1);
        EXPECT_EQ(m.activeSubscriptions, c.active);
        EXPECT_DOUBLE_EQ(m.monthlyRevenue, c.revenue);
    }
    // Cents are shown only when there are some: 1234.5 gets two places, 1200 gets none.
    EXPECT_EQ(formatMoney(1234.5), "$1,234.50");
    EXPECT_EQ(formatMoney(1200), "$1,200");
    EXPECT_EQ(formatMoney(0), "$0");
    EXPECT_EQ(formatCount(1234), "1,234");
    // The text carries the size of the change without its sign.
    EXPECT_EQ(MetricCard::trendText(-12.5), "12.5%");
}

TEST(ConsoleMetrics, TenChangesWithinAFewMillisecondsReloadOnceAfterTheLast) {
    // Installed before the channels are made, so that the delay runs on time which only this test
    // moves forward.
    auto clockOwner = std::make_unique<platform::ManualClock>(QDateTime::currentDateTime());
    platform::ManualClock *clock = clockOwner.get();
    auto previous = platform::replaceClock(std::move(clockOwner));
    MetricsChangeChannels channels;
    QSignalSpy reloads(&channels, &MetricsChangeChannels::reloadRequested);
    // The calls fall at 0, 10 and so on up to 90 ms. Each one starts the delay afresh, so the time
    // that counts is measured from the last; when the loop ends, 10 ms of it have passed.
    for (int i = 0; i < 10; ++i) {
        channels.scheduleReload();
        clock->advance(std::chrono::milliseconds(10));
    }
    // Brings the time since the last call to 349 ms, one short of the delay. The next millisecond
    // makes 350 and releases the single reload.
    clock->advance(std::chrono::milliseconds(349 - 10));
    EXPECT_EQ(reloads.count(), 0);
    clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(reloads.count(), 1);
    // Well past the delay again: the nine earlier calls must not have left reloads of their own
    // waiting.
    clock->advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(reloads.count(), 1);
    platform::replaceClock(std::move(previous));
}

TEST(ConsoleMetrics, TheGridShowsErrorForOutsidersAndLiveFiguresForStaff) {
    {
        // A backend that cannot be reached: every card says so.
        ShellSession unreachable(QUrl(QStringLiteral("http://127.0.0.1:9")));
        // The provider lives in the root scope and outlasts a test. Without this the grid could
        // show figures that an earlier test had already loaded.
        core::ProviderScope::root().invalidate(superAdminDashboardMetricsProvider);
        MetricsGrid grid;
        // Checked straight after construction, before any reply can have come: all the cards wait
        // together, and below they fail together.
        EXPECT_EQ(grid.values(), QStringList(4, "--"));
        EXPECT_TRUE(waitFor([&] { return grid.values().first() == "Error"; }, 15000));
        EXPECT_EQ(grid.values(), QStringList(4, "Error"));
    }
    ShellSession session;
    session.signIn(createStaff(false));
    // Drops the failed result from the block above, so that the figures are read again for the
    // staff session.
    core::ProviderScope::root().invalidate(superAdminDashboardMetricsProvider);
    Host host;
    auto *console = host.open(new SuperAdminDashboard);
    // The content is rebuilt as the window settles: the grid is looked up each time.
    const auto shown = [&] {
        auto *grid = console->findChild<MetricsGrid *>();
        return grid ? grid->values().first() : QString("--");
    };
    ASSERT_TRUE(waitFor([&] { return shown() != "--" && shown() != "Error"; }));
    // The new association must not be made before the channel is listening, or its change could
    // pass unheard and the wait below would run out.
    ASSERT_TRUE(waitFor([&] { return console->channels().isSubscribed(); }, 10000));
    // A new association is heard on the console's channel and the figure is read again. Other
    // tests add and remove associations meanwhile (the count may even come back to where it
    // was), so the figure only has to be read again and shown; their changes (thousands at
    // once in one of them) go through the one fan-out first.
    QSignalSpy reloads(&console->channels(), &MetricsChangeChannels::reloadRequested);
    createTenant();
    EXPECT_TRUE(waitFor([&] { return !reloads.isEmpty(); }, 60000));
    EXPECT_TRUE(waitFor([&] { return shown() != "--" && shown() != "Error"; }, 20000));
}

// Only builds the request and reads its address; nothing is sent, so no one needs to be signed in.
TEST(ConsoleDirectory, TheReadAsSentKeepsTheSearchOneValue) {
    ShellSession session;
    const SuperAdminDirectoryService service(&session.client());
    const struct {
        const char *search;
        const char *sent; // the literal inside the quotes, empty for no or-group
    } searches[] = {{"  ada, lee ", "%ada  lee%"},
                    {"   ", ""},
                    {"a(b).c", "%a(b).c%"},
                    {"say \"hi\"", "%say \\\"hi\\\"%"}};
    for (const auto &s : searches) {
        SCOPED_TRACE(s.search);
        // Page 2 of size 20, counted from zero, starts at offset 40. The limit is 21, one row over
        // the page size. The order ends on the id, so rows with the same creation time keep their
        // places from one page to the next.
        const QUrlQuery q(
            service.listQuery({2, 20, QString::fromUtf8(s.search)}).buildRequest().url);
        EXPECT_EQ(q.queryItemValue("offset"), "40");
        EXPECT_EQ(q.queryItemValue("limit"), "21");
        EXPECT_EQ(q.queryItemValue("order"), "created_at.desc.nullslast,id.asc");
        const QString group = q.queryItemValue("or", QUrl::FullyDecoded);
        // A search of blanks only must leave out the or-group altogether; an empty pattern would
        // otherwise be sent as a condition.
        if (!*s.sent) {
            EXPECT_TRUE(group.isEmpty());
            continue;
        }
        // The value goes in double quotes because commas, dots and brackets are part of the filter
        // syntax. A comma in the search becomes a space, so "ada, lee" is sent with two, and a
        // quote typed by the user is escaped with a backslash.
        const QString value = QLatin1Char('"') + QString::fromUtf8(s.sent) + QLatin1Char('"');
        QStringList parts;
        // The same quoted value is tried on each of these columns, in this order, inside one
        // group.
        for (const char *c :
             {"display_name", "first_name", "last_name", "email", "department", "job_title"})
            parts << QString::fromLatin1(c) + ".ilike." + value;
        EXPECT_EQ(group, "(" + parts.join(',') + ")");
    }
    const struct {
        SuperAdminDirectoryFilter filter;
        QStringList params;
    } filters[] = {{SuperAdminDirectoryFilter::all, {}},
                   {SuperAdminDirectoryFilter::active, {"is_active=eq.true", "status=eq.active"}},
                   {SuperAdminDirectoryFilter::inactive, {"is_active=eq.false"}},
                   {SuperAdminDirectoryFilter::suspended, {"status=eq.suspended"}},
                   {SuperAdminDirectoryFilter::owners, {"is_platform_owner=eq.true"}},
                   {SuperAdminDirectoryFilter::admins, {"is_platform_owner=eq.false"}}};
    for (const auto &f : filters) {
        const QString query =
            service.listQuery({0, 20, {}, f.filter}).buildRequest().url.query(QUrl::FullyDecoded);
        for (const QString &p : f.params)
            EXPECT_TRUE(query.contains(p)) << query.toStdString();
        // Checks the other direction: the filter for all must add none of the three conditions.
        EXPECT_EQ(query.contains("is_active=") || query.contains("status=") ||
                      query.contains("is_platform_owner="),
                  !f.params.isEmpty());
    }
}

TEST(ConsoleDirectory, RecordsLabelsAndTheFunctionsReplies) {
    // A row with untidy values: blanks round the id and status, blank optional texts and one date
    // that can't be read.
    const QJsonObject row{{"id", " s1 "},
                          {"email", "e@x.test"},
                          {"display_name", "   "},
                          {"avatar_url", "  "},
                          {"is_active", true},
                          {"status", " Active "},
                          {"created_at", "2026-03-01T10:00:00Z"},
                          {"last_login_at", "soon"},
                          {"must_change_password", true}};
    const SuperAdminDirectoryRecord r = SuperAdminDirectoryRecord::fromMap(row, std::nullopt);
    EXPECT_EQ(r.id, "s1");
    // The display name is blank and no first or last name is given, so the address is shown.
    EXPECT_EQ(r.name(), "e@x.test");
    EXPECT_FALSE(r.avatarUrl);
    // Takes both the is_active flag and the status, the latter without regard to case or outer
    // blanks.
    EXPECT_TRUE(r.isLive());
    EXPECT_TRUE(r.createdAt);
    // "soon" is not a date, so there is no login time, and with no users row there is no last-seen
    // time to use either.
    EXPECT_FALSE(r.lastLoginAt);
    EXPECT_FALSE(r.lastSeen);
    EXPECT_FALSE(r.isEmailVerified) << "no users row: the open invitation decides";
    QJsonObject set = row;
    // With the password no longer due for a change and still no users row, the invitation counts
    // as done.
    set.insert("must_change_password", false);
    EXPECT_TRUE(SuperAdminDirectoryRecord::fromMap(set, std::nullopt).isEmailVerified);
    // Once there is a users row, its own value decides, even against a finished set-up. It has to
    // be the JSON boolean: the text "true" isn't taken as verified.
    EXPECT_FALSE(SuperAdminDirectoryRecord::fromMap(set, QJsonObject{{"is_email_verified", "true"}})
                     .isEmailVerified);
    // With neither a login nor a last-seen time, the line falls back to when the record was added.
    EXPECT_EQ(SuperAdminsManagementPage::activityLine(r).left(6), "Added ");

    for (const auto &[level, label] :
         {std::pair{" SUPPORT ", "Platform Support"}, std::pair{"auditor", "Platform Auditor"},
          std::pair{"owner", "Platform Administrator"}, std::pair{"", "Platform Administrator"}})
        EXPECT_EQ(directoryLabel(QString::fromLatin1(level)), label);

    // Only an object whose "ok" is the boolean true is a success. A refusal passes on its own
    // error text; a reply in any other shape gets the general sentence.
    const struct {
        QJsonValue reply;
        const char *error; // empty: success
    } replies[] = {
        {QJsonObject{{"ok", true}}, ""},
        {QJsonObject{{"ok", "true"}}, "Unable to complete Super Admin management action."},
        {QJsonObject{{"ok", false}, {"error", "Refused here."}}, "Refused here."},
        {QJsonValue("ok"), "Unable to complete Super Admin management action."}};
    for (const auto &c : replies) {
        try {
            SuperAdminDirectoryService::checkReply(c.reply);
            // Reached only when nothing was thrown, so it fails for each case that names an error.
            EXPECT_STREQ(c.error, "");
        } catch (const SuperAdminStateError &e) {
            EXPECT_EQ(e.message(), QString::fromLatin1(c.error));
            // message() is the bare text for display, while what() carries the "Bad state: "
            // prefix.
            EXPECT_EQ(QString::fromUtf8(e.what()), "Bad state: " + QString::fromLatin1(c.error));
        }
    }
    // isNull is false for an absent key, so this also shows that "reason" is sent explicitly as
    // null. A reason of blanks is sent as an empty string instead.
    EXPECT_TRUE(SuperAdminDirectoryService::deleteBody("x", std::nullopt).value("reason").isNull());
    EXPECT_EQ(SuperAdminDirectoryService::deleteBody("x", QString("  ")).value("reason"), "");
    // Texts are trimmed and the address is put in small letters as well. Fields left empty are
    // sent as empty strings.
    const QJsonObject invite = SuperAdminDirectoryService::inviteBody(
        {" Ada ", "Lee", " ADA@X.Test ", "support", "", " Ops ", ""});
    EXPECT_EQ(invite.value("email"), "ada@x.test");
    EXPECT_EQ(invite.value("firstName"), "Ada");
    EXPECT_EQ(invite.value("phone"), "");
    EXPECT_EQ(invite.value("jobTitle"), "Ops");
}

TEST(ConsoleDirectory, TileActionsFollowTheCallerAndTheDeleteNeedsDeleteExactly) {
    const TestMember owner = createStaff(true);
    const TestMember admin = createStaff(false);
    // An open invitation: the password is still to be set and the row isn't live yet. This is the
    // state in which a set-up mail can be sent again.
    StaffSetup pendingSetup;
    pendingSetup.mustChangePassword = true;
    pendingSetup.isActive = false;
    const TestMember pending = createStaff(pendingSetup);
    // The tiles carry the id of the staff row, not that of the sign-in account, so the one is
    // looked up from the other first. A null result means that the tile isn't on the page now; it
    // is searched for afresh because the list can be rebuilt.
    const auto tileOf = [](Host &host, const TestMember &m) -> QWidget * {
        const QString id = adminSql("select id from public.super_admins where auth_user_id = "
                                    "$1::uuid",
                                    {m.id.toUtf8()})
                               .value();
        for (QWidget *t : host.nav.findChildren<QWidget *>("adminTile"))
            if (t->property("recordId").toString() == id)
                return t;
        return nullptr;
    };
    // A tile that isn't there counts as having no button, which is why the checks below make sure
    // of the tile first.
    const auto has = [](QWidget *tile, const char *name) {
        return tile && tile->findChild<QToolButton *>(QString::fromLatin1(name)) != nullptr;
    };
    // The admin comes first on purpose: the owner's round ends by deleting the pending member,
    // whom both rounds need. Both callers may invite and resend, only the owner may manage others,
    // and neither may delete their own row.
    const struct {
        const TestMember *caller;
        bool addButton;
        // On the pending row, on the live admin row, on the own row.
        bool resendPending, managePending, manageAdmin, manageSelf;
    } callers[] = {{&admin, true, true, false, false, false},
                   {&owner, true, true, true, true, false}};
    for (const auto &c : callers) {
        ShellSession session;
        session.signIn(*c.caller);
        Host host;
        auto *page = host.open(new SuperAdminsManagementPage);
        // Newest first: the three made above are on the first page of the pending filter and
        // of the whole directory while the suite runs; search by the test's own address part.
        page->_onSearch("staff");
        page->setFilter(SuperAdminDirectoryFilter::all);
        // The list loads in the background. The pending tile is waited for because the checks
        // after it would otherwise see no buttons at all.
        ASSERT_TRUE(waitFor([&] { return tileOf(host, pending) != nullptr; }, 10000));
        EXPECT_EQ(host.find<QPushButton>("addSuperAdminButton") != nullptr, c.addButton);
        EXPECT_EQ(has(tileOf(host, pending), "resendSetupButton"), c.resendPending);
        EXPECT_EQ(has(tileOf(host, pending), "deleteAdminButton"), c.managePending);
        // In the admin's round this row is the caller's own and is covered by the check below.
        if (QWidget *other = c.caller == &owner ? tileOf(host, admin) : nullptr) {
            EXPECT_EQ(has(other, "changeRoleButton"), c.manageAdmin);
        }
        if (QWidget *self = tileOf(host, *c.caller)) {
            EXPECT_EQ(has(self, "deleteAdminButton"), c.manageSelf);
            EXPECT_FALSE(has(self, "resendSetupButton")) << "a live row needs no set-up mail";
        }
        // Only the owner is offered the delete button, so the admin's round ends here.
        if (c.caller != &owner)
            continue;
        // Delete: the confirmation must read DELETE, spaces aside.
        tileOf(host, pending)->findChild<QToolButton *>("deleteAdminButton")->click();
        settle();
        auto *confirm = host.find<QLineEdit>("deleteConfirm");
        auto *remove = host.find<QPushButton>("deleteAccount");
        ASSERT_TRUE(confirm && remove);
        // "delete" fails on its case and "DELET" on its length, while " DELETE " is accepted
        // because outer blanks are ignored. The accepted text comes last, so the button is enabled
        // for the click that follows.
        for (const auto &[typed, enabled] :
             {std::pair{"delete", false}, std::pair{"DELET", false}, std::pair{" DELETE ", true}}) {
            confirm->setText(QString::fromLatin1(typed));
            EXPECT_EQ(remove->isEnabled(), enabled) << typed;
        }
        remove->click();
        // The sign-in account itself has to go, not just the staff row. The call runs in the
        // background, so the table is asked until the account is gone.
        EXPECT_TRUE(waitFor([&] {
            return adminSql("select count(*) from auth.users where id = $1::uuid",
                            {pending.id.toUtf8()})
                       .value() == "0";
        }));
        // The list must drop the tile by itself, without a new search.
        EXPECT_TRUE(waitFor([&] { return tileOf(host, pending) == nullptr; }));
    }
}

TEST(ConsoleInvitation, ValidatorsTheOwnerLevelAndOneSendPerPress) {
    // A blank required field is reported under its label. An address needs a dot in its domain and
    // no blank inside, but outer blanks are ignored. An empty field that isn't required passes.
    const struct {
        const char *value;
        bool required, email;
        const char *message;
    } checks[] = {{"   ", true, false, "First name is required."},
                  {"ada@x.test", true, true, ""},
                  {"  ada@x.test  ", true, true, ""},
                  {"ada@xtest", true, true, "Enter a valid email address."},
                  {"ada lee@x.test", true, true, "Enter a valid email address."},
                  {"", false, false, ""}};
    for (const auto &c : checks)
        EXPECT_EQ(CreateSuperAdminPage::validate(QString::fromLatin1(c.value), "First name",
                                                 c.required, c.email),
                  QString::fromLatin1(c.message))
            << c.value;
    // The flag decides whether the owner level is offered, and that level comes last in the list.
    EXPECT_EQ(CreateSuperAdminPage(false).levels(), QStringList({"admin", "support", "auditor"}));
    EXPECT_EQ(CreateSuperAdminPage(true).levels(),
              QStringList({"admin", "support", "auditor", "owner"}));

    ShellSession session;
    const TestMember admin = createStaff(false);
    session.signIn(admin);
    Host host;
    auto *page = host.open(new CreateSuperAdminPage(false));
    const QString email = freshAddress();
    host.find<QLineEdit>("firstNameField")->setText("Ines");
    host.find<QLineEdit>("lastNameField")->setText("Duarte");
    // Typed with blanks round it, while the row is looked up below by the bare address, so the
    // trimming is checked as well.
    host.find<QLineEdit>("emailField")->setText(" " + email + " ");
    auto *send = host.find<QPushButton>("sendInvitation");
    send->click();
    // Busy at once, within the click itself and before any reply. That leaves no gap in which a
    // second press could send another invitation.
    EXPECT_TRUE(page->isBusy());
    EXPECT_FALSE(send->isEnabled());
    // A disabled button ignores click(), so this second press has to go without effect; the single
    // row counted at the end confirms it.
    send->click();
    // The page leaves by itself once the invitation has been accepted.
    EXPECT_TRUE(waitFor([&] { return host.nav.currentPage() != page; }));
    EXPECT_EQ(
        adminSql("select count(*) from public.super_admins where email = $1", {email.toUtf8()})
            .value(),
        "1");
}

// The launch address is the first argument that is a full http or https address with a query.
// Switches, an address without a query, another scheme and a bare path are passed over, and with
// none left the result is empty.
TEST(ConsoleInvitation, TheLaunchAddressAndTheLinksValues) {
    const struct {
        QStringList arguments;
        const char *address;
    } launches[] = {{{}, ""},
                    {{"--verbose", "https://site.test/?a=1"}, "https://site.test/?a=1"},
                    {{"https://site.test/page"}, ""},
                    {{"ftp://site.test/?a=1", "http://h.test/?super_admin_invite=1"},
                     "http://h.test/?super_admin_invite=1"},
                    {{"/?super_admin_invite=1"}, ""}};
    for (const auto &l : launches)
        EXPECT_EQ(app::launchAddressFrom(l.arguments), QString::fromLatin1(l.address));
    // The arguments are kept for the whole process, so they are emptied again below; otherwise a
    // later test would start on the invitation page.
    app::setEntryArguments({"http://h.test/?super_admin_invite=1"});
    EXPECT_EQ(app::chooseHomeScreen(app::launchAddress()),
              app::HomeScreen::SuperAdminInvitePassword);
    app::setEntryArguments({});

    const QString base = "http://h.test/?super_admin_invite=1";
    // The type is trimmed and put in small letters. A type the page doesn't know, like a missing
    // one, is treated as an invitation.
    EXPECT_EQ(SuperAdminInvitePasswordPage::tokenTypeOf(base + "&type=%20RECOVERY%20"), "recovery");
    EXPECT_EQ(SuperAdminInvitePasswordPage::tokenTypeOf(base + "&type=magic"), "invite");
    EXPECT_EQ(SuperAdminInvitePasswordPage::tokenTypeOf(base), "invite");
    // A token of blanks counts as none. In a real one the percent-encoding is undone, so %2B
    // arrives as a plus sign and not as a space.
    EXPECT_FALSE(SuperAdminInvitePasswordPage::tokenHashOf(base + "&token_hash=%20%20"));
    EXPECT_EQ(SuperAdminInvitePasswordPage::tokenHashOf(base + "&token_hash=ab%2Bc"), "ab+c");
    // Seven characters are too few. "1234 67 " has eight with its blanks and passes, so the
    // password isn't trimmed before counting.
    EXPECT_EQ(SuperAdminInvitePasswordPage::checkPassword("1234567"), "Use at least 8 characters.");
    EXPECT_EQ(SuperAdminInvitePasswordPage::checkPassword("1234 67 "), "");
    // The two entries are compared exactly, case included.
    EXPECT_EQ(SuperAdminInvitePasswordPage::checkConfirmation("Secret12", "secret12"),
              "Passwords do not match.");
}

TEST(ConsoleInvitation, FromTheMailedLinkToTheConsoleOnceAndAnInactiveRowToTheLanding) {
    const TestMember owner = createStaff(true);
    const QString email = freshAddress();
    {
        ShellSession session;
        session.signIn(owner);
        const SuperAdminDirectoryService service;
        ASSERT_NO_THROW(await(service.invite({"Ines", "Duarte", email, "admin", "", "", ""})));
    }
    // The link is read after the owner's session has ended, so the invited person starts with no
    // session, just as when opening the mail.
    const QString link = lastLinkTo(email).toString();
    ASSERT_TRUE(link.contains("super_admin_invite=1"));
    // The same link is opened twice, each time with a new session and host. The first use sets the
    // password; the second shows that the token can't be used again.
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "the same link again" : "the first use");
        ShellSession session;
        Host host;
        auto *page = host.open(new SuperAdminInvitePasswordPage(link, nullptr));
        // The page checks the link when it opens, and the form is filled in only after that check
        // has ended.
        ASSERT_TRUE(waitFor([&] { return !page->isChecking(); }));
        host.find<QLineEdit>("newPasswordField")->setText("Secret-123");
        host.find<QLineEdit>("confirmPasswordField")->setText("Secret-123");
        host.find<QPushButton>("savePasswordButton")->click();
        if (!again) {
            ASSERT_TRUE(waitFor([&] {
                return host.nav.currentPage() &&
                       host.nav.currentPage()->objectName() == "SuperAdminDashboard";
            }));
            // Going back must not lead to the set-up page again.
            EXPECT_FALSE(host.nav.canPop()) << "the console is the only route";
            // Saving also clears the mark in the staff row, which is what ends the invitation in
            // the console's eyes.
            EXPECT_EQ(adminSql("select must_change_password::text from public.super_admins "
                               "where email = $1",
                               {email.toUtf8()})
                          .value(),
                      "false");
        } else {
            // For a used link the failure is reported after pressing save, and the page stays
            // where it is.
            ASSERT_TRUE(waitFor([&] { return page->errorMessage().has_value(); }));
            EXPECT_EQ(*page->errorMessage(), SuperAdminInvitePasswordPage::kSaveFailed);
        }
    }

    // The mailed link opened on the web site sets the password with the auth calls alone (none
    // of the app page's stamps). Either way, set up and signed in with the new password, the
    // staff member is no longer an open invitation, in the directory's pill and its count alike.
    const QString webInvitee = freshAddress();
    {
        ShellSession session;
        session.signIn(owner);
        const SuperAdminDirectoryService service;
        ASSERT_NO_THROW(await(service.invite({"Rui", "Sousa", webInvitee, "support", "", "", ""})));
    }
    {
        ShellSession session;
        // Takes the token out of the mailed address, as the web site would, without opening the
        // app's page.
        const QUrlQuery fromMail(lastLinkTo(webInvitee));
        // Checking the token signs the person in. updateUser changes the password of whoever is
        // signed in, so it can only come after this.
        await(session.client().auth().verifyOtp(fromMail.queryItemValue("token_hash"), "invite"));
        core::UserAttributes change;
        change.password = QStringLiteral("Website-789");
        await(session.client().auth().updateUser(change));
    }
    for (const auto &[address, password] : {std::pair{email, QStringLiteral("Secret-123")},
                                            std::pair{webInvitee, QStringLiteral("Website-789")}}) {
        SCOPED_TRACE(address.toStdString());
        ShellSession session;
        // Only the address and password matter for signing in, so the other fields are left empty.
        // This sign-in has to come before the directory is read, because it is part of what ends
        // the invitation.
        session.signIn(TestMember{{}, address, password, {}});
        ASSERT_TRUE(session.signedIn());
        // The staff member signs out first, since the directory is then read as the owner on the
        // same client.
        await(session.client().auth().signOut());
        session.signIn(owner);
        const SuperAdminDirectoryService service;
        SuperAdminDirectoryQuery query;
        // Searching for the full, unique address is what lets exactly one record be expected on a
        // shared backend.
        query.search = address;
        const SuperAdminDirectoryResult found = await(service.fetchDirectory(query));
        ASSERT_EQ(found.records.size(), 1);
        EXPECT_TRUE(found.records[0].isEmailVerified) << "no longer \"Invite pending\"";
    }

    // A staff member whose row is no longer live ends on the landing page after setting a
    // password from their link.
    const QString paused = freshAddress();
    {
        ShellSession session;
        session.signIn(owner);
        const SuperAdminDirectoryService service;
        ASSERT_NO_THROW(await(service.invite({"Ivo", "Mendes", paused, "admin", "", "", ""})));
    }
    // Done after the invitation was mailed and before its link is opened, so the link itself still
    // works and only the row is no longer live.
    adminSql("update public.super_admins set is_active = false where email = $1",
             {paused.toUtf8()});
    ShellSession session;
    Host host;
    auto *page =
        host.open(new SuperAdminInvitePasswordPage(lastLinkTo(paused).toString(), nullptr));
    ASSERT_TRUE(waitFor([&] { return !page->isChecking(); }));
    // The link must be accepted without an error here: the state of the row plays its part only
    // after the password has been saved.
    ASSERT_FALSE(page->errorMessage());
    host.find<QLineEdit>("newPasswordField")->setText("Another-456");
    host.find<QLineEdit>("confirmPasswordField")->setText("Another-456");
    host.find<QPushButton>("savePasswordButton")->click();
    // The password is set, but someone without a live staff row must not reach the console.
    EXPECT_TRUE(waitFor([&] {
        return host.nav.currentPage() &&
               host.nav.currentPage()->objectName() == "WelcomeLandingPage";
    }));

    // Without a session or a token the page explains itself.
    ShellSession none;
    Host empty;
    // With an empty address and no one signed in, the message has to appear by itself, without a
    // press on save.
    auto *lost = empty.open(new SuperAdminInvitePasswordPage(QString(), nullptr));
    ASSERT_TRUE(waitFor([&] { return lost->errorMessage().has_value(); }));
    EXPECT_EQ(*lost->errorMessage(), SuperAdminInvitePasswordPage::kExpired);
}

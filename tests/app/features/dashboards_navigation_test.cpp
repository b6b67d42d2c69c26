// The four sidebars: what each entry opens with which arguments, the plan dialog for an entry
// above the plan (with "View plans" for the administrator only), the learning lab without a
// check, "Support" and "Dashboard" handed to the dashboard, "Pay Dues" marking its badge seen
// first, and a tap made while the entitlement loads.
#include "app/features/dashboards_fixture.h"

#include "core/platform/preferences.h"
#include "core/platform/scripted_web_view_controller.h"
#include "core/services/pay_dues_badge_service.h"
#include "features/assoc_admin/widgets/sidebar.h"
#include "features/dashboards/dashboard_motion.h"
#include "features/member/widgets/sidebar.h"
#include "features/secretary/widgets/quick_actions.h"
#include "features/secretary/widgets/sidebar.h"
#include "features/treasurer/widgets/sidebar.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>

namespace kelmar::test {
namespace {

using dashboards::NavSidebar;

// Collects the indices a sidebar hands to the dashboard, in tap order. The callback keeps a
// pointer to it, so it has to be declared before the sidebar and its host and outlive them.
struct Selected {
    QList<int> indices;
};

// selected is captured as a pointer by value, because the callback lives on after this function
// has returned. The administrator's sidebar takes one callback more, left empty here.
NavSidebar *makeSidebar(ClientSidebarRole role, Selected *selected) {
    auto onSelected = [selected](int i) {
        selected->indices << i;
    };
    switch (role) {
    case ClientSidebarRole::assocAdmin:
        return new assoc_admin::Sidebar(0, onSelected, [] {});
    case ClientSidebarRole::treasurer:
        return new treasurer::Sidebar(0, onSelected);
    case ClientSidebarRole::secretary:
        return new secretary::Sidebar(0, onSelected);
    case ClientSidebarRole::member:
        return new member::Sidebar(0, onSelected);
    }
    return nullptr;
}

// An unknown label records a failure and ends this helper, not the calling test.
void tap(NavSidebar *sidebar, const QString &label) {
    QWidget *row = sidebar->entryRow(label);
    ASSERT_NE(row, nullptr) << label.toStdString();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
}

struct Entry {
    const char *label;
    const char *opens; // the page pushed; "#N" hands N to the dashboard
};

struct RoleTable {
    ClientSidebarRole role;
    QList<Entry> entries;
};

// What each role's entries must open, compared as text with describePage, so the arguments count
// too: Expenses opens ExpensesCenterPage(3) for the administrator and ExpensesCenterPage(0) for
// the treasurer. The Support index also depends on the role: 17, 17, 14 and 13 in the order below.
const RoleTable kTables[] = {
    {ClientSidebarRole::assocAdmin,
     {{"Dashboard", "#0"},
      {"Members", "MembersIndexPage"},
      {"Community", "CommunityFeedPage"},
      {"Leadership Roles", "RoleAssignmentHubPage"},
      {"Pending Requests", "PendingRequestsPage"},
      {"Dues & Payments", "FinanceCenterPage(0)"},
      {"Pay Dues", "MemberFinancePage"},
      {"Meetings", "MeetingsHubPage(assocAdmin, upcoming)"},
      {"Live Meetings", "LiveMeetingsHubPage"},
      {"Projects", "UploadProjectPage"},
      {"Projects Gallery", "ProjectsGalleryPage"},
      {"Elections", "VotingHubPage(assocAdmin, all)"},
      {"Documents", "AllDocumentsPage"},
      {"Announcements", "AllAnnouncementsPage"},
      {"Reports", "FinancialReportsCenterPage"},
      {"Expenses", "ExpensesCenterPage(3)"},
      {"Automation", "AutomationCenterPage"},
      {"Settings", "AssociationSettingsPage"},
      {"Support", "#17"}}},
    {ClientSidebarRole::treasurer,
     {{"Dashboard", "#0"},
      {"Pay Dues", "MemberFinancePage"},
      {"Meetings", "MeetingsHubPage(treasurer, upcoming)"},
      {"Live Meetings", "LiveMeetingsHubPage"},
      {"Voting & Approvals", "VotingHubPage(treasurer, all)"},
      {"Transactions", "FinanceRecentTransactionsPage"},
      {"Dues & Payments", "FinanceCenterPage(0)"},
      {"Invoices", "FinanceCenterPage(3)"},
      {"Financial Reports", "FinancialReportsCenterPage"},
      {"Automation", "AutomationCenterPage"},
      {"Expenses", "ExpensesCenterPage(0)"},
      {"Members Directory", "MembersPage"},
      {"Community", "CommunityFeedPage"},
      {"Payment Approvals", "FinanceCenterPage(4)"},
      {"Projects Gallery", "ProjectsGalleryPage"},
      {"Announcements", "AllAnnouncementsPage"},
      {"Notifications", "NotificationsPage"},
      {"Documents", "AllDocumentsPage"},
      {"Support", "#17"}}},
    {ClientSidebarRole::secretary,
     {{"Dashboard", "#0"},
      {"Pay Dues", "MemberFinancePage"},
      {"Meetings", "MeetingsHubPage(secretary, upcoming)"},
      {"Live Meetings", "LiveMeetingsHubPage"},
      {"Voting", "VotingHubPage(secretary, all)"},
      {"Automation", "AutomationCenterPage"},
      {"Reports", "FinancialReportsCenterPage"},
      {"Minutes & Records", "MeetingsHubPage(secretary, past)"},
      {"Announcements", "AllAnnouncementsPage"},
      {"Documents", "AllDocumentsPage"},
      {"Projects", "UploadProjectPage"},
      {"Projects Gallery", "ProjectsGalleryPage"},
      {"Members Directory", "MembersPage"},
      {"Community", "CommunityFeedPage"},
      {"Calendar", "MeetingsCalendarPage(secretary)"},
      {"Notifications", "NotificationsPage"},
      {"Support", "#14"}}},
    {ClientSidebarRole::member,
     {{"Dashboard", "#0"},
      {"Announcements", "AllAnnouncementsPage"},
      {"Events", "MeetingsHubPage(member, upcoming)"},
      {"Live Meetings", "LiveMeetingsHubPage"},
      {"My RSVPs", "MyRsvpsPage(member, responded)"},
      {"Voting & Polls", "VotingHubPage(member, all)"},
      {"Payments", "MemberFinancePage"},
      {"Documents", "AllDocumentsPage"},
      {"Projects Gallery", "ProjectsGalleryPage"},
      {"Members Directory", "MembersPage"},
      {"Community", "CommunityFeedPage"},
      {"Notifications", "NotificationsPage"},
      {"Support", "#13"}}},
};

TEST(DashboardNavigation, EveryEntryOpensItsPageWithItsArgumentsOnAPlanThatIncludesIt) {
    ShellSession session;
    FakeGate gate;
    // Premium is set before the sidebars are built, so no entry of the tables is locked and a tap
    // goes straight through.
    gate.tier = AssociationPlanTier::premium;
    for (const RoleTable &table : kTables) {
        Selected selected;
        NavSidebar *sidebar = makeSidebar(table.role, &selected);
        HostedNavigator host(sidebar);
        // Every listed entry is one of the table's, plus the learning lab.
        EXPECT_EQ(sidebar->navItems().size(), table.entries.size() + 1);
        for (const Entry &e : table.entries) {
            SCOPED_TRACE(e.label);
            EXPECT_FALSE(sidebar->isEntryLocked(e.label));
            tap(sidebar, e.label);
            const QString expected = QString::fromLatin1(e.opens);
            // A # entry pushes no page. "#17" is cut to 17 and compared with the index received,
            // and the sidebar must still be on top.
            if (expected.startsWith('#')) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return !selected.indices.isEmpty(); }, 2000));
                // Taking the index out leaves the list empty; otherwise the wait for the next #
                // entry would succeed at once on the old one.
                EXPECT_EQ(selected.indices.takeFirst(), expected.mid(1).toInt());
                EXPECT_EQ(host.top(), sidebar);
                continue;
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return host.top() != sidebar; }, 2000));
            EXPECT_EQ(describePage(host.top()), expected);
            // Back to the sidebar before the next entry, as the wait above takes any other page on
            // top for the one just opened.
            host.navigator->pop();
            settle();
        }
    }
}

TEST(DashboardNavigation, AnEntryAboveThePlanShowsTheDialogAndOnlyTheAdministratorMayUpgrade) {
    ShellSession session;
    // The tier stays at the gate's default, under which the entries in the cases are locked while
    // Community is not.
    FakeGate gate;
    struct Case {
        ClientSidebarRole role;
        const char *label;
        const char *answer;
        const char *opens; // after the answer
    };
    const Case cases[] = {
        {ClientSidebarRole::assocAdmin, "Automation", "planAccessViewPlans",
         "SubscriptionBillingPage"},
        {ClientSidebarRole::assocAdmin, "Automation", "planAccessNotNow", nullptr},
        {ClientSidebarRole::treasurer, "Payment Approvals", "planAccessNotNow", nullptr},
        {ClientSidebarRole::member, "Payments", "planAccessNotNow", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Selected selected;
        NavSidebar *sidebar = makeSidebar(c.role, &selected);
        HostedNavigator host(sidebar);
        EXPECT_TRUE(sidebar->isEntryLocked(c.label));
        EXPECT_FALSE(sidebar->isEntryLocked(QStringLiteral("Community")));
        tap(sidebar, c.label);
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.dialog() != nullptr; }, 2000));
        // Looked up before the dialog is answered; a null pointer, meaning no such button, becomes
        // false.
        const bool offersPlans =
            host.navigator->findChild<QPushButton *>(QStringLiteral("planAccessViewPlans"));
        EXPECT_EQ(offersPlans, c.role == ClientSidebarRole::assocAdmin);
        host.answerDialog(c.answer);
        settle(20);
        // One comparison covers both outcomes: with opens null the sidebar must still be on top,
        // otherwise something else must be.
        EXPECT_EQ(host.top() == sidebar, c.opens == nullptr);
        if (c.opens) {
            EXPECT_EQ(describePage(host.top()), QString::fromLatin1(c.opens));
        }
    }
}

TEST(DashboardNavigation, LearningLabOpensWithoutAnyPlanCheckAndIsNeverSelected) {
    // The lab's page is what counts here, not the browser engine it would start.
    auto previousFactory =
        platform::replaceWebViewControllerFactory(platform::ScriptedWebViewController::factory(
            std::make_shared<platform::ScriptedWebViewController::Script>()));
    ShellSession session;
    FakeGate gate;
    for (const ClientSidebarRole role :
         {ClientSidebarRole::assocAdmin, ClientSidebarRole::treasurer, ClientSidebarRole::secretary,
          ClientSidebarRole::member}) {
        Selected selected;
        NavSidebar *sidebar = makeSidebar(role, &selected);
        HostedNavigator host(sidebar);
        sidebar->setSelectedIndex(-1);
        EXPECT_FALSE(sidebar->isEntryLocked(NavSidebar::kLearningLab));
        // Taken after isEntryLocked, so a check made by that call does not count and the
        // comparison below sees those of the tap alone.
        const int checks = gate.checks;
        tap(sidebar, NavSidebar::kLearningLab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.top() != sidebar; }, 2000));
        EXPECT_EQ(describePage(host.top()), QStringLiteral("LearningLabPage"));
        EXPECT_EQ(gate.checks, checks);
        EXPECT_TRUE(selected.indices.isEmpty());
    }
    // The factory is process-wide state, so the former one goes back for the tests that follow.
    platform::replaceWebViewControllerFactory(std::move(previousFactory));
}

TEST(DashboardNavigation, PayDuesHidesItsMarkerBeforeThePageOpensAndNotAtTheDialog) {
    const TestTenant tenant = createTenant();
    adminSql("insert into public.member_invoices (association_id, member_id, status) "
             "values ($1, $2, 'unpaid')",
             {tenant.associationId.toUtf8(), tenant.treasurer.id.toUtf8()});
    ShellSession session;
    session.signIn(tenant.treasurer);
    // The seen mark is kept in the preferences under a key per user; a leftover one could keep the
    // marker from showing.
    platform::preferences().remove(PayDuesBadgeService::seenKey(tenant.treasurer.id));
    FakeGate gate;
    Selected selected;
    auto *sidebar = new treasurer::Sidebar(0, [&](int i) { selected.indices << i; });
    HostedNavigator host(sidebar);
    // Shown means the label exists and is not itself hidden. isHidden looks at the label's own
    // state; isVisible would also be false when a page pushed over the sidebar hides it, and the
    // check on opening could then pass for the wrong reason.
    auto marker = [&] {
        const QWidget *row = sidebar->entryRow(NavSidebar::kPayDues);
        const auto *mark = row->findChild<QLabel *>(QStringLiteral("navNew"));
        return mark && !mark->isHidden();
    };
    ASSERT_TRUE(QTest::qWaitFor(marker, 5000));

    // Free: the tap ends at the dialog and the marker stays.
    tap(sidebar, NavSidebar::kPayDues);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.dialog() != nullptr; }, 2000));
    host.answerDialog("planAccessNotNow");
    settle(20);
    EXPECT_TRUE(marker());

    // Basic already includes Pay Dues, so the second tap gets past the dialog. setTier changes the
    // plan under the living sidebar; no new one is built.
    gate.setTier(AssociationPlanTier::basic);
    bool markerGoneWhenOpened = false;
    // The marker is sampled inside the route change, at the moment the page is on top. Looked at
    // only after the wait, a marker hidden later than the page opened would pass as well.
    QObject::connect(host.navigator.get(), &core::AppNavigator::routesChanged, [&] {
        if (host.top() != sidebar)
            markerGoneWhenOpened = !marker();
    });
    tap(sidebar, NavSidebar::kPayDues);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.top() != sidebar; }, 2000));
    EXPECT_EQ(describePage(host.top()), QStringLiteral("MemberFinancePage"));
    EXPECT_TRUE(markerGoneWhenOpened);
}

TEST(DashboardNavigation, ATapWhileTheEntitlementLoadsWaitsForIt) {
    ShellSession session;
    FakeGate gate;
    gate.tier = AssociationPlanTier::premium;
    // The tier is premium already but not yet loaded, so the sidebar must go by the provisional
    // lock and not by the value in the gate.
    gate.loaded = false;
    Selected selected;
    auto *sidebar = new member::Sidebar(0, [&](int i) { selected.indices << i; });
    HostedNavigator host(sidebar);
    // Provisionally free: the lock shows until the entitlement is in.
    EXPECT_TRUE(sidebar->isEntryLocked(QStringLiteral("Voting & Polls")));
    tap(sidebar, QStringLiteral("Voting & Polls"));
    // Time for a hasty answer to show itself: neither a page nor a dialog may come up while the
    // plan is unknown.
    settle(30);
    EXPECT_EQ(host.top(), sidebar);
    EXPECT_EQ(host.dialog(), nullptr);
    gate.finishLoading();
    EXPECT_FALSE(sidebar->isEntryLocked(QStringLiteral("Voting & Polls")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.top() != sidebar; }, 2000));
    EXPECT_EQ(describePage(host.top()), QStringLiteral("VotingHubPage(member, all)"));
}

// Short enough to wait for, long enough that a step right after the change is mid-way.
struct ShortMotion {
    std::array<int, 6> saved;
    // The durations are global variables, changed here through pointers and put back by the
    // destructor in the same order. Declared before the sidebar and the host, the object restores
    // them only after the host is gone.
    ShortMotion() {
        int i = 0;
        for (int *ms : all()) {
            saved[i++] = *ms;
            *ms = 120;
        }
    }
    ~ShortMotion() {
        int i = 0;
        for (int *ms : all())
            *ms = saved[i++];
    }
    // Pointers and not values, so both loops reach the variables themselves. A further duration
    // needs the size raised here and in saved.
    static std::array<int *, 6> all() {
        using namespace dashboards::motion;
        return {&planArrowTurnMs, &planCardRevealMs, &pressScaleMs,
                &pressColourMs,   &drawerOpenMs,     &railWidthMs};
    }
};

TEST(DashboardMotion, ThePlanCardGrowsInOnOpeningAndLeavesAtOnceOnClosing) {
    FakeGate gate;
    ShortMotion motion;
    auto *sidebar = new assoc_admin::Sidebar(
        0, [](int) {}, [] {});
    HostedNavigator host(sidebar);
    auto *toggle = sidebar->findChild<QPushButton *>(QStringLiteral("planToggle"));
    QWidget *card = sidebar->findChild<QWidget *>(QStringLiteral("planCard"));
    ASSERT_TRUE(toggle && card);
    EXPECT_EQ(toggle->text(), QStringLiteral("Show Plan Details"));

    // The checks up to the wait run before the event loop can carry the animation to its end, so
    // the height is still below the full one and the arrow short of its half turn.
    toggle->click();
    EXPECT_TRUE(card->isVisible());
    EXPECT_LT(card->maximumHeight(), card->sizeHint().height());
    EXPECT_LT(sidebar->planArrowTurn(), 0.5);
    // The height limit is lifted when the reveal ends, which serves as its end signal; until then
    // it holds the card below its full height.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->maximumHeight() == QWIDGETSIZE_MAX; }, 2000));
    EXPECT_EQ(card->graphicsEffect(), nullptr);
    EXPECT_DOUBLE_EQ(sidebar->planArrowTurn(), 0.5);
    EXPECT_EQ(toggle->text(), QStringLiteral("Hide Plan Details"));

    // Closed in the middle of a reveal: gone at once, and the reveal does not bring it back.
    toggle->click();
    // The card was open: the click above closes it, this one starts a new reveal, and the next
    // closes it before that reveal has run.
    toggle->click();
    toggle->click();
    EXPECT_FALSE(card->isVisible());
    EXPECT_DOUBLE_EQ(sidebar->planArrowTurn(), 0.0);
    // More than twice the shortened 120 ms, so a reveal left running would have ended and shown
    // the card by now.
    QTest::qWait(250);
    EXPECT_FALSE(card->isVisible());
    EXPECT_EQ(card->maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_EQ(card->graphicsEffect(), nullptr);
    EXPECT_EQ(toggle->text(), QStringLiteral("Show Plan Details"));
}

TEST(DashboardMotion, AQuickActionShrinksWhilePressedAndTapsOnlyOnARelease) {
    ShellSession session; // the page it opens reads through the backend client
    FakeGate gate;
    ShortMotion motion;
    auto *card = new secretary::QuickActions;
    HostedNavigator host(card);
    QWidget *button = card->button(QStringLiteral("Add Member"));
    ASSERT_NE(button, nullptr);
    const QPoint centre = button->rect().center();
    // Waits until both animated properties reach their targets. qFuzzyCompare is relative and
    // unfit for comparing with 0, but the targets used are all near 1.
    auto settled = [&](qreal scale, qreal border) {
        return QTest::qWaitFor(
            [&] {
                return qFuzzyCompare(button->property("pressScale").toReal(), scale) &&
                       qFuzzyCompare(button->property("borderWidth").toReal(), border);
            },
            2000);
    };

    QTest::mousePress(button, Qt::LeftButton, {}, centre);
    EXPECT_EQ(card->pressedLabel(), QStringLiteral("Add Member"));
    EXPECT_TRUE(settled(0.97, 1.3));
    // Dragged off: the press is cancelled and the release outside opens nothing.
    QMouseEvent move(QEvent::MouseMove, QPointF(-20, -20), button->mapToGlobal(QPointF(-20, -20)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(button, &move);
    EXPECT_TRUE(card->pressedLabel().isEmpty());
    // The point lies outside, as the button's own coordinates start at 0, 0. pressedLabel is
    // already empty before this release: the move alone cancelled the press.
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_TRUE(settled(1.0, 1.0));
    QTest::qWait(50);
    EXPECT_EQ(host.top(), card);

    QTest::mousePress(button, Qt::LeftButton, {}, centre);
    QTest::mouseRelease(button, Qt::LeftButton, {}, centre);
    EXPECT_TRUE(card->pressedLabel().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.top() != card; }, 2000));
    EXPECT_EQ(describePage(host.top()), QStringLiteral("AddMemberPage"));
}

// A host that keeps the rail's state, as the member sidebar itself keeps none.
struct RailHost {
    bool collapsed = false;
    int toggles = 0;
    member::Sidebar *sidebar = nullptr;
    // The toggle captures this and reads sidebar only when called, by which time it is set. So the
    // object must stay where it was built and outlive the sidebar's use of the toggle. With
    // withToggle false an empty function is passed.
    explicit RailHost(bool withToggle) {
        std::function<void()> toggle;
        if (withToggle)
            toggle = [this] {
                ++toggles;
                collapsed = !collapsed;
                // The second argument asks for labels, wanted just when the rail is wide.
                sidebar->setCollapsed(collapsed, !collapsed);
            };
        sidebar = new member::Sidebar(
            16, [](int) {}, false, true, toggle);
    }
};

// The icon goes by one of two object names, so the second is tried when the first is missing; the
// result is null when there is neither.
QWidget *logoOf(NavSidebar *sidebar) {
    if (auto *logo = sidebar->findChild<QLabel *>(QStringLiteral("sidebarLogo")))
        return logo;
    return sidebar->findChild<QLabel *>(QStringLiteral("sidebarLogoTile"));
}

// Takes the Community row as the sample for all rows. isVisible also needs the parents to be
// shown, so the sidebar must already be in its host.
bool labelsShown(NavSidebar *sidebar) {
    auto *label = sidebar->entryRow(QStringLiteral("Community"))
                      ->findChild<QLabel *>(QStringLiteral("navLabel"));
    return label && label->isVisible();
}

TEST(DashboardMotion, TheRailToggleNarrowsToIconsAndItsIconWidensItAgain) {
    FakeGate gate;
    ShortMotion motion;
    RailHost rail(true);
    HostedNavigator host(rail.sidebar);
    NavSidebar *sidebar = rail.sidebar;
    auto *collapse = sidebar->findChild<QToolButton *>(QStringLiteral("sidebarCollapse"));
    ASSERT_NE(collapse, nullptr);
    EXPECT_TRUE(collapse->isVisible());
    EXPECT_EQ(collapse->toolTip(), QStringLiteral("Collapse navigation"));
    EXPECT_EQ(sidebar->width(), NavSidebar::kWidth);

    collapse->click();
    EXPECT_EQ(rail.toggles, 1);
    // Labels and button go at once with the click; only the width is animated, so it is read
    // before any event loop runs.
    EXPECT_FALSE(labelsShown(sidebar));
    EXPECT_FALSE(collapse->isVisible());
    EXPECT_GT(sidebar->width(), NavSidebar::kCollapsedWidth); // still narrowing
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return sidebar->width() == NavSidebar::kCollapsedWidth; }, 2000));
    EXPECT_EQ(sidebar->entryRow(QStringLiteral("Community"))->toolTip(),
              QStringLiteral("Community"));

    QWidget *logo = logoOf(sidebar);
    ASSERT_NE(logo, nullptr);
    QTest::mouseClick(logo, Qt::LeftButton, {}, logo->rect().center());
    // The icon's click goes through the same toggle as the button, and RailHost then sets the rail
    // wide.
    EXPECT_EQ(rail.toggles, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar->width() == NavSidebar::kWidth; }, 2000));
    EXPECT_TRUE(labelsShown(sidebar));
    EXPECT_TRUE(collapse->isVisible());

    // Collapsed with labels asked for, they still stay hidden; wide without them, icons only.
    sidebar->setCollapsed(true, true);
    EXPECT_FALSE(labelsShown(sidebar));
    sidebar->setCollapsed(false, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sidebar->width() == NavSidebar::kWidth; }, 2000));
    EXPECT_FALSE(labelsShown(sidebar));
}

TEST(DashboardMotion, WithoutAToggleTheRailHasNoCollapseButtonAndItsIconDoesNothing) {
    FakeGate gate;
    RailHost rail(false);
    HostedNavigator host(rail.sidebar);
    auto *collapse = rail.sidebar->findChild<QToolButton *>(QStringLiteral("sidebarCollapse"));
    ASSERT_NE(collapse, nullptr);
    // The button exists with or without a toggle and is only hidden, so a test for null would not
    // tell the two apart.
    EXPECT_FALSE(collapse->isVisible());
    // Code can still collapse the rail without a toggle; it is the icon's click that must leave it
    // collapsed.
    rail.sidebar->setCollapsed(true, true);
    QWidget *logo = logoOf(rail.sidebar);
    ASSERT_NE(logo, nullptr);
    QTest::mouseClick(logo, Qt::LeftButton, {}, logo->rect().center());
    EXPECT_FALSE(collapse->isVisible());
    EXPECT_TRUE(rail.sidebar->isCollapsed());
}

} // namespace
} // namespace kelmar::test

// The dashboard parts on the shared backend: the top bars' badges, initials and live counters,
// the administrator's plan card with its cache and report, the quick actions' locks and taps,
// the member's "Pay Dues" tag and the export sheet on a controller double.
#include "app/core/platform_scoped_seams.h"
#include "app/features/dashboards_fixture.h"

#include "core/backend/table_channels.h"
#include "core/platform/clock.h"
#include "core/platform/manual_clock.h"
#include "core/platform/preferences.h"
#include "core/platform/scripted_file_dialogs.h"
#include "core/services/pay_dues_badge_service.h"
#include "core/services/presence_service.h"
#include "core/services/ui_cache_manager.h"
#include "features/assoc_admin/pages/assoc_admin_dashboard.h"
#include "features/assoc_admin/widgets/quick_actions.h"
#include "features/assoc_admin/widgets/sidebar.h"
#include "features/assoc_admin/widgets/top_bar.h"
#include "features/member/widgets/quick_actions.h"
#include "features/member/widgets/top_bar.h"
#include "features/secretary/pages/secretary_dashboard.h"
#include "features/secretary/widgets/quick_actions.h"
#include "features/secretary/widgets/top_bar.h"
#include "features/treasurer/widgets/quick_actions.h"
#include "features/treasurer/widgets/treasurer_report_export_sheet.h"

#include <QFile>
#include <QJsonObject>
#include <QLabel>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

using dashboards::DashboardTopBar;
using financial_reports::FinancialReportExportKind;
using financial_reports::FinancialReportsBundle;
using financial_reports::FinancialReportsController;

// A missing label, a hidden one and an empty one all come back as an empty string, so a test can't
// tell them apart here. isHidden() looks at the label's own flag, so the answer does not depend on
// whether its window is on screen.
QString badgeOf(QWidget *bar, const char *name) {
    auto *b = bar->findChild<QLabel *>(QString::fromLatin1(name));
    return b && !b->isHidden() ? b->text() : QString();
}

// Inserts one row per notice, so a subscribed bar receives a separate change for each. is_read is
// not given and takes the table's default.
void addNotifications(const TestMember &user, const QString &associationId, int count) {
    for (int i = 0; i < count; ++i)
        adminSql("insert into public.notifications (user_id, association_id, type, title, "
                 "message) values ($1, $2, 'general', 'Hello', 'A notice')",
                 {user.id.toUtf8(), associationId.toUtf8()});
}

// Zero gives an empty text and not "0". Nine is the last count shown as a figure; 10 and 250 both
// read "9+". Initials are upper-cased, a single name gives one letter, and the third argument is
// used when both names are empty.
TEST(DashboardTopBars, BadgesCapAtNinePlusAndInitialsFallBack) {
    const struct {
        int count;
        const char *shown;
    } badges[] = {{0, ""}, {9, "9"}, {10, "9+"}, {250, "9+"}};
    for (const auto &b : badges)
        EXPECT_EQ(DashboardTopBar::badgeText(b.count), QString::fromLatin1(b.shown)) << b.count;
    const struct {
        const char *first, *last, *shown;
    } names[] = {{"ada", "lovelace", "AL"}, {"ada", "", "A"}, {"", "lovelace", "L"}, {"", "", "S"}};
    for (const auto &n : names)
        EXPECT_EQ(DashboardTopBar::initialsFrom(n.first, n.last, "S"),
                  QString::fromLatin1(n.shown));
}

// Which column names the user depends on the table: user_id for notifications, receiver_id for
// messages, either of two columns for conversations. A message the user sent does not count, since
// it adds nothing to the user's own unread messages.
TEST(DashboardTopBars, ChangesCountOnlyWhenTheyConcernTheSignedInUser) {
    using core::PostgresChangeEvent;
    const QString me = QStringLiteral("u-me");
    struct Case {
        const char *table;
        PostgresChangeEvent event;
        // An update may carry just the changed columns in its new row. The case with is_read alone
        // in newRow matches because the user is then found in oldRow.
        QJsonObject newRow, oldRow;
        bool matches;
    };
    const Case cases[] = {
        {"notifications", PostgresChangeEvent::Insert, {{"user_id", me}}, {}, true},
        {"notifications", PostgresChangeEvent::Insert, {{"user_id", "other"}}, {}, false},
        {"notifications",
         PostgresChangeEvent::Update,
         {{"is_read", true}},
         {{"user_id", me}},
         true},
        {"messages", PostgresChangeEvent::Insert, {{"receiver_id", me}}, {}, true},
        {"messages",
         PostgresChangeEvent::Insert,
         {{"sender_id", me}, {"receiver_id", "x"}},
         {},
         false},
        {"conversations",
         PostgresChangeEvent::Update,
         {{"user_one_id", "x"}, {"user_two_id", me}},
         {},
         true},
        {"conversations",
         PostgresChangeEvent::Update,
         {{"user_one_id", "x"}, {"user_two_id", "y"}},
         {},
         false},
    };
    for (const Case &c : cases) {
        core::PostgresChangePayload change;
        change.table = QString::fromLatin1(c.table);
        change.eventType = c.event;
        change.newRecord = c.newRow;
        change.oldRecord = c.oldRow;
        EXPECT_EQ(DashboardTopBar::changeConcernsUser(change, me), c.matches) << c.table;
    }
}

TEST(DashboardTopBars, ANewNotificationRaisesTheBadgeAtOnceAndTheBarReportsOnce) {
    const TestTenant tenant = createTenant();
    // The names must be in place before the bar loads: "SQ" can come from the loaded row only,
    // while the fallback is a bare "S".
    setUser(tenant.secretary.id, "first_name = 'sam', last_name = 'quill'");
    addNotifications(tenant.secretary, tenant.associationId, 3);
    ShellSession session;
    session.signIn(tenant.secretary);
    int reports = 0;
    auto *bar = new secretary::TopBar(false, {}, [&] { ++reports; });
    HostedNavigator host(bar);
    // Read before the event loop has run, so this is the secretary bar's fallback and not the
    // first letter of "sam".
    EXPECT_EQ(bar->initials(), QStringLiteral("S"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 5000));
    EXPECT_EQ(bar->initials(), QStringLiteral("SQ"));
    EXPECT_EQ(badgeOf(bar, "notificationsBadge"), QStringLiteral("3"));
    // No message was created, so the messages badge shows no text.
    EXPECT_EQ(badgeOf(bar, "messagesBadge"), QString());
    // A notice inserted before the join would not reach the bar, and the badge would stay at 3.
    settle(500); // the channels join

    // Another user's notice changes nothing; the user's own raises the badge.
    addNotifications(tenant.member, tenant.associationId, 1);
    addNotifications(tenant.secretary, tenant.associationId, 1);
    // Three notices from the set-up and one new one make 4. The waiting helper reads the label
    // itself, so this covers the way from the database change to the drawn text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return badgeOf(bar, "notificationsBadge") == "4"; }, 5000));
    // The callback marks the end of the first load; a live change must not call it again.
    EXPECT_EQ(reports, 1);
}

TEST(DashboardTopBars, NobodySignedInStillReportsOnceAndTheMemberCacheShowsAtOnce) {
    {
        // Nobody signs in within this block. The bar must report all the same, or whoever waits
        // for its first load would wait for ever.
        ShellSession session;
        int reports = 0;
        auto *bar = new assoc_admin::TopBar(
            true, [] {}, [&] { ++reports; });
        HostedNavigator host(bar, 700);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 3000));
        EXPECT_EQ(bar->initials(), QStringLiteral("U"));
        // This bar was built with true as its first argument, and it has the menu button as a
        // child.
        EXPECT_NE(bar->findChild<QWidget *>(QStringLiteral("topBarMenu")), nullptr);
        // A second report would come from the event loop, so the loop gets a moment to run before
        // the count is read again.
        settle(50);
        EXPECT_EQ(reports, 1);
    }
    const TestTenant tenant = createTenant();
    setUser(tenant.member.id, "first_name = 'mia', last_name = 'wong'");
    addNotifications(tenant.member, tenant.associationId, 2);
    ShellSession session;
    session.signIn(tenant.member);
    {
        // This bar exists to fill the cache: it is awaited until it has loaded and goes away with
        // its host before the next one is built.
        int reports = 0;
        auto *bar = new member::TopBar(false, {}, [&] { ++reports; });
        HostedNavigator host(bar);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 5000));
    }
    // The bar is neither hosted nor given time in the event loop, so the initials and the count of
    // 2 can't come from a new request. Without a parent it has to be deleted by hand.
    auto *again = new member::TopBar(false, {}, [] {});
    // Drawn from the cache before any load came back.
    EXPECT_EQ(again->initials(), QStringLiteral("MW"));
    EXPECT_EQ(again->unreadNotifications(), 2);
    delete again;
    // The session is still signed in here. The fallback "U" afterwards shows that the bar's first
    // drawing depends on the memory cache and not on the session.
    UiCacheManager::clearAllInMemoryUiCaches();
    auto *afterSignOut = new member::TopBar(false, {}, [] {});
    EXPECT_EQ(afterSignOut->initials(), QStringLiteral("U"));
    delete afterSignOut;
}

// Returns null when the name is not found. Callers cast the result with static_cast, so the type
// behind each name must stay a QLabel or QPushButton as they expect.
QWidget *planWidget(QWidget *sidebar, const char *name) {
    return sidebar->findChild<QWidget *>(QString::fromLatin1(name));
}

// Walks the plan card through its edge cases, with a new tenant for each. Without a subscription
// row the card shows "0 / 10" even though the tenant has four active users. A limit of 0 gives a
// fill of 0 and no division by zero. With eight extra members, 12 / 10 would be 1.2 and is capped
// at 1. The limit 999999 is written as "Unlimited", but the fill is still computed from it, 4 /
// 999999.
TEST(DashboardAdminSidebar, ThePlanCardShowsPlanAndMembersAgainstTheLimit) {
    struct Case {
        const char *name;
        const char *plan; // none: no subscription row
        int limit;
        int extraActive;
        const char *planName;
        const char *members;
        qreal fill;
        const char *button;
    };
    // Each tenant has four active users of its own.
    const Case cases[] = {
        {"no subscription", nullptr, 0, 0, "Free Plan", "0 / 10", 0.0, "Upgrade Plan"},
        {"limit 0", "standard", 0, 0, "Standard", "4 / 0", 0.0, "Upgrade Plan"},
        {"over the limit", "premium", 10, 8, "Premium", "12 / 10", 1.0, "Manage Plan"},
        {"unlimited", "premium", 999999, 0, "Premium", "4 / Unlimited", 4.0 / 999999,
         "Manage Plan"},
    };
    FakeGate gate;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TestTenant tenant = createTenant();
        // With no plan the insert is left out altogether, so the sidebar finds no row and not an
        // empty one.
        if (c.plan)
            adminSql("insert into public.subscriptions (association_id, plan_id, member_limit) "
                     "select $1, id, $2::int from public.plans where name = $3",
                     {tenant.associationId.toUtf8(), QByteArray::number(c.limit), c.plan});
        for (int i = 0; i < c.extraActive; ++i)
            addMember(tenant.associationId);
        // The plans are shared rows that outlive this tenant. Setting display_name from name gives
        // "standard" the expected "Standard", whatever the rows held before.
        adminSql("update public.plans set display_name = initcap(name) where name in ('free', "
                 "'basic', 'standard', 'premium')");
        ShellSession session;
        session.signIn(tenant.admin);
        int reports = 0;
        auto *sidebar = new assoc_admin::Sidebar(
            0, [](int) {}, [&] { ++reports; });
        HostedNavigator host(sidebar);
        // The new sidebar has no cached card for this tenant, so it starts in the loading state.
        EXPECT_TRUE(sidebar->isLoading());
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 5000));
        sidebar->setShowPlanDetails(true);
        EXPECT_FALSE(sidebar->isLoading());
        EXPECT_EQ(static_cast<QLabel *>(planWidget(sidebar, "planName"))->text(), c.planName);
        EXPECT_EQ(static_cast<QLabel *>(planWidget(sidebar, "planMembers"))->text(), c.members);
        // The fill is a property of the progress widget, so the drawn share can be checked without
        // comparing pixels.
        EXPECT_DOUBLE_EQ(planWidget(sidebar, "planProgress")->property("fill").toReal(), c.fill);
        EXPECT_EQ(static_cast<QPushButton *>(planWidget(sidebar, "planButton"))->text(), c.button);
        // Leaves no cached card for the next pass, which expects a loading sidebar right after
        // construction.
        UiCacheManager::clearAllInMemoryUiCaches();
    }
}

// The first sidebar fills the cache and is gone before the second is built. The second must then
// have its data and its channels straight from the constructor, while its report waits until it
// has been shown.
TEST(DashboardAdminSidebar, ACacheHitDrawsAtOnceReportsAfterTheFirstFrameAndOpensOneSetOfChannels) {
    const TestTenant tenant = createTenant();
    adminSql("insert into public.subscriptions (association_id, plan_id, member_limit) select $1, "
             "id, 50 from public.plans where name = 'basic'",
             {tenant.associationId.toUtf8()});
    ShellSession session;
    session.signIn(tenant.admin);
    FakeGate gate;
    {
        int reports = 0;
        auto *first = new assoc_admin::Sidebar(
            0, [](int) {}, [&] { ++reports; });
        HostedNavigator host(first);
        ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 5000));
        EXPECT_TRUE(first->realtimeInitialized());
    }
    int reports = 0;
    auto *second = new assoc_admin::Sidebar(
        0, [](int) {}, [&] { ++reports; });
    EXPECT_FALSE(second->isLoading());
    // Read without any event loop in between, so the four members come from the cache.
    EXPECT_EQ(second->subscriptionData().value("current_members").toInt(), 4);
    EXPECT_TRUE(second->realtimeInitialized());
    EXPECT_EQ(reports, 0); // not before it has been drawn
    // Hosting shows the sidebar. The first frame triggers the report that was still at 0 above.
    HostedNavigator host(second);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 2000));
    // The cached card is refreshed in the background, and that reload must not count as a second
    // report.
    settle(300); // the silent reload ends
    EXPECT_EQ(reports, 1);

    // A member's deactivation reaches the card through its users channel.
    second->setShowPlanDetails(true);
    // Opens time for the channel to join; the update below is sent once and would be missed
    // otherwise.
    settle(300);
    adminSql("update public.users set is_active = false where id = $1",
             {tenant.member.id.toUtf8()});
    // Four active users less the deactivated member make 3.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return second->subscriptionData().value("current_members").toInt() == 3; }, 5000));
    UiCacheManager::clearAllInMemoryUiCaches();
    auto *afterSignOut = new assoc_admin::Sidebar(
        0, [](int) {}, [] {});
    // With the caches cleared there is nothing to draw at once, so a new sidebar is loading again
    // although the session has not changed.
    EXPECT_TRUE(afterSignOut->isLoading());
    delete afterSignOut;
}

// Seeing the marker stores a time under a key of the user. Three sidebars in turn look at it: one
// marks it as seen, one comes 23 hours later and shows none, one comes after 23 + 2 = 25 hours and
// shows it again, because the invoice is still overdue.
TEST(DashboardAdminSidebar, ThePayDuesMarkerStaysAwayForADayAfterItWasSeen) {
    const TestTenant tenant = createTenant();
    adminSql("insert into public.member_invoices (association_id, member_id, status) values ($1, "
             "$2, 'overdue')",
             {tenant.associationId.toUtf8(), tenant.admin.id.toUtf8()});
    ShellSession session;
    session.signIn(tenant.admin);
    // Preferences outlast a single sidebar. A stored time under this key would keep the marker
    // away from the start.
    platform::preferences().remove(PayDuesBadgeService::seenKey(tenant.admin.id));
    auto clockOwner = std::make_unique<platform::ManualClock>(QDateTime::currentDateTime());
    // Taken before the move, since ownership passes to the platform. The pointer is valid until
    // the previous clock is put back, and must not be used after that.
    platform::ManualClock *clock = clockOwner.get();
    auto previous = platform::replaceClock(std::move(clockOwner));
    FakeGate gate;
    // The Pay Dues action is locked on the free tier, as the quick action cases show, so this test
    // sets a paid one.
    gate.tier = AssociationPlanTier::basic;
    // Waits for the marker and returns false after three seconds without it. It suits the cases
    // that expect a marker; the one that expects none needs a fixed wait.
    auto shown = [](assoc_admin::Sidebar *s) {
        settle(0);
        return QTest::qWaitFor([&] { return s->showPayDuesBadge(); }, 3000);
    };
    {
        auto *sidebar = new assoc_admin::Sidebar(
            0, [](int) {}, [] {});
        HostedNavigator host(sidebar);
        ASSERT_TRUE(shown(sidebar));
        // Awaited so that the time is stored before the clock moves on; the marker is also gone
        // from this sidebar at once.
        await(sidebar->_markPayDuesBadgeSeen());
        EXPECT_FALSE(sidebar->showPayDuesBadge());
    }
    clock->advance(std::chrono::hours(23));
    {
        auto *sidebar = new assoc_admin::Sidebar(
            0, [](int) {}, [] {});
        HostedNavigator host(sidebar);
        // Absence has no event to wait for, so the sidebar gets 400 ms in which a marker could
        // appear.
        settle(400);
        EXPECT_FALSE(sidebar->showPayDuesBadge());
    }
    clock->advance(std::chrono::hours(2));
    {
        auto *sidebar = new assoc_admin::Sidebar(
            0, [](int) {}, [] {});
        HostedNavigator host(sidebar);
        EXPECT_TRUE(shown(sidebar));
    }
    // The clock is shared by the whole process, so later tests would otherwise run on the stopped
    // one.
    platform::replaceClock(std::move(previous));
    UiCacheManager::clearAllInMemoryUiCaches();
}

// One tap on one button: which role's card, at which tier, whether the button is locked, and the
// description of the page it must open.
struct QuickCase {
    ClientSidebarRole role;
    const char *label;
    AssociationPlanTier tier;
    bool locked;
    const char *opens; // null: the plan dialog
};

// The caller receives an unparented card and has to hand it to a host. The switch has no default,
// so a compiler that checks enum switches can point at a role added later; null is returned for a
// value outside the four.
dashboards::QuickActionsCard *makeQuickActions(ClientSidebarRole role) {
    switch (role) {
    case ClientSidebarRole::assocAdmin:
        return new assoc_admin::QuickActions;
    case ClientSidebarRole::treasurer:
        return new treasurer::QuickActions;
    case ClientSidebarRole::secretary:
        return new secretary::QuickActions;
    case ClientSidebarRole::member:
        return new member::QuickActions;
    }
    return nullptr;
}

// Each case gets its own card and host, so a page opened by one tap can't be mistaken for the
// result of the next. The same label appears on two tiers where the lock depends on the plan: "Pay
// Dues" is locked on free and opens the finance page on basic.
TEST(DashboardQuickActions, LocksAndTapsFollowThePlanPerRole) {
    ShellSession session;
    FakeGate gate;
    using T = AssociationPlanTier;
    using R = ClientSidebarRole;
    const QuickCase cases[] = {
        {R::assocAdmin, "Add Member", T::free, false, "AddMemberPage"},
        {R::assocAdmin, "Create Event", T::free, false,
         "CreateMeetingPage(assocAdmin, new, no meeting)"},
        {R::assocAdmin, "Upgrade Plan", T::free, false, "SubscriptionBillingPage"},
        {R::secretary, "Import Members", T::free, false, "ImportMemberPage"},
        {R::secretary, "Schedule Meeting", T::free, false,
         "CreateMeetingPage(secretary, new, no meeting)"},
        {R::secretary, "Create Announcement", T::free, true, nullptr},
        {R::secretary, "Create Announcement", T::basic, false, "AllActivitiesPage"},
        {R::secretary, "Create Minutes", T::basic, false, "CreateMeetingMinutesPage"},
        {R::treasurer, "Record Payment", T::free, true, nullptr},
        {R::treasurer, "Add Expense", T::basic, false, "CreateExpensePage"},
        {R::treasurer, "Record Payment", T::basic, false, "RecordOfflinePaymentPage"},
        {R::treasurer, "Upload Document", T::free, false, "UploadDocumentPage"},
        {R::member, "RSVP to Event", T::free, false, "MeetingRsvpPage(member)"},
        {R::member, "Pay Dues", T::free, true, nullptr},
        {R::member, "Pay Dues", T::basic, false, "MemberFinancePage"},
        {R::member, "Learning Lab", T::free, false, "LearningLabPage"},
    };
    for (const QuickCase &c : cases) {
        SCOPED_TRACE(std::string(c.label) + " on tier " + std::to_string(int(c.tier)));
        // Set before the card is built, so its first state already follows the tier of this case.
        gate.tier = c.tier;
        dashboards::QuickActionsCard *card = makeQuickActions(c.role);
        HostedNavigator host(card);
        EXPECT_EQ(card->isButtonLocked(c.label), c.locked);
        QWidget *button = card->button(c.label);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // A locked button still reacts to the tap: it opens the plan dialog and leaves the page
        // where it is. The locked cases belong to the secretary, treasurer and member, and their
        // dialog has no button for viewing plans.
        if (!c.opens) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return host.dialog() != nullptr; }, 2000));
            EXPECT_EQ(host.navigator->findChild<QPushButton *>("planAccessViewPlans"), nullptr);
            continue;
        }
        // The push ends in the event loop, so the page on top is awaited before it is described.
        // The description includes the page's arguments, which tells the administrator's meeting
        // page from the secretary's.
        ASSERT_TRUE(QTest::qWaitFor([&] { return host.top() != card; }, 2000));
        EXPECT_EQ(describePage(host.top()), QString::fromLatin1(c.opens));
    }
}

TEST(DashboardQuickActions, TheAdministratorsLabelComesFromThePlanName) {
    // The order of preference: display_name inside plan_details, then name inside it, then the
    // row's own plan, and an empty text when none is there. A null plan_details counts as absent.
    const struct {
        QJsonObject row;
        const char *text;
    } rows[] = {
        {{{"plan_details", QJsonObject{{"display_name", "Org Premium Yearly"}}}},
         "Org Premium Yearly"},
        {{{"plan_details", QJsonObject{{"name", "premium"}}}}, "premium"},
        {{{"plan_details", QJsonValue()}, {"plan", "Standard"}}, "Standard"},
        {{}, ""},
    };
    for (const auto &r : rows)
        EXPECT_EQ(assoc_admin::QuickActions::planText(r.row), QString::fromLatin1(r.text));

    const TestTenant premium = createTenant();
    adminSql("insert into public.subscriptions (association_id, plan_id) select $1, id from "
             "public.plans where name = 'premium'",
             {premium.associationId.toUtf8()});
    adminSql("update public.plans set display_name = initcap(name) where name in ('free', "
             "'basic', 'standard', 'premium')");
    const TestTenant none = createTenant();
    FakeGate gate;
    // The session lives within one pass, so the first administrator's session ends before the
    // second one signs in.
    for (const auto &[tenant, label] :
         {std::pair{premium, "Manage Plan"}, std::pair{none, "Upgrade Plan"}}) {
        ShellSession session;
        session.signIn(tenant.admin);
        auto *card = new assoc_admin::QuickActions;
        HostedNavigator host(card);
        ASSERT_TRUE(QTest::qWaitFor([&] { return card->labels().contains(label); }, 3000));
        // "Upgrade Plan" is also the label before any plan is known, so the wait above may succeed
        // at once. The label is checked again after the load has had time to change it.
        settle(300);
        EXPECT_TRUE(card->labels().contains(label));
    }
    // A failed read (nobody signed in here) leaves "Upgrade Plan".
    ShellSession session;
    // Lives on the stack and has no host. It is declared after the session, so it is destroyed
    // first.
    assoc_admin::QuickActions card;
    settle(100);
    EXPECT_TRUE(card.labels().contains(QStringLiteral("Upgrade Plan")));
}

// Follows one invoice through the card's live updates: no tag without an invoice, a tag once an
// unpaid one is inserted, none after it is paid. The card is built once, so both changes must
// reach it while it is open.
TEST(DashboardQuickActions, TheMembersPayDuesTagFollowsItsInvoices) {
    const TestTenant tenant = createTenant();
    ShellSession session;
    session.signIn(tenant.member);
    // A stored time of an earlier viewing would suppress the tag for a day.
    platform::preferences().remove(PayDuesBadgeService::seenKey(tenant.member.id));
    FakeGate gate;
    auto *card = new member::QuickActions;
    HostedNavigator host(card);
    // Lets the first load finish with no invoices and gives the card's channel time to join before
    // the insert.
    settle(600);
    EXPECT_FALSE(card->payDuesBadge());
    adminSql("insert into public.member_invoices (association_id, member_id, status) values ($1, "
             "$2, 'unpaid')",
             {tenant.associationId.toUtf8(), tenant.member.id.toUtf8()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->payDuesBadge(); }, 5000));
    // The tag label is a child of the button itself. Its own visibility is checked besides the
    // card's flag, so the two can't drift apart unnoticed.
    auto *tag = card->button("Pay Dues")->findChild<QLabel *>(QStringLiteral("quickActionTag"));
    EXPECT_FALSE(tag->isHidden());
    adminSql("update public.member_invoices set status = 'paid' where member_id = $1",
             {tenant.member.id.toUtf8()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->payDuesBadge(); }, 5000));
}

// Fills in the one field the tiles' locks are tested on; the rest keeps its defaults.
FinancialReportsBundle bundleThatExports(bool canExport) {
    FinancialReportsBundle bundle;
    bundle.canExport = canExport;
    return bundle;
}

// A reports controller whose bundle, errors and exports the test decides.
class ControllerDouble final : public FinancialReportsController {
public:
    // The sheet creates its controller through the factory and does not hand it out, so the
    // constructor leaves a pointer here. It does not own the object and is valid while that
    // controller lives.
    static inline ControllerDouble *last = nullptr;
    ControllerDouble() { last = this; }
    int exports = 0;
    // Holds every export open until the test sets it, which makes the time during an export
    // observable.
    bool finish = false;
    std::optional<QString> path = QStringLiteral("/tmp/overview.csv");
    // Publishes a new state through the base class, as a finished load would. Leaving out the
    // error clears an earlier one.
    void set(std::optional<FinancialReportsBundle> bundle, QString error = {}) {
        setState(bundle, false, std::move(error));
    }
    // Counts the call before the first suspension, so a test can read the count right after a
    // click.
    QCoro::Task<std::optional<QString>> exportReport(FinancialReportExportKind) override {
        ++exports;
        // Suspends for 5 ms at a time and does not block, so clicks and repaints go on while an
        // export is open. Setting finish takes effect at the next tick.
        while (!finish) {
            QTimer t;
            t.setSingleShot(true);
            t.start(5);
            co_await t;
        }
        co_return path;
    }
};

// Drives the sheet through the double: no bundle, a bundle that may not export, one that may, a
// running export and its end. Between those states it taps tiles and counts the calls that reach
// the controller.
TEST(DashboardExportSheet, OneExportAtATimeInertTilesAndTheBannerWithoutExceptionPrefix) {
    // A copy of the factory, since the next statement assigns through the returned reference. It
    // is put back at the end, or later sheets would get the double.
    auto saved = treasurer::TreasurerReportExportSheet::controllerFactory();
    treasurer::TreasurerReportExportSheet::controllerFactory() = [] {
        return new ControllerDouble;
    };
    using Sheet = treasurer::TreasurerReportExportSheet;
    EXPECT_EQ(Sheet::bannerText("Exception: Reports unavailable"), "Reports unavailable");
    EXPECT_EQ(Sheet::bannerText("Plain failure"), "Plain failure");

    auto *home = new QWidget;
    HostedNavigator host(home);
    auto *sheet = new Sheet;
    auto shown = host.navigator->showBottomSheet(sheet);
    settle();
    // Read after the sheet was constructed, when the pointer refers to this sheet's controller.
    ControllerDouble *controller = ControllerDouble::last;
    auto *banner = sheet->findChild<QLabel *>(QStringLiteral("exportSheetBanner"));

    // No bundle: seven dimmed tiles that ignore taps.
    ASSERT_EQ(Sheet::options().size(), 7);
    QWidget *overview = sheet->tile(FinancialReportExportKind::overview);
    QTest::mouseClick(overview, Qt::LeftButton, {}, overview->rect().center());
    EXPECT_EQ(controller->exports, 0);
    // An error of blanks alone counts as no error, so the banner stays hidden.
    controller->set(bundleThatExports(false), QStringLiteral("   "));
    EXPECT_TRUE(banner->isHidden());
    EXPECT_FALSE(sheet->isTileEnabled(FinancialReportExportKind::ledger));

    controller->set(bundleThatExports(true), QStringLiteral("Exception: Ledger offline"));
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->text(), QStringLiteral("Ledger offline"));
    EXPECT_TRUE(sheet->isTileEnabled(FinancialReportExportKind::ledger));
    QTest::mouseClick(overview, Qt::LeftButton, {}, overview->rect().center());
    EXPECT_EQ(controller->exports, 1);
    EXPECT_EQ(sheet->activeExport(), FinancialReportExportKind::overview);
    // All seven tiles are locked during an export, the running one included.
    for (const auto &option : Sheet::options())
        EXPECT_FALSE(sheet->isTileEnabled(option.kind));
    QWidget *ledger = sheet->tile(FinancialReportExportKind::ledger);
    QTest::mouseClick(ledger, Qt::LeftButton, {}, ledger->rect().center());
    // Calls the export directly, past the disabled tile. The count staying at 1 shows that the
    // sheet itself refuses a second export and does not rely on the tiles alone.
    auto second = sheet->_export(Sheet::options().first());
    settle();
    EXPECT_EQ(controller->exports, 1);

    controller->finish = true;
    // The active export is cleared once the coroutine returns; the tiles come back with it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->activeExport(); }, 2000));
    EXPECT_TRUE(sheet->isTileEnabled(FinancialReportExportKind::ledger));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return host.navigator->currentSnackBar() != nullptr; }, 2000));
    QWidget *content = host.navigator->currentSnackBar();
    // The snack bar may be the label itself or a widget around one, and both are accepted.
    auto *snack = qobject_cast<QLabel *>(content) ? qobject_cast<QLabel *>(content)
                                                  : content->findChild<QLabel *>();
    ASSERT_NE(snack, nullptr);
    EXPECT_EQ(snack->text(),
              QStringLiteral("Financial overview CSV exported to /tmp/overview.csv"));
    treasurer::TreasurerReportExportSheet::controllerFactory() = saved;
}

// The sheet as the treasurer meets it: its own controller reads the association's reports, and a
// tile writes the file chosen in the save dialog.
TEST(DashboardExportSheet, TheRealReportsControllerLoadsAndALedgerExportWritesItsFile) {
    const TestTenant tenant = createTenant();
    ShellSession session;
    session.signIn(tenant.treasurer);
    ScopedFileDialogs dialogs;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ledger.csv"));
    // The answer must be queued before the tile is tapped, because the export takes it when it
    // asks for a file name.
    dialogs->saveAnswers.enqueue(path);

    auto *home = new QWidget;
    HostedNavigator host(home);
    using Sheet = treasurer::TreasurerReportExportSheet;
    auto *sheet = new Sheet;
    auto shown = host.navigator->showBottomSheet(sheet);
    // The tile is enabled once the bundle has arrived and permits exports, so this also waits for
    // the load from the backend.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return sheet->isTileEnabled(FinancialReportExportKind::ledger); }, 15000))
        << "the treasurer may export once the reports are in";
    QWidget *ledger = sheet->tile(FinancialReportExportKind::ledger);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.navigator.get()));
    // The sheet grows to its list once the reports replace its spinner.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ledger->isVisible() && ledger->height() > 0; }));
    QTest::mouseClick(ledger, Qt::LeftButton, {}, ledger->rect().center());
    EXPECT_EQ(sheet->activeExport(), FinancialReportExportKind::ledger);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // currentSnackBar() is null until the export ends; qobject_cast passes null through,
            // so the check below covers that as well.
            const auto *snack = qobject_cast<QLabel *>(host.navigator->currentSnackBar());
            return snack && snack->text().endsWith(QStringLiteral(" exported to ") + path);
        },
        15000));
    EXPECT_FALSE(sheet->activeExport());
    // One tap must ask for one file. More requests than queued answers would mean the export ran
    // twice.
    ASSERT_EQ(dialogs->saveRequests.size(), 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readLine().trimmed().isEmpty()) << "a header line";
}

// Two inactive users, one after the other: the secretary is moved to the support page, the
// administrator stays. The secretary's session ends with its block before the administrator signs
// in. The test then replaces one dashboard by another to check the shared presence service.
TEST(DashboardShells, ABlockedInactiveUserIsSentToTheSupportPageButNotTheAdministrator) {
    const TestTenant tenant = createTenant();
    const TestMember secretary =
        addMember(tenant.associationId, QStringLiteral("secretary"), false);
    FakeGate gate;
    {
        ShellSession session;
        session.signIn(secretary);
        HostedNavigator host(new SecretaryDashboard);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return describePage(host.top()) == QLatin1String("InactiveUserSupportPage"); },
            5000));
        // One route left means the dashboard was replaced and not covered.
        EXPECT_EQ(host.navigator->routes().size(), 1); // no way back
    }
    setUser(tenant.admin.id, "is_active = false");
    ShellSession session;
    session.signIn(tenant.admin);
    auto *dashboard = new AssocAdminDashboard;
    HostedNavigator host(dashboard);
    // Gives a redirect the time it would need; the dashboard must still be on top afterwards.
    settle(800);
    EXPECT_EQ(host.top(), dashboard);
    // A dashboard that leaves while another is open keeps the user's presence.
    EXPECT_TRUE(QTest::qWaitFor([] { return PresenceService::instance().isTracking(); }, 2000));
    // Becomes null when the dashboard is destroyed. The presence check has to wait for that, since
    // the old dashboard's clean-up is what could stop the tracking.
    QPointer<QWidget> first(dashboard);
    auto *second = new AssocAdminDashboard;
    host.navigator->pushAndRemoveUntil(second, {}, core::removeEveryRoute());
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 2000));
    EXPECT_TRUE(PresenceService::instance().isTracking());
}

// Uses the shared entitlement service with no fake gate, so the lock has to follow the
// subscription row in the database. The sidebar stays open throughout; a lock that lifts was
// changed by the live update and not by a rebuild.
TEST(DashboardPlanGate, RaisingThePlanThroughTheBackendLiftsTheLocksAtOnce) {
    const TestTenant tenant = createTenant();
    adminSql("insert into public.subscriptions (association_id, plan_id) select $1, id from "
             "public.plans where name = 'free'",
             {tenant.associationId.toUtf8()});
    ShellSession session;
    session.signIn(tenant.admin);
    auto *sidebar = new assoc_admin::Sidebar(
        0, [](int) {}, [] {});
    HostedNavigator host(sidebar);
    // While the entitlement is loading, a lock says nothing about the plan, so the first checks
    // wait for it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !PlanEntitlementService::shared().current().isLoading; }, 5000));
    EXPECT_TRUE(sidebar->isEntryLocked(QStringLiteral("Automation")));
    EXPECT_FALSE(sidebar->isEntryLocked(QStringLiteral("Members")));
    // The plan is changed once. Before the join that change would go unheard and the lock would
    // stay.
    settle(500); // the entitlement's channel joins
    adminSql("update public.subscriptions set plan_id = (select id from public.plans where name "
             "= 'premium') where association_id = $1",
             {tenant.associationId.toUtf8()});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !sidebar->isEntryLocked(QStringLiteral("Automation")); }, 8000));
}

// Subscribes to five tables as one association's treasurer and sorts what arrives by owner.
// Changes to the other association must leave seen empty; the same kind of changes in the user's
// own must then arrive, which shows that the silence was not a dead channel.
TEST(DashboardChannels, NoChangeOfAnotherAssociationReachesThem) {
    const TestTenant mine = createTenant();
    const TestTenant other = createTenant();
    ShellSession session;
    session.signIn(mine.treasurer);
    // A row of the users table is recognised by its own id as well, in case the association is not
    // in the change.
    const QStringList theirUsers{other.admin.id, other.member.id, other.secretary.id,
                                 other.treasurer.id};
    // The callbacks write to these lists by reference, so the channels have to be closed before
    // the lists go out of scope.
    QStringList seen, seenOwn;
    QList<QPointer<core::RealtimeChannel>> channels;
    for (const char *table :
         {"users", "subscriptions", "member_invoices", "notifications", "messages"})
        channels << core::openTableChannel(
            QStringLiteral("isolation_") + table, QString::fromLatin1(table),
            [&](const core::PostgresChangePayload &c) {
                // Every subscriber of a table hears its deletes (the key only), whoever made
                // them: other tests delete rows of these tables while this one runs. Changes of
                // the set-up's own rows may still be arriving (a user's row before it joined the
                // association among them).
                if (c.eventType == core::PostgresChangeEvent::Delete)
                    return;
                const QJsonObject &row = c.newRecord;
                if (row.value("association_id").toString() == other.associationId ||
                    theirUsers.contains(row.value("id").toString()))
                    seen << c.table;
                else if (row.value("association_id").toString() == mine.associationId)
                    seenOwn << c.table;
            });
    // The emptiness check further down means something only if the channels are already listening
    // when the other association's rows change.
    settle(800); // the joins
    const QByteArray otherAssociation = other.associationId.toUtf8();
    adminSql("update public.users set last_name = 'Elsewhere' where id = $1",
             {other.member.id.toUtf8()});
    adminSql("insert into public.subscriptions (association_id, plan_id) select $1, id from "
             "public.plans where name = 'basic'",
             {otherAssociation});
    adminSql("insert into public.member_invoices (association_id, member_id, status) values ($1, "
             "$2, 'unpaid')",
             {otherAssociation, other.member.id.toUtf8()});
    adminSql("insert into public.notifications (user_id, association_id, type, title, message) "
             "values ($1, $2, 'general', 'Elsewhere', 'Not yours')",
             {other.treasurer.id.toUtf8(), otherAssociation});
    // Time for an unwanted change to arrive, since its absence can't be waited for.
    settle(800);
    EXPECT_TRUE(seen.isEmpty()) << seen.join(", ").toStdString();
    // The same changes in the user's own association do arrive.
    adminSql("insert into public.notifications (user_id, association_id, type, title, message) "
             "values ($1, $2, 'general', 'Yours', 'For you')",
             {mine.treasurer.id.toUtf8(), mine.associationId.toUtf8()});
    adminSql("insert into public.member_invoices (association_id, member_id, status) values ($1, "
             "$2, 'unpaid')",
             {mine.associationId.toUtf8(), mine.treasurer.id.toUtf8()});
    // Each table has its own channel and their order is not fixed, so both names are awaited
    // together.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return seenOwn.contains("notifications") && seenOwn.contains("member_invoices"); },
        10000));
    for (auto &channel : channels)
        core::closeChannel(channel);
}

} // namespace
} // namespace kelmar::test

// The association status guard around the root navigator, against the shared test backend:
// its periodic check on the clock seam, the navigation and resume triggers, triggers dropped
// while a check runs, the forced sign-out (and a later sign-in being watched again), the move
// of administrators to the recovery center, and the users it leaves alone.
#include "app/support/page_names.h"
#include "shell_session_fixture.h"

#include "app/backend/fault_http_server.h"
#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/manual_clock.h"
#include "core/widgets/association_status_guard.h"
#include "features/inactive_association/pages/inactive_association_center_page.h"
#include "features/member/pages/member_dashboard.h"
#include "platform_scoped_seams.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::test;
using std::chrono::milliseconds;

namespace {

// A navigator showing a workspace page inside the guard, as the root view has it.
struct GuardedNavigator {
    AppNavigator *navigator = new AppNavigator(nullptr, &appNavigatorKey, {&appNavigationObserver});
    AssociationStatusGuard guard;

    explicit GuardedNavigator(milliseconds interval = kAssociationStatusCheckInterval)
        : guard(navigator, nullptr, interval) {
        // A plain home page: a real dashboard makes requests of its own, which the counts
        // below must not see.
        navigator->setInitialRoute(new QWidget);
        guard.resize(800, 600);
    }
    QString currentPageName() const {
        return kelmar::test::pageClassName(navigator->currentPage());
    }
    // Navigation inside the workspace: raises the navigation tick.
    void navigate() { navigator->push(new QWidget); }
    bool waitForCheck(int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return !guard.isChecking(); }, timeoutMs);
    }
};

} // namespace

// What the guard is for: a user of an association that gets paused is signed out within one
// (shortened) check and left with the landing page alone.
TEST(AssociationStatusGuard, SignsTheUserOutWithinOneCheckOnceTheAssociationIsPaused) {
    const TestTenant tenant = createTenant();
    ShellSession session;
    session.signIn(tenant.admin);
    GuardedNavigator view(milliseconds(150));

    ASSERT_TRUE(QTest::qWaitFor([&] { return view.guard.checksStarted() >= 2; }, 5000));
    ASSERT_TRUE(view.waitForCheck());
    EXPECT_TRUE(session.signedIn()) << "an open association is left alone";

    setAssociation(tenant.associationId, "is_paused = true");
    const int checksBefore = view.guard.checksStarted();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.currentPageName() == "WelcomeLandingPage"; }, 5000));
    EXPECT_FALSE(session.signedIn());
    EXPECT_LE(view.guard.checksStarted(), checksBefore + 1);
    EXPECT_EQ(view.navigator->routes().size(), 1) << "every other route is removed";
}

TEST(AssociationStatusGuard, ChecksEveryFortyFiveSecondsOnTheClockAndNotAtCreation) {
    ScopedClock<platform::ManualClock> clock;
    const TestTenant tenant = createTenant();
    ShellSession session;
    session.signIn(tenant.treasurer);
    GuardedNavigator view;
    QCoreApplication::processEvents();
    EXPECT_EQ(view.guard.checksStarted(), 0);

    clock->advance(milliseconds(44999));
    EXPECT_EQ(view.guard.checksStarted(), 0);
    clock->advance(milliseconds(1));
    EXPECT_EQ(view.guard.checksStarted(), 1);
    ASSERT_TRUE(view.waitForCheck());

    setAssociation(tenant.associationId, "is_paused = true");
    clock->advance(kAssociationStatusCheckInterval);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.signedIn(); }, 5000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.currentPageName() == "WelcomeLandingPage"; }, 5000));
}

TEST(AssociationStatusGuard, NavigationAndReturningToTheForegroundTriggerAChecks) {
    ScopedClock<platform::ManualClock> clock;
    const TestTenant tenant = createTenant();
    ShellSession session;
    session.signIn(tenant.member);
    GuardedNavigator view;

    view.navigate();
    EXPECT_EQ(view.guard.checksStarted(), 1);
    ASSERT_TRUE(view.waitForCheck());

    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qApp->applicationStateChanged(Qt::ApplicationHidden);
    EXPECT_EQ(view.guard.checksStarted(), 1) << "only a return to the foreground checks";
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(view.guard.checksStarted(), 2);
    ASSERT_TRUE(view.waitForCheck());
    EXPECT_TRUE(session.signedIn());
}

TEST(AssociationStatusGuard, TriggersDuringARunningCheckAreDropped) {
    ScopedClock<platform::ManualClock> clock;
    const TestTenant tenant = createTenant();
    ShellSession session;
    session.signIn(tenant.member);
    GuardedNavigator view;
    QSignalSpy finished(&view.guard, &AssociationStatusGuard::checkFinished);

    view.navigate();
    ASSERT_TRUE(view.guard.isChecking());
    for (int i = 0; i < 20; ++i)
        view.navigate();
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    clock->advance(kAssociationStatusCheckInterval);
    ASSERT_TRUE(view.waitForCheck());
    QTest::qWait(100);
    EXPECT_EQ(view.guard.checksStarted(), 1);
    EXPECT_EQ(finished.count(), 1);
}

TEST(AssociationStatusGuard, AFreshSignInAfterAForcedSignOutIsWatchedAgain) {
    ScopedClock<platform::ManualClock> clock;
    const TestTenant first = createTenant();
    const TestTenant second = createTenant();
    setAssociation(first.associationId, "is_paused = true");
    ShellSession session;
    session.signIn(first.member);
    GuardedNavigator view;

    view.navigate();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.currentPageName() == "WelcomeLandingPage"; }, 5000));
    ASSERT_TRUE(view.waitForCheck());
    EXPECT_FALSE(view.guard.isSigningOut()) << "the sign-out has completed";

    // Another user signs in on the same run and goes to work.
    session.signIn(second.secretary);
    view.navigator->pushAndRemoveUntil(new MemberDashboard, {}, removeEveryRoute());
    ASSERT_TRUE(view.waitForCheck());
    EXPECT_TRUE(session.signedIn());

    setAssociation(second.associationId, "is_paused = true");
    clock->advance(kAssociationStatusCheckInterval);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !session.signedIn(); }, 5000));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.currentPageName() == "WelcomeLandingPage"; }, 5000));
}

TEST(AssociationStatusGuard, AnInactiveAssociationSignsMembersOutAndMovesAdministratorsOnce) {
    ScopedClock<platform::ManualClock> clock;
    const TestTenant tenant = createTenant();
    setAssociation(tenant.associationId, "status = ' INACTIVE '");
    ShellSession session;
    GuardedNavigator view;

    session.signIn(tenant.admin);
    view.navigate();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.currentPageName() == "InactiveAssociationCenterPage"; }, 5000));
    ASSERT_TRUE(view.waitForCheck());
    EXPECT_TRUE(session.signedIn());
    ASSERT_EQ(view.navigator->routes().size(), 1);
    EXPECT_EQ(view.navigator->currentRoute()->name(), "/inactive-association-center");
    QWidget *center = view.navigator->currentPage();
    EXPECT_TRUE(isRecoveryCenterOpen);

    // Further triggers leave the open recovery center alone.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(view.waitForCheck());
    clock->advance(kAssociationStatusCheckInterval);
    ASSERT_TRUE(view.waitForCheck());
    QCoreApplication::processEvents();
    EXPECT_EQ(view.navigator->currentPage(), center);
    EXPECT_EQ(view.navigator->routes().size(), 1);

    // A member of the same association is signed out.
    session.signIn(tenant.member);
    view.navigator->pushAndRemoveUntil(new MemberDashboard, {}, removeEveryRoute());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.currentPageName() == "WelcomeLandingPage"; }, 5000));
    EXPECT_FALSE(session.signedIn());
}

// A member whose association an administrator deleted meanwhile (their account with it) is
// signed out and left with the landing page, as the deletion leaves its administrator.
TEST(AssociationStatusGuard, AMemberOfADeletedAssociationIsSentToTheLanding) {
    const TestTenant tenant = createTenant();
    ShellSession session;
    session.signIn(tenant.member);
    GuardedNavigator view(milliseconds(150));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.guard.checksStarted() >= 2; }, 5000));
    ASSERT_TRUE(view.waitForCheck());
    ASSERT_TRUE(session.signedIn());

    const SqlResult deleted =
        adminSql("select kelmar.delete_association($1::uuid, $2, 'no_longer_needed', null)",
                 {tenant.admin.id.toUtf8(), tenant.name.toUtf8()});
    ASSERT_TRUE(deleted.ok) << deleted.error.toStdString();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.currentPageName() == "WelcomeLandingPage"; }, 5000));
    EXPECT_FALSE(session.signedIn());
    EXPECT_EQ(view.navigator->routes().size(), 1);
}

// Staff have no row: their account is looked at as well, and found.
TEST(AssociationStatusGuard, StaffAndUsersWithoutAnAssociationAreCheckedNoFurtherThanTheirRow) {
    ScopedClock<platform::ManualClock> clock;
    const struct {
        const char *name;
        TestMember user;
        int requests;
    } rows[] = {
        {"staff", createStaff(), 2},
        {"user without an association", createLoneUser(), 1},
        {"member", createTenant().member, 2},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ShellSession session;
        session.signIn(row.user);
        GuardedNavigator view;
        QSignalSpy replies(session.http().networkAccessManager(), &QNetworkAccessManager::finished);
        view.navigate();
        ASSERT_TRUE(view.waitForCheck());
        EXPECT_EQ(replies.count(), row.requests);
        EXPECT_TRUE(session.signedIn());
        EXPECT_EQ(view.navigator->routes().size(), 2);
    }
}

TEST(AssociationStatusGuard, FailedChecksChangeNothing) {
    ScopedClock<platform::ManualClock> clock;
    FaultHttpServer server;
    ASSERT_TRUE(server.listen());
    QList<FaultHttpServer::Action> closes;
    for (int i = 0; i < 8; ++i)
        closes << FaultHttpServer::Action::close();
    server.script(closes);
    ShellSession session(server.url());
    Session s;
    s.accessToken = QStringLiteral("token");
    s.refreshToken = QStringLiteral("refresh");
    s.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
    s.user.id = QStringLiteral("00000000-0000-0000-0000-000000000003");
    session.client().auth().setSessionForTesting(s);
    GuardedNavigator view;

    view.navigate();
    ASSERT_TRUE(view.waitForCheck(10000));
    EXPECT_TRUE(session.signedIn());
    EXPECT_EQ(view.navigator->routes().size(), 2);
    // The next trigger checks again.
    view.navigate();
    EXPECT_EQ(view.guard.checksStarted(), 2);
    ASSERT_TRUE(view.waitForCheck(10000));
}

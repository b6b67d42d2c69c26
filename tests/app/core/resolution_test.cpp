// The first-screen resolution against the shared test backend: one table of sessions (role
// slugs, survey, paused, inactive and deactivated users, staff) and where each one leads, then
// the time-outs on the clock seam and the splash's hand-over inside the navigator.
#include "app/support/page_names.h"
#include "shell_session_fixture.h"

#include "app/backend/fault_http_server.h"
#include "core/app/home_screen.h"
#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/auth_destination_resolver.h"
#include "core/navigation/role_dashboard_factory.h"
#include "core/platform/manual_clock.h"
#include "core/time/association_time.h"
#include "features/auth/welcome/welcome_survey_page.h"
#include "features/splash/splash_screen.h"
#include "features/welcome/welcome_landing_page.h"
#include "platform_scoped_seams.h"

#include <QTest>

#include <functional>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::test;

namespace {

// One row of the table. The name is more than a trace label: the row called "staff" is found again
// by that exact text for its last-login check, so renaming it would drop the check without any
// failure.
struct ResolutionCase {
    const char *name;
    // Prepares the backend and returns the user to sign in (none: no session).
    std::function<std::optional<TestMember>(const TestTenant &)> arrange;
    AuthScreen expected;
    // Read only when arrange returns a user. The two rows that set it to false, the treasurer of a
    // paused association and the member of an inactive one, expect the resolution itself to end
    // the session.
    bool staysSignedIn = true;
    // Passed on as ResolutionOptions. With false an administrator whose survey is still open gets
    // the dashboard, which is what the survey's own finish needs: otherwise it would lead straight
    // back to the survey.
    bool allowSurvey = true;
};

// Changes the stored role but returns the TestMember as createTenant made it, since signing in
// needs its credentials and not its role. The role is put between single quotes in the SQL text,
// so it must not contain one. Spaces and capitals reach the row unchanged: " Treasurer " is stored
// with both spaces, and it is left to the resolver to normalize it.
std::optional<TestMember> withRole(const TestTenant &t, const QByteArray &role) {
    setUser(t.member.id, "role_slug = '" + role + "'");
    return t.member;
}

// The caller takes an empty text to mean that no sign-in has been stamped.
QString lastLoginAt(const QString &userId) {
    return adminSql("select last_login_at from public.super_admins where auth_user_id = $1",
                    {userId.toUtf8()})
        .value();
}

// The list is built once, but an arrange function does its work only when the loop calls it with
// that row's tenant. Whatever it changes therefore belongs to that row alone.
const std::vector<ResolutionCase> &resolutionCases() {
    static const std::vector<ResolutionCase> cases = {
        {"no session", [](const TestTenant &) { return std::optional<TestMember>(); },
         AuthScreen::WelcomeLanding},
        {"treasurer", [](const TestTenant &t) { return std::optional(t.treasurer); },
         AuthScreen::TreasurerDashboard},
        {"secretary", [](const TestTenant &t) { return std::optional(t.secretary); },
         AuthScreen::SecretaryDashboard},
        {"member", [](const TestTenant &t) { return std::optional(t.member); },
         AuthScreen::MemberDashboard},
        {"role ' Treasurer '", [](const TestTenant &t) { return withRole(t, " Treasurer "); },
         AuthScreen::TreasurerDashboard},
        {"role 'SECRETARY'", [](const TestTenant &t) { return withRole(t, "SECRETARY"); },
         AuthScreen::SecretaryDashboard},
        {"role 'president'", [](const TestTenant &t) { return withRole(t, "president"); },
         AuthScreen::MemberDashboard},
        {"role 'financial_secretary'",
         [](const TestTenant &t) { return withRole(t, "financial_secretary"); },
         AuthScreen::MemberDashboard},
        {"empty role", [](const TestTenant &t) { return withRole(t, ""); },
         AuthScreen::MemberDashboard},
        {"role 'association_administrator' is no administrator",
         [](const TestTenant &t) { return withRole(t, "association_administrator"); },
         AuthScreen::MemberDashboard},
        {"role 'Association Administrator' with the survey done",
         [](const TestTenant &t) {
             // With the survey open this row would end on the survey page. The role spelled with a
             // space counts as administrator, while the underscored spelling in the row before it
             // falls through to the member dashboard, so normalizing does not fold the two
             // together.
             setUser(t.member.id, "survey_completed = true");
             return withRole(t, "Association Administrator");
         },
         AuthScreen::AssocAdminDashboard},
        {"users row with role 'SuperAdmin'",
         [](const TestTenant &t) { return withRole(t, "SuperAdmin"); },
         AuthScreen::SuperAdminDashboard},
        {"administrator without the survey",
         [](const TestTenant &t) { return std::optional(t.admin); }, AuthScreen::WelcomeSurvey},
        {"administrator without the survey, from the survey's finish",
         [](const TestTenant &t) { return std::optional(t.admin); },
         AuthScreen::AssocAdminDashboard, true, false},
        {"administrator with the survey done",
         [](const TestTenant &t) {
             // The same administrator as in the two rows before, now with the flag set, so the
             // dashboard is expected even though allowSurvey keeps its default of true.
             setUser(t.admin.id, "survey_completed = true");
             return std::optional(t.admin);
         },
         AuthScreen::AssocAdminDashboard},
        {"treasurer of a paused association is signed out",
         [](const TestTenant &t) {
             // The pause does not stop the treasurer from signing in. The session exists first,
             // and it is the resolution that ends it and answers with the landing page.
             setAssociation(t.associationId, "is_paused = true");
             return std::optional(t.treasurer);
         },
         AuthScreen::WelcomeLanding, false},
        // The backend resumes the association for its administrator's sign-in.
        {"administrator of a paused association is resumed",
         [](const TestTenant &t) {
             // The survey is not marked as done here and the dashboard is still expected, unlike
             // the row of the unpaused administrator, who is sent to the survey. A change in the
             // order of the pause and survey checks would show up in this row.
             setAssociation(t.associationId, "is_paused = true");
             return std::optional(t.admin);
         },
         AuthScreen::AssocAdminDashboard},
        {"member of an inactive association is signed out",
         [](const TestTenant &t) {
             // An ordinary member loses the session here, whereas the administrator in the next
             // row keeps it and gets a page of its own.
             setAssociation(t.associationId, "status = 'inactive'");
             return std::optional(t.member);
         },
         AuthScreen::WelcomeLanding, false},
        {"administrator of an association with status ' Inactive '",
         [](const TestTenant &t) {
             // The spaces and the capital are part of the test: the status has to be trimmed and
             // compared without regard to case before it counts as inactive.
             setAssociation(t.associationId, "status = ' Inactive '");
             return std::optional(t.admin);
         },
         AuthScreen::InactiveAssociationCenter},
        {"status 'suspended' is left alone",
         [](const TestTenant &t) {
             // A status other than inactive does not divert the user, so the member's role decides
             // as usual.
             setAssociation(t.associationId, "status = 'suspended'");
             return std::optional(t.member);
         },
         AuthScreen::MemberDashboard},
        {"deactivated member",
         [](const TestTenant &t) {
             // The false creates the user as deactivated. The session is kept, as staysSignedIn
             // stays at its default, and the support page is shown in place of the role's
             // dashboard.
             return std::optional(addMember(t.associationId, QStringLiteral("member"), false));
         },
         AuthScreen::InactiveUserSupport},
        {"deactivated treasurer",
         [](const TestTenant &t) {
             return std::optional(addMember(t.associationId, QStringLiteral("treasurer"), false));
         },
         AuthScreen::InactiveUserSupport},
        {"deactivated administrator goes on to the survey",
         [](const TestTenant &t) {
             // A second administrator of the same association, so the tenant's name is still the
             // one expected on the survey. Unlike the member and the treasurer before, an
             // administrator is not diverted by is_active being false.
             TestMember admin = addMember(t.associationId, QStringLiteral("assoc_admin"));
             setUser(admin.id, "is_active = false");
             return std::optional(admin);
         },
         AuthScreen::WelcomeSurvey},
        {"user without an association",
         [](const TestTenant &) { return std::optional(createLoneUser()); },
         AuthScreen::MemberDashboard},
        {"staff", [](const TestTenant &) { return std::optional(createStaff()); },
         AuthScreen::SuperAdminDashboard},
        {"staff whose status is not active stays signed in on the landing page",
         [](const TestTenant &) {
             TestMember staff = createStaff();
             // If this update failed, the staff user would still be active and the row would
             // report a wrong screen. The check makes the real cause visible first.
             EXPECT_TRUE(adminSql("update public.super_admins set status = 'suspended' where "
                                  "auth_user_id = $1",
                                  {staff.id.toUtf8()})
                             .ok);
             // The landing page alone does not imply a sign-out: here the session must survive,
             // while the paused treasurer reaches the same page without one.
             return std::optional(staff);
         },
         AuthScreen::WelcomeLanding},
    };
    return cases;
}

} // namespace

// Runs the whole table against the live test backend. A row prepares its data, signs in, resolves
// once, and is then checked for the screen, the session and, where they apply, the survey's
// association name and the staff stamp.
TEST(FirstScreenResolution, EachSessionLeadsToItsScreen) {
    for (const ResolutionCase &c : resolutionCases()) {
        SCOPED_TRACE(c.name);
        // A new tenant for each row keeps a pause, a status or a changed role from leaking into
        // the next one.
        const TestTenant tenant = createTenant();
        ShellSession session;
        // The data must be in place before the sign-in, because the sign-in itself can act on it,
        // as with the paused association that is resumed for its administrator.
        const std::optional<TestMember> user = c.arrange(tenant);
        if (user)
            session.signIn(*user);

        const AuthDestination destination = await(
            resolveAuthenticatedDestination(nullptr, ResolutionOptions{c.allowSurvey, nullptr}));
        // Comparing class names instead of enum values makes a failure print which page was
        // chosen.
        EXPECT_EQ(authScreenClassName(destination.screen), authScreenClassName(c.expected));
        // The row without a user is left out because its staysSignedIn still has the default true,
        // which would not hold.
        if (user) {
            EXPECT_EQ(session.signedIn(), c.staysSignedIn);
        }
        // The survey shows the association's name, so the destination has to carry it. Both survey
        // rows use administrators of this row's tenant.
        if (c.expected == AuthScreen::WelcomeSurvey) {
            EXPECT_EQ(destination.associationName, tenant.name);
        }
        // The names are compared by content, as == on two char pointers would compare addresses.
        // The longer name of the suspended staff row does not match, so no stamp is asked for
        // there.
        if (QLatin1String(c.name) == QLatin1String("staff")) {
            EXPECT_FALSE(lastLoginAt(user->id).isEmpty()) << "the staff sign-in is stamped";
        }
    }
}

// The first screen is built on the association's clock: the sign-in's row brings it, so no
// dashboard is built with the defaults and then again once a read of its own has them.
TEST(FirstScreenResolution, TheSignInTakesTheAssociationsClockAndFormats) {
    const TestTenant tenant = createTenant();
    setAssociation(tenant.associationId, "timezone = 'Pacific/Auckland', date_format = "
                                         "'MM/DD/YYYY', time_format = '12h'");
    ShellSession session;
    // The order matters: the settings are cleared after the sign-in, so the values checked below
    // can have come only from the resolution.
    session.signIn(tenant.secretary);
    AssociationTime::clear();

    const AuthDestination destination = await(resolveAuthenticatedDestination());
    EXPECT_EQ(destination.screen, AuthScreen::SecretaryDashboard);
    const AssociationTimeSettings taken = AssociationTime::settings();
    EXPECT_EQ(taken.timezone.toStdString(), "Pacific/Auckland");
    EXPECT_EQ(taken.dateFormat.toStdString(), "MM/DD/YYYY");
    EXPECT_EQ(taken.timeFormat.toStdString(), "12h");
}

TEST(FirstScreenResolution, EveryScreenIsTheFeaturePageTheCompositionRegistered) {
    // The list is kept by hand, so a new AuthScreen value is not covered until it is added here.
    for (AuthScreen screen : {AuthScreen::WelcomeLanding, AuthScreen::SuperAdminInvitePassword,
                              AuthScreen::SuperAdminDashboard, AuthScreen::AssocAdminDashboard,
                              AuthScreen::TreasurerDashboard, AuthScreen::SecretaryDashboard,
                              AuthScreen::MemberDashboard, AuthScreen::InactiveAssociationCenter,
                              AuthScreen::InactiveUserSupport, AuthScreen::WelcomeSurvey}) {
        // The built page has no parent, so the unique_ptr owns it and deletes it before the next
        // one is made. The name "Acme" goes to every screen of the list, though it matters to the
        // survey.
        std::unique_ptr<QWidget> page(buildAuthDestination({screen, QStringLiteral("Acme")}));
        EXPECT_EQ(kelmar::test::pageClassName(page.get()), authScreenClassName(screen));
    }
    // The splash and the invite page are also built through the home screen route, which takes its
    // own enum and does not pass through buildAuthDestination.
    std::unique_ptr<QWidget> splash(app::buildHomeScreen(app::HomeScreen::Splash, nullptr));
    EXPECT_EQ(kelmar::test::pageClassName(splash.get()), "SplashScreen");
    std::unique_ptr<QWidget> invite(
        app::buildHomeScreen(app::HomeScreen::SuperAdminInvitePassword, nullptr));
    EXPECT_EQ(kelmar::test::pageClassName(invite.get()), "SuperAdminInvitePasswordPage");
}

// Checks the role functions directly, with no tenant or session. Three answers have to agree for a
// role: the screen value, the administrator flag and the class of the widget that is really built.
TEST(FirstScreenResolution, RoleRoutingTable) {
    const struct {
        const char *role;
        AuthScreen screen;
        // True only for the administrators of an association. The super_admin rows expect false
        // although they outrank them.
        bool admin;
    } rows[] = {
        {"super_admin", AuthScreen::SuperAdminDashboard, false},
        {"SuperAdmin", AuthScreen::SuperAdminDashboard, false},
        {" assoc_admin ", AuthScreen::AssocAdminDashboard, true},
        {"association administration", AuthScreen::AssocAdminDashboard, true},
        {"association_administrator", AuthScreen::MemberDashboard, false},
        {" Treasurer ", AuthScreen::TreasurerDashboard, false},
        {"secretary", AuthScreen::SecretaryDashboard, false},
        {"vice_president", AuthScreen::MemberDashboard, false},
        {"assistant_secretary", AuthScreen::MemberDashboard, false},
        {"", AuthScreen::MemberDashboard, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.role);
        const QString role = QString::fromUtf8(row.role);
        EXPECT_EQ(dashboardScreenForRole(role), row.screen);
        EXPECT_EQ(isAssocAdminRole(role), row.admin);
        std::unique_ptr<QWidget> page(dashboardForRole(role));
        EXPECT_EQ(kelmar::test::pageClassName(page.get()), authScreenClassName(row.screen));
    }
    // A null QString must behave like the empty role in the table. Qt treats null and empty
    // strings as equal, so the second check asks for no text, not for a non-null string.
    EXPECT_EQ(dashboardScreenForRole(QString()), AuthScreen::MemberDashboard);
    EXPECT_EQ(normalizeRole(QString()), QString(""));
}

namespace {

// A backend that accepts every request and never answers.
struct SilentBackend {
    // Declared before the session so that it is destroyed after it: the session's client still
    // points at this server while it shuts down.
    FaultHttpServer server;
    std::unique_ptr<ShellSession> session;

    SilentBackend() {
        EXPECT_TRUE(server.listen());
        QList<FaultHttpServer::Action> hangs;
        // Several hangs are queued because the test below runs two resolutions against the same
        // server.
        for (int i = 0; i < 8; ++i)
            hangs << FaultHttpServer::Action::hang();
        server.script(hangs);
        // Created here and not as a plain member, since the address is known only once the server
        // listens.
        session = std::make_unique<ShellSession>(server.url());
        // The session is put in by hand because a real sign-in would wait for an answer that does
        // not come. Its expiry lies an hour ahead on the system clock, so the token does not look
        // expired; the manual clock plays no part in it.
        Session s;
        s.accessToken = QStringLiteral("token");
        s.refreshToken = QStringLiteral("refresh");
        s.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
        s.user.id = QStringLiteral("00000000-0000-0000-0000-000000000001");
        session->client().auth().setSessionForTesting(s);
    }
};

} // namespace

TEST(FirstScreenResolution, ARunThatNeverAnswersGivesUpAtItsDeadline) {
    // Installed before the backend and the resolutions are created, so that their timers start on
    // the manual clock.
    ScopedClock<platform::ManualClock> clock;
    SilentBackend silent;

    bool done = false;
    // Starts with a value, so that the empty result at the end proves the run has written it.
    std::optional<AuthDestination> result{AuthDestination{AuthScreen::MemberDashboard, {}}};
    auto run = [](std::optional<AuthDestination> *out,
                  bool *flag) -> QCoro::Task<> { // no captures: the state comes as arguments
        auto resolution = resolveAuthenticatedDestinationWithin(kSplashResolutionTimeout);
        const auto value = co_await resolution;
        *out = value;
        *flag = true;
    };
    // The returned task is dropped. A QCoro task starts at once and runs on to its first
    // suspension, and dropping it does not cancel it; the two locals it points to outlive it.
    run(&result, &done);
    // Sockets run in real time, whatever the manual clock says. Waiting for a request shows that
    // the run hangs on the backend before the time is moved.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !silent.server.received().isEmpty(); }, 5000));
    clock->advance(kSplashResolutionTimeout - std::chrono::milliseconds(1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(done) << "still waiting just before the deadline";
    // The last millisecond reaches the deadline exactly. No events are processed before done is
    // checked, so the time-out has to resume the coroutine from within advance().
    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(done);
    EXPECT_EQ(result, std::nullopt);

    // The splash's resolution turns the time-out into the landing page.
    const AuthDestination splash = [&] {
        bool finished = false;
        // Starts as the member dashboard, so the landing page can only come from the resolution.
        AuthDestination d{AuthScreen::MemberDashboard, {}};
        auto go = [](AuthDestination *out, bool *flag) -> QCoro::Task<> {
            auto resolution = resolveSplashDestination();
            const auto value = co_await resolution;
            *out = value;
            *flag = true;
        };
        go(&d, &finished);
        clock->advance(kSplashResolutionTimeout);
        // EXPECT and not ASSERT, because GoogleTest's fatal checks return without a value and this
        // lambda returns one.
        EXPECT_TRUE(finished);
        return d;
    }();
    EXPECT_EQ(splash.screen, AuthScreen::WelcomeLanding);
}

// A caller that has stopped waiting no longer owns the session: the late resolution of a
// treasurer of a paused association must not sign out whoever is signed in by then.
TEST(FirstScreenResolution, ALateResolutionSignsNobodyOut) {
    ScopedClock<platform::ManualClock> clock;
    const TestTenant tenant = createTenant();
    setAssociation(tenant.associationId, "is_paused = true");
    ShellSession session;
    session.signIn(tenant.treasurer);

    bool settled = false;
    bool done = false;
    std::optional<AuthDestination> result;
    auto run = [](std::optional<AuthDestination> *out, bool *flag,
                  bool *settledFlag) -> QCoro::Task<> {
        // The callback copies the pointer instead of referring to the coroutine's parameter: it
        // runs after the time-out, when the coroutine has finished and its frame is gone. The flag
        // itself lives in the test, which waits for it before it ends.
        std::function<void()> onSettled = [settledFlag] {
            *settledFlag = true;
        };
        auto resolution = resolveAuthenticatedDestinationWithin(kSplashResolutionTimeout, nullptr,
                                                                true, onSettled);
        const auto value = co_await resolution;
        *out = value;
        *flag = true;
    };
    run(&result, &done, &settled);
    ASSERT_FALSE(done) << "the reads are on their way";
    // The event loop has not turned since the reads were sent, so their answers are still
    // outstanding when the deadline passes.
    clock->advance(kSplashResolutionTimeout);
    ASSERT_TRUE(done);
    EXPECT_EQ(result, std::nullopt);

    // Without this wait the next check would pass simply because the late resolution had not got
    // that far yet.
    ASSERT_TRUE(QTest::qWaitFor([&] { return settled; }, 10000));
    EXPECT_TRUE(session.signedIn()) << "the timed-out resolution left the session alone";

    // Within its deadline the same resolution does sign the treasurer out.
    const std::optional<AuthDestination> inTime =
        await(resolveAuthenticatedDestinationWithin(kSplashResolutionTimeout));
    // The counterpart with the association still paused. The clock stands still here, so the
    // deadline cannot pass, and the sign-out shows that the session survived before because of the
    // time-out and not because the pause was overlooked.
    ASSERT_TRUE(inTime.has_value());
    EXPECT_EQ(inTime->screen, AuthScreen::WelcomeLanding);
    EXPECT_FALSE(session.signedIn());
}

TEST(FirstScreenResolution, ReadFailuresReachTheCallerAndTheSplashShowsTheLandingPage) {
    FaultHttpServer server;
    ASSERT_TRUE(server.listen());
    // Two refusals for the two resolutions below. The session is set by hand, so no sign-in uses
    // one of them up.
    server.script({FaultHttpServer::Action::respond(400, R"({"message":"bad"})"),
                   FaultHttpServer::Action::respond(400, R"({"message":"bad"})")});
    ShellSession session(server.url());
    Session s;
    s.accessToken = QStringLiteral("token");
    s.refreshToken = QStringLiteral("refresh");
    s.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
    s.user.id = QStringLiteral("00000000-0000-0000-0000-000000000002");
    session.client().auth().setSessionForTesting(s);

    // The plain resolution passes the failure on, and the splash's version turns the same failure
    // into the landing page.
    EXPECT_ANY_THROW(await(resolveAuthenticatedDestination()));
    EXPECT_EQ(await(resolveSplashDestination()).screen, AuthScreen::WelcomeLanding);
}

namespace {

// The splash as the root view shows it: the first route of the root navigator.
struct SplashInNavigator {
    AppNavigator navigator{nullptr, &appNavigatorKey, {&appNavigationObserver}};
    // The 1500 ms are the minimum time the tests advance by. The pointer is used only to set the
    // first route; afterwards the tests ask the navigator for its current page, since the splash
    // is replaced.
    SplashScreen *splash = new SplashScreen(std::chrono::milliseconds(1500));

    SplashInNavigator() {
        navigator.resize(800, 600);
        navigator.setInitialRoute(splash);
        navigator.show();
        QCoreApplication::processEvents();
    }
    QString currentPageName() const { return kelmar::test::pageClassName(navigator.currentPage()); }
};

} // namespace

TEST(SplashScreen, WithoutASessionTheLandingPageFollowsAfterTheMinimumTime) {
    // The clock has to exist before the splash starts its minimum delay, or that delay would run
    // in real time.
    ScopedClock<platform::ManualClock> clock;
    ShellSession session;
    SplashInNavigator view;
    QTest::qWait(50); // the resolution (no session) is done at once; the delay still runs
    EXPECT_EQ(view.currentPageName(), "SplashScreen");
    // One millisecond short of the 1500: the session check is long done, so only the minimum time
    // can still hold the splash.
    clock->advance(std::chrono::milliseconds(1499));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.currentPageName(), "SplashScreen");
    clock->advance(std::chrono::milliseconds(1));
    // The change of page may need turns of the event loop after the timer has fired, so it is
    // polled for and not checked at once.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.currentPageName() == "WelcomeLandingPage"; }, 2000));
    EXPECT_NE(qobject_cast<WelcomeLandingPage *>(view.navigator.currentPage()), nullptr);
    EXPECT_EQ(view.navigator.routes().size(), 1) << "the splash is not kept underneath";
}

TEST(SplashScreen, AStoredSessionOfEachRoleLeadsToThatRolesFirstScreen) {
    const TestTenant tenant = createTenant();
    // With the survey open the administrator would be led to the survey page instead, as the next
    // test shows.
    setUser(tenant.admin.id, "survey_completed = true");
    const TestMember staff = createStaff();
    const struct {
        const TestMember *user;
        const char *page;
    } rows[] = {
        {&tenant.admin, "AssocAdminDashboard"},    {&tenant.treasurer, "TreasurerDashboard"},
        {&tenant.secretary, "SecretaryDashboard"}, {&tenant.member, "MemberDashboard"},
        {&staff, "SuperAdminDashboard"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.page);
        ScopedClock<platform::ManualClock> clock;
        ShellSession session;
        session.signIn(*row.user);
        SplashInNavigator view;
        // Nothing moves the clock after the single advance below, so a timer started later would
        // not fall due. The test therefore waits until one is pending.
        ASSERT_TRUE(QTest::qWaitFor([&] { return clock->pendingTimers() > 0; }, 2000));
        clock->advance(std::chrono::milliseconds(1500));
        // The minimum time is over, but the reads go to the real backend and may still be running,
        // hence the wait in real time.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.currentPageName() == row.page; }, 5000))
            << view.currentPageName().toStdString();
    }
}

TEST(SplashScreen, TheSurveyIsBuiltWithTheAssociationsName) {
    const TestTenant tenant = createTenant();
    ScopedClock<platform::ManualClock> clock;
    ShellSession session;
    // This administrator's survey flag is left as createTenant set it, which is what leads to the
    // survey.
    session.signIn(tenant.admin);
    SplashInNavigator view;
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->pendingTimers() > 0; }, 2000));
    clock->advance(std::chrono::milliseconds(1500));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.currentPageName() == "WelcomeSurveyPage"; }, 5000));
    // The class name has been matched already; the cast is needed to read the name that the page
    // was built with.
    auto *survey = qobject_cast<WelcomeSurveyPage *>(view.navigator.currentPage());
    ASSERT_NE(survey, nullptr);
    EXPECT_EQ(survey->associationName(), tenant.name);
}

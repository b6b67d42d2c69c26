/*
 * Drives start-up inside the test process, from choosing the home screen by address to the theme
 * that follows a sign-in. StartupTest puts a backend client and in-memory preferences in place,
 * and start() runs startApplication with a recording window frame, so the window calls can be
 * compared as a list. HeldSecretStore delays the stored session, which makes the order of first
 * frame, restore and splash resolution visible. The client instance, window frame and theme are
 * process-wide, so TearDown and scope guards put them back for later cases.
 */
#include "core/app/home_screen.h"
#include "core/app/my_app.h"
#include "core/app/startup.h"
#include "core/app/window_ready_action.h"
#include "core/backend/backend_client.h"
#include "core/backend/memory_secret_store.h"
#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/auth_destination_resolver.h"
#include "core/platform/memory_preferences.h"
#include "core/platform/recording_window_frame.h"
#include "core/providers/theme_provider.h"
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_user_sync.h"
#include "features/splash/splash_screen.h"
#include "platform_scoped_seams.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <QApplication>
#include <QPromise>
#include <QTest>
#include <QWidget>
#include <qcoro/qcorosignal.h>

#include <gtest/gtest.h>

using namespace kelmar;
using app::HomeScreen;

TEST(Startup, OnlySuperAdminInviteExactlyOneOpensTheInvitationPage) {
    struct Case {
        const char *address;
        HomeScreen expected;
    };
    // The name must match in its exact case and the decoded value must be exactly "1": %31 decodes
    // to 1 and counts, while "1%20" decodes to "1 " and doesn't. Text after # is the fragment and
    // not part of the query.
    const Case cases[] = {
        {"", HomeScreen::Splash}, // the desktop's launch address
        {"https://kelmar.example/?super_admin_invite=1", HomeScreen::SuperAdminInvitePassword},
        {"https://kelmar.example/invite?token=t&super_admin_invite=1",
         HomeScreen::SuperAdminInvitePassword},
        {"https://kelmar.example/?super_admin_invite=%31", HomeScreen::SuperAdminInvitePassword},
        {"https://kelmar.example/?super_admin_invite=true", HomeScreen::Splash},
        {"https://kelmar.example/?super_admin_invite=01", HomeScreen::Splash},
        {"https://kelmar.example/?super_admin_invite=1%20", HomeScreen::Splash},
        {"https://kelmar.example/?super_admin_invite=", HomeScreen::Splash},
        {"https://kelmar.example/?super_admin_invite", HomeScreen::Splash},
        {"https://kelmar.example/?SUPER_ADMIN_INVITE=1", HomeScreen::Splash},
        {"https://kelmar.example/?invite=1", HomeScreen::Splash},
        {"https://kelmar.example/#super_admin_invite=1", HomeScreen::Splash},
        {"http://[bad", HomeScreen::Splash}, // unparsable: the base address has no query
    };
    for (const Case &c : cases)
        EXPECT_EQ(app::chooseHomeScreen(QString::fromUtf8(c.address)), c.expected) << c.address;
    EXPECT_EQ(app::chooseHomeScreen(app::launchAddress()), HomeScreen::Splash);
}

TEST(Startup, RootViewShowsTheSplashWithItsMinimumTimeInsideTheNavigatorAndGuard) {
    app::MyApp root(app::launchAddress());
    // The cast gives null for any other home screen, so this also checks the type before the
    // pointer is used.
    auto *splash = qobject_cast<SplashScreen *>(root.homeScreen());
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(splash->minimumDisplayTime(), std::chrono::milliseconds(1500));
    EXPECT_TRUE(root.navigator()->isAncestorOf(splash));
    EXPECT_EQ(core::appNavigatorKey.currentState(), root.navigator());
    auto *guard = root.findChild<QWidget *>("StatusGuardHolder");
    ASSERT_NE(guard, nullptr);
    // The guard has to enclose the navigator to cover whatever page the navigator shows.
    EXPECT_TRUE(guard->isAncestorOf(root.navigator()));
    EXPECT_EQ(root.windowTitle(), "Kelmar");

    app::MyApp invited("https://kelmar.example/?super_admin_invite=1");
    EXPECT_EQ(invited.homeScreen()->objectName(), "SuperAdminInvitePasswordPage");
}

namespace {

// Start-up with the test backend's client already in place (its session in memory), the
// preferences in memory and the window frame put back afterwards.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto &info = kelmar::test::backend();
        core::BackendConfig config;
        config.url = QUrl(info.url);
        config.publishableKey = QString::fromLatin1(info.anonKey);
        config.siteUrl = QUrl(info.siteUrl);
        m_client = std::make_unique<core::BackendClient>(
            config, std::make_shared<core::MemorySecretStore>());
        core::BackendClient::setInstance(m_client.get());
        // Kept so that TearDown can put it back, whatever a test's start-up installs in its place.
        m_themeSync = core::themeUserSync();
    }
    // Runs before the fixture's members are destroyed, so the process-wide instance no longer
    // points at m_client when that goes.
    void TearDown() override {
        platform::replaceWindowFrame(nullptr);
        core::BackendClient::setInstance(nullptr);
        core::replaceThemeUserSync(m_themeSync);
    }

    // Each test gets a fixture of its own, so values and the availability switch set here don't
    // reach the next one.
    kelmar::test::ScopedPreferences<platform::MemoryPreferences> prefs;

private:
    std::unique_ptr<core::BackendClient> m_client;
    core::ThemeUserSync m_themeSync;
};

// QCoro's waitFor never returns when the task throws; catch inside a coroutine instead.
QCoro::Task<app::MyApp *> startOrNull(QWidget *window,
                                      std::unique_ptr<platform::WindowFrame> frame) {
    try {
        co_return co_await app::startApplication(window, std::move(frame));
    } catch (const std::exception &e) {
        // Turns the exception into a test failure with its text. The caller then gets null and has
        // to check for it before using the root.
        ADD_FAILURE() << "start-up failed: " << e.what();
    }
    co_return nullptr;
}

// Hands the failure back as a value, since waitFor would not return from a task that throws.
QCoro::Task<bool> startupFails(QWidget *window) {
    try {
        co_await app::startApplication(window, std::make_unique<platform::RecordingWindowFrame>());
    } catch (const std::exception &) {
        co_return true;
    }
    co_return false;
}

// Owns the window alone. The root view sits inside that window, and the frame belongs to the
// platform once start-up has taken it over.
struct StartedApp {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Usable until TearDown replaces the window frame.
    platform::RecordingWindowFrame *frame = nullptr;
    app::MyApp *root = nullptr;
};

StartedApp start() {
    StartedApp s;
    auto frame = std::make_unique<platform::RecordingWindowFrame>();
    // Taken before the move, which leaves the unique_ptr empty.
    s.frame = frame.get();
    // Runs the event loop until start-up is done, yet returns before the first frame has been
    // drawn.
    s.root = QCoro::waitFor(startOrNull(s.window.get(), std::move(frame)));
    return s;
}

} // namespace

TEST_F(StartupTest, TheWindowIsSizedCentredShownAndFocusedOnlyAfterTheFirstFrame) {
    StartedApp s = start();
    ASSERT_NE(s.root, nullptr);
    // The frame handed to startApplication has become the process-wide one.
    EXPECT_EQ(&platform::windowFrame(), s.frame);
    EXPECT_EQ(s.window->windowTitle(), "Kelmar");
    EXPECT_TRUE(s.window->isAncestorOf(s.root));
    // Built, but nothing drawn yet: the window stays as it is.
    EXPECT_TRUE(s.frame->calls.isEmpty());

    auto *ready = s.root->findChild<app::WindowReadyAction *>();
    ASSERT_NE(ready, nullptr);
    // Waiting here runs the event loop, which lets the first frame be drawn and the action follow
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready->hasRun(); }, 2000));
    // Size and position come before show, so the window first appears at its final size and place.
    EXPECT_EQ(s.frame->calls, QStringList({"setCanBeShown", "setMinimumSize", "setSize", "center",
                                           "show", "focus"}));
    EXPECT_EQ(s.frame->minimumSize, QSize(1100, 700));
    EXPECT_EQ(s.frame->size, QSize(1440, 900));
    EXPECT_TRUE(s.frame->shown);
    EXPECT_TRUE(s.frame->focused);
    // The splash was already the home screen when the window was first shown.
    EXPECT_NE(qobject_cast<SplashScreen *>(s.root->homeScreen()), nullptr);
}

// Uses the Qt frame on a real widget, to show that the calls recorded in the test above take
// effect on a window.
TEST_F(StartupTest, ARealWindowOpensAt1440By900AndNeverShrinksBelow1100By700) {
    QWidget window;
    app::MyApp *root =
        QCoro::waitFor(startOrNull(&window, std::make_unique<platform::QtWindowFrame>(&window)));
    ASSERT_NE(root, nullptr);
    // Start-up has returned, but the window waits for the first frame.
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 2000));
    EXPECT_EQ(window.size(), QSize(1440, 900));
    EXPECT_EQ(window.minimumSize(), QSize(1100, 700));
    // Both sides are below the minimum, so Qt raises 800 x 500 to 1100 x 700.
    window.resize(800, 500);
    EXPECT_EQ(window.size(), QSize(1100, 700));
    EXPECT_TRUE(root->isVisible());
}

TEST_F(StartupTest, TheSplashIsOnScreenBeforeTheFontsAndTheStyleSheetAreApplied) {
    // Fonts are registered once per process: only a process that has not registered them yet
    // (as CTest runs each test) shows that the start-up holds them back. The style sheet is the
    // application's, so an earlier test's is taken away first.
    const bool fontsFresh = !core::AppFonts::isLoaded();
    qApp->setStyleSheet(QString());
    QWidget window;
    app::MyApp *root =
        QCoro::waitFor(startOrNull(&window, std::make_unique<platform::QtWindowFrame>(&window)));
    ASSERT_NE(root, nullptr);
    // Fonts registered by an earlier test can't be taken back, so the check is left out in that
    // case.
    if (fontsFresh) {
        EXPECT_FALSE(core::AppFonts::isLoaded());
    }
    // Start-up has returned and the sheet is still not set; it arrives later, from the event loop.
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([] { return core::AppFonts::isLoaded(); }, 2000));
    EXPECT_TRUE(core::AppFonts::loadedFamilies().contains(core::AppFonts::poppins));
    // Compared with the current theme's own sheet, so setting just any style sheet would not pass.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return qApp->styleSheet() == core::AppTheme::current().styleSheet(); }, 2000));
}

namespace {

// A credential store whose read answers only when the test lets it (a slow OS keychain).
class HeldSecretStore : public QObject, public core::SecretStore {
    Q_OBJECT
public:
    QCoro::Task<std::optional<QString>> read(QString) override {
        // Counted before the wait, so a read that is still held shows up too.
        ++reads;
        // Without the flag, a read that begins after release() would wait for a signal that has
        // already been sent.
        if (!m_released)
            co_await qCoro(this, &HeldSecretStore::released);
        // Nothing is stored, so a restore through this store ends without a session.
        co_return std::nullopt;
    }
    QCoro::Task<bool> write(QString, QString) override { co_return true; }
    QCoro::Task<bool> remove(QString) override { co_return true; }
    void release() {
        // Set before the signal, so that a read begun by a woken coroutine doesn't wait again.
        m_released = true;
        emit released();
    }

    int reads = 0;

signals:
    void released();

private:
    bool m_released = false;
};

} // namespace

TEST_F(StartupTest, TheFirstFrameDoesNotWaitForTheStoredSessionButTheResolutionDoes) {
    auto store = std::make_shared<HeldSecretStore>();
    core::BackendConfig config;
    config.url = QUrl(kelmar::test::backend().url);
    config.publishableKey = QString::fromLatin1(kelmar::test::backend().anonKey);
    core::BackendClient client(config, store);
    // Takes the place of the client from SetUp, so that start-up and the resolution work with the
    // held store.
    core::BackendClient::setInstance(&client);
    // Begins at once and stops inside the store's read. The task is kept so that its end can be
    // checked below.
    QCoro::Task<> restoring = client.initialize();

    StartedApp s = start();
    ASSERT_NE(s.root, nullptr);
    auto *ready = s.root->findChild<app::WindowReadyAction *>();
    ASSERT_NE(ready, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ready->hasRun(); }, 2000));
    // The window is shown although the store has not answered yet.
    EXPECT_TRUE(s.frame->shown);

    QCoro::Task<core::AuthDestination> resolution = core::resolveSplashDestination(&client);
    // Gives a resolution that doesn't wait time to finish and be caught by the next line.
    QTest::qWait(50);
    EXPECT_FALSE(resolution.isReady()) << "resolved before the stored session was read";
    store->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return resolution.isReady(); }, 10000));
    // The store held no session, so the splash leads to the welcome page.
    EXPECT_EQ(QCoro::waitFor(resolution).screen, core::AuthScreen::WelcomeLanding);
    EXPECT_TRUE(restoring.isReady());
}

// Start-up holds the restore until its first frame is drawn; a promise dropped unkept (start-up
// failed on the way) lets it begin as well, so that nobody waits for the session for ever.
TEST_F(StartupTest, ARestoreHeldForTheFirstFrameReadsTheStoreOnlyOnceTheFrameIsDrawn) {
    core::BackendConfig config;
    config.url = QUrl(kelmar::test::backend().url);
    config.publishableKey = QString::fromLatin1(kelmar::test::backend().anonKey);
    // One round finishes the promise, the other destroys it unfinished; both must end with the
    // session restored.
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "promise kept" : "promise dropped");
        auto store = std::make_shared<HeldSecretStore>();
        // Released beforehand, so the store answers at once and the first-frame promise is the one
        // thing holding the restore.
        store->release();
        core::BackendClient client(config, store);
        auto firstFrame = std::make_unique<QPromise<void>>();
        firstFrame->start();
        QCoro::Task<> restoring = client.initialize(firstFrame->future());
        QCoro::Task<> waiting = client.waitUntilInitialized();
        QTest::qWait(30);
        // The restore has been asked for and the event loop has run, yet the store is untouched.
        EXPECT_EQ(store->reads, 0);
        EXPECT_FALSE(waiting.isReady());

        if (kept)
            firstFrame->finish();
        // Destroying an unfinished QPromise cancels its future and finishes it, which wakes the
        // waiting restore. After finish() this just frees it.
        firstFrame.reset();
        ASSERT_TRUE(QTest::qWaitFor([&] { return waiting.isReady(); }, 5000));
        // One read serves both the restore and the task waiting for it.
        EXPECT_EQ(store->reads, 1);
        EXPECT_TRUE(restoring.isReady());
    }
}

TEST_F(StartupTest, AnUnreadablePreferenceStoreEndsStartUpBeforeTheRootView) {
    // Set before start-up, which has to fail while reading the preferences.
    prefs->available = false;
    QWidget window;
    EXPECT_TRUE(QCoro::waitFor(startupFails(&window)));
    // The failure came before a root view was put into the window, so no half-built one is left
    // there.
    EXPECT_EQ(window.findChild<app::MyApp *>(), nullptr);
}

TEST_F(StartupTest, ACachedDarkModeIsInForceBeforeTheFirstFrame) {
    // Stored before start(), because start-up reads it on the way to the first frame.
    prefs->setValue("theme_preference", "dark");
    // The theme belongs to the whole process. The guard also runs when an ASSERT leaves the test
    // early.
    auto lightAgain = qScopeGuard([] { core::AppTheme::lightTheme().apply(); });
    StartedApp s = start();
    ASSERT_NE(s.root, nullptr);
    // Nothing drawn yet, and the dark theme already applied.
    EXPECT_TRUE(s.frame->calls.isEmpty());
    EXPECT_EQ(core::AppTheme::current().mode(), core::ThemeMode::Dark);
    // Lightness runs from 0 to 255, so below 128 is the dark half. This shows that the palette
    // changed and not just the mode.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 128);
}

namespace {

// Asks the database directly, so the answer doesn't depend on anything the app keeps in memory.
QString storedTheme(const QString &userId) {
    return kelmar::test::adminSql("select theme_preference from public.users where id = $1",
                                  {userId.toUtf8()})
        .value();
}

// The theme may follow a sign-in a little later, so this runs the event loop for up to 5 s until
// the mode matches.
bool themeBecomes(core::ThemeMode mode) {
    return QTest::qWaitFor([mode] { return core::AppTheme::current().mode() == mode; }, 5000);
}

} // namespace

// On a fresh machine (nothing stored locally), the theme is the signed-in user's own: read at
// each sign-in and at start from a restored session, written on each switch.
TEST_F(StartupTest, TheThemeIsTheSignedInUsersOwnFromStartUpOn) {
    using kelmar::test::adminSql;
    const kelmar::test::TestTenant tenant = kelmar::test::createTenant();
    // Only the administrator's row is set to dark. The member keeps the value the tenant was
    // created with, which the test expects to be light.
    ASSERT_TRUE(adminSql("update public.users set theme_preference = 'dark' where id = $1",
                         {tenant.admin.id.toUtf8()})
                    .ok);
    auto lightAgain = qScopeGuard([] { core::AppTheme::lightTheme().apply(); });
    core::BackendConfig config;
    config.url = QUrl(kelmar::test::backend().url);
    config.publishableKey = QString::fromLatin1(kelmar::test::backend().anonKey);
    // Shared by both clients below, so the session the first one saves is there for the second to
    // restore.
    auto store = std::make_shared<core::MemorySecretStore>();
    core::BackendClient client(config, store);
    core::BackendClient::setInstance(&client);
    {
        // The inner block ends the first app before the second client and start-up begin.
        StartedApp s = start();
        ASSERT_NE(s.root, nullptr);
        EXPECT_EQ(core::AppTheme::current().mode(), core::ThemeMode::Light);

        QCoro::waitFor(client.auth().signInWithPassword(tenant.admin.email, tenant.admin.password));
        EXPECT_TRUE(themeBecomes(core::ThemeMode::Dark)) << "the administrator's stored dark";

        // The next user on this machine gets their own choice, not the last one's.
        QCoro::waitFor(client.auth().signOut());
        QCoro::waitFor(
            client.auth().signInWithPassword(tenant.member.email, tenant.member.password));
        // The dark theme of the user before is still in force at sign-in, so light has to come
        // from the member's own row.
        EXPECT_TRUE(themeBecomes(core::ThemeMode::Light)) << "the member's stored light";

        // A switch is the user's: it reaches their row.
        QCoro::waitFor(core::ProviderScope::root().read(core::themeModeProvider).toggleTheme());
        // Read straight after the toggle, so toggleTheme must have written the row by the time its
        // task ends.
        EXPECT_EQ(storedTheme(tenant.member.id), QStringLiteral("dark"));
        // Dark as it was set at the top; the next toggle, which turns the member's row light,
        // would show up if it reached the wrong user.
        EXPECT_EQ(storedTheme(tenant.admin.id), QStringLiteral("dark"));
        QCoro::waitFor(core::ProviderScope::root().read(core::themeModeProvider).toggleTheme());
        EXPECT_EQ(storedTheme(tenant.member.id), QStringLiteral("light"));

        QCoro::waitFor(client.auth().signOut());
        // The administrator signs in last, so theirs is the session left in the store for the
        // restart.
        QCoro::waitFor(client.auth().signInWithPassword(tenant.admin.email, tenant.admin.password));
        EXPECT_TRUE(themeBecomes(core::ThemeMode::Dark));
    }

    // The next start restores the administrator's session after its first frame, with the
    // local choice left light: the administrator's dark follows once the session is back.
    prefs->setValue("theme_preference", "light");
    // The first part ended in dark, so the theme is set back by hand to let the second start begin
    // light.
    core::AppTheme::lightTheme().apply();
    core::BackendClient restarted(config, store);
    core::BackendClient::setInstance(&restarted);
    StartedApp s = start();
    ASSERT_NE(s.root, nullptr);
    EXPECT_EQ(core::AppTheme::current().mode(), core::ThemeMode::Light) << "nobody restored yet";
    // Called after start(), so the light check above comes before any restore has begun.
    QCoro::Task<> restoring = restarted.initialize();
    ASSERT_TRUE(QTest::qWaitFor([&] { return restoring.isReady(); }, 10000));
    // Without a restored user there would be no row to read the theme from, so the test stops here
    // with the clearer failure.
    ASSERT_TRUE(restarted.auth().currentUser());
    EXPECT_TRUE(themeBecomes(core::ThemeMode::Dark)) << "the restored administrator's dark";
}

#include "startup_test.moc"

// The sign-in page driven through its widgets: the validators, the failure table (against a
// scripted server for the answers the real backend cannot be made to give), the staff
// synchronisation and retry, forwarding, the existing-session check and the breakpoints.
#include "auth_page_fixture.h"

#include "features/auth/login/forgot_password_page.h"
#include "features/auth/login/login_page.h"
#include "features/auth/registration/registration_page.h"
#include "features/auth/widgets/error_banner.h"
#include "features/welcome/welcome_landing_page.h"

#include "app/support/page_names.h"
#include "support/admin_sql.h"
#include "support/test_tenants.h"
#include "support/test_users.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

using namespace kelmar;
using namespace kelmar::authtest;

namespace {

// Both refusals carry code 400 and are served with that status, so only the error_code and msg in
// the body tell a wrong password from an unconfirmed address.
const QByteArray invalidCredentials =
    R"({"code":400,"error_code":"invalid_credentials","msg":"Invalid login credentials"})";
const QByteArray notConfirmed =
    R"({"code":400,"error_code":"email_not_confirmed","msg":"Email not confirmed"})";

class LoginPageTest : public AuthPageFixture {
protected:
    // The time-outs are static and shared by every LoginPage, so they are set before a test opens
    // a page. A page must be opened after a test changes them if it is to be sure of the new
    // value.
    void SetUp() override {
        AuthPageFixture::SetUp();
        LoginPage::signInTimeout = std::chrono::milliseconds(20000);
        LoginPage::existingSessionTimeout = std::chrono::milliseconds(12000);
    }
    // Tests shorten these to 100 ms and 50 ms. Putting them back keeps the short values from
    // reaching later tests in the same process.
    void TearDown() override {
        LoginPage::signInTimeout = std::chrono::milliseconds(20000);
        LoginPage::existingSessionTimeout = std::chrono::milliseconds(12000);
        AuthPageFixture::TearDown();
    }
    // The page may look for an existing session as soon as it opens, so the tests here choose
    // their backend, resolution script and session before calling this.
    LoginPage *openLogin() { return open(new LoginPage); }
    // Empty for a missing or hidden banner alike, which lets a test check for "no message" with
    // isEmpty().
    QString banner() const {
        auto *b = find<auth::ErrorBanner>(QStringLiteral("errorBanner"));
        return b && b->isVisible() ? b->message() : QString();
    }
    // Only fills the form and presses the button; it does not wait for the outcome. Callers follow
    // it with settled() or wait for the next screen.
    void signIn(const QString &email, const QString &password) {
        type(QStringLiteral("emailField"), email);
        type(QStringLiteral("passwordField"), password);
        press(QStringLiteral("loginButton"));
    }
    // Returns false if the page is still loading after 8 seconds. Call it after signIn(), because
    // a page that has not begun to load already counts as settled.
    bool settled(LoginPage *page) {
        return waitUntil([&] { return !page->isLoading(); }, 8000);
    }
};

TEST_F(LoginPageTest, ValidatorsStopTheRequest) {
    useScriptedServer();
    useScriptedResolution();
    openLogin();
    struct Case {
        QString email, password, emailError, passwordError;
    };
    // Each row gives the two inputs and the two messages expected, where an empty message means
    // the field is accepted. Spaces before or after the address are refused, not trimmed, and so
    // is a plus sign. The last part of the domain has length limits: "c" with one letter and
    // "museum" with six are refused, while "org" passes.
    const QList<Case> cases = {
        {"", "", "Please enter your email", "Please enter your password"},
        {"admin@club", "x", "Please enter a valid email", ""},
        {" admin@club.org", "x", "Please enter a valid email", ""},
        {"admin@club.org ", "x", "Please enter a valid email", ""},
        {"a+b@club.org", "x", "Please enter a valid email", ""},
        {"admin@club.c", "x", "Please enter a valid email", ""},
        {"admin@club.museum", "x", "Please enter a valid email", ""},
        {"admin@club.org", "", "", "Please enter your password"},
    };
    // All rows run on one page, so a row with an empty expected message also proves that the error
    // from an earlier row has gone.
    for (const Case &c : cases) {
        type(QStringLiteral("emailField"), c.email);
        type(QStringLiteral("passwordField"), c.password);
        press(QStringLiteral("loginButton"));
        EXPECT_EQ(fieldError(QStringLiteral("emailField")), c.emailError) << c.email.toStdString();
        EXPECT_EQ(fieldError(QStringLiteral("passwordField")), c.passwordError);
    }
    // Lets a request that slipped past the validators reach the server before the check that none
    // came.
    QTest::qWait(50);
    EXPECT_TRUE(server.received().isEmpty());
}

// Each row scripts the server's answers and names the banner and the requests they must lead to.
// Only refused credentials bring in the staff synchronisation, and only an accepted
// synchronisation brings a second try: 400, 200, 400 gives token, sync, token, while 400, 403
// stops after sync.
TEST_F(LoginPageTest, FailureTable) {
    struct Case {
        const char *name;
        QList<Action> script;
        QString banner;
        QStringList paths; // the first requests, in order
    };
    const QString token = QStringLiteral("/auth/v1/token");
    const QString sync = QStringLiteral("/functions/v1/super-admin-auth-sync");
    const QString logout = QStringLiteral("/auth/v1/logout");
    // Queued four times in its row although one token request is expected: a repeat would be
    // answered too, and would then show up as an extra path.
    const Action gateway = Action::respond(504, "Gateway Timeout");
    const QList<Case> cases = {
        {"refused, sync refused",
         {Action::respond(400, invalidCredentials), Action::respond(403, R"({"error":"no"})")},
         LoginPage::invalidCredentialsText,
         {token, sync}},
        {"refused, sync accepted, retry refused",
         {Action::respond(400, invalidCredentials), Action::respond(200),
          Action::respond(400, invalidCredentials)},
         LoginPage::invalidCredentialsText,
         {token, sync, token}},
        {"gateway time-out never synchronises",
         {gateway, gateway, gateway, gateway},
         LoginPage::unavailableText,
         {token}},
        {"service says not confirmed",
         {Action::respond(400, notConfirmed)},
         LoginPage::unconfirmedText,
         {token}},
        {"reply with an unconfirmed user is signed out",
         {Action::respond(200, tokenReply("a@club.org", false))},
         LoginPage::unconfirmedText,
         {token, logout}},
        {"anything else",
         {Action::respond(422, R"({"code":422,"error_code":"validation_failed","msg":"odd"})")},
         LoginPage::failedText,
         {token}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row has a server of its own, so the recorded requests belong to that row alone and
        // unused answers cannot leak into the next.
        FaultHttpServer local;
        ASSERT_TRUE(local.listen());
        core::BackendConfig config;
        config.url = local.url(QString());
        config.publishableKey = QStringLiteral("pk-test");
        // The client has to exist before the page opens, and its address is known only once the
        // server is listening.
        useClient(config);
        useScriptedResolution();
        local.script(c.script);
        auto *page = openLogin();
        // The email is trimmed here, before it is typed, but the password keeps its outer and
        // inner spaces. The synchronisation body checked below must hold " pass word " unchanged.
        signIn(QStringLiteral("  a@club.org").trimmed(), QStringLiteral(" pass word "));
        ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }, 8000));
        // The sign-out of an unconfirmed user may leave after the page has stopped loading.
        EXPECT_TRUE(waitUntil([&] { return local.received().size() >= c.paths.size(); }, 8000));
        EXPECT_EQ(banner(), c.banner);
        // A failed sign-in must never get as far as choosing a first screen, and the login page
        // must remain the current one.
        EXPECT_EQ(resolverScript().calls, 0);
        EXPECT_EQ(navigator->currentPage(), page);
        // Query strings are cut off, so "/auth/v1/token?x=y" counts as "/auth/v1/token". The lists
        // are compared whole: an extra request fails the row just as a missing one does.
        QStringList paths;
        for (const auto &r : local.received())
            paths << QString::fromUtf8(r.target).section(QLatin1Char('?'), 0, 0);
        EXPECT_EQ(paths, c.paths);
        for (const auto &r : local.received()) {
            if (r.target.startsWith("/functions/v1/super-admin-auth-sync")) {
                const QJsonObject body = QJsonDocument::fromJson(r.body).object();
                EXPECT_EQ(body.value("email").toString(), "a@club.org");
                EXPECT_EQ(body.value("password").toString(), " pass word ");
            }
        }
        EXPECT_TRUE(find(QStringLiteral("loginButton"))->isEnabled());
        // The order matters. The navigator goes first, taking its pages along while the client
        // they use still exists; then the global instance is cleared, so it never points to a
        // destroyed client; the client goes last. The new navigator is ready for the next row.
        navigator.reset();
        navigator = std::make_unique<core::AppNavigator>();
        navigator->resize(1920, 1080);
        navigator->show();
        core::BackendClient::setInstance(nullptr);
        client.reset();
    }
}

TEST_F(LoginPageTest, SynchronisedStaffSignInForwardsEvenWithoutConfirmation) {
    useScriptedServer();
    useScriptedResolution();
    // The first try is refused, the synchronisation is accepted and the retry succeeds with an
    // unconfirmed user. The failure table signs such a user out when the first try returns one;
    // after a synchronisation the same reply is let through.
    server.script({Action::respond(400, invalidCredentials), Action::respond(200),
                   Action::respond(200, tokenReply("staff@club.org", false))});
    auto *page = openLogin();
    signIn(QStringLiteral("staff@club.org"), QStringLiteral("Secret-1"));
    ASSERT_TRUE(waitUntil([&] { return top() && top()->objectName() == "resolvedScreen"; }));
    EXPECT_EQ(resolverScript().calls, 1);
    EXPECT_TRUE(resolverScript().lastAllowSurvey);
    EXPECT_EQ(navigator->routes().size(), 1); // replaced, not pushed
    EXPECT_TRUE(PresenceService::instance().isTracking());
    Q_UNUSED(page);
}

TEST_F(LoginPageTest, ResolutionTimeOutAfterSignInShowsUnavailable) {
    useScriptedServer();
    useScriptedResolution();
    // The page gives up after 100 ms while the resolver answers only after 400 ms. The sign-in
    // itself has succeeded by then, so presence tracking stays on even though the banner says
    // unavailable. The later wait of 500 ms outlasts the resolver, so a late answer would have had
    // time to replace the page.
    LoginPage::signInTimeout = std::chrono::milliseconds(100);
    resolverScript().delay = std::chrono::milliseconds(400);
    server.script({Action::respond(200, tokenReply("a@club.org"))});
    auto *page = openLogin();
    signIn(QStringLiteral("a@club.org"), QStringLiteral("Secret-1"));
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(banner(), LoginPage::unavailableText);
    EXPECT_TRUE(PresenceService::instance().isTracking());
    QTest::qWait(500); // the late resolution is dropped
    EXPECT_EQ(navigator->currentPage(), page);
}

TEST_F(LoginPageTest, ExistingSession) {
    useScriptedServer();
    useScriptedResolution();
    core::Session s;
    s.accessToken = QStringLiteral("a");
    s.refreshToken = QStringLiteral("r");
    // One hour ahead, so that the session counts as still valid when the page finds it.
    s.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
    s.user.id = QStringLiteral("u1");

    // Forwarded to the resolved screen, without presence tracking.
    client->auth().setSessionForTesting(s);
    openLogin();
    ASSERT_TRUE(waitUntil([&] { return top()->objectName() == "resolvedScreen"; }));
    EXPECT_FALSE(PresenceService::instance().isTracking());

    // The landing page as the answer: signed out, the form stays without a message.
    client->auth().setSessionForTesting(s);
    // Makes the resolver answer with the landing page, which the login page takes to mean that the
    // session leads nowhere.
    resolverScript().next = [] {
        return new WelcomeLandingPage;
    };
    auto *page = open(new LoginPage);
    // The screen does not change in this case, so the vanished session is the sign that the check
    // has finished.
    ASSERT_TRUE(waitUntil([&] { return !client->auth().currentSession().has_value(); }));
    EXPECT_EQ(top(), page);
    EXPECT_TRUE(banner().isEmpty());

    // A resolution slower than the check's time-out: the form stays and still works.
    LoginPage::existingSessionTimeout = std::chrono::milliseconds(50);
    client->auth().setSessionForTesting(s);
    // Without this the landing page would still be the answer, and the form would stay for that
    // reason instead of the time-out.
    resolverScript().next = nullptr;
    resolverScript().delay = std::chrono::milliseconds(300);
    // The counter runs on through the whole test, so only the difference shows that this page
    // asked once. That also rules out that the form stayed because no check was made.
    const int before = resolverScript().calls;
    auto *slow = open(new LoginPage);
    QTest::qWait(500);
    EXPECT_EQ(top(), slow);
    EXPECT_EQ(resolverScript().calls, before + 1);
    EXPECT_TRUE(banner().isEmpty());
}

TEST_F(LoginPageTest, ControlsAndBreakpoints) {
    useScriptedServer();
    useScriptedResolution();
    auto *page = openLogin();
    auto *password = find<auth::AuthTextField>(QStringLiteral("passwordField"));
    EXPECT_EQ(password->lineEdit()->echoMode(), QLineEdit::Password);
    press(QStringLiteral("passwordVisibilityToggle"));
    EXPECT_EQ(password->lineEdit()->echoMode(), QLineEdit::Normal);

    // Remember me changes nothing but its flag.
    press(QStringLiteral("rememberMeCheckBox"));
    EXPECT_TRUE(page->rememberMe());
    EXPECT_FALSE(find(QStringLiteral("noCredentialStoreNote"))->isVisible());
    // Filled in now so that the return from the forgot-password page can show that the form was
    // kept.
    type(QStringLiteral("emailField"), QStringLiteral("a@club.org"));
    type(QStringLiteral("passwordField"), QStringLiteral("Secret-1"));

    // 767 is the last one-pane width and 768 the first with two; the pane's visibility has to
    // agree with isTwoPane() on both sides.
    resize(767);
    EXPECT_FALSE(page->isTwoPane());
    EXPECT_FALSE(find(QStringLiteral("brandingPane"))->isVisible());
    resize(768);
    EXPECT_TRUE(page->isTwoPane());
    EXPECT_TRUE(find(QStringLiteral("brandingPane"))->isVisible());
    // The row follows the form's own width: half of 768 is under 400.
    EXPECT_FALSE(page->isRememberRowOneLine());
    // At 1920 half the window is 960, well over the 400 the row needs to fit on one line.
    resize(1920);
    EXPECT_TRUE(page->isRememberRowOneLine());
    resize(420);
    EXPECT_FALSE(page->isRememberRowOneLine());
    auto *forgot = find(QStringLiteral("forgotPasswordButton"));
    auto *box = find(QStringLiteral("rememberMeCheckBox"));
    // Stacked, the forgot-password button stands above the check box. Both positions are mapped to
    // the page because y() alone is relative to each widget's own parent.
    EXPECT_LT(forgot->mapTo(page, QPoint()).y(), box->mapTo(page, QPoint()).y());
    resize(1920);

    // Forgot password is pushed over the page, which keeps its fields.
    press(QStringLiteral("forgotPasswordButton"));
    ASSERT_NE(qobject_cast<ForgotPasswordPage *>(top()), nullptr);
    press(QStringLiteral("backButton"));
    ASSERT_EQ(top(), page);
    EXPECT_EQ(find<auth::AuthTextField>(QStringLiteral("emailField"))->text(), "a@club.org");

    // Sign up replaces the page.
    press(QStringLiteral("signUpButton"));
    EXPECT_NE(qobject_cast<RegistrationPage *>(top()), nullptr);
    // A single route shows that registration took the login page's place; a push would have left
    // two.
    EXPECT_EQ(navigator->routes().size(), 1);
}

TEST_F(LoginPageTest, WrongPasswordOnTheBackend) {
    useRealBackend();
    useScriptedResolution();
    const TestUser user = createUser();
    auto *page = openLogin();
    // One added character makes the password wrong for an account that does exist, so the refusal
    // comes from the real service.
    signIn(user.email, user.password + QStringLiteral("x"));
    ASSERT_TRUE(settled(page));
    EXPECT_EQ(banner(), LoginPage::invalidCredentialsText);
    EXPECT_EQ(resolverScript().calls, 0);

    // The second try uses the same page, which shows that a refusal leaves the form usable.
    signIn(user.email, user.password);
    ASSERT_TRUE(waitUntil([&] { return top()->objectName() == "resolvedScreen"; }, 8000));
}

// The resolution is not scripted here, so the real one picks the screen from the account's role.
TEST_F(LoginPageTest, EachRoleSignsInToItsOwnFirstScreen) {
    useRealBackend();
    const TestTenant tenant = createTenant();
    // The admin's survey is marked as completed beforehand, because the table expects the
    // dashboard and not a survey as the first screen.
    adminSql("update public.users set survey_completed = true where id = $1::uuid",
             {tenant.admin.id.toUtf8()});
    const TestMember staff = createStaff();
    struct Case {
        TestMember account;
        const char *screen;
    };
    const Case cases[] = {{tenant.admin, "AssocAdminDashboard"},
                          {tenant.treasurer, "TreasurerDashboard"},
                          {tenant.secretary, "SecretaryDashboard"},
                          {tenant.member, "MemberDashboard"},
                          {staff, "SuperAdminDashboard"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen);
        openLogin();
        signIn(c.account.email, c.account.password);
        // EXPECT and not ASSERT, so one role that lands on the wrong screen does not keep the
        // remaining roles from being tried.
        EXPECT_TRUE(waitUntil(
            [&] { return kelmar::test::pageClassName(top()) == QLatin1String(c.screen); }, 8000))
            << kelmar::test::pageClassName(top()).toStdString();
        // Waits until the sign-out is done. A session left over would make the next login page
        // forward by itself, before the next account has signed in.
        QCoro::waitFor(client->auth().signOut());
    }
}

// A credential store that is not there: what it is given lasts for the run.
class UnreachableSecretStore final : public core::MemorySecretStore {
public:
    // The one thing that differs from the memory store. Secrets are still held while the object
    // lives, but the page learns that they will not outlast it.
    bool keepsSecrets() const override { return false; }
};

// Enter in either field signs in as the button does; a click anywhere on a field's box puts the
// caret in its input.
TEST_F(LoginPageTest, EnterSignsInAndTheWholeFieldBoxFocusesItsInput) {
    useRealBackend();
    useScriptedResolution();
    const TestUser user = createUser();
    // Each round presses Enter in the other field, with a fresh login page and both fields filled.
    for (const char *field : {"passwordField", "emailField"}) {
        SCOPED_TRACE(field);
        openLogin();
        // hasFocus() is true only in the active window, so the focus checks below would fail
        // without this step.
        navigator->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
        type(QStringLiteral("emailField"), user.email);
        type(QStringLiteral("passwordField"), user.password);
        // The names are put together from the field and the part, for example "passwordField" and
        // "Box" give "passwordFieldBox", with "passwordFieldInput" as the widget that must receive
        // the caret.
        for (const QString &part : {QStringLiteral("Box"), QStringLiteral("Label")}) {
            auto *input = find<QLineEdit>(QString::fromLatin1(field) + QStringLiteral("Input"));
            QWidget *clicked = find(QString::fromLatin1(field) + part);
            ASSERT_NE(clicked, nullptr);
            // Takes the focus away first. Otherwise the input could still hold it from the click
            // before, and the check would prove nothing.
            navigator->setFocus();
            // A point close to the corner, to hit the surrounding box or label and not the middle,
            // where the input is likely to be.
            QTest::mouseClick(clicked, Qt::LeftButton, {}, QPoint(3, 3));
            EXPECT_TRUE(input->hasFocus()) << part.toStdString();
        }
        QTest::keyClick(find<QLineEdit>(QString::fromLatin1(field) + QStringLiteral("Input")),
                        Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return top()->objectName() == "resolvedScreen"; }, 8000));
        EXPECT_EQ(resolverScript().calls, 1);
        // Back to zero, so the expected count of 1 holds in the second round too.
        resolverScript().calls = 0;
        QCoro::waitFor(client->auth().signOut());
    }
}

// The login page took the landing page's place: its back arrow, Escape, Alt+Left and the logo
// each lead back to the landing page, on wide and narrow windows.
TEST_F(LoginPageTest, EveryWayBackFromLoginLeadsToTheLanding) {
    useScriptedServer();
    useScriptedResolution();
    // Also serves as the check on the previous way back: it first waits for the landing page to be
    // on top, then goes to login again. The single route shows that login replaced the landing
    // page, so going back cannot simply uncover it.
    const auto landingToLogin = [&] {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return qobject_cast<WelcomeLandingPage *>(top()) != nullptr; }, 2000));
        press(QStringLiteral("landingLoginButton"));
        EXPECT_NE(qobject_cast<LoginPage *>(top()), nullptr);
        EXPECT_EQ(navigator->routes().size(), 1);
    };
    open(new WelcomeLandingPage);
    navigator->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator.get()));
    // Sends the key while a text field has the focus, where the field could swallow it: Escape and
    // Alt+Left must work even while typing. A failed ASSERT_NE leaves only this lambda, and the
    // test itself goes on.
    const auto keyIn = [&](const char *field, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QWidget *input = find(QString::fromLatin1(field));
        ASSERT_NE(input, nullptr);
        input->setFocus();
        QTest::keyClick(input, key, modifiers);
        QApplication::processEvents();
    };
    // One width on each side of the 768 breakpoint, so every way back is tried in both layouts.
    for (const int width : {1440, 760}) {
        SCOPED_TRACE(width);
        resize(width);
        landingToLogin();
        ASSERT_TRUE(find(QStringLiteral("backButton"))->isVisible());
        press(QStringLiteral("backButton"));

        landingToLogin();
        keyIn("emailFieldInput", Qt::Key_Escape, Qt::NoModifier);

        landingToLogin();
        keyIn("passwordFieldInput", Qt::Key_Left, Qt::AltModifier);

        landingToLogin();
        // The logo may be present under either of two names, and a layout may hold hidden copies,
        // so the search keeps a visible one. With none visible the test stops before the click.
        QWidget *logo = nullptr;
        for (QWidget *each : top()->findChildren<QWidget *>())
            if ((each->objectName() == "logo" || each->objectName() == "logoFallback") &&
                each->isVisible())
                logo = each;
        ASSERT_NE(logo, nullptr);
        QTest::mouseClick(logo, Qt::LeftButton);
        // The logo is the last way back in the round, so it needs a wait of its own; in the second
        // round no landingToLogin() follows to check it.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return qobject_cast<WelcomeLandingPage *>(top()) != nullptr; }, 2000));
    }
    // Pushed over another page, back returns to that page.
    auto *login = new LoginPage;
    // The loop ends on the landing page, so this push makes two routes. Back must remove the login
    // page and leave one, where the earlier cases had to put a new landing page in its place.
    auto pushed = navigator->push(login);
    QApplication::processEvents();
    press(QStringLiteral("backButton"));
    EXPECT_NE(qobject_cast<WelcomeLandingPage *>(top()), nullptr);
    EXPECT_EQ(navigator->routes().size(), 1);
}

// Where no credential store keeps the session, the page says so and offers no "Remember me".
TEST_F(LoginPageTest, WithoutACredentialStoreThePageSaysTheSessionEndsWithTheRun) {
    // The global instance is cleared before the assignment below destroys the old client, so it
    // never refers to a deleted object. The new client is then registered before the page opens
    // and asks for it.
    core::BackendClient::setInstance(nullptr);
    client = std::make_unique<core::BackendClient>(realBackendConfig(),
                                                   std::make_shared<UnreachableSecretStore>());
    core::BackendClient::setInstance(client.get());
    openLogin();
    QLabel *note = find<QLabel>(QStringLiteral("noCredentialStoreNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), LoginPage::noCredentialStoreText);
    auto *box = find<QCheckBox>(QStringLiteral("rememberMeCheckBox"));
    // The box is still there but disabled and unticked: with nowhere to keep a session, the page
    // must not suggest that it will be remembered.
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(box->isChecked());
}

} // namespace

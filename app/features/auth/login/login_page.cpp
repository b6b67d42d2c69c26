/*
 * Signs the user in with e-mail and password and replaces itself with the first screen that fits
 * the account. Layout and messages follow a few state members that handlers change before calling
 * sync(), while _handleLogin() runs the sign-in, sorts its failures into messages and may try once
 * more through _trySuperAdminAuthSyncAndLogin(). Both sign-in paths finish in
 * _completeAuthenticatedLogin(), which starts presence tracking and asks for the next screen. A
 * separate check started from the constructor does the same for a session that already exists. The
 * coroutines hold a guarded pointer to the page, because it can disappear during any wait.
 */
#include "features/auth/login/login_page.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/auth_destination.h"
#include "core/services/presence_service.h"
#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"
#include "features/auth/login/forgot_password_page.h"
#include "features/auth/onboarding_routes.h"
#include "features/auth/registration/registration_page.h"
#include "features/auth/timeout.h"
#include "features/auth/widgets/auth_text_field.h"
#include "features/auth/widgets/back_arrow.h"
#include "features/auth/widgets/brand_images.h"
#include "features/auth/widgets/error_banner.h"
#include "features/auth/widgets/loading_button.h"
#include "features/auth/widgets/page_mount.h"
#include "features/auth/widgets/pre_login_form_frame.h"
#include "features/auth/widgets/pre_login_theme.h"

#include <QCheckBox>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar {

using auth::isMounted;

namespace {

using auth::formLabel;

// Makes a button with the "text" variant; the property is a dynamic one that style rules can
// select on.
QPushButton *textButton(const QString &text, const QString &name, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setProperty("variant", QStringLiteral("text"));
    b->setFont(core::AppTypography::font(14, QFont::DemiBold));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Gives the message for an unusable address, or an empty string when it is valid. Emptiness is
// tested first to get its own wording.
QString emailMessage(const QString &value) {
    if (value.isEmpty())
        return QStringLiteral("Please enter your email");
    if (!auth::isValidEmailFormat(value))
        return QStringLiteral("Please enter a valid email");
    return {};
}

// Text form of any failure, for the sorting rules of the sign-in.
QString errorText(const std::exception &e) {
    // A backend exception supplies its own text; for the others what() is decoded as UTF-8.
    if (const auto *b = dynamic_cast<const core::BackendException *>(&e))
        return b->text();
    return QString::fromUtf8(e.what());
}

// A time-out can come from two places: the limit set around the call, or the network layer
// reporting one itself.
bool isTimeout(const std::exception &e) {
    if (dynamic_cast<const auth::TimeoutException *>(&e))
        return true;
    const auto *n = dynamic_cast<const core::NetworkException *>(&e);
    return n && n->isTimeout();
}

} // namespace

// Builds the branding and the form, then brings them to their first state. The logos and the
// session check come last, since they rely on finished widgets.
LoginPage::LoginPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LoginPage"));
    auth::PreLoginTheme::apply(this);

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_branding = auth::buildPreLoginBrandingPane(
        QStringLiteral(":/assets/images/login-association-workspace.png"),
        QStringLiteral("Login to manage your association, track activities, and stay connected "
                       "with your community."),
        {{QStringLiteral("security"), QStringLiteral("Secure Login"),
          QStringLiteral("Your data is protected with 256-bit encryption")},
         {QStringLiteral("sync"), QStringLiteral("Stay Synced"),
          QStringLiteral("Access your dashboard from any device")},
         {QStringLiteral("support_agent"), QStringLiteral("24/7 Support"),
          QStringLiteral("Get help whenever you need it")}},
        this);
    root->addWidget(m_branding, 1);

    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("loginForm"));
    // The row with the check box is arranged by the form's width, which differs from the page's
    // when two panes are shown, so the form's own resize events are watched.
    m_form->installEventFilter(this);
    auto *column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    buildForm(column);
    QScrollArea *scroll = auth::buildPreLoginFormFrame(m_form, QStringLiteral("loginFormHolder"),
                                                       QMargins(32, 32, 32, 32), this);
    scroll->setObjectName(QStringLiteral("loginFormScroll"));
    m_formHalf = scroll;
    root->addWidget(scroll, 1);

    // Must follow buildForm(), which creates the widgets that sync() dereferences.
    sync();
    auth::addBackArrow(this);
    // The logo leads back too (the branding pane's on wide windows, the form's on narrow ones).
    for (const QString &name : {QStringLiteral("logo"), QStringLiteral("logoFallback")}) {
        // findChildren() sees only widgets that exist already, so this loop has to stay after the
        // branding pane and the form are built.
        for (QWidget *logo : findChildren<QWidget *>(name)) {
            logo->setCursor(Qt::PointingHandCursor);
            logo->setToolTip(QStringLiteral("Back"));
            logo->installEventFilter(this);
        }
    }
    // Not awaited: the form is usable while the stored session is looked at.
    QTimer::singleShot(0, this, [this] { _checkExistingSession(); });
}

LoginPage::~LoginPage() = default;

// Fills the form column from top to bottom and sets the members that sync() and placeRememberRow()
// work on.
void LoginPage::buildForm(QVBoxLayout *column) {
    m_narrowLogo = auth::buildLogo(QStringLiteral(":/assets/images/kelmar.png"), 48,
                                   auth::LogoFallback::Tile, QColor(0x7C, 0x3A, 0xED), m_form);
    column->addWidget(m_narrowLogo, 0, Qt::AlignHCenter);

    column->addWidget(formLabel(QStringLiteral("Welcome Back"), QStringLiteral("loginTitle"),
                                core::AppTypography::font(30, QFont::Bold), m_form));
    column->addWidget(formLabel(QStringLiteral("Login to manage your association"),
                                QStringLiteral("loginSubtitle"), core::AppTypography::bodyLarge(),
                                m_form, true));

    m_email = new auth::AuthTextField(QStringLiteral("emailField"), QStringLiteral("Email Address"),
                                      QStringLiteral("admin@your-association.org"),
                                      QStringLiteral("mail_outline"), m_form);
    m_email->setValidator(emailMessage);
    column->addWidget(m_email);

    m_password = new auth::AuthTextField(
        QStringLiteral("passwordField"), QStringLiteral("Password"),
        QStringLiteral("Enter your password"), QStringLiteral("lock_outline"), m_form);
    // Only an empty password is refused here; whether it is right is for the backend to say.
    m_password->setValidator([](const QString &v) {
        return v.isEmpty() ? QStringLiteral("Please enter your password") : QString();
    });
    m_eye = new QToolButton;
    m_eye->setObjectName(QStringLiteral("passwordVisibilityToggle"));
    m_eye->setAutoRaise(true);
    m_eye->setCursor(Qt::PointingHandCursor);
    m_eye->setIconSize(QSize(20, 20));
    m_password->setTrailing(m_eye);
    connect(m_eye, &QToolButton::clicked, this, [this] {
        // Only the flag is flipped; sync() then sets the echo mode and the icon from it, so the
        // two cannot disagree.
        m_passwordHidden = !m_passwordHidden;
        sync();
    });
    column->addWidget(m_password);
    // Enter in either field signs in, as the button does.
    for (auth::AuthTextField *field : {m_email, m_password})
        connect(field->lineEdit(), &QLineEdit::returnPressed, this, [this] { _handleLogin(); });

    m_banner = new auth::ErrorBanner(m_form);
    column->addWidget(m_banner);

    auto *rows = new QVBoxLayout;
    rows->setSpacing(4);
    // Two rows for one group: the link row starts empty above the box row, and placeRememberRow()
    // moves the "Forgot Password?" button between them.
    m_linkRow = new QHBoxLayout;
    m_boxRow = new QHBoxLayout;
    rows->addLayout(m_linkRow);
    rows->addLayout(m_boxRow);
    m_remember = new QCheckBox(QStringLiteral("Remember me for 30 days"), m_form);
    m_remember->setObjectName(QStringLiteral("rememberMeCheckBox"));
    m_remember->setFont(core::AppTypography::bodyMedium());
    // Also runs when sync() clears the box, so m_rememberMe follows changes made by code as well
    // as by the user.
    connect(m_remember, &QCheckBox::toggled, this, [this](bool on) { m_rememberMe = on; });
    m_forgot = textButton(QStringLiteral("Forgot Password?"),
                          QStringLiteral("forgotPasswordButton"), m_form);
    // Pushed on top, so this page stays underneath with its fields intact. Sign Up below replaces
    // the page instead.
    connect(m_forgot, &QPushButton::clicked, this, [this] {
        if (auto *nav = core::AppNavigator::of(this))
            nav->push(new ForgotPasswordPage);
    });
    m_boxRow->addWidget(m_remember);
    // The stretch stays in this row when the button leaves it, so the button lands at the right
    // edge again when it comes back.
    m_boxRow->addStretch(1);
    m_boxRow->addWidget(m_forgot);
    m_noCredentialStore = formLabel(noCredentialStoreText, QStringLiteral("noCredentialStoreNote"),
                                    core::AppTypography::bodySmall(), m_form, true);
    rows->addWidget(m_noCredentialStore);
    column->addLayout(rows);

    m_login =
        new auth::LoadingButton(QStringLiteral("loginButton"), QStringLiteral("Login"), m_form);
    m_login->setFixedHeight(52);
    connect(m_login, &QPushButton::clicked, this, [this] { _handleLogin(); });
    column->addWidget(m_login);

    auto *signUpRow = new QHBoxLayout;
    signUpRow->addStretch(1);
    signUpRow->addWidget(formLabel(QStringLiteral("Don't have an account?"),
                                   QStringLiteral("signUpPrompt"),
                                   core::AppTypography::bodyMedium(), m_form, true));
    auto *signUp = textButton(QStringLiteral("Sign Up"), QStringLiteral("signUpButton"), m_form);
    connect(signUp, &QPushButton::clicked, this, [this] {
        if (auto *nav = core::AppNavigator::of(this))
            nav->pushReplacement(new RegistrationPage);
    });
    signUpRow->addWidget(signUp);
    signUpRow->addStretch(1);
    column->addLayout(signUpRow);
}

// The limit is inclusive: a page exactly twoPaneWidth wide already shows both panes.
bool LoginPage::isTwoPane() const {
    return width() >= twoPaneWidth;
}

void LoginPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    sync();
}

// Serves two kinds of watched objects: the form, for its width, and the logos, for clicks that
// lead back.
bool LoginPage::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_form && event->type() == QEvent::Resize)
        placeRememberRow(m_form->width() >= oneLineRowWidth);
    // Releases on the form are excluded, or a click on its empty area would leave the page. The
    // type is tested before the cast, because other events are not mouse events.
    if (event->type() == QEvent::MouseButtonRelease && watched != m_form &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // After the click: going back may replace this page.
        QTimer::singleShot(0, this, [this] {
            if (auto *nav = core::AppNavigator::of(this))
                nav->maybePop();
        });
        // The release is consumed here; the navigation itself waits for the next turn of the event
        // loop.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Decides whether the navigator may pop this page. False means the page stays or has already
// arranged its own replacement.
bool LoginPage::mayPop() {
    // Opened over another page: back to it. Opened in the landing page's place: the landing
    // page again.
    core::AppNavigator *nav = core::AppNavigator::of(this);
    // With a page underneath, a normal pop is enough.
    if (!nav || nav->canPop())
        return true;
    // Replacing the page during a sign-in would pull it away from the running coroutine, so going
    // back is refused until the attempt ends.
    if (m_loading)
        return false;
    nav->pushReplacement(core::buildAuthDestination(core::AuthDestination{}));
    return false;
}

// Moves the button between the two rows. m_rememberOneLine remembers the current arrangement, so
// the many resize events that do not cross the limit change nothing.
void LoginPage::placeRememberRow(bool oneLine) {
    if (oneLine == m_rememberOneLine)
        return;
    m_rememberOneLine = oneLine;
    if (oneLine) {
        m_linkRow->removeWidget(m_forgot);
        m_boxRow->addWidget(m_forgot);
    } else {
        m_boxRow->removeWidget(m_forgot);
        // Pushes the button to the right edge. One stretch is added per change to the stacked
        // form, so it has to be removed on the way back or they would pile up.
        m_linkRow->addStretch(1);
        m_linkRow->addWidget(m_forgot);
    }
    if (!oneLine)
        return;
    // Drop the stretch the stacked form left in the link row.
    while (QLayoutItem *item = m_linkRow->takeAt(0))
        delete item;
}

// Shows a message but leaves m_loading alone; _handleLogin() resets that at its end.
void LoginPage::setError(const QString &message) {
    m_error = message;
    sync();
}

// Brings the widgets in line with the members and the page width. It is called after state changes
// and on each resize, so it must stay cheap and repeatable.
void LoginPage::sync() {
    const bool wide = isTwoPane();
    m_branding->setVisible(wide);
    // The branding pane has a logo of its own, so the form's logo appears only when that pane is
    // hidden.
    m_narrowLogo->setVisible(!wide);
    m_password->lineEdit()->setEchoMode(m_passwordHidden ? QLineEdit::Password : QLineEdit::Normal);
    m_eye->setIcon(core::MaterialIcons::icon(m_passwordHidden ? QStringLiteral("visibility_off")
                                                              : QStringLiteral("visibility"),
                                             QColor(0x6B, 0x72, 0x80)));
    m_banner->setMessage(m_error);
    m_login->setLoading(m_loading);
    // Without a credential store the session lasts only for the run, whatever the box says.
    const bool kept = !core::BackendClient::hasInstance() ||
                      core::BackendClient::instance().auth().keepsSessionBetweenRuns();
    m_noCredentialStore->setVisible(!kept);
    // If the box was ticked, this emits toggled and so resets m_rememberMe as well.
    if (!kept)
        m_remember->setChecked(false);
    m_remember->setEnabled(kept);
}

// Skips the form when a stored session still leads somewhere. It shows no loading state and
// reports no errors, as the user did not ask for it.
QCoro::Task<> LoginPage::_checkExistingSession() {
    QPointer<LoginPage> self(this);
    core::BackendClient *client =
        core::BackendClient::hasInstance() ? &core::BackendClient::instance() : nullptr;
    // Without a client or a session there is nothing to resolve, and the form simply stays.
    if (!client || !client->auth().currentSession())
        co_return;
    try {
        auto resolution = auth::resolveFirstScreen(client, true, existingSessionTimeout);
        QWidget *screen = co_await resolution;
        // The awaited screen has no owner yet, so each path that does not hand it to the navigator
        // has to delete it.
        if (!isMounted(self)) {
            delete screen;
            co_return;
        }
        // The landing page as an answer means the session opens no further screen. The session is
        // ended and the user stays on this form instead of being sent away from it.
        if (core::isAuthScreen(screen, core::AuthScreen::WelcomeLanding)) {
            delete screen;
            auto signOut = client->auth().signOut();
            co_await signOut;
            co_return;
        }
        if (auto *nav = core::AppNavigator::of(self))
            nav->pushReplacement(screen);
        else
            delete screen;
    } catch (...) {
        // A time-out or a failure leaves the form as it is, without a message.
    }
}

// Runs one attempt from validation to the next screen or a message. A second Enter or click during
// the attempt returns at once because m_loading is set.
QCoro::Task<> LoginPage::_handleLogin() {
    QPointer<LoginPage> self(this);
    if (m_loading)
        co_return;
    // Both fields are validated before either result is tested, so two empty fields show two
    // messages; joining the calls with && would stop at the first.
    const bool emailOk = m_email->validate();
    const bool passwordOk = m_password->validate();
    if (!emailOk || !passwordOk)
        co_return;
    m_loading = true;
    m_error.clear();
    sync();

    // Copied before the wait, so editing the fields does not change the running attempt. The
    // password is not trimmed, since spaces can belong to it.
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    auto &client = core::BackendClient::instance();
    QString failure;
    bool timedOut = false;
    bool failed = false;
    try {
        auto signIn = client.auth().signInWithPassword(email, password);
        // The task is moved into the wrapper, which is then awaited in its place; running past
        // signInTimeout ends up in the handler below as a time-out.
        auto bounded = auth::withTimeout(std::move(signIn), signInTimeout);
        const core::AuthResponse reply = co_await bounded;
        if (reply.user) {
            // The backend accepted the password but the address is not confirmed. The message is
            // shown first, then the session just opened is closed, even if the page is gone by
            // then.
            if (!reply.user->emailConfirmedAt) {
                if (self) {
                    self->m_error = unconfirmedText;
                    self->m_loading = false;
                    self->sync();
                }
                auto signOut = client.auth().signOut();
                co_await signOut;
            } else if (self) {
                // An exception from here lands in the same handler as a failed sign-in, so a
                // time-out while finding the next screen is sorted by the same rules.
                auto complete = self->_completeAuthenticatedLogin();
                co_await complete;
            }
        }
    } catch (const std::exception &e) {
        failure = errorText(e);
        timedOut = isTimeout(e);
        failed = true;
    }
    // Sorted outside the handler: the staff retry awaits, which a catch block cannot.
    if (failed) {
        // Lower case makes the comparisons independent of spelling: "StatusCode: 504" matches
        // "statuscode: 504". The patterns below must therefore be written in lower case.
        const QString text = failure.toLower();
        if (timedOut || text.contains(QLatin1String("gateway timeout")) ||
            text.contains(QLatin1String("statuscode: 504"))) {
            if (self)
                self->setError(unavailableText);
        } else if (text.contains(QLatin1String("invalid login")) ||
                   text.contains(QLatin1String("invalid credentials"))) {
            // Only refused credentials lead to the second attempt. If that one succeeds, no
            // message is set; if it fails, the user sees the ordinary message for wrong
            // credentials.
            bool forwarded = false;
            if (self) {
                auto retry = self->_trySuperAdminAuthSyncAndLogin();
                forwarded = co_await retry;
            }
            if (!forwarded && isMounted(self))
                self->setError(invalidCredentialsText);
        } else if (text.contains(QLatin1String("email not confirmed"))) {
            if (self)
                self->setError(unconfirmedText);
        } else {
            // Failures that match no rule are the ones logged, with their original text, while the
            // banner stays general.
            qWarning().noquote() << "Login error: " + failure;
            if (self)
                self->setError(failedText);
        }
    }
    // Reached after success and failure alike. After success the page has usually been replaced,
    // hence the check before touching it.
    if (isMounted(self)) {
        self->m_loading = false;
        self->sync();
    }
}

// Asks a backend function to process the same credentials and then repeats the sign-in. The result
// is true once that sign-in and its completion have run; any failure on the way gives false, so
// the caller needs no handler of its own.
QCoro::Task<bool> LoginPage::_trySuperAdminAuthSyncAndLogin() {
    QPointer<LoginPage> self(this);
    const QString email = m_email->text().trimmed();
    const QString password = m_password->text();
    // The fields are read again here, and they may have been emptied during the first attempt.
    if (email.isEmpty() || password.isEmpty())
        co_return false;
    auto &client = core::BackendClient::instance();
    try {
        const QJsonObject body{{QStringLiteral("email"), email},
                               {QStringLiteral("password"), password}};
        auto call = client.functions().invoke(QStringLiteral("super-admin-auth-sync"), body);
        const core::FunctionResponse response = co_await call;
        // Any status from 200 to 299 counts as success; 300 or 404 ends the attempt without a
        // second sign-in.
        if (response.status < 200 || response.status > 299)
            co_return false;
    } catch (...) {
        co_return false;
    }
    try {
        auto signIn = client.auth().signInWithPassword(email, password);
        const core::AuthResponse reply = co_await signIn;
        // Without a user there is nobody to continue with, and without the page there is nothing
        // to navigate from.
        if (!reply.user || !self)
            co_return false;
        auto complete = self->_completeAuthenticatedLogin();
        co_await complete;
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// The common end of both sign-in paths. It handles no exceptions itself, so a failure reaches the
// caller's handler.
QCoro::Task<> LoginPage::_completeAuthenticatedLogin() {
    QPointer<LoginPage> self(this);
    if (!isMounted(self))
        co_return;
    auto &client = core::BackendClient::instance();
    // Presence is tracked by user id, so a missing session or an empty id skips it without
    // stopping the login.
    if (const auto &session = client.auth().currentSession();
        session && !session->user.id.isEmpty())
        PresenceService::instance().startTracking(session->user.id);
    auto resolution = auth::resolveFirstScreen(&client, true, signInTimeout);
    QWidget *screen = co_await resolution;
    // The page may have closed during the wait; the new screen then has nowhere to go and is
    // deleted.
    if (!isMounted(self)) {
        delete screen;
        co_return;
    }
    // The login page is replaced, not covered, so going back from the new screen does not return
    // to it.
    if (auto *nav = core::AppNavigator::of(self))
        nav->pushReplacement(screen);
    else
        delete screen;
}

} // namespace kelmar

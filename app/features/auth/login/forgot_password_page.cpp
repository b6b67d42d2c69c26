/*
 * Lets the user request a password reset link and shows either the request form or a confirmation.
 * Both views are built once in the constructor and stay in a stacked widget; the loading, error,
 * sent and address members decide what is seen. Handlers change those members and then call
 * sync(), which copies them to the widgets. _sendResetLink() is the asynchronous path: it
 * validates, calls the backend, and after the wait touches the page only through a guarded
 * pointer. Leaving the page goes through backToLogin(), which pops it from the navigator.
 */
#include "features/auth/login/forgot_password_page.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"
#include "features/auth/widgets/auth_text_field.h"
#include "features/auth/widgets/brand_images.h"
#include "features/auth/widgets/error_banner.h"
#include "features/auth/widgets/loading_button.h"
#include "features/auth/widgets/page_mount.h"
#include "features/auth/widgets/pre_login_form_frame.h"
#include "features/auth/widgets/pre_login_theme.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar {

namespace {

using auth::formLabel;

} // namespace

// Builds the bar, the branding pane and both views before anything is shown. All widgets that
// sync() uses must exist by the end, since it dereferences them without checks.
ForgotPasswordPage::ForgotPasswordPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ForgotPasswordPage"));
    auth::PreLoginTheme::apply(this);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("forgotPasswordAppBar"));
    bar->setFixedHeight(56);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setAutoRaise(true);
    back->setIconSize(QSize(24, 24));
    back->setIcon(
        core::MaterialIcons::icon(QStringLiteral("arrow_back"), QColor(0x16, 0x0D, 0x1F)));
    connect(back, &QToolButton::clicked, this, &ForgotPasswordPage::backToLogin);
    barRow->addWidget(back);
    // The stretch takes the remaining width and keeps the arrow at the left edge.
    barRow->addStretch(1);
    page->addWidget(bar);

    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    page->addLayout(body, 1);

    m_branding = auth::buildPreLoginBrandingPane(
        QStringLiteral(":/assets/images/forgot-password-recovery.png"),
        QStringLiteral(
            "Enter your email address and we'll send you a link to reset your password."),
        {{QStringLiteral("security"), QStringLiteral("Secure Reset"),
          QStringLiteral("Password reset links expire after 1 hour for security")},
         {QStringLiteral("email"), QStringLiteral("Instant Delivery"),
          QStringLiteral("Reset link sent directly to your inbox")},
         {QStringLiteral("support_agent"), QStringLiteral("Need Help?"),
          QStringLiteral("Contact our support team for assistance")}},
        this);
    // Both halves have a stretch of 1 and share the width; when sync() hides the branding, the
    // form gets all of it.
    body->addWidget(m_branding, 1);

    m_views = new QStackedWidget;
    m_views->setObjectName(QStringLiteral("forgotPasswordViews"));
    // The order matters: sync() selects the form as index 0 and the confirmation as index 1.
    m_views->addWidget(buildFormView());
    m_views->addWidget(buildSuccessView());
    body->addWidget(auth::buildPreLoginFormFrame(m_views, QStringLiteral("resetFormHolder"),
                                                 QMargins(32, 16, 32, 32), this),
                    1);
    // Needs the branding pane and the members set by both build methods, so it comes last. It also
    // puts the empty initial state on the widgets.
    sync();
}

ForgotPasswordPage::~ForgotPasswordPage() = default;

// Appends the reset path to the configured site address and keeps any path the site already has,
// so a site hosted in a subfolder works too.
QUrl ForgotPasswordPage::resetRedirectUrl() {
    // The running client's configuration wins; without a client the environment is read, so the
    // address can be built before the backend is set up.
    QUrl site = core::BackendClient::hasInstance()
                    ? core::BackendClient::instance().config().siteUrl
                    : core::BackendConfig::fromEnvironment().siteUrl;
    QString path = site.path();
    // Avoids a double slash: "/app//" becomes "/app" and then "/app/reset-password/", while an
    // empty path or "/" gives "/reset-password/".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    site.setPath(path + QStringLiteral("/reset-password/"));
    return site;
}

// Creates the request form and sets m_email, m_banner and m_send. The view has no parent here; the
// stacked widget adopts it.
QWidget *ForgotPasswordPage::buildFormView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("forgotPasswordForm"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(formLabel(QStringLiteral("Reset Password"), QStringLiteral("resetTitle"),
                                core::AppTypography::font(30, QFont::Bold), view));
    column->addWidget(formLabel(QStringLiteral("Enter your email to receive a reset link"),
                                QStringLiteral("resetSubtitle"), core::AppTypography::bodyLarge(),
                                view, true));
    m_email = new auth::AuthTextField(QStringLiteral("emailField"), QStringLiteral("Email Address"),
                                      QStringLiteral("admin@your-association.org"),
                                      QStringLiteral("mail_outline"), view);
    // An empty result means the value is valid. The empty field is tested first so that it gets
    // its own message instead of the format one.
    m_email->setValidator([](const QString &v) {
        if (v.isEmpty())
            return QStringLiteral("Please enter your email");
        if (!auth::isValidEmailFormat(v))
            return QStringLiteral("Please enter a valid email");
        return QString();
    });
    column->addWidget(m_email);
    m_banner = new auth::ErrorBanner(view);
    column->addWidget(m_banner);
    m_send = new auth::LoadingButton(QStringLiteral("sendResetLinkButton"),
                                     QStringLiteral("Send Reset Link"), view);
    m_send->setFixedHeight(52);
    // The returned task is not awaited; the request carries on after the handler returns, which is
    // why _sendResetLink() guards against the page going away.
    connect(m_send, &QPushButton::clicked, this, [this] { _sendResetLink(); });
    column->addWidget(m_send);

    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(formLabel(QStringLiteral("Remember your password?"),
                             QStringLiteral("rememberPrompt"), core::AppTypography::bodyMedium(),
                             view, true));
    auto *back = new QPushButton(QStringLiteral("Back to Login"), view);
    back->setObjectName(QStringLiteral("formBackToLoginButton"));
    back->setProperty("variant", QStringLiteral("text"));
    connect(back, &QPushButton::clicked, this, &ForgotPasswordPage::backToLogin);
    row->addWidget(back);
    row->addStretch(1);
    column->addLayout(row);
    return view;
}

// Creates the confirmation view and sets m_sentAddress, whose text stays empty until sync() fills
// it in after a successful request.
QWidget *ForgotPasswordPage::buildSuccessView() {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("forgotPasswordSuccess"));
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto *check = new QLabel(view);
    check->setFixedSize(80, 80);
    check->setAlignment(Qt::AlignCenter);
    // A radius of 40 on an 80 pixel square draws a circle.
    check->setStyleSheet(
        QStringLiteral("QLabel { background-color: #D1FAE5; border-radius: 40px; }"));
    check->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("check"), 44, QColor(0x10, 0xB9, 0x81)));
    column->addWidget(check, 0, Qt::AlignHCenter);
    auto *title = formLabel(QStringLiteral("Check Your Email"), QStringLiteral("successTitle"),
                            core::AppTypography::font(26, QFont::Bold), view);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto *sent =
        formLabel(QStringLiteral("We've sent a password reset link to"),
                  QStringLiteral("successLine"), core::AppTypography::bodyLarge(), view, true);
    sent->setAlignment(Qt::AlignCenter);
    column->addWidget(sent);
    m_sentAddress = formLabel({}, QStringLiteral("sentAddress"),
                              core::AppTypography::font(16, QFont::Bold), view);
    m_sentAddress->setAlignment(Qt::AlignCenter);
    column->addWidget(m_sentAddress);

    auto *note = new QFrame(view);
    note->setObjectName(QStringLiteral("expiryNote"));
    // The selector names this frame alone, so the labels inside it do not take on the background
    // and the rounding.
    note->setStyleSheet(
        QStringLiteral("#expiryNote { background-color: #EDE4FF; border-radius: 10px; }"));
    auto *noteRow = new QHBoxLayout(note);
    noteRow->setContentsMargins(12, 10, 12, 10);
    auto *clock = new QLabel(note);
    clock->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("access_time"), 20, QColor(0x7C, 0x3A, 0xED)));
    noteRow->addWidget(clock, 0, Qt::AlignTop);
    noteRow->addWidget(
        formLabel(QStringLiteral("This link will expire in 1 hour for security reasons."),
                  QStringLiteral("expiryNoteText"), core::AppTypography::bodyMedium(), note, true),
        1);
    column->addWidget(note);

    auto *back = new QPushButton(QStringLiteral("Back to Login"), view);
    back->setObjectName(QStringLiteral("successBackToLoginButton"));
    back->setProperty("variant", QStringLiteral("outlined"));
    back->setMinimumHeight(48);
    connect(back, &QPushButton::clicked, this, &ForgotPasswordPage::backToLogin);
    column->addWidget(back);
    auto *other = new QPushButton(QStringLiteral("Use a different email"), view);
    other->setObjectName(QStringLiteral("useDifferentEmailButton"));
    other->setProperty("variant", QStringLiteral("text"));
    // Returns to an empty form on the same page. m_sentTo keeps the old address, but its view is
    // hidden and the next success overwrites it before showing it again.
    connect(other, &QPushButton::clicked, this, [this] {
        m_email->setText({});
        m_email->setErrorText({});
        m_emailSent = false;
        m_error.clear();
        sync();
    });
    column->addWidget(other, 0, Qt::AlignHCenter);
    return view;
}

// The limit is inclusive: 767 pixels gives one pane, 768 gives two.
bool ForgotPasswordPage::isTwoPane() const {
    return width() >= twoPaneWidth;
}

// The pane layout depends on the width, so it is worked out again at each resize.
void ForgotPasswordPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    sync();
}

void ForgotPasswordPage::backToLogin() {
    if (auto *nav = core::AppNavigator::of(this))
        nav->pop();
}

// Copies the whole state to the widgets. Code that changes a state member must call this
// afterwards, or the page keeps showing the old state; repeated calls are harmless because it sets
// values and does not toggle them.
void ForgotPasswordPage::sync() {
    m_branding->setVisible(isTwoPane());
    m_views->setCurrentIndex(m_emailSent ? 1 : 0);
    m_banner->setMessage(m_error);
    m_send->setLoading(m_loading);
    m_sentAddress->setText(m_sentTo);
}

// Sends one request at a time and ends in either the confirmation view or the banner. Everything
// after the wait uses self, because the page may be destroyed while the backend answers.
QCoro::Task<> ForgotPasswordPage::_sendResetLink() {
    QPointer<ForgotPasswordPage> self(this);
    // The loading test comes first, so a second click during a request does not even run the
    // validation.
    if (m_loading || !m_email->validate())
        co_return;
    // Set before the wait, so that further clicks are turned away while the request is pending.
    m_loading = true;
    m_error.clear();
    sync();
    // The copy lives in the coroutine frame, so the confirmation names the address that was sent
    // even if the field changes meanwhile.
    const QString email = m_email->text().trimmed();
    QString failure;
    bool failed = false;
    try {
        auto request = core::BackendClient::instance().auth().resetPasswordForEmail(
            email, resetRedirectUrl().toString());
        co_await request;
    } catch (const core::BackendException &e) {
        failure = e.text();
        failed = true;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
        failed = true;
    }
    // The details go to the log, and the banner shows the general failureText. Logging comes
    // before the page check, so a failure is recorded even when the page is gone.
    if (failed)
        qWarning().noquote() << "Forgot password error: " + failure;
    if (!auth::isMounted(self))
        co_return;
    // Cleared after success and failure alike; otherwise the loading test at the top would block
    // further attempts.
    self->m_loading = false;
    if (failed) {
        self->m_error = failureText;
    } else {
        self->m_sentTo = email;
        self->m_emailSent = true;
    }
    self->sync();
}

} // namespace kelmar

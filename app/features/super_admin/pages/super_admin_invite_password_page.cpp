/*
 * Runs the password setup of a staff invitation as a small state machine: a waiting view, an error
 * view and a form share one stack, and sync() picks the view from m_checking, m_error and
 * m_saving. Construction reads the launch address and builds the views, then the event loop starts
 * the session check. Saving runs in a fixed order: verify the token if there is one, confirm the
 * staff row, change the password, write the stamps, then replace all routes with the resolved
 * destination. The coroutines can outlive the page, so after a wait they reach it only through a
 * QPointer.
 */
#include "features/super_admin/pages/super_admin_invite_password_page.h"
#include "core/widgets/busy_spinner.h"
#include "core/widgets/loading_view.h"

#include "core/app/home_screen.h"
#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/auth_destination.h"
#include "core/navigation/auth_destination_resolver.h"
#include "core/navigation/route.h"
#include "core/services/time_stamps.h"
#include "core/theme/material_icons.h"
#include "features/auth/login/login_page.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/super_admin/admins/super_admin_directory_service.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace kelmar {

// Also the message when the address has no token and nobody is signed in, or when there is no
// backend instance.
const QString SuperAdminInvitePasswordPage::kExpired =
    QStringLiteral("This invitation link has expired or is invalid.");
// Reaches the user from the session check only; the same error thrown during a save is shown as
// kSaveFailed.
const QString SuperAdminInvitePasswordPage::kNotStaff =
    QStringLiteral("This invitation is not linked to a Super Admin account.");
// Stands for every failure of a save, whatever the cause, because _savePassword() catches
// everything in one place.
const QString SuperAdminInvitePasswordPage::kSaveFailed =
    QStringLiteral("Unable to set your password. Please try again or request a new setup email.");

namespace {

// Gives the query part of an address. An empty or malformed address is replaced by the program
// folder's file URL, which has no query, so the callers find no items and need no error path of
// their own.
QUrlQuery queryOf(const QString &address) {
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid())
        url = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    return QUrlQuery(url);
}

// The signed-in user's staff row id, or none.
QCoro::Task<std::optional<QString>> staffRowOf(QString userId) {
    // userId is taken by value because the coroutine suspends below: a reference could dangle by
    // the time it resumes.
    const auto query = core::BackendClient::instance()
                           .from(QStringLiteral("super_admins"))
                           .select(QStringLiteral("id"))
                           .eq(QStringLiteral("auth_user_id"), userId);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    if (!row)
        co_return std::nullopt;
    // Going through QVariant turns a numeric id into text as well: 42 becomes "42", where
    // QJsonValue::toString() would give an empty string.
    co_return row->value(QLatin1String("id")).toVariant().toString();
}

// Builds a password input with a leading icon and a trailing eye action that toggles between
// hidden and readable text. The action is named after the input, so "newPasswordField" gets
// "newPasswordFieldEye".
QLineEdit *passwordInput(const QString &name, const QString &label, const QString &icon) {
    auto *input = new QLineEdit;
    input->setObjectName(name);
    input->setPlaceholderText(label);
    input->setEchoMode(QLineEdit::Password);
    input->addAction(core::MaterialIcons::icon(icon, QColor(0x6B, 0x72, 0x80)),
                     QLineEdit::LeadingPosition);
    QAction *eye = input->addAction(
        core::MaterialIcons::icon(QStringLiteral("visibility"), QColor(0x6B, 0x72, 0x80)),
        QLineEdit::TrailingPosition);
    eye->setObjectName(name + QStringLiteral("Eye"));
    eye->setToolTip(QStringLiteral("Show password"));
    // The input is the context object, so the connection ends with it. `hidden` holds the state
    // before the click: when it is true the text becomes readable, and the tool tip and icon
    // switch to the opposite action.
    QObject::connect(eye, &QAction::triggered, input, [input, eye] {
        const bool hidden = input->echoMode() == QLineEdit::Password;
        input->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setToolTip(hidden ? QStringLiteral("Hide password") : QStringLiteral("Show password"));
        eye->setIcon(core::MaterialIcons::icon(hidden ? QStringLiteral("visibility_off")
                                                      : QStringLiteral("visibility"),
                                               QColor(0x6B, 0x72, 0x80)));
    });
    return input;
}

// The label starts hidden and takes no space in the form until _savePassword() gives it a message.
QLabel *errorLabel(const QString &name) {
    auto *l = new QLabel;
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color:#EF4444;font-size:12px;"));
    l->hide();
    return l;
}

} // namespace

SuperAdminInvitePasswordPage::SuperAdminInvitePasswordPage(QWidget *parent)
    : SuperAdminInvitePasswordPage(app::launchAddress(), parent) {}

// The token and its type are read once here and not changed afterwards. build() has to come before
// sync(), which uses the stack and the save button. The check waits for the event loop, and with
// `this` as context it is dropped if the page is destroyed first.
SuperAdminInvitePasswordPage::SuperAdminInvitePasswordPage(const QString &launchAddress,
                                                           QWidget *parent)
    : QWidget(parent)
    , m_tokenHash(tokenHashOf(launchAddress))
    , m_type(tokenTypeOf(launchAddress)) {
    setObjectName(QStringLiteral("SuperAdminInvitePasswordPage"));
    build();
    sync();
    QTimer::singleShot(0, this, [this] { _verifyInviteSession(); });
}

// Absent and blank tokens are treated alike: "token_hash=%20" decodes to one space, trims to
// nothing and gives no token. Callers can therefore test for presence alone.
std::optional<QString> SuperAdminInvitePasswordPage::tokenHashOf(const QString &address) {
    const QUrlQuery q = queryOf(address);
    if (!q.hasQueryItem(QStringLiteral("token_hash")))
        return std::nullopt;
    const QString hash =
        q.queryItemValue(QStringLiteral("token_hash"), QUrl::FullyDecoded).trimmed();
    if (hash.isEmpty())
        return std::nullopt;
    return hash;
}

// Only "recovery", in any case and with blanks around it, is kept; a missing or unknown type
// counts as "invite". verifyOtp() thus receives one of two values.
QString SuperAdminInvitePasswordPage::tokenTypeOf(const QString &address) {
    const QString type = queryOf(address)
                             .queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded)
                             .trimmed()
                             .toLower();
    return type == QLatin1String("recovery") ? QStringLiteral("recovery")
                                             : QStringLiteral("invite");
}

// The length is counted in UTF-16 units and nothing is trimmed: 7 units fail, 8 pass, and blanks
// count. The message spells the number out, so it has to change together with kMinimumLength.
QString SuperAdminInvitePasswordPage::checkPassword(const QString &password) {
    return password.size() < kMinimumLength ? QStringLiteral("Use at least 8 characters.")
                                            : QString();
}

// The comparison is exact, including case and blanks. Two empty inputs match here; checkPassword()
// is what rejects them.
QString SuperAdminInvitePasswordPage::checkConfirmation(const QString &password,
                                                        const QString &confirmation) {
    return confirmation == password ? QString() : QStringLiteral("Passwords do not match.");
}

// Creates all three views up front and adds them to the stack, so sync() only switches between
// them and typed text survives a switch. Called once, from the constructor.
void SuperAdminInvitePasswordPage::build() {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 48, 24, 24);
    auto *row = new QHBoxLayout;
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("invitePasswordCard"));
    card->setMaximumWidth(520);
    card->setMinimumWidth(320);
    // The selector names the card, so its border and radius do not spread to the widgets inside
    // it.
    card->setStyleSheet(QStringLiteral("#invitePasswordCard{border:1px solid palette(mid);"
                                       "border-radius:16px;}"));
    row->addStretch();
    row->addWidget(card, 1);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();
    m_stack = new QStackedLayout(card);

    m_checkingView = core::loadingView(QStringLiteral("invitePasswordChecking"));
    m_stack->addWidget(m_checkingView);

    m_errorView = new QWidget;
    m_errorView->setObjectName(QStringLiteral("invitePasswordError"));
    auto *e = new QVBoxLayout(m_errorView);
    e->setContentsMargins(24, 24, 24, 24);
    auto *icon = new QLabel;
    icon->setPixmap(core::MaterialIcons::icon(QStringLiteral("link_off"), QColor(0xEF, 0x44, 0x44))
                        .pixmap(40, 40));
    e->addWidget(icon, 0, Qt::AlignHCenter);
    e->addWidget(membership_ui::styledLabel(QStringLiteral("Password setup unavailable"),
                                            QStringLiteral("font-size:18px;font-weight:700;")),
                 0, Qt::AlignHCenter);
    // Created empty; sync() fills it from m_error just before the error view is shown.
    m_errorMessage = membership_ui::styledLabel(QString(), QString(),
                                                QStringLiteral("invitePasswordErrorMessage"));
    e->addWidget(m_errorMessage);
    auto *back = new QPushButton(QStringLiteral("Return to login"));
    back->setObjectName(QStringLiteral("returnToLogin"));
    connect(back, &QPushButton::clicked, this, [this] { _goToLogin(); });
    e->addWidget(back);
    m_stack->addWidget(m_errorView);

    m_formView = new QWidget;
    m_formView->setObjectName(QStringLiteral("invitePasswordForm"));
    auto *f = new QVBoxLayout(m_formView);
    f->setContentsMargins(24, 24, 24, 24);
    f->setSpacing(10);
    auto *tile = new QLabel;
    tile->setPixmap(
        core::MaterialIcons::icon(QStringLiteral("lock_person"), QColor(0x7C, 0x3A, 0xED))
            .pixmap(32, 32));
    f->addWidget(tile);
    f->addWidget(membership_ui::styledLabel(QStringLiteral("Set your password"),
                                            QStringLiteral("font-size:20px;font-weight:700;")));
    f->addWidget(membership_ui::styledLabel(
        QStringLiteral("Your Super Admin invitation is confirmed. Create a secure password to "
                       "access the Kelmar platform."),
        QStringLiteral("color:#6B7280;")));
    m_password = passwordInput(QStringLiteral("newPasswordField"), QStringLiteral("New password"),
                               QStringLiteral("lock"));
    f->addWidget(m_password);
    m_passwordError = errorLabel(QStringLiteral("newPasswordFieldError"));
    f->addWidget(m_passwordError);
    m_confirmation =
        passwordInput(QStringLiteral("confirmPasswordField"), QStringLiteral("Confirm password"),
                      QStringLiteral("lock_reset"));
    // Return in the confirmation input saves as the button does. The input stays enabled during a
    // save, so the flag is tested here too.
    connect(m_confirmation, &QLineEdit::returnPressed, this, [this] {
        if (!m_saving)
            _savePassword();
    });
    f->addWidget(m_confirmation);
    m_confirmationError = errorLabel(QStringLiteral("confirmPasswordFieldError"));
    f->addWidget(m_confirmationError);
    m_save = new QPushButton(QStringLiteral("Save password and continue"));
    m_save->setObjectName(QStringLiteral("savePasswordButton"));
    m_save->setStyleSheet(QStringLiteral("QPushButton{background:#7C3AED;color:white;border:none;"
                                         "border-radius:10px;padding:12px;}"
                                         "QPushButton:disabled{background:#A78BFA;}"));
    connect(m_save, &QPushButton::clicked, this, [this] { _savePassword(); });
    f->addWidget(m_save);
    m_stack->addWidget(m_formView);
}

// Brings the widgets in line with the state fields and must be called after each change to them.
// Checking wins over an error, and an error over the form. Nothing here clears m_error once it is
// set, so the error view stays and its button to the login page is the way on.
void SuperAdminInvitePasswordPage::sync() {
    if (m_checking) {
        m_stack->setCurrentWidget(m_checkingView);
    } else if (m_error) {
        m_errorMessage->setText(*m_error);
        m_stack->setCurrentWidget(m_errorView);
    } else {
        m_stack->setCurrentWidget(m_formView);
    }
    m_save->setEnabled(!m_saving);
    BusySpinner::showInButton(m_save, m_saving, QStringLiteral("Save password and continue"));
}

// Decides whether the form may be shown. Without a token, a signed-in user with a staff row is
// required; each missing piece is thrown and ends in the catch below, which turns it into the
// error view.
QCoro::Task<> SuperAdminInvitePasswordPage::_verifyInviteSession() {
    QPointer<SuperAdminInvitePasswordPage> self(this);
    // With a token the form appears at once, without asking the backend. The token is left unspent
    // until the save, so opening the page and leaving it does not use it up.
    if (m_tokenHash) {
        m_checking = false;
        sync();
        m_password->setFocus();
        co_return;
    }
    try {
        if (!core::BackendClient::hasInstance())
            throw super_admin::SuperAdminStateError(kExpired);
        const std::optional<core::User> user = core::BackendClient::instance().auth().currentUser();
        if (!user)
            throw super_admin::SuperAdminStateError(kExpired);
        const std::optional<QString> row = co_await staffRowOf(user->id);
        if (!row)
            throw super_admin::SuperAdminStateError(kNotStaff);
        // The page may have been closed during the lookup. From here on it is reached through
        // `self`, never through `this`.
        if (!self)
            co_return;
        self->m_checking = false;
        self->sync();
        self->m_password->setFocus();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        self->m_checking = false;
        // The exception's own text is shown here, after withoutBadState(), so the user can tell
        // kExpired from kNotStaff.
        self->m_error = super_admin::withoutBadState(QString::fromUtf8(e.what()));
        self->sync();
    }
}

// Checks the inputs, then carries the save through to the first screen. If the page is closed
// midway, the remaining backend steps still run and only the updates of the page and the
// navigation are skipped.
QCoro::Task<> SuperAdminInvitePasswordPage::_savePassword() {
    if (m_saving)
        co_return;
    const QString password = m_password->text();
    const QString passwordError = checkPassword(password);
    const QString confirmationError = checkConfirmation(password, m_confirmation->text());
    // Both messages are rewritten on each attempt, so one that no longer applies disappears. With
    // "abc" and "abd" both show: too short, and no match.
    m_passwordError->setText(passwordError);
    m_passwordError->setVisible(!passwordError.isEmpty());
    m_confirmationError->setText(confirmationError);
    m_confirmationError->setVisible(!confirmationError.isEmpty());
    if (!passwordError.isEmpty() || !confirmationError.isEmpty())
        co_return;
    QPointer<SuperAdminInvitePasswordPage> self(this);
    // Set before the first wait, so that a second click or Return finds the flag and leaves at the
    // top.
    m_saving = true;
    sync();
    // Copied into the coroutine because the members vanish with the page, while the steps below
    // may resume after that.
    const std::optional<QString> tokenHash = m_tokenHash;
    const QString type = m_type;
    try {
        core::BackendClient &client = core::BackendClient::instance();
        // The token decides whose password this is, whoever was signed in before.
        if (tokenHash) {
            QCoro::Task<core::AuthResponse> verifying = client.auth().verifyOtp(*tokenHash, type);
            co_await verifying;
        }
        // Read after the token was verified, not before, so that the staff check and the updates
        // below use the session in force now.
        const std::optional<core::User> user = client.auth().currentUser();
        if (!user)
            throw super_admin::SuperAdminStateError(kSaveFailed);
        // The staff row is checked before the password is touched: an account without one is left
        // unchanged. This throw ends in the outer catch.
        const std::optional<QString> row = co_await staffRowOf(user->id);
        if (!row)
            throw super_admin::SuperAdminStateError(kNotStaff);
        core::UserAttributes change;
        change.password = password;
        QCoro::Task<core::User> updating = client.auth().updateUser(change);
        co_await updating;
        // Taken once, so both rows carry the same time.
        const QString now = nowTimestampText();
        // The inner try keeps a failed stamp from being reported as a failed save. If the first
        // update throws, the second is skipped as well and the flow goes on to the destination.
        try {
            const auto stamp = client.from(QStringLiteral("super_admins"))
                                   .update({{QStringLiteral("must_change_password"), false},
                                            {QStringLiteral("password_changed_at"), now}})
                                   .eq(QStringLiteral("auth_user_id"), user->id);
            co_await stamp.execute();
            const auto verified = client.from(QStringLiteral("users"))
                                      .update({{QStringLiteral("is_email_verified"), true},
                                               {QStringLiteral("updated_at"), now}})
                                      .eq(QStringLiteral("id"), user->id);
            co_await verified.execute();
        } catch (...) {
            // Only stamps: the password is set either way.
        }
        const core::ResolutionOptions options;
        QCoro::Task<core::AuthDestination> resolving =
            core::resolveAuthenticatedDestination(&client, options);
        const core::AuthDestination destination = co_await resolving;
        if (!self)
            co_return;
        // The flag is reset before the call because removing every route can take this page with
        // it; the co_return then avoids touching it again. Without a navigator the code falls
        // through to the end, which makes the form usable again.
        if (core::AppNavigator *nav = core::AppNavigator::of(self)) {
            self->m_saving = false;
            nav->pushAndRemoveUntil(core::buildAuthDestination(destination), {},
                                    core::removeEveryRoute());
            co_return;
        }
    } catch (...) {
        if (self)
            self->m_error = kSaveFailed;
    }
    // Reached after a failure, or when no navigator was found. sync() then shows the error view if
    // m_error was set, otherwise the form.
    if (self) {
        self->m_saving = false;
        self->sync();
    }
}

// Signs out before showing the login page, so that the session of the invitation does not carry
// over. Without a backend instance there is nothing to sign out of and the page changes at once.
QCoro::Task<> SuperAdminInvitePasswordPage::_goToLogin() {
    QPointer<SuperAdminInvitePasswordPage> self(this);
    if (core::BackendClient::hasInstance()) {
        QCoro::Task<> signingOut = core::BackendClient::instance().auth().signOut();
        co_await signingOut;
    }
    if (!self)
        co_return;
    if (core::AppNavigator *nav = core::AppNavigator::of(self))
        nav->pushAndRemoveUntil(new LoginPage, {}, core::removeEveryRoute());
}

} // namespace kelmar

// The e-mail and password sign-in screen of association users and platform staff. It never
// decides where a user belongs: after a sign-in it starts presence tracking, asks the
// first-screen resolution for the user's screen and replaces itself with it. A page opened
// over a stored session forwards at once. Refused credentials are handed once to the staff
// sign-in synchronisation, then tried again.
#pragma once

#include "core/navigation/app_navigator.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kelmar::auth {
class AuthTextField;
class ErrorBanner;
class LoadingButton;
} // namespace kelmar::auth

namespace kelmar {

// Back (the arrow, Escape, Alt+Left, the logo) leads to the page below, or to the landing page
// where the page took its place.
class LoginPage : public QWidget, public core::BackRequestHandler {
    Q_OBJECT
public:
    // Breakpoints in logical pixels: two panes from this window width on; the remember-me row
    // on one line from this form width on.
    static constexpr int twoPaneWidth = 768;
    static constexpr int oneLineRowWidth = 400;

    static inline const QString invalidCredentialsText =
        QStringLiteral("Invalid email or password. Please try again.");
    static inline const QString unconfirmedText =
        QStringLiteral("Please verify your email address before logging in. Check your inbox "
                       "for the confirmation link.");
    static inline const QString unavailableText =
        QStringLiteral("Secure sign-in is temporarily unavailable. Please try again in a moment.");
    static inline const QString failedText = QStringLiteral("Login failed. Please try again.");
    static inline const QString noCredentialStoreText =
        QStringLiteral("This computer has no credential store: you stay signed in only until "
                       "Kelmar is closed.");

    // Named time-outs, shortened by tests.
    static inline std::chrono::milliseconds signInTimeout{20000};
    static inline std::chrono::milliseconds existingSessionTimeout{12000};

    explicit LoginPage(QWidget *parent = nullptr);
    ~LoginPage() override;

    bool isLoading() const { return m_loading; }
    bool rememberMe() const { return m_rememberMe; }
    bool passwordHidden() const { return m_passwordHidden; }
    QString errorMessage() const { return m_error; }
    bool isTwoPane() const;
    bool isRememberRowOneLine() const { return m_rememberOneLine; }

    QCoro::Task<> _checkExistingSession();
    QCoro::Task<> _handleLogin();
    QCoro::Task<bool> _trySuperAdminAuthSyncAndLogin();
    QCoro::Task<> _completeAuthenticatedLogin();

    bool mayPop() override;
    bool backOnEscape() const override { return true; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildForm(QVBoxLayout *column);
    void sync();
    void placeRememberRow(bool oneLine);
    void setError(const QString &message);

    bool m_loading = false;
    bool m_rememberMe = false;
    bool m_passwordHidden = true;
    QString m_error;
    bool m_rememberOneLine = true;

    QWidget *m_branding = nullptr;
    QWidget *m_formHalf = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_narrowLogo = nullptr;
    auth::AuthTextField *m_email = nullptr;
    auth::AuthTextField *m_password = nullptr;
    QToolButton *m_eye = nullptr;
    auth::ErrorBanner *m_banner = nullptr;
    QCheckBox *m_remember = nullptr;
    QLabel *m_noCredentialStore = nullptr;
    QPushButton *m_forgot = nullptr;
    QHBoxLayout *m_linkRow = nullptr;
    QHBoxLayout *m_boxRow = nullptr;
    auth::LoadingButton *m_login = nullptr;
};

} // namespace kelmar

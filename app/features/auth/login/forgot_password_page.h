// Asks the backend to e-mail a link for setting a new password. Pushed by the sign-in page;
// every way out pops it, back to the sign-in page as it was. The link leads to the reset page
// of the platform's web site; nothing of what follows happens here.
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QStackedWidget;

namespace kelmar::auth {
class AuthTextField;
class ErrorBanner;
class LoadingButton;
} // namespace kelmar::auth

namespace kelmar {

class ForgotPasswordPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int twoPaneWidth = 768;
    static inline const QString failureText =
        QStringLiteral("Unable to process your request. Please try again later.");

    explicit ForgotPasswordPage(QWidget *parent = nullptr);
    ~ForgotPasswordPage() override;

    // The reset page of the configured web site ("/reset-password/").
    static QUrl resetRedirectUrl();

    bool isLoading() const { return m_loading; }
    bool emailSent() const { return m_emailSent; }
    QString errorMessage() const { return m_error; }
    bool isTwoPane() const;

    QCoro::Task<> _sendResetLink();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildFormView();
    QWidget *buildSuccessView();
    void sync();
    void backToLogin();

    bool m_loading = false;
    bool m_emailSent = false;
    QString m_error;
    QString m_sentTo;

    QWidget *m_branding = nullptr;
    QStackedWidget *m_views = nullptr;
    auth::AuthTextField *m_email = nullptr;
    auth::ErrorBanner *m_banner = nullptr;
    auth::LoadingButton *m_send = nullptr;
    QLabel *m_sentAddress = nullptr;
};

} // namespace kelmar

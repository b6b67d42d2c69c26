// The page on which an invited staff member (or one sent a new set-up mail) chooses a password.
// It reads the invitation from the launch address (`token_hash`, `type`): a present token is
// always verified first when the password is saved, so the password set is the token user's;
// without one it works with the staff member's current session. Then it clears the row's
// set-up flag and hands over to the first-screen resolution.
//
// Object names: "SuperAdminInvitePasswordPage", "invitePasswordChecking", "invitePasswordError"
// (with "invitePasswordErrorMessage" and "returnToLogin"), "invitePasswordForm" (with
// "newPasswordField", "confirmPasswordField", each "<name>Error", and "savePasswordButton").
#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;

namespace kelmar {

class SuperAdminInvitePasswordPage : public QWidget {
    Q_OBJECT
public:
    static const QString kExpired;    // "This invitation link has expired or is invalid."
    static const QString kNotStaff;   // "This invitation is not linked to a Super Admin account."
    static const QString kSaveFailed; // "Unable to set your password. Please try again or ..."
    static constexpr int kMinimumLength = 8;

    // Reads the invitation from `launchAddress` (the program's launch address by default).
    explicit SuperAdminInvitePasswordPage(QWidget *parent = nullptr);
    SuperAdminInvitePasswordPage(const QString &launchAddress, QWidget *parent);

    std::optional<QString> tokenHash() const { return m_tokenHash; }
    // "invite" or "recovery".
    QString tokenType() const { return m_type; }
    bool isChecking() const { return m_checking; }
    bool isSaving() const { return m_saving; }
    std::optional<QString> errorMessage() const { return m_error; }

    // The invitation's values of an address (exposed for tests).
    static std::optional<QString> tokenHashOf(const QString &address);
    static QString tokenTypeOf(const QString &address);
    // The checks of the two inputs, empty when valid.
    static QString checkPassword(const QString &password);
    static QString checkConfirmation(const QString &password, const QString &confirmation);

    QCoro::Task<> _verifyInviteSession();
    QCoro::Task<> _savePassword();
    QCoro::Task<> _goToLogin();

private:
    void build();
    void sync();

    std::optional<QString> m_tokenHash;
    QString m_type = QStringLiteral("invite");
    bool m_checking = true;
    bool m_saving = false;
    std::optional<QString> m_error;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_checkingView = nullptr;
    QWidget *m_errorView = nullptr;
    QWidget *m_formView = nullptr;
    QLabel *m_errorMessage = nullptr;
    QLineEdit *m_password = nullptr;
    QLineEdit *m_confirmation = nullptr;
    QLabel *m_passwordError = nullptr;
    QLabel *m_confirmationError = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace kelmar

// The three-step registration form: the association (step 1), its first administrator (step 2)
// and the terms (step 3). It holds every entered value, validates each step before the next
// opens, checks early whether the administrator's address is in use, and on "Create Account"
// creates the association with its free subscription, signs the administrator up and sends
// the visitor to the sign-in page.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QStackedWidget;

namespace kelmar::auth {
class AuthTextField;
class LoadingButton;
class ProgressRing;
} // namespace kelmar::auth

namespace kelmar {

class CountrySelector;
class PasswordField;
class RegistrationDropdownField;

class RegistrationForm : public QWidget {
    Q_OBJECT
public:
    static inline const QString alreadyRegisteredText =
        QStringLiteral("This email is already registered. Please sign in.");
    static inline const QString failedText =
        QStringLiteral("Registration failed. Please try again.");
    static inline const QString termsText = QStringLiteral("Please accept the Terms of Service");
    static inline const QString successText =
        QStringLiteral("Registration successful! Please check your email to confirm your account.");
    static constexpr std::chrono::milliseconds successDuration{5000};
    static constexpr std::chrono::milliseconds errorDuration{4000};

    explicit RegistrationForm(QWidget *parent = nullptr);
    ~RegistrationForm() override;

    int currentStep() const { return m_currentStep; }
    bool isSubmitting() const { return m_isSubmitting; }
    bool isCheckingEmail() const { return m_checkingEmail; }
    QString emailError() const { return m_emailError; }
    QString currencyCode() const { return m_currencyCode; }
    QString countryCode() const { return m_countryCode; }
    QString associationType() const { return m_associationType; }
    QString roleSlug() const { return m_roleSlug; }
    std::optional<int> establishedYear() const { return m_establishedYear; }
    bool termsAccepted() const { return m_termsAccepted; }

    // The choices the option dialogs and the pickers make (what their callbacks do).
    void chooseCountry(const QString &code);
    void chooseYear(int year);

    static bool _isValidEmail(const QString &text);
    QCoro::Task<bool> _checkEmailExists(QString email);
    QCoro::Task<> _continue();
    void _back();
    QCoro::Task<> _selectEstablishmentYear();
    QCoro::Task<> _handleSubmit();
    // The body of the association-registration call, from the values as they stand.
    QJsonObject registrationBody() const;
    QJsonObject signupNoticeBody(const QString &associationId) const;

    // Brings the breakpoints in line with the window's width.
    void relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildStep1();
    QWidget *buildStep2();
    QWidget *buildStep3();
    QWidget *_buildStep(int number, const QString &caption);
    QWidget *_buildSectionHeader(const QString &title);
    QWidget *_buildTermSection(const QString &number, const QString &title, const QString &body);
    QWidget *_buildFeatureList(const QStringList &lines);
    QCoro::Task<> onEmailEdited(QString text);
    QCoro::Task<> _notifyAssociationSignup(QJsonObject body);
    void _showSuccess();
    void _showError(const QString &message);
    void sync();

    int m_currentStep = 1;
    bool m_isSubmitting = false;
    bool m_checkingEmail = false;
    QString m_emailError;
    QString m_associationType;
    QString m_countryCode;
    QString m_currencyCode = QStringLiteral("USD");
    QString m_roleSlug = QStringLiteral("assoc_admin");
    std::optional<int> m_establishedYear;
    bool m_termsAccepted = false;

    QLabel *m_title = nullptr;
    QList<QWidget *> m_stepCircles;
    QStackedWidget *m_steps = nullptr;
    QBoxLayout *m_nameRow = nullptr;
    QBoxLayout *m_stateRow = nullptr;
    auth::AuthTextField *m_name = nullptr;
    auth::AuthTextField *m_year = nullptr;
    RegistrationDropdownField *m_type = nullptr;
    auth::AuthTextField *m_phone = nullptr;
    auth::AuthTextField *m_state = nullptr;
    CountrySelector *m_country = nullptr;
    RegistrationDropdownField *m_currency = nullptr;
    auth::AuthTextField *m_firstName = nullptr;
    auth::AuthTextField *m_lastName = nullptr;
    auth::AuthTextField *m_adminPhone = nullptr;
    auth::AuthTextField *m_email = nullptr;
    auth::ProgressRing *m_emailSpinner = nullptr;
    RegistrationDropdownField *m_role = nullptr;
    PasswordField *m_password = nullptr;
    PasswordField *m_confirm = nullptr;
    QCheckBox *m_terms = nullptr;
    auth::LoadingButton *m_create = nullptr;
};

} // namespace kelmar

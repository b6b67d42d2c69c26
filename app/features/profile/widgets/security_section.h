// The security section of the profile page: whether the account is verified, the verification
// form for an account that is not, and the password change, which shows the current password
// to the server as well as signing in with it first.
#pragma once

#include "features/profile/widgets/profile_section.h"

#include <QDate>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kelmar {
class CountryDropdown;
}

namespace kelmar::profile {

class SecuritySection final : public ProfileSection {
    Q_OBJECT
public:
    SecuritySection(ProfileMap profile, UpdateCallback onUpdate, QWidget *parent = nullptr);

    // The gender options: value and label, in the order shown. "Prefer not to say" is a choice
    // of its own, stored as null.
    struct GenderOption {
        QString value;
        QString label;
        QString icon;
    };
    static const QList<GenderOption> &genderOptions();
    // The icon of the option whose value is `gender`; the question mark when none is.
    static QString genderIcon(const std::optional<QString> &gender);
    // The label shown for a chosen gender value (none: not chosen yet).
    static QString genderLabel(const std::optional<QString> &gender);

    QCoro::Task<> _changePassword();
    QCoro::Task<> _saveProfileAndVerify();
    QCoro::Task<> _showGenderBottomSheet();
    QCoro::Task<> _selectDateOfBirth();

    // The verification form's values (tests and the form's own display).
    QString city() const;
    std::optional<QString> gender() const { return m_gender; }
    std::optional<QDate> dateOfBirth() const { return m_dateOfBirth; }
    void setCountry(const QString &code, const QString &name);
    void setGender(std::optional<QString> gender);
    void setDateOfBirth(std::optional<QDate> date);

protected:
    void profileChanged() override;

private:
    void _loadUserProfileData();
    void clearVerificationForm();
    void collapsePasswordForm();
    void sync();

    UpdateCallback m_onUpdate;
    bool m_expanded = false;
    bool m_formShown = false;
    bool m_running = false;
    bool m_saving = false;
    std::optional<QString> m_countryCode;
    std::optional<QString> m_countryName;
    std::optional<QString> m_gender;
    std::optional<QDate> m_dateOfBirth;

    QLabel *m_verifyIcon = nullptr;
    QLabel *m_verifyStatus = nullptr;
    QPushButton *m_verifyToggle = nullptr;
    QWidget *m_verificationForm = nullptr;
    CountryDropdown *m_country = nullptr;
    QLineEdit *m_city = nullptr;
    QLabel *m_genderValue = nullptr;
    QLabel *m_genderIcon = nullptr;
    QLabel *m_dateValue = nullptr;
    QPushButton *m_verifySubmit = nullptr;
    QLabel *m_expandArrow = nullptr;
    QWidget *m_passwordForm = nullptr;
    QLineEdit *m_fields[3] = {};
    QLabel *m_errors[3] = {};
    QPushButton *m_updatePassword = nullptr;
};

} // namespace kelmar::profile

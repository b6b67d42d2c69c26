// The signed-in staff member's own profile: the header (name, job title, role, and the edit form
// of the personal data), the account facts, the password change, the theme switch and the
// logout. Two columns from 900 logical pixels. The first load is veiled; a failed first load
// lifts the veil and offers "Retry". The page title gives way to the compact identity row as
// the body scrolls past 70 pixels.
//
// Object names: "SuperAdminProfilePage", "profileVeil", "profileLoadError" (with
// "profileRetry"), "profileName", "profileJobTitle", "profileRole", "editProfileButton",
// "editFirstName", "editLastName", "editPhone", "editJobTitle", "editDepartment",
// "saveProfileButton", "cancelEditButton", "info_<title>" (each fact's value label),
// "passwordChangedAt", "changePasswordToggle", "currentPasswordField", "newPasswordField",
// "confirmNewPasswordField" (each "<name>Error"), "changePasswordButton", "themeSwitch",
// "logoutButton", "logoutSheet" (with "logoutConfirm", "logoutCancel"), "profileTitle",
// "profileCompactRow", "profileAvatar" (pressing it replaces the picture).
#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QGraphicsBlurEffect;
class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPushButton;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace kelmar::super_admin {

class SuperAdminProfilePage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 900;
    static constexpr int kHeaderFadeMs = 280;

    explicit SuperAdminProfilePage(QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool isEditing() const { return m_editing; }
    bool isWide() const { return m_wide; }
    const QJsonObject &profile() const { return m_profile; }

    // "SA" for an empty name, one initial for one word, else the first two words' initials.
    static QString initialsOf(const QString &fullName);
    // The access label of the account facts.
    static QString accessLabel(const QJsonObject &profile);
    // day/month/year " at " hour:minute, without time-zone conversion; date only on request.
    static QString formatDateTime(const QJsonValue &value, bool dateOnly = false);
    // The checks of the password form in order; {field, message} of the first failure.
    struct PasswordCheck {
        int field = -1; // 0 current, 1 new, 2 confirmation; -1 none
        QString message;
    };
    static PasswordCheck checkPasswordForm(const QString &current, const QString &next,
                                           const QString &confirmation);
    // The title's and the compact row's opacity for a scroll offset.
    static QPair<qreal, qreal> appBarOpacities(qreal offset);

    QCoro::Task<> _openingLoad();
    QCoro::Task<> _loadUserData();
    QCoro::Task<> _saveChanges();
    QCoro::Task<> _changePassword();
    QCoro::Task<> _logout();
    // The logout sheet's "Logout": signs out with the sheet showing it, then closes it.
    QCoro::Task<> _signOut(QPointer<QWidget> sheet);
    QCoro::Task<> _updateProfileImage();
    bool isUploading() const { return m_uploading; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyState();
    void rebuild();
    QWidget *buildHeader();
    QWidget *buildInfoCard();
    QWidget *buildSecurity();
    QWidget *buildPreferences();
    QWidget *buildActions();
    void onScroll(int offset);
    // The veil's blur and tint at `reveal` (0 veiled to 1 clear); hidden once not loading.
    void syncVeil(qreal reveal);

    QJsonObject m_profile;
    bool m_loading = true;
    bool m_editing = false;
    // The mode the header was last built in; a change of it fades the new mode in.
    std::optional<bool> m_headerShown;
    bool m_saving = false;
    bool m_changing = false;
    bool m_passwordOpen = false;
    bool m_loggingOut = false;
    bool m_uploading = false;
    QNetworkAccessManager *m_network;
    bool m_wide = false;
    QString m_loadError;
    QScrollArea *m_scroll;
    QWidget *m_veil;
    QGraphicsBlurEffect *m_blur;
    QVariantAnimation *m_reveal;
    QLabel *m_title;
    QWidget *m_compactRow;
    QLabel *m_compactName;
    QLineEdit *m_fields[5] = {};
    QLineEdit *m_passwords[3] = {};
    QLabel *m_passwordErrors[3] = {};
};

} // namespace kelmar::super_admin

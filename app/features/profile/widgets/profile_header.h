// The first section of the profile page: avatar, name, role and verification badge, and the
// editing of the personal data. The avatar is shrunk, uploaded to bucket `avatars` under the
// user's own folder and stored in `avatar_url`; the page owns the profile and the edit mode.
#pragma once

#include "features/profile/widgets/profile_section.h"

#include <QDateTime>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QNetworkAccessManager;
class QPushButton;

namespace kelmar {
class BusySpinner;
class CountrySelector;
} // namespace kelmar

namespace kelmar::profile {

class ModeCrossFade;

class ProfileHeader final : public ProfileSection {
    Q_OBJECT
public:
    ProfileHeader(ProfileMap profile, bool isEditing, std::function<void()> onToggleEdit,
                  UpdateCallback onUpdate, QWidget *parent = nullptr);

    void setEditing(bool editing);
    QString avatarUrl() const { return m_avatarUrl; }

    // The avatar's object key at `when` for `userId`.
    static QString avatarKey(const QString &userId, const QDateTime &when);

    QCoro::Task<> _saveChanges();
    QCoro::Task<> _updateProfileImage();
    void _cancelEditing();

protected:
    void profileChanged() override;
    void themeChanged() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillFromProfile();
    void sync();
    void showAvatar();

    bool m_editing;
    std::function<void()> m_onToggleEdit;
    UpdateCallback m_onUpdate;
    QString m_avatarUrl;
    bool m_uploading = false;
    bool m_saving = false;
    std::optional<QString> m_selectedCountryCode;
    std::optional<QString> m_selectedCountry;

    ModeCrossFade *m_modes = nullptr;
    QLabel *m_avatar = nullptr;
    QLabel *m_cameraBadge = nullptr;
    BusySpinner *m_avatarSpinner = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_role = nullptr;
    QLabel *m_badge = nullptr;
    QLineEdit *m_firstNameController = nullptr;
    QLineEdit *m_lastNameController = nullptr;
    QLineEdit *m_phoneController = nullptr;
    QLineEdit *m_cityController = nullptr;
    CountrySelector *m_country = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_save = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    QString m_shownAvatar;
};

} // namespace kelmar::profile

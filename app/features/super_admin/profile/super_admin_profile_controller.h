// The signed-in staff member's own super_admins row, kept for the process so that the profile
// page shows it at once when opened again, and the writes the profile makes to that row. The
// state remembers whose row it holds: for another signed-in user it counts as not loaded.
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar::super_admin {

struct SuperAdminProfileState {
    QJsonObject profile;
    bool isLoaded = false;
    QString userId; // whose row; empty without a session
};

// The five edit fields of the profile form, as typed.
struct SuperAdminProfileEdit {
    QString firstName;
    QString lastName;
    QString phone;
    QString jobTitle;
    QString department;
};

class SuperAdminProfileController final : public QObject {
    Q_OBJECT
public:
    static SuperAdminProfileController &instance();

    // The state for the signed-in user (not loaded when it holds another user's row).
    SuperAdminProfileState state() const;

    QCoro::Task<> ensureLoaded();
    QCoro::Task<> refreshInBackground();
    QCoro::Task<> refreshManually();

    // The update of the own row: names trimmed, display name joined, cleared fields null.
    static QJsonObject updateValues(const SuperAdminProfileEdit &edit);
    // Writes the edit to the own row; nothing without a session.
    static QCoro::Task<> updateProfile(SuperAdminProfileEdit edit);
    // The key of a new picture: avatars/super_admin/<login id>/<milliseconds>.jpg.
    static QString avatarKey(const QString &userId, qint64 epochMs);
    // Stores the JPEG as a new object and points avatar_url at it; the new address, or none
    // without a session.
    static QCoro::Task<std::optional<QString>> replaceAvatar(QByteArray jpeg);
    // password_changed_at of the own row becomes now.
    static QCoro::Task<> stampPasswordChange();

signals:
    void changed();

private:
    QCoro::Task<> _fetchProfile();
    SuperAdminProfileState m_state;
};

} // namespace kelmar::super_admin

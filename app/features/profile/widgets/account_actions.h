// The last block of the profile page: logout, and the deletion of the signed-in user's account.
// The last active administrator of an association first appoints other members; the deletion
// itself is one call of the server, which checks the caller and deletes the account's join
// requests, mail log and avatars with it.
#pragma once

#include "features/profile/services/profile_member_service.h"

#include <QFrame>
#include <QPointer>

class QPushButton;

namespace kelmar::profile {

class AccountActions final : public QFrame {
    Q_OBJECT
public:
    explicit AccountActions(QWidget *parent = nullptr);

    bool isLoggingOut() const { return m_loggingOut; }
    bool isDeleting() const { return m_deleting; }
    void restyle();

    QCoro::Task<> _logout();
    QCoro::Task<> _showDeleteAccountConfirmation();
    QCoro::Task<> _showAdminAppointmentFlow(QString associationId);
    QCoro::Task<> _showDeleteConfirmationDialog();
    QCoro::Task<> _deleteAccount();

private:
    QCoro::Task<> _logActivity(QString action, QString associationId, QString description,
                               QString entityName, QString iconType, QString severity,
                               QString userId, QString userName);
    QCoro::Task<QString> _getCurrentUserName();
    void sync();

    ProfileMemberService m_service;
    bool m_loggingOut = false;
    bool m_deleting = false;
    QPushButton *m_logoutButton = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QPointer<QWidget> m_logoutSheet;
};

} // namespace kelmar::profile

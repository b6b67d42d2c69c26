// The account operations of the profile pages that other features share: the administrator
// hand-over before the last administrator leaves (the count, the candidates, the appointments)
// and deleting a login account through the server, which checks the caller and removes the
// address's join requests and mail log with it.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace kelmar {
namespace core {
class BackendClient;
}

namespace profile {

class ProfileMemberService {
public:
    // Over `client`, else the process-wide backend client.
    explicit ProfileMemberService(core::BackendClient *client = nullptr);

    // The number of active members of the association whose role_slug is exactly
    // "assoc_admin"; 0 after a failure, printed as "Error getting admin count: ".
    QCoro::Task<int> getAdminCount(QString associationId);

    // The association's active members (id, first_name, last_name, email, role_slug), by
    // first name from Z to A, those without one last; empty after a failure, printed as
    // "Error fetching members: ".
    QCoro::Task<QList<QJsonObject>> fetchAssociationMembers(QString associationId);

    // Makes each member of `userIds` an administrator of the association, one after another in
    // the given order. The first failure is printed as "Error appointing admins: " and passed
    // on; the appointments made before it stay.
    QCoro::Task<> appointAdmins(QString associationId, QStringList userIds);

    // Has the server delete the login account `userId` (the users row goes with it). `email` is
    // the account's address; the server removes its join requests and mail log rows itself,
    // after its checks. Completes only when the account is gone; a failure is printed as
    // "Error deleting user: " and passed on.
    QCoro::Task<> deleteUserAccount(QString userId, QString email);

private:
    core::BackendClient *m_client;
};

} // namespace profile
} // namespace kelmar

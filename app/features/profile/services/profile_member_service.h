// The account operations of the profile pages that other features share: deleting a login
// account through the server, which checks the caller and removes the address's join requests
// and mail log with it.
#pragma once

#include <QString>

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

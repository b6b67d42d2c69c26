// The community's backend access that other features use: whether direct chat with a member is
// allowed, and the signed-in user's block of a member. Holds only the backend client.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace kelmar {
namespace core {
class BackendClient;
}

namespace community {

class CommunityService {
public:
    // Over `client`, else the process-wide one.
    explicit CommunityService(core::BackendClient *client = nullptr);

    // The signed-in user's id; empty when nobody is signed in.
    QString currentUserId() const;
    // Whether the signed-in user may send direct messages to `targetUserId`. Throws on failure.
    QCoro::Task<bool> chatAllowed(QString targetUserId) const;
    // Blocks (true) or unblocks the member. Throws on failure.
    QCoro::Task<bool> setBlock(QString targetUserId, bool blocked) const;

private:
    core::BackendClient *m_client;
};

} // namespace community
} // namespace kelmar

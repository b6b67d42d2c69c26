// Lists the active members of the signed-in user's association for the member list and the
// chat's member picker. It never fails: a failure is printed and gives an empty list, so callers
// cannot tell it from an association without active members.
#pragma once

#include "features/members/models/member_model.h"

#include <QList>

#include <qcoro/qcorotask.h>

namespace kelmar {
namespace core {
class BackendClient;
}

namespace members {

class MemberService {
public:
    // Over `client` (its creator's backend client), else the process-wide one.
    explicit MemberService(core::BackendClient *client = nullptr);

    // Active members (the signed-in user included), by first name from Z to A, those without a
    // first name last.
    QCoro::Task<QList<MemberModel>> fetchMembers() const;

private:
    QCoro::Task<QList<MemberModel>> fetchMembersOrThrow() const;

    core::BackendClient *m_client;
};

} // namespace members
} // namespace kelmar

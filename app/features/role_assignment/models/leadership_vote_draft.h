// The election draft the leadership screens hand to the vote builder: a leadership election for
// one role with the given members as candidates, in their order. Building it stores nothing.
#pragma once

#include "features/role_assignment/models/leadership_records.h"
#include "features/voting/models/vote_draft.h"

namespace kelmar::role_assignment {

// `timezone` is the association's zone ("Africa/Lagos" when blank); start and end are now plus 4
// and plus 72 hours as that zone's clock reads them.
voting::VoteDraft buildLeadershipVoteDraft(const QString &associationName,
                                           const QList<LeadershipMemberRecord> &candidates,
                                           LeadershipRole targetRole,
                                           const QString &timezone = QString());

} // namespace kelmar::role_assignment

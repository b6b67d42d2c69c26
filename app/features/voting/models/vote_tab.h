// The tabs of the voting hub, never stored.
#pragma once

#include <QString>

namespace kelmar::voting {

enum class VoteTab { all, polls, votes, elections, drafts, active, scheduled, closed, archived };

QString voteTabLabel(VoteTab tab);

} // namespace kelmar::voting

// The tabs of the voting hub.
#pragma once

namespace kelmar::voting {

enum class VoteTab { all, active, upcoming, closed };

} // namespace kelmar::voting

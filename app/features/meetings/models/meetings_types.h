// The roles, tabs and modes the meetings pages open with.
#pragma once

namespace kelmar::meetings {

enum class MeetingsRole { assocAdmin, treasurer, secretary, member };
enum class MeetingsTab { upcoming, past, drafts, calendar };
enum class MyRsvpPageMode { responded, pending };

} // namespace kelmar::meetings

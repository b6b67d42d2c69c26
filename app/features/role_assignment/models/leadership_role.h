// The leadership roles a member can be reviewed for and assigned.
#pragma once

namespace kelmar::role_assignment {

enum class LeadershipRole { president, vicePresident, secretary, treasurer };

} // namespace kelmar::role_assignment

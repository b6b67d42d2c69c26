// The page kit under the names the voting screens use: the meetings page frame, hero card,
// statistic tile and empty panel, and the billing loading panel, each unchanged.
#pragma once

#include "features/billing/widgets/billing_loading_state.h"
#include "features/shared/widgets/empty_meetings_state.h"
#include "features/shared/widgets/meeting_hero_card.h"
#include "features/shared/widgets/meeting_stat_card.h"
#include "features/shared/widgets/meetings_shell.h"

namespace kelmar::voting {

using VotingShell = MeetingsShell;
using VotingHeroCard = MeetingHeroCard;
using VotingStatCard = MeetingStatCard;
using VotingEmptyState = EmptyMeetingsState;
using VotingLoadingState = BillingLoadingState;

} // namespace kelmar::voting

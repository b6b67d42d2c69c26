// The member's home cards that are not built yet. Each stands in under its own name and shows its
// title; the reporting ones report after their first frame.
#pragma once

#include "features/member/widgets/my_events.h"
#include "features/member/widgets/summary_cards.h"
#include "features/shared/widgets/placeholder_card.h"

namespace kelmar::member {} // namespace kelmar::member

// The secretary's home cards that are not built yet. Each stands in under its own name and shows
// its title; the reporting ones report after their first frame.
#pragma once

#include "features/secretary/widgets/activity_log.h"
#include "features/secretary/widgets/meeting_management.h"
#include "features/secretary/widgets/overview_cards.h"
#include "features/shared/widgets/placeholder_card.h"

namespace kelmar::secretary {} // namespace kelmar::secretary

// The administrator's home cards.
#pragma once

#include "features/assoc_admin/widgets/financial_summary.h"
#include "features/assoc_admin/widgets/membership_overview.h"
#include "features/assoc_admin/widgets/recent_activities.h"
#include "features/assoc_admin/widgets/recent_meetings.h"
#include "features/assoc_admin/widgets/summary_cards.h"
#include "features/assoc_admin/widgets/task_list.h"

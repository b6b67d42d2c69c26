// The treasurer's home cards.
#pragma once

#include "features/treasurer/widgets/cash_flow_chart.h"
#include "features/treasurer/widgets/financial_cards.h"
#include "features/treasurer/widgets/recent_transactions.h"

#include "features/expenses/models/financial_governance_types.h"

namespace kelmar::expenses {

FinancialGovernanceStatus FinancialGovernanceStatusX::fromValue(const QString &value) {
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("queried"))
        return FinancialGovernanceStatus::queried;
    if (v == QLatin1String("approved"))
        return FinancialGovernanceStatus::approved;
    if (v == QLatin1String("rejected"))
        return FinancialGovernanceStatus::rejected;
    if (v == QLatin1String("cancelled"))
        return FinancialGovernanceStatus::cancelled;
    return FinancialGovernanceStatus::pending;
}

} // namespace kelmar::expenses

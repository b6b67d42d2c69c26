// The kinds and review states of the association's offline income and expense records.
#pragma once

#include <QString>

namespace kelmar::expenses {

enum class FinancialGovernanceRecordType { expense, offlinePayment };
enum class FinancialGovernanceStatus { pending, queried, approved, rejected, cancelled };

struct FinancialGovernanceStatusX {
    // Trimmed and lower-cased; any unknown text, the empty one included, is pending.
    static FinancialGovernanceStatus fromValue(const QString &value);
};

} // namespace kelmar::expenses

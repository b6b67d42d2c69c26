#pragma once
// The one definition of an invoice the member still owes, shared by the finance pages' figures
// and the dashboard's "Pay Dues" badge: unpaid, overdue, and rejected (a refused proof leaves the
// invoice owed).
#include <QString>
#include <QStringList>

namespace kelmar::core {

inline QStringList owedInvoiceStatuses() {
    return {QStringLiteral("unpaid"), QStringLiteral("overdue"), QStringLiteral("rejected")};
}

inline bool isOwedInvoiceStatus(const QString &status) {
    return owedInvoiceStatuses().contains(status);
}

} // namespace kelmar::core

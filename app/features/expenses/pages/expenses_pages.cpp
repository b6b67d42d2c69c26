#include "features/expenses/pages/expenses_pages.h"

namespace kelmar::expenses {

ExpensesCenterPage::ExpensesCenterPage(int initialTab, QWidget *parent)
    : ComingSoonPage(QStringLiteral("Expenses"), parent)
    , m_initialTab(initialTab) {
    setObjectName(QStringLiteral("ExpensesCenterPage"));
}

CreateExpensePage::CreateExpensePage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Add Expense"), parent) {
    setObjectName(QStringLiteral("CreateExpensePage"));
}

RecordOfflinePaymentPage::RecordOfflinePaymentPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Record Payment"), parent) {
    setObjectName(QStringLiteral("RecordOfflinePaymentPage"));
}

} // namespace kelmar::expenses

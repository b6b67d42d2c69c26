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

ExpenseReviewCenterPage::ExpenseReviewCenterPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Expense Review"), parent) {
    setObjectName(QStringLiteral("ExpenseReviewCenterPage"));
}

ExpenseDetailsPage::ExpenseDetailsPage(QString recordId, FinancialGovernanceRecordType type,
                                       QWidget *parent)
    : ComingSoonPage(type == FinancialGovernanceRecordType::expense
                         ? QStringLiteral("Expense Details")
                         : QStringLiteral("Income Details"),
                     parent)
    , m_recordId(std::move(recordId))
    , m_type(type) {
    setObjectName(QStringLiteral("ExpenseDetailsPage"));
}

} // namespace kelmar::expenses

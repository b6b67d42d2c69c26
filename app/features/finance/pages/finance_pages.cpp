#include "features/finance/pages/finance_pages.h"

namespace kelmar::finance {

FinanceCenterPage::FinanceCenterPage(int initialTab, QWidget *parent)
    : ComingSoonPage(QStringLiteral("Finance Center"), parent)
    , m_initialTab(initialTab) {
    setObjectName(QStringLiteral("FinanceCenterPage"));
}

MemberFinancePage::MemberFinancePage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("My Dues & Payments"), parent) {
    setObjectName(QStringLiteral("MemberFinancePage"));
}

FinanceRecentTransactionsPage::FinanceRecentTransactionsPage(QWidget *parent)
    : ComingSoonPage(QStringLiteral("Recent Transactions"), parent) {
    setObjectName(QStringLiteral("FinanceRecentTransactionsPage"));
}

} // namespace kelmar::finance

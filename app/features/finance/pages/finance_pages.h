// The finance pages the dashboards open. They stand in under their own names, built with exactly
// the arguments the callers give, and show their title over the "Coming Soon" card until the
// feature is built.
#pragma once

#include "features/shared/widgets/coming_soon_card.h"

namespace kelmar::finance {

class FinanceCenterPage final : public ComingSoonPage {
    Q_OBJECT
public:
    FinanceCenterPage(int initialTab, QWidget *parent = nullptr);
    int initialTab() const { return m_initialTab; }

private:
    int m_initialTab;
};

class MemberFinancePage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit MemberFinancePage(QWidget *parent = nullptr);
};

class FinanceRecentTransactionsPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit FinanceRecentTransactionsPage(QWidget *parent = nullptr);
};

} // namespace kelmar::finance

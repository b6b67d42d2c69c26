// The expense and offline income pages. They stand in under their own names, built with exactly the
// arguments the callers give, and show their title over the "Coming Soon" card until the feature is
// built.
#pragma once

#include "features/shared/widgets/coming_soon_card.h"

namespace kelmar::expenses {

class ExpensesCenterPage final : public ComingSoonPage {
    Q_OBJECT
public:
    ExpensesCenterPage(int initialTab, QWidget *parent = nullptr);
    int initialTab() const { return m_initialTab; }

private:
    int m_initialTab;
};

class CreateExpensePage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit CreateExpensePage(QWidget *parent = nullptr);
};

class RecordOfflinePaymentPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit RecordOfflinePaymentPage(QWidget *parent = nullptr);
};

} // namespace kelmar::expenses

// The expense and offline income pages. They stand in under their own names, built with exactly the
// arguments the callers give, and show their title over the "Coming Soon" card until the feature is
// built.
#pragma once

#include "features/expenses/models/financial_governance_types.h"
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

class ExpenseReviewCenterPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit ExpenseReviewCenterPage(QWidget *parent = nullptr);
};

class ExpenseDetailsPage final : public ComingSoonPage {
    Q_OBJECT
public:
    ExpenseDetailsPage(QString recordId, FinancialGovernanceRecordType type,
                       QWidget *parent = nullptr);
    QString recordId() const { return m_recordId; }
    FinancialGovernanceRecordType recordType() const { return m_type; }

private:
    QString m_recordId;
    FinancialGovernanceRecordType m_type;
};

} // namespace kelmar::expenses

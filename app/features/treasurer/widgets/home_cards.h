// The treasurer's home cards that are not built yet. Each stands in under its own name and shows
// its title; the reporting ones report after their first frame.
#pragma once

#include "features/shared/widgets/placeholder_card.h"

namespace kelmar::treasurer {

class FinancialCards final : public PlaceholderCard {
    Q_OBJECT
public:
    explicit FinancialCards(std::function<void()> onInitialLoadComplete, QWidget *parent = nullptr)
        : PlaceholderCard(QStringLiteral("FinancialCards"), QStringLiteral("Financial Overview"),
                          std::move(onInitialLoadComplete), parent) {}
};

class CashFlowChart final : public PlaceholderCard {
    Q_OBJECT
public:
    explicit CashFlowChart(QWidget *parent = nullptr)
        : PlaceholderCard(QStringLiteral("CashFlowChart"), QStringLiteral("Cash Flow"), {},
                          parent) {}
};

class RecentTransactions final : public PlaceholderCard {
    Q_OBJECT
public:
    explicit RecentTransactions(QWidget *parent = nullptr)
        : PlaceholderCard(QStringLiteral("RecentTransactions"),
                          QStringLiteral("Recent Transactions"), {}, parent) {}
};

} // namespace kelmar::treasurer

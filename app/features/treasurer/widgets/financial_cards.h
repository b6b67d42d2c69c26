// The treasurer's five money tiles (Total Balance, Monthly Income, Total Expenses, Pending
// Payments, Overdue Dues) with the live-meeting card in the sixth place: three a row, or two
// below 768 px. The card loads once, from seven reads run together; a read that fails leaves
// only the figures it feeds unknown ("--"), and the card reports ready after the next frame
// whatever the outcome.
//
// Object names used by tests: "financialTile_<n>" (1 to 5), each with "financialValue" (a
// label) or "financialValueLoading" (the loading bar).
#pragma once

#include "features/dashboards/card_first_load.h"

#include <QDateTime>
#include <QJsonArray>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QGridLayout;

namespace kelmar {
namespace core {
class BackendClient;
}

namespace treasurer {

struct TreasurerSummaryData {
    QString currency = QStringLiteral("USD");
    std::optional<double> totalBalance, monthlyIncome, totalExpenses, pendingPayments, overdueDues;
    // What the association paid for its plan (in the plan's currency); read, not shown.
    std::optional<double> subscriptionSpend;
};

// The rows of one load; a read that failed is absent.
struct TreasurerSummaryReads {
    std::optional<QJsonArray> approvedPayments, pendingPayments, approvedOffline, approvedExpenses,
        overdueInvoices, subscriptionEvents;
    // This month's posted ledger rows: the monthly income is the cash-flow chart's income of
    // the month, from the same rows.
    std::optional<QJsonArray> ledgerThisMonth;
};

TreasurerSummaryData computeTreasurerSummary(const QString &currency,
                                             const TreasurerSummaryReads &reads,
                                             const QDateTime &now);

class FinancialCards final : public QWidget {
    Q_OBJECT
public:
    explicit FinancialCards(std::function<void()> onInitialLoadComplete,
                            core::BackendClient *client = nullptr, QWidget *parent = nullptr);

    const std::optional<TreasurerSummaryData> &summary() const { return _summary; }
    bool showValueLoading() const { return _showValueLoading; }
    // The value text of tile `n` (1 to 5), as drawn.
    QString valueText(int n) const;

    QCoro::Task<> _loadSummary();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    core::BackendClient &backend() const;

    dashboards::FirstLoadReport m_report;
    core::BackendClient *m_client;
    std::optional<TreasurerSummaryData> _summary;
    bool _showValueLoading = true;
    QGridLayout *m_grid = nullptr;
    bool m_compact = false;
};

} // namespace treasurer
} // namespace kelmar

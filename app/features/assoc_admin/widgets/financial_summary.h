// The administrator's "Financial Summary": the association's approved income and expenses from
// the posted rows of the finance ledger, as all-time totals, the net position with the share of
// income that expenses absorb, a five-month chart and the change of the monthly net. It reloads
// on every ledger change of the association. A figure the card could not read shows "--" until
// a load has given it; a failed reload keeps the last figures.
//
// Object names used by tests: "financeSummaryLoading" (the ring of the first load),
// "financeIncomeValue", "financeExpenseValue", "financeNetValue", "financeRatioCaption",
// "flowChart", "flowTrendText".
#pragma once

#include "features/dashboards/ledger_flow.h"

#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace kelmar {
namespace core {
class BackendClient;
class RealtimeChannel;
} // namespace core
namespace dashboards {
class FlowChart;
}

namespace assoc_admin {

struct FinancialSummaryData {
    QString currency = QStringLiteral("USD");
    std::optional<dashboards::FlowTotals> totals;       // none when they could not be read
    std::optional<QList<dashboards::FlowPoint>> points; // five months, oldest first

    double net() const { return totals ? totals->income - totals->expense : 0; }
    // Expenses as a percentage of income; 0 without income.
    double expenseRatio() const;
    double trendPercent() const { return points ? dashboards::netTrendPercent(*points) : 0; }
};

// One load's figures from the all-time rows and the five months' rows (absent: the read failed).
FinancialSummaryData summarizeLedger(const QString &currency,
                                     const std::optional<QJsonArray> &allRows,
                                     const std::optional<QJsonArray> &windowRows,
                                     const QList<QDateTime> &months);
// A reload keeps what it could not read again.
FinancialSummaryData mergeLedgerSummary(const FinancialSummaryData &previous,
                                        const FinancialSummaryData &next);

class FinancialSummary final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMonths = 5;
    static constexpr std::chrono::milliseconds kPulse{2200};

    explicit FinancialSummary(core::BackendClient *client = nullptr, QWidget *parent = nullptr);
    ~FinancialSummary() override;

    bool isLoading() const { return _isLoading; }
    const std::optional<FinancialSummaryData> &summary() const { return _summary; }
    std::optional<QString> associationId() const { return m_associationId; }
    bool isSubscribed() const { return !_ledgerChannel.isNull(); }
    // The shown text of a figure: "income", "expense", "net".
    QString valueText(const QString &figure) const;

    QCoro::Task<> _loadSummary();

private:
    void _subscribeToLedger(const QString &associationId);
    void render();
    core::BackendClient &backend() const;

    core::BackendClient *m_client;
    std::optional<FinancialSummaryData> _summary;
    bool _isLoading = true;
    std::optional<QString> m_associationId;
    QPointer<core::RealtimeChannel> _ledgerChannel;
    QVBoxLayout *m_body = nullptr;
    QVBoxLayout *m_headerSlot = nullptr;
    dashboards::FlowChart *m_chart = nullptr;
};

} // namespace assoc_admin
} // namespace kelmar

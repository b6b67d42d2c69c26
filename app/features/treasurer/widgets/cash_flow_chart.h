// The treasurer's "Cash Flow": seven months of approved income and expenses from the posted
// rows of the finance ledger (only amounts above zero count), the seven months' income, expenses
// and net as three pills and a badge with the change of the monthly net. It reloads on every
// ledger change of the association. Until a load has given them the pills show "--"; a failed
// reload keeps the last figures.
//
// Object names used by tests: "cashFlowLoading" (the ring of the first load), "cashFlowPill"
// (with "cashFlowPillAmount"), "cashFlowSubtitle", "flowChart", "flowTrendText".
#pragma once

#include "features/dashboards/ledger_flow.h"

#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

class QHBoxLayout;
class QLabel;
class QStackedLayout;

namespace kelmar {
namespace core {
class BackendClient;
class RealtimeChannel;
} // namespace core
namespace dashboards {
class FlowChart;
}

namespace treasurer {

struct CashFlowData {
    QString currency = QStringLiteral("USD");
    QList<dashboards::FlowPoint> points; // seven months, oldest first

    double totalIncome() const;
    double totalExpense() const;
    double net() const { return totalIncome() - totalExpense(); }
    double trendPercent() const { return dashboards::netTrendPercent(points); }
};

CashFlowData summarizeCashFlow(const QString &currency, const QJsonArray &windowRows,
                               const QList<QDateTime> &months);

class CashFlowChart final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMonths = 7;
    static constexpr int kCompactBelow = 520;
    static constexpr std::chrono::milliseconds kPulse{2400};

    explicit CashFlowChart(core::BackendClient *client = nullptr, QWidget *parent = nullptr);
    ~CashFlowChart() override;

    bool isLoading() const { return _isLoading; }
    const std::optional<CashFlowData> &data() const { return _data; }
    bool isSubscribed() const { return !_ledgerChannel.isNull(); }
    // The amount text of pill "Income", "Expenses" or "Net", as drawn.
    QString pillText(const QString &label) const;

    QCoro::Task<> _loadCashFlow();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _subscribeToLedger(const QString &associationId);
    void render();
    void _buildMetricStrip();
    core::BackendClient &backend() const;

    core::BackendClient *m_client;
    std::optional<CashFlowData> _data;
    bool _isLoading = true;
    QPointer<core::RealtimeChannel> _ledgerChannel;
    QLabel *m_subtitle = nullptr;
    QHBoxLayout *m_badgeSlot = nullptr;
    QHBoxLayout *m_pills = nullptr;
    QStackedLayout *m_area = nullptr;
    dashboards::FlowChart *m_chart = nullptr;
    bool m_compact = false;
};

} // namespace treasurer
} // namespace kelmar

// The console's platform finance page in one of three read-only views, fixed at construction:
// the transaction ledger (search and record-type filter, 120 rows at most), subscription revenue
// by plan in USD, and approved payment flow per currency with payout readiness.
//
// Object names: "PlatformFinanceOperationsPage", "financeLoading", "financeRetry",
// "refreshFinance", "financeIntro", "financeMetric_<label>" (with "metricValue"),
// "ledgerSearch", "ledgerKind", "ledgerRow" (with "ledgerTitle", "ledgerDetail",
// "ledgerAmount", "ledgerDate"), "revenuePlanRow" (property "planId", "revenueValue",
// "revenueBar"), "currencyRow" (property "currency", "amount_<label>"), "financeEmpty".
#pragma once

#include "core/providers/subscription.h"
#include "features/super_admin/platform_finance/platform_finance_models.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QComboBox;
class QLineEdit;

namespace kelmar {
class PullToRefresh;
}

namespace kelmar::super_admin {

enum class PlatformFinanceView { transactions, revenue, finance };

class PlatformFinanceOperationsPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLedgerRows = 120;

    explicit PlatformFinanceOperationsPage(PlatformFinanceView view, QWidget *parent = nullptr);

    PlatformFinanceView view() const { return m_view; }
    static QString title(PlatformFinanceView view);

    // "$1,234.50"; the code's symbol (else the code and a space) with two decimals.
    static QString usd(double value);
    static QString money(const QString &code, qint64 cents);
    static QString symbol(const QString &code);
    // "d MMM, HH:mm" in English month names and local time; "—" without a date.
    static QString dateText(const std::optional<QDateTime> &value);
    // The first 120 items of `kind` ("all" for every kind) whose association name, title or
    // stored status holds the trimmed query, without regard to case.
    static QList<PlatformLedgerItem> filteredLedger(const QList<PlatformLedgerItem> &ledger,
                                                    const QString &query, const QString &kind);

    void setKind(const QString &kind);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The side insets and the ledger controls follow the width.
    int layoutBand() const;
    void sync();
    QWidget *buildView(const PlatformFinanceSnapshot &snapshot);
    void syncLedger();

    PlatformFinanceView m_view;
    int m_band = -1;
    QString m_kind = QStringLiteral("all");
    QString m_search;
    PullToRefresh *m_body;
    QPointer<QWidget> m_ledgerRows;
    std::optional<PlatformFinanceSnapshot> m_shown;
    core::Subscription m_watch;
};

} // namespace kelmar::super_admin

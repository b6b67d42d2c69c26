// The treasurer's "Recent Transactions": the association's five newest member payments that are
// approved, awaiting confirmation or rejected, each with payer, kind, date, gross amount and
// status, and "View All >" to the finance centre's full list. It loads once. A failed load says
// so instead of claiming there are none.
//
// Object names used by tests: "transactionRow" (with "transactionName", "transactionMeta",
// "transactionAmount", "transactionStatus"), "transactionsEmpty", "transactionsError",
// "transactionsViewAll".
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QVBoxLayout;

namespace kelmar {
namespace core {
class BackendClient;
}

namespace treasurer {

struct TransactionRow {
    QString name, amount, status, date, type;
    bool operator==(const TransactionRow &) const = default;
};

// One payment row as the list shows it, its amount in `currency`.
TransactionRow normalizeTransaction(const QJsonObject &row, const QString &currency);

class RecentTransactions final : public QWidget {
    Q_OBJECT
public:
    explicit RecentTransactions(core::BackendClient *client = nullptr, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    bool failed() const { return m_failed; }
    QString currency() const { return _currency; }
    const QJsonArray &rows() const { return _rows; }

    QCoro::Task<> _loadTransactions();

private:
    QCoro::Task<> openAll();
    void render();
    core::BackendClient &backend() const;

    core::BackendClient *m_client;
    QJsonArray _rows;
    QString _currency = QStringLiteral("USD");
    bool m_loading = true;
    bool m_failed = false;
    QVBoxLayout *m_list = nullptr;
};

} // namespace treasurer
} // namespace kelmar

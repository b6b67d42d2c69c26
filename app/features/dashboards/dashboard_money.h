// The money texts of the dashboard cards: a currency symbol, then the amount with two decimals
// and grouped thousands; a negative amount keeps the minus after the symbol ($-1,234.50).
#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelmar::dashboards {

// Receipts and the summary cards write "CHF " and "XOF "; the finance centre "CHF" and the code
// as given.
enum class SymbolVariant { receipt, financeCentre };

QString currencySymbol(const QString &code, SymbolVariant variant = SymbolVariant::receipt);
QString formatMoney(const QString &code, double amount,
                    SymbolVariant variant = SymbolVariant::receipt);

// A number, or a numeric text; anything else counts as 0.
double toDouble(const QJsonValue &value);
// What an approved member payment brought the association: its stored net when present, else
// the gross less the platform fee.
double netAmountFromPayment(const QJsonObject &payment);

// Sums over the rows of a read; none when the read failed.
std::optional<double> sumColumn(const std::optional<QJsonArray> &rows, const char *column);
std::optional<double> sumNetAmounts(const std::optional<QJsonArray> &payments);
// What the overdue invoices come to at `now`, late fees included.
std::optional<double> overdueTotal(const std::optional<QJsonArray> &invoices, const QDateTime &now);
// The statuses of the invoices `overdueTotal` is to be given (those it may find overdue).
QStringList overdueInvoiceStatuses();
// The columns an overdue invoice is read with: the invoice model's and its dues rule's.
extern const char *const kOverdueInvoiceColumns;

} // namespace kelmar::dashboards

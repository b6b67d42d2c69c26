// The money texts of the dashboard cards: a currency symbol, then the amount with two decimals
// and grouped thousands; a negative amount keeps the minus after the symbol ($-1,234.50).
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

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

} // namespace kelmar::dashboards

// The money text every finance amount is shown with, the currency symbol table behind it, and
// the payment labels of the finance screens.
#pragma once

#include <QColor>
#include <QString>

namespace kelmar::finance {

struct FinancePaymentModel;

// The symbol of a currency code (trimmed, upper-cased for the lookup): "$" for USD, 31 more
// known codes, the trimmed code itself for any other, "$" for an empty one.
QString financeCurrencySymbol(const QString &currencyCode);

// "-" for a negative amount, the symbol, the whole units grouped by "," in threes, "." and the
// two cent digits: formatFinanceMoney("USD", 123450) is "$1,234.50".
QString formatFinanceMoney(const QString &currencyCode, qint64 cents);

// "bank_transfer" -> "Bank Transfer"; blank -> "Not set".
QString humanizeSlugLabel(const QString &slug);
QString financeStatusLabel(const QString &status);
QColor financeStatusColor(const QString &status);
QString financeMethodLabel(const QString &method);
// "Approved 05/03/2026", else "Rejected ..." or "Submitted ...", by the payment's times, on
// the association's clock in its date format.
QString financeTransactionDateLabel(const FinancePaymentModel &payment);

} // namespace kelmar::finance

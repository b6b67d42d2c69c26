#include "features/dashboards/dashboard_money.h"

#include "features/finance/models/finance_models.h"

#include <QHash>

namespace kelmar::dashboards {

QString currencySymbol(const QString &code, SymbolVariant variant) {
    static const QHash<QString, QString> symbols{
        {"USD", "$"},  {"EUR", "€"},  {"GBP", "£"},  {"NGN", "₦"}, {"KES", "KSh"}, {"ZAR", "R"},
        {"CAD", "C$"}, {"AUD", "A$"}, {"INR", "₹"},  {"JPY", "¥"}, {"CNY", "¥"},   {"SEK", "kr"},
        {"NOK", "kr"}, {"DKK", "kr"}, {"PLN", "zł"}, {"TRY", "₺"}, {"RUB", "₽"}, {"BRL", "R$"},
        {"MXN", "$"},  {"ARS", "$"},  {"EGP", "£"},  {"GHS", "₵"}, {"AED", "د.إ"}, {"SAR", "﷼"},
        {"QAR", "﷼"},  {"THB", "฿"},  {"VND", "₫"},  {"PKR", "₨"}, {"IDR", "Rp"},  {"PHP", "₱"},
        {"MYR", "RM"},
    };
    // Case and outer spaces do not matter for the table: " usd " gives "$". A code outside it,
    // such as "xof", becomes "XOF " for receipts and stays "xof" for the finance centre.
    const QString trimmed = code.trimmed();
    const QString upper = trimmed.toUpper();
    if (upper.isEmpty())
        return QStringLiteral("$");
    if (const auto it = symbols.constFind(upper); it != symbols.constEnd())
        return *it;
    if (variant == SymbolVariant::financeCentre)
        return upper == QLatin1String("CHF") ? QStringLiteral("CHF") : trimmed;
    return upper + QLatin1Char(' ');
}

QString formatMoney(const QString &code, double amount, SymbolVariant variant) {
    const QString fixed = QString::number(amount, 'f', 2);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    QString integer = fixed.left(point);
    // The minus is taken off before grouping, or -123 would become "-,123".
    const bool negative = integer.startsWith(QLatin1Char('-'));
    if (negative)
        integer.remove(0, 1);
    // Goes from right to left, so an inserted comma does not shift the places still to come:
    // 1234567 becomes 1234,567 and then 1,234,567.
    for (qsizetype i = integer.size() - 3; i > 0; i -= 3)
        integer.insert(i, QLatin1Char(','));
    return currencySymbol(code, variant) + (negative ? QStringLiteral("-") : QString()) + integer +
           fixed.mid(point);
}

double toDouble(const QJsonValue &value) {
    if (value.isDouble())
        return value.toDouble();
    if (!value.isString())
        return 0;
    bool ok = false;
    // Reads the C locale's form: "12.50" is 12.5, while "1,250" does not parse and counts as 0.
    const double parsed = value.toString().trimmed().toDouble(&ok);
    return ok ? parsed : 0;
}

double netAmountFromPayment(const QJsonObject &payment) {
    const QJsonValue net = payment.value("net_amount_to_association");
    // A stored net of 0 is taken as it is; only null or a missing column falls back to gross less
    // fee, such as 100 - 2.5 = 97.5.
    if (!net.isNull() && !net.isUndefined())
        return toDouble(net);
    return toDouble(payment.value("gross_amount")) - toDouble(payment.value("platform_fee"));
}

std::optional<double> sumColumn(const std::optional<QJsonArray> &rows, const char *column) {
    if (!rows)
        return std::nullopt;
    double sum = 0;
    for (const QJsonValue &row : *rows)
        sum += toDouble(row.toObject().value(QLatin1String(column)));
    return sum;
}

std::optional<double> sumNetAmounts(const std::optional<QJsonArray> &payments) {
    if (!payments)
        return std::nullopt;
    double sum = 0;
    for (const QJsonValue &row : *payments)
        sum += netAmountFromPayment(row.toObject());
    return sum;
}

std::optional<double> overdueTotal(const std::optional<QJsonArray> &invoices,
                                   const QDateTime &now) {
    if (!invoices)
        return std::nullopt;
    QList<finance::FinanceInvoiceModel> read;
    for (const QJsonValue &v : *invoices)
        read << finance::FinanceInvoiceModel::fromMap(v.toObject());
    // The finance total is in hundredths: 12345 becomes 123.45.
    return double(finance::overdueDuesAt(read, now)) / 100.0;
}

// Taken from the finance code so that the query and the overdue rule share one list.
QStringList overdueInvoiceStatuses() {
    return finance::overdueCandidateStatuses();
}

// The last entry embeds the related dues rule through `dues_rule_id`, so its late_fee_amount
// arrives in a nested object, apart from the invoice's own. Each piece needs its trailing comma,
// as the literals are joined into one.
const char *const kOverdueInvoiceColumns =
    "id, invoice_number, member_id, title, description, invoice_kind, amount, late_fee_amount, "
    "currency, due_date, status, payment_method, created_at, paid_at, notes, dues_rule_id, "
    "contribution_campaign_id, dues_rules!dues_rule_id(grace_period_days,late_fee_amount)";

} // namespace kelmar::dashboards

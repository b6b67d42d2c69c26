/*
 * Turns stored finance values, meaning currency codes, integer cents and status or method slugs,
 * into the text and colours shown on screen. Status and method lookups trim and lower-case their
 * input first, and labels that are not known fall back to humanizeSlugLabel. The status label and
 * the status colour are decided by separate chains of tests, so a new status usually needs an
 * entry in both.
 */
#include "features/finance/utils/finance_formatters.h"

#include "core/time/association_time.h"
#include "features/finance/models/finance_models.h"

#include <QHash>
#include <QStringList>

namespace kelmar::finance {

QString financeCurrencySymbol(const QString &currencyCode) {
    static const QHash<QString, QString> symbols{
        {"USD", "$"},  {"EUR", "€"},  {"GBP", "£"},  {"NGN", "₦"},  {"KES", "KSh"}, {"ZAR", "R"},
        {"CAD", "C$"}, {"AUD", "A$"}, {"INR", "₹"},  {"JPY", "¥"},  {"CNY", "¥"},   {"CHF", "CHF"},
        {"SEK", "kr"}, {"NOK", "kr"}, {"DKK", "kr"}, {"PLN", "zł"}, {"TRY", "₺"},   {"RUB", "₽"},
        {"BRL", "R$"}, {"MXN", "$"},  {"ARS", "$"},  {"EGP", "£"},  {"GHS", "₵"},   {"AED", "د.إ"},
        {"SAR", "﷼"},  {"QAR", "﷼"},  {"THB", "฿"},  {"VND", "₫"},  {"PKR", "₨"},   {"IDR", "Rp"},
        {"PHP", "₱"},  {"MYR", "RM"}};
    // Only the lookup is upper-cased. An unknown code comes back trimmed but otherwise as it was
    // written, so " abc " gives "abc".
    const QString code = currencyCode.trimmed();
    if (code.isEmpty())
        return QStringLiteral("$");
    return symbols.value(code.toUpper(), code);
}

QString formatFinanceMoney(const QString &currencyCode, qint64 cents) {
    // Negating the smallest qint64 directly would overflow. Adding 1 before the negation and 1
    // again after it, in unsigned arithmetic, avoids that: -5 becomes -4, then 4, then 5.
    const quint64 magnitude = cents < 0 ? quint64(-(cents + 1)) + 1 : quint64(cents);
    const QString digits = QString::number(magnitude / 100);
    QString grouped;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains. For "1234567" that is at i
        // = 1 and i = 4, giving 1,234,567; the i > 0 test keeps "123" from becoming ",123".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += digits[i];
    }
    // The sign comes before the symbol, and the cents are padded to two digits, so -5 in USD reads
    // "-$0.05".
    return QStringLiteral("%1%2%3.%4")
        .arg(cents < 0 ? QStringLiteral("-") : QString(), financeCurrencySymbol(currencyCode),
             grouped)
        .arg(int(magnitude % 100), 2, 10, QLatin1Char('0'));
}

QString humanizeSlugLabel(const QString &slug) {
    QStringList words;
    for (const QString &part : slug.trimmed().split(QLatin1Char('_'))) {
        // Empty parts are dropped, so doubled or outer underscores leave no gaps:
        // "_bank__TRANSFER" becomes "Bank Transfer".
        const QString p = part.trimmed();
        if (!p.isEmpty())
            words << p.left(1).toUpper() + p.mid(1).toLower();
    }
    return words.isEmpty() ? QStringLiteral("Not set") : words.join(QLatin1Char(' '));
}

QString financeStatusLabel(const QString &status) {
    const QString s = status.trimmed().toLower();
    if (s == "approved" || s == "paid")
        return QStringLiteral("Paid");
    if (s == "pending_confirmation" || s == "pending")
        return QStringLiteral("Pending");
    if (s == "rejected")
        return QStringLiteral("Rejected");
    if (s == "overdue")
        return QStringLiteral("Overdue");
    if (s == "unpaid")
        return QStringLiteral("Unpaid");
    // An unlisted status is still readable: "in_review" shows as "In Review" and a blank one as
    // "Not set".
    return humanizeSlugLabel(status);
}

QColor financeStatusColor(const QString &status) {
    const QString s = status.trimmed().toLower();
    if (s == "approved" || s == "paid")
        return QColor(0x10B981);
    if (s == "pending_confirmation" || s == "pending")
        return QColor(0xF59E0B);
    if (s == "rejected" || s == "overdue")
        return QColor(0xEF4444);
    // Everything not matched above shares this colour, including "unpaid", although that status
    // has a label of its own.
    return QColor(0x7C3AED);
}

QString financeMethodLabel(const QString &method) {
    const QString m = method.trimmed().toLower();
    if (m == "bank_transfer")
        return QStringLiteral("Bank Transfer");
    if (m == "paypal")
        return QStringLiteral("PayPal");
    if (m == "stripe" || m == "online_payment")
        return QStringLiteral("Online Payment");
    if (m == "cash")
        return QStringLiteral("Cash");
    if (m == "manual")
        return QStringLiteral("Manual");
    return humanizeSlugLabel(method);
}

QString financeTransactionDateLabel(const FinancePaymentModel &payment) {
    const auto day = [](const QDateTime &t) {
        return core::AssociationTime::date(t);
    };
    // Approval is tested first, so a payment holding both times is shown as approved. The
    // submission time needs no test because it is not optional.
    if (payment.approvedAt)
        return QStringLiteral("Approved ") + day(*payment.approvedAt);
    if (payment.rejectedAt)
        return QStringLiteral("Rejected ") + day(*payment.rejectedAt);
    return QStringLiteral("Submitted ") + day(payment.submittedAt);
}

} // namespace kelmar::finance

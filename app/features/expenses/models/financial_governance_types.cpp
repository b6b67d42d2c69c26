/*
 * Turns JSON rows of expenses, offline payments, their documents and review messages into typed
 * records, and converts their enums and money amounts. The fromMap functions read each field
 * through small tolerant helpers, so a missing or malformed value becomes a default instead of
 * failing the row. Each enum has a companion that maps it to stored text and back; reading
 * searches the companion's own list of values, which keeps both directions in step. Money is held
 * in whole cents, with a lenient reader for stored amounts and a strict parser for typed ones. The
 * dashboard functions then count and filter the finished records.
 */
#include "features/expenses/models/financial_governance_types.h"

#include "core/platform/clock.h"
#include "core/services/time_stamps.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <cmath>

namespace kelmar::expenses {

namespace {

// Strings, numbers and booleans become text; a missing key, null, array or object leaves it empty
// and so gives `fallback`. Numbers use 17 significant digits, enough to restore the same double:
// 42 gives "42", but 0.1 gives "0.10000000000000001".
QString text(const QJsonObject &row, const char *key, const QString &fallback = {}) {
    const QJsonValue v = row.value(QLatin1String(key));
    QString t;
    if (v.isString())
        t = v.toString();
    else if (v.isDouble())
        t = QString::number(v.toDouble(), 'g', 17);
    else if (v.isBool())
        t = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Trimming comes before the empty test, so a value of blanks alone also takes the fallback.
    t = t.trimmed();
    return t.isEmpty() ? fallback : t;
}

// Only a string can be a time here; a number, even one meant as epoch seconds, gives `fallback`,
// as does text that parseTimestamp cannot read.
QDateTime timeOr(const QJsonObject &row, const char *key, const QDateTime &fallback) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (!v.isString())
        return fallback;
    const auto parsed = parseTimestamp(v.toString().trimmed());
    return parsed ? *parsed : fallback;
}

// The first value whose stored text equals the trimmed, lower-cased `value`, else `fallback`.
template<class E, class X> E parse(const QString &value, E fallback) {
    // Only the input is lower-cased, so the stored texts must be lower case themselves or they
    // would never match. A value left out of X::all() can still be written, but reads back as the
    // fallback.
    const QString v = value.trimmed().toLower();
    for (E e : X::all())
        if (X::storedValue(e) == v)
            return e;
    return fallback;
}

} // namespace

// Whatever is not "expense", including empty text, reads as an offline payment, so a row without a
// record type lands on that side.
FinancialGovernanceRecordType FinancialGovernanceRecordTypeX::fromValue(const QString &value) {
    return value.trimmed().toLower() == QLatin1String("expense")
               ? FinancialGovernanceRecordType::expense
               : FinancialGovernanceRecordType::offlinePayment;
}

QString FinancialGovernanceRecordTypeX::storedValue(FinancialGovernanceRecordType type) {
    return type == FinancialGovernanceRecordType::expense ? QStringLiteral("expense")
                                                          : QStringLiteral("offline_payment");
}

// Differs from the stored text for offline payments: "offlinePayment" here, "offline_payment"
// there. The two are not interchangeable as keys.
QString FinancialGovernanceRecordTypeX::name(FinancialGovernanceRecordType type) {
    return type == FinancialGovernanceRecordType::expense ? QStringLiteral("expense")
                                                          : QStringLiteral("offlinePayment");
}

QString FinancialGovernanceRecordTypeX::table(FinancialGovernanceRecordType type) {
    return type == FinancialGovernanceRecordType::expense ? QStringLiteral("expenses")
                                                          : QStringLiteral("offline_payments");
}

// An unknown or empty status reads as pending, so such a record also counts in
// pendingApprovalsCount.
FinancialGovernanceStatus FinancialGovernanceStatusX::fromValue(const QString &value) {
    return parse<FinancialGovernanceStatus, FinancialGovernanceStatusX>(
        value, FinancialGovernanceStatus::pending);
}

// The switch has no default branch, which lets the compiler warn when a new status is not handled.
// The return after it serves values outside the enum and agrees with the fallback of fromValue.
QString FinancialGovernanceStatusX::storedValue(FinancialGovernanceStatus status) {
    switch (status) {
    case FinancialGovernanceStatus::pending:
        return QStringLiteral("pending");
    case FinancialGovernanceStatus::queried:
        return QStringLiteral("queried");
    case FinancialGovernanceStatus::approved:
        return QStringLiteral("approved");
    case FinancialGovernanceStatus::rejected:
        return QStringLiteral("rejected");
    case FinancialGovernanceStatus::cancelled:
        return QStringLiteral("cancelled");
    }
    return QStringLiteral("pending");
}

QString FinancialGovernanceStatusX::label(FinancialGovernanceStatus status) {
    switch (status) {
    case FinancialGovernanceStatus::pending:
        return QStringLiteral("Pending approval");
    case FinancialGovernanceStatus::queried:
        return QStringLiteral("Queried");
    case FinancialGovernanceStatus::approved:
        return QStringLiteral("Approved");
    case FinancialGovernanceStatus::rejected:
        return QStringLiteral("Rejected");
    case FinancialGovernanceStatus::cancelled:
        return QStringLiteral("Cancelled");
    }
    return {};
}

QColor FinancialGovernanceStatusX::color(FinancialGovernanceStatus status) {
    switch (status) {
    case FinancialGovernanceStatus::pending:
        return QColor(0x3B, 0x82, 0xF6);
    case FinancialGovernanceStatus::queried:
        return QColor(0xF5, 0x9E, 0x0B);
    case FinancialGovernanceStatus::approved:
        return QColor(0x10, 0xB9, 0x81);
    case FinancialGovernanceStatus::rejected:
        return QColor(0xEF, 0x44, 0x44);
    case FinancialGovernanceStatus::cancelled:
        return QColor(0x6B, 0x72, 0x80);
    }
    // A value outside the enum gives an invalid QColor, as label gives an empty string for it.
    return {};
}

// Pending and queried are the two open states; a status added to the enum counts as open until it
// is listed here.
bool FinancialGovernanceStatusX::isFinal(FinancialGovernanceStatus status) {
    return status == FinancialGovernanceStatus::approved ||
           status == FinancialGovernanceStatus::rejected ||
           status == FinancialGovernanceStatus::cancelled;
}

// fromValue searches this list, so a status missing from it would be read back as pending.
QList<FinancialGovernanceStatus> FinancialGovernanceStatusX::all() {
    return {FinancialGovernanceStatus::pending, FinancialGovernanceStatus::queried,
            FinancialGovernanceStatus::approved, FinancialGovernanceStatus::rejected,
            FinancialGovernanceStatus::cancelled};
}

namespace {
// One row ties an enum value to its stored text and its label. Both texts are read as Latin-1, so
// characters beyond that set would come out wrong.
struct CategoryEntry {
    ExpenseCategory value;
    const char *stored;
    const char *label;
};
// The order matters twice: all() returns it, and the first row serves entryOf when a value is not
// listed. Reading unknown text falls back to misc instead, not to the first row.
const CategoryEntry kExpenseCategories[] = {
    {ExpenseCategory::operations, "operations", "Operations"},
    {ExpenseCategory::welfare, "welfare", "Welfare"},
    {ExpenseCategory::transport, "transport", "Transport"},
    {ExpenseCategory::utilities, "utilities", "Utilities"},
    {ExpenseCategory::event, "event", "Event"},
    {ExpenseCategory::media, "media", "Media"},
    {ExpenseCategory::project, "project", "Project"},
    {ExpenseCategory::salaries, "salaries", "Salaries / Stipends"},
    {ExpenseCategory::maintenance, "maintenance", "Maintenance"},
    {ExpenseCategory::equipment, "equipment", "Equipment"},
    {ExpenseCategory::logistics, "logistics", "Logistics"},
    {ExpenseCategory::subscriptions, "subscriptions", "Subscriptions"},
    {ExpenseCategory::legal, "legal", "Legal"},
    {ExpenseCategory::emergency, "emergency", "Emergency"},
    {ExpenseCategory::misc, "misc", "Miscellaneous"},
};

struct UrgencyEntry {
    ExpenseUrgency value;
    const char *stored;
    const char *label;
};
// The first row, low, is what entryOf gives for an unlisted value, while unknown text reads as
// normal.
const UrgencyEntry kUrgencies[] = {{ExpenseUrgency::low, "low", "Low"},
                                   {ExpenseUrgency::normal, "normal", "Normal"},
                                   {ExpenseUrgency::high, "high", "High"},
                                   {ExpenseUrgency::emergency, "emergency", "Emergency"}};

struct MethodEntry {
    OfflinePaymentMethod value;
    const char *stored;
    const char *label;
};
// Stored texts are a data format: changing "bank_transfer" would make existing rows read as other.
// Labels can change freely, since parsing does not look at them.
const MethodEntry kMethods[] = {
    {OfflinePaymentMethod::cash, "cash", "Cash"},
    {OfflinePaymentMethod::bankTransfer, "bank_transfer", "Bank Transfer"},
    {OfflinePaymentMethod::cheque, "cheque", "Cheque"},
    {OfflinePaymentMethod::pos, "pos", "POS"},
    {OfflinePaymentMethod::externalDeposit, "external_deposit", "External Deposit"},
    {OfflinePaymentMethod::donation, "donation", "Donation"},
    {OfflinePaymentMethod::sponsorship, "sponsorship", "Sponsorship"},
    {OfflinePaymentMethod::other, "other", "Other"},
};

struct IncomeCategoryEntry {
    OfflinePaymentCategory value;
    const char *stored;
    const char *label;
};
// "donation", "sponsorship" and "other" also occur among the payment methods, but each enum is
// parsed against its own table, so the two cannot mix.
const IncomeCategoryEntry kIncomeCategories[] = {
    {OfflinePaymentCategory::dues, "dues", "Dues"},
    {OfflinePaymentCategory::contribution, "contribution", "Contribution"},
    {OfflinePaymentCategory::donation, "donation", "Donation"},
    {OfflinePaymentCategory::sponsorship, "sponsorship", "Sponsorship"},
    {OfflinePaymentCategory::fundraiser, "fundraiser", "Fundraiser"},
    {OfflinePaymentCategory::project, "project", "Project"},
    {OfflinePaymentCategory::event, "event", "Event"},
    {OfflinePaymentCategory::grant, "grant", "Grant"},
    {OfflinePaymentCategory::other, "other", "Other"},
};

// Takes the array by reference and returns a reference into it, which stays valid because the
// tables have static storage. An unlisted value gets the first row, so the result can be used
// without a check.
template<class Table, class E> const auto &entryOf(const Table &table, E value) {
    for (const auto &e : table)
        if (e.value == value)
            return e;
    return table[0];
}
// E appears only in the return type and cannot be deduced, which is why callers spell out both
// template arguments. The result keeps the table's order.
template<class Table, class E> QList<E> valuesOf(const Table &table) {
    QList<E> out;
    for (const auto &e : table)
        out.append(e.value);
    return out;
}
} // namespace

// The call runs through parse to all() and storedValue, and so to the table. " Salaries " gives
// salaries, while the label "Salaries / Stipends" matches no stored text and gives misc.
ExpenseCategory ExpenseCategoryX::fromValue(const QString &value) {
    return parse<ExpenseCategory, ExpenseCategoryX>(value, ExpenseCategory::misc);
}
QString ExpenseCategoryX::storedValue(ExpenseCategory value) {
    return QString::fromLatin1(entryOf(kExpenseCategories, value).stored);
}
QString ExpenseCategoryX::label(ExpenseCategory value) {
    return QString::fromLatin1(entryOf(kExpenseCategories, value).label);
}
QList<ExpenseCategory> ExpenseCategoryX::all() {
    return valuesOf<decltype(kExpenseCategories), ExpenseCategory>(kExpenseCategories);
}

// Missing or unknown text gives normal, so a damaged row never shows up as an emergency.
ExpenseUrgency ExpenseUrgencyX::fromValue(const QString &value) {
    return parse<ExpenseUrgency, ExpenseUrgencyX>(value, ExpenseUrgency::normal);
}
QString ExpenseUrgencyX::storedValue(ExpenseUrgency value) {
    return QString::fromLatin1(entryOf(kUrgencies, value).stored);
}
QString ExpenseUrgencyX::label(ExpenseUrgency value) {
    return QString::fromLatin1(entryOf(kUrgencies, value).label);
}
QList<ExpenseUrgency> ExpenseUrgencyX::all() {
    return valuesOf<decltype(kUrgencies), ExpenseUrgency>(kUrgencies);
}

// The underscore counts: " Bank_Transfer " gives bankTransfer, but "bank transfer" gives other.
OfflinePaymentMethod OfflinePaymentMethodX::fromValue(const QString &value) {
    return parse<OfflinePaymentMethod, OfflinePaymentMethodX>(value, OfflinePaymentMethod::other);
}
QString OfflinePaymentMethodX::storedValue(OfflinePaymentMethod value) {
    return QString::fromLatin1(entryOf(kMethods, value).stored);
}
QString OfflinePaymentMethodX::label(OfflinePaymentMethod value) {
    return QString::fromLatin1(entryOf(kMethods, value).label);
}
QList<OfflinePaymentMethod> OfflinePaymentMethodX::all() {
    return valuesOf<decltype(kMethods), OfflinePaymentMethod>(kMethods);
}

OfflinePaymentCategory OfflinePaymentCategoryX::fromValue(const QString &value) {
    return parse<OfflinePaymentCategory, OfflinePaymentCategoryX>(value,
                                                                  OfflinePaymentCategory::other);
}
QString OfflinePaymentCategoryX::storedValue(OfflinePaymentCategory value) {
    return QString::fromLatin1(entryOf(kIncomeCategories, value).stored);
}
QString OfflinePaymentCategoryX::label(OfflinePaymentCategory value) {
    return QString::fromLatin1(entryOf(kIncomeCategories, value).label);
}
QList<OfflinePaymentCategory> OfflinePaymentCategoryX::all() {
    return valuesOf<decltype(kIncomeCategories), OfflinePaymentCategory>(kIncomeCategories);
}

qint64 readGovernanceAmountCents(const QJsonValue &value) {
    double amount = 0;
    if (value.isDouble()) {
        amount = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        amount = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return 0;
    }
    if (!std::isfinite(amount))
        return 0;
    // Rounding rather than truncating matters: 19.99 * 100.0 comes out just under 1999 in binary
    // floating point, and a plain cast would lose a cent.
    return std::llround(amount * 100.0);
}

// Works on digits, without floating point, and returns nothing for input it does not accept. With
// the prefix "$", "$1,234.565" becomes 1234 and "565": 123400 + 56 cents, and the third digit
// rounds it up to 123457.
std::optional<qint64> parseTypedGovernanceAmount(const QString &typed, const QString &prefix) {
    QString t = typed;
    // Removes the prefix wherever it occurs in the text, not just at the start.
    if (!prefix.isEmpty())
        t.remove(prefix);
    t = t.trimmed();
    // The whole part is either plain digits or properly grouped by commas, so "1,234" passes while
    // "1,23" and "1234,567" fail. Signs, exponents and inner spaces fail as well. Both parts may
    // be empty, which lets ".5" and "5." through.
    static const QRegularExpression shape(
        QStringLiteral("^([0-9]{1,3}(?:,[0-9]{3})+|[0-9]*)(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch m = shape.match(t);
    if (!m.hasMatch())
        return std::nullopt;
    QString whole = m.captured(1);
    whole.remove(QLatin1Char(','));
    const QString fraction = m.captured(2);
    // Empty text and a lone "." fit the pattern but hold no digit.
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    // Leading zeros carry no value; at most 12 whole digits fit numeric(14,2).
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    // Checked after the zeros are stripped, so thirteen characters such as "0000000000001" still
    // pass as 1. The limit also keeps the multiplication by 100 far inside qint64.
    if (whole.size() > 12)
        return std::nullopt;
    // An empty whole part converts to 0, so ".5" ends up as 50 cents.
    qint64 cents = whole.toLongLong() * 100;
    // Padding makes sure three digits exist: "5" becomes "500" and an empty fraction "000". The
    // first two are the cents, the third decides the rounding, and later digits are ignored.
    const QString padded = (fraction + QStringLiteral("000")).left(3);
    cents += padded.left(2).toLongLong();
    if (padded.at(2) >= QLatin1Char('5'))
        ++cents;
    // Tested after rounding, because rounding can cross either limit: "0.004" falls to 0 and is
    // refused while "0.005" gives 1, and "999999999999.995" rounds up to one cent too many.
    if (cents <= 0 || cents > 99999999999999LL)
        return std::nullopt;
    return cents;
}

// Fields such as the file name pass their own default as the fallback, so the default set in the
// type survives when the row has no usable value.
FinancialDocumentModel FinancialDocumentModel::fromMap(const QJsonObject &row) {
    FinancialDocumentModel d;
    d.recordType = FinancialGovernanceRecordTypeX::fromValue(text(row, "record_type"));
    d.recordId = text(row, "record_id");
    d.fileName = text(row, "file_name", d.fileName);
    d.storageBucket = text(row, "storage_bucket");
    d.storagePath = text(row, "storage_path");
    d.uploadedByName = text(row, "uploaded_by_name", d.uploadedByName);
    return d;
}

FinancialReviewMessage FinancialReviewMessage::fromMap(const QJsonObject &row) {
    FinancialReviewMessage m;
    m.recordType = FinancialGovernanceRecordTypeX::fromValue(text(row, "record_type"));
    m.recordId = text(row, "record_id");
    m.message = text(row, "message");
    m.createdByName = text(row, "created_by_name", m.createdByName);
    // A message without a readable time gets the moment of reading, so it may differ each time the
    // row is loaded.
    m.createdAt = timeOr(row, "created_at", platform::clock().now());
    const QJsonValue q = row.value(QLatin1String("is_admin_query"));
    // Only a JSON true counts; the string "true" or the number 1 gives false.
    m.isAdminQuery = q.isBool() && q.toBool();
    return m;
}

// `docs` is stored as given, without comparing record ids, so the caller must pass only the
// documents of this expense. An unreadable amount becomes 0 cents and does not reject the row.
ExpenseRecord ExpenseRecord::fromMap(const QJsonObject &row, QList<FinancialDocumentModel> docs) {
    // Read once, so that both dates get the same instant when both are missing.
    const QDateTime now = platform::clock().now();
    ExpenseRecord r;
    r.id = text(row, "id");
    r.title = text(row, "title", r.title);
    r.category = ExpenseCategoryX::fromValue(text(row, "category"));
    r.amountCents = readGovernanceAmountCents(row.value(QLatin1String("amount")));
    r.currency = text(row, "currency", r.currency);
    r.expenseDate = timeOr(row, "expense_date", now);
    r.vendorName = text(row, "vendor_name", r.vendorName);
    // Kept as free text for an expense, unlike an offline payment, whose method is parsed into an
    // enum.
    r.paymentMethod = text(row, "payment_method", r.paymentMethod);
    r.description = text(row, "description");
    r.urgency = ExpenseUrgencyX::fromValue(text(row, "urgency"));
    r.notes = text(row, "notes");
    r.status = FinancialGovernanceStatusX::fromValue(text(row, "status"));
    r.createdBy = text(row, "created_by");
    r.createdByName = text(row, "created_by_name", r.createdByName);
    r.createdAt = timeOr(row, "created_at", now);
    r.documents = std::move(docs);
    return r;
}

// Mirrors the expense reader, including the single `now` for missing dates and the unchecked
// `docs`. Unknown categories and payment methods both read as other.
OfflinePaymentRecord OfflinePaymentRecord::fromMap(const QJsonObject &row,
                                                   QList<FinancialDocumentModel> docs) {
    const QDateTime now = platform::clock().now();
    OfflinePaymentRecord r;
    r.id = text(row, "id");
    r.title = text(row, "title", r.title);
    r.category = OfflinePaymentCategoryX::fromValue(text(row, "category"));
    r.sourceName = text(row, "source_name", r.sourceName);
    r.amountCents = readGovernanceAmountCents(row.value(QLatin1String("amount")));
    r.currency = text(row, "currency", r.currency);
    r.paymentMethod = OfflinePaymentMethodX::fromValue(text(row, "payment_method"));
    r.transactionReference = text(row, "transaction_reference");
    r.paymentDate = timeOr(row, "payment_date", now);
    r.description = text(row, "description");
    r.status = FinancialGovernanceStatusX::fromValue(text(row, "status"));
    r.createdBy = text(row, "created_by");
    r.createdByName = text(row, "created_by_name", r.createdByName);
    r.createdAt = timeOr(row, "created_at", now);
    r.documents = std::move(docs);
    return r;
}

// Counts over both record kinds; each comparison adds 1 or 0. Queried records are left out, as
// they have their own count.
int FinancialGovernanceDashboardData::pendingApprovalsCount() const {
    int n = 0;
    for (const auto &r : offlinePayments)
        n += r.status == FinancialGovernanceStatus::pending;
    for (const auto &r : expenses)
        n += r.status == FinancialGovernanceStatus::pending;
    return n;
}

int FinancialGovernanceDashboardData::queriedCount() const {
    int n = 0;
    for (const auto &r : offlinePayments)
        n += r.status == FinancialGovernanceStatus::queried;
    for (const auto &r : expenses)
        n += r.status == FinancialGovernanceStatus::queried;
    return n;
}

// Both the type and the id must match, since a payment and an expense are separate records that an
// id alone might not tell apart. The messages keep their order, and the list is empty when none
// match.
QList<FinancialReviewMessage>
FinancialGovernanceDashboardData::messagesFor(FinancialGovernanceRecordType type,
                                              const QString &recordId) const {
    QList<FinancialReviewMessage> out;
    for (const auto &m : reviewMessages)
        if (m.recordType == type && m.recordId == recordId)
            out.append(m);
    return out;
}

// -1 stands for no status chosen. Equal filters have to hash alike, so a field may be mixed in
// here only if the filter's equality compares it too.
size_t qHash(const FinancialGovernanceFilter &filter, size_t seed) {
    const int status = filter.status ? static_cast<int>(*filter.status) : -1;
    return qHashMulti(seed, status, filter.searchText);
}

} // namespace kelmar::expenses

/*
 * Turns JSON rows into finance records and works out billing steps, late fees and totals of dues.
 * Each fromMap reads its columns through the helpers in read, which turn money into whole cents
 * and replace unusable values with a fallback, but throw FinanceReadError when a joined object or
 * a strict integer has the wrong type. For an invoice, the due date leads to dueBoundary, then
 * lateStartsAt, then incrementDaysAt and lateFeeAt. The caller passes in the moment to judge by;
 * the clock is read only in dateOrNow, for missing dates.
 */
#include "features/finance/models/finance_models.h"

#include "core/platform/clock.h"
#include "core/services/invoice_statuses.h"
#include "core/services/time_stamps.h"
#include "core/time/association_time.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>

namespace kelmar::finance {

namespace read {

// Accepts strings, numbers and booleans; null, a missing key, an array or an object gives the
// fallback, and so does a string that is blank after trimming.
QString text(const QJsonValue &v, const QString &fallback) {
    QString s;
    if (v.isString())
        s = v.toString();
    else if (v.isDouble())
        s = QString::number(v.toDouble(), 'g', 17);
    else if (v.isBool())
        s = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else
        return fallback;
    s = s.trimmed();
    return s.isEmpty() ? fallback : s;
}

// A number is cut towards zero (12.9 gives 12, -1.5 gives -1), but a string must be a whole
// number: "12.5" fails to parse and gives the fallback.
qint64 integer(const QJsonValue &v, qint64 fallback) {
    if (v.isDouble())
        return qint64(std::trunc(v.toDouble()));
    if (!v.isString())
        return fallback;
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    return ok ? n : fallback;
}

// Takes a decimal amount as a number or a numeric string and returns whole cents. An empty result
// means "no usable amount", which stays distinct from an amount of 0.
std::optional<qint64> nullableCents(const QJsonValue &v) {
    double d = 0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // A string such as "inf" or "nan" parses successfully, and rounding it to an integer would
    // have no meaningful result.
    if (!std::isfinite(d))
        return std::nullopt;
    // Rounding is needed because decimal amounts are inexact in binary: 19.99 * 100 comes out just
    // under 1999, and a plain cast would cut it to 1998.
    return qint64(std::llround(d * 100.0));
}

qint64 cents(const QJsonValue &v, qint64 fallback) {
    return nullableCents(v).value_or(fallback);
}

// An absent date stays empty here; callers that need a date in every case use dateOrNow.
std::optional<QDateTime> date(const QJsonValue &v) {
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    const QString s = v.isString() ? v.toString() : text(v);
    return parseTimestamp(s.trimmed());
}

// A missing or unreadable date becomes the moment of reading, so reading the same row twice can
// give two different times.
QDateTime dateOrNow(const QJsonValue &v) {
    std::optional<QDateTime> value = date(v);
    return value ? *std::move(value) : platform::clock().now();
}

// Anything but an array gives an empty list. String entries are kept exactly as they are,
// untrimmed and with blanks and duplicates; other entries go through text.
QStringList list(const QJsonValue &v) {
    QStringList out;
    if (!v.isArray())
        return out;
    for (const QJsonValue &e : v.toArray())
        out << (e.isString() ? e.toString() : text(e));
    return out;
}

// For flags that are off by default: null, a missing key, 1 and the string "true" all count as
// false.
bool trueOnly(const QJsonValue &v) {
    return v.isBool() && v.toBool();
}

// For flags that are on by default: only a JSON false turns them off, so null, a missing key, 0
// and the string "false" all count as true.
bool unlessFalse(const QJsonValue &v) {
    return !(v.isBool() && !v.toBool());
}

// Null or missing gives an empty result; anything else must be a JSON number without a fraction.
// 15 and 15.0 pass, while 15.5 and the string "15" throw.
std::optional<int> strictInt(const QJsonValue &v, const char *column) {
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    const double d = v.toDouble();
    if (!v.isDouble() || d != std::trunc(d) || std::abs(d) > 1e9)
        throw FinanceReadError(std::string(column) + " must be an integer");
    return int(d);
}

// A null or missing join gives an empty object, so reads from it end in their own fallbacks. Any
// other type, an array included, throws.
QJsonObject nested(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    if (v.isNull() || v.isUndefined())
        return {};
    if (!v.isObject())
        throw FinanceReadError(std::string(key) + " must be an object");
    return v.toObject();
}

} // namespace read

// Divides with halves rounded away from zero: 5 / 2 gives 3 and -5 / 2 gives -3. The denominator
// must not be zero.
qint64 roundedDivide(qint64 numerator, qint64 denominator) {
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    const qint64 magnitude = numerator < 0 ? -numerator : numerator;
    qint64 q = magnitude / denominator;
    // Works on the magnitude so that both signs round alike. For 5 / 2 the remainder 1 doubled
    // reaches 2, so the quotient 2 becomes 3.
    if (2 * (magnitude % denominator) >= denominator)
        ++q;
    return numerator < 0 ? -q : q;
}

// Gives the amount in whole currency units, the inverse of the scaling in nullableCents: 1999
// becomes 19.99.
QJsonValue centsToJson(qint64 cents) {
    return double(cents) / 100.0;
}

QString centsText(qint64 cents) {
    // The sign is split off first because -5 / 100 is 0 and would lose it. With the remainder
    // padded to two digits, -5 reads "-0.05" and 123456 reads "1234.56".
    const qint64 magnitude = cents < 0 ? -cents : cents;
    return QStringLiteral("%1%2.%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 100)
        .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// Frequencies ---------------------------------------------------------------------------------

FinanceFrequency FinanceFrequencyX::fromValue(const std::optional<QString> &value) {
    // Case and surrounding spaces don't matter. A missing or unknown value ends as monthly, and
    // both spellings of one-time are accepted, though value() writes only "one_time".
    const QString v = value.value_or(QString()).trimmed().toLower();
    if (v == QLatin1String("weekly"))
        return FinanceFrequency::weekly;
    if (v == QLatin1String("quarterly"))
        return FinanceFrequency::quarterly;
    if (v == QLatin1String("yearly"))
        return FinanceFrequency::yearly;
    if (v == QLatin1String("custom"))
        return FinanceFrequency::custom;
    if (v == QLatin1String("one_time") || v == QLatin1String("one-time"))
        return FinanceFrequency::oneTime;
    return FinanceFrequency::monthly;
}

// The stored spelling; fromValue turns each of these strings back into the same frequency.
QString FinanceFrequencyX::value(FinanceFrequency f) {
    switch (f) {
    case FinanceFrequency::weekly:
        return QStringLiteral("weekly");
    case FinanceFrequency::monthly:
        return QStringLiteral("monthly");
    case FinanceFrequency::quarterly:
        return QStringLiteral("quarterly");
    case FinanceFrequency::yearly:
        return QStringLiteral("yearly");
    case FinanceFrequency::custom:
        return QStringLiteral("custom");
    case FinanceFrequency::oneTime:
        return QStringLiteral("one_time");
    }
    return QStringLiteral("monthly");
}

// Text for display only. It must not be stored: fromValue would read "Custom cycle" as monthly.
QString FinanceFrequencyX::label(FinanceFrequency f) {
    switch (f) {
    case FinanceFrequency::weekly:
        return QStringLiteral("Weekly");
    case FinanceFrequency::monthly:
        return QStringLiteral("Monthly");
    case FinanceFrequency::quarterly:
        return QStringLiteral("Quarterly");
    case FinanceFrequency::yearly:
        return QStringLiteral("Yearly");
    case FinanceFrequency::custom:
        return QStringLiteral("Custom cycle");
    case FinanceFrequency::oneTime:
        return QStringLiteral("One-time");
    }
    return QStringLiteral("Monthly");
}

// Cycle steps and late fees -------------------------------------------------------------------

namespace {

// Changes only the zone in which the moment is expressed, not the moment itself; without a zone
// the value keeps its own.
QDateTime inZone(const QDateTime &t, const std::optional<QTimeZone> &zone) {
    return zone ? t.toTimeZone(*zone) : t;
}

// The same wall-clock reading in the zone or time kind of `like`.
QDateTime wallClock(const QDate &date, const QTime &time, const QDateTime &like) {
    // The time kind has to be carried over by hand, since a date and time given without one would
    // be taken as local time and could name a different moment.
    if (like.timeSpec() == Qt::TimeZone)
        return QDateTime(date, time, like.timeZone());
    if (like.timeSpec() == Qt::UTC)
        return QDateTime(date, time, Qt::UTC);
    if (like.timeSpec() == Qt::OffsetFromUTC)
        return QDateTime(date, time, Qt::OffsetFromUTC, like.offsetFromUtc());
    return QDateTime(date, time, Qt::LocalTime);
}

// A day here is a fixed 24 hours, so steps counted in it can shift the wall-clock hour when a zone
// changes its clocks.
constexpr qint64 kDaySeconds = 86400;

} // namespace

// Returns the date one cycle later. Weekly, custom and one-time steps add fixed 24-hour days to
// the given date; monthly, quarterly and yearly steps count calendar months in the zone and return
// a time in that zone.
QDateTime advanceFinanceDate(const QDateTime &date, FinanceFrequency frequency,
                             std::optional<int> customDays, std::optional<QTimeZone> zone) {
    const QDateTime local = inZone(date, zone);
    int months = 0;
    switch (frequency) {
    case FinanceFrequency::weekly:
        return date.addSecs(7 * kDaySeconds);
    case FinanceFrequency::custom:
        // A custom cycle without a length runs 30 days.
        return date.addSecs(qint64(customDays.value_or(30)) * kDaySeconds);
    case FinanceFrequency::oneTime:
        // A one-time item still gets a next date, 3650 days ahead.
        return date.addSecs(3650 * kDaySeconds);
    case FinanceFrequency::monthly:
        months = 1;
        break;
    case FinanceFrequency::quarterly:
        months = 3;
        break;
    case FinanceFrequency::yearly:
        months = 12;
        break;
    }
    // Counting starts from the first of the month because addMonths on the 31st would clamp to a
    // shorter month's last day. Here the surplus days run on instead: 31 January 2026 plus one
    // month is 1 February plus 30 days, which is 3 March.
    const QDate first(local.date().year(), local.date().month(), 1);
    const QDate day = first.addMonths(months).addDays(local.date().day() - 1);
    // Only the hour survives the step; 14:45 becomes 14:00.
    return wallClock(day, QTime(local.time().hour(), 0), local);
}

// Lateness counts from 23:59:59 on the due day in the zone, whatever the time in due, plus the
// grace days. Due 10 June at 09:00 with 5 grace days gives 15 June 23:59:59 when no clock change
// falls between.
QDateTime financeLateStart(const QDateTime &due, qint64 graceDays, std::optional<QTimeZone> zone) {
    const QDateTime local = inZone(due, zone);
    return wallClock(local.date(), QTime(23, 59, 59), local).addSecs(graceDays * kDaySeconds);
}

// The full base falls due as soon as the start has passed, then 2 percent of the base is added for
// each complete 24 hours. Without a positive base or a valid due date there is no fee.
qint64 calculateInvoiceLateFee(const QDateTime &due, qint64 graceDays, const QDateTime &now,
                               qint64 baseCents, std::optional<QTimeZone> zone) {
    if (baseCents <= 0 || !due.isValid())
        return 0;
    const QDateTime start = financeLateStart(due, graceDays, zone);
    // The starting moment itself is still free; one second later the base is charged with zero
    // days of increase.
    if (!(now > start))
        return 0;
    const qint64 days = start.secsTo(now) / kDaySeconds;
    // With a base of 1000 cents and 3 full days, 1000 * 2 * 3 / 100 adds 60, giving 1060.
    // Multiplying before dividing means only the final result is rounded.
    return baseCents + roundedDivide(baseCents * 2 * days, 100);
}

// Payout account ------------------------------------------------------------------------------

StripeConnectAccountModel StripeConnectAccountModel::fromMap(const QJsonObject &row) {
    StripeConnectAccountModel m;
    m.stripeAccountId = read::text(row["stripe_account_id"]);
    m.chargesEnabled = read::trueOnly(row["charges_enabled"]);
    m.payoutsEnabled = read::trueOnly(row["payouts_enabled"]);
    m.detailsSubmitted = read::trueOnly(row["details_submitted"]);
    m.onboardingStatus = read::text(row["onboarding_status"], QStringLiteral("not_connected"));
    if (row["requirements_currently_due"].isArray())
        for (const QJsonValue &e : row["requirements_currently_due"].toArray()) {
            // Blank entries are dropped because a single one would make the list non-empty and so
            // make actionRequired true. Kept entries are not trimmed.
            const QString s = e.isString() ? e.toString() : read::text(e);
            if (!s.trimmed().isEmpty())
                m.requirementsCurrentlyDue << s;
        }
    m.requirementsDisabledReason = read::text(row["requirements_disabled_reason"]);
    m.country = read::text(row["country"]);
    m.defaultCurrency = read::text(row["default_currency"]);
    m.accountEmail = read::text(row["account_email"]);
    return m;
}

// Any one sign is enough: the status, an open requirement or a reason for being disabled.
bool StripeConnectAccountModel::actionRequired() const {
    return onboardingStatus == QLatin1String("action_required") ||
           !requirementsCurrentlyDue.isEmpty() || !requirementsDisabledReason.isEmpty();
}

// The order of the tests decides the label. An account that can take charges reads "Payments
// enabled" even when actionRequired is true, and payouts without charges fall through to the last
// two labels.
QString StripeConnectAccountModel::statusLabel() const {
    if (!isConnected())
        return QStringLiteral("Not connected");
    if (payoutsEnabled && chargesEnabled)
        return QStringLiteral("Payouts enabled");
    if (chargesEnabled)
        return QStringLiteral("Payments enabled");
    if (actionRequired())
        return QStringLiteral("Action required");
    return QStringLiteral("Verification pending");
}

// Records -------------------------------------------------------------------------------------

QString read::joinedName(const QJsonObject &user) {
    // Skipping empty parts before joining avoids a stray space when just one of the names is
    // present.
    QStringList parts;
    for (const char *key : {"first_name", "last_name"}) {
        const QString s = read::text(user.value(QLatin1String(key)));
        if (!s.isEmpty())
            parts << s;
    }
    return parts.join(QLatin1Char(' ')).trimmed();
}

namespace {

// Unlike text, this keeps an empty string as a present id; only null or a missing key means there
// is none.
std::optional<QString> optionalId(const QJsonValue &v) {
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return v.isString() ? v.toString() : read::text(v);
}

} // namespace

// The row may carry its member under "users" and its rule under "dues_rules". Either may be
// absent, but one of the wrong type throws before any field is filled.
FinanceInvoiceModel FinanceInvoiceModel::fromMap(const QJsonObject &row) {
    const QJsonObject user = read::nested(row, "users");
    const QJsonObject rule = read::nested(row, "dues_rules");
    FinanceInvoiceModel m;
    m.id = read::text(row["id"]);
    m.invoiceNumber = read::text(row["invoice_number"]);
    m.memberId = read::text(row["member_id"]);
    m.memberName = read::joinedName(user);
    m.memberEmail = read::text(user["email"]);
    m.title = read::text(row["title"]);
    m.description = read::text(row["description"]);
    m.invoiceKind = read::text(row["invoice_kind"]);
    m.amount = read::cents(row["amount"]);
    m.storedLateFee = read::cents(row["late_fee_amount"]);
    m.currency = read::text(row["currency"], QStringLiteral("USD"));
    m.dueDate = read::dateOrNow(row["due_date"]);
    m.status = read::text(row["status"], QStringLiteral("unpaid"));
    m.paymentMethod = read::text(row["payment_method"]);
    m.createdAt = read::dateOrNow(row["created_at"]);
    m.paidAt = read::date(row["paid_at"]);
    m.notes = read::text(row["notes"]);
    m.duesRuleId = optionalId(row["dues_rule_id"]);
    m.contributionCampaignId = optionalId(row["contribution_campaign_id"]);
    // The presence of the key decides, not its value: an invoice whose own column is null gets 0
    // days even if its rule says 5. The rule is consulted only when the row lacks the column.
    m.gracePeriodDays = row.contains(QLatin1String("grace_period_days"))
                            ? read::integer(row["grace_period_days"], 0)
                            : read::integer(rule["grace_period_days"], 0);
    // Same precedence as for the grace period: a null in the invoice's own column does not fall
    // back to the rule.
    m.lateFeeBaseAmount = row.contains(QLatin1String("late_fee_base_amount"))
                              ? read::cents(row["late_fee_base_amount"])
                              : read::cents(rule["late_fee_amount"]);
    return m;
}

// The due day is taken in the calendar zone, not the zone the timestamp came in. With a zone five
// hours behind UTC, 10 June 02:00 UTC belongs to 9 June, and the boundary is 23:59:59 on that day.
QDateTime FinanceInvoiceModel::dueBoundary() const {
    return financeLateStart(dueDate, 0, core::AssociationTime::calendarZone());
}

QDateTime FinanceInvoiceModel::lateStartsAt() const {
    return dueBoundary().addSecs(gracePeriodDays * kDaySeconds);
}

// Only invoices of kind "dues" can bear a late fee, and they need either a base that grows or a
// stored flat amount.
bool FinanceInvoiceModel::hasLateFeePolicy() const {
    return invoiceKind == QLatin1String("dues") && (lateFeeBaseAmount > 0 || storedLateFee > 0);
}

// Looks at dates only; a paid invoice can be past due by this test, so status is left to
// isOverdueAt.
bool FinanceInvoiceModel::isPastDue(const QDateTime &at) const {
    return at > lateStartsAt();
}

bool FinanceInvoiceModel::isWithinGrace(const QDateTime &at) const {
    return at > dueBoundary() && at < lateStartsAt() && gracePeriodDays > 0;
}

// Counts complete 24-hour periods after the grace has ended: 47 hours give 1. The first day gives
// 0, yet lateFeeAt already charges the base then.
qint64 FinanceInvoiceModel::incrementDaysAt(const QDateTime &at) const {
    if (!hasLateFeePolicy() || !isPastDue(at))
        return 0;
    return lateStartsAt().secsTo(at) / kDaySeconds;
}

// The fee at a given moment is recalculated from the dates. The stored fee serves only when a paid
// invoice has no payment date or when there is no base to grow from.
qint64 FinanceInvoiceModel::lateFeeAt(const QDateTime &at) const {
    // A paid invoice's fee stopped growing when it was paid.
    QDateTime until = at;
    if (status == QLatin1String("paid")) {
        if (!paidAt)
            return storedLateFee;
        // The earlier moment wins, so asking about a time before the payment still gives the fee
        // as it stood then.
        until = std::min(at, *paidAt);
    }
    // Tested against the cut-off moment, so an invoice paid before its grace ran out stays at 0
    // however late it is looked at.
    if (!hasLateFeePolicy() || !isPastDue(until))
        return 0;
    // Without a base there is nothing to take 2 percent of, so the stored fee applies as a flat
    // amount.
    if (lateFeeBaseAmount <= 0 && storedLateFee > 0)
        return storedLateFee;
    // With a base of 500 cents and 10 full days, 500 * 2 * 10 / 100 adds 100, giving 600.
    return lateFeeBaseAmount + roundedDivide(lateFeeBaseAmount * 2 * incrementDaysAt(until), 100);
}

// A stored "overdue" counts whatever the date. Unpaid and rejected invoices count once their grace
// has passed, and other statuses never do.
bool FinanceInvoiceModel::isOverdueAt(const QDateTime &at) const {
    return status == QLatin1String("overdue") ||
           ((status == QLatin1String("unpaid") || status == QLatin1String("rejected")) &&
            isPastDue(at));
}

bool FinanceInvoiceModel::isOwed() const {
    return core::isOwedInvoiceStatus(status);
}

// Adds plain cents without looking at the currency, so the invoices passed in need to share one.
// An empty list gives 0.
qint64 outstandingDuesAt(const QList<FinanceInvoiceModel> &invoices, const QDateTime &at) {
    qint64 cents = 0;
    for (const FinanceInvoiceModel &i : invoices)
        if (i.isOwed())
            cents += i.totalDueAt(at);
    return cents;
}

// Selects by status alone and knows nothing of dates; whether an invoice is overdue at a given
// moment is still for isOverdueAt to say.
QStringList overdueCandidateStatuses() {
    return core::owedInvoiceStatuses();
}

// Chooses by isOverdueAt rather than isOwed, so owed invoices still within their due date or grace
// are left out.
qint64 overdueDuesAt(const QList<FinanceInvoiceModel> &invoices, const QDateTime &at) {
    qint64 cents = 0;
    for (const FinanceInvoiceModel &i : invoices)
        if (i.isOverdueAt(at))
            cents += i.totalDueAt(at);
    return cents;
}

FinancePaymentModel FinancePaymentModel::fromMap(const QJsonObject &row) {
    const QJsonObject user = read::nested(row, "users");
    const QJsonObject invoice = read::nested(row, "member_invoices");
    FinancePaymentModel m;
    m.id = read::text(row["id"]);
    m.paymentNumber = read::text(row["payment_number"]);
    m.invoiceId = read::text(row["invoice_id"]);
    m.memberId = read::text(row["member_id"]);
    m.memberName = read::joinedName(user);
    m.memberEmail = read::text(user["email"]);
    // A payment that names no gateway counts as a manual one.
    m.gatewayProvider = read::text(row["gateway_provider"], QStringLiteral("manual"));
    m.paymentMethod = read::text(row["payment_method"]);
    m.status = read::text(row["status"]);
    m.grossAmount = read::cents(row["gross_amount"]);
    m.platformFee = read::cents(row["platform_fee"]);
    m.gatewayFee = read::cents(row["gateway_fee"]);
    // The net amount is read from its own column, not derived from the gross amount and the fees,
    // so the four figures are only as consistent as the row.
    m.netAmountToAssociation = read::cents(row["net_amount_to_association"]);
    m.currency = read::text(row["currency"], QStringLiteral("USD"));
    m.submittedAt = read::dateOrNow(row["submitted_at"]);
    // Approval and rejection dates stay empty when absent, since filling in the current time would
    // make an undecided payment look decided.
    m.approvedAt = read::date(row["approved_at"]);
    m.rejectedAt = read::date(row["rejected_at"]);
    m.externalReference = read::text(row["external_reference"]);
    m.payerNote = read::text(row["payer_note"]);
    m.rejectionReason = read::text(row["rejection_reason"]);
    m.invoiceTitle = read::text(invoice["title"]);
    return m;
}

FinanceReceiptModel FinanceReceiptModel::fromMap(const QJsonObject &row) {
    FinanceReceiptModel m;
    m.receiptNumber = read::text(row["receipt_number"]);
    m.invoiceId = read::text(row["invoice_id"]);
    m.paymentId = read::text(row["payment_id"]);
    m.amountPaid = read::cents(row["amount_paid"]);
    m.platformFee = read::cents(row["platform_fee"]);
    m.gatewayFee = read::cents(row["gateway_fee"]);
    m.currency = read::text(row["currency"], QStringLiteral("USD"));
    m.paymentMethod = read::text(row["payment_method"]);
    m.transactionReference = read::text(row["transaction_reference"]);
    // A receipt always has a payment date, with the present as fallback, whereas an invoice's
    // paidAt stays empty when missing.
    m.paidAt = read::dateOrNow(row["paid_at"]);
    return m;
}

PaymentProofModel PaymentProofModel::fromMap(const QJsonObject &row) {
    PaymentProofModel m;
    m.memberId = read::text(row["member_id"]);
    m.fileName = read::text(row["file_name"]);
    // The path is stored apart from its bucket, and a row without a bucket is taken to mean
    // "documents".
    m.storageBucket = read::text(row["storage_bucket"], QStringLiteral("documents"));
    m.storagePath = read::text(row["storage_path"]);
    m.mimeType = read::text(row["mime_type"]);
    m.status = read::text(row["status"], QStringLiteral("pending"));
    m.uploadedAt = read::dateOrNow(row["uploaded_at"]);
    return m;
}

DuesRuleModel DuesRuleModel::fromMap(const QJsonObject &row) {
    DuesRuleModel m;
    m.id = read::text(row["id"]);
    m.title = read::text(row["title"]);
    m.description = read::text(row["description"]);
    m.amount = read::cents(row["amount"]);
    // Only a string is handed on; a number or null ends as monthly, as an unknown word does.
    m.frequency = FinanceFrequencyX::fromValue(
        row["frequency"].isString() ? std::optional<QString>(row["frequency"].toString())
                                    : std::nullopt);
    // The due day and the custom cycle length are read strictly, so a malformed one rejects the
    // whole rule instead of quietly altering its schedule. The grace period is lenient and falls
    // back to 0.
    m.dueDay = read::strictInt(row["due_day"], "due_day");
    m.dueDate = read::date(row["due_date"]);
    m.customCycleDays = read::strictInt(row["custom_cycle_days"], "custom_cycle_days");
    m.startDate = read::dateOrNow(row["start_date"]);
    m.endDate = read::date(row["end_date"]);
    m.gracePeriodDays = read::integer(row["grace_period_days"], 0);
    m.lateFeeAmount = read::cents(row["late_fee_amount"]);
    // Reminders, applying to all members and automatic invoices are on unless the row holds an
    // explicit false.
    m.autoReminders = read::unlessFalse(row["auto_reminders"]);
    m.appliesToAll = read::unlessFalse(row["applies_to_all"]);
    m.applicableRoles = read::list(row["applicable_roles"]);
    m.selectedMemberIds = read::list(row["selected_member_ids"]);
    m.exemptRoles = read::list(row["exempt_roles"]);
    m.exemptMemberIds = read::list(row["exempt_member_ids"]);
    m.autoGenerateInvoices = read::unlessFalse(row["auto_generate_invoices"]);
    m.status = read::text(row["status"], QStringLiteral("active"));
    // A rule without a next generation time is given the present moment.
    m.nextGenerationAt = read::dateOrNow(row["next_generation_at"]);
    return m;
}

// The progress comes from the caller, as it is not among the columns read here; the project's
// details come from the joined "projects" object.
ContributionCampaignModel ContributionCampaignModel::fromMap(const QJsonObject &row,
                                                             qint64 progressAmount) {
    const QJsonObject project = read::nested(row, "projects");
    ContributionCampaignModel m;
    m.id = read::text(row["id"]);
    m.title = read::text(row["title"]);
    m.description = read::text(row["description"]);
    // Both amounts stay empty when not set, which differs from a target of 0.
    m.targetAmount = read::nullableCents(row["target_amount"]);
    m.amountPerMember = read::nullableCents(row["amount_per_member"]);
    m.currency = read::text(row["currency"], QStringLiteral("USD"));
    // The two flags are read independently, so neither is derived from the other and both can be
    // false.
    m.isMandatory = read::trueOnly(row["is_mandatory"]);
    m.isVoluntary = read::trueOnly(row["is_voluntary"]);
    m.allowOnlinePayment = read::unlessFalse(row["allow_online_payment"]);
    m.allowManualTransfer = read::unlessFalse(row["allow_manual_transfer"]);
    m.status = read::text(row["status"], QStringLiteral("active"));
    m.projectId = optionalId(row["project_id"]);
    m.progressAmount = progressAmount;
    // Falls back to the campaign's own title, so the title must have been read by this point.
    m.projectName = read::text(project["project_name"], m.title);
    m.projectType = read::text(project["project_type"], read::text(row["campaign_type"]));
    m.projectStatus = read::text(project["status"]);
    // Without a project budget the campaign's target stands in, and 0 if that is missing too: a
    // target of 500.00 with no budget gives 50000 cents. The target must be read first.
    m.projectBudget = read::cents(project["budget"], m.targetAmount.value_or(0));
    m.projectCoverImage = read::text(project["cover_image_url"]);
    return m;
}

AssociationProjectModel AssociationProjectModel::fromMap(const QJsonObject &row) {
    AssociationProjectModel m;
    m.id = read::text(row["id"]);
    m.projectName = read::text(row["project_name"]);
    m.projectType = read::text(row["project_type"]);
    m.status = read::text(row["status"]);
    m.budget = read::cents(row["budget"]);
    m.endDate = read::date(row["end_date"]);
    m.coverImageUrl = read::text(row["cover_image_url"]);
    // Taken from the row's own flag, not worked out by looking for a campaign.
    m.hasContributionCampaign = read::trueOnly(row["has_contribution_campaign"]);
    return m;
}

// Settings for an association with no row to read: bank transfer is switched on here, while
// fromMap accepts it only on an explicit true.
AssociationPaymentSettingsModel AssociationPaymentSettingsModel::empty(const QString &associationId,
                                                                       const QString &currency) {
    AssociationPaymentSettingsModel m;
    m.associationId = associationId;
    m.currency = currency;
    m.bankCurrency = currency;
    m.acceptsBankTransfer = true;
    return m;
}

AssociationPaymentSettingsModel AssociationPaymentSettingsModel::fromMap(
    const QJsonObject &row, const QString &associationId, const QString &fallbackCurrency,
    std::optional<StripeConnectAccountModel> stripeConnectAccount) {
    AssociationPaymentSettingsModel m;
    m.associationId = associationId;
    m.currency = read::text(row["currency"], fallbackCurrency);
    m.settlementMode = read::text(row["settlement_mode"], QStringLiteral("association_direct"));
    // Scaling a percentage by 100 gives basis points, so the money reader serves here too: 1.5
    // percent becomes 150. A stored 0 stays 0; only a missing or unreadable value takes the
    // default of 150.
    const std::optional<qint64> pct = read::nullableCents(row["platform_fee_percentage"]);
    m.platformFeeBasisPoints = pct.value_or(150);
    m.platformFeeFixed = read::cents(row["platform_fee_fixed"]);
    m.platformFeeWaived = read::trueOnly(row["platform_fee_waived"]);
    m.acceptsPaypal = read::trueOnly(row["accepts_paypal"]);
    m.paypalEmail = read::text(row["paypal_email"]);
    m.paypalMerchantId = read::text(row["paypal_merchant_id"]);
    m.paypalPaymentUrl = read::text(row["paypal_payment_url"]);
    m.acceptsBankTransfer = read::trueOnly(row["accepts_bank_transfer"]);
    m.bankAccountName = read::text(row["bank_account_name"]);
    m.bankName = read::text(row["bank_name"]);
    m.bankAccountNumber = read::text(row["bank_account_number"]);
    m.bankIban = read::text(row["bank_iban"]);
    m.bankSwiftBic = read::text(row["bank_swift_bic"]);
    m.bankRoutingCode = read::text(row["bank_routing_code"]);
    m.bankCountry = read::text(row["bank_country"]);
    m.bankCurrency = read::text(row["bank_currency"], fallbackCurrency);
    m.bankPaymentInstructions = read::text(row["bank_payment_instructions"]);
    // Proof of a bank transfer is required unless the row explicitly says false.
    m.bankRequiresProof = read::unlessFalse(row["bank_requires_proof"]);
    m.acceptsStripe = read::trueOnly(row["accepts_stripe"]);
    m.acceptsCash = read::trueOnly(row["accepts_cash"]);
    m.cashPaymentInstructions = read::text(row["cash_payment_instructions"]);
    m.payoutHoldDays = read::integer(row["payout_hold_days"], 0);
    // Without an account passed in, the empty one is used, so readers of the settings need no test
    // for absence.
    m.stripeConnectAccount = stripeConnectAccount.value_or(StripeConnectAccountModel::empty());
    return m;
}

} // namespace kelmar::finance

/*
 * Runs the association-scoped reads and the small JSON conversions that the finance services
 * share. Each query here filters on association_id, so a row of another association comes back
 * exactly like a row that does not exist. The column lists decide what the model decoders get to
 * see, so a field added to a decoder has to be added to its list as well. The readers are
 * coroutines that take their strings by value but the client by reference, so the client must
 * outlive the awaited task.
 */
#include "features/finance/services/finance_service_support.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/platform/clock.h"

#include <optional>

namespace kelmar::finance::support {

const QString kManagerOnly =
    QStringLiteral("Only the association administrator or treasurer can manage this finance "
                   "workflow.");
const QString kRuleGone = QStringLiteral("That dues rule could not be found anymore.");
const QString kCampaignGone =
    QStringLiteral("That contribution campaign could not be found anymore.");
const QString kPaymentGone = QStringLiteral("We could not find that payment request anymore.");
const QString kMandatoryMarker = QStringLiteral("Mandatory project contribution invoice");
// A part such as dues_rules!dues_rule_id(...) embeds the related row as a nested object, joined
// through the named foreign key. late_fee_amount therefore arrives twice: at the top level for the
// invoice itself, and inside dues_rules for the rule.
const QString kInvoiceColumns = QStringLiteral(
    "id, invoice_number, member_id, title, description, invoice_kind, amount, late_fee_amount, "
    "currency, due_date, status, payment_method, created_at, paid_at, notes, dues_rule_id, "
    "contribution_campaign_id, dues_rules!dues_rule_id(grace_period_days,late_fee_amount), "
    "users!member_id(first_name,last_name,email)");
const QString kPaymentColumns = QStringLiteral(
    "id, payment_number, invoice_id, member_id, gateway_provider, payment_method, status, "
    "gross_amount, platform_fee, gateway_fee, net_amount_to_association, currency, submitted_at, "
    "approved_at, rejected_at, external_reference, payer_note, rejection_reason, "
    "users!member_id(first_name,last_name,email), member_invoices!invoice_id(title)");
const QString kReceiptColumns =
    QStringLiteral("id, receipt_number, invoice_id, payment_id, member_id, amount_paid, "
                   "platform_fee, gateway_fee, currency, payment_method, transaction_reference, "
                   "paid_at");
const QString kProjectColumns =
    QStringLiteral("id, project_name, description, project_type, budget, start_date, end_date, "
                   "status, cover_image_url, is_active");

QDateTime now() {
    return platform::clock().now();
}

// An instant as the backend stores it, never ambiguous whatever zone reads it.
QString instant(const QDateTime &t) {
    // The conversion comes first because Qt prints a local-time value without any offset. In UTC
    // the text ends in Z: 10:00 at +02:00 is written as 08:00:00.000Z.
    return t.toUTC().toString(Qt::ISODateWithMs);
}

// An empty string becomes JSON null, so the column is cleared rather than filled with "". Nothing
// is trimmed, so a lone space is still sent as text.
QJsonValue textOrNull(const QString &s) {
    return s.isEmpty() ? QJsonValue() : QJsonValue(s);
}

QString norm(const QJsonValue &v) {
    return read::text(v).toLower();
}

// 23505 is PostgreSQL's unique_violation code and 409 is HTTP Conflict. Either one is enough, so a
// conflict that arrives without the database code is still recognised.
bool isUniqueConflict(const core::BackendException &e) {
    return e.code() == QLatin1String("23505") || e.status() == 409;
}

QJsonArray stringsToJson(const QStringList &list) {
    QJsonArray a;
    for (const QString &s : list)
        a.append(s);
    return a;
}

// Row order is lost and repeats collapse: rows holding "a", "" and "a" give a set with the single
// entry "a".
QSet<QString> textsOf(const QJsonArray &rows, const char *key) {
    QSet<QString> out;
    for (const QJsonValue &r : rows)
        if (const QString t = read::text(r[QLatin1String(key)]); !t.isEmpty())
            out.insert(t);
    return out;
}

// An absent row is an expected outcome here and ends in a FinanceException carrying the caller's
// goneMessage, so callers can use the returned object without checking it.
QCoro::Task<QJsonObject> ownedRow(core::BackendClient &db, QString table, QString columns,
                                  QString associationId, QString id, QString goneMessage) {
    auto find = db.from(table).select(columns).eq("association_id", associationId).eq("id", id);
    const std::optional<QJsonObject> row = co_await find.maybeSingle();
    if (!row)
        throw FinanceException(goneMessage);
    co_return *row;
}

// Unlike ownedRow this has no branch for an absent row and no message for one, so it suits an
// invoice the caller already knows to exist.
QCoro::Task<FinanceInvoiceModel> readInvoice(core::BackendClient &db, QString associationId,
                                             QString invoiceId) {
    auto back = db.from("member_invoices")
                    .select(kInvoiceColumns)
                    .eq("association_id", associationId)
                    .eq("id", invoiceId);
    const QJsonObject row = co_await back.single();
    co_return FinanceInvoiceModel::fromMap(row);
}

QCoro::Task<bool> hasInvoices(core::BackendClient &db, QString associationId, QString column,
                              QString id) {
    // One id is enough to answer the question, hence the limit. The column name goes into the
    // filter as given, so it must be a real member_invoices column such as dues_rule_id.
    auto history = db.from("member_invoices")
                       .select("id")
                       .eq("association_id", associationId)
                       .eq(column, id)
                       .limit(1);
    const QJsonArray rows = co_await history.rows();
    co_return !rows.isEmpty();
}

QCoro::Task<QSet<QString>> paymentsWithProof(core::BackendClient &db, QString associationId,
                                             QStringList paymentIds) {
    auto proofs = db.from("payment_proofs")
                      .select("payment_id")
                      .eq("association_id", associationId)
                      .in("payment_id", paymentIds);
    const QJsonArray rows = co_await proofs.rows();
    // Several proofs of one payment end up as one entry, so the size of the set counts payments
    // and not proofs.
    co_return textsOf(rows, "payment_id");
}

QCoro::Task<QHash<QString, QJsonObject>> ruleFeeValues(core::BackendClient &db,
                                                       QString associationId) {
    auto ruleQuery = db.from("dues_rules")
                         .select("id, grace_period_days, late_fee_amount")
                         .eq("association_id", associationId);
    const QJsonArray ruleRows = co_await ruleQuery.rows();
    QHash<QString, QJsonObject> rules;
    // Rows without an id are skipped, since withRule could not look them up. The whole row is
    // stored under its id, with the field names of dues_rules unchanged.
    for (const QJsonValue &r : ruleRows)
        if (!read::text(r["id"]).isEmpty())
            rules.insert(read::text(r["id"]), r.toObject());
    co_return rules;
}

// Rule values put into an invoice row under the keys the invoice reader looks for first.
QJsonObject withRule(QJsonObject row, const QHash<QString, QJsonObject> &rules) {
    // An invoice without a rule, or with one that is not in the map, is returned as it came. The
    // row is a by-value copy, so the caller's own object is not altered.
    const auto it = rules.constFind(read::text(row["dues_rule_id"]));
    if (it != rules.cend()) {
        row["grace_period_days"] = it->value("grace_period_days");
        // The rule's fee goes under a different key because the invoice row has a late_fee_amount
        // of its own. With a rule fee of 500 and an invoice fee of 0, the row ends up with
        // late_fee_base_amount 500 and late_fee_amount still 0.
        row["late_fee_base_amount"] = it->value("late_fee_amount");
    }
    return row;
}

} // namespace kelmar::finance::support

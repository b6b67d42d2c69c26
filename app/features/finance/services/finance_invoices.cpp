// The invoices of FinanceService: one invoice with its notice, and the invoice lists.
#include "features/finance/services/finance_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "features/finance/services/finance_service_support.h"

namespace kelmar::finance {

using namespace support;

// Makes one invoice, tells the member and returns the invoice's id. For a dues cycle it can be
// called again: it then returns the invoice already there and sends no second notice. Most
// parameters are strings taken by position, so two swapped arguments still compile.
QCoro::Task<QString> FinanceService::_createInvoiceRecord(
    QString assignmentId, FinanceAccessContext context, QString contributionCampaignId,
    QString description, QDateTime dueDate, qint64 amount, QString duesRuleId, QString invoiceKind,
    QString memberId, QString notes, QString title, QDateTime periodStart,
    QDateTime periodEnd) const {
    // Only a dues invoice with an assignment and a valid period start can be recognised later as
    // the same one. Without all three, each call inserts a new invoice.
    const bool cycle =
        invoiceKind == QLatin1String("dues") && !assignmentId.isEmpty() && periodStart.isValid();
    if (cycle) {
        // A cancelled invoice does not count as the cycle's invoice, so a cycle whose invoice was
        // cancelled can be billed again.
        auto existing = db().from("member_invoices")
                            .select("id, status")
                            .eq("association_id", context.associationId)
                            .eq("member_id", memberId)
                            .eq("assignment_id", assignmentId)
                            .eq("invoice_kind", "dues")
                            .eq("issued_for_period_start", instant(periodStart))
                            .neq("status", "cancelled");
        const std::optional<QJsonObject> row = co_await existing.maybeSingle();
        if (row)
            co_return read::text(row->value("id"));
    }
    QJsonObject values{{"association_id", context.associationId},
                       {"member_id", memberId},
                       {"dues_rule_id", textOrNull(duesRuleId)},
                       {"contribution_campaign_id", textOrNull(contributionCampaignId)},
                       {"assignment_id", textOrNull(assignmentId)},
                       {"title", title},
                       {"description", textOrNull(description.trimmed())},
                       {"invoice_kind", invoiceKind},
                       {"amount", centsToJson(amount)},
                       {"late_fee_amount", 0},
                       {"currency", context.currency},
                       {"due_date", instant(dueDate)},
                       {"issued_for_period_start",
                        periodStart.isValid() ? QJsonValue(instant(periodStart)) : QJsonValue()},
                       {"issued_for_period_end",
                        periodEnd.isValid() ? QJsonValue(instant(periodEnd)) : QJsonValue()},
                       {"status", "unpaid"},
                       {"notes", textOrNull(notes)},
                       {"created_by", context.userId}};
    // Stays empty when the insert loses to another writer, and the test after the handler goes by
    // that. It is declared outside the try block to be readable there.
    QJsonObject inserted;
    try {
        auto insert = db().from("member_invoices").insert(values).select("id, invoice_number");
        inserted = co_await insert.single();
    } catch (const core::BackendException &e) {
        // Without a cycle there is no key to find the other row by, so even a unique conflict goes
        // up to the caller.
        if (!cycle || !isUniqueConflict(e))
            throw;
    }
    // The lookup stands here because co_await is not allowed in a catch handler. It returns before
    // the notice below, which belongs to the call whose insert succeeded.
    if (inserted.isEmpty()) {
        // Another writer made this cycle's invoice first.
        auto existing = db().from("member_invoices")
                            .select("id")
                            .eq("association_id", context.associationId)
                            .eq("member_id", memberId)
                            .eq("assignment_id", assignmentId)
                            .eq("issued_for_period_start", instant(periodStart))
                            .neq("status", "cancelled");
        const QJsonObject row = co_await existing.single();
        co_return read::text(row["id"]);
    }
    const QString id = read::text(inserted["id"]);
    const QJsonObject extra{{"invoice_id", id}, {"invoice_number", inserted["invoice_number"]}};
    auto safeCreateNotificationTask = _safeCreateNotification(
        QStringLiteral("/member/finance"), context.associationId,
        QStringLiteral("A new invoice is now available in your Kelmar finance center."), title,
        memberId, extra);
    co_await safeCreateNotificationTask;
    co_return id;
}

// Reads the invoices of one member, or of the whole association when memberId is empty, so a
// caller serving a plain member must pass that member's id. The status "all" switches the status
// filter off. Fee values of the dues rules are merged into each row before it is decoded.
QCoro::Task<QList<FinanceInvoiceModel>> FinanceService::_readInvoices(FinanceAccessContext context,
                                                                      QString memberId,
                                                                      QString statusFilter,
                                                                      bool newestFirst) const {
    auto rulesRead = ruleFeeValues(db(), context.associationId);
    auto q = db().from("member_invoices")
                 .select(kInvoiceColumns)
                 .eq("association_id", context.associationId);
    if (!memberId.isEmpty())
        q.eq("member_id", memberId);
    if (statusFilter != QLatin1String("all"))
        q.eq("status", statusFilter);
    if (newestFirst)
        q.order("created_at", false);
    else
        q.order("due_date", true, false);
    // Added last, so that it only decides between invoices with equal dates and keeps their order
    // steady.
    q.order("id");
    // The rules' fee values and the invoices, both under way at once.
    auto rowsRead = q.rows();
    const QHash<QString, QJsonObject> rules = co_await rulesRead;
    const QJsonArray rows = co_await rowsRead;
    QList<FinanceInvoiceModel> out;
    // Maps an invoice id to its place in out. If an id comes twice, the later row replaces the
    // earlier one where it stood: A, B, A2 with A and A2 sharing an id gives A2, B.
    QHash<QString, qsizetype> seen;
    for (const QJsonValue &r : rows) {
        const FinanceInvoiceModel m = FinanceInvoiceModel::fromMap(withRule(r.toObject(), rules));
        const auto it = seen.constFind(m.id);
        if (it != seen.cend()) {
            out[*it] = m;
            continue;
        }
        // The size before the append is the index the invoice is about to get, so this line must
        // stay ahead of it.
        seen.insert(m.id, out.size());
        out << m;
    }
    co_return out;
}

// Open to members as well as managers, so there is no _assertManager here; the member id passed on
// does the limiting. The automation runs first, so the list includes its results.
QCoro::Task<QList<FinanceInvoiceModel>> FinanceService::fetchInvoices(QString statusFilter) const {
    const FinanceAccessContext c = co_await getAccessContext();
    co_await _runFinanceAutomation(c);
    const QString member = c.canManageFinance() ? QString() : c.userId;
    co_return co_await _readInvoices(c, member, statusFilter, false);
}

} // namespace kelmar::finance

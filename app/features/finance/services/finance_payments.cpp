// The manual payments of FinanceService: proofs, their approval or rejection, and the payment
// lists.
#include "features/finance/services/finance_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "features/finance/services/finance_service_support.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <tuple>

namespace kelmar::finance {

using namespace support;

// Makes an uploaded file's name fit for use in a storage path. It keeps letters, digits and
// underscores of any script, white space, dots and hyphens: "Reçu #4 (mai).pdf" becomes "Reçu 4
// mai.pdf". Slashes go too, so the name cannot add a folder to the path. A name made only of other
// characters comes back empty.
QString FinanceService::cleanProofFileName(const QString &fileName) {
    static const QRegularExpression unsafe(QStringLiteral("[^\\w\\s.-]"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString clean = fileName;
    clean.remove(unsafe);
    return clean;
}

// Tells the association's active administrators and treasurers about a new proof. The query brings
// all users of the association, and the role is tested here because it is normalised with norm
// first. The notices are sent one after another.
QCoro::Task<> FinanceService::_notifyFinanceManagers(QString associationId, QString message) const {
    auto q =
        db().from("users").select("id, role_slug, is_active").eq("association_id", associationId);
    const QJsonArray qRows = co_await q.rows();
    for (const QJsonValue &r : qRows) {
        const QString role = norm(r["role_slug"]);
        if (read::trueOnly(r["is_active"]) &&
            (role == QLatin1String("assoc_admin") || role == QLatin1String("treasurer"))) {
            auto safeCreateNotificationTask = _safeCreateNotification(
                QStringLiteral("/finance/approvals"), associationId, message,
                QStringLiteral("New payment proof submitted"), read::text(r["id"]));
            co_await safeCreateNotificationTask;
        }
    }
}

// Records a member's payment with its proof and puts the invoice in the waiting state. The steps
// before the invoice update decide how far an earlier attempt came, and only what is missing is
// done again. The activity entry and the managers' notices follow once everything is stored.
QCoro::Task<> FinanceService::submitManualPaymentProof(QString invoiceId, QByteArray fileBytes,
                                                       QString fileName, QString mimeType,
                                                       qint64 amount, QString paymentMethod,
                                                       QString payerNote) const {
    _ownWrite();
    const FinanceAccessContext c = co_await getAccessContext();
    const AssociationPaymentSettingsModel settings = co_await fetchPaymentSettings();
    const QString invoiceGone = QStringLiteral("We could not find that invoice anymore.");
    auto ownedRowTask = ownedRow(
        db(), QStringLiteral("member_invoices"),
        QStringLiteral("id, member_id, amount, late_fee_amount, currency, due_date, status, title"),
        c.associationId, invoiceId, invoiceGone);
    const std::optional<QJsonObject> invoice = co_await ownedRowTask;
    // The payment is booked on the invoice's member, not on the caller. The two differ when a
    // manager submits a proof for somebody else.
    const QString member = read::text(invoice->value("member_id"));
    if (!c.canManageFinance() && member != c.userId)
        throw FinanceException(QStringLiteral("You can only submit payment for your own invoice."));
    // An invoice without a stored status is taken as unpaid and may go on.
    if (read::text(invoice->value("status"), QStringLiteral("unpaid")) == QLatin1String("paid"))
        throw FinanceException(QStringLiteral("This invoice has already been paid."));

    // A submission goes payment, file, proof, invoice state. One that stopped part-way is
    // finished by the next press: a waiting payment without a proof is taken up again (the file
    // goes to the same name, so a stored one is replaced, not doubled), and one whose proof is
    // stored while the invoice was never marked only has the invoice marked.
    auto pendingQuery = db().from("member_payments")
                            .select("id, created_at")
                            .eq("association_id", c.associationId)
                            .eq("invoice_id", invoiceId)
                            .eq("member_id", member)
                            .eq("status", "pending_confirmation")
                            .order("submitted_at", false);
    // Holds the waiting payments newest first, as the query sorts them. Both picks below rely on
    // that order. Rows without an id are dropped, since they could be neither looked up nor
    // updated.
    QList<QJsonObject> pending;
    QStringList pendingIds;
    const QJsonArray pendingQueryRows = co_await pendingQuery.rows();
    for (const QJsonValue &r : pendingQueryRows)
        if (!read::text(r["id"]).isEmpty()) {
            pending << r.toObject();
            pendingIds << read::text(r["id"]);
        }
    // Marking the invoice is the last step of a submission, so this tells whether an earlier one
    // got to its end.
    const bool marked =
        read::text(invoice->value("status")) == QLatin1String("pending_confirmation");
    QJsonObject payment;
    bool proofStored = false;
    if (!pending.isEmpty()) {
        auto paymentsWithProofTask = paymentsWithProof(db(), c.associationId, pendingIds);
        const QSet<QString> withProof = co_await paymentsWithProofTask;
        // Looks for the newest waiting payment that has a proof. If the invoice is marked too,
        // that submission is complete and a second one is refused. If it is not, the payment is
        // taken over with proofStored set, so the upload is skipped. Take p2 without a proof and
        // an older p1 with one, on an unmarked invoice: p1 is chosen and only the marking is left
        // to do.
        for (const QJsonObject &r : pending) {
            if (!withProof.contains(read::text(r["id"])))
                continue;
            if (marked)
                throw FinanceException(
                    QStringLiteral("A payment confirmation is already pending for this invoice."));
            payment = r;
            proofStored = true;
            break;
        }
        // No waiting payment has a proof, so the newest is taken up and gets its file below.
        if (payment.isEmpty())
            payment = pending.first();
    }
    const qint64 fee = _calculatePlatformFee(settings, amount);
    const QString note = payerNote.trimmed();
    const QString stamp = instant(now());
    // Three ways meet here: no payment yet, so one is inserted; a payment without a proof, which
    // takes the method and note of this press; or a payment with its proof, which is left as it
    // is. The net amount is held at zero or above: 5000 cents with a fee of 150 leaves 4850, while
    // 100 cents with the same fee leaves 0 and not -50.
    if (payment.isEmpty()) {
        auto insert =
            db().from("member_payments")
                .insert(QJsonObject{
                    {"association_id", c.associationId},
                    {"member_id", member},
                    {"invoice_id", invoiceId},
                    {"gateway_provider", "manual"},
                    {"payment_method", paymentMethod},
                    {"status", "pending_confirmation"},
                    {"gross_amount", centsToJson(amount)},
                    {"platform_fee", centsToJson(fee)},
                    {"gateway_fee", 0},
                    {"net_amount_to_association", centsToJson(std::max<qint64>(amount - fee, 0))},
                    {"currency", invoice->value("currency")},
                    {"payer_note", textOrNull(note)},
                    {"external_reference", ""},
                    {"fee_status", "accrued"},
                    {"settlement_status", settings.settlementMode == "kelmar_receives_first"
                                              ? "pending"
                                              : "not_applicable"}})
                .select("id, created_at");
        payment = co_await insert.single();
    } else if (!proofStored) {
        auto reuse = db().from("member_payments")
                         .update({{"payment_method", paymentMethod},
                                  {"payer_note", textOrNull(note)},
                                  {"updated_at", stamp}})
                         .eq("association_id", c.associationId)
                         .eq("id", read::text(payment["id"]));
        co_await reuse.execute();
    }
    const QString paymentId = read::text(payment["id"]);
    if (!proofStored) {
        // Named by the payment's own moment, so that every press for this payment writes the
        // same file.
        const std::optional<QDateTime> created = read::date(payment["created_at"]);
        // A missing creation time gives 0, not the present time, because a clock value would
        // change the path from press to press. Payment p9 made at 1000 ms, sent by u7 of
        // association a1 as slip.pdf, is stored under a1/u7/p9_1000_slip.pdf.
        const qint64 madeAt = created ? created->toMSecsSinceEpoch() : 0;
        const QString path = c.associationId + "/" + c.userId + "/" + paymentId + "_" +
                             QString::number(madeAt) + "_" + cleanProofFileName(fileName);
        core::FileOptions options;
        options.contentType = mimeType;
        options.cacheControl = QStringLiteral("3600");
        // Lets a repeated upload overwrite the file at the same path; a finished upload whose
        // proof row failed would otherwise stand in the way of the next attempt.
        options.upsert = true;
        const core::StorageBucket bucket = db().storage().from("finance-proofs");
        // The file goes up before its proof row is written, so that a row does not name a file
        // that failed to upload. If the upload throws, the payment is left without a proof and the
        // next press takes it up again.
        co_await bucket.uploadBinary(path, fileBytes, options);
        // Keeps the name as the sender gave it, next to the storage path that holds the cleaned
        // one. The bucket is stored as well, because fetchLatestProofPreview opens the file by
        // what this row says.
        auto proof = db().from("payment_proofs")
                         .insert(QJsonObject{{"association_id", c.associationId},
                                             {"payment_id", paymentId},
                                             {"invoice_id", invoiceId},
                                             {"member_id", member},
                                             {"file_name", fileName},
                                             {"storage_bucket", "finance-proofs"},
                                             {"storage_path", path},
                                             {"mime_type", mimeType},
                                             {"file_size", double(fileBytes.size())},
                                             {"status", "pending"}});
        co_await proof.execute();
    }
    // Has to stay behind the proof. An invoice marked earlier, with the proof still missing, would
    // look finished when it is not. On the road where the proof was already stored, this is the
    // step that was left over.
    auto invoiceUpdate = db().from("member_invoices")
                             .update({{"status", "pending_confirmation"},
                                      {"payment_method", paymentMethod},
                                      {"updated_at", stamp}})
                             .eq("id", invoiceId);
    co_await invoiceUpdate.execute();
    const QString title = read::text(invoice->value("title"));
    const QJsonObject extra{{"invoice_id", invoiceId},
                            {"payment_method", paymentMethod},
                            {"amount", centsToJson(amount)}};
    // Texts made before the awaits: g++ 12 mishandles ?: temporaries in an awaited call.
    const QString subject = title.isEmpty() ? QStringLiteral("an invoice") : title;
    const QString entityName = title.isEmpty() ? QStringLiteral("Payment proof") : title;
    const QString uploaded = c.displayName + " uploaded payment proof for " + subject + ".";
    // The entry carries the payment's id although its type is payment_proof, since the id of the
    // proof row is not read back.
    auto logTask = _log(c, "upload", uploaded, paymentId, "payment_proof", "payment", entityName,
                        extra, "info");
    co_await logTask;
    const QString submitted = c.displayName + " submitted a payment proof for " + subject + ".";
    co_await _notifyFinanceManagers(c.associationId, submitted);
}

// Approves a payment and creates what follows from it: the receipt, the platform fee and the
// ledger entries. Each of these is looked up first and inserted only if absent, and a unique
// conflict counts as already there. A run that stopped half-way can therefore be repeated and
// fills in what is missing. The activity entry and the member's notice come last.
QCoro::Task<> FinanceService::approvePayment(QString paymentId) const {
    _ownWrite();
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    // The embedded member_invoices brings the invoice's title along in the same request, for the
    // activity entry below. The updates that follow filter by payment or invoice id alone, so the
    // lookup by association has to come before them.
    auto ownedRowTask =
        ownedRow(db(), QStringLiteral("member_payments"),
                 QStringLiteral("id, invoice_id, member_id, payment_number, payment_method, "
                                "gateway_provider, gross_amount, platform_fee, gateway_fee, "
                                "net_amount_to_association, currency, external_reference, "
                                "member_invoices!invoice_id(id, title)"),
                 c.associationId, paymentId, kPaymentGone);
    const std::optional<QJsonObject> payment = co_await ownedRowTask;
    // One moment for the whole approval, so the payment, its proofs, the invoice, and any receipt
    // and ledger lines written in this run agree on when it was paid.
    const QString stamp = instant(now());
    const QString invoiceId = read::text(payment->value("invoice_id"));
    auto approve = db().from("member_payments")
                       .update({{"status", "approved"},
                                {"approved_at", stamp},
                                {"paid_at", stamp},
                                {"updated_at", stamp},
                                {"reviewer_id", c.userId}})
                       .eq("id", paymentId);
    co_await approve.execute();
    // Covers each proof stored for the payment, not just the latest. The internal note is cleared
    // with a JSON null; leaving the key out would keep the old text.
    auto proofs = db().from("payment_proofs")
                      .update({{"status", "approved"},
                               {"reviewer_id", c.userId},
                               {"reviewed_at", stamp},
                               {"internal_note", QJsonValue()},
                               {"updated_at", stamp}})
                      .eq("payment_id", paymentId);
    co_await proofs.execute();
    auto settle = db().from("member_invoices")
                      .update({{"status", "paid"}, {"paid_at", stamp}, {"updated_at", stamp}})
                      .eq("id", invoiceId);
    co_await settle.execute();

    // The amounts come from the stored payment and are not worked out again. The receipt, the fee
    // row and the ledger thus match what was recorded at submission, even if the fee settings have
    // changed since.
    const QJsonValue gross = payment->value("gross_amount"), fee = payment->value("platform_fee"),
                     net = payment->value("net_amount_to_association"),
                     currency = payment->value("currency");
    auto findReceipt = db().from("payment_receipts")
                           .select("id, receipt_number")
                           .eq("association_id", c.associationId)
                           .eq("payment_id", paymentId);
    // Declared outside the try block because it carries the outcome: still empty after the insert
    // means that another writer was first.
    std::optional<QJsonObject> receipt = co_await findReceipt.maybeSingle();
    if (!receipt) {
        try {
            auto insert = db().from("payment_receipts")
                              .insert(QJsonObject{
                                  {"association_id", c.associationId},
                                  {"member_id", payment->value("member_id")},
                                  {"invoice_id", invoiceId},
                                  {"payment_id", paymentId},
                                  {"receipt_number", "RCP"},
                                  {"amount_paid", gross},
                                  {"platform_fee", fee},
                                  {"gateway_fee", payment->value("gateway_fee")},
                                  {"currency", currency},
                                  {"payment_method", payment->value("payment_method")},
                                  {"transaction_reference", payment->value("external_reference")},
                                  {"paid_at", stamp}})
                              .select("id, receipt_number");
            receipt = co_await insert.single();
        } catch (const core::BackendException &e) {
            // A unique conflict leaves receipt empty and lets the code go on; other errors end the
            // approval here.
            if (!isUniqueConflict(e))
                throw;
        }
        // Reads the other writer's receipt. This stands after the handler because co_await is not
        // allowed inside one.
        if (!receipt) {
            auto again = db().from("payment_receipts")
                             .select("id, receipt_number")
                             .eq("association_id", c.associationId)
                             .eq("payment_id", paymentId);
            receipt = co_await again.single();
        }
    }
    // The ledger lines and the member's notice refer to the receipt, so it has to be settled
    // before them. Its number is read from the returned row, not taken from the text sent with the
    // insert.
    const QString receiptId = read::text(receipt->value("id"));
    const QString receiptNumber = read::text(receipt->value("receipt_number"));

    auto findFee = db().from("association_platform_fees")
                       .select("id")
                       .eq("association_id", c.associationId)
                       .eq("payment_id", paymentId);
    const std::optional<QJsonObject> feeRow = co_await findFee.maybeSingle();
    // Here a conflict needs no second read, unlike the receipt: nothing below uses the fee row, so
    // it is enough that one exists.
    if (!feeRow) {
        try {
            auto insert =
                db().from("association_platform_fees")
                    .insert(QJsonObject{{"association_id", c.associationId},
                                        {"payment_id", paymentId},
                                        {"invoice_id", invoiceId},
                                        {"gross_amount", gross},
                                        {"percentage_fee", fee},
                                        {"fixed_fee", 0},
                                        {"platform_fee", fee},
                                        {"gateway_fee_placeholder", payment->value("gateway_fee")},
                                        {"net_amount_to_association", net},
                                        {"currency", currency},
                                        {"fee_status", "accrued"}});
            co_await insert.execute();
        } catch (const core::BackendException &e) {
            if (!isUniqueConflict(e))
                throw;
        }
    }
    // One hit is enough, because the three lines are sent in a single insert further down. The
    // entry types narrow the search, so a ledger entry of another type on the same payment does
    // not count as the approval's own.
    auto findLedger = db().from("finance_ledger_entries")
                          .select("id")
                          .eq("association_id", c.associationId)
                          .eq("payment_id", paymentId)
                          .in("entry_type", QStringList{"income", "platform_fee", "net_income"})
                          .limit(1);
    const QJsonArray ledgerRows = co_await findLedger.rows();
    if (ledgerRows.isEmpty()) {
        QJsonArray entries;
        // The lines split one payment: a gross of 50.00 with a fee of 1.50 gives a credit of
        // 50.00, a debit of 1.50 and a credit of 48.50. The net line restates the other two, so a
        // sum over all three would count the money twice.
        const QList<std::tuple<const char *, const char *, QJsonValue, const char *>> lines{
            {"income", "credit", gross, "Member payment received"},
            {"platform_fee", "debit", fee, "Kelmar platform fee accrued"},
            {"net_income", "credit", net, "Net amount available to association"}};
        // An amount stored as null is booked as 0, so the payment still gets its full set of
        // lines.
        for (const auto &[type, direction, amount, description] : lines)
            entries.append(QJsonObject{{"association_id", c.associationId},
                                       {"invoice_id", invoiceId},
                                       {"payment_id", paymentId},
                                       {"receipt_id", receiptId},
                                       {"entry_type", type},
                                       {"direction", direction},
                                       {"amount", amount.isNull() ? QJsonValue(0) : amount},
                                       {"currency", currency},
                                       {"description", description},
                                       {"status", "posted"},
                                       {"occurred_at", stamp},
                                       {"created_by", c.userId}});
        try {
            auto insert = db().from("finance_ledger_entries").insert(entries);
            co_await insert.execute();
        } catch (const core::BackendException &e) {
            if (!isUniqueConflict(e))
                throw;
        }
    }
    const QString member = read::text(payment->value("member_id"));
    // The title comes from the embedded invoice; "Payment" steps in when there is none.
    const QString title =
        read::text(read::nested(*payment, "member_invoices")["title"], QStringLiteral("Payment"));
    const QString money =
        read::text(currency, QStringLiteral("USD")) + " " + centsText(read::cents(gross));
    const QString memberName = co_await _memberNameById(member);
    const QJsonObject extra{{"receipt_number", receiptNumber}};
    auto logTask = _log(c, "approve",
                        c.displayName + " approved " + money + " payment from " + memberName + ".",
                        paymentId, "payment", "payment", title, extra, "success");
    // Written only after the bookkeeping has gone through, because an exception in an earlier step
    // ends the call before it.
    co_await logTask;
    const QJsonObject notice{{"payment_id", paymentId}, {"receipt_id", receiptId}};
    auto safeCreateNotificationTask = _safeCreateNotification(
        QStringLiteral("/member/finance"), c.associationId,
        QStringLiteral("Your payment has been approved and your receipt is now available."),
        QStringLiteral("Payment approved"), member, notice);
    co_await safeCreateNotificationTask;
}

// Turns a payment down with a reason that is stored on the payment and its proofs and passed on to
// the member. No receipt, fee or ledger line is touched, as those are made on approval.
QCoro::Task<> FinanceService::rejectPayment(QString paymentId, QString reason) const {
    _ownWrite();
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    const QString why = reason.trimmed();
    // Tested after trimming, so a reason of blanks alone is refused, and before the first write,
    // so a refused call changes nothing.
    if (why.isEmpty())
        throw FinanceException(
            QStringLiteral("Please provide a clear reason before rejecting payment."));
    // The three updates below filter by payment or invoice id alone; this lookup ties the payment
    // to the manager's association first.
    auto ownedRowTask =
        ownedRow(db(), QStringLiteral("member_payments"),
                 QStringLiteral("id, invoice_id, member_id, gross_amount, currency"),
                 c.associationId, paymentId, kPaymentGone);
    const std::optional<QJsonObject> payment = co_await ownedRowTask;
    const QString stamp = instant(now());
    auto reject = db().from("member_payments")
                      .update({{"status", "rejected"},
                               {"rejected_at", stamp},
                               {"reviewer_id", c.userId},
                               {"rejection_reason", why},
                               {"updated_at", stamp}})
                      .eq("id", paymentId);
    co_await reject.execute();
    auto proofs = db().from("payment_proofs")
                      .update({{"status", "rejected"},
                               {"reviewer_id", c.userId},
                               {"reviewed_at", stamp},
                               {"rejection_reason", why},
                               {"updated_at", stamp}})
                      .eq("payment_id", paymentId);
    co_await proofs.execute();
    // Opens the way for a new attempt. In submitManualPaymentProof a rejected invoice is not
    // stopped as paid, and the rejected payment is no longer among the waiting ones, so the next
    // proof starts a fresh payment unless another one is waiting.
    auto invoice = db().from("member_invoices")
                       .update({{"status", "rejected"}, {"updated_at", stamp}})
                       .eq("id", read::text(payment->value("invoice_id")));
    co_await invoice.execute();
    const QString money = read::text(payment->value("currency"), QStringLiteral("USD")) + " " +
                          centsText(read::cents(payment->value("gross_amount")));
    const QJsonObject extra{{"reason", why}};
    auto logTask =
        _log(c, "reject",
             c.displayName + " rejected " + money + " payment and requested a resubmission.",
             paymentId, "payment", "payment_failed", "Payment rejection", extra, "warning");
    co_await logTask;
    // The reason travels in the notice's data, while the visible message only asks the member to
    // look at it.
    const QJsonObject notice{{"payment_id", paymentId}, {"reason", why}};
    auto safeCreateNotificationTask = _safeCreateNotification(
        QStringLiteral("/member/finance"), c.associationId,
        QStringLiteral("Your payment proof was rejected. Please review the reason and resubmit."),
        QStringLiteral("Payment needs attention"), read::text(payment->value("member_id")), notice);
    co_await safeCreateNotificationTask;
}

// Lists payments in the three named states, newest submission first. The limit applies after the
// sorting, so with more than 200 payments it is the oldest that drop out.
QCoro::Task<QList<FinancePaymentModel>> FinanceService::fetchRecentTransactions() const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    auto q = db().from("member_payments")
                 .select(kPaymentColumns)
                 .eq("association_id", c.associationId)
                 .in("status",
                     QStringList{QStringLiteral("approved"), QStringLiteral("pending_confirmation"),
                                 QStringLiteral("rejected")})
                 .order("submitted_at", false)
                 .limit(200);
    const QJsonArray rows = co_await q.rows();
    co_return decodeAll<FinancePaymentModel>(rows);
}

// Makes the manager check that _readPendingApprovals leaves to its callers.
QCoro::Task<QList<FinancePaymentModel>> FinanceService::fetchPendingApprovals() const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    co_return co_await _readPendingApprovals(c);
}

// The inner embed drops a payment without a proof, so a submission that stopped before its proof
// was stored does not show up for approval. A payment with several proofs still comes as one row,
// with the proofs nested in it.
QCoro::Task<QList<FinancePaymentModel>>
FinanceService::_readPendingApprovals(FinanceAccessContext c) const {
    // Only a payment with a proof of the association waits for approval: the proofs are an inner
    // embed, so the payments come in one round trip.
    auto q = db().from("member_payments")
                 .select(kPaymentColumns + QStringLiteral(", payment_proofs!inner(id)"))
                 .eq("association_id", c.associationId)
                 .eq("payment_proofs.association_id", c.associationId)
                 .eq("status", "pending_confirmation")
                 .order("submitted_at", false)
                 .order("id");
    const QJsonArray rows = co_await q.rows();
    co_return decodeAll<FinancePaymentModel>(rows);
}

// Serves managers and members alike. A member gets only proofs filed under their own id, so asking
// for somebody else's payment gives an empty list and no error.
QCoro::Task<QList<PaymentProofModel>>
FinanceService::fetchProofsForPayment(QString paymentId) const {
    const FinanceAccessContext c = co_await getAccessContext();
    auto q = db().from("payment_proofs")
                 .select("*")
                 .eq("association_id", c.associationId)
                 .eq("payment_id", paymentId);
    if (!c.canManageFinance())
        q.eq("member_id", c.userId);
    // The newest proof comes first, and fetchLatestProofPreview depends on that when it takes the
    // first entry.
    q.order("uploaded_at", false);
    const QJsonArray qRows = co_await q.rows();
    co_return decodeAll<PaymentProofModel>(qRows);
}

// Gives the newest proof with a signed link to its file, or nothing when there is no proof the
// caller may see. It makes no access check of its own: the limit to a member's own proofs comes
// from fetchProofsForPayment.
QCoro::Task<std::optional<PaymentProofPreview>>
FinanceService::fetchLatestProofPreview(QString paymentId) const {
    const QList<PaymentProofModel> proofs = co_await fetchProofsForPayment(paymentId);
    if (proofs.isEmpty())
        co_return std::nullopt;
    // The bucket is read from the proof row and not fixed here, so a proof is opened where its row
    // says it was stored.
    const core::StorageBucket bucket = db().storage().from(proofs.first().storageBucket);
    auto createSignedUrlTask = bucket.createSignedUrl(proofs.first().storagePath, 300);
    const QString url = co_await createSignedUrlTask;
    co_return PaymentProofPreview{proofs.first(), url};
}

} // namespace kelmar::finance

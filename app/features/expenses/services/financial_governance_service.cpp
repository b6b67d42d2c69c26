/*
 * Reads an association's offline income and expenses, submits new ones and carries an
 * administrator's decisions to the backend. The operations on records begin by loading the
 * signed-in user's context, which gives the association id for queries and rows and the role that
 * the _ensure checks test. A submission stores its record first, then its documents, an audit row,
 * a log entry and notices, while FinancialSubmissionProgress remembers how far it got so that a
 * retry can resume. Decisions check the record here, go through one backend procedure and then
 * notify the submitter.
 */
#include "features/expenses/services/financial_governance_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/platform/clock.h"
#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "features/finance/utils/finance_formatters.h"

#include <QHash>
#include <QJsonArray>
#include <algorithm>

namespace kelmar::expenses {

namespace {

using Type = FinancialGovernanceRecordType;
using TypeX = FinancialGovernanceRecordTypeX;

// Gives an empty string for a missing key, a null and a value that isn't text, so callers need
// only isEmpty(). A numeric id would come back empty as well: ids read through here have to arrive
// as JSON strings.
QString rowText(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString().trimmed() : QString();
}

// Takes whole cents, like the sums and submissions in this file; only the text for logs and
// notices is made here, never the value that is stored.
QString money(const QString &currency, qint64 cents) {
    return finance::formatFinanceMoney(currency, cents);
}

// The numeric text of an amount in cents ("12.50"), exact.
QString amountText(qint64 cents) {
    // The remainder is padded to two digits: 1205 cents give 12 and 5, written "12.05", where an
    // unpadded "12.5" would be another amount. The one caller, _recordRow, gets amounts that
    // _submissionContext has already found to be above zero.
    return QStringLiteral("%1.%2").arg(cents / 100).arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// One text with two uses: the service throws it when the record it has read is already decided,
// and isReviewMessage looks for it in the backend's answer. A new wording has to be changed on
// both sides, or the backend's refusal is no longer recognised.
const char *const kFinalized =
    "This record has already been finalized and cannot be reviewed again.";

// The review's refusals that the client shows as they stand.
bool isReviewMessage(const QString &text) {
    static const QStringList known{
        QString::fromLatin1(kFinalized),
        QStringLiteral("Only association admins can approve, reject, or query financial records."),
        QStringLiteral("A rejection reason is required."),
        QStringLiteral("Please enter a query message."),
        QStringLiteral("Expense not found."),
        QStringLiteral("Offline payment not found."),
        QStringLiteral("Financial record not found."),
        QStringLiteral("Please sign in to manage financial records.")};
    // Compares the whole text, case included. A refusal that differs by one full stop isn't on the
    // list, and _review then lets the backend's own exception through instead of turning it into a
    // governance one.
    return known.contains(text);
}

} // namespace

// The everyday set-up: the shared log and notification services, and a null client that is left
// for resolveClient to deal with when a call needs it.
FinancialGovernanceService::FinancialGovernanceService()
    : FinancialGovernanceService(nullptr, &ActivityLogService::instance(),
                                 &NotificationService::instance()) {}

// Takes the collaborators from outside. They are used through pointers long after construction, so
// they have to live at least as long as the service and its running tasks.
FinancialGovernanceService::FinancialGovernanceService(core::BackendClient *client,
                                                       ActivityLogService *log,
                                                       NotificationService *notices)
    : m_client(client)
    , m_log(log)
    , m_notices(notices) {}

// Resolved at each call and not once in the constructor, so building the service, as its provider
// does, doesn't touch the backend yet.
core::BackendClient &FinancialGovernanceService::client() const {
    return service_support::resolveClient(m_client);
}

// The type is part of the key so that an expense and an offline payment with the same id don't
// share documents. fetchDashboard builds the key from a document's fields when grouping and from a
// record's id when looking up; the two meet only if both are made here.
QString FinancialGovernanceService::documentKey(Type type, const QString &recordId) {
    return TypeX::name(type) + QLatin1Char(':') + recordId;
}

// Works character by character, so the length stays the same: "Bill #3.pdf" becomes "Bill__3.pdf".
// Only ASCII letters and digits, dot, underscore and hyphen are kept. A slash is replaced too;
// otherwise a file name could add a level to the storage path built in _uploadDocuments.
QString FinancialGovernanceService::sanitizeFileName(const QString &name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const bool keep = (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          c == QLatin1Char('.') || c == QLatin1Char('_') || c == QLatin1Char('-');
        out.append(keep ? c : QLatin1Char('_'));
    }
    return out;
}

// Finds the query anywhere in either text, ignoring case and outer spaces: " RENT " becomes "rent"
// and matches the title "March rent". A blank query matches each record, which is how the
// unfiltered dashboard gets its full list.
bool FinancialGovernanceService::_recordMatches(const QString &title, const QString &second,
                                                const QString &query) {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return true;
    return title.toLower().contains(q) || second.toLower().contains(q);
}

// Throws instead of returning a flag, so a submission ends here before its first write.
void FinancialGovernanceService::_ensureSubmitter(const FinancialGovernanceContext &context) {
    if (!context.canSubmitFinancialRecords())
        throw FinancialGovernanceException(
            QStringLiteral("Only treasurers or association admins can submit financial records."));
}

// Either role is enough to see the dashboard. The test comes before the four table reads are
// started, so a refused user causes none of them.
void FinancialGovernanceService::_ensureAssociationFinanceViewer(
    const FinancialGovernanceContext &context) {
    if (!context.isTreasurer() && !context.isAssocAdmin())
        throw FinancialGovernanceException(
            QStringLiteral("You do not have access to association financial governance records."));
}

// Runs before a decision reads its record. The text is also on isReviewMessage's list, so a
// refusal by role reads the same whether it is raised here or by the backend.
void FinancialGovernanceService::_ensureReviewer(const FinancialGovernanceContext &context) {
    if (!context.isAssocAdmin())
        throw FinancialGovernanceException(QStringLiteral(
            "Only association admins can approve, reject, or query financial records."));
}

// Reads the user's row afresh at each call and keeps nothing, so a changed role or association
// counts from the next operation on. It throws when nobody is signed in, when the row is missing
// and when it has no association; a context that is returned therefore has an association id to
// scope queries with.
QCoro::Task<FinancialGovernanceContext> FinancialGovernanceService::getContext() const {
    core::BackendClient &backend = client();
    const std::optional<core::User> user = backend.auth().currentUser();
    if (!user)
        throw FinancialGovernanceException(
            QStringLiteral("Please sign in to manage financial records."));
    const QString userId = user->id;
    const QString signInEmail = user->email;
    auto query = backend.from(QStringLiteral("users"))
                     .select(QStringLiteral("id, association_id, role_slug, first_name, "
                                            "last_name, email, avatar_url, associations(currency)"))
                     .eq(QStringLiteral("id"), userId);
    const std::optional<QJsonObject> row = co_await query.maybeSingle();
    if (!row || rowText(*row, "association_id").isEmpty())
        throw FinancialGovernanceException(QStringLiteral("Association context is unavailable."));
    FinancialGovernanceContext c;
    c.userId = userId;
    c.associationId = rowText(*row, "association_id");
    // The name is put together from the parts that aren't blank, so a first name alone leaves no
    // trailing space. With neither part, the row's email is used, and after that the sign-in
    // email. The result is written into records, audit rows and notices.
    QStringList parts;
    for (const char *key : {"first_name", "last_name"})
        if (const QString p = rowText(*row, key); !p.isEmpty())
            parts.append(p);
    c.displayName = parts.join(QLatin1Char(' '));
    if (c.displayName.isEmpty())
        c.displayName = rowText(*row, "email");
    if (c.displayName.isEmpty())
        c.displayName = signInEmail.trimmed();
    // Lowercased here once, so "Assoc_Admin" and "assoc_admin" give the same slug to whatever
    // tests the role later.
    c.roleSlug = rowText(*row, "role_slug").toLower();
    const QJsonValue avatar = row->value(QLatin1String("avatar_url"));
    if (avatar.isString())
        c.avatarUrl = avatar.toString();
    // The select embeds the association, so the currency sits one object down. A missing or null
    // level turns into an empty object or string instead of an error, and the next step then falls
    // back to USD.
    const QString currency = row->value(QLatin1String("associations"))
                                 .toObject()
                                 .value(QLatin1String("currency"))
                                 .toString();
    c.currency = currency.trimmed().isEmpty() ? QStringLiteral("USD") : currency;
    co_return c;
}

// Loads first and filters afterwards: the status and the search text aren't part of the queries,
// so they narrow the rows already read, up to each table's limit. The totals are added up from the
// records that remain, and thus change with the filter.
QCoro::Task<FinancialGovernanceDashboardData>
FinancialGovernanceService::fetchDashboard(std::optional<FinancialGovernanceStatus> status,
                                           QString searchQuery) const {
    const FinancialGovernanceContext context = co_await getContext();
    _ensureAssociationFinanceViewer(context);
    core::BackendClient &backend = client();
    const QString association = context.associationId;
    // The association filter sits in this helper, so none of the four tables is read without it.
    // It captures by reference, which holds because backend and association live in this
    // coroutine's frame.
    const auto read = [&](const char *table, const char *orderBy, int limit) {
        return backend.from(QString::fromLatin1(table))
            .select()
            .eq(QStringLiteral("association_id"), association)
            .order(QString::fromLatin1(orderBy), false)
            .limit(limit);
    };
    // The four reads are independent: all under way at once.
    std::vector<QCoro::Task<QJsonArray>> reads;
    // The order of these four pushes decides what answers[0] to answers[3] mean below. A read put
    // in between would shift the later ones, and the compiler wouldn't notice, as all have the
    // same type.
    reads.push_back(read("offline_payments", "created_at", recordLimit).rows());
    reads.push_back(read("expenses", "created_at", recordLimit).rows());
    reads.push_back(read("financial_documents", "uploaded_at", documentLimit).rows());
    reads.push_back(read("financial_review_threads", "created_at", messageLimit).rows());
    auto awaitEveryReadTask = core::awaitEveryRead(std::move(reads));
    const QList<QJsonArray> answers = co_await awaitEveryReadTask;
    const QJsonArray &incomeRows = answers[0];
    const QJsonArray &expenseRows = answers[1];
    const QJsonArray &documentRows = answers[2];
    const QJsonArray &messageRows = answers[3];

    // Grouping once lets each record find its documents by a lookup instead of a scan of the whole
    // list. operator[] creates the list at a key's first document; value() below gives an empty
    // list for a record without documents.
    QHash<QString, QList<FinancialDocumentModel>> documents;
    for (const QJsonValue &v : documentRows) {
        const FinancialDocumentModel d = FinancialDocumentModel::fromMap(v.toObject());
        documents[documentKey(d.recordType, d.recordId)].append(d);
    }
    FinancialGovernanceDashboardData data;
    data.context = context;
    for (const QJsonValue &v : incomeRows) {
        const QJsonObject row = v.toObject();
        OfflinePaymentRecord r = OfflinePaymentRecord::fromMap(
            row, documents.value(documentKey(Type::offlinePayment, rowText(row, "id"))));
        // Both tests have to pass, and a row that fails is dropped before the sums. An absent
        // status lets all statuses through. The second text searched is the source for income and
        // the vendor for expenses.
        if (!_recordMatches(r.title, r.sourceName, searchQuery) || (status && r.status != *status))
            continue;
        // Only pending and approved amounts count. With 5000 cents pending, 20000 approved and
        // 3000 queried, the sums are 5000 and 20000, while all three records are listed.
        if (r.status == FinancialGovernanceStatus::pending)
            data.pendingIncomeCents += r.amountCents;
        else if (r.status == FinancialGovernanceStatus::approved)
            data.approvedIncomeCents += r.amountCents;
        // The record is moved into the list, so its status and amount have to be read before this
        // step.
        data.offlinePayments.append(std::move(r));
    }
    for (const QJsonValue &v : expenseRows) {
        const QJsonObject row = v.toObject();
        ExpenseRecord r = ExpenseRecord::fromMap(
            row, documents.value(documentKey(Type::expense, rowText(row, "id"))));
        if (!_recordMatches(r.title, r.vendorName, searchQuery) || (status && r.status != *status))
            continue;
        // Expenses are summed as positive amounts in totals of their own; the sign comes in only
        // with the net figure at the end.
        if (r.status == FinancialGovernanceStatus::pending)
            data.pendingExpensesCents += r.amountCents;
        else if (r.status == FinancialGovernanceStatus::approved)
            data.approvedExpensesCents += r.amountCents;
        data.expenses.append(std::move(r));
    }
    // Messages pass unfiltered: neither the status nor the search applies to them, so some may
    // belong to records that the filter has left out.
    for (const QJsonValue &v : messageRows)
        data.reviewMessages.append(FinancialReviewMessage::fromMap(v.toObject()));
    // Pending amounts stay out of the net. 20000 cents of approved income and 12500 of approved
    // expenses give 7500; larger expenses make it negative.
    data.netApprovedImpactCents = data.approvedIncomeCents - data.approvedExpensesCents;
    co_return data;
}

// The common first step of both submissions. The role is tested before the amount, so a user who
// may not submit learns that whatever was typed. Zero and negative amounts are refused and one
// cent is the least accepted. Nothing has been written yet and the progress is untouched. A retry
// passes through here again.
QCoro::Task<FinancialGovernanceContext>
FinancialGovernanceService::_submissionContext(qint64 amountCents) const {
    const FinancialGovernanceContext context = co_await getContext();
    _ensureSubmitter(context);
    if (amountCents <= 0)
        throw FinancialGovernanceException(QStringLiteral("Amount must be greater than zero."));
    co_return context;
}

// Builds the columns that both tables share; the callers insert their own afterwards. The amount
// goes out as a number made from the decimal text, so 1205 cents are sent as 12.05. A blank
// currency takes the association's, while " eur " becomes "EUR". The time is taken once, so a new
// row has equal created_at and updated_at values.
QJsonObject FinancialGovernanceService::_recordRow(const FinancialGovernanceContext &context,
                                                   const QString &title, qint64 cents,
                                                   const QString &currency,
                                                   const QStringList &tags) {
    const QString now = nowTimestampText();
    return {{QStringLiteral("association_id"), context.associationId},
            {QStringLiteral("title"), title.trimmed()},
            {QStringLiteral("amount"), amountText(cents).toDouble()},
            {QStringLiteral("currency"),
             currency.trimmed().isEmpty() ? context.currency : currency.trimmed().toUpper()},
            {QStringLiteral("linked_project_id"), QJsonValue::Null},
            {QStringLiteral("linked_event_id"), QJsonValue::Null},
            {QStringLiteral("tags"), QJsonArray::fromStringList(tags)},
            {QStringLiteral("status"), QStringLiteral("pending")},
            {QStringLiteral("created_by"), context.userId},
            {QStringLiteral("created_by_name"), context.displayName},
            {QStringLiteral("created_at"), now},
            {QStringLiteral("updated_at"), now}};
}

// Inserts only while the progress has no record id. If the insert throws, the id stays unset and
// the next attempt inserts again; once it is set, later calls return it and leave the row unused,
// so a retry doesn't make a second record. The progress must not be null, which both callers see
// to.
QCoro::Task<QString>
FinancialGovernanceService::_storeRecord(Type type, QJsonObject row,
                                         FinancialSubmissionProgress *progress) const {
    if (!progress->recordId) {
        // Asks for the id of the new row, since the documents, audit row, log entry and notices
        // all refer to the record by it.
        auto insert = client().from(TypeX::table(type)).insert(row).select(QStringLiteral("id"));
        const QJsonObject made = co_await insert.single();
        progress->recordId = rowText(made, "id");
    }
    // A copy: co_return of a member would move it out of the progress.
    const QString id = *progress->recordId;
    co_return id;
}

// Adds the expense columns to the shared row, stores it and runs the follow-up steps. The returned
// id comes only after those have succeeded; if one throws, the caller gets the exception, and the
// id is found in the progress it passed.
QCoro::Task<QString>
FinancialGovernanceService::createExpense(ExpenseSubmission s,
                                          FinancialSubmissionProgress *progress) const {
    const FinancialGovernanceContext context = co_await _submissionContext(s.amountCents);
    FinancialSubmissionProgress local;
    // Without a progress from the caller, a local one in this coroutine's frame takes its place,
    // so the later steps needn't test for null. It ends with the call, so such a submission can't
    // be resumed. A caller's own object has to outlive the task, which writes to it after each
    // step.
    FinancialSubmissionProgress *p = progress ? progress : &local;
    QJsonObject row = _recordRow(context, s.title, s.amountCents, s.currency, s.tags);
    row.insert(QStringLiteral("category"), ExpenseCategoryX::storedValue(s.category));
    // A date that isn't valid, such as a default QDateTime, is replaced by the clock's present
    // time, so the column gets a timestamp in either case.
    row.insert(
        QStringLiteral("expense_date"),
        localTimestampText(s.expenseDate.isValid() ? s.expenseDate : platform::clock().now()));
    row.insert(QStringLiteral("vendor_name"), s.vendorName.trimmed());
    row.insert(QStringLiteral("payment_method"), s.paymentMethod.trimmed());
    row.insert(QStringLiteral("description"), s.description.trimmed());
    row.insert(QStringLiteral("linked_meeting_id"), QJsonValue::Null);
    row.insert(QStringLiteral("urgency"), ExpenseUrgencyX::storedValue(s.urgency));
    row.insert(QStringLiteral("notes"), s.notes.trimmed());
    // The record has to exist before the follow-up steps begin: they write this id into the rows
    // and notices they create.
    const QString id = co_await _storeRecord(Type::expense, row, p);
    const QString amount = money(s.currency, s.amountCents);
    auto finishSubmissionTask = _finishSubmission(
        context, id, Type::expense, s.documents, QStringLiteral("Expense submitted for approval."),
        context.displayName + QStringLiteral(" submitted an expense of ") + amount +
            QLatin1Char('.'),
        s.title, QStringLiteral("Expense awaiting approval"),
        context.displayName + QStringLiteral(" submitted ") + amount + QStringLiteral(" for ") +
            s.title + QLatin1Char('.'),
        p);
    co_await finishSubmissionTask;
    co_return id;
}

// Takes the same route as createExpense, with the income's columns, table and wording. The type
// given to _storeRecord and to _finishSubmission has to be the same one, or documents and audit
// rows would name another kind of record than the one stored.
QCoro::Task<QString>
FinancialGovernanceService::createOfflinePayment(OfflinePaymentSubmission s,
                                                 FinancialSubmissionProgress *progress) const {
    const FinancialGovernanceContext context = co_await _submissionContext(s.amountCents);
    FinancialSubmissionProgress local;
    FinancialSubmissionProgress *p = progress ? progress : &local;
    QJsonObject row = _recordRow(context, s.title, s.amountCents, s.currency, s.tags);
    row.insert(QStringLiteral("category"), OfflinePaymentCategoryX::storedValue(s.category));
    row.insert(QStringLiteral("source_name"), s.sourceName.trimmed());
    row.insert(QStringLiteral("payment_method"),
               OfflinePaymentMethodX::storedValue(s.paymentMethod));
    row.insert(QStringLiteral("transaction_reference"), s.transactionReference.trimmed());
    row.insert(
        QStringLiteral("payment_date"),
        localTimestampText(s.paymentDate.isValid() ? s.paymentDate : platform::clock().now()));
    // A blank receiver means that the submitter took the money, so the submitter's display name is
    // stored.
    row.insert(QStringLiteral("received_by_name"), s.receivedByName.trimmed().isEmpty()
                                                       ? context.displayName
                                                       : s.receivedByName.trimmed());
    row.insert(QStringLiteral("description"), s.description.trimmed());
    row.insert(QStringLiteral("linked_member_id"), QJsonValue::Null);
    row.insert(QStringLiteral("linked_fundraiser_id"), QJsonValue::Null);
    const QString id = co_await _storeRecord(Type::offlinePayment, row, p);
    const QString amount = money(s.currency, s.amountCents);
    auto finishSubmissionTask =
        _finishSubmission(context, id, Type::offlinePayment, s.documents,
                          QStringLiteral("Offline income submitted for approval."),
                          context.displayName + QStringLiteral(" recorded offline income of ") +
                              amount + QLatin1Char('.'),
                          s.title, QStringLiteral("Offline income awaiting approval"),
                          context.displayName + QStringLiteral(" recorded ") + amount +
                              QStringLiteral(" for ") + s.title + QLatin1Char('.'),
                          p);
    co_await finishSubmissionTask;
    co_return id;
}

// The texts come by value for a reason: the callers build them as temporaries, keep the task in a
// variable and await it in the next statement, when those temporaries are gone. References would
// dangle at the first resume. Only the progress is a pointer, because its changes have to reach
// the caller.
QCoro::Task<> FinancialGovernanceService::_finishSubmission(
    FinancialGovernanceContext context, QString recordId, Type type,
    QList<FinancialDocumentUpload> documents, QString auditNote, QString logText,
    QString entityName, QString noticeTitle, QString noticeText,
    FinancialSubmissionProgress *progress) const {
    co_await _uploadDocuments(context, documents, recordId, type, progress);
    // The flag is set after the await, so a step that throws still counts as not done. Say the log
    // entry fails: the record id, documentsStored and audited are kept, and the next attempt skips
    // to the log. Setting the flag first would lose the step for good.
    if (!progress->audited) {
        co_await _audit(context, auditNote, recordId, type);
        progress->audited = true;
    }
    // Each step once: a press after a failure goes on where the last one stopped.
    if (!progress->logged) {
        auto logTask = _log(context, QStringLiteral("create"), TypeX::storedValue(type), recordId,
                            entityName, logText);
        co_await logTask;
        progress->logged = true;
    }
    // Announced last, when the record, its documents and its audit row are in place. The list of
    // administrators already told is handed over as well, because this step can fail halfway
    // through.
    if (!progress->announced) {
        const QJsonObject data{{QStringLiteral("record_type"), TypeX::storedValue(type)},
                               {QStringLiteral("record_id"), recordId}};
        co_await _notifyRole(context, noticeTitle, noticeText, data, &progress->notified);
        progress->announced = true;
    }
}

// Stores each file and then the row describing it, one after the other, since the progress is a
// plain count and can only describe a finished run from the start of the list.
QCoro::Task<> FinancialGovernanceService::_uploadDocuments(
    FinancialGovernanceContext context, QList<FinancialDocumentUpload> documents, QString recordId,
    Type recordType, FinancialSubmissionProgress *progress) const {
    core::BackendClient &backend = client();
    const core::StorageBucket storage = backend.storage().from(QString::fromLatin1(bucket));
    qint64 lastStamp = 0;
    // Resumes behind the files already stored. If the second of three fails, documentsStored is 1
    // and the next attempt begins at index 1. This relies on a retry bringing the same files in
    // the same order.
    for (int i = progress->documentsStored; i < documents.size(); ++i) {
        const FinancialDocumentUpload doc = documents.at(i);
        // Strictly rising stamps keep two files of one name apart within one millisecond.
        const qint64 stamp = std::max(platform::clock().now().toMSecsSinceEpoch(), lastStamp + 1);
        // With the clock at 1000 for two files, the first gets max(1000, 1) = 1000 and the second
        // max(1000, 1001) = 1001.
        lastStamp = stamp;
        // The path runs from association to record type to record id, followed by the stamp and
        // the sanitised name, as in "1001_Bill__3.pdf". The row below stores it, and
        // signedDocumentUrl later needs exactly this text.
        const QString path = context.associationId + QLatin1Char('/') + TypeX::name(recordType) +
                             QLatin1Char('/') + recordId + QLatin1Char('/') +
                             QString::number(stamp) + QLatin1Char('_') +
                             sanitizeFileName(doc.fileName);
        core::FileOptions options;
        options.cacheControl = QStringLiteral("3600");
        options.upsert = false;
        // The stored object gets this general type whatever the file is; the document's own type
        // goes into the row's content_type.
        options.contentType = QStringLiteral("application/octet-stream");
        co_await storage.uploadBinary(path, doc.bytes, options);
        // Written only after the upload has succeeded, so a row doesn't point to a file that
        // failed to arrive. file_name keeps the name as the user had it; just the path uses the
        // sanitised form.
        const QJsonObject row{{QStringLiteral("association_id"), context.associationId},
                              {QStringLiteral("record_type"), TypeX::storedValue(recordType)},
                              {QStringLiteral("record_id"), recordId},
                              {QStringLiteral("file_name"), doc.fileName},
                              {QStringLiteral("storage_bucket"), QString::fromLatin1(bucket)},
                              {QStringLiteral("storage_path"), path},
                              {QStringLiteral("content_type"), doc.contentType},
                              {QStringLiteral("file_size"), double(doc.bytes.size())},
                              {QStringLiteral("uploaded_by"), context.userId},
                              {QStringLiteral("uploaded_by_name"), context.displayName},
                              {QStringLiteral("uploaded_at"), nowTimestampText()}};
        auto insert = backend.from(QStringLiteral("financial_documents")).insert(row);
        co_await insert.execute();
        // Counts a file only when both its upload and its row are done. A failure between the two
        // makes the next attempt repeat both for that file.
        progress->documentsStored = i + 1;
    }
}

// Describes a new submission and nothing else: the action is fixed, there is no previous status
// and the new one is pending, matching _recordRow. The decisions further down don't call it.
QCoro::Task<> FinancialGovernanceService::_audit(FinancialGovernanceContext context, QString note,
                                                 QString recordId, Type recordType) const {
    const QJsonObject row{{QStringLiteral("association_id"), context.associationId},
                          {QStringLiteral("record_type"), TypeX::storedValue(recordType)},
                          {QStringLiteral("record_id"), recordId},
                          {QStringLiteral("action"), QStringLiteral("submitted")},
                          {QStringLiteral("previous_status"), QJsonValue::Null},
                          {QStringLiteral("new_status"), QStringLiteral("pending")},
                          {QStringLiteral("actor_id"), context.userId},
                          {QStringLiteral("actor_name"), context.displayName},
                          {QStringLiteral("note"), note},
                          {QStringLiteral("created_at"), nowTimestampText()}};
    auto insert = client().from(QStringLiteral("financial_approvals")).insert(row);
    co_await insert.execute();
}

// Hands the user and the entity on to the activity log. The arguments of logActivity are nearly
// all strings and stand in another order than here, with the description ahead of the entity's id,
// so a swap would compile without complaint.
QCoro::Task<> FinancialGovernanceService::_log(FinancialGovernanceContext context, QString action,
                                               QString entityType, QString entityId,
                                               QString entityName, QString description,
                                               QString severity) const {
    ActivityLogOptions options;
    options.entityName = entityName;
    options.severity = severity;
    options.userAvatar = context.avatarUrl;
    auto logActivityTask =
        m_log->logActivity(action, context.associationId, description, entityId, entityType,
                           QStringLiteral("payment"), context.userId, context.displayName, options);
    co_await logActivityTask;
}

// The role is fixed in the query: the recipients are the active administrators of the context's
// association. A submitter who is one of them is notified too, as nobody is left out by user id.
QCoro::Task<> FinancialGovernanceService::_notifyRole(FinancialGovernanceContext context,
                                                      QString title, QString message,
                                                      QJsonObject data,
                                                      QStringList *notified) const {
    auto query = client()
                     .from(QStringLiteral("users"))
                     .select(QStringLiteral("id"))
                     .eq(QStringLiteral("association_id"), context.associationId)
                     .eq(QStringLiteral("role_slug"), QStringLiteral("assoc_admin"))
                     .eq(QStringLiteral("is_active"), true);
    const QJsonArray admins = co_await query.rows();
    for (const QJsonValue &v : admins) {
        const QString id = rowText(v.toObject(), "id");
        // On a retry the administrators are read again and those already told are skipped. If the
        // third of three notices failed, the list holds two ids and only the third is sent. A null
        // list turns this off.
        if (id.isEmpty() || (notified && notified->contains(id)))
            continue;
        co_await _notifyUser(context, id, title, message, data);
        // Added after the notice has gone out, so an administrator whose notice threw stays off
        // the list and is tried again.
        if (notified)
            notified->append(id);
    }
}

// Sends one in-app notice about a finance record. createNotification takes the data and message
// before the title, while this method takes the title first; both texts are strings, so only care
// keeps them from changing places.
QCoro::Task<> FinancialGovernanceService::_notifyUser(FinancialGovernanceContext context,
                                                      QString userId, QString title,
                                                      QString message, QJsonObject data) const {
    auto createNotificationTask =
        m_notices->createNotification(QStringLiteral("finance"), context.associationId, data,
                                      message, title, QStringLiteral("finance_governance"), userId);
    co_await createNotificationTask;
}

// Adds a message to a record's thread. The record is looked up first under the user's own
// association: that keeps a thread row from being written for an id that isn't found there, and it
// gives the status needed after the insert.
QCoro::Task<> FinancialGovernanceService::addReviewMessage(QString message, QString recordId,
                                                           Type recordType) const {
    const FinancialGovernanceContext context = co_await getContext();
    if (message.trimmed().isEmpty())
        throw FinancialGovernanceException(QStringLiteral("Please enter a message."));
    core::BackendClient &backend = client();
    const QString table = TypeX::table(recordType);
    auto read = backend.from(table)
                    .select(QStringLiteral("id, status"))
                    .eq(QStringLiteral("association_id"), context.associationId)
                    .eq(QStringLiteral("id"), recordId);
    const std::optional<QJsonObject> row = co_await read.maybeSingle();
    if (!row)
        throw FinancialGovernanceException(QStringLiteral("Financial record not found."));
    const QJsonObject thread{{QStringLiteral("association_id"), context.associationId},
                             {QStringLiteral("record_type"), TypeX::storedValue(recordType)},
                             {QStringLiteral("record_id"), recordId},
                             {QStringLiteral("message"), message.trimmed()},
                             {QStringLiteral("created_by"), context.userId},
                             {QStringLiteral("created_by_name"), context.displayName},
                             {QStringLiteral("is_admin_query"), false},
                             {QStringLiteral("created_at"), nowTimestampText()}};
    auto insert = backend.from(QStringLiteral("financial_review_threads")).insert(thread);
    co_await insert.execute();
    // An administrator's message asks again about a record still open; decided ones keep their
    // status.
    const FinancialGovernanceStatus status =
        FinancialGovernanceStatusX::fromValue(rowText(*row, "status"));
    // Both conditions count. A treasurer's message leaves the status alone, and an administrator's
    // moves an undecided record to queried, whether it was pending or queried before.
    if (context.isAssocAdmin() && !FinancialGovernanceStatusX::isFinal(status)) {
        auto update = backend.from(table)
                          .update({{QStringLiteral("status"), QStringLiteral("queried")},
                                   {QStringLiteral("updated_at"), nowTimestampText()}})
                          .eq(QStringLiteral("association_id"), context.associationId)
                          .eq(QStringLiteral("id"), recordId);
        co_await update.execute();
    }
}

// Returns no value when a link can't be given: for another bucket, an empty path or an empty
// answer from storage. A caller thus has one case to handle, while backend errors still arrive as
// exceptions. The link is requested for signedUrlSeconds.
QCoro::Task<std::optional<QString>>
FinancialGovernanceService::signedDocumentUrl(FinancialDocumentModel document) const {
    // Links are made only for this workflow's own bucket.
    if (document.storageBucket != QLatin1String(bucket) || document.storagePath.isEmpty())
        co_return std::nullopt;
    const core::StorageBucket storage = client().storage().from(document.storageBucket);
    const QString url = co_await storage.createSignedUrl(document.storagePath, signedUrlSeconds);
    if (url.isEmpty())
        co_return std::nullopt;
    co_return url;
}

// Passes a decision to the backend procedure, which is the one place approvals, rejections and
// queries go through; this service doesn't update the status itself for them. Known refusals come
// out as FinancialGovernanceException, and other backend errors keep their type.
QCoro::Task<QJsonObject> FinancialGovernanceService::_review(Type type, QString recordId,
                                                             QString action, QString note) const {
    auto call = client().rpc(QStringLiteral("review_financial_record"),
                             {{QStringLiteral("p_record_type"), TypeX::storedValue(type)},
                              {QStringLiteral("p_record_id"), recordId},
                              {QStringLiteral("p_action"), action},
                              {QStringLiteral("p_note"), note}});
    QString refusal;
    QJsonValue result;
    try {
        result = co_await call.execute();
    } catch (const core::BackendException &e) {
        // An unknown message is rethrown with a bare throw, which passes on the original exception
        // object, so its details aren't lost to the callers.
        if (!isReviewMessage(e.message()))
            throw;
        refusal = e.message();
    }
    // Reached with a text only when the handler above recognised a refusal. An answer that isn't a
    // JSON object gives an empty object below.
    if (!refusal.isEmpty())
        throw FinancialGovernanceException(refusal);
    co_return result.toObject();
}

QCoro::Task<> FinancialGovernanceService::approveExpense(QString recordId) const {
    co_await _approve(recordId, Type::expense);
}

QCoro::Task<> FinancialGovernanceService::approveOfflinePayment(QString recordId) const {
    co_await _approve(recordId, Type::offlinePayment);
}

// Approves either kind of record; the type picks the table, the model and the wording. The order
// is role, record, status, decision, log, notice, so a refusal at an early step leaves no log
// entry or notice behind.
QCoro::Task<> FinancialGovernanceService::_approve(QString recordId, Type type) const {
    const FinancialGovernanceContext context = co_await getContext();
    _ensureReviewer(context);
    const bool expense = type == Type::expense;
    auto read = client()
                    .from(TypeX::table(type))
                    .select()
                    .eq(QStringLiteral("association_id"), context.associationId)
                    .eq(QStringLiteral("id"), recordId);
    const std::optional<QJsonObject> row = co_await read.maybeSingle();
    // Also the answer for a record of another association, since the query asks for both the id
    // and the user's association.
    if (!row)
        throw FinancialGovernanceException(expense ? QStringLiteral("Expense not found.")
                                                   : QStringLiteral("Offline payment not found."));
    QString title, currency;
    if (expense) {
        const ExpenseRecord r = ExpenseRecord::fromMap(*row);
        title = r.title;
        currency = r.currency;
    } else {
        const OfflinePaymentRecord r = OfflinePaymentRecord::fromMap(*row);
        title = r.title;
        currency = r.currency;
    }
    // Read from the raw column in cents; it serves only the text of the log entry, as the backend
    // procedure is sent no amount.
    const qint64 cents = readGovernanceAmountCents(row->value(QLatin1String("amount")));
    const QString submitter = rowText(*row, "created_by");
    // Stops a second decision before the procedure is called, for example when a screen still
    // shows a record as open that has been decided since. A queried record isn't stopped unless
    // isFinal counts that status.
    if (FinancialGovernanceStatusX::isFinal(
            FinancialGovernanceStatusX::fromValue(rowText(*row, "status"))))
        throw FinancialGovernanceException(QString::fromLatin1(kFinalized));
    // An approval carries no reason, so the note is empty. The log entry and the notice come after
    // this await, and a refusal therefore prevents both.
    auto reviewTask = _review(type, recordId, QStringLiteral("approve"), QString());
    co_await reviewTask;
    auto logTask =
        _log(context, QStringLiteral("approve"), TypeX::storedValue(type), recordId, title,
             context.displayName +
                 (expense ? QStringLiteral(" approved expense ")
                          : QStringLiteral(" approved offline income ")) +
                 money(currency, cents) + QLatin1Char('.'),
             QStringLiteral("success"));
    co_await logTask;
    // A record without a creator has nobody to notify; its approval and log entry stand all the
    // same.
    if (!submitter.isEmpty()) {
        const QJsonObject data{{QStringLiteral("record_type"), TypeX::storedValue(type)},
                               {QStringLiteral("record_id"), recordId}};
        auto notifyUserTask = _notifyUser(
            context, submitter,
            expense ? QStringLiteral("Expense approved")
                    : QStringLiteral("Offline income approved"),
            title + (expense
                         ? QStringLiteral(" has been approved and deducted from the association "
                                          "balance.")
                         : QStringLiteral(" has been approved and added to the association "
                                          "balance.")),
            data);
        co_await notifyUserTask;
    }
}

// Shares _textDecision with queryRecord; the last argument, true here, makes the text a rejection
// reason.
QCoro::Task<> FinancialGovernanceService::rejectRecord(QString recordId, QString reason,
                                                       Type recordType) const {
    co_await _textDecision(recordId, reason, recordType, true);
}

QCoro::Task<> FinancialGovernanceService::queryRecord(QString recordId, QString message,
                                                      Type recordType) const {
    co_await _textDecision(recordId, message, recordType, false);
}

// Handles rejections and queries, which differ from an approval in needing a text and in writing
// no activity log entry from here. The role is checked first, then the text, and only then is the
// record read.
QCoro::Task<> FinancialGovernanceService::_textDecision(QString recordId, QString text, Type type,
                                                        bool reject) const {
    const FinancialGovernanceContext context = co_await getContext();
    _ensureReviewer(context);
    // Trimming serves only this test: a text of mere spaces is refused, while an accepted one goes
    // on to the backend as typed.
    if (text.trimmed().isEmpty())
        throw FinancialGovernanceException(reject
                                               ? QStringLiteral("A rejection reason is required.")
                                               : QStringLiteral("Please enter a query message."));
    auto read = client()
                    .from(TypeX::table(type))
                    .select(QStringLiteral("title, created_by, status"))
                    .eq(QStringLiteral("association_id"), context.associationId)
                    .eq(QStringLiteral("id"), recordId);
    const std::optional<QJsonObject> row = co_await read.maybeSingle();
    if (!row)
        throw FinancialGovernanceException(QStringLiteral("Financial record not found."));
    // The same rule as for approvals: once a record is final it can be neither rejected nor
    // queried.
    if (FinancialGovernanceStatusX::isFinal(
            FinancialGovernanceStatusX::fromValue(rowText(*row, "status"))))
        throw FinancialGovernanceException(QString::fromLatin1(kFinalized));
    const QString title = row->value(QLatin1String("title")).toString();
    const QString submitter = rowText(*row, "created_by");
    auto reviewTask =
        _review(type, recordId, reject ? QStringLiteral("reject") : QStringLiteral("query"), text);
    co_await reviewTask;
    // The decision has been made by now; without a creator there is nobody to tell, and the call
    // ends normally.
    if (submitter.isEmpty())
        co_return;
    // Notices name offline income by its stored text, as the approvals' and submissions' do.
    const QJsonObject data{{QStringLiteral("record_type"), TypeX::storedValue(type)},
                           {QStringLiteral("record_id"), recordId}};
    // A rejection's notice quotes the reason in full. A query's notice names who asked and the
    // record's title but not the question, which went to the backend as the note.
    if (reject) {
        auto notifyUserTask =
            _notifyUser(context, submitter, QStringLiteral("Financial record rejected"),
                        title + QStringLiteral(" was rejected. Reason: ") + text, data);
        co_await notifyUserTask;
    } else {
        auto notifyUserTask2 =
            _notifyUser(context, submitter, QStringLiteral("Financial clarification requested"),
                        context.displayName + QStringLiteral(" requested clarification for ") +
                            title + QLatin1Char('.'),
                        data);
        co_await notifyUserTask2;
    }
}

} // namespace kelmar::expenses

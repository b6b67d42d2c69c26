// The governance service against the shared backend: the caller's context, the dashboard's
// filters and totals, what a submission stores and whom it tells, and every decision as one
// table of stored status, action and role.
#include "app/backend/fault_http_server.h"
#include "app/core/shell_session_fixture.h"
#include "app/features/expenses_fixture.h"

#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "features/expenses/services/financial_governance_service.h"

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::expenses;
using namespace kelmar::test;

namespace {

// The governance failure's message, empty when the task succeeds.
template<class T> QString failureOf(QCoro::Task<T> task) {
    // A failure inside the task surfaces only when it is awaited, so the await has to stand inside
    // the try. The task's own result is dropped.
    try {
        (void)await(std::move(task));
    } catch (const FinancialGovernanceException &e) {
        return e.message();
    } catch (const std::exception &e) {
        // The prefix keeps an unexpected exception from passing as a governance message, and from
        // looking like the empty text that stands for success.
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return {};
}

// The query must take the id as its only parameter, $1, and return one number. The value arrives
// as text, and toInt gives 0 for text that is not a number.
int rows(const QByteArray &sql, const QString &id) {
    return governanceValue(sql, {id.toUtf8()}).toInt();
}

// The session is declared before the service because the service is built from the session's
// client and must be destroyed first. Signing in another member on the session changes whom the
// same service acts for, so tests switch roles without rebuilding it.
class ExpensesService : public ::testing::Test {
protected:
    ShellSession session;
    FinancialGovernanceService service{&session.client(), &ActivityLogService::instance(),
                                       &NotificationService::instance()};
};

} // namespace

TEST_F(ExpensesService, TheContextSaysWhoMayDoWhat) {
    // This has to run before the first sign-in, as it checks the answer for a caller with no
    // session. The steps after it climb from a user without an association to a plain member and
    // then a treasurer.
    EXPECT_EQ(failureOf(service.getContext()), "Please sign in to manage financial records.");
    const TestMember lone = createLoneUser();
    session.signIn(lone);
    EXPECT_EQ(failureOf(service.getContext()), "Association context is unavailable.");

    const TestTenant t = createTenant();
    // A currency other than the USD default shows later that the context takes it from the
    // association.
    setAssociation(t.associationId, "currency = 'NGN'");
    session.signIn(t.member);
    EXPECT_EQ(failureOf(service.fetchDashboard()),
              "You do not have access to association financial governance records.");
    // Title and amount are valid, so the refusal can only come from the member's role.
    ExpenseSubmission s;
    s.title = "Paint";
    s.amountCents = 100;
    EXPECT_EQ(failureOf(service.createExpense(s)),
              "Only treasurers or association admins can submit financial records.");

    // The role is stored with spaces and a capital. The context must reduce it to "treasurer"
    // before checking rights, or this member could not submit.
    const TestMember odd = addMember(t.associationId, " Treasurer ");
    session.signIn(odd);
    const FinancialGovernanceContext c = await(service.getContext());
    EXPECT_EQ(c.roleSlug, "treasurer");
    EXPECT_TRUE(c.canSubmitFinancialRecords());
    EXPECT_EQ(c.currency, "NGN");
    // The same submission is reused with a role that may submit, so now the amount is what stops
    // it.
    s.amountCents = 0;
    EXPECT_EQ(failureOf(service.createExpense(s)), "Amount must be greater than zero.");
}

TEST_F(ExpensesService, TheDashboardFiltersCapsAndTotalsInCents) {
    const TestTenant t = createTenant();
    // Makes 121 approved rows, one more than the dashboard's cap of 120. Row g is 10 + g days old,
    // so the ages run from 11 to 131 days and higher numbers are the first to fall off. The
    // "returning 1" gives the helper a value to read.
    governanceValue(
        "insert into public.expenses (association_id, title, amount, status, vendor_name, "
        "created_at) select $1::uuid, 'Bulk ' || g, 1.10, 'approved', 'Bulk', now() - "
        "make_interval(days => 10 + g) from generate_series(1, 121) g returning 1",
        {t.associationId.toUtf8()});
    // This title and the vendor "RENTALS Ltd" below are the two matches for the later search, one
    // in each column and with different capitals.
    seedGovernanceRecord(t, "expenses", "pending", "Office Rent", "200.05", "USD", 1);
    governanceValue(
        "insert into public.expenses (association_id, title, amount, status, vendor_name) "
        "values ($1::uuid, 'Paint', 30, 'approved', 'RENTALS Ltd') returning id",
        {t.associationId.toUtf8()});
    seedGovernanceRecord(t, "offline_payments", "approved", "Raffle", "100", "USD", 2);
    session.signIn(t.treasurer);

    const FinancialGovernanceDashboardData all = await(service.fetchDashboard());
    // There are 123 expenses in the table, but the list stops at 120. Offline payments are a
    // separate list.
    EXPECT_EQ(all.expenses.size(), 120);
    EXPECT_EQ(all.offlinePayments.size(), 1);
    EXPECT_EQ(all.pendingExpensesCents, 20005);
    // The newest 120: the two new ones and 118 bulk ones of 1.10.
    EXPECT_EQ(all.approvedExpensesCents, 3000 + 118 * 110);
    // The totals cover the listed rows, not the whole table: 3000 + 12980 = 15980 cents of
    // approved expenses. Against 10000 of approved income the net is -5980, so this value may be
    // negative.
    EXPECT_EQ(all.netApprovedImpactCents, 10000 - all.approvedExpensesCents);

    // The search text is trimmed and matched anywhere in the title or vendor, ignoring case.
    const FinancialGovernanceDashboardData rent =
        await(service.fetchDashboard(std::nullopt, QStringLiteral("  rent ")));
    ASSERT_EQ(rent.expenses.size(), 2); // by title, and by vendor in capitals
    EXPECT_TRUE(rent.offlinePayments.isEmpty());
    // Both filters apply together. "Office Rent" matches the text but is pending, so it drops out,
    // and the pending total falls to 0 because totals are taken after filtering.
    const FinancialGovernanceDashboardData approvedRent =
        await(service.fetchDashboard(FinancialGovernanceStatus::approved, QStringLiteral("rent")));
    ASSERT_EQ(approvedRent.expenses.size(), 1);
    EXPECT_EQ(approvedRent.expenses[0].title, "Paint");
    EXPECT_EQ(approvedRent.pendingExpensesCents, 0);
    // A search of spaces counts as no search; otherwise it would look for blanks inside the
    // titles.
    EXPECT_EQ(await(service.fetchDashboard(std::nullopt, QStringLiteral("   "))).expenses.size(),
              120);
}

TEST_F(ExpensesService, ASubmissionStoresItsValuesFilesAuditAndNotices) {
    const TestTenant t = createTenant();
    // The association's currency differs from the expense's "eur", so the stored values show which
    // one was used: the submission's own here, the association's for the payment further down.
    setAssociation(t.associationId, "currency = 'KES'");
    const TestMember secondAdmin = addMember(t.associationId, "assoc_admin");
    addMember(t.associationId, "assoc_admin", false); // inactive: no notice
    session.signIn(t.treasurer);
    // Kept for its display name, which is expected later as the receiver of a payment that names
    // none.
    const FinancialGovernanceContext me = await(service.getContext());

    ExpenseSubmission e;
    e.title = "  Paint  ";
    e.category = ExpenseCategory::maintenance;
    e.amountCents = 125050;
    e.currency = " eur ";
    e.expenseDate = QDateTime(QDate(2026, 3, 7), QTime(0, 0));
    e.vendorName = " PaintCo ";
    e.paymentMethod = "card";
    e.tags = {"walls", "hall"};
    // Both files share one name, and that name holds a space, brackets and a hash sign. This tests
    // that storage paths stay distinct and that such characters are replaced.
    e.documents = {{"my receipt (1)#.pdf", "one", "application/octet-stream"},
                   {"my receipt (1)#.pdf", "two", "application/octet-stream"}};
    const QString id = await(service.createExpense(e));
    const QByteArray i = id.toUtf8();
    // Text fields are stored trimmed and the currency also in capitals. The 125050 cents become
    // 1250.50, and a new record starts as pending.
    EXPECT_EQ(
        governanceValue("select title || '|' || amount || '|' || currency || '|' || vendor_name "
                        "|| '|' || status || '|' || array_to_string(tags, ',') from "
                        "public.expenses where id = $1::uuid",
                        {i}),
        "Paint|1250.50|EUR|PaintCo|pending|walls,hall");
    const QString paths =
        governanceValue("select string_agg(storage_path, ' ' order by storage_path) "
                        "from public.financial_documents where record_id = $1::uuid",
                        {i});
    const QStringList both = paths.split(' ');
    ASSERT_EQ(both.size(), 2) << paths.toStdString();
    // Equal file names must not lead to equal paths, or the second upload would collide with the
    // first.
    EXPECT_NE(both[0], both[1]);
    for (const QString &p : both) {
        // A path consists of the association, the record type, the record id and then the file.
        // Code that looks up files by association relies on that first part.
        EXPECT_TRUE(p.startsWith(t.associationId + "/expense/" + id + "/")) << p.toStdString();
        // The space, both brackets and the hash sign each become one underscore: " (" gives two
        // before the 1 and ")#" gives two after it.
        EXPECT_TRUE(p.endsWith("_my_receipt__1__.pdf")) << p.toStdString();
    }
    // Only the path is altered; the name shown to users stays as submitted. The distinct aggregate
    // would list a second name if the two rows differed.
    EXPECT_EQ(governanceValue("select string_agg(distinct file_name, ',') from "
                              "public.financial_documents where record_id = $1::uuid",
                              {i}),
              "my receipt (1)#.pdf");
    // The submission is the first entry in the record's history, so it has no previous status.
    // That is tested with "is null" because joining a null into the text would make the whole
    // result null.
    EXPECT_EQ(governanceValue("select action || '|' || new_status || '|' || note || '|' || "
                              "(previous_status is null) from public.financial_approvals where "
                              "record_id = $1::uuid",
                              {i}),
              "submitted|pending|Expense submitted for approval.|true");
    // One notice per active administrator.
    QStringList admins{t.admin.id, secondAdmin.id};
    // Sorted to match the query's order by. The submitting treasurer and the inactive
    // administrator are left out on purpose: a notice to either would make the lists differ.
    admins.sort();
    EXPECT_EQ(governanceValue("select string_agg(user_id::text, ',' order by user_id::text) from "
                              "public.notifications where data ->> 'record_id' = $1 and title = "
                              "'Expense awaiting approval' and type = 'announcement_posted' and "
                              "data ->> 'record_type' = 'expense'",
                              {i}),
              admins.join(','));

    // Currency and payment method are not set and the receiver is blank, so the stored row shows
    // the defaults: the association's KES, cash, and the submitter's display name.
    OfflinePaymentSubmission o;
    o.title = "Raffle";
    o.sourceName = "Members";
    o.amountCents = 2000;
    o.receivedByName = "   ";
    o.paymentDate = QDateTime(QDate(2026, 3, 8), QTime(9, 0));
    const QString income = await(service.createOfflinePayment(o));
    EXPECT_EQ(
        governanceValue("select received_by_name || '|' || currency || '|' || payment_method from "
                        "public.offline_payments where id = $1::uuid",
                        {income.toUtf8()}),
        me.displayName + "|KES|cash");
    // Two active administrators, so two notices. The type is written in its underscore form, which
    // a reader of the notice's data has to expect.
    EXPECT_EQ(rows("select count(*) from public.notifications where data ->> 'record_id' = $1 and "
                   "data ->> 'record_type' = 'offline_payment'",
                   income),
              2);
}

TEST_F(ExpensesService, ASubmissionThatFailedPartWayIsFinishedNotRepeated) {
    const TestTenant t = createTenant();
    session.signIn(t.treasurer);
    ExpenseSubmission e;
    e.title = "Paint";
    e.amountCents = 500;
    e.paymentMethod = "card";
    e.vendorName = "PaintCo";
    // The second file's name holds a NUL byte, which the backend refuses.
    e.documents = {{"a.pdf", "one", "application/octet-stream"},
                   {QString("b") + QChar(0) + ".pdf", "two", "application/octet-stream"}};
    // Carries the state of a submission from one attempt to the next: the record's id once it
    // exists and how many documents are stored. The caller must pass the same object again for the
    // retry to continue.
    FinancialSubmissionProgress progress;
    // The attempt stops at the second file, when the record and the first file are already stored.
    // Progress must be filled in even though the call throws.
    EXPECT_FALSE(failureOf(service.createExpense(e, &progress)).isEmpty());
    ASSERT_TRUE(progress.recordId.has_value());
    EXPECT_EQ(progress.documentsStored, 1);
    // The file is corrected in its place in the list. Progress holds only a count, so the order of
    // documents must not change between attempts.
    e.documents[1].fileName = "b.pdf";
    // The retry returns the first attempt's id. The counts below show that it added just what was
    // lacking: still one expense, two files in all and one history entry.
    const QString id = await(service.createExpense(e, &progress));
    EXPECT_EQ(id, *progress.recordId);
    EXPECT_EQ(rows("select count(*) from public.expenses where association_id = $1::uuid",
                   t.associationId),
              1);
    EXPECT_EQ(
        rows("select count(*) from public.financial_documents where record_id = $1::uuid", id), 2);
    EXPECT_EQ(
        rows("select count(*) from public.financial_approvals where record_id = $1::uuid", id), 1);
}

TEST_F(ExpensesService, AFailedReadOfTheAdministratorsLeavesTheActivityEntryWrittenOnce) {
    const TestTenant t = createTenant();
    session.signIn(t.treasurer);
    // Copied while it is still valid, because the responder below replaces it and the second
    // attempt needs it back. The dereference relies on the sign-in just above.
    const core::Session signedIn = *session.client().auth().currentSession();
    // The activity entry goes to a server of the test's own, which breaks the submitter's
    // session as it answers: the read of the administrators that follows is refused.
    FaultHttpServer logs;
    // The server must be listening before its address is asked for in the client's configuration.
    ASSERT_TRUE(logs.listen());
    core::RetryHttpClient logHttp;
    core::BackendClient logClient(shellTestConfig(logs.url(QString())),
                                  std::make_shared<core::MemorySecretStore>(), &logHttp);
    ActivityLogService log(&logClient);
    int entries = 0;
    logs.setResponder([&](const FaultHttpServer::Received &r) {
        // The count rises only for activity log requests, as the path is tested first. Only the
        // first such request breaks the session, so a repeated entry would be counted without
        // spoiling the later attempts.
        if (r.target.startsWith("/rest/v1/activity_logs") && ++entries == 1) {
            core::Session broken = signedIn;
            broken.accessToken = QStringLiteral("broken");
            session.client().auth().setSessionForTesting(broken);
        }
        // The log write itself must succeed, so that the failure falls in the step after it.
        return FaultHttpServer::Action::respond(201, "");
    });
    // Records go to the shared backend as usual, while activity entries go to the local server
    // through their own client. That lets the test act at the exact moment between the two steps.
    FinancialGovernanceService logged{&session.client(), &log, &NotificationService::instance()};
    ExpenseSubmission e;
    e.title = "Paint";
    e.amountCents = 500;
    e.paymentMethod = "card";
    e.vendorName = "PaintCo";
    FinancialSubmissionProgress progress;
    EXPECT_FALSE(failureOf(logged.createExpense(e, &progress)).isEmpty());
    // The entry was written before the failure, and progress has the record's id. No notice has
    // gone out, since the administrators could not be read.
    ASSERT_EQ(entries, 1);
    ASSERT_TRUE(progress.recordId.has_value());
    const QString id = *progress.recordId;
    EXPECT_EQ(rows("select count(*) from public.notifications where data ->> 'record_id' = $1", id),
              0);

    // With the session restored, the second attempt has only the notices left to send.
    session.client().auth().setSessionForTesting(signedIn);
    EXPECT_EQ(await(logged.createExpense(e, &progress)), id);
    EXPECT_EQ(entries, 1) << "the second press does not write the entry again";
    // The tenant has a single administrator here, so one notice means that this person was told
    // once.
    EXPECT_EQ(rows("select count(*) from public.notifications where data ->> 'record_id' = $1", id),
              1);
    EXPECT_EQ(
        rows("select count(*) from public.financial_approvals where record_id = $1::uuid", id), 1);
    // A third press after a whole submission tells no one again.
    EXPECT_EQ(await(logged.createExpense(e, &progress)), id);
    EXPECT_EQ(rows("select count(*) from public.notifications where data ->> 'record_id' = $1", id),
              1);
}

TEST_F(ExpensesService, EveryDecisionFollowsOneStateTable) {
    const TestTenant t = createTenant();
    // One row of the state table: what is stored, who does what, and the status and message
    // expected afterwards. On a refusal the expected status equals the stored one.
    struct Case {
        const char *stored;
        const char *action; // approve, query, reject
        bool admin;
        const char *status;  // afterwards
        const char *message; // failure, or empty
    };
    const char *kFinal = "This record has already been finalized and cannot be reviewed again.";
    const char *kAdmins =
        "Only association admins can approve, reject, or query financial records.";
    QList<Case> cases;
    // Five statuses, three actions and two roles give 30 cases. Each runs on both tables, so 60
    // records are made.
    for (const char *stored : {"pending", "queried", "approved", "rejected", "cancelled"}) {
        // Only pending and queried records can still be decided. QByteArray is used because == on
        // two char pointers would compare addresses, not text.
        const bool open = QByteArray(stored) == "pending" || QByteArray(stored) == "queried";
        for (const char *action : {"approve", "query", "reject"}) {
            const char *after = QByteArray(action) == "approve" ? "approved"
                                : QByteArray(action) == "query" ? "queried"
                                                                : "rejected";
            // An administrator moves an open record to the action's status, and querying an
            // already queried record is allowed. On a final record the action is refused and the
            // status stays.
            cases.append({stored, action, true, open ? after : stored, open ? "" : kFinal});
            // A treasurer gets the role message even for a final record, so the role is checked
            // before the status.
            cases.append({stored, action, false, stored, kAdmins});
        }
    }
    // The role is the outer loop so that two sign-ins serve for all cases; cases of the other role
    // are skipped inside.
    for (const bool admin : {true, false}) {
        session.signIn(admin ? t.admin : t.treasurer);
        for (const Case &c : cases) {
            if (c.admin != admin)
                continue;
            SCOPED_TRACE(std::string(c.stored) + " " + c.action +
                         (admin ? " admin" : " treasurer"));
            for (const char *table : {"expenses", "offline_payments"}) {
                const bool expense = QByteArray(table) == "expenses";
                const auto type = expense ? FinancialGovernanceRecordType::expense
                                          : FinancialGovernanceRecordType::offlinePayment;
                // A fresh record for each case and table, so the counts below can belong only to
                // this one decision.
                const QString id = seedGovernanceRecord(t, table, c.stored);
                // Approval has one method per table, while query and reject take the record type
                // as an argument. Just one branch is evaluated, so a single task is started.
                QCoro::Task<> run =
                    QByteArray(c.action) == "approve"
                        ? (expense ? service.approveExpense(id) : service.approveOfflinePayment(id))
                    : QByteArray(c.action) == "query"
                        ? service.queryRecord(id, " Which bank? ", type)
                        : service.rejectRecord(id, " Duplicate ", type);
                EXPECT_EQ(failureOf(std::move(run)), QString::fromLatin1(c.message)) << table;
                // A table name cannot be a bound parameter, so it is joined into the query; it
                // comes only from the fixed list above.
                EXPECT_EQ(governanceValue("select status from public." + QByteArray(table) +
                                              " where id = $1::uuid",
                                          {id.toUtf8()}),
                          c.status)
                    << table;
                // A refused decision must leave no trace: no history entry, no ledger line and no
                // review message.
                const bool decided = QByteArray(c.message).isEmpty();
                EXPECT_EQ(rows("select count(*) from public.financial_approvals where record_id "
                               "= $1::uuid",
                               id),
                          decided ? 1 : 0)
                    << table;
                // Only approval moves money, so queries and rejections must not reach the balance
                // ledger.
                EXPECT_EQ(rows("select count(*) from public.financial_balance_ledger where "
                               "source_id = $1::uuid",
                               id),
                          decided && QByteArray(c.action) == "approve" ? 1 : 0)
                    << table;
                // Both a query and a rejection put their text in the review thread, marked as an
                // administrator's query. Approval carries no text and adds nothing there.
                EXPECT_EQ(rows("select count(*) from public.financial_review_threads where "
                               "record_id = $1::uuid and is_admin_query",
                               id),
                          decided && QByteArray(c.action) != "approve" ? 1 : 0)
                    << table;
            }
        }
    }
}

TEST_F(ExpensesService, ApprovalPostsBothLedgersAndNoticesQuoteTheReasonAsTyped) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    session.signIn(t.admin);
    const QString id = seedGovernanceRecord(t, "expenses", "pending");
    ASSERT_EQ(failureOf(service.approveExpense(id)), "");
    // The balance line takes amount and currency from the expense and counts as a debit, with the
    // record's title in its description.
    EXPECT_EQ(governanceValue("select amount || '|' || currency || '|' || direction || '|' || "
                              "description from public.financial_balance_ledger where source_id = "
                              "$1::uuid",
                              {id.toUtf8()}),
              "250.00|EUR|debit|Approved expense: Hall hire");
    // The second ledger refers to the expense inside its metadata, not through a column of its
    // own, so the lookup here differs from the one above.
    EXPECT_EQ(
        governanceValue("select entry_type || '|' || status || '|' || amount || '|' || currency "
                        "|| '|' || direction from public.finance_ledger_entries where metadata ->> "
                        "'source_id' = $1",
                        {id.toUtf8()}),
        "approved_expense|posted|250.00|EUR|debit");
    // The decision is reported back to the treasurer.
    EXPECT_EQ(rows("select count(*) from public.notifications where user_id = $1::uuid and "
                   "title = 'Expense approved'",
                   t.treasurer.id),
              1);
    // A second approval is refused and posts nothing more.
    EXPECT_EQ(failureOf(service.approveExpense(id)),
              "This record has already been finalized and cannot be reviewed again.");
    // Still one entry, so a repeated approval cannot count the expense twice.
    EXPECT_EQ(rows("select count(*) from public.finance_ledger_entries where metadata ->> "
                   "'source_id' = $1",
                   id),
              1);

    // A rejected offline payment covers the other table, and its reason is typed with surrounding
    // spaces to show where they are kept.
    const QString income = seedGovernanceRecord(t, "offline_payments", "pending", "Raffle");
    ASSERT_EQ(failureOf(service.rejectRecord(income, "  Duplicate entry ",
                                             FinancialGovernanceRecordType::offlinePayment)),
              "");
    EXPECT_EQ(governanceValue("select review_note from public.offline_payments where id = $1::uuid",
                              {income.toUtf8()}),
              "Duplicate entry");
    EXPECT_EQ(
        governanceValue("select note from public.financial_approvals where record_id = $1::uuid",
                        {income.toUtf8()}),
        "Duplicate entry");
    // The record and its history hold the trimmed reason, but the notice quotes it as typed: the
    // three spaces after the colon are the sentence's own and the two typed ones, and the trailing
    // one stays too.
    EXPECT_EQ(governanceValue("select message || '|' || (data ->> 'record_type') from "
                              "public.notifications where data ->> 'record_id' = $1",
                              {income.toUtf8()}),
              "Raffle was rejected. Reason:   Duplicate entry |offline_payment");

    // Blank text is refused before the record is read; another association's record is not found.
    EXPECT_EQ(failureOf(service.rejectRecord("00000000-0000-4000-8000-000000000000", "  ",
                                             FinancialGovernanceRecordType::expense)),
              "A rejection reason is required.");
    // No record has this id. If it were looked up first, the answer would be that the record was
    // not found, so this message proves the order of the checks.
    EXPECT_EQ(failureOf(service.queryRecord("00000000-0000-4000-8000-000000000000", "",
                                            FinancialGovernanceRecordType::expense)),
              "Please enter a query message.");
    const QString theirs = seedGovernanceRecord(other, "expenses", "pending");
    // The record exists and is pending, but in another association, and the answer is the same as
    // for a missing one. The wording depends on the method called.
    EXPECT_EQ(failureOf(service.approveExpense(theirs)), "Expense not found.");
    EXPECT_EQ(failureOf(service.approveOfflinePayment(theirs)), "Offline payment not found.");
    EXPECT_EQ(
        failureOf(service.queryRecord(theirs, "Why?", FinancialGovernanceRecordType::expense)),
        "Financial record not found.");
}

TEST_F(ExpensesService, AReviewMessageQueriesOnlyAnOpenRecordAndOnlyFromAnAdministrator) {
    const TestTenant t = createTenant();
    struct Case {
        bool admin;
        const char *stored;
        const char *after;
    };
    // Only an administrator's message on an open record changes the status, and then to queried.
    // On a final record the message is still stored but the status stays, and a treasurer's
    // message leaves it alone.
    for (const Case &c : {Case{true, "pending", "queried"}, Case{true, "queried", "queried"},
                          Case{true, "rejected", "rejected"}, Case{true, "cancelled", "cancelled"},
                          Case{true, "approved", "approved"}, Case{false, "pending", "pending"},
                          Case{false, "queried", "queried"}}) {
        SCOPED_TRACE(std::string(c.stored) + (c.admin ? " admin" : " treasurer"));
        session.signIn(c.admin ? t.admin : t.treasurer);
        // A new record for each case, so the thread query below finds a single message.
        const QString id = seedGovernanceRecord(t, "expenses", c.stored);
        ASSERT_EQ(failureOf(service.addReviewMessage(" Receipt attached ", id,
                                                     FinancialGovernanceRecordType::expense)),
                  "");
        EXPECT_EQ(governanceValue("select status from public.expenses where id = $1::uuid",
                                  {id.toUtf8()}),
                  c.after);
        // The text is stored trimmed. The row is not marked as an administrator's query even when
        // it moved the record to queried; the mark belongs to queryRecord and rejectRecord.
        EXPECT_EQ(governanceValue("select message || '|' || is_admin_query from "
                                  "public.financial_review_threads where record_id = $1::uuid",
                                  {id.toUtf8()}),
                  "Receipt attached|false");
    }
    // The id "x" is not a valid uuid, so this message can appear only if the blank text is refused
    // before the id is used.
    EXPECT_EQ(
        failureOf(service.addReviewMessage("  ", "x", FinancialGovernanceRecordType::expense)),
        "Please enter a message.");
}

// Who may read and write the governance records, their documents, thread, audit trail and
// ledgers, call the review and reach the document bucket: the association's treasurers and
// administrators under the server's rules, staff reading, nobody else; decisions only through
// the review function, once.
#include "realtime_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <QJsonArray>
#include <QJsonObject>

#include <future>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// PostgREST answers a write with the affected rows only when asked. The tests need them to read
// the values the server stored and to count the rows a PATCH changed.
const Headers kReturn{{"Prefer", "return=representation"}};

// Runs one statement straight on the database, past the API, and returns its value. A function
// with a return value cannot use ASSERT, so a failed statement is recorded here with its text and
// the test goes on. Parameters travel as bytes, which is why the statements cast them, as in
// $1::uuid.
QString sqlValue(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString() << "\n" << sql.constData();
    return r.value();
}

// Makes a record by SQL, so that a test can start from a state such as rejected, which a client
// may not insert. The table name is spliced into the statement because it cannot be a bound
// parameter, so pass only literals. The title Hall hire, the currency EUR and the default amount
// 250 come back in the ledger checks; change them together.
QString record(const TestTenant &t, const char *table, const char *status = "pending",
               const char *amount = "250") {
    return sqlValue("insert into public." + QByteArray(table) +
                        " (association_id, title, amount, currency, status, created_by, "
                        "created_by_name) values ($1::uuid, 'Hall hire', $2::numeric, 'EUR', $3, "
                        "$4::uuid, 'Tess') returning id",
                    {t.associationId.toUtf8(), amount, status, t.treasurer.id.toUtf8()});
}

// toInt gives 0 for text that is no number, so where 0 is expected it is the check inside sqlValue
// that reports a failed statement.
int count(const QByteArray &sql, const QList<QByteArray> &params) {
    return sqlValue(sql, params).toInt();
}

// Calls the database function that decides records. The type is the singular expense or
// offline_payment, not the table name. A null note becomes an empty JSON string, not a JSON null,
// so an approval without a note sends "".
HttpResult review(const QByteArray &token, const char *type, const QString &id, const char *action,
                  const QString &note = {}) {
    return api(
        "POST", "/rest/v1/rpc/review_financial_record",
        toJson(QJsonObject{
            {"p_record_type", type}, {"p_record_id", id}, {"p_action", action}, {"p_note", note}}),
        token);
}

// A row the server accepts from a treasurer or administrator who names themselves in created_by.
// The false created_by_name is deliberate: the insert test checks that it is not what gets stored.
QJsonObject expenseRow(const TestTenant &t, const TestMember &by) {
    return {{"association_id", t.associationId},
            {"title", "Paint"},
            {"category", "maintenance"},
            {"amount", 12.5},
            {"currency", "USD"},
            {"status", "pending"},
            {"created_by", by.id},
            {"created_by_name", "Someone else"}};
}

// Takes the object by value, so the caller's base row stays as it was and calls can be nested to
// change several fields. A key that is absent is added.
QJsonObject with(QJsonObject o, const char *key, const QJsonValue &v) {
    o[key] = v;
    return o;
}

// The name appears only in failure messages; the token is what decides the caller's rights.
struct Who {
    const char *name;
    QByteArray token;
};

} // namespace

// Seeds one row per table for a single expense, then reads each table as each caller. Row security
// filters and does not refuse, so a signed-in user without the right gets 200 with an empty list.
TEST(GovernanceRights, EachTableIsReadByTheAssociationsGovernanceUsersAndStaff) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const TestMember staff = createStaff();
    const QString expense = record(t, "expenses");
    const QByteArray a = t.associationId.toUtf8(), e = expense.toUtf8();
    // These rows go in by SQL because clients may not write all of these tables. The storage path
    // has the form association/expense/record/file, the same one the document tests use.
    sqlValue("insert into public.financial_documents (association_id, record_type, record_id, "
             "file_name, storage_path) values ($1::uuid, 'expense', $2::uuid, 'r.pdf', $1 || "
             "'/expense/' || $2 || '/1_r.pdf') returning id",
             {a, e});
    sqlValue("insert into public.financial_review_threads (association_id, record_type, "
             "record_id, message) values ($1::uuid, 'expense', $2::uuid, 'Why?') returning id",
             {a, e});
    sqlValue("insert into public.financial_approvals (association_id, record_type, record_id, "
             "action, new_status) values ($1::uuid, 'expense', $2::uuid, 'submitted', "
             "'pending') returning id",
             {a, e});
    // The balance row is written directly, without an approval, so this test does not depend on
    // the review function.
    sqlValue("insert into public.financial_balance_ledger (association_id, source_type, "
             "source_id, direction, amount) values ($1::uuid, 'expense', $2::uuid, 'debit', 250) "
             "returning id",
             {a, e});
    // The flag says whether the caller should see the row. The other association's treasurer and
    // administrator hold the same roles as those who may read, which shows that the role counts
    // only within its own association.
    const QList<QPair<Who, bool>> who{{{"member", t.member.token}, false},
                                      {{"secretary", t.secretary.token}, false},
                                      {{"treasurer", t.treasurer.token}, true},
                                      {{"admin", t.admin.token}, true},
                                      {{"other treasurer", other.treasurer.token}, false},
                                      {{"other admin", other.admin.token}, false},
                                      {{"staff", staff.token}, true}};
    // The columns are named one by one because Postgres refuses a whole query over a single column
    // the caller may not select. A missing column grant therefore shows up as a status other than
    // 200.
    const QList<QPair<const char *, const char *>> tables{
        {"financial_documents", "record_id,file_name,storage_path,uploaded_by_name"},
        {"financial_review_threads", "record_id,message,is_admin_query,created_by_name"},
        {"financial_approvals", "record_id,action,previous_status,actor_name"},
        {"financial_balance_ledger", "source_id,amount,posted_by_name"},
        {"expenses", "id,amount,reviewed_by,review_note,created_by_name"}};
    for (const auto &[table, columns] : tables) {
        // Each table points to the expense by another column: its own id in expenses, source_id in
        // the balance ledger and record_id in the rest. The filter leaves at most the one row
        // seeded above.
        const QString key = QString::fromLatin1(table) == "expenses" ? "id"
                            : QString::fromLatin1(table) == "financial_balance_ledger"
                                ? "source_id"
                                : "record_id";
        const QString target = "/rest/v1/" + QString::fromLatin1(table) +
                               "?select=" + QString::fromLatin1(columns) + "&" + key + "=eq." +
                               expense;
        for (const auto &[w, sees] : who) {
            const HttpResult r = api("GET", target, {}, w.token);
            // The status is asserted before the size, so that an error body cannot pass for an
            // empty list.
            ASSERT_EQ(r.status, 200) << table << " " << w.name << r.body.constData();
            EXPECT_EQ(r.array().size(), sees ? 1 : 0) << table << " for " << w.name;
        }
        // Without a token the request itself must fail; an empty list would not be enough here.
        EXPECT_NE(api("GET", target, {}, {}).status, 200) << table << " anonymous";
    }
}

// Starts with rows that must be accepted, then sends variations of them that must not be.
TEST(GovernanceRights, RecordsAreInsertedPendingByTheTwoRolesInTheCallersName) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    // The server writes the author's name and the times, whatever the client sends.
    const HttpResult made =
        api("POST", "/rest/v1/expenses",
            toJson(with(expenseRow(t, t.treasurer), "created_at", "2001-01-01T00:00:00")),
            t.treasurer.token, kReturn);
    // Asserted, because the checks below read the row out of this reply. PostgREST returns an
    // array even for a single insert, hence at(0).
    ASSERT_EQ(made.status, 201) << made.body.constData();
    const QJsonObject row = made.array().at(0).toObject();
    EXPECT_NE(row["created_by_name"].toString(), "Someone else");
    EXPECT_FALSE(row["created_at"].toString().startsWith("2001"));
    EXPECT_EQ(row["amount"].toDouble(), 12.5);
    EXPECT_EQ(
        api("POST", "/rest/v1/expenses", toJson(expenseRow(t, t.admin)), t.admin.token).status,
        201);
    // Leaves out the status, the currency and the author's name, so the insert also shows that a
    // client need not send them.
    const QJsonObject income{{"association_id", t.associationId},
                             {"title", "Raffle"},
                             {"amount", 20},
                             {"payment_method", "cash"},
                             {"created_by", t.treasurer.id}};
    EXPECT_EQ(api("POST", "/rest/v1/offline_payments", toJson(income), t.treasurer.token).status,
              201);

    // One refused insert: who sends it, to which table, and the row.
    struct Bad {
        const char *name;
        QByteArray token;
        const char *table;
        QJsonObject row;
    };
    // The treasurer's valid row. The cases built from it change one field, so a refusal can be
    // laid to that field.
    const QJsonObject mine = expenseRow(t, t.treasurer);
    // The first three cases are complete rows naming their own sender, so only the sender's role
    // or association is at fault. The overlong texts have 51 and 201 characters. The NUL is
    // appended as a QChar because a C string literal would end at it; Postgres text cannot hold
    // that character.
    const QList<Bad> bad{
        {"by a member", t.member.token, "expenses", expenseRow(t, t.member)},
        {"by a secretary", t.secretary.token, "expenses", expenseRow(t, t.secretary)},
        {"into another association", other.treasurer.token, "expenses",
         expenseRow(t, other.treasurer)},
        {"approved", t.admin.token, "expenses", with(expenseRow(t, t.admin), "status", "approved")},
        {"with a reviewer", t.admin.token, "expenses",
         with(expenseRow(t, t.admin), "reviewed_by", t.admin.id)},
        {"with a review note", t.treasurer.token, "expenses", with(mine, "review_note", "ok")},
        {"for someone else", t.treasurer.token, "expenses", expenseRow(t, t.admin)},
        {"of no amount", t.treasurer.token, "expenses", with(mine, "amount", 0)},
        {"of an overlong category", t.treasurer.token, "expenses",
         with(mine, "category", QString(51, 'x'))},
        {"with an overlong title", t.treasurer.token, "expenses",
         with(mine, "title", QString(201, 'x'))},
        {"with a NUL byte", t.treasurer.token, "expenses",
         with(mine, "title", QString("Pa") + QChar(0) + "int")},
        {"with a link", t.treasurer.token, "expenses",
         with(mine, "linked_project_id", t.associationId)},
        {"of an overlong method", t.treasurer.token, "offline_payments",
         with(income, "payment_method", QString(51, 'x'))},
        {"anonymously", {}, "offline_payments", income},
    };
    // Any status outside 2xx counts as a refusal, since row security, constraints and a missing
    // token need not answer with the same code.
    for (const Bad &b : bad)
        EXPECT_NE(
            api("POST", "/rest/v1/" + QString::fromLatin1(b.table), toJson(b.row), b.token).status /
                100,
            2)
            << b.name;
}

// Tries direct updates past the review function. The one that must work is an administrator moving
// a pending record to queried.
TEST(GovernanceRights, OnlyTheReviewDecidesAndAnAdministratorsMessageQueries) {
    const TestTenant t = createTenant();
    const QString pending = record(t, "expenses");
    const QString rejected = record(t, "offline_payments", "rejected");
    // Returns the number of rows changed, or -1 when the request was refused. A row hidden by row
    // security gives 200 with an empty array, so 0; a raised error gives -1. Both mean that
    // nothing changed, which is why the refused cases check for at most 0.
    const auto patch = [](const char *table, const QString &id, const QJsonObject &values,
                          const QByteArray &token) {
        const HttpResult r = api("PATCH", "/rest/v1/" + QString::fromLatin1(table) + "?id=eq." + id,
                                 toJson(values), token, kReturn);
        return r.status / 100 == 2 ? int(r.array().size()) : -1;
    };
    // Reads the stored status by SQL, so the result does not rest on what the API reported or on
    // what a caller may see.
    const auto status = [](const char *table, const QString &id) {
        return sqlValue("select status from public." + QByteArray(table) + " where id = $1::uuid",
                        {id.toUtf8()});
    };
    // Refused in turn: a query by a treasurer, then an administrator's approval, reviewer entry,
    // change of title, and reopening of a rejected payment.
    EXPECT_LE(patch("expenses", pending, {{"status", "queried"}}, t.treasurer.token), 0);
    EXPECT_LE(patch("expenses", pending, {{"status", "approved"}}, t.admin.token), 0);
    EXPECT_LE(patch("expenses", pending, {{"reviewed_by", t.admin.id}}, t.admin.token), 0);
    EXPECT_LE(patch("expenses", pending, {{"title", "Other"}}, t.admin.token), 0);
    EXPECT_LE(patch("offline_payments", rejected, {{"status", "queried"}}, t.admin.token), 0);
    EXPECT_EQ(status("expenses", pending), "pending");
    EXPECT_EQ(status("offline_payments", rejected), "rejected");
    // The same change the treasurer was refused above. The old updated_at is sent along to show
    // that the server replaces it and does not reject the request.
    EXPECT_EQ(patch("expenses", pending, {{"status", "queried"}, {"updated_at", "2001-01-01"}},
                    t.admin.token),
              1);
    EXPECT_EQ(status("expenses", pending), "queried");
    // A bare boolean comes back in Postgres text form, t for true. The hour leaves room for a slow
    // run while still ruling out the 2001 date.
    EXPECT_EQ(sqlValue("select updated_at > now() - interval '1 hour' from public.expenses where "
                       "id = $1::uuid",
                       {pending.toUtf8()}),
              "t");
    // Nobody deletes.
    api("DELETE", "/rest/v1/expenses?id=eq." + pending, {}, t.admin.token);
    // The reply to the DELETE is not checked, because a delete that matches no visible row can
    // still answer with success. The row still being there is the proof.
    EXPECT_EQ(status("expenses", pending), "queried");
}

// Posts documents, messages, audit rows and ledger rows as clients. The base rows come first and
// the table of cases changes what each refusal is about.
TEST(GovernanceRights, ChildRowsAreTheCallersForTheAssociationsRecords) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const QString mine = record(t, "expenses");
    // A real record of the other association, so a refusal cannot come from an id that does not
    // exist.
    const QString theirs = record(other, "expenses");
    const QString path = t.associationId + "/expense/" + mine + "/1_r.pdf";
    // The sender's name is false on purpose; the check after the loop looks for it in the stored
    // rows.
    const QJsonObject doc{{"association_id", t.associationId},
                          {"record_type", "expense"},
                          {"record_id", mine},
                          {"file_name", "r (1).pdf"},
                          {"storage_bucket", "financial-governance-documents"},
                          {"storage_path", path},
                          {"content_type", "application/octet-stream"},
                          {"file_size", 3},
                          {"uploaded_by", t.treasurer.id},
                          {"uploaded_by_name", "Fake"}};
    const QJsonObject msg{{"association_id", t.associationId},
                          {"record_type", "expense"},
                          {"record_id", mine},
                          {"message", "Receipt attached"},
                          {"created_by", t.treasurer.id}};
    // A client may log its own submission, and this is the accepted form. The approval case below
    // turns the same row into a decision.
    const QJsonObject audit{{"association_id", t.associationId},
                            {"record_type", "expense"},
                            {"record_id", mine},
                            {"action", "submitted"},
                            {"new_status", "pending"},
                            {"actor_id", t.treasurer.id},
                            {"note", "Expense submitted for approval."}};
    // Has the same columns and values as the balance row the first test inserts by SQL, so the row
    // itself is valid and the refusal concerns the client writing it.
    const QJsonObject ledger{{"association_id", t.associationId},
                             {"source_type", "expense"},
                             {"source_id", mine},
                             {"direction", "debit"},
                             {"amount", 250}};
    // Looks like the posting an approval makes, with the record's id in the metadata. The same row
    // with type income and direction credit is accepted at the end of this test, so the governance
    // types are what clients may not use.
    const QJsonObject entry{
        {"association_id", t.associationId},
        {"entry_type", "approved_expense"},
        {"direction", "debit"},
        {"amount", 250},
        {"metadata", QJsonObject{{"source_type", "expense"}, {"source_id", mine}}}};
    // The flag ok means the insert must answer exactly 201; for the others any different status
    // will do.
    struct Case {
        const char *name;
        const char *table;
        QJsonObject row;
        QByteArray token;
        bool ok;
    };
    // Where the sender changes, the field naming the author changes too, so that the sender's
    // rights are tested and not a mismatch of names. The approval row changes action, status and
    // actor together to stay consistent. An administrator may not set is_admin_query either: that
    // flag comes from the review.
    const QList<Case> cases{
        {"document", "financial_documents", doc, t.treasurer.token, true},
        {"document by an administrator", "financial_documents",
         with(doc, "uploaded_by", t.admin.id), t.admin.token, true},
        {"document of another's record", "financial_documents", with(doc, "record_id", theirs),
         t.treasurer.token, false},
        {"document outside the association's folder", "financial_documents",
         with(doc, "storage_path", other.associationId + "/expense/" + mine + "/x"),
         t.treasurer.token, false},
        {"document in another bucket", "financial_documents",
         with(doc, "storage_bucket", "documents"), t.treasurer.token, false},
        {"document for someone else", "financial_documents", with(doc, "uploaded_by", t.admin.id),
         t.treasurer.token, false},
        {"document by a member", "financial_documents", with(doc, "uploaded_by", t.member.id),
         t.member.token, false},
        {"message", "financial_review_threads", msg, t.treasurer.token, true},
        {"message posing as a query", "financial_review_threads", with(msg, "is_admin_query", true),
         t.admin.token, false},
        {"message of another association", "financial_review_threads",
         with(with(msg, "created_by", other.admin.id), "record_id", theirs), other.admin.token,
         false},
        {"blank message", "financial_review_threads", with(msg, "message", ""), t.treasurer.token,
         false},
        {"submission", "financial_approvals", audit, t.treasurer.token, true},
        {"approval row", "financial_approvals",
         with(with(with(audit, "action", "approved"), "new_status", "approved"), "actor_id",
              t.admin.id),
         t.admin.token, false},
        {"secretary's submission", "financial_approvals", with(audit, "actor_id", t.secretary.id),
         t.secretary.token, false},
        {"balance ledger", "financial_balance_ledger", ledger, t.admin.token, false},
        {"governance ledger entry", "finance_ledger_entries", entry, t.treasurer.token, false},
        {"governance ledger entry by an administrator", "finance_ledger_entries",
         with(entry, "entry_type", "approved_offline_income"), t.admin.token, false},
    };
    for (const Case &c : cases) {
        // Asking for the row back means an accepted sender must also be allowed to read what they
        // wrote.
        const HttpResult r = api("POST", "/rest/v1/" + QString::fromLatin1(c.table), toJson(c.row),
                                 c.token, kReturn);
        EXPECT_EQ(r.status == 201, c.ok) << c.name << " " << r.status << r.body.constData();
    }
    // The stored names are the server's.
    EXPECT_EQ(sqlValue("select string_agg(distinct uploaded_by_name, ',') from "
                       "public.financial_documents where record_id = $1::uuid",
                       {mine.toUtf8()})
                  .contains("Fake"),
              false);
    // The finance managers' own entries still go in.
    EXPECT_EQ(api("POST", "/rest/v1/finance_ledger_entries",
                  toJson(with(with(entry, "entry_type", "income"), "direction", "credit")),
                  t.treasurer.token)
                  .status,
              201);
}

// Runs in order on one expense: refused callers, bad input, then two approvals at once and a
// retry. A second record then goes through a query and a rejection. The expense must still be
// pending when the approvals start.
TEST(GovernanceRights, TheReviewAdmitsOnlyTheRecordsAdministratorAndPostsOnce) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const QString id = record(t, "expenses");
    const QByteArray e = id.toUtf8();
    // Each refusal must leave the record open, or the later ones would fail for being finalized
    // and prove nothing about the caller.
    EXPECT_NE(review(t.treasurer.token, "expense", id, "approve").status, 200);
    EXPECT_NE(review(t.member.token, "expense", id, "approve").status, 200);
    EXPECT_NE(review(t.secretary.token, "expense", id, "query", "Why?").status, 200);
    EXPECT_NE(review(createStaff().token, "expense", id, "approve").status, 200);
    EXPECT_NE(review(other.treasurer.token, "expense", id, "reject", "No").status, 200);
    EXPECT_NE(review({}, "expense", id, "approve").status, 200);
    // An administrator of another association is told that the expense does not exist, so the
    // reply does not reveal that the id is in use.
    const HttpResult outsider = review(other.admin.token, "expense", id, "approve");
    EXPECT_NE(outsider.status, 200);
    EXPECT_TRUE(outsider.body.contains("Expense not found.")) << outsider.body.constData();
    // A note of blanks counts as no reason.
    EXPECT_TRUE(review(t.admin.token, "expense", id, "reject", "  ")
                    .body.contains("A rejection reason is required."));
    // The right administrator with an action the function does not accept.
    EXPECT_NE(review(t.admin.token, "expense", id, "close").status, 200);
    // None of the refused calls above has changed the record.
    EXPECT_EQ(sqlValue("select status from public.expenses where id = $1::uuid", {e}), "pending");

    // Two administrators' clients at once: one approval, one posting per ledger.
    const TestMember second = addMember(t.associationId, "assoc_admin");
    // The explicit launch policy matters: by default the call may be put off until get(), and the
    // two approvals would run one after the other. The lambda holds references to locals, which
    // outlive it because get() is called below.
    auto first = std::async(std::launch::async,
                            [&] { return review(t.admin.token, "expense", id, "approve").status; });
    const int secondStatus = review(second.token, "expense", id, "approve").status;
    const int firstStatus = first.get();
    // Comparing the two results with != demands exactly one success. Either client may win, so the
    // test does not say which.
    EXPECT_TRUE((firstStatus == 200) != (secondStatus == 200)) << firstStatus << secondStatus;
    // A retry after a lost reply is refused as final.
    const HttpResult retry = review(t.admin.token, "expense", id, "approve");
    EXPECT_TRUE(retry.body.contains("already been finalized")) << retry.body.constData();
    // The posting carries the amount and currency of the record, and its description is built from
    // the title.
    EXPECT_EQ(count("select count(*) from public.financial_balance_ledger where source_id = "
                    "$1::uuid and amount = 250 and currency = 'EUR' and direction = 'debit' and "
                    "description = 'Approved expense: Hall hire'",
                    {e}),
              1);
    // The operator ->> yields text, so the id is compared without a uuid cast, unlike in the other
    // queries.
    EXPECT_EQ(count("select count(*) from public.finance_ledger_entries where metadata ->> "
                    "'source_id' = $1 and entry_type = 'approved_expense' and status = 'posted' "
                    "and amount = 250 and currency = 'EUR' and (metadata ->> "
                    "'governance_posted')::boolean",
                    {e}),
              1);
    // The losing approval leaves no audit row of its own; the one row records the step from
    // pending.
    EXPECT_EQ(count("select count(*) from public.financial_approvals where record_id = $1::uuid "
                    "and action = 'approved' and previous_status = 'pending'",
                    {e}),
              1);
    // In SQL a null makes the whole concatenation null, so the empty part between the slashes
    // shows that the note is stored as empty text and not as null. Joined to text, a boolean reads
    // true, not t.
    EXPECT_EQ(sqlValue("select status || '/' || review_note || '/' || (reviewed_by is not null) "
                       "from public.expenses where id = $1::uuid",
                       {e}),
              "approved//true");

    // A query writes the thread message and keeps the record open; a rejection ends it.
    const QString income = record(t, "offline_payments");
    const QByteArray i = income.toUtf8();
    // The blanks around the note must be gone when it is read back below.
    ASSERT_EQ(review(t.admin.token, "offline_payment", income, "query", " Which bank? ").status,
              200);
    // Works on a record that is already queried: a query does not finalize it.
    ASSERT_EQ(review(t.admin.token, "offline_payment", income, "reject", " Duplicate ").status,
              200);
    EXPECT_EQ(sqlValue("select status || '/' || review_note from public.offline_payments where "
                       "id = $1::uuid",
                       {i}),
              "rejected/Duplicate");
    // The rejection reason goes into the thread as well, marked as an administrator's message just
    // like the query.
    EXPECT_EQ(sqlValue("select string_agg(message || ':' || is_admin_query, ',' order by "
                       "created_at, message) from public.financial_review_threads where "
                       "record_id = $1::uuid",
                       {i}),
              "Which bank?:true,Duplicate:true");
    // Each audit row holds the status before its step, so the rows form a chain: pending to
    // queried, then queried to rejected.
    EXPECT_EQ(sqlValue("select string_agg(action || ':' || previous_status, ',' order by "
                       "created_at, action desc) from public.financial_approvals where record_id "
                       "= $1::uuid",
                       {i}),
              "queried:pending,rejected:queried");
    // Only an approval posts money; a query followed by a rejection leaves no balance row.
    EXPECT_EQ(count("select count(*) from public.financial_balance_ledger where source_id = "
                    "$1::uuid",
                    {i}),
              0);
}

// Uses callers and rows that the other tests show to be accepted, so the pause is the only
// difference.
TEST(GovernanceRights, APausedAssociationWritesNothing) {
    const TestTenant t = createTenant();
    const QString id = record(t, "expenses");
    // Asserted, because without the pause the checks below would test an ordinary association.
    ASSERT_TRUE(adminSql("update public.associations set is_paused = true where id = $1::uuid",
                         {t.associationId.toUtf8()})
                    .ok);
    EXPECT_NE(
        api("POST", "/rest/v1/expenses", toJson(expenseRow(t, t.treasurer)), t.treasurer.token)
                .status /
            100,
        2);
    EXPECT_NE(review(t.admin.token, "expense", id, "approve").status, 200);
    // The refused approval has left the record as it was.
    EXPECT_EQ(sqlValue("select status from public.expenses where id = $1::uuid", {id.toUtf8()}),
              "pending");
}

// The association's id is the first part of the path, and the uploads differ by sender under that
// folder.
TEST(GovernanceRights, DocumentFilesStayWithTheAssociationsGovernanceUsers) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    // The record part is a made-up name, so uploading a file does not need a record to exist
    // first. The unique part keeps repeated runs from meeting an old file.
    const QString path = t.associationId + "/expense/" + unique("r") + "/1_receipt.pdf";
    const auto upload = [&](const QString &p, const QByteArray &token) {
        return api("POST", "/storage/v1/object/financial-governance-documents/" + p, "bytes", token,
                   {{"Content-Type", "application/octet-stream"}})
            .status;
    };
    EXPECT_EQ(upload(path, t.treasurer.token), 200);
    // The administrator may upload, as the next line shows, so this refusal comes from the path
    // being taken.
    EXPECT_NE(upload(path, t.admin.token), 200) << "no overwrite";
    EXPECT_EQ(upload(t.associationId + "/offlinePayment/x/2_a.txt", t.admin.token), 200);
    // Each refused upload has a file name of its own, so it cannot fail merely because the file is
    // there already.
    EXPECT_NE(upload(t.associationId + "/expense/x/3.txt", t.member.token), 200);
    EXPECT_NE(upload(t.associationId + "/expense/x/4.txt", t.secretary.token), 200);
    EXPECT_NE(upload(t.associationId + "/expense/x/5.txt", other.treasurer.token), 200);
    EXPECT_NE(upload(t.associationId + "/expense/x/6.txt", {}), 200);
    const TestMember staff = createStaff();
    // Staff can read the document rows but may neither add files nor get a link to them.
    EXPECT_NE(upload(t.associationId + "/expense/x/7.txt", staff.token), 200);
    // Asks for a link valid for 600 seconds to the file uploaded above. The file exists, so a
    // refusal is about the caller.
    const auto sign = [&](const QByteArray &token) {
        return api("POST", "/storage/v1/object/sign/financial-governance-documents/" + path,
                   R"({"expiresIn":600})", token)
            .status;
    };
    EXPECT_EQ(sign(t.treasurer.token), 200);
    EXPECT_EQ(sign(t.admin.token), 200);
    EXPECT_NE(sign(t.member.token), 200);
    EXPECT_NE(sign(t.secretary.token), 200);
    EXPECT_NE(sign(other.admin.token), 200);
    EXPECT_NE(sign(staff.token), 200);
    EXPECT_NE(sign({}), 200);
    // Fetching the file directly must be refused as well, not only signing a link.
    EXPECT_NE(api("GET", "/storage/v1/object/financial-governance-documents/" + path, {},
                  other.treasurer.token)
                  .status,
              200);
}

// Listens as the two roles that may read these tables, so silence cannot be put down to missing
// read rights.
TEST(GovernanceRights, NoChangeOfTheGovernanceTablesReachesAnySubscriber) {
    const TestTenant t = createTenant();
    const QString id = record(t, "expenses");
    const QList<Who> who{{"treasurer", t.treasurer.token}, {"admin", t.admin.token}};
    // Every table gets fresh sockets, while the one expense is used throughout. It can be queried
    // again each time because a query leaves it open.
    for (const char *table : {"financial_review_threads", "expenses", "financial_balance_ledger"}) {
        std::vector<std::unique_ptr<TestSocket>> sockets;
        for (const Who &w : who) {
            sockets.push_back(std::make_unique<TestSocket>());
            // A refused join hears nothing either.
            joinAnswer(*sockets.back(),
                       tableChangesJoin(unique("gov_"), QString::fromLatin1(table), w.token));
        }
        // The change is made only after the joins have been answered, so that a subscription would
        // already be in place to hear it.
        ASSERT_EQ(review(t.admin.token, "expense", id, "query", "Receipt?").status, 200) << table;
        for (auto &s : sockets) {
            // The condition is never true, so the wait does not end early and collects whatever
            // frames arrive.
            const QList<QJsonObject> frames = changeFramesUntil(
                *s, [](const QList<QJsonObject> &) { return false; }, 1500, 200);
            // Only a frame naming this table fails the test. Qt yields an empty string for missing
            // keys, so frames of another shape pass.
            for (const QJsonObject &f : frames)
                EXPECT_NE(f["payload"].toObject()["data"].toObject()["table"].toString(),
                          QString::fromLatin1(table));
        }
    }
}

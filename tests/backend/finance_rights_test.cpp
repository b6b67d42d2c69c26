// Who may read and write the finance rows, proof files and changes: the member for their own
// payment road only, the secretary reading, the managers writing under the server's rules, and
// nobody from another association or without a session.
#include "realtime_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <QJsonArray>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Makes PostgREST answer a write with the rows it touched. wrote() counts that array, so without
// this header a successful write could not be told from one that matched no row. The tests here
// lean on that count throughout: they write with a caller's token over REST, then read the stored
// value back as the superuser, whom the row rules do not hide anything from.
const Headers kReturn{{"Prefer", "return=representation"}};

// Runs as the superuser, so it can set up states that callers may not create themselves, such as a
// payment that is already rejected. An error fails the test and prints the statement.
QString sqlValue(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString() << "\n" << sql.constData();
    return r.value();
}

// One association's finance rows, made by the superuser: a rule and the member's assignment,
// an unpaid invoice with a pending payment and proof, an approved payment with its receipt, fee
// and ledger row, a campaign, payment settings and a payout account.
struct Finance {
    // Declared before the second member on purpose: members are initialised in the order of
    // declaration, and the second one needs this association's id.
    TestTenant t;
    TestMember second; // another member of the same association
    QString rule, assignment, invoice, payment, proof, paidInvoice, approved, receipt, ledger, fee,
        campaign, settings, account;

    // Builds the rows parents first, because later ones carry the ids of earlier ones. There are
    // two separate roads: an unpaid invoice with a pending payment and its proof, and a paid
    // invoice with an approved payment, receipt, ledger row and fee. Tests can change one without
    // disturbing the other.
    Finance()
        : t(createTenant())
        , second(addMember(t.associationId)) {
        const QByteArray a = t.associationId.toUtf8(), m = t.member.id.toUtf8();
        rule = sqlValue("insert into public.dues_rules (association_id, title, amount, start_date) "
                        "values ($1::uuid, 'Dues', 10, now()) returning id",
                        {a});
        assignment = sqlValue("insert into public.dues_assignments (association_id, dues_rule_id, "
                              "member_id, next_due_at) values ($1::uuid, $2::uuid, $3::uuid, "
                              "'2099-01-01') returning id",
                              {a, rule.toUtf8(), m});
        // This may be called inside the constructor because the tenant it reads has been
        // initialised by then.
        invoice = invoiceFor(t.member.id, "unpaid");
        payment = sqlValue("insert into public.member_payments (association_id, member_id, "
                           "invoice_id, payment_number, status, gross_amount) values ($1::uuid, "
                           "$2::uuid, $3::uuid, 'x', 'pending_confirmation', 10) returning id",
                           {a, m, invoice.toUtf8()});
        proof = sqlValue("insert into public.payment_proofs (association_id, payment_id, "
                         "invoice_id, member_id, storage_path) values ($1::uuid, $2::uuid, "
                         "$3::uuid, $4::uuid, 'p') returning id",
                         {a, payment.toUtf8(), invoice.toUtf8(), m});
        paidInvoice = invoiceFor(t.member.id, "paid");
        approved = sqlValue("insert into public.member_payments (association_id, member_id, "
                            "invoice_id, payment_number, status, gross_amount) values ($1::uuid, "
                            "$2::uuid, $3::uuid, 'x', 'approved', 10) returning id",
                            {a, m, paidInvoice.toUtf8()});
        receipt = sqlValue("insert into public.payment_receipts (association_id, member_id, "
                           "invoice_id, payment_id, receipt_number) values ($1::uuid, $2::uuid, "
                           "$3::uuid, $4::uuid, 'x') returning id",
                           {a, m, paidInvoice.toUtf8(), approved.toUtf8()});
        ledger = sqlValue("insert into public.finance_ledger_entries (association_id, payment_id, "
                          "entry_type, direction, amount) values ($1::uuid, $2::uuid, 'income', "
                          "'credit', 10) returning id",
                          {a, approved.toUtf8()});
        fee = sqlValue("insert into public.association_platform_fees (association_id, payment_id, "
                       "platform_fee) values ($1::uuid, $2::uuid, 0.15) returning id",
                       {a, approved.toUtf8()});
        // Mandatory with a share of 50 per member; the contribution test relies on that amount.
        campaign = sqlValue("insert into public.contribution_campaigns (association_id, title, "
                            "is_mandatory, amount_per_member) values ($1::uuid, 'Roof', true, "
                            "50) returning id",
                            {a});
        settings = sqlValue("insert into public.association_payment_settings (association_id) "
                            "values ($1::uuid) returning id",
                            {a});
        // charges_enabled is left at its default, which a later test expects to read as "false".
        account = sqlValue("insert into public.association_payment_accounts (association_id, "
                           "stripe_account_id) values ($1::uuid, 'acct_1') returning id",
                           {a});
    }

    // An invoice of 10 for someone in this association, with the due date far ahead so that the
    // passing of time does not matter to the tests.
    QString invoiceFor(const QString &member, const char *status) const {
        return sqlValue("insert into public.member_invoices (association_id, member_id, title, "
                        "amount, status, due_date) values ($1::uuid, $2::uuid, 'Dues', 10, $3, "
                        "'2099-01-01') returning id",
                        {t.associationId.toUtf8(), member.toUtf8(), status});
    }
};

// Tells three outcomes apart: 1 for a readable row, 0 for a request that is allowed but shows
// nothing, and a negative status such as -401 when the request itself is refused.
int visible(const QString &table, const QString &id, const QByteArray &token) {
    const HttpResult r = api("GET", "/rest/v1/" + table + "?select=id&id=eq." + id, {}, token);
    return r.status == 200 ? int(r.array().size()) : -r.status;
}

// Rows a write touched (inserted or updated), or -status when it was refused.
int wrote(const QByteArray &method, const QString &target, const QJsonObject &body,
          const QByteArray &token) {
    // Zero means that the request was accepted but matched no row the caller may change; a
    // negative number means that it was refused. Tests that accept either use "at most 0" and
    // often read the stored value back, while "below 0" insists on a refusal.
    const HttpResult r = api(method, target, toJson(body), token, kReturn);
    return r.status / 100 == 2 ? int(r.array().size()) : -r.status;
}

// Reads one stored value past the row rules, cast to text so that a boolean comes back as "true"
// or "false". The column name is joined into the statement and is a literal in the calls here.
QString column(const QString &table, const QString &id, const char *name) {
    return sqlValue("select " + QByteArray(name) + "::text from public." + table.toUtf8() +
                        " where id = $1::uuid",
                    {id.toUtf8()});
}

} // namespace

TEST(FinanceRights, EachIdentityReadsOnlyTheRowsItMay) {
    const Finance f;
    const TestTenant other = createTenant();
    struct Who {
        const char *name;
        QByteArray token;
    };
    // The order is fixed by the strings below: the character at position i of each row belongs to
    // the identity at position i here.
    const QList<Who> who{{"member", f.t.member.token},
                         {"second", f.second.token},
                         {"secretary", f.t.secretary.token},
                         {"treasurer", f.t.treasurer.token},
                         {"admin", f.t.admin.token},
                         {"outsider", other.treasurer.token},
                         {"anonymous", {}}};
    // Per row, what each identity above sees, in that order (1 seen, 0 not, - refused: the
    // anonymous role holds no right on any finance table).
    struct Row {
        const char *table;
        QString id;
        const char *seen;
    };
    // Reading "101110-" from the left: the member sees the row, the second member does not,
    // secretary, treasurer and admin do, the outsider does not, and the anonymous caller is
    // refused. Ledger and fee rows start with 0 because even the member whose payment they record
    // does not see them, while rules, campaigns, settings and accounts are open to the whole
    // association.
    const QList<Row> rows{
        {"member_invoices", f.invoice, "101110-"},
        {"member_payments", f.payment, "101110-"},
        {"payment_proofs", f.proof, "101110-"},
        {"payment_receipts", f.receipt, "101110-"},
        {"dues_assignments", f.assignment, "101110-"},
        {"finance_ledger_entries", f.ledger, "001110-"},
        {"association_platform_fees", f.fee, "001110-"},
        {"dues_rules", f.rule, "111110-"},
        {"contribution_campaigns", f.campaign, "111110-"},
        {"association_payment_settings", f.settings, "111110-"},
        {"association_payment_accounts", f.account, "111110-"},
    };
    for (const Row &row : rows)
        for (int i = 0; i < who.size(); ++i) {
            // The result is turned back into the same characters before comparing, so an empty
            // answer where a refusal is expected counts as a failure.
            const int n = visible(row.table, row.id, who[i].token);
            EXPECT_EQ(n > 0    ? '1'
                      : n == 0 ? '0'
                               : '-',
                      row.seen[i])
                << row.table << " for " << who[i].name;
        }
    // The fee percentage is not tied to one association: an ordinary member of another one reads
    // it as well. The order and limit take the active entry that came into effect last.
    const HttpResult config =
        api("GET",
            "/rest/v1/kelmar_platform_fee_config?select=percentage_fee,fixed_fee&is_active="
            "eq.true&order=effective_from.desc&limit=1",
            {}, other.member.token);
    EXPECT_EQ(config.array().at(0)["percentage_fee"].toDouble(), 1.5);
    EXPECT_LE(visible("kelmar_platform_fee_config", "00000000-0000-4000-8000-000000000000", {}), 0);
}

TEST(FinanceRights, ManagersAloneWriteTheAssociationsFinanceRecords) {
    const Finance f;
    const TestTenant other = createTenant();
    // The same body is sent by four callers, so the differing results can only come from who is
    // calling.
    const QJsonObject rule{{"association_id", f.t.associationId},
                           {"title", "Levy"},
                           {"amount", 5},
                           {"start_date", "2031-01-01T09:00:00"}};
    EXPECT_LT(wrote("POST", "/rest/v1/dues_rules", rule, f.t.member.token), 0);
    EXPECT_LT(wrote("POST", "/rest/v1/dues_rules", rule, f.t.secretary.token), 0);
    EXPECT_LT(wrote("POST", "/rest/v1/dues_rules", rule, other.treasurer.token), 0);
    // The treasurer's success shows that the body is valid and that the refusals above were about
    // rights.
    EXPECT_EQ(wrote("POST", "/rest/v1/dues_rules", rule, f.t.treasurer.token), 1);

    const QString byId = "/rest/v1/contribution_campaigns?id=eq." + f.campaign;
    // Not being allowed may show up as a refusal or as an update that matches nothing. Both are
    // accepted, and the title read afterwards proves that nothing was changed.
    for (const QByteArray &token : {f.t.member.token, f.t.secretary.token, other.admin.token})
        EXPECT_LE(wrote("PATCH", byId, {{"title", "Taken"}}, token), 0);
    EXPECT_EQ(column("contribution_campaigns", f.campaign, "title"), "Roof");
    // Comes after the check of the old title, since it changes that title.
    EXPECT_EQ(wrote("PATCH", byId, {{"title", "Roof repairs"}}, f.t.admin.token), 1);

    // Payout accounts are the server's alone.
    EXPECT_LE(wrote("PATCH", "/rest/v1/association_payment_accounts?id=eq." + f.account,
                    {{"charges_enabled", true}}, f.t.admin.token),
              0);
    // Even the admin, who may edit campaigns, has left the flag as it was.
    EXPECT_EQ(column("association_payment_accounts", f.account, "charges_enabled"), "false");
    // The automation's procedure: managers only.
    for (const QByteArray &token : {f.t.member.token, f.t.secretary.token, QByteArray()})
        EXPECT_NE(api("POST", "/rest/v1/rpc/run_finance_automation", "{}", token).status, 200);
    // The call that was turned down for the member, the secretary and the anonymous caller must
    // work for a manager; otherwise those results would also fit a procedure that is simply
    // broken.
    EXPECT_EQ(api("POST", "/rest/v1/rpc/run_finance_automation", "{}", f.t.treasurer.token).status,
              200);
}

TEST(FinanceRights, AMemberWritesOnlyTheRoadOfPayingTheirOwnInvoice) {
    const Finance f;
    // The member's own invoice without any payment yet, apart from the fixture's, so that the test
    // can follow it from the first payment to its proof.
    const QString fresh = f.invoiceFor(f.t.member.id, "overdue");
    const QString theirs = f.invoiceFor(f.second.id, "unpaid");
    const QByteArray token = f.t.member.token;
    const QString own = "/rest/v1/member_invoices?id=eq." + fresh;

    // The only way forward for the member is to report a payment. Setting the invoice to paid is
    // not open to them, and neither is the permitted status when another column, here the amount,
    // changes along with it.
    EXPECT_LE(wrote("PATCH", own, {{"status", "paid"}}, token), 0);
    EXPECT_LE(wrote("PATCH", own, {{"status", "pending_confirmation"}, {"amount", 1}}, token), 0);
    // The same status change that is permitted on their own invoice must not work on another
    // member's.
    EXPECT_LE(wrote("PATCH", "/rest/v1/member_invoices?id=eq." + theirs,
                    {{"status", "pending_confirmation"}}, token),
              0);

    // A payment: the backend sets its number, fee and net whatever the member sends.
    QJsonObject payment{{"association_id", f.t.associationId},
                        {"member_id", f.t.member.id},
                        {"invoice_id", fresh},
                        {"payment_number", "PMT-1999-000001"},
                        {"status", "pending_confirmation"},
                        {"gross_amount", 100},
                        {"platform_fee", 0},
                        {"net_amount_to_association", 100}};
    const HttpResult made =
        api("POST", "/rest/v1/member_payments", toJson(payment), token, kReturn);
    // Stops on failure, because the row and its id are used in the rest of the test.
    ASSERT_EQ(made.status, 201) << made.body.toStdString();
    const QJsonObject row = made.array().at(0).toObject();
    // The fee is worked out from the gross amount at 1.5 percent: 100 gives 1.5 and leaves 98.5
    // for the association. The 0 and 100 sent by the member are overwritten.
    EXPECT_EQ(row["platform_fee"].toDouble(), 1.5);
    EXPECT_EQ(row["net_amount_to_association"].toDouble(), 98.5);
    // The number sent is replaced as well, so members cannot choose or reuse one.
    EXPECT_NE(row["payment_number"].toString(), "PMT-1999-000001");
    EXPECT_EQ(row["settlement_status"].toString(), "not_applicable");
    const QString paymentId = row["id"].toString();

    // The body is reused with one thing wrong at a time: first another member's invoice, then,
    // with the own invoice put back, a payment that claims to be approved already.
    payment["invoice_id"] = theirs;
    EXPECT_LT(wrote("POST", "/rest/v1/member_payments", payment, token), 0);
    payment["invoice_id"] = fresh;
    payment["status"] = "approved";
    EXPECT_LT(wrote("POST", "/rest/v1/member_payments", payment, token), 0);

    const QString pay = "/rest/v1/member_payments?id=eq." + paymentId;
    // The payment stays open to its member in harmless columns only: the method and the note may
    // change while it waits, the status may not become approved and the amount may not move.
    EXPECT_LE(wrote("PATCH", pay, {{"status", "approved"}}, token), 0);
    EXPECT_LE(wrote("PATCH", pay, {{"gross_amount", 1}}, token), 0);
    EXPECT_EQ(wrote("PATCH", pay, {{"payment_method", "cash"}, {"payer_note", "Paid"}}, token), 1);

    // Its proof: only in the proofs bucket, only under the member's own folder, only once.
    const QString mine = f.t.associationId + "/" + f.t.member.id + "/" + paymentId + "_1_a.png";
    // Starts out with the wrong bucket and is corrected step by step, so that each refusal has a
    // single cause. The status "approved" stays in the body throughout.
    QJsonObject proof{{"association_id", f.t.associationId},
                      {"payment_id", paymentId},
                      {"storage_bucket", "documents"},
                      {"storage_path", mine},
                      {"file_name", "a.png"},
                      {"status", "approved"}};
    EXPECT_LT(wrote("POST", "/rest/v1/payment_proofs", proof, token), 0);
    proof["storage_bucket"] = "finance-proofs";
    // The right bucket now, but the folder of the second member.
    proof["storage_path"] = f.t.associationId + "/" + f.second.id + "/x.png";
    EXPECT_LT(wrote("POST", "/rest/v1/payment_proofs", proof, token), 0);
    proof["storage_path"] = mine;
    const HttpResult proofMade =
        api("POST", "/rest/v1/payment_proofs", toJson(proof), token, kReturn);
    ASSERT_EQ(proofMade.status, 201) << proofMade.body.toStdString();
    // The body said "approved" and the stored proof says "pending": a member cannot approve their
    // own proof by creating it that way.
    EXPECT_EQ(proofMade.array().at(0)["status"].toString(), "pending");
    // No invoice id was sent; the row has that of the payment it belongs to.
    EXPECT_EQ(proofMade.array().at(0)["invoice_id"].toString(), fresh);
    EXPECT_LT(wrote("POST", "/rest/v1/payment_proofs", proof, token), 0) << "a second proof";

    // With a payment and proof in place the member may mark the invoice as waiting for
    // confirmation, and the payment method may be set in the same write.
    EXPECT_EQ(wrote("PATCH", own, {{"status", "pending_confirmation"}, {"payment_method", "cash"}},
                    token),
              1);
    EXPECT_LE(
        wrote("PATCH", "/rest/v1/payment_proofs?id=eq." + f.proof, {{"status", "approved"}}, token),
        0);
    // Read back because the write above may end as a refusal or as an update of no rows.
    EXPECT_EQ(column("payment_proofs", f.proof, "status"), "pending");
}

TEST(FinanceRights, PaymentsAreDecidedOnceFromPendingAndInvoicesPaidOnlyByThem) {
    const Finance f;
    const QByteArray manager = f.t.treasurer.token;
    // Both addresses point at the fixture's pending pair, so the test walks one payment from
    // waiting to decided and then settles its invoice.
    const QString pay = "/rest/v1/member_payments?id=eq." + f.payment;
    const QString inv = "/rest/v1/member_invoices?id=eq." + f.invoice;

    // The same request succeeds further down, once the payment has been approved; the approval is
    // what makes the difference.
    EXPECT_LT(wrote("PATCH", inv, {{"status", "paid"}}, manager), 0) << "nothing approved yet";
    const QJsonObject receipt{{"association_id", f.t.associationId},
                              {"payment_id", f.payment},
                              {"receipt_number", "RCP-1"}};
    // A receipt needs an approved payment too, even when a manager writes it. The identical body
    // is accepted after the approval.
    EXPECT_LT(wrote("POST", "/rest/v1/payment_receipts", receipt, manager), 0);
    // The secretary can read this payment but not decide it.
    EXPECT_LE(wrote("PATCH", pay, {{"status", "approved"}}, f.t.secretary.token), 0);
    EXPECT_EQ(column("member_payments", f.payment, "status"), "pending_confirmation");

    EXPECT_EQ(wrote("PATCH", pay, {{"status", "approved"}}, manager), 1);
    // Repeating the decision still returns the row, so a manager who retries after a lost answer
    // does not get an error.
    EXPECT_EQ(wrote("PATCH", pay, {{"status", "approved"}}, manager), 1) << "again: no change";
    // A different decision, however, is refused outright: approved cannot become rejected.
    EXPECT_LT(wrote("PATCH", pay, {{"status", "rejected"}}, manager), 0);
    EXPECT_EQ(wrote("PATCH", inv, {{"status", "paid"}}, manager), 1);

    const HttpResult r =
        api("POST", "/rest/v1/payment_receipts", toJson(receipt), manager, kReturn);
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
    EXPECT_TRUE(r.array().at(0)["receipt_number"].toString().startsWith("RCP-"));
    // A payment has one receipt. The second request is reported as a conflict, 409, which a caller
    // can tell apart from a missing right.
    EXPECT_EQ(api("POST", "/rest/v1/payment_receipts", toJson(receipt), manager).status, 409);
    const QJsonObject entry{{"association_id", f.t.associationId},
                            {"payment_id", f.payment},
                            {"entry_type", "income"},
                            {"direction", "credit"},
                            {"amount", 10}};
    EXPECT_EQ(wrote("POST", "/rest/v1/finance_ledger_entries", entry, manager), 1);
    // The ledger takes the income of a payment once; the identical entry is a conflict and is not
    // booked twice.
    EXPECT_EQ(api("POST", "/rest/v1/finance_ledger_entries", toJson(entry), manager).status, 409);

    // A rejected payment stays rejected.
    const QString rejected =
        sqlValue("insert into public.member_payments (association_id, member_id, invoice_id, "
                 "payment_number, status, gross_amount) values ($1::uuid, $2::uuid, $3::uuid, 'x', "
                 "'rejected', 10) returning id",
                 {f.t.associationId.toUtf8(), f.t.member.id.toUtf8(), f.invoice.toUtf8()});
    EXPECT_LT(wrote("PATCH", "/rest/v1/member_payments?id=eq." + rejected, {{"status", "approved"}},
                    manager),
              0);
}

TEST(FinanceRights, MembersRequestContributionInvoicesOnlyForActiveCampaigns) {
    const Finance f;
    // A voluntary campaign, on which the member may choose the amount, and below it one that
    // differs in being completed.
    const QString voluntary =
        sqlValue("insert into public.contribution_campaigns (association_id, title, is_voluntary) "
                 "values ($1::uuid, 'Hall', true) returning id",
                 {f.t.associationId.toUtf8()});
    const QString closed =
        sqlValue("insert into public.contribution_campaigns (association_id, title, is_voluntary, "
                 "status) values ($1::uuid, 'Old', true, 'completed') returning id",
                 {f.t.associationId.toUtf8()});
    const TestTenant other = createTenant();
    // Builds the invoice a member would send. The association is fixed to the fixture's, while
    // campaign, amount, note, member and kind can be varied one at a time.
    const auto request = [&](const QString &campaign, double amount, const char *notes,
                             const QString &member, const char *kind = "contribution") {
        return QJsonObject{{"association_id", f.t.associationId},
                           {"member_id", member},
                           {"contribution_campaign_id", campaign},
                           {"invoice_kind", kind},
                           {"title", "Hall"},
                           {"amount", amount},
                           {"status", "unpaid"},
                           {"notes", notes}};
    };
    const QByteArray token = f.t.member.token;
    const char *plain = "Project contribution invoice";
    // The accepted request comes first; each refusal after it changes one part: a closed campaign,
    // another member, the kind "dues", or a note that is not the expected wording.
    EXPECT_EQ(wrote("POST", "/rest/v1/member_invoices",
                    request(voluntary, 20, plain, f.t.member.id), token),
              1);
    EXPECT_LT(
        wrote("POST", "/rest/v1/member_invoices", request(closed, 20, plain, f.t.member.id), token),
        0);
    EXPECT_LT(wrote("POST", "/rest/v1/member_invoices", request(voluntary, 20, plain, f.second.id),
                    token),
              0);
    EXPECT_LT(wrote("POST", "/rest/v1/member_invoices",
                    request(voluntary, 20, plain, f.t.member.id, "dues"), token),
              0);
    EXPECT_LT(wrote("POST", "/rest/v1/member_invoices",
                    request(voluntary, 20, "Anything", f.t.member.id), token),
              0);
    // The mandatory-only campaign takes its share, marked, once.
    const char *marker = "Mandatory project contribution invoice";
    // The campaign asks 50 per member, so a request for 1 is refused even with the right marker.
    // The next one with 50 passes, and repeating it is refused because the share has been
    // requested already.
    EXPECT_LT(wrote("POST", "/rest/v1/member_invoices",
                    request(f.campaign, 1, marker, f.t.member.id), token),
              0);
    EXPECT_EQ(wrote("POST", "/rest/v1/member_invoices",
                    request(f.campaign, 50, marker, f.t.member.id), token),
              1);
    EXPECT_LT(wrote("POST", "/rest/v1/member_invoices",
                    request(f.campaign, 50, marker, f.t.member.id), token),
              0);
    // A member of another association asks in their own name for this association's campaign. The
    // member id matches the caller, so it is the association that does not fit.
    QJsonObject outsider = request(voluntary, 20, plain, other.member.id);
    EXPECT_LT(wrote("POST", "/rest/v1/member_invoices", outsider, other.member.token), 0);
}

// A campaign's amount raised is the same for everyone of its association, however few of its
// invoices they may read, and reaches nobody else.
TEST(FinanceRights, CampaignProgressIsOneSumForTheAssociationAlone) {
    const Finance f;
    const QByteArray a = f.t.associationId.toUtf8(), c = f.campaign.toUtf8();
    // Approved payments of 30 and 20 make the expected 50; the pending 7 must not be counted. The
    // fixture's own approved payment of 10 belongs to an invoice without a campaign and stays out
    // of the sum too.
    for (const auto &[who, status, gross] :
         {std::tuple{f.t.member.id, "approved", "30"}, std::tuple{f.second.id, "approved", "20"},
          std::tuple{f.second.id, "pending_confirmation", "7"}}) {
        // Every payment gets its own invoice, which is what links it to the campaign. All three
        // invoices are stored as paid, so the pending amount can be left out only by looking at
        // the payment's status.
        const QString invoice = sqlValue(
            "insert into public.member_invoices (association_id, member_id, title, amount, "
            "status, due_date, invoice_kind, contribution_campaign_id) values ($1::uuid, "
            "$2::uuid, 'Roof', 50, 'paid', '2099-01-01', 'contribution', $3::uuid) returning id",
            {a, who.toUtf8(), c});
        sqlValue("insert into public.member_payments (association_id, member_id, invoice_id, "
                 "payment_number, status, gross_amount) values ($1::uuid, $2::uuid, $3::uuid, "
                 "'x', $4, $5::numeric) returning id",
                 {a, who.toUtf8(), invoice.toUtf8(), status, gross});
    }
    const TestTenant other = createTenant();
    // Turns the answer into a short text for comparing: "id=50" for one campaign, several joined
    // by commas, an empty string when no rows come back, and "status 401" when the call is
    // refused.
    const auto raised = [&](const QByteArray &token) {
        const HttpResult r =
            api("POST", "/rest/v1/rpc/contribution_campaign_progress", "{}", token);
        if (r.status != 200)
            return QStringLiteral("status %1").arg(r.status);
        QStringList out;
        // Going through a variant lets the sum arrive as a JSON number or as numeric text; both 50
        // and "50.00" are printed as 50.
        for (const QJsonValue &row : r.array())
            out << row["campaign_id"].toString() + '=' +
                       QString::number(row["raised"].toVariant().toDouble());
        return out.join(',');
    };
    const QString expected = f.campaign + "=50";
    // The member can read only their own payment of 30 and the second member only theirs, yet both
    // must get the full 50, the same as the managers.
    for (const TestMember *m : {&f.t.member, &f.second, &f.t.treasurer, &f.t.secretary, &f.t.admin})
        EXPECT_EQ(raised(m->token), expected);
    // A caller from elsewhere is answered with no rows, which is different from the refusal
    // without a session at the end.
    EXPECT_EQ(raised(other.admin.token), "");
    EXPECT_EQ(raised(other.member.token), "");
    // A paused member of the association reads nothing.
    sqlValue("update public.users set is_active = false where id = $1::uuid returning id",
             {f.second.id.toUtf8()});
    // The token is the one that returned the sum a moment ago. Only is_active has changed, so the
    // account's state is looked at for each call and not just at sign-in.
    EXPECT_EQ(raised(f.second.token), "");
    EXPECT_EQ(raised({}), "status 401");
}

TEST(FinanceRights, ProofFilesStayInTheUploadersFolderAndReachItsManagers) {
    const Finance f;
    const TestTenant other = createTenant();
    const QString mine = f.t.associationId + "/" + f.t.member.id + "/p_1_receipt.png";
    // Returns the status alone. The bytes are not a real image; the tests here are about the path
    // and the caller.
    const auto upload = [&](const QString &path, const QByteArray &token) {
        return api("POST", "/storage/v1/object/finance-proofs/" + path, "png-bytes", token,
                   {{"Content-Type", "image/png"}})
            .status;
    };
    EXPECT_EQ(upload(mine, f.t.member.token), 200);
    // Each path breaks the rule in one place: another member's folder, another association's
    // folder, and a folder level too deep. The last upload has no session at all.
    EXPECT_NE(upload(f.t.associationId + "/" + f.second.id + "/x.png", f.t.member.token), 200);
    EXPECT_NE(upload(other.associationId + "/" + f.t.member.id + "/x.png", f.t.member.token), 200);
    EXPECT_NE(upload(f.t.associationId + "/" + f.t.member.id + "/deeper/x.png", f.t.member.token),
              200);
    EXPECT_NE(upload(f.t.associationId + "/x.png", {}), 200);

    // Asks for a signed address to the file uploaded above, which serves as the test of who may
    // read it.
    const auto sign = [&](const QByteArray &token) {
        return api("POST", "/storage/v1/object/sign/finance-proofs/" + mine, R"({"expiresIn":300})",
                   token)
            .status;
    };
    EXPECT_EQ(sign(f.t.member.token), 200);
    EXPECT_EQ(sign(f.t.treasurer.token), 200);
    EXPECT_EQ(sign(f.t.admin.token), 200);
    // The secretary sees the proof's row in the table but does not get the file, so the rights to
    // the two must be kept apart when either is changed.
    EXPECT_NE(sign(f.t.secretary.token), 200);
    EXPECT_NE(sign(f.second.token), 200);
    EXPECT_NE(sign(other.treasurer.token), 200);
    EXPECT_NE(sign({}), 200);
}

TEST(FinanceRights, ChangesReachOnlyThoseWhoMayReadTheRow) {
    const Finance f;
    const TestTenant other = createTenant();
    RealtimeFixture fx;
    struct Who {
        const char *name;
        QByteArray token;
    };
    const QList<Who> who{{"member", f.t.member.token},
                         {"secretary", f.t.secretary.token},
                         {"second", f.second.token},
                         {"outsider", other.treasurer.token},
                         {"anonymous", {}}};
    // Per table, a row written by the superuser and who of the above hears of it.
    struct Change {
        const char *table;
        QByteArray insert;
        const char *hears;
    };
    const QByteArray a = f.t.associationId.toUtf8(), m = f.t.member.id.toUtf8();
    // The values are joined into the text because these statements are kept as whole strings and
    // run without parameters. The ids come from the fixture. The three tables stand for three
    // circles of readers: the member with the staff, the staff alone, and the whole association.
    const QList<Change> changes{
        {"member_payments",
         "insert into public.member_payments (association_id, member_id, invoice_id, "
         "payment_number, status, gross_amount) values ('" +
             a + "', '" + m + "', '" + f.invoice.toUtf8() +
             "', 'x', 'pending_confirmation', 10) returning id",
         "11000"},
        {"finance_ledger_entries",
         "insert into public.finance_ledger_entries (association_id, entry_type, direction, "
         "amount) values ('" +
             a + "', 'income', 'credit', 3) returning id",
         "01000"},
        {"dues_rules",
         "insert into public.dues_rules (association_id, title, amount, start_date) values ('" + a +
             "', 'Levy', 3, now()) returning id",
         "11100"},
    };
    // New sockets for each table, joined before the row is inserted, so that the insert happens
    // while everyone is already listening.
    for (const Change &c : changes) {
        std::vector<std::unique_ptr<TestSocket>> sockets;
        for (const Who &w : who) {
            // The fixture's join frame is for another table, so its binding is replaced. Qt's JSON
            // objects are values, and taking one out gives a copy; each level therefore has to be
            // written back into the one around it, from the inside out.
            QJsonObject frame = fx.join(unique("fin_"), "1", "INSERT", {}, w.token);
            QJsonObject payload = frame["payload"].toObject();
            QJsonObject config = payload["config"].toObject();
            QJsonObject binding = config["postgres_changes"].toArray().at(0).toObject();
            binding["table"] = c.table;
            config["postgres_changes"] = QJsonArray{binding};
            payload["config"] = config;
            frame["payload"] = payload;
            sockets.push_back(std::make_unique<TestSocket>());
            QString error;
            // A listener whose join failed would be silent and look as if the rights worked, so
            // the test stops here.
            ASSERT_GT(joinAndSettle(*sockets.back(), frame, &error), 0)
                << c.table << " " << w.name << error.toStdString();
        }
        const QString id = sqlValue(c.insert);
        for (size_t i = 0; i < sockets.size(); ++i) {
            const bool expected = c.hears[i] == '1';
            // Set once the inserted row's id has been seen. Other inserts on the same table may
            // come through the socket as well and must not count.
            bool heard = false;
            // An expected change is awaited past others' (10 s at most), then the socket is
            // drained until quiet.
            for (QJsonObject msg =
                     sockets[i]->waitFor("postgres_changes", {}, expected ? 10000 : 600);
                 !msg.isEmpty(); msg = sockets[i]->waitFor("postgres_changes", {},
                                                           expected && !heard ? 10000 : 200))
                heard = heard || msg["payload"]
                                         .toObject()["data"]
                                         .toObject()["record"]
                                         .toObject()["id"]
                                         .toString() == id;
            EXPECT_EQ(heard, expected) << c.table << " for " << who[i].name;
        }
    }
}

TEST(FinanceRights, OutsideInputIsCheckedWhereItEnters) {
    const Finance f;
    const QByteArray manager = f.t.treasurer.token;
    const QJsonObject rule{{"association_id", f.t.associationId},
                           {"title", "Levy"},
                           {"amount", 5},
                           {"start_date", "2031-01-01T09:00:00"}};
    // Takes the object by value, so the valid base stays as it is and every bad row differs from
    // it in exactly one field.
    const auto with = [](QJsonObject o, const char *key, const QJsonValue &v) {
        o[key] = v;
        return o;
    };
    const QJsonObject invoice{{"association_id", f.t.associationId},
                              {"member_id", f.t.member.id},
                              {"title", "Dues"},
                              {"amount", 5}};
    struct Bad {
        const char *name;
        const char *table;
        QJsonObject row;
    };
    // The values sit just past the limits where there is one: 0 days for a cycle, 201 characters
    // for a title. The NUL is put in as a QChar, because a C string literal would end at it.
    const QList<Bad> bad{
        {"a day count that is not an integer", "dues_rules", with(rule, "due_day", 4.5)},
        {"a cycle of no days", "dues_rules", with(rule, "custom_cycle_days", 0)},
        {"a negative amount", "dues_rules", with(rule, "amount", -5)},
        {"an overlong title", "dues_rules", with(rule, "title", QString(201, 'x'))},
        {"a NUL byte", "dues_rules", with(rule, "title", QString("Le") + QChar(0) + "vy")},
        {"an unknown status", "member_invoices", with(invoice, "status", "forgiven")},
        {"an unknown kind", "member_invoices", with(invoice, "invoice_kind", "gift")},
        {"a member of another association", "member_invoices",
         with(invoice, "member_id", createTenant().member.id)},
        {"an amount that is text", "member_invoices", with(invoice, "amount", "lots")},
    };
    // The caller is a manager of the association, so the refusal has to come from the value and
    // not from missing rights.
    for (const Bad &b : bad)
        EXPECT_LT(wrote("POST", "/rest/v1/" + QString(b.table), b.row, manager), 0) << b.name;
    // The unchanged rule goes through, which shows that the rules refused above failed because of
    // the field that was altered.
    EXPECT_EQ(wrote("POST", "/rest/v1/dues_rules", rule, manager), 1);
}

TEST(FinanceRights, DecidedPaymentsPaidInvoicesAndApprovedProofsStayAsDecided) {
    const Finance f;
    const QByteArray manager = f.t.treasurer.token;
    const QString pay = "/rest/v1/member_payments?id=eq.";
    const QString inv = "/rest/v1/member_invoices?id=eq.";
    const QString rejected =
        sqlValue("insert into public.member_payments (association_id, member_id, invoice_id, "
                 "payment_number, status, gross_amount) values ($1::uuid, $2::uuid, $3::uuid, 'x', "
                 "'rejected', 10) returning id",
                 {f.t.associationId.toUtf8(), f.t.member.id.toUtf8(), f.invoice.toUtf8()});
    // Takes the whole row as JSON, without updated_at, so that a change in any other column is
    // noticed and not only in the one the edit names.
    const QString snapshotSql = "select to_jsonb(x) - 'updated_at' from public.%1 x where id = $1";
    auto snapshot = [&](const char *table, const QString &id) {
        return sqlValue(QString(snapshotSql).arg(table).toUtf8(), {id.toUtf8()});
    };
    // One attempted change: the row, the columns to write and the caller, with a description for
    // the failure message.
    struct Edit {
        const char *what;
        const char *table;
        QString id;
        QJsonObject patch;
        QByteArray token;
    };
    // The edits touch rows that have been settled, except for the last two, which use the pending
    // payment. There the amount may not be altered together with the approval, and the fee may not
    // be set at all, because both would change what is being decided.
    const Edit edits[] = {
        {"an approved payment's amount",
         "member_payments",
         f.approved,
         {{"gross_amount", 1}},
         manager},
        {"an approved payment's fee",
         "member_payments",
         f.approved,
         {{"platform_fee", 5}},
         manager},
        {"an approved payment's provider",
         "member_payments",
         f.approved,
         {{"gateway_provider", "stripe"}, {"external_reference", "pi_forged"}},
         manager},
        {"an approved payment's net amount",
         "member_payments",
         f.approved,
         {{"net_amount_to_association", 99}},
         f.t.admin.token},
        {"an approved payment's note, by its member",
         "member_payments",
         f.approved,
         {{"payer_note", "changed"}},
         f.t.member.token},
        {"a rejected payment's amount",
         "member_payments",
         rejected,
         {{"gross_amount", 1}},
         manager},
        {"a paid invoice back to unpaid",
         "member_invoices",
         f.paidInvoice,
         {{"status", "unpaid"}, {"amount", 99}},
         manager},
        {"a paid invoice's amount",
         "member_invoices",
         f.paidInvoice,
         {{"amount", 1}},
         f.t.admin.token},
        {"a paid invoice cancelled",
         "member_invoices",
         f.paidInvoice,
         {{"status", "cancelled"}},
         manager},
        {"a pending payment's amount at its approval",
         "member_payments",
         f.payment,
         {{"status", "approved"}, {"gross_amount", 1}},
         manager},
        {"a pending payment's fee", "member_payments", f.payment, {{"platform_fee", 9}}, manager},
    };
    for (const Edit &e : edits) {
        const QString before = snapshot(e.table, e.id);
        const QString target = (QString(e.table) == "member_payments" ? pay : inv) + e.id;
        // Requires a real refusal and not just an update of no rows, so that the caller learns the
        // edit did not happen. The snapshot then checks that no part of it was stored.
        EXPECT_LT(wrote("PATCH", target, e.patch, e.token), 0) << e.what;
        EXPECT_EQ(snapshot(e.table, e.id), before) << e.what << ": nothing changed";
    }
    // The same decision or settlement again changes nothing and is not an error (a retried
    // approval); the decision's time and reviewer are the server's.
    const QString decided = snapshot("member_payments", f.approved);
    // One row comes back, so the repeated approval is accepted, but the time from 2001 that
    // travels with it is ignored: the snapshot afterwards equals the one taken before.
    EXPECT_EQ(wrote("PATCH", pay + f.approved,
                    {{"status", "approved"}, {"approved_at", "2001-01-01T00:00:00Z"}}, manager),
              1);
    EXPECT_EQ(snapshot("member_payments", f.approved), decided);
    EXPECT_EQ(wrote("PATCH", inv + f.paidInvoice, {{"status", "paid"}}, manager), 1);
    // This works only because the two refused edits above have left the payment pending. The body
    // claims an approval in 2001 by the admin, while the treasurer is the one calling.
    EXPECT_EQ(wrote("PATCH", pay + f.payment,
                    {{"status", "approved"},
                     {"approved_at", "2001-01-01T00:00:00Z"},
                     {"reviewer_id", f.t.admin.id}},
                    manager),
              1);
    // The stored time is less than a minute old and the reviewer is the treasurer whose token was
    // used, not the admin named in the body.
    EXPECT_EQ(sqlValue("select (approved_at > now() - interval '1 minute')::text || ' ' || "
                       "reviewer_id from public.member_payments where id = $1",
                       {f.payment.toUtf8()}),
              "true " + f.t.treasurer.id);
    // The proof of a decided payment takes its review, never another file.
    EXPECT_EQ(wrote("PATCH", "/rest/v1/payment_proofs?id=eq." + f.proof,
                    {{"status", "approved"}, {"reviewer_id", f.t.treasurer.id}}, manager),
              1);
    // The payment is approved by now, so its proof must go on pointing to the file that was
    // reviewed.
    EXPECT_LT(wrote("PATCH", "/rest/v1/payment_proofs?id=eq." + f.proof,
                    {{"storage_path", "elsewhere"}}, manager),
              0);
}

TEST(FinanceRights, AProofFileIsWrittenOnlyWhileItsPaymentWaitsForConfirmation) {
    const Finance f;
    const QString folder = f.t.associationId + "/" + f.t.member.id + "/";
    // The x-upsert header asks the storage to replace an existing file. Without it a second upload
    // to the same path would fail simply because the file exists, and would say nothing about the
    // payment's state.
    const auto upload = [&](const QString &path, const QByteArray &bytes) {
        return api("POST", "/storage/v1/object/finance-proofs/" + path, bytes, f.t.member.token,
                   {{"Content-Type", "image/png"}, {"x-upsert", "true"}})
            .status;
    };
    // Reads the content as the treasurer, so that the checks see the bytes a reviewing manager
    // would get.
    const auto download = [&](const QString &path) {
        return api("GET", "/storage/v1/object/authenticated/finance-proofs/" + path, {},
                   f.t.treasurer.token)
            .body;
    };
    const QString path = folder + f.payment + "_1_receipt.png";
    ASSERT_EQ(upload(path, "first"), 200);
    // Points the fixture's pending proof at this path, which connects the file to the payment
    // whose status is changed below.
    adminSql("update public.payment_proofs set storage_path = $2 where id = $1",
             {f.proof.toUtf8(), path.toUtf8()});
    EXPECT_EQ(upload(path, "second"), 200) << "pending: the member may still replace it";
    // The status is set directly as the superuser, so nothing but the payment's state differs
    // between this upload and the previous one.
    adminSql("update public.member_payments set status = 'approved' where id = $1",
             {f.payment.toUtf8()});
    EXPECT_NE(upload(path, "forged"), 200) << "approved: the file stays";
    // The content still reads "second", so the refused upload has not replaced the file before
    // failing.
    EXPECT_EQ(download(path), "second");
    // Goes straight from approved to rejected, a step that is refused to managers over REST; the
    // superuser's statement is used to reach the other decided state with the same file.
    adminSql("update public.member_payments set status = 'rejected' where id = $1",
             {f.payment.toUtf8()});
    EXPECT_NE(upload(path, "forged"), 200) << "rejected: the file stays";
    EXPECT_EQ(download(path), "second");
    // A path that no proof row refers to is still open, so a member whose payment was rejected can
    // upload a file for a new attempt.
    EXPECT_EQ(upload(folder + "new_receipt.png", "fresh"), 200) << "a new proof's file";
}

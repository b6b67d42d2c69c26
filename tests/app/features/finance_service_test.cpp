// FinanceService on the shared backend: the caller and settings, dues rules with their
// targeting and first invoices, campaigns and their shares, proofs and decisions, the readers'
// limits and the export's file.
#include "app/core/shell_session_fixture.h"

#include "core/backend/backend_exception.h"
#include "core/platform/recording_file_opener.h"
#include "core/platform/scripted_file_dialogs.h"
#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "features/finance/services/finance_service.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::finance;
using namespace kelmar::test;

namespace {

// Runs one statement with the admin connection and returns the result's single value. The tests
// use it for writes as well as reads, ignoring the value when they need none. A failed statement
// is recorded with its error and SQL text, but EXPECT does not stop the test, so the caller goes
// on with whatever value() gives.
QString sqlValue(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString() << "\n" << sql.constData();
    return r.value();
}

// Collects the first column of the result, one entry per row, in the order the database returns
// them. SQL promises no order by itself, so a query whose rows differ needs its own "order by"
// before its list can be compared with a fixed one.
QStringList sqlColumn(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    QStringList out;
    for (const QStringList &row : r.rows)
        out << row.value(0);
    return out;
}

// A signed-in session of one tenant user with its own finance service.
struct Finance {
    // The session comes first because the three services below take a pointer to its client.
    // Members are built in declaration order and destroyed in reverse, so the client exists before
    // the services and outlives them.
    ShellSession session;
    NotificationService notifications{&session.client()};
    ActivityLogService activity{&session.client()};
    FinanceService service{&session.client(), &notifications, &activity};

    // Signing in happens in the constructor's body, after the services are built, so they start
    // out on a client that has no user yet.
    explicit Finance(const TestMember &user) { session.signIn(user); }
};

// Reduces a call to a string that can be compared: "done" on success, or the message of a
// FinanceException. The task's result is dropped. Exceptions of other kinds pass through, so a
// refusal that arrives as a BackendException has to be caught by the test itself.
template<typename T> std::string failure(QCoro::Task<T> task) {
    try {
        await(std::move(task));
        return "done";
    } catch (const FinanceException &e) {
        return e.message().toStdString();
    }
}

// A valid rule that tests change field by field. Amounts are in hundredths, so 2500 is stored as
// 25.00 and the late fee of 1000 as 10.00. The blanks around the title are deliberate, since the
// stored title is expected without them. The start date in the past lets creation issue the first
// invoices at once.
DuesRuleInput monthly(qint64 amount = 2500) {
    DuesRuleInput in;
    in.title = QStringLiteral("  Monthly dues ");
    in.amount = amount;
    in.startDate = QDateTime::currentDateTime().addDays(-3);
    in.gracePeriodDays = 5;
    in.lateFeeAmount = 1000;
    return in;
}

// Writes the invoice straight into the table, so no service rule or notification is involved. The
// amount is decimal text in whole currency units: "20" here is read back through the service as
// 2000. Being due in ten days, the invoice stays unpaid when the automation runs, until a test
// moves the date with pastDue.
QString invoiceFor(const TestTenant &t, const QString &member, const char *amount = "100") {
    return sqlValue("insert into public.member_invoices (association_id, member_id, title, amount, "
                    "status, due_date) values ($1::uuid, $2::uuid, 'June dues', $3::numeric, "
                    "'unpaid', now() + interval '10 days') returning id",
                    {t.associationId.toUtf8(), member.toUtf8(), amount});
}

QString invoiceStatus(const QString &invoice) {
    return sqlValue("select status from public.member_invoices where id = $1::uuid",
                    {invoice.toUtf8()});
}

// Three days past due and, when `status` is given, set to it.
void pastDue(const QString &invoice, const char *status = nullptr) {
    // Without a status the second parameter is a null QByteArray, and coalesce then keeps the
    // status the row already has. The test of the automation's interval relies on this to leave
    // its invoice unpaid.
    sqlValue("update public.member_invoices set due_date = now() - interval '3 days', "
             "status = coalesce($2, status) where id = $1::uuid returning id",
             {invoice.toUtf8(), status ? QByteArray(status) : QByteArray()});
}

// The budget matters to the campaign tests, because mandatory shares are the budget divided by the
// number of active members. The end date is an ISO date and decides whether the project can still
// take contributions.
QString project(const TestTenant &t, const char *endDate, const char *budget = "1000") {
    return sqlValue("insert into public.projects (association_id, project_name, status, budget, "
                    "end_date) values ($1::uuid, 'New roof', 'planning', $2::numeric, "
                    "$3::date) returning id",
                    {t.associationId.toUtf8(), budget, endDate});
}

} // namespace

// Checks what the service makes of untidy rows: the role is matched without regard to case or
// outer blanks, and a member whose names are blank or null is shown by email.
TEST(FinanceServiceCaller, ContextRolesAndEffectiveSettings) {
    const TestTenant t = createTenant();
    sqlValue("update public.users set role_slug = ' TREASURER ', first_name = ' ', last_name = "
             "null where id = $1::uuid",
             {t.treasurer.id.toUtf8()});
    // The row asks for a waived fee of zero percent, yet the settings read back are 150 basis
    // points and not waived. A stored row therefore can't lower the platform fee: 1.5 percent of
    // 100.00 is the 1.50 that the proofs test finds on its payment.
    sqlValue("insert into public.association_payment_settings (association_id, "
             "platform_fee_waived, platform_fee_percentage) values ($1::uuid, true, 0)",
             {t.associationId.toUtf8()});
    Finance treasurer(t.treasurer);
    const FinanceAccessContext c = await(treasurer.service.getAccessContext());
    EXPECT_TRUE(c.canManageFinance());
    EXPECT_EQ(c.displayName, t.treasurer.email);
    const AssociationPaymentSettingsModel s = await(treasurer.service.fetchPaymentSettings());
    EXPECT_EQ(s.platformFeeBasisPoints, 150);
    EXPECT_FALSE(s.platformFeeWaived);
    EXPECT_FALSE(s.acceptsStripe);
    EXPECT_FALSE(s.acceptsBankTransfer) << "a stored row without the column";

    const std::string managerOnly =
        "Only the association administrator or treasurer can manage this finance workflow.";
    Finance secretary(t.secretary);
    EXPECT_EQ(failure(secretary.service.fetchFinanceDashboard()), managerOnly);
    // The id "x" is not a uuid and names no payment, so getting the role message shows that the
    // caller's role is checked before the id matters.
    EXPECT_EQ(failure(secretary.service.approvePayment("x")), managerOnly);
    // This user is signed in but belongs to no association, which gives a different message from
    // having no session at all.
    Finance lone(createLoneUser());
    EXPECT_EQ(failure(lone.service.getAccessContext()),
              "We could not resolve your association context right now.");
    ShellSession nobody;
    // The service is built here without notification and activity services, which are optional.
    // The missing session is reported before either would be needed.
    EXPECT_EQ(failure(FinanceService(&nobody.client()).getAccessContext()),
              "Your session has expired. Please sign in again to continue.");
}

TEST(FinanceServiceDues, ANewRuleInvoicesAndNotifiesEachActiveMemberOnce) {
    const TestTenant t = createTenant();
    // Created inactive, to show further down that the rule assigns nothing to such a member.
    const TestMember gone = addMember(t.associationId, "member", false);
    Finance treasurer(t.treasurer);
    const QString rule = await(treasurer.service.createDuesRule(monthly()));

    // Folds the role, amount, note and invoice number check of each invoice into one string, so a
    // single comparison covers them all. The number must be INV-, four digits, a dash and at least
    // six digits. Sorting by role slug gives the fixed order of the expected list, which has one
    // row for each of the tenant's four users.
    const QStringList billed = sqlColumn(
        "select u.role_slug || '|' || i.amount || '|' || i.notes || '|' || (i.invoice_number ~ "
        "'^INV-[0-9]{4}-[0-9]{6,}$') from public.member_invoices i join public.users u on u.id = "
        "i.member_id where i.dues_rule_id = $1::uuid order by u.role_slug",
        {rule.toUtf8()});
    EXPECT_EQ(billed, (QStringList{"assoc_admin|25.00|Initial dues invoice|true",
                                   "member|25.00|Initial dues invoice|true",
                                   "secretary|25.00|Initial dues invoice|true",
                                   "treasurer|25.00|Initial dues invoice|true"}));
    // Two notifications reach the member from one new rule, counted over both titles together. The
    // second title is the rule's own, again without the blanks it was entered with.
    EXPECT_EQ(sqlValue("select count(*) from public.notifications where user_id = $1::uuid and "
                       "action_type = 'finance' and title in ('New dues cycle prepared', "
                       "'Monthly dues')",
                       {t.member.id.toUtf8()}),
              "2");
    EXPECT_EQ(sqlValue("select count(*) from public.dues_assignments where member_id = $1::uuid",
                       {gone.id.toUtf8()}),
              "0");
    // The next cycle must lie more than 27 days ahead, just under the shortest month of 28 days,
    // so the check holds in whatever month it runs. The currency was not set in the input, which
    // makes USD the default.
    EXPECT_EQ(sqlValue("select title || '|' || currency || '|' || (next_generation_at > now() + "
                       "interval '27 days') from public.dues_rules where id = $1::uuid",
                       {rule.toUtf8()}),
              "Monthly dues|USD|true");

    // Editing keeps each invoiced member's next cycle: the next run issues nothing new.
    DuesRuleInput edited = monthly(3000);
    edited.title = "Monthly dues 2031";
    // The edit also reaches the invoices already issued: their title and amount change with the
    // rule, from 25.00 to 30.00. The read that follows is there for its side effect, since a
    // manager's read after an own write runs the automation again.
    await(treasurer.service.updateDuesRule(rule, edited));
    await(treasurer.service.fetchInvoices("all"));
    // Grouping by the joined text folds equal rows into one, so a single entry means that all
    // invoices of the rule now agree. It can't show how many there are, which is why the count is
    // checked separately.
    EXPECT_EQ(sqlColumn("select title || '|' || amount from public.member_invoices where "
                        "dues_rule_id = $1::uuid group by 1",
                        {rule.toUtf8()}),
              QStringList{"Monthly dues 2031|30.00"});
    // Still four, one for each active member. A higher number would mean that the edit had reset
    // the next cycle and billed someone twice.
    EXPECT_EQ(sqlValue("select count(*) from public.member_invoices where dues_rule_id = $1::uuid",
                       {rule.toUtf8()}),
              "4");

    EXPECT_EQ(failure(treasurer.service.deleteDuesRule(rule)),
              "This dues rule already has invoice history. Mark it inactive or archive it "
              "instead of deleting it.");
    EXPECT_EQ(failure(treasurer.service.updateDuesRuleStatus(rule, "paused")),
              "That dues status is not supported.");
    // Setting the rule inactive has to carry over to its assignments. Selecting distinct values
    // proves that none of them was left in another state.
    await(treasurer.service.updateDuesRuleStatus(rule, "inactive"));
    EXPECT_EQ(sqlColumn("select distinct status from public.dues_assignments where dues_rule_id = "
                        "$1::uuid",
                        {rule.toUtf8()}),
              QStringList{"inactive"});
    const TestTenant other = createTenant();
    // This treasurer has the right role but in another association. The rule still exists and has
    // invoices, yet the answer is "could not be found" and not the message about invoice history,
    // so nothing about the rule is revealed across associations.
    Finance outsider(other.treasurer);
    EXPECT_EQ(failure(outsider.service.deleteDuesRule(rule)),
              "That dues rule could not be found anymore.");
}

TEST(FinanceServiceDues, TargetingByRolesMembersBothNeitherAndExemptions) {
    const TestTenant t = createTenant();
    const TestMember second = addMember(t.associationId);
    Finance admin(t.admin);
    // One row of the targeting table: the rule's input lists and the assignments expected from
    // them. The fields are filled by position, so their order must match the initialisers below.
    struct Case {
        const char *name;
        bool all;
        QStringList roles, members, exemptRoles, exemptMembers;
        QStringList assigned; // role slugs, sorted; the second member shows as "member2"
    };
    // Inclusion is a union: "role and members" reaches the secretary by role and the other two by
    // id. Exemptions are applied after it and win, so the treasurer, selected and exempt in the
    // same rule, drops out. The exempt role is written "Secretary" to show that case doesn't
    // matter. With both lists empty the rule reaches everyone, even though it is not marked as
    // applying to all.
    const QList<Case> cases{
        {"everyone",
         true,
         {},
         {},
         {},
         {},
         {"assoc_admin", "member", "member2", "secretary", "treasurer"}},
        {"exempt role and member",
         true,
         {},
         {},
         {"Secretary"},
         {second.id},
         {"assoc_admin", "member", "treasurer"}},
        // A member is reached by either list, and an empty list reaches everyone.
        {"a role only",
         false,
         {"treasurer"},
         {},
         {},
         {},
         {"assoc_admin", "member", "member2", "secretary", "treasurer"}},
        {"role and members",
         false,
         {"secretary"},
         {t.member.id, t.treasurer.id},
         {},
         {},
         {"member", "secretary", "treasurer"}},
        {"restricted with an exemption",
         false,
         {"secretary"},
         {t.member.id, t.treasurer.id},
         {},
         {t.treasurer.id},
         {"member", "secretary"}},
        {"neither",
         false,
         {},
         {},
         {},
         {},
         {"assoc_admin", "member", "member2", "secretary", "treasurer"}},
    };
    for (const Case &c : cases) {
        DuesRuleInput in = monthly();
        // With automatic invoices off, creating the rule makes assignments alone. That keeps each
        // case to the targeting and gives the count of zero invoices below its meaning.
        in.autoGenerateInvoices = false;
        in.appliesToAll = c.all;
        in.applicableRoles = c.roles;
        in.selectedMemberIds = c.members;
        in.exemptRoles = c.exemptRoles;
        in.exemptMemberIds = c.exemptMembers;
        const QString rule = await(admin.service.createDuesRule(in));
        // The second member has the same role slug as the first, so the query gives them a label
        // of their own. Filtering by rule matters because all cases share one tenant, whose
        // earlier rules and assignments stay in place.
        EXPECT_EQ(sqlColumn("select case when a.member_id = $2::uuid then 'member2' else "
                            "u.role_slug end from public.dues_assignments a join public.users u "
                            "on u.id = a.member_id where a.dues_rule_id = $1::uuid order by 1",
                            {rule.toUtf8(), second.id.toUtf8()}),
                  c.assigned)
            << c.name;
        EXPECT_EQ(sqlValue("select count(*) from public.member_invoices where dues_rule_id = "
                           "$1::uuid",
                           {rule.toUtf8()}),
                  "0");
    }
}

TEST(FinanceServiceCampaigns, SharesSyncMemberRequestsAndProjectDates) {
    const TestTenant t = createTenant();
    // Leaves three active members: the administrator, the member and the treasurer. The shares
    // below are worked out from that number.
    sqlValue("update public.users set is_active = false where id = $1::uuid",
             {t.secretary.id.toUtf8()});
    // The two end dates sit on either side of the limit. A project ending today still takes
    // contributions, while one that ended yesterday is left out of the eligible list and refused
    // on creation.
    const QString today = project(t, QDate::currentDate().toString(Qt::ISODate).toUtf8());
    const QString ended =
        project(t, QDate::currentDate().addDays(-1).toString(Qt::ISODate).toUtf8());
    Finance treasurer(t.treasurer);

    QStringList eligible;
    for (const AssociationProjectModel &p :
         await(treasurer.service.fetchEligibleContributionProjects()))
        eligible << p.id;
    EXPECT_EQ(eligible, QStringList{today});
    EXPECT_EQ(failure(treasurer.service.createContributionCampaign(ended, true, false, true, true)),
              "This project has already passed its end date and can no longer be opened for "
              "contributions.");

    // The first two flags make contributions mandatory and not voluntary. The update further down
    // swaps them, which is what withdraws the shares.
    const QString campaign =
        await(treasurer.service.createContributionCampaign(today, true, false, true, true));
    const QByteArray byCampaign = campaign.toUtf8();
    // The budget of 1000 divided among three active members gives 333.33 each. The shares are
    // rounded to cents and add up to 999.99, with no share taking up the missing cent.
    EXPECT_EQ(sqlColumn("select amount || '|' || status from public.member_invoices where "
                        "contribution_campaign_id = $1::uuid and notes = 'Mandatory project "
                        "contribution invoice'",
                        {byCampaign}),
              (QStringList{"333.33|unpaid", "333.33|unpaid", "333.33|unpaid"}));

    // A member asking to pay something else gets their share back.
    Finance member(t.member);
    // The request for 50.00 returns the existing share of 333.33, recognisable by its mandatory
    // note. The list read after the update holds three invoices, so no fourth was created here.
    const FinanceInvoiceModel own =
        await(member.service.createContributionInvoiceForMember(campaign, 5000));
    EXPECT_EQ(own.amount, 33333);
    EXPECT_EQ(own.notes, "Mandatory project contribution invoice");

    // The admin's share awaits review; made voluntary only, the open shares are withdrawn.
    sqlValue("update public.member_invoices set status = 'pending_confirmation' where "
             "contribution_campaign_id = $1::uuid and member_id = $2::uuid",
             {byCampaign, t.admin.id.toUtf8()});
    // Only the first two flags differ from the creation call. Shares still unpaid are cancelled
    // with a note giving the reason, but the administrator's, which is waiting for a decision,
    // keeps both its status and its note.
    await(treasurer.service.updateContributionCampaign(campaign, today, false, true, true, true));
    EXPECT_EQ(sqlColumn("select status || '|' || coalesce(notes, '') from public.member_invoices "
                        "where contribution_campaign_id = $1::uuid order by status",
                        {byCampaign}),
              (QStringList{"cancelled|Mandatory contribution requirement was removed.",
                           "cancelled|Mandatory contribution requirement was removed.",
                           "pending_confirmation|Mandatory project contribution invoice"}));
    // The same call as before now gives a new invoice with the requested amount and the plain
    // contribution note, because the campaign is voluntary and the member's mandatory share has
    // been cancelled.
    const FinanceInvoiceModel extra =
        await(member.service.createContributionInvoiceForMember(campaign, 5000));
    EXPECT_EQ(extra.amount, 5000);
    EXPECT_EQ(extra.notes, "Project contribution invoice");
    // Zero is refused only now that the member chooses the amount. While the share was mandatory,
    // the requested amount was replaced.
    EXPECT_EQ(failure(member.service.createContributionInvoiceForMember(campaign, 0)),
              "Enter a valid contribution amount before continuing.");
    // Invoices count as finance records even when cancelled, so the campaign can't be deleted. Its
    // status can still change, which the next call does.
    EXPECT_EQ(failure(treasurer.service.deleteContributionCampaign(campaign)),
              "This contribution already has finance records. Cancel it instead of deleting it "
              "so your audit trail stays intact.");
    // Once completed, the campaign refuses the very request it accepted a moment ago.
    await(treasurer.service.updateContributionCampaignStatus(campaign, "completed"));
    EXPECT_EQ(failure(member.service.createContributionInvoiceForMember(campaign, 5000)),
              "This contribution campaign is no longer accepting payments.");

    const QList<ContributionCampaignModel> listed =
        await(treasurer.service.fetchContributionCampaigns());
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].projectName, "New roof");
    // An invoice waiting for confirmation does not count as progress without an approved payment.
    EXPECT_EQ(listed[0].progressAmount, 0);

    // Progress counts approved payments against the campaign's invoices only.
    for (const char *status : {"approved", "pending_confirmation"})
        sqlValue("insert into public.member_payments (association_id, member_id, invoice_id, "
                 "payment_number, status, gross_amount) select association_id, member_id, id, "
                 "'CAMP-' || gen_random_uuid(), $2, 40 from public.member_invoices where "
                 "contribution_campaign_id = $1::uuid and status = 'pending_confirmation' "
                 "returning id",
                 {byCampaign, QByteArray(status)});
    const QList<ContributionCampaignModel> paid =
        await(treasurer.service.fetchContributionCampaigns());
    ASSERT_EQ(paid.size(), 1);
    // The loop attached two payments of 40 to the one share still pending, one approved and one
    // waiting. Progress is 4000, the approved 40.00; counting both would give 8000.
    EXPECT_EQ(paid[0].progressAmount, 4000);
}

TEST(FinanceServiceProofs, SubmitReuseRefuseApproveOnceAndReject) {
    const TestTenant t = createTenant();
    const QString invoice = invoiceFor(t, t.member.id);
    const QString theirs = invoiceFor(t, t.secretary.id);
    Finance member(t.member);
    // Another member's invoice in the same association is reported as missing, not as forbidden,
    // so the answer does not confirm that it exists.
    EXPECT_EQ(failure(member.service.submitManualPaymentProof(theirs, "x", "a.png", "image/png",
                                                              100, "cash", "")),
              "We could not find that invoice anymore.");

    // The file name holds brackets and a hash, and the note has outer blanks, so this one call
    // also covers how both are tidied. The amount of 10000 matches the invoice's 100.00.
    await(member.service.submitManualPaymentProof(invoice, "png-bytes", "receipt [june] #2.png",
                                                  "image/png", 10000, "bank_transfer", " Sent "));
    const QString payment = sqlValue(
        "select id from public.member_payments where invoice_id = $1::uuid", {invoice.toUtf8()});
    // The fee is 1.5 percent of the gross: 100.00 gives 1.50, and 98.50 is left for the
    // association. Both are already set on the payment at submission, before anyone approves it.
    EXPECT_EQ(sqlValue("select platform_fee || '|' || net_amount_to_association || '|' || "
                       "payer_note || '|' || status from public.member_payments where id = "
                       "$1::uuid",
                       {payment.toUtf8()}),
              "1.50|98.50|Sent|pending_confirmation");
    // The proof keeps the name as the member gave it, while the storage path drops the brackets
    // and the hash. The path runs association, member, then payment id, and the wildcard covers
    // whatever stands between that id and the cleaned name. The size of 9 is the length of
    // "png-bytes".
    EXPECT_EQ(
        sqlValue("select file_name || '|' || (storage_path like $2 || '%_receipt june 2.png')"
                 " || '|' || file_size from public.payment_proofs where payment_id = $1::uuid",
                 {payment.toUtf8(),
                  (t.associationId + "/" + t.member.id + "/" + payment + "_").toUtf8()}),
        "receipt [june] #2.png|true|9");
    EXPECT_EQ(sqlValue("select status || '|' || payment_method from public.member_invoices where "
                       "id = $1::uuid",
                       {invoice.toUtf8()}),
              "pending_confirmation|bank_transfer");
    // Both people who can decide on the payment, the administrator and the treasurer, are to be
    // told, which makes two notifications.
    EXPECT_EQ(sqlValue("select count(*) from public.notifications where action_url = "
                       "'/finance/approvals' and user_id in ($1::uuid, $2::uuid)",
                       {t.admin.id.toUtf8(), t.treasurer.id.toUtf8()}),
              "2");
    // The pending payment already has its proof, so a second submission is refused. The case near
    // the end of this test, where the payment has none, is accepted.
    EXPECT_EQ(failure(member.service.submitManualPaymentProof(invoice, "x", "b.png", "image/png",
                                                              10000, "cash", "")),
              "A payment confirmation is already pending for this invoice.");

    Finance treasurer(t.treasurer);
    const QList<FinancePaymentModel> pending = await(treasurer.service.fetchPendingApprovals());
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending[0].id, payment);
    const std::optional<PaymentProofPreview> preview =
        await(treasurer.service.fetchLatestProofPreview(payment));
    // The assertion has to come before the access below, since the preview is an optional that
    // would be empty for a payment without a proof.
    ASSERT_TRUE(preview.has_value());
    EXPECT_TRUE(preview->url.contains("finance-proofs"));

    // Approved twice on purpose. The second call must neither throw nor repeat any effect, as when
    // a manager presses the button again.
    await(treasurer.service.approvePayment(payment));
    await(treasurer.service.approvePayment(payment));
    // Gathers all effects of the approval in one string: one receipt, one platform fee, three
    // ledger entries and a paid invoice. The ledger splits the gross, 98.50 + 1.50 = 100.00.
    // Entries are sorted by type inside string_agg, and a second booking would show up as repeated
    // entries.
    EXPECT_EQ(sqlValue("select (select count(*) from public.payment_receipts where payment_id = "
                       "$1::uuid) || '|' || (select count(*) from public.association_platform_fees "
                       "where payment_id = $1::uuid) || '|' || (select string_agg(entry_type || "
                       "':' || amount, ',' order by entry_type) from public.finance_ledger_entries "
                       "where payment_id = $1::uuid) || '|' || (select status from "
                       "public.member_invoices where id = $2::uuid)",
                       {payment.toUtf8(), invoice.toUtf8()}),
              "1|1|income:100.00,net_income:98.50,platform_fee:1.50|paid");
    const QList<FinanceReceiptModel> receipts =
        await(member.service.fetchMemberFinanceDashboard()).receipts;
    ASSERT_EQ(receipts.size(), 1);
    EXPECT_TRUE(receipts[0].receiptNumber.startsWith("RCP-"));

    // A pending payment without a proof is reused; a rejection sends the invoice back.
    const QString second = invoiceFor(t, t.member.id, "40");
    // Sets up by hand a payment that is waiting but has no proof, the state a submission leaves
    // when it stops after creating the payment.
    sqlValue("insert into public.member_payments (association_id, member_id, invoice_id, "
             "payment_number, status, gross_amount) values ($1::uuid, $2::uuid, $3::uuid, 'x', "
             "'pending_confirmation', 40)",
             {t.associationId.toUtf8(), t.member.id.toUtf8(), second.toUtf8()});
    await(member.service.submitManualPaymentProof(second, "pdf", "r.pdf", "application/pdf", 4000,
                                                  "cash", ""));
    // Joins all payment ids of the invoice with commas. A comma would mean a second payment was
    // created; without one, the string is the single id that the calls below use.
    const QString reused =
        sqlValue("select string_agg(id::text, ',') from public.member_payments where invoice_id = "
                 "$1::uuid",
                 {second.toUtf8()});
    EXPECT_FALSE(reused.contains(',')) << "one payment";
    // A reason made of blanks counts as empty. The refusal leaves the payment pending, so it can
    // still be rejected properly in the next call.
    EXPECT_EQ(failure(treasurer.service.rejectPayment(reused, "   ")),
              "Please provide a clear reason before rejecting payment.");
    await(treasurer.service.rejectPayment(reused, " Blurry scan "));
    // One rejection changes three rows: the invoice and the proof become rejected, and the payment
    // takes the trimmed reason. Joining them also proves that there is one payment and one proof,
    // since the submission's proof was attached to the existing payment.
    EXPECT_EQ(sqlValue("select i.status || '|' || p.rejection_reason || '|' || pr.status from "
                       "public.member_invoices i join public.member_payments p on p.invoice_id = "
                       "i.id join public.payment_proofs pr on pr.payment_id = p.id where i.id = "
                       "$1::uuid",
                       {second.toUtf8()}),
              "rejected|Blurry scan|rejected");
    // This refusal comes as a BackendException, which failure() does not catch, so the exception
    // itself is tested here.
    EXPECT_THROW(await(treasurer.service.approvePayment(reused)), core::BackendException)
        << "a rejected payment is not approvable";
}

// A submission that fails after any of its steps leaves the invoice as it was, and the next
// press finishes it: one payment, one proof, one file, the invoice waiting and the managers told
// once.
TEST(FinanceServiceProofs, APressAfterAFailurePartWayFinishesTheSubmission) {
    // Each case names a table and a condition on the new row, under which a trigger refuses the
    // write. The conditions name the association, so the shared tables go on working for other
    // tenants. The third one also needs the pending status, otherwise it would block every other
    // change to the tenant's invoices too.
    const struct {
        const char *step, *table, *when;
    } cases[] = {
        {"the file", "storage.objects", "tg_op = 'INSERT' and new.name like $1 || '/%'"},
        {"the proof", "public.payment_proofs", "new.association_id::text = $1"},
        {"the invoice state", "public.member_invoices",
         "new.association_id::text = $1 and new.status = 'pending_confirmation'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        const TestTenant t = createTenant();
        const QString invoice = invoiceFor(t, t.member.id);
        // The name is used without quotes for both the function and the trigger, and SQL does not
        // allow a dash in such a name. Making it unique keeps runs on the shared backend from
        // colliding.
        const QByteArray name = unique("refuse").replace('-', '_').toUtf8();
        // The association id is put into the text because a trigger's body can't take the
        // statement's parameters. The invoice is created before the trigger, so its own insert is
        // not affected.
        const QByteArray when =
            QByteArray(c.when).replace("$1", "'" + t.associationId.toUtf8() + "'");
        // A fatal check, because without the function and its trigger the first submission would
        // succeed and the case would test nothing. The raised exception makes the database refuse
        // the whole statement that touched the table.
        ASSERT_TRUE(adminSql("create function public." + name +
                             "() returns trigger language plpgsql as $$ begin if " + when +
                             " then raise exception 'refused'; end if; return new; end $$")
                        .ok);
        ASSERT_TRUE(adminSql("create trigger " + name + " before insert or update on " + c.table +
                             " for each row execute function public." + name + "()")
                        .ok);
        Finance member(t.member);
        // Repeats exactly the same submission each time and tells three outcomes apart: success, a
        // FinanceException's message from failure(), and a refusal by the backend, which is caught
        // here.
        const auto submit = [&]() -> std::string {
            try {
                return failure(member.service.submitManualPaymentProof(
                    invoice, "png-bytes", "receipt.png", "image/png", 10000, "cash", ""));
            } catch (const core::BackendException &) {
                return "refused by the backend";
            }
        };
        EXPECT_EQ(submit(), "refused by the backend");
        // The trigger is dropped before the function because it depends on it. Both must be gone
        // before the next submission, or that would be refused as well.
        adminSql("drop trigger " + name + " on " + c.table + "; drop function public." + name +
                 "()");
        EXPECT_EQ(invoiceStatus(invoice), "unpaid");
        EXPECT_EQ(submit(), "done");
        // Counts payments, proofs and stored files over both attempts. Depending on the case, the
        // first attempt got as far as the payment, the file or the proof, so a 2 would mean that
        // the second added its own instead of finishing what was there. Files are found by the
        // association id that starts their path.
        EXPECT_EQ(sqlValue("select (select count(*) from public.member_payments where invoice_id = "
                           "$1::uuid) || '|' || (select count(*) from public.payment_proofs where "
                           "invoice_id = $1::uuid) || '|' || (select count(*) from "
                           "storage.objects where bucket_id = 'finance-proofs' and name like $2 "
                           "|| '/%') || '|' || (select status from public.member_invoices where "
                           "id = $1::uuid)",
                           {invoice.toUtf8(), t.associationId.toUtf8()}),
                  "1|1|1|pending_confirmation");
        // Two for both attempts together, one for each of the two managers. The failed attempt
        // must therefore not have added notifications of its own.
        EXPECT_EQ(sqlValue("select count(*) from public.notifications where action_url = "
                           "'/finance/approvals' and association_id = $1::uuid",
                           {t.associationId.toUtf8()}),
                  "2");
        EXPECT_EQ(submit(), "A payment confirmation is already pending for this invoice.");
    }
}

TEST(FinanceServiceReads, MembersSeeTheirOwnAndManagersTheWholeAssociation) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    invoiceFor(t, t.member.id, "20");
    invoiceFor(t, t.secretary.id, "30");
    // Cancelled next, this invoice separates listing from owing: it appears in the manager's full
    // list but not in the outstanding sum.
    const QString cancelled = invoiceFor(t, t.admin.id, "50");
    sqlValue("update public.member_invoices set status = 'cancelled' where id = $1::uuid",
             {cancelled.toUtf8()});
    invoiceFor(other, other.member.id, "70");

    Finance member(t.member);
    const QList<FinanceInvoiceModel> own = await(member.service.fetchInvoices("all"));
    // Of the four invoices in two associations, one is the member's own. The size is asserted
    // first because the next line reads the first element.
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own[0].amount, 2000);
    const MemberFinanceDashboardData mine = await(member.service.fetchMemberFinanceDashboard());
    EXPECT_EQ(mine.outstandingTotal, 2000);
    EXPECT_EQ(mine.outstandingInvoices.size(), 1);

    Finance treasurer(t.treasurer);
    // Three, with the cancelled invoice included, since the "all" filter does not leave it out.
    // The other association's invoice for 70 is missing.
    EXPECT_EQ(await(treasurer.service.fetchInvoices("all")).size(), 3);
    const FinanceDashboardData d = await(treasurer.service.fetchFinanceDashboard());
    // 20.00 + 30.00 gives 5000; the cancelled 50.00 would have doubled it.
    EXPECT_EQ(d.outstanding, 5000) << "cancelled invoices are not owed";
    // Nothing has been paid, so the rate is zero and the text is the one for poor collection.
    EXPECT_EQ(d.collectionRate, 0.0);
    EXPECT_EQ(d.healthText, "Collection health needs attention. Review overdue members and "
                            "pending confirmations quickly.");
}

// Each figure of the manager's dashboard by one definition: outstanding is what is still owed
// (a rejected proof's invoice included), what awaits confirmation is its own figure with every
// waiting payment listed, the leading contributor and the platform fees of this month are this
// month's approved payments', and the fees of all time those of every approved payment.
TEST(FinanceServiceReads, EachDashboardFigureCountsWhatItsLabelSays) {
    const TestTenant t = createTenant();
    const QByteArray a = t.associationId.toUtf8();
    invoiceFor(t, t.member.id, "20");
    // A rejected proof leaves the debt in place, so this 15.00 joins the 20.00 above in the
    // outstanding figure of 3500.
    const QString rejected = invoiceFor(t, t.member.id, "15");
    sqlValue("update public.member_invoices set status = 'rejected' where id = $1::uuid "
             "returning id",
             {rejected.toUtf8()});
    // Builds a payment in any state. An empty invoice or approval time becomes null through
    // nullif, and net is computed as gross minus fee. The submission time is the approval time
    // when there is one, otherwise a day ago.
    const auto payment = [&](const QString &member, const QString &invoice, const char *status,
                             const char *gross, const char *fee, const char *approvedAt) {
        return sqlValue("insert into public.member_payments (association_id, member_id, "
                        "invoice_id, payment_number, status, gross_amount, platform_fee, "
                        "net_amount_to_association, approved_at, submitted_at) values ($1::uuid, "
                        "$2::uuid, nullif($3, '')::uuid, 'x', $4, $5::numeric, $6::numeric, "
                        "$5::numeric - $6::numeric, nullif($7, '')::timestamptz, coalesce("
                        "nullif($7, '')::timestamptz, now() - interval '1 day')) returning id",
                        {a, member.toUtf8(), invoice.toUtf8(), status, gross, fee, approvedAt});
    };
    // Two payments awaiting confirmation, older than five approved ones.
    for (const auto &[who, gross] :
         {std::pair{t.secretary.id, "25"}, std::pair{t.member.id, "12"}}) {
        // Payment and invoice are both put in the waiting state, as a real submission would do.
        // The invoice then counts as awaiting confirmation and no longer as outstanding.
        const QString waiting = invoiceFor(t, who, gross);
        payment(who, waiting, "pending_confirmation", gross, "0", "");
        sqlValue("update public.member_invoices set status = 'pending_confirmation' where id = "
                 "$1::uuid returning id",
                 {waiting.toUtf8()});
    }
    // Three days before the first of this month always falls in the previous month, with room to
    // spare for a difference in time zones. The bytes are kept in a variable because constData()
    // below points into them.
    const QByteArray lastMonth =
        sqlValue("select (date_trunc('month', now()) - interval '3 days')::text").toUtf8();
    // The largest payment of all, but from last month. It must be absent from this month's
    // contributors and fees and still count in the fees of all time.
    payment(t.admin.id, QString(), "approved", "500", "7.5", lastMonth.constData());
    for (int n = 0; n < 4; ++n)
        payment(t.treasurer.id, QString(), "approved", "30", "0.45",
                sqlValue("select (now() - interval '1 minute')::text").toUtf8().constData());

    Finance treasurer(t.treasurer);
    const FinanceDashboardData d = await(treasurer.service.fetchFinanceDashboard());
    EXPECT_EQ(d.outstanding, 3500);
    // The two waiting payments, 25.00 + 12.00, are counted here and not in the outstanding amount.
    EXPECT_EQ(d.awaitingConfirmation, 3700);
    QStringList submitters;
    for (const FinancePaymentModel &p : d.awaitingPayments)
        submitters << p.memberId;
    // Both lists are sorted because the ids are generated and their order says nothing; the check
    // is who is listed, not in which position.
    submitters.sort();
    QStringList expected{t.secretary.id, t.member.id};
    expected.sort();
    EXPECT_EQ(submitters, expected);
    ASSERT_FALSE(d.topContributors.isEmpty());
    EXPECT_EQ(d.topContributors.first().memberId, t.treasurer.id);
    // Four approved payments of 30.00 are added up into one entry for the treasurer.
    EXPECT_EQ(d.topContributors.first().amount, 12000);
    EXPECT_EQ(d.topContributors.size(), 1) << "last month's payer is not this month's";
    // Four fees of 0.45 make 1.80 this month. The figure of all time adds last month's 7.50, which
    // gives 9.30 and thus 930.
    EXPECT_EQ(d.platformFeesCollectedThisMonth, 180);
    EXPECT_EQ(d.platformFeesCollected, 930);
    // Ties three figures together: this month's gross of 120.00 less the net of 118.20 is the 1.80
    // in fees.
    EXPECT_EQ(d.grossThisMonth - d.netThisMonth, d.platformFeesCollectedThisMonth);
}

// The overdue members listed are the six largest overdue amounts, largest first (the overview's
// "Largest follow-up" is the first), whatever order the invoices are read in.
TEST(FinanceServiceReads, TheOverdueListedAreTheLargestFirst) {
    const TestTenant t = createTenant();
    for (const char *amount : {"30", "80", "10", "50", "70", "20", "60", "40"})
        pastDue(invoiceFor(t, t.member.id, amount), "overdue");
    Finance treasurer(t.treasurer);
    const FinanceDashboardData d = await(treasurer.service.fetchFinanceDashboard());
    // The counter covers all eight overdue invoices, although the list below stops at six.
    EXPECT_EQ(d.overdueInvoices, 8);
    QList<qint64> amounts;
    for (const FinanceMemberAmount &m : d.overdueMembers)
        amounts << m.amount;
    // All eight invoices belong to the same member, so each entry stands for one invoice and not
    // for a person's total, which would be a single 36000. The amounts were inserted out of order,
    // and the two smallest, 10 and 20, are cut off.
    EXPECT_EQ(amounts, (QList<qint64>{8000, 7000, 6000, 5000, 4000, 3000}));
}

// The center's one load: the approvals are the payments with a proof, the overdue members
// named, the campaigns with their own association's project and their progress.
TEST(FinanceServiceReads, TheCenterLoadsEveryTabAtOnce) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    sqlValue("update public.users set first_name = 'Ada', last_name = 'Obi' where id = $1::uuid",
             {t.member.id.toUtf8()});
    const QString late = invoiceFor(t, t.member.id, "25");
    sqlValue("update public.member_invoices set status = 'overdue', due_date = now() - "
             "interval '3 days' where id = $1::uuid",
             {late.toUtf8()});
    const QString proved = invoiceFor(t, t.member.id, "10");
    const QString bare = invoiceFor(t, t.secretary.id, "15");
    // Inserts a waiting payment and leaves the invoice's own status unchanged. The member's
    // dashboard below therefore has to find the pending invoice through its payment and proof.
    const auto payment = [&](const QString &member, const QString &invoice, const char *number) {
        return sqlValue("insert into public.member_payments (association_id, member_id, "
                        "invoice_id, payment_number, status, gross_amount) values ($1::uuid, "
                        "$2::uuid, $3::uuid, $4, 'pending_confirmation', 10) returning id",
                        {t.associationId.toUtf8(), member.toUtf8(), invoice.toUtf8(), number});
    };
    const QString withProof = payment(t.member.id, proved, "P-1");
    // A waiting payment without a proof. It must not appear among the approvals, as there is
    // nothing for a manager to look at yet.
    payment(t.secretary.id, bare, "P-2");
    // No status is given, so the column's default applies; the member's dashboard reads it back as
    // "pending".
    sqlValue("insert into public.payment_proofs (association_id, payment_id, invoice_id, "
             "member_id) values ($1::uuid, $2::uuid, $3::uuid, $4::uuid) returning id",
             {t.associationId.toUtf8(), withProof.toUtf8(), proved.toUtf8(), t.member.id.toUtf8()});
    const QString roof = project(t, "2999-01-01");
    // This project belongs to the other association, but the loop below gives it a campaign in the
    // first one. That is the row on which an embedded project could show another association's
    // data.
    const QString foreign = project(other, "2999-01-01");
    for (const QString &p : {roof, foreign})
        sqlValue("insert into public.contribution_campaigns (association_id, project_id, title) "
                 "values ($1::uuid, $2::uuid, 'Drive') returning id",
                 {t.associationId.toUtf8(), p.toUtf8()});

    // Two rules in different states: the dues tab lists both, while the dashboard counts just the
    // active one. The service refuses "paused" as a status, so the row is inserted directly.
    for (const char *state : {"active", "paused"})
        sqlValue("insert into public.dues_rules (association_id, title, amount, start_date, "
                 "status) values ($1::uuid, 'Levy', 5, now(), $2) returning id",
                 {t.associationId.toUtf8(), state});

    Finance treasurer(t.treasurer);
    const FinanceCenterData c = await(treasurer.service.fetchFinanceCenter("all"));
    ASSERT_EQ(c.pendingApprovals.size(), 1);
    EXPECT_EQ(c.pendingApprovals[0].id, withProof);
    EXPECT_EQ(c.invoices.size(), 3);
    ASSERT_EQ(c.dashboard.overdueMembers.size(), 1);
    EXPECT_EQ(c.dashboard.overdueMembers[0].name, "Ada Obi");
    EXPECT_EQ(c.dashboard.overdueMembers[0].email, t.member.email);
    EXPECT_EQ(c.dashboard.overdueMembers[0].amount, 2500);
    QStringList projects;
    for (const ContributionCampaignModel &m : c.campaigns)
        projects << m.projectName;
    projects.sort();
    // The first campaign shows its project's name. The one with the foreign project falls back to
    // its own title, "Drive", so the other project's "New roof" appears once and not twice.
    EXPECT_EQ(projects, (QStringList{"Drive", "New roof"})) << "another association's project "
                                                               "is never embedded";
    // The dashboard is also loaded by itself, because the center's copy must give the same counts
    // of campaigns and rules as the separate read.
    const FinanceDashboardData alone = await(treasurer.service.fetchFinanceDashboard());
    EXPECT_EQ(c.dashboard.activeCampaigns, 2);
    EXPECT_EQ(alone.activeCampaigns, 2);
    EXPECT_EQ(c.duesRules.size(), 2);
    EXPECT_EQ(c.dashboard.activeDuesRules, 1);
    EXPECT_EQ(alone.activeDuesRules, 1);
    // The temporary Finance lives until the end of the full expression, so its session and
    // services are still there while await runs.
    const MemberFinanceDashboardData mine =
        await(Finance(t.member).service.fetchMemberFinanceDashboard());
    ASSERT_EQ(mine.pendingInvoices.size(), 1) << "the invoice of a payment with a proof";
    EXPECT_EQ(mine.pendingInvoices[0].id, proved);
    EXPECT_EQ(mine.latestProofStatusByInvoice.value(proved), "pending");

    Finance secretary(t.secretary);
    EXPECT_EQ(failure(secretary.service.fetchFinanceCenter("all")),
              "Only the association administrator or treasurer can manage this finance "
              "workflow.");
}

// The caller is read once per session: a change shows after the reads are forgotten, or after
// signing in again.
TEST(FinanceServiceCaller, TheContextIsHeldForTheSessionUntilDropped) {
    const TestTenant t = createTenant();
    Finance treasurer(t.treasurer);
    EXPECT_TRUE(await(treasurer.service.getAccessContext()).canManageFinance());
    // Changes the role directly in the database, behind the service's back, so nothing tells the
    // session to drop what it holds.
    sqlValue("update public.users set role_slug = 'member' where id = $1::uuid returning id",
             {t.treasurer.id.toUtf8()});
    EXPECT_TRUE(await(treasurer.service.getAccessContext()).canManageFinance()) << "held";
    // A static call that needs no service object. The next read goes to the database and finds the
    // member role.
    FinanceService::forgetSessionReads();
    EXPECT_FALSE(await(treasurer.service.getAccessContext()).canManageFinance());

    sqlValue("update public.users set role_slug = 'treasurer' where id = $1::uuid returning id",
             {t.treasurer.id.toUtf8()});
    // The context held at this point still says member, while the database says treasurer again.
    // Signing out must stop it from being served, and the sign-in that follows must read the new
    // role, without another call to forgetSessionReads.
    await(treasurer.session.client().auth().signOut());
    EXPECT_EQ(failure(treasurer.service.getAccessContext()),
              "Your session has expired. Please sign in again to continue.");
    treasurer.session.signIn(t.treasurer);
    EXPECT_TRUE(await(treasurer.service.getAccessContext()).canManageFinance());

    // Another user on another client never gets the held context.
    Finance member(t.member);
    // Both sessions are open at once and read one after the other. Each must get its own user, so
    // the held context can't be a single value shared by all clients.
    EXPECT_EQ(await(member.service.getAccessContext()).userId, t.member.id);
    EXPECT_EQ(await(treasurer.service.getAccessContext()).userId, t.treasurer.id);
}

// A manager's automation runs once per interval of the server job: a read inside it finds the
// last run's results, until the session writes or signs in again.
TEST(FinanceServiceCaller, TheAutomationRunsAgainOnlyAfterTheIntervalOrAnOwnWrite) {
    const TestTenant t = createTenant();
    const QString invoice = invoiceFor(t, t.member.id);
    const auto status = [&] {
        return invoiceStatus(invoice);
    };
    Finance treasurer(t.treasurer);
    // This read runs the automation and starts the interval. The invoice is made late only
    // afterwards, so the run can't have seen it.
    await(treasurer.service.fetchInvoices("all"));
    pastDue(invoice);
    await(treasurer.service.fetchInvoices("all"));
    EXPECT_EQ(status(), "unpaid") << "not run again inside the interval";
    // The rule itself doesn't matter to the invoice; creating it is simply a write by this
    // session, which makes the next read run the automation again.
    await(treasurer.service.createDuesRule(monthly()));
    await(treasurer.service.fetchInvoices("all"));
    EXPECT_EQ(status(), "overdue") << "run again after the session's own write";

    // Puts the invoice back to unpaid while it stays past due, so that turning overdue again can
    // only come from another run.
    sqlValue("update public.member_invoices set status = 'unpaid' where id = $1::uuid "
             "returning id",
             {invoice.toUtf8()});
    treasurer.session.signIn(t.treasurer);
    await(treasurer.service.fetchInvoices("all"));
    EXPECT_EQ(status(), "overdue") << "a new sign-in runs it again";
}

// A managers' page sends the automation with the session's first read of the caller. Only a
// manager's run of their own association happens, and only it spares the next read a run.
TEST(FinanceServiceCaller, TheFirstReadOfTheCallerTakesTheAutomationAlong) {
    const TestTenant t = createTenant(), other = createTenant();
    const QString invoice = invoiceFor(t, t.member.id);
    const auto status = [&] {
        return invoiceStatus(invoice);
    };
    // Restores the starting state before each check: late enough to be marked, but not yet marked.
    // Whether the status then changes tells whether the automation ran for this association.
    const auto pastDueAndUnpaid = [&] {
        pastDue(invoice, "unpaid");
    };
    pastDueAndUnpaid();
    // Members, a secretary and another association's managers: the refused or foreign run
    // leaves the invoice as it is, and the caller still comes back.
    const struct {
        // Refers to members of the two tenants declared above, which live to the end of the test.
        const TestMember &user;
        bool manager;
    } refused[] = {
        {t.member, false}, {t.secretary, false}, {other.admin, true}, {other.treasurer, true}};
    for (const auto &c : refused) {
        Finance caller(c.user);
        // A condition for the check below: if the session already held its context, the call would
        // not be its first read of the caller.
        ASSERT_FALSE(caller.service.holdsCallerContext());
        // The context must come back correctly even when the automation is refused or runs for a
        // different association. The two managers of the other tenant do count as managers, just
        // not of the association that owns this invoice.
        const FinanceAccessContext context = await(caller.service._contextWithAutomation());
        EXPECT_EQ(context.userId, c.user.id);
        EXPECT_EQ(context.canManageFinance(), c.manager);
        EXPECT_TRUE(caller.service.holdsCallerContext());
        EXPECT_EQ(status(), "unpaid") << c.user.email.toStdString();
    }

    // The administrator and the treasurer run one right after the other for the same association,
    // and both runs take effect. The interval is thus not shared between their sessions.
    for (const TestMember &manager : {t.admin, t.treasurer}) {
        pastDueAndUnpaid();
        Finance caller(manager);
        const FinanceAccessContext context = await(caller.service._contextWithAutomation());
        EXPECT_EQ(context.associationId, t.associationId);
        EXPECT_EQ(status(), "overdue") << manager.email.toStdString();
        // Resets the invoice after the run. If the following read ran the automation once more, it
        // would turn overdue again, so staying unpaid proves that the first run was counted.
        pastDueAndUnpaid();
        await(caller.service.fetchInvoices("all"));
        EXPECT_EQ(status(), "unpaid") << "the run counts for the interval";
    }

    Finance signedOut(t.treasurer);
    await(signedOut.session.client().auth().signOut());
    EXPECT_EQ(failure(signedOut.service._contextWithAutomation()),
              "Your session has expired. Please sign in again to continue.");
}

TEST(FinanceServiceExports, SavesTheInvoiceListAndOpensIt) {
    const TestTenant t = createTenant();
    invoiceFor(t, t.member.id, "20");
    auto dialogs = std::make_unique<platform::ScriptedFileDialogs>();
    // Ownership moves into the platform on the next line, so a plain pointer is kept to set the
    // answers and read the requests. The file opener below is handled the same way.
    auto *script = dialogs.get();
    auto previousDialogs = platform::replaceFileDialogs(std::move(dialogs));
    auto opener = std::make_unique<platform::RecordingFileOpener>();
    auto *opened = opener.get();
    auto previousOpener = platform::replaceFileOpener(std::move(opener));
    QTemporaryDir dir;
    // One answer for each of the two save dialogs, in order. The first has no extension, so that
    // adding ".csv" can be checked, and the empty second one stands for a cancelled dialog.
    script->saveAnswers << dir.filePath("invoices") << QString();

    Finance treasurer(t.treasurer);
    const std::optional<QString> path = await(treasurer.service.exportInvoicesCsv("unpaid"));
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, dir.filePath("invoices.csv"));
    EXPECT_EQ(opened->opened, QStringList{*path});
    // Offered under a readable local date and time, not a count of milliseconds.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^kelmar_finance_invoices_\d{8}_\d{6}\.csv$)"))
                    .match(script->saveRequests[0].suggestedName)
                    .hasMatch())
        << script->saveRequests[0].suggestedName.toStdString();
    QFile f(*path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Two lines mean a header and one invoice; a line break at the end of the file would have
    // given a third, empty element.
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 2);
    // Amounts are exported as decimals, not in hundredths: the invoice that the service holds as
    // 2000 appears as 20.00.
    EXPECT_TRUE(lines[1].contains(",June dues,dues,20.00,0.00,USD,"));
    // Uses up the second, empty answer. Cancelling gives an empty optional and is not treated as
    // an error.
    EXPECT_FALSE(await(treasurer.service.exportLedgerCsv()).has_value()) << "cancelled";

    Finance member(t.member);
    EXPECT_EQ(failure(member.service.exportLedgerCsv()),
              "Only the association administrator or treasurer can manage this finance workflow.");
    // Puts the former dialogs and opener back, because the replacements are global and would
    // affect later tests. The scripted objects are no longer in place afterwards, so script and
    // opened must not be used from here on.
    platform::replaceFileDialogs(std::move(previousDialogs));
    platform::replaceFileOpener(std::move(previousOpener));
}

TEST(FinanceServiceDues, TheJobIssuesTheNextCycleAndLateInvoicesTurnOverdue) {
    const TestTenant t = createTenant();
    sqlValue("update public.associations set timezone = 'UTC' where id = $1::uuid",
             {t.associationId.toUtf8()});
    Finance treasurer(t.treasurer);
    const QString rule = await(treasurer.service.createDuesRule(monthly()));
    // The time is taken as text and cast back in the calls below, so the job runs at exactly the
    // moment when the rule's next cycle is due.
    const QString next = sqlValue("select next_generation_at from public.dues_rules where id = "
                                  "$1::uuid",
                                  {rule.toUtf8()});
    // The job's statement at the next cycle, then a week later, at explicit instants.
    sqlValue("select kelmar.run_finance_automation_for($1::uuid, $2::timestamptz)",
             {t.associationId.toUtf8(), next.toUtf8()});
    // Seven days later the second invoice is past the rule's five days of grace, so this run can
    // mark it overdue and charge the late fee.
    sqlValue("select kelmar.run_finance_automation_for($1::uuid, $2::timestamptz + interval '7 "
             "days')",
             {t.associationId.toUtf8(), next.toUtf8()});
    // Sorted by due date, the first invoice comes before the recurring one. The fee is compared
    // with 10 because monthly() sets 1000 hundredths. Two rows also show that the later run issued
    // no third invoice.
    EXPECT_EQ(
        sqlColumn("select notes || '|' || status || '|' || (late_fee_amount >= 10) from "
                  "public.member_invoices where member_id = $1::uuid order by due_date",
                  {t.member.id.toUtf8()}),
        (QStringList{"Initial dues invoice|overdue|true", "Recurring dues invoice|overdue|true"}));
    const QList<FinanceInvoiceModel> own = await(Finance(t.member).service.fetchInvoices("all"));
    ASSERT_EQ(own.size(), 2);
    EXPECT_EQ(own[1].status, "overdue");
}

TEST(FinanceServiceCampaigns, SavingAgainCancelsTheSharesOfMembersWhoLeftAndSparesThePaid) {
    const TestTenant t = createTenant();
    // The budget of 400 gives 100.00 for each of the four active members at first, and 133.33 once
    // three are left.
    const QString roof = project(t, "2099-12-31", "400");
    Finance treasurer(t.treasurer);
    const QString campaign =
        await(treasurer.service.createContributionCampaign(roof, true, false, true, true));
    const QByteArray byCampaign = campaign.toUtf8();
    sqlValue("update public.member_invoices set status = 'paid' where contribution_campaign_id = "
             "$1::uuid and member_id = $2::uuid",
             {byCampaign, t.admin.id.toUtf8()});
    sqlValue("update public.users set is_active = false where id = $1::uuid",
             {t.member.id.toUtf8()});
    // Saved with the same project and flags, so any change in the shares comes from the change in
    // members and not from the campaign's settings.
    await(treasurer.service.updateContributionCampaign(campaign, roof, true, false, true, true));
    // The paid share keeps its 100.00, while the open ones rise to 400 / 3 = 133.33. The division
    // takes the full budget over all three active members, including the one who has paid, and not
    // the remaining 300 over two. The cancelled share carries the new amount as well, with a note
    // saying why it was cancelled.
    EXPECT_EQ(sqlColumn("select u.role_slug || '|' || i.status || '|' || i.amount || '|' || "
                        "i.notes from public.member_invoices i join public.users u on u.id = "
                        "i.member_id where i.contribution_campaign_id = $1::uuid order by 1",
                        {byCampaign}),
              (QStringList{"assoc_admin|paid|100.00|Mandatory project contribution invoice",
                           "member|cancelled|133.33|Mandatory contribution invoice was "
                           "cancelled because the member is no longer active.",
                           "secretary|unpaid|133.33|Mandatory project contribution invoice",
                           "treasurer|unpaid|133.33|Mandatory project contribution invoice"}));
}

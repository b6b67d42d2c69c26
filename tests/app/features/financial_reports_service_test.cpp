// The reports service against the shared backend: the role gate as a table, one association's
// month against all time, the compliance report equal to the bundle's, and nothing of another
// association in a bundle.
#include "app/core/shell_session_fixture.h"
#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "features/expenses/services/financial_governance_service.h"
#include "features/finance/models/finance_models.h"
#include "features/financial_reports/services/financial_reports_service.h"
#include "support/admin_sql.h"
#include "support/test_tenants.h"

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::financial_reports;
using namespace kelmar::test;

namespace {

// Runs one insert as the admin and hands back the statement's value, which is the new id because
// the inserts end in "returning id". The check is an EXPECT because an ASSERT needs a function
// that returns void, so a failed insert is reported with its SQL and the test still runs on.
QString seed(const QByteArray &sql, const QList<QByteArray> &params) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString() << "\n" << sql.constData();
    return r.value();
}

// This month: a paid dues invoice of 10.00 with its approved bank transfer, an unpaid one of
// 5.25 and a ledger credit; two years ago: one more credit.
void seedMonth(const TestTenant &t) {
    const QByteArray a = t.associationId.toUtf8(), m = t.member.id.toUtf8();
    // The id is kept because the approved payment below refers to this invoice; the unpaid invoice
    // needs no such link.
    const QString paid =
        seed("insert into public.member_invoices (association_id, member_id, title, invoice_kind, "
             "amount, status, due_date, paid_at) values ($1::uuid, $2::uuid, 'Dues', 'dues', 10, "
             "'paid', now(), now()) returning id",
             {a, m});
    seed("insert into public.member_invoices (association_id, member_id, title, invoice_kind, "
         "amount, status, due_date) values ($1::uuid, $2::uuid, 'Dues', 'dues', 5.25, 'unpaid', "
         "now()) returning id",
         {a, m});
    // Gross and net are both 10, so the collected figure is the same whichever of the two is
    // summed. The random part of the payment number keeps a second seeding, as for another
    // association, from repeating it.
    seed("insert into public.member_payments (association_id, member_id, invoice_id, "
         "payment_number, status, gross_amount, net_amount_to_association, payment_method, "
         "currency, submitted_at, approved_at) values ($1::uuid, $2::uuid, $3::uuid, "
         "'PAY-' || gen_random_uuid(), 'approved', 10, 10, 'bank_transfer', 'EUR', now(), now()) "
         "returning id",
         {a, m, paid.toUtf8()});
    // The time is an SQL expression, so it is spliced into the text instead of being bound as a
    // value. Only these two literals reach it.
    for (const char *when : {"now()", "now() - interval '2 years'"})
        seed("insert into public.finance_ledger_entries (association_id, entry_type, direction, "
             "amount, occurred_at) values ($1::uuid, 'payment', 'credit', 10, " +
                 QByteArray(when) + ") returning id",
             {a});
}

// Waits for the task and turns its outcome into a text. An empty result means it succeeded, so a
// comparison with an expected message also fails when no error came.
template<class T> QString failureOf(QCoro::Task<T> task) {
    try {
        (void)await(std::move(task));
    } catch (const finance::FinanceException &e) {
        return e.message();
    } catch (const std::exception &e) {
        // The prefix keeps an exception of another type from matching an expected finance message,
        // even when its text is the same.
        return QStringLiteral("other: ") + QString::fromUtf8(e.what());
    }
    return {};
}

class FinancialReportsServiceTest : public ::testing::Test {
protected:
    // Declared before the service, which keeps a pointer to this session's client. Members are
    // destroyed in reverse order, so the service goes first.
    ShellSession session;
    FinancialReportsService service{&session.client()};
};

} // namespace

// Puts the same association behind a series of roles. The two rows with a stray space or capital
// show that the role is compared trimmed and without regard to case. Each role that may export may
// also read, but not the other way round.
TEST_F(FinancialReportsServiceTest, TheRoleGateDecidesReadingAndExporting) {
    const TestTenant t = createTenant();
    struct {
        const char *role;
        bool reads;
        bool exports;
    } const cases[] = {
        {"assoc_admin", true, true}, {"treasurer", true, true},
        {"secretary", true, false},  {"financial_secretary", true, false},
        {"Secretary ", true, false}, {" TREASURER", true, true},
        {"member", false, false},    {"vice_president", false, false},
    };
    for (const auto &c : cases) {
        // Each case adds a member with the role to the one association and signs the shared
        // session in as that member, so the role is what changes between cases.
        session.signIn(addMember(t.associationId, QString::fromLatin1(c.role)));
        FinancialReportFilters filters;
        // Both entry points have to refuse with the same text, so the compliance report cannot
        // serve as a way round the gate of the bundle.
        if (!c.reads) {
            EXPECT_EQ(failureOf(service.getReportingCenterBundle(filters)),
                      "You do not have access to association financial reports.")
                << c.role;
            EXPECT_EQ(failureOf(service.getDuesComplianceReport(filters)),
                      "You do not have access to association financial reports.")
                << c.role;
            continue;
        }
        const FinancialReportsBundle bundle = await(service.getReportingCenterBundle(filters));
        EXPECT_EQ(bundle.canExport, c.exports) << c.role;
        // No range was set in the filters, yet the bundle names one: it reports the filters in
        // effect, with the current month filled in.
        EXPECT_EQ(bundle.filters.range->preset, FinancialReportDatePreset::thisMonth) << c.role;
    }
}

TEST_F(FinancialReportsServiceTest, AMonthAllTimeAndTheComplianceReport) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    seedMonth(t);
    // The second association gets the same rows, so a leak would show as doubled figures, such as
    // 2000 collected where 1000 is expected.
    seedMonth(other);
    // A campaign on a project's budget and one with a target of its own.
    const QString project = seed("insert into public.projects (association_id, project_name, "
                                 "budget) values ($1::uuid, 'Roof', 900) returning id",
                                 {t.associationId.toUtf8()});
    // This campaign has no target amount of its own, so its target has to come from the project's
    // budget of 900.
    seed("insert into public.contribution_campaigns (association_id, title, project_id) values "
         "($1::uuid, 'Roof fund', $2::uuid) returning id",
         {t.associationId.toUtf8(), project.toUtf8()});
    seed("insert into public.contribution_campaigns (association_id, title, target_amount) "
         "values ($1::uuid, 'Hall fund', 40) returning id",
         {t.associationId.toUtf8()});
    session.signIn(t.treasurer);

    const FinancialReportsBundle month = await(service.getReportingCenterBundle({}));
    ASSERT_EQ(month.campaignReports.size(), 2);
    // The targets are summed so that the check does not depend on the order of the campaigns.
    qint64 targets = 0;
    for (const auto &c : month.campaignReports)
        targets += c.targetAmount;
    // Amounts are whole hundredths: the budget of 900 counts as 90000 and the own target of 40 as
    // 4000, together 94000.
    EXPECT_EQ(targets, 90000 + 4000);
    EXPECT_EQ(month.summary.grossCollected, 1000);
    // Only the unpaid invoice of 5.25 is outstanding; the paid one adds nothing here but still
    // counts among the two issued.
    EXPECT_EQ(month.summary.outstandingAmount, 525);
    EXPECT_EQ(month.overview.invoicesIssued, 2);
    ASSERT_EQ(month.methodBreakdown.items.size(), 1);
    // The label is a readable form of the stored method "bank_transfer".
    EXPECT_EQ(month.methodBreakdown.items[0].label, "Bank Transfer");
    // The credit from two years ago falls outside the month, which leaves one entry of 10.00.
    EXPECT_EQ(month.ledgerReport.entries.size(), 1);
    EXPECT_EQ(month.ledgerReport.totalInflow, 1000);

    FinancialReportFilters allTime;
    allTime.range = FinancialReportDateRange::allTime();
    const FinancialReportsBundle all = await(service.getReportingCenterBundle(allTime));
    // Without a date limit both credits count, 1000 + 1000 = 2000, and still none of the other
    // association's.
    EXPECT_EQ(all.ledgerReport.entries.size(), 2);
    EXPECT_EQ(all.ledgerReport.totalInflow, 2000);
    EXPECT_EQ(all.filters.range->preset, FinancialReportDatePreset::allTime);

    // Empty filters mean the current month here too, which makes this report comparable with the
    // one inside the month's bundle.
    const DuesComplianceReport compliance = await(service.getDuesComplianceReport({}));
    // Has to stop the test on a mismatch, since the loop below uses one index for both lists.
    // Comparing by index also demands the same order of members.
    ASSERT_EQ(compliance.members.size(), month.compliance.members.size());
    EXPECT_DOUBLE_EQ(compliance.complianceRate, month.compliance.complianceRate);
    for (qsizetype i = 0; i < compliance.members.size(); ++i) {
        EXPECT_EQ(compliance.members[i].memberId, month.compliance.members[i].memberId);
        EXPECT_EQ(compliance.members[i].invoicesRaised, month.compliance.members[i].invoicesRaised);
        EXPECT_EQ(compliance.members[i].paidTotal, month.compliance.members[i].paidTotal);
    }
    const auto member = std::find_if(
        compliance.members.begin(), compliance.members.end(),
        [&](const DuesComplianceMemberReport &r) { return r.memberId == t.member.id; });
    // Guards the dereference below: without a match the iterator would be the end of the list.
    ASSERT_NE(member, compliance.members.end());
    EXPECT_EQ(member->invoicesRaised, 2);
    // Paid and outstanding together cover both invoices: 1000 + 525 = 1525.
    EXPECT_EQ(member->paidTotal + member->outstandingTotal, 1525);
}

// Needs no session, as it reads the index definition straight from the database catalogue. The
// matched text fixes the order of the columns as well: with the association first, the index
// serves a search for one association over a span of due dates.
TEST(FinancialReportsBackend, TheDueDateIndexOfInvoices) {
    const SqlResult r = adminSql("select indexdef from pg_indexes where indexname = "
                                 "'member_invoices_association_due_idx'");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(r.value().contains("(association_id, due_date)")) << r.value().toStdString();
}

TEST_F(FinancialReportsServiceTest, TheLedgerReportHoldsEachApprovedRecordOnce) {
    const TestTenant t = createTenant();
    // Inserts a pending record into either table, as both take the same columns. A table name
    // cannot be a bound parameter, so it is joined into the text, while the amount is bound and
    // cast to numeric.
    const auto pending = [&](const char *table, const char *amount) {
        return seed("insert into public." + QByteArray(table) +
                        " (association_id, title, amount, currency, status, created_by, "
                        "created_by_name) values ($1::uuid, 'Hall', $2::numeric, 'EUR', 'pending', "
                        "$3::uuid, 'Tess') returning id",
                    {t.associationId.toUtf8(), amount, t.treasurer.id.toUtf8()});
    };
    const QString expense = pending("expenses", "250.10");
    const QString income = pending("offline_payments", "80");
    // The records were created by the treasurer and are approved by the admin, so creator and
    // approver are different people.
    session.signIn(t.admin);
    const expenses::FinancialGovernanceService governance(
        &session.client(), &ActivityLogService::instance(), &NotificationService::instance());
    // Approves each record twice and drops the outcome, so the second approval may fail or pass
    // quietly. What counts is the ledger afterwards: a repeated posting would raise the entry
    // count above two.
    for (int twice = 0; twice < 2; ++twice) {
        (void)failureOf(governance.approveExpense(expense));
        (void)failureOf(governance.approveOfflinePayment(income));
    }
    const FinancialReportsBundle bundle = await(service.getReportingCenterBundle({}));
    EXPECT_EQ(bundle.ledgerReport.entries.size(), 2);
    EXPECT_EQ(bundle.ledgerReport.totalOutflow, 25010);
    EXPECT_EQ(bundle.ledgerReport.totalInflow, 8000);
    // Net movement is inflow less outflow and may be negative, here 8000 - 25010 = -17010.
    EXPECT_EQ(bundle.ledgerReport.netMovement, 8000 - 25010);
}

TEST_F(FinancialReportsServiceTest, TheTrendFiguresOfThePeriodBefore) {
    const TestTenant t = createTenant();
    seedMonth(t);
    // Last month: an approved payment of 25.00 and a ledger credit of 4.00.
    const QByteArray a = t.associationId.toUtf8(), m = t.member.id.toUtf8();
    // Three days before the first of this month lies in the previous month whatever today's date
    // is; in May it gives 28 April.
    const QByteArray lastMonth = "date_trunc('month', now()) - interval '3 days'";
    seed("insert into public.member_payments (association_id, member_id, payment_number, status, "
         "gross_amount, net_amount_to_association, payment_method, currency, submitted_at, "
         "approved_at) values ($1::uuid, $2::uuid, 'PAY-' || gen_random_uuid(), 'approved', 25, "
         "25, 'cash', 'EUR', " +
             lastMonth + ", " + lastMonth + ") returning id",
         {a, m});
    seed("insert into public.finance_ledger_entries (association_id, entry_type, direction, "
         "amount, occurred_at) values ($1::uuid, 'payment', 'credit', 4, " +
             lastMonth + ") returning id",
         {a});
    session.signIn(t.treasurer);

    const FinancialReportsBundle month = await(service.getReportingCenterBundle({}));
    // Stops the test before the optional is dereferenced below.
    ASSERT_TRUE(month.previousFigures.has_value());
    // The current figures are worked out from the bundle under the same names that the previous
    // figures use, so the two can be compared key by key.
    const QHash<QString, double> now = financialReportTrendFigures(month);
    EXPECT_EQ(now.value("Collected"), 1000);
    EXPECT_EQ(month.previousFigures->value("Collected"), 2500);
    // Only last month's credit of 4.00 counts; the credit from two years ago is older than the
    // period before.
    EXPECT_EQ(month.previousFigures->value("Inflow"), 400);
    // The earlier value comes first and is the base of the percentage: (1000 - 2500) / 2500 gives
    // -60.
    EXPECT_DOUBLE_EQ(*financialReportTrendPercent(month.previousFigures->value("Collected"),
                                                  now.value("Collected")),
                     -60);
    // The period before stays out of the month's own figures.
    EXPECT_EQ(month.summary.grossCollected, 1000);

    FinancialReportFilters allTime;
    allTime.range = FinancialReportDateRange::allTime();
    const FinancialReportsBundle all = await(service.getReportingCenterBundle(allTime));
    // All time has no period before it, so the figures are absent instead of zero.
    EXPECT_FALSE(all.previousFigures.has_value());
    // Both approved payments count, 1000 + 2500 = 3500. The ledger credits are not part of the
    // collected sum.
    EXPECT_EQ(all.summary.grossCollected, 3500);
}

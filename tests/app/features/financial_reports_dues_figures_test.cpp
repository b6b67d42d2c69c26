// The dues figures read on their own (the members and the dues invoices only) against the full
// compliance report: the same counts and rates for this month and for all time on one fixture,
// the same role gate, and nothing of another association.
#include "app/core/shell_session_fixture.h"
#include "features/financial_reports/services/financial_reports_service.h"
#include "support/admin_sql.h"
#include "support/test_tenants.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::financial_reports;
using namespace kelmar::test;

namespace {

void invoice(const TestTenant &t, const TestMember &m, const char *kind, const char *status,
             const QByteArray &due, const QByteArray &paid = "null") {
    const SqlResult r = adminSql(
        "insert into public.member_invoices (association_id, member_id, title, invoice_kind, "
        "amount, late_fee_amount, status, due_date, paid_at) values ($1::uuid, $2::uuid, 'Dues', "
        "$3, 12.5, 2, $4, " +
            due + ", " + paid + ") returning id",
        {t.associationId.toUtf8(), m.id.toUtf8(), kind, status});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

// The figures of each member as the full report has them (its rows come in its own order);
// the overdue count, money, delay and reliability figures are not read.
void expectSameFigures(const DuesComplianceReport &figures, const DuesComplianceReport &full,
                       const char *range) {
    SCOPED_TRACE(range);
    EXPECT_DOUBLE_EQ(figures.complianceRate, full.complianceRate);
    ASSERT_EQ(figures.members.size(), full.members.size());
    QHash<QString, DuesComplianceMemberReport> byId;
    for (const DuesComplianceMemberReport &row : figures.members)
        byId.insert(row.memberId, row);
    for (const DuesComplianceMemberReport &b : full.members) {
        SCOPED_TRACE(b.memberName.toStdString());
        ASSERT_TRUE(byId.contains(b.memberId));
        const DuesComplianceMemberReport a = byId.value(b.memberId);
        EXPECT_EQ(a.memberName, b.memberName);
        EXPECT_EQ(a.email, b.email);
        EXPECT_EQ(a.roleSlug, b.roleSlug);
        EXPECT_EQ(a.invoicesRaised, b.invoicesRaised);
        EXPECT_EQ(a.invoicesPaid, b.invoicesPaid);
        EXPECT_EQ(a.invoicesOutstanding, b.invoicesOutstanding);
        EXPECT_DOUBLE_EQ(a.complianceRate, b.complianceRate);
    }
}

class DuesFiguresTest : public ::testing::Test {
protected:
    ShellSession session;
    FinancialReportsService service{&session.client()};
};

} // namespace

TEST_F(DuesFiguresTest, TheFiguresOfTheFullReportForThisMonthAndAllTime) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const TestMember gone = addMember(t.associationId, "member", false);
    // this month: paid, unpaid, cancelled, and a contribution that the dues figures leave out
    invoice(t, t.member, "dues", "paid", "now()", "now()");
    invoice(t, t.member, "dues", "unpaid", "now()");
    invoice(t, t.member, "dues", "cancelled", "now()");
    invoice(t, t.member, "contribution", "unpaid", "now()");
    // before: overdue, paid ten days late, unpaid past due; one due next month
    invoice(t, t.member, "dues", "overdue", "now() - interval '2 months'");
    invoice(t, t.member, "dues", "paid", "now() - interval '1 year'",
            "now() - interval '1 year' + interval '10 days'");
    invoice(t, t.treasurer, "dues", "unpaid", "now() - interval '3 months'");
    invoice(t, t.treasurer, "dues", "paid", "now() + interval '40 days'", "now()");
    // the month's first second and the second before it
    invoice(t, t.secretary, "dues", "paid", "date_trunc('month', now())", "now()");
    invoice(t, t.secretary, "dues", "unpaid", "date_trunc('month', now()) - interval '1 second'");
    // a deactivated member and another association are in neither
    invoice(t, gone, "dues", "paid", "now()", "now()");
    invoice(other, other.member, "dues", "paid", "now()", "now()");

    session.signIn(t.treasurer);
    FinancialReportFilters allTime;
    allTime.range = FinancialReportDateRange::allTime();
    const QList<DuesComplianceReport> figures =
        await(service.getDuesComplianceFigures({FinancialReportFilters{}, allTime}));
    ASSERT_EQ(figures.size(), 2);
    const DuesComplianceReport month = await(service.getDuesComplianceReport({}));
    const DuesComplianceReport all = await(service.getDuesComplianceReport(allTime));
    expectSameFigures(figures[0], month, "this month");
    expectSameFigures(figures[1], all, "all time");
    // the fixture reaches the figures it is meant to
    const auto rowOf = [](const DuesComplianceReport &r, const QString &id) {
        for (const DuesComplianceMemberReport &m : r.members)
            if (m.memberId == id)
                return m;
        return DuesComplianceMemberReport{};
    };
    EXPECT_EQ(rowOf(figures[0], t.member.id).invoicesRaised, 2);
    EXPECT_DOUBLE_EQ(rowOf(figures[0], t.member.id).complianceRate, 0.5);
    EXPECT_EQ(rowOf(figures[1], t.member.id).invoicesRaised, 4);
    EXPECT_DOUBLE_EQ(rowOf(figures[1], t.member.id).complianceRate, 0.5);
    EXPECT_EQ(rowOf(figures[1], t.treasurer.id).invoicesRaised, 2);
    EXPECT_EQ(rowOf(figures[1], gone.id).memberId, QString());
    EXPECT_EQ(figures[1].members.size(), 4);

    // another association's administrator reads only their own members
    session.signIn(other.admin);
    const QList<DuesComplianceReport> theirs = await(service.getDuesComplianceFigures({allTime}));
    ASSERT_EQ(theirs.size(), 1);
    EXPECT_EQ(theirs[0].members.size(), 4);
    EXPECT_EQ(rowOf(theirs[0], t.member.id).memberId, QString());
    EXPECT_EQ(rowOf(theirs[0], other.member.id).invoicesPaid, 1);
}

TEST_F(DuesFiguresTest, TheReportRolesOnly) {
    const TestTenant t = createTenant();
    struct {
        const char *role;
        bool reads;
    } const cases[] = {{"assoc_admin", true}, {"treasurer", true},
                       {"secretary", true},   {"financial_secretary", true},
                       {"member", false},     {"vice_president", false}};
    for (const auto &c : cases) {
        session.signIn(addMember(t.associationId, QString::fromLatin1(c.role)));
        QString refusal;
        try {
            (void)await(service.getDuesComplianceFigures({{}}));
        } catch (const FinancialReportsAccessError &e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, c.reads ? QString()
                                   : QStringLiteral("You do not have access to association "
                                                    "financial reports."))
            << c.role;
    }
}

TEST(DuesFigures, ADueTimeFarFromTheRangeIsReadOnlyByItsDay) {
    FinancialReportDateRange march;
    march.preset = FinancialReportDatePreset::custom;
    march.start = QDate(2026, 3, 1);
    march.end = QDate(2026, 3, 31);
    const QJsonArray members{QJsonObject{{"id", "m"}, {"first_name", "Ada"}, {"is_active", true}}};
    struct {
        QJsonValue due;
        int raised;
    } const cases[] = {
        {"2026-03-15T12:00:00+00:00", 1},
        {"2026-03-01T00:00:00", 1},
        {"2026-02-10T12:00:00+00:00", 0},
        {"2026-04-30T12:00:00+00:00", 0},
        {"2025-03-15T12:00:00+00:00", 0},
        {"2026-03-31T12:00:00+00:00", 1},
        // not a time: read as now, as the full report reads it
        {"soon", QDate::currentDate() >= *march.start && QDate::currentDate() <= *march.end},
        {QJsonValue(), QDate::currentDate() >= *march.start && QDate::currentDate() <= *march.end},
    };
    for (const auto &c : cases) {
        const QJsonArray invoices{
            QJsonObject{{"member_id", "m"}, {"status", "paid"}, {"due_date", c.due}}};
        const DuesComplianceReport r =
            FinancialReportsService::duesComplianceFigures(members, invoices, march);
        ASSERT_EQ(r.members.size(), 1);
        EXPECT_EQ(r.members[0].invoicesRaised, c.raised) << c.due.toString().toStdString();
    }
}

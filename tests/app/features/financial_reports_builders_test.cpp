// The report calculators and builders on small fixtures, without a backend: the scores' cases
// in one table, every report of one association's month, and the figures that must add up.
#include "features/financial_reports/services/financial_report_builders.h"
#include "features/financial_reports/services/financial_report_calculators.h"

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::finance;
using namespace kelmar::financial_reports;
using Calc = FinancialReportCalculators;

namespace {

// Builds every date in local time, so the day boundaries the expected figures rest on fall at the
// same wall-clock hour in any time zone.
QDateTime local(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

// The fixed clock of the builder tests. Whole days past due are counted up to noon of 15 June, so
// moving it changes the expected overdue days, grace periods and trend months.
const QDateTime kNow = local(2024, 6, 15, 12, 0);

// Fills only what the reports read in common; a test sets the grace period or campaign afterwards
// on the returned model. Amounts are in cents.
FinanceInvoiceModel invoice(const char *id, const char *member, const char *kind, qint64 cents,
                            const QDateTime &due, const char *status,
                            std::optional<QDateTime> paidAt = std::nullopt) {
    FinanceInvoiceModel i;
    i.id = id;
    i.invoiceNumber = QStringLiteral("INV-%1").arg(id);
    i.memberId = member;
    i.invoiceKind = kind;
    i.amount = cents;
    i.dueDate = due;
    i.status = status;
    i.paidAt = paidAt;
    i.title = QStringLiteral("Invoice %1").arg(id);
    return i;
}

// The net amount is derived, not passed: 10000 gross with a platform fee of 150 gives 9850, so net
// and fees always add up to gross.
FinancePaymentModel payment(const char *invoiceId, const char *member, const char *status,
                            qint64 gross, const char *method, const QDateTime &at,
                            qint64 platformFee = 0, qint64 gatewayFee = 0) {
    FinancePaymentModel p;
    p.invoiceId = invoiceId;
    p.memberId = member;
    p.status = status;
    p.grossAmount = gross;
    p.platformFee = platformFee;
    p.gatewayFee = gatewayFee;
    p.netAmountToAssociation = gross - platformFee - gatewayFee;
    p.paymentMethod = method;
    p.submittedAt = at;
    // A payment that is not approved keeps only its submission time, which is how the pending one
    // in June stays without an approval date.
    if (QLatin1String(status) == QLatin1String("approved"))
        p.approvedAt = at;
    return p;
}

// One association's June: Ann pays her dues (one late), Ben owes one overdue and one invoice in
// its grace period, Cy has no invoice; one cancelled invoice that nothing may count.
FinancialReportsSnapshot juneSnapshot() {
    FinancialReportsSnapshot s;
    // The two currencies differ on purpose of the check: a ledger entry that names none must come
    // out in EUR, the one of the settings, not USD.
    s.context.currency = "USD";
    s.settings.currency = "EUR";
    s.filters.range =
        FinancialReportDateRange::forPreset(FinancialReportDatePreset::thisMonth, kNow);
    s.members = {{"ann", "Ann Lee", "ann@example.org", "member"},
                 {"ben", "Ben Ode", "ben@example.org", "treasurer"},
                 {"cy", "Cy Park", "", ""}};
    // The order matters, since the lines below reach into the list by index. Paid invoices sum to
    // 18000 and open ones to 10000; the cancelled 99900 is large enough to spoil any total it
    // slips into.
    s.invoices = {
        invoice("i1", "ann", "dues", 10000, local(2024, 6, 1), "paid", local(2024, 6, 1, 10)),
        invoice("i2", "ann", "dues", 5000, local(2024, 6, 2), "paid", local(2024, 6, 5, 12)),
        invoice("i3", "ben", "dues", 8000, local(2024, 6, 10), "unpaid"),
        invoice("i4", "ben", "dues", 2000, local(2024, 6, 13), "unpaid"),
        invoice("i5", "ben", "dues", 99900, local(2024, 6, 5), "cancelled"),
        invoice("i6", "ann", "contribution", 3000, local(2024, 6, 3), "paid", local(2024, 6, 3, 9)),
    };
    // Index 3 is i4: due 13 June plus three days of grace runs to 16 June, one day beyond the
    // clock, so it is owed but not overdue.
    s.invoices[3].gracePeriodDays = 3;
    // Index 5 is i6, the contribution; this link is what gives campaign c1 its raised 3000.
    s.invoices[5].contributionCampaignId = QStringLiteral("c1");
    // Two spellings of bank transfer must end in one method, the payment with an empty method must
    // take its label from the provider, and "elsewhere" names an invoice that is not in the list.
    s.payments = {
        payment("i1", "ann", "approved", 10000, "bank_transfer", local(2024, 6, 1, 10), 150),
        payment("i2", "ann", "approved", 5000, "bank transfer", local(2024, 6, 5, 12)),
        payment("i6", "ann", "approved", 3000, "", local(2024, 6, 3, 9), 0, 100),
        payment("elsewhere", "ben", "approved", 1000, "cash", local(2024, 6, 7)),
        payment("i3", "ben", "pending_confirmation", 8000, "cash", local(2024, 6, 14)),
    };
    s.payments[2].gatewayProvider = "stripe";
    PaymentProofModel rejected;
    rejected.memberId = "ben";
    rejected.status = "rejected";
    // The same proof twice, both for Ben, so the count per member must reach 2.
    s.proofs = {rejected, rejected};
    ContributionCampaignModel roof;
    roof.id = "c1";
    roof.targetAmount = 10000;
    // This campaign has no target, so its progress must come out as 0 and not as a division by
    // zero; being closed, it also stays out of the active count.
    ContributionCampaignModel hall;
    hall.id = "c2";
    hall.status = "closed";
    s.campaigns = {roof, hall};
    // Ledger amounts are in whole currency units, as number or text, and are turned into cents:
    // 100 and "50.00" give 15000 of inflow. The direction is read without regard to case, and
    // "transfer" is listed but adds to neither total.
    s.ledgerEntries = {
        QJsonObject{
            {"direction", "credit"}, {"amount", 100}, {"occurred_at", "2024-06-02T10:00:00Z"}},
        QJsonObject{{"direction", "CREDIT"}, {"amount", "50.00"}, {"currency", "USD"}},
        QJsonObject{{"direction", "debit"}, {"amount", 20}},
        QJsonObject{{"direction", "transfer"}, {"amount", 5}},
    };
    return s;
}

} // namespace

TEST(FinancialReportCalculators, RatiosDelaysAndScores) {
    // A zero or negative divisor gives 0. asPercent keeps its result between 0 and 1: 5 of 2 would
    // be 2.5 and is cut to 1, and a negative share becomes 0.
    EXPECT_EQ(Calc::safeRatio(5, 0), 0);
    EXPECT_EQ(Calc::safeRatio(5, -2), 0);
    EXPECT_EQ(Calc::asPercent(5, 2), 1);
    EXPECT_EQ(Calc::asPercent(-1, 2), 0);

    // The delay counts whole 24-hour spans from the end of the due day, not from its start. For 10
    // March that is midnight to the 11th, so 10:00 on the 11th is 10 hours and gives 0, while
    // 01:00 on the 12th is 25 hours and gives 1.
    const QDateTime due = local(2024, 3, 10);
    struct {
        const char *name;
        std::optional<QDateTime> paid;
        int days;
    } const delays[] = {
        {"paid on the due day", local(2024, 3, 10, 18), 0},
        {"paid at 10:00 the day after", local(2024, 3, 11, 10), 0},
        {"paid 25 hours after the due day", local(2024, 3, 12, 1, 0), 1},
        {"unpaid, due day ended under 24 hours ago", std::nullopt, 0},
    };
    // The clock is the same for all rows, 20:00 on 11 March; a payment date takes its place, as
    // the third row shows by reaching 1 day where the clock alone gives 0.
    for (const auto &c : delays)
        EXPECT_EQ(Calc::delayInDays(due, local(2024, 3, 11, 20), c.paid), c.days) << c.name;
    EXPECT_EQ(Calc::agingLabel(Calc::delayInDays(due, local(2024, 3, 11, 20))), "Current");

    struct {
        const char *name;
        int methods, pending;
        double collection, compliance, feeLoad, overdue;
        double score;
        // Each row moves few inputs away from a perfect 100, so the lost points show a term's
        // weight. Ten pending payments cost 10, a fee load of 25 % costs 10, and a collection rate
        // of 0.4 costs 21. With no data the score is 41, not 0, because nothing overdue, pending
        // or charged still earns points.
        const char *label;
    } const health[] = {
        {"no data", 0, 0, 0, 0, 0, 0, 41.0, "Fragile"},
        {"everything right", 3, 0, 1, 1, 0, 0, 100, "Strong"},
        {"ten pending zero their term", 3, 10, 1, 1, 0, 0, 90, "Strong"},
        {"a fee load of 25 % zeroes its term", 3, 0, 1, 1, 0.25, 0, 90, "Strong"},
        {"12.5 % halves it", 3, 0, 1, 1, 0.125, 0, 95, "Strong"},
        {"stable", 3, 0, 0.4, 1, 0, 0, 79, "Stable"},
        {"mixed", 3, 0, 0.2, 0.5, 0, 0.2, 58, "Mixed"},
    };
    for (const auto &c : health) {
        const auto h = Calc::buildHealthScore(c.methods, c.pending, c.collection, c.compliance,
                                              c.feeLoad, c.overdue);
        EXPECT_NEAR(h.score, c.score, 1e-9) << c.name;
        EXPECT_EQ(h.label, c.label) << c.name;
    }
    // The signals have a fixed order that the indexes rely on. Rates are rounded to whole
    // percents, 0.856 to 86%, but the fee load keeps one decimal, 0.0346 to 3.5%.
    const auto signal = Calc::buildHealthScore(1, 0, 0.856, 0.5, 0.0346, 0.1).signalList;
    ASSERT_EQ(signal.size(), 4);
    EXPECT_EQ(signal[0].label, "Collection rate");
    EXPECT_EQ(signal[0].value, "86%");
    EXPECT_EQ(signal[3].label, "Fee load");
    EXPECT_EQ(signal[3].value, "3.5%");

    struct {
        const char *name;
        int paid, raised, onTime, overdue, rejected;
        // With nothing raised the score is 100 whatever the other inputs say. The delay costs 20
        // points at most, reached at 12 days, so 6 days cost 10 and 40 days no more than 20.
        double delay, participation, score;
    } const members[] = {
        {"nothing raised", 0, 0, 0, 5, 9, 30, 0, 100},
        {"five rejected proofs", 4, 4, 4, 0, 5, 0, 1, 99.2},
        {"six days late cost ten points", 4, 4, 4, 0, 0, 6, 1, 90},
        {"twelve days or more cost twenty", 4, 4, 4, 0, 0, 40, 1, 80},
        {"nothing paid, all overdue", 0, 2, 0, 2, 0, 0, 0, 5},
    };
    for (const auto &c : members)
        EXPECT_NEAR(Calc::memberReliabilityScore(c.paid, c.raised, c.onTime, c.overdue, c.rejected,
                                                 c.delay, c.participation),
                    c.score, 1e-9)
            << c.name;

    // The buckets exist even for an empty list, so a reader of the report can index all five
    // without checking.
    const auto empty = Calc::buildAgingBuckets({});
    ASSERT_EQ(empty.size(), 5);
    EXPECT_EQ(empty[4].label, "90+ days");
    for (const auto &b : empty)
        EXPECT_EQ(b.count + b.amount, 0);
    // Both edges of each bucket are tried: day 30 still belongs to the first one after "Current",
    // day 31 to the next.
    struct {
        int days;
        const char *label;
    } const aging[] = {{0, "Current"},     {1, "1-30 days"},   {30, "1-30 days"},
                       {31, "31-60 days"}, {60, "31-60 days"}, {61, "61-90 days"},
                       {90, "61-90 days"}, {91, "90+ days"}};
    for (const auto &c : aging)
        EXPECT_EQ(Calc::agingLabel(c.days), c.label) << c.days;
}

TEST(FinancialReportBuilders, OneMonthOfOneAssociation) {
    const FinancialReportsSnapshot snapshot = juneSnapshot();
    const FinancialReportsBundle b = FinancialReportBuilders(snapshot, kNow).bundle(true);

    // Approved payments only: 10000 + 5000 + 3000 + 1000. Taking off the fees of 150 and 100
    // leaves the net 18750.
    EXPECT_EQ(b.summary.grossCollected, 19000);
    EXPECT_EQ(b.summary.netCollected, 18750);
    EXPECT_EQ(b.summary.platformFees, 150);
    EXPECT_EQ(b.summary.gatewayFees, 100);
    // This is Ben's payment for i3. That invoice itself is still "unpaid", so its 8000 counts as
    // pending here and as outstanding below.
    EXPECT_EQ(b.summary.pendingAmount, 8000);
    EXPECT_EQ(b.summary.pendingPayments, 1);
    // The cancelled invoice is in no total; the one in its grace period is not overdue yet.
    EXPECT_EQ(b.summary.outstandingAmount, 10000);
    EXPECT_EQ(b.summary.overdueAmount, 8000);
    // Collected over collected plus outstanding: 19000 of 19000 + 10000.
    EXPECT_DOUBLE_EQ(b.summary.collectionRate, 19000.0 / 29000.0);
    // Categories come largest first: 15000, 3000, 1000. The assertion stops the test before the
    // indexes below could run past the end.
    ASSERT_EQ(b.summary.categories.size(), 3);
    EXPECT_EQ(b.summary.categories[0].category, "Dues");
    EXPECT_EQ(b.summary.categories[1].category, "Contributions");
    EXPECT_EQ(b.summary.categories[2].category, "Other"); // its invoice is not in the range
    qint64 categorySum = 0;
    for (const auto &c : b.summary.categories)
        categorySum += c.amount;
    EXPECT_EQ(categorySum, b.summary.grossCollected);

    // The grace-period invoice is past its due day but not overdue, as on the dashboards.
    const auto &out = b.outstandingReport;
    EXPECT_EQ(out.invoiceCount, 2);
    EXPECT_EQ(out.overdueCount, 1);
    EXPECT_EQ(out.overdueAmount, b.summary.overdueAmount);
    EXPECT_EQ(out.totalOutstanding, b.summary.outstandingAmount);
    ASSERT_EQ(out.rows.size(), 2);
    EXPECT_EQ(out.rows[0].invoiceNumber, "INV-i3");
    // From the end of 10 June to noon on the 15th is four and a half days, cut to 4. The next row
    // shows 1 day for i4 although its grace still runs: the days ignore the grace, the overdue
    // count does not.
    EXPECT_EQ(out.rows[0].daysOverdue, 4);
    EXPECT_EQ(out.rows[1].daysOverdue, 1);
    int bucketCount = 0;
    qint64 bucketAmount = 0;
    for (const auto &bucket : out.agingBuckets) {
        bucketCount += bucket.count;
        bucketAmount += bucket.amount;
    }
    EXPECT_EQ(bucketCount, out.invoiceCount);
    EXPECT_EQ(bucketAmount, out.totalOutstanding);
    // Bucket 1 is "1-30 days" and holds both invoices, so aging too goes by days past due and not
    // by grace.
    EXPECT_EQ(out.agingBuckets[1].count, 2);

    const auto &rows = b.compliance.members;
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].memberId, "ann");
    // Compliance looks at dues only: Ann's contribution of 3000 is in neither this count nor the
    // 15000 paid.
    EXPECT_EQ(rows[0].invoicesRaised, 2);
    EXPECT_EQ(rows[0].paidTotal, 15000);
    // i1 was paid on its due day, i2 two whole days after its own ended: (0 + 2) / 2.
    EXPECT_DOUBLE_EQ(rows[0].averageDelayDays, 1.0);
    // Equal rates: fewer overdue invoices first; a member without invoices counts at 0.
    EXPECT_EQ(rows[1].memberId, "cy");
    EXPECT_EQ(rows[1].reliabilityScore, 100);
    EXPECT_EQ(rows[2].memberId, "ben");
    EXPECT_EQ(rows[2].invoicesRaised, 2);
    EXPECT_EQ(rows[2].invoicesOverdue, 1);
    // The mean of the members' rates, 1 for Ann and 0 for Cy and Ben.
    EXPECT_DOUBLE_EQ(b.compliance.complianceRate, 1.0 / 3.0);
    for (const auto &row : rows)
        EXPECT_EQ(row.invoicesPaid + row.invoicesOutstanding, row.invoicesRaised)
            << row.memberId.toStdString();

    ASSERT_EQ(b.reliabilityScores.size(), 3);
    // Sorted by score, so Cy, with nothing raised and thus 100, comes before Ann, unlike in the
    // compliance rows.
    EXPECT_EQ(b.reliabilityScores[0].memberId, "cy");
    EXPECT_EQ(b.reliabilityScores[1].memberId, "ann");
    EXPECT_EQ(b.reliabilityScores[1].onTimeCount, 1);
    // One of two invoices on time costs 17.5 points and an average delay of one day 20/12, about
    // 1.67, which leaves 80.83.
    EXPECT_NEAR(b.reliabilityScores[1].score, 80.8333333, 1e-6);
    EXPECT_EQ(b.reliabilityScores[1].label, "Reliable");
    EXPECT_EQ(b.reliabilityScores[2].rejectedProofs, 2);
    EXPECT_NEAR(b.reliabilityScores[2].score, 24.6, 1e-9);
    EXPECT_EQ(b.reliabilityScores[2].riskLabel, "High risk");
    ASSERT_EQ(b.memberInsights.size(), 3);
    EXPECT_EQ(b.memberInsights[1].contributionTotal, 3000);

    ASSERT_EQ(b.campaignReports.size(), 2);
    EXPECT_EQ(b.campaignReports[0].raisedAmount, 3000);
    EXPECT_EQ(b.campaignReports[0].contributors, 1);
    // Ben and Cy have no invoice for this campaign, so they do not count as non-contributors.
    EXPECT_EQ(b.campaignReports[0].nonContributors, 0);
    EXPECT_DOUBLE_EQ(b.campaignReports[0].progressRate, 0.3);
    EXPECT_EQ(b.campaignReports[1].targetAmount, 0);
    EXPECT_EQ(b.campaignReports[1].progressRate, 0);

    ASSERT_EQ(b.methodBreakdown.items.size(), 3);
    EXPECT_EQ(b.methodBreakdown.items[0].label, "Bank Transfer");
    // "bank_transfer" and "bank transfer" are merged into this one item.
    EXPECT_EQ(b.methodBreakdown.items[0].count, 2);
    EXPECT_EQ(b.methodBreakdown.items[1].label, "Stripe");
    EXPECT_DOUBLE_EQ(b.feeBreakdown.feeLoad, 250.0 / 19000.0);

    // Only the range's month: the months before it are not read, so not shown as nothing.
    ASSERT_EQ(b.monthlyTrend.size(), 1);
    EXPECT_EQ(b.monthlyTrend[0].label, "Jun 2024");
    EXPECT_EQ(b.monthlyTrend[0].collected, b.summary.grossCollected);
    EXPECT_EQ(b.monthlyTrend[0].outstanding, b.summary.outstandingAmount);

    EXPECT_EQ(b.ledgerReport.entries.size(), 4);
    EXPECT_EQ(b.ledgerReport.totalInflow, 15000);
    EXPECT_EQ(b.ledgerReport.totalOutflow, 2000);
    EXPECT_EQ(b.ledgerReport.netMovement, 13000);
    EXPECT_EQ(b.ledgerReport.entries[0].currency, "EUR");
    EXPECT_EQ(b.ledgerReport.entries[1].currency, "USD");
    // An entry without a time takes the clock's.
    EXPECT_EQ(b.ledgerReport.entries[2].occurredAt, kNow);

    EXPECT_EQ(b.overview.invoicesIssued, 5);
    EXPECT_EQ(b.overview.invoicesPaid, 3);
    EXPECT_EQ(b.overview.activeCampaigns, 1);
    // Unlike Ann's own average, this one includes the paid contribution: (0 + 2 + 0) / 3.
    EXPECT_DOUBLE_EQ(b.overview.averageDelayDays, 2.0 / 3.0);
    EXPECT_EQ(b.overview.overdueAmount, 8000);
    // The "Overdue share" signal and its trend read one ratio: the overdue amount of the
    // outstanding (8000 of 10000).
    EXPECT_DOUBLE_EQ(b.overview.overdueShare, 0.8);
    EXPECT_DOUBLE_EQ(financialReportTrendFigures(b).value("Overdue share"), 0.8);
    EXPECT_EQ(b.overview.health.signalList[2].value, "80%");
    EXPECT_EQ(b.filters.range, snapshot.filters.range);
    EXPECT_TRUE(b.canExport);
}

// One rule with the dashboards: an invoice awaiting confirmation is neither owed nor overdue,
// whatever its date; a rejected one past its grace is both; overdue never exceeds outstanding.
// The trend shows the months of the range only.
TEST(FinancialReportBuilders, AwaitingConfirmationIsNeitherOwedNorOverdue) {
    FinancialReportsSnapshot s;
    s.context.currency = "USD";
    s.members = {{"ben", "Ben Ode", "", "member"}};
    // Only "w" is left out of what is owed: 1500 + 1000 + 700 gives 3200. "u" is due on 20 June,
    // after the clock, so 2500 is overdue, by coincidence the same figure as the pending amount.
    s.invoices = {invoice("w", "ben", "dues", 2500, local(2024, 6, 2), "pending_confirmation"),
                  invoice("r", "ben", "dues", 1500, local(2024, 6, 3), "rejected"),
                  invoice("o", "ben", "dues", 1000, local(2024, 6, 4), "overdue"),
                  invoice("u", "ben", "dues", 700, local(2024, 6, 20), "unpaid")};
    s.payments = {payment("w", "ben", "pending_confirmation", 2500, "cash", local(2024, 6, 3))};
    struct Case {
        FinancialReportDatePreset preset;
        QStringList months;
    };
    // The trend begins with the first month of the range and stops at the clock's month, so the
    // year gives six points and not twelve.
    for (const Case &c :
         {Case{FinancialReportDatePreset::thisMonth, {"Jun 2024"}},
          Case{FinancialReportDatePreset::thisQuarter, {"Apr 2024", "May 2024", "Jun 2024"}},
          Case{FinancialReportDatePreset::thisYear,
               {"Jan 2024", "Feb 2024", "Mar 2024", "Apr 2024", "May 2024", "Jun 2024"}}}) {
        // Only the range changes between the rounds. All invoices fall in June, which each range
        // covers, so the totals must stay the same.
        s.filters.range = FinancialReportDateRange::forPreset(c.preset, kNow);
        const FinancialReportsBundle b = FinancialReportBuilders(s, kNow).bundle(false);
        EXPECT_EQ(b.summary.outstandingAmount, 3200);
        EXPECT_EQ(b.summary.overdueAmount, 2500);
        EXPECT_EQ(b.summary.pendingAmount, 2500);
        EXPECT_EQ(b.outstandingReport.invoiceCount, 3);
        EXPECT_EQ(b.outstandingReport.totalOutstanding, 3200);
        EXPECT_EQ(b.outstandingReport.overdueCount, 2);
        EXPECT_EQ(b.outstandingReport.overdueAmount, 2500);
        EXPECT_EQ(b.compliance.members[0].outstandingTotal, 3200);
        QStringList months;
        for (const MonthlyCollectionPoint &p : b.monthlyTrend)
            months << p.label;
        EXPECT_EQ(months, c.months);
    }
}

TEST(FinancialReportBuilders, AnAssociationWithoutData) {
    FinancialReportsSnapshot snapshot;
    snapshot.members = {{"m", "Member", "", ""}};
    const FinancialReportsBundle b = FinancialReportBuilders(snapshot, kNow).bundle(false);
    EXPECT_EQ(b.summary.grossCollected + b.summary.outstandingAmount, 0);
    EXPECT_EQ(b.summary.collectionRate, 0);
    EXPECT_TRUE(b.summary.categories.isEmpty());
    EXPECT_TRUE(b.outstandingReport.rows.isEmpty());
    EXPECT_EQ(b.outstandingReport.agingBuckets.size(), 5);
    ASSERT_EQ(b.compliance.members.size(), 1);
    EXPECT_EQ(b.compliance.complianceRate, 0);
    EXPECT_EQ(b.compliance.members[0].reliabilityScore, 100);
    EXPECT_EQ(b.monthlyTrend.size(), 1);
    EXPECT_TRUE(b.ledgerReport.entries.isEmpty());
    // The same 41 as the "no data" row of the calculator test, here reached through the whole
    // builder.
    EXPECT_NEAR(b.overview.health.score, 41.0, 1e-9);
    EXPECT_EQ(b.overview.health.label, "Fragile");
    // Filters without a range report on the current month of the clock.
    EXPECT_EQ(b.filters.range->preset, FinancialReportDatePreset::thisMonth);
}

// Underscores and runs of spaces separate words, and only the first letter of a word is raised, so
// "mPesa" becomes "MPesa". A method of blanks counts as empty and falls back to the provider.
TEST(FinancialReportBuilders, PaymentMethodLabels) {
    struct {
        const char *method, *provider, *label;
    } const cases[] = {{"bank_transfer", "manual", "Bank Transfer"},
                       {"bank  transfer", "manual", "Bank Transfer"},
                       {"", "stripe", "Stripe"},
                       {"  ", "manual", "Manual"},
                       {"mobile_money_mPesa", "manual", "Mobile Money MPesa"}};
    for (const auto &c : cases)
        EXPECT_EQ(FinancialReportBuilders::paymentMethodLabel(c.method, c.provider), c.label)
            << c.method;
}

TEST(FinancialReportBuilders, TwelveMembersGiveEightInsightsInReliabilityOrder) {
    FinancialReportsSnapshot snapshot;
    for (int i = 0; i < 12; ++i) {
        const QString id = QStringLiteral("m%1").arg(i);
        snapshot.members.append({id, id, QString(), QString()});
        // Every other member leaves a dues invoice unpaid, which lowers their score.
        auto unpaid = invoice("x", "", "dues", 1000, local(2024, 6, 1), i % 2 ? "unpaid" : "paid",
                              local(2024, 6, 1, 9));
        unpaid.id = id + QStringLiteral("-inv");
        unpaid.memberId = id;
        snapshot.invoices.append(unpaid);
    }
    const FinancialReportsBundle b = FinancialReportBuilders(snapshot, kNow).bundle(false);
    ASSERT_EQ(b.reliabilityScores.size(), 12);
    // Checked before the loop, which indexes both lists up to this count.
    ASSERT_EQ(b.memberInsights.size(), FinancialReportBuilders::kInsightCount);
    for (int i = 0; i < FinancialReportBuilders::kInsightCount; ++i)
        EXPECT_EQ(b.memberInsights[i].memberId, b.reliabilityScores[i].memberId) << i;
    // Must be strictly greater: with equal scores throughout, the order compared above would prove
    // nothing.
    EXPECT_GT(b.reliabilityScores.first().score, b.reliabilityScores.last().score);
}

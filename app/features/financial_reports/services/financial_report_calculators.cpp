/*
 * Turns counts, ratios and moments into the scores, labels and aging buckets of the financial
 * reports. Nothing here keeps state apart from the fixed list of aging labels, so the functions
 * can be called in any order. The ratios rest on safeRatio, which deals with empty totals, and
 * asPercent adds the clamp that the member score relies on. buildAgingBuckets uses agingLabel to
 * find the bucket a row belongs to.
 */
#include "features/financial_reports/services/financial_report_calculators.h"

#include "core/time/association_time.h"

#include <QStringList>

#include <algorithm>

namespace kelmar::financial_reports {

namespace {

constexpr qint64 kDaySeconds = 24 * 60 * 60;
// Ten pending approvals use up the whole pending term of the health score; five leave half of it.
constexpr double kPendingSaturation = 10;
constexpr double kMethodSaturation = 3;
// With no payment method a fifth of the method term is still granted; one method gives a third,
// three or more give all of it.
constexpr double kNoMethodTerm = 0.2;
constexpr double kFeeLoadCeiling = 0.25;
// Four rejected proofs reach the cap. The member score weighs this term at 0.05, so rejections
// cost at most 0.8 points out of 100.
constexpr double kRejectionStep = 0.04;
constexpr double kRejectionCap = 0.16;
// Twelve days of average delay reach the cap of 0.2, which takes 20 points off the member score.
constexpr double kDelayDivisor = 60;
constexpr double kDelayCap = 0.2;

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

QString percentText(double fraction, int decimals) {
    return QString::number(fraction * 100, 'f', decimals) + QLatin1Char('%');
}

const QStringList &agingLabels() {
    static const QStringList labels{QStringLiteral("Current"), QStringLiteral("1-30 days"),
                                    QStringLiteral("31-60 days"), QStringLiteral("61-90 days"),
                                    QStringLiteral("90+ days")};
    return labels;
}

} // namespace

double FinancialReportCalculators::safeRatio(double value, double total) {
    return total <= 0 ? 0 : value / total;
}

double FinancialReportCalculators::asPercent(double value, double total) {
    return clamp01(safeRatio(value, total));
}

int FinancialReportCalculators::delayInDays(const QDateTime &due, const QDateTime &now,
                                            const std::optional<QDateTime> &paid) {
    // Each moment turned into an instant once: every comparison of local times converts again.
    const QTimeZone zone = core::AssociationTime::calendarZone();
    const QDate dueDay = due.toTimeZone(zone).date();
    const qint64 boundary = QDateTime(dueDay, QTime(23, 59, 59), zone).toMSecsSinceEpoch();
    const qint64 reference = (paid ? *paid : now).toMSecsSinceEpoch();
    if (reference <= boundary)
        return 0;
    // Integer division drops the part day. For an invoice due on the 10th, a payment at noon on
    // the 11th gives 0 and one at noon on the 12th gives 1, since the count starts at 23:59:59 on
    // the 10th.
    return static_cast<int>((reference - boundary) / 1000 / kDaySeconds);
}

FinancialHealthScore FinancialReportCalculators::buildHealthScore(int methods, int pending,
                                                                  double collection,
                                                                  double compliance, double feeLoad,
                                                                  double overdueShare) {
    const double pendingTerm = pending <= 0 ? 1 : 1 - std::min(pending / kPendingSaturation, 1.0);
    const double methodTerm =
        methods <= 0 ? kNoMethodTerm : std::min(methods / kMethodSaturation, 1.0);
    const double feeTerm =
        clamp01(1 - std::min(std::max(feeLoad, 0.0), kFeeLoadCeiling) / kFeeLoadCeiling);
    // The weights add up to 1, so a change to one needs a change to another. With collection 0.8,
    // compliance 0.7, overdue share 0.25, 5 pending, 2 methods and fee load 0.05 the terms are
    // 0.28 + 0.14 + 0.15 + 0.05 + 0.033 + 0.08, a score of about 73.3, "Stable".
    const double raw = 0.35 * clamp01(collection) + 0.20 * clamp01(compliance) +
                       0.20 * (1 - clamp01(overdueShare)) + 0.10 * pendingTerm + 0.05 * methodTerm +
                       0.10 * feeTerm;
    FinancialHealthScore health;
    health.score = std::clamp(raw * 100, 0.0, 100.0);
    if (health.score >= 85) {
        health.label = QStringLiteral("Strong");
        health.description =
            QStringLiteral("Collections are healthy and exceptions are controlled.");
    } else if (health.score >= 70) {
        health.label = QStringLiteral("Stable");
        health.description =
            QStringLiteral("The finance position is stable, with a few cleanup areas.");
    } else if (health.score >= 55) {
        health.label = QStringLiteral("Mixed");
        health.description =
            QStringLiteral("Core collections are working, but leakage and delays are visible.");
    } else {
        health.label = QStringLiteral("Fragile");
        health.description = QStringLiteral(
            "The association needs tighter collection follow-up and approval hygiene.");
    }
    // The signals show the figures as passed in, while the score uses clamped ones.
    health.signalList = {
        {QStringLiteral("Collection rate"), percentText(collection, 0),
         QStringLiteral("Approved collections versus billed obligations.")},
        {QStringLiteral("Dues compliance"), percentText(compliance, 0),
         QStringLiteral("Members keeping up with dues invoices.")},
        {QStringLiteral("Overdue share"), percentText(overdueShare, 0),
         QStringLiteral("Outstanding balance already past due.")},
        {QStringLiteral("Fee load"), percentText(feeLoad, 1),
         QStringLiteral("Combined platform and gateway cost on collected funds.")},
    };
    return health;
}

double FinancialReportCalculators::memberReliabilityScore(int paid, int raised, int onTime,
                                                          int overdue, int rejected,
                                                          double averageDelay,
                                                          double participation) {
    // A member who was billed nothing gets the full score, whatever the other arguments are.
    if (raised == 0)
        return 100;
    const double paidRatio = asPercent(paid, raised);
    const double onTimeRatio = paid > 0 ? asPercent(onTime, paid) : 0;
    const double overdueRatio = asPercent(overdue, std::max(raised, 1));
    const double rejection = std::min(rejected * kRejectionStep, kRejectionCap);
    const double delay = std::min(averageDelay / kDelayDivisor, kDelayCap);
    // The positive weights add up to 1 and the delay is taken off afterwards. With 3 of 4 paid, 2
    // on time, 1 overdue, 1 rejection, 6 days' delay and participation 0.5 this is 0.694 - 0.1, a
    // score of about 59.4.
    const double raw = 0.35 * paidRatio + 0.35 * onTimeRatio + 0.15 * clamp01(participation) +
                       0.10 * (1 - overdueRatio) + 0.05 * (1 - rejection) - delay;
    return clamp01(raw) * 100;
}

QString FinancialReportCalculators::agingLabel(int daysOverdue) {
    const QStringList &labels = agingLabels();
    if (daysOverdue <= 0)
        return labels[0];
    if (daysOverdue <= 30)
        return labels[1];
    if (daysOverdue <= 60)
        return labels[2];
    if (daysOverdue <= 90)
        return labels[3];
    return labels[4];
}

QList<AgingBucket>
FinancialReportCalculators::buildAgingBuckets(const QList<OutstandingInvoiceReportRow> &rows) {
    QList<AgingBucket> buckets;
    // One bucket per label, in label order, so a bucket without invoices still appears with zeros.
    for (const QString &label : agingLabels())
        buckets.append(AgingBucket{label, 0, 0});
    for (const OutstandingInvoiceReportRow &row : rows) {
        // The lookup finds a match because agingLabel returns entries of this same list; a label
        // built elsewhere could give -1 and index outside the buckets.
        const qsizetype at = agingLabels().indexOf(agingLabel(row.daysOverdue));
        buckets[at].count += 1;
        buckets[at].amount += row.amountDue;
    }
    return buckets;
}

std::pair<QString, QString> FinancialReportCalculators::reliabilityLabels(double score) {
    if (score >= 85)
        return {QStringLiteral("Highly reliable"), QStringLiteral("Low risk")};
    if (score >= 70)
        return {QStringLiteral("Reliable"), QStringLiteral("Moderate risk")};
    if (score >= 55)
        return {QStringLiteral("Watchlist"), QStringLiteral("Elevated risk")};
    return {QStringLiteral("Needs attention"), QStringLiteral("High risk")};
}

} // namespace kelmar::financial_reports

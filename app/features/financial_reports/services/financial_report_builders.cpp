/*
 * Turns one snapshot of invoices, payments, proofs, members, campaigns and ledger entries into the
 * figures of the financial reports. The constructor sorts the rows into lists of pointers and
 * works out each kept invoice's overdue flag, amounts and delays once, at a fixed `now`; the
 * report methods then read those lists and facts. bundle() runs the reports in turn and hands five
 * finished ones to overview(), which draws the headline figures from them. The free functions at
 * the end flatten a bundle into keyed numbers and express the change between two numbers as a
 * percentage.
 */
#include "features/financial_reports/services/financial_report_builders.h"

#include "core/time/association_time.h"
#include "features/financial_reports/services/financial_report_calculators.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace kelmar::financial_reports {

using finance::FinanceInvoiceModel;
using finance::FinancePaymentModel;
using Calc = FinancialReportCalculators;

namespace {

// An exact, case-sensitive match: a status spelled any other way counts as not paid wherever the
// reports ask here.
bool isPaid(const FinanceInvoiceModel &invoice) {
    return invoice.status == QLatin1String("paid");
}

bool isDues(const FinanceInvoiceModel &invoice) {
    return invoice.invoiceKind == QLatin1String("dues");
}

// Goes by the campaign link and not by `invoiceKind`, so it is the presence of a campaign id that
// brings an invoice into the participation rate and into memberInsight's contribution total.
bool isContribution(const FinanceInvoiceModel &invoice) {
    return invoice.contributionCampaignId.has_value();
}

// The mean as a double: delays of 0, 3 and 6 days give 3. An empty list gives 0 instead of
// dividing by zero, so a member without paid dues shows an average delay of 0.
double average(const QList<int> &values) {
    if (values.isEmpty())
        return 0;
    double sum = 0;
    for (int v : values)
        sum += v;
    return sum / static_cast<double>(values.size());
}

// Gives "Mar 2024" for any day of that month, in English whatever the locale. The date must be
// valid: month() is 0 for an invalid QDate and would index before the table.
QString monthLabel(const QDate &month) {
    static const char *const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QString::fromLatin1(names[month.month() - 1]) + QLatin1Char(' ') +
           QString::number(month.year());
}

// Items keyed by a label in first-seen order, then largest amount first.
template<typename Item> void sortByAmount(QList<Item> &items) {
    // The sort has to be stable for equal amounts to keep their first-seen order; with a plain
    // sort, two equal categories could change places.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item &a, const Item &b) { return a.amount > b.amount; });
}

} // namespace

ReportMemberProfile ReportMemberProfile::fromMap(const QJsonObject &row) {
    namespace read = finance::read;
    ReportMemberProfile member;
    member.id = read::text(row.value(QStringLiteral("id")));
    // Joining with a space and trimming afterwards covers a row in which one of the two names is
    // empty: the stray space at either end goes, and if both are empty nothing remains and the
    // fallback below applies.
    const QString name = (read::text(row.value(QStringLiteral("first_name"))) + QLatin1Char(' ') +
                          read::text(row.value(QStringLiteral("last_name"))))
                             .trimmed();
    member.name = name.isEmpty() ? QStringLiteral("Member") : name;
    member.email = read::text(row.value(QStringLiteral("email")));
    member.roleSlug = read::text(row.value(QStringLiteral("role_slug")));
    return member;
}

// Sorts the snapshot into the lists the reports walk. They hold pointers to the snapshot's own
// elements, and `m_facts` is keyed by those pointers, so the elements must stay in place for as
// long as the builder is used. `m_now` is set before the body runs, which the calls on it below
// rely on.
FinancialReportBuilders::FinancialReportBuilders(const FinancialReportsSnapshot &snapshot,
                                                 QDateTime now)
    : m_snapshot(snapshot)
    , m_now(std::move(now)) {
    // Cancelled invoices are dropped here once, so no report that walks `m_invoices` or
    // `m_invoicesByMember` has to test for them again.
    for (const FinanceInvoiceModel &invoice : snapshot.invoices)
        if (invoice.status != QLatin1String("cancelled")) {
            m_invoices.append(&invoice);
            m_invoicesByMember[invoice.memberId].append(&invoice);
            // Each figure of an invoice at `now` once: they read the local calendar.
            InvoiceFacts facts;
            facts.overdue = isOverdue(invoice);
            facts.dueAtMs = invoice.dueDate.toMSecsSinceEpoch();
            facts.dueNow = invoice.totalDueAt(m_now);
            // The amount due as it stood at the moment of payment. Without a payment time it falls
            // back to the amount at `now`, which is why `dueNow` has to be filled first.
            facts.duePaid = invoice.paidAt ? invoice.totalDueAt(*invoice.paidAt) : facts.dueNow;
            facts.delayNow = Calc::delayInDays(invoice.dueDate, m_now);
            // The delay is frozen at the payment time when there is one, so a paid invoice does
            // not grow later with each passing day. Otherwise it takes `delayNow`, which must
            // already be set.
            facts.delayPaid = invoice.paidAt
                                  ? Calc::delayInDays(invoice.dueDate, m_now, invoice.paidAt)
                                  : facts.delayNow;
            m_facts.insert(&invoice, facts);
        }
    for (const auto &proof : snapshot.proofs)
        if (proof.status == QLatin1String("rejected"))
            ++m_rejectedByMember[proof.memberId];
    // Payments are split by status into approved and pending; one with any other status enters
    // neither list and so counts in no report.
    for (const FinancePaymentModel &payment : snapshot.payments) {
        if (payment.status == QLatin1String("approved")) {
            m_approved.append(&payment);
            // Kept in step with `m_approved`: index i in both lists is the same payment, and
            // monthlyTrend reads them side by side. Anything appended to one must be appended to
            // the other.
            m_approvedAtMs.append(paymentTime(payment).toMSecsSinceEpoch());
        } else if (payment.status == QLatin1String("pending_confirmation"))
            m_pending.append(&payment);
    }
}

// The approval time places a payment in a month of the trend; an approved payment that carries no
// approval time is placed by its submission time.
QDateTime FinancialReportBuilders::paymentTime(const FinancePaymentModel &payment) {
    return payment.approvedAt ? *payment.approvedAt : payment.submittedAt;
}

bool FinancialReportBuilders::isOverdue(const FinanceInvoiceModel &invoice) const {
    // The dashboards' rule: an invoice awaiting confirmation is not overdue, whatever its date.
    return invoice.isOverdueAt(m_now);
}

// Returns a reference, so the empty case needs a list that outlives the call, hence the static
// one. Looking up with constFind adds no entry for an unknown member.
const QList<const FinanceInvoiceModel *> &
FinancialReportBuilders::memberInvoices(const QString &memberId) const {
    static const QList<const FinanceInvoiceModel *> none;
    const auto it = m_invoicesByMember.constFind(memberId);
    return it == m_invoicesByMember.constEnd() ? none : *it;
}

// A member with no rejected proof has no entry in the hash, and value() then gives 0.
int FinancialReportBuilders::rejectedProofs(const QString &memberId) const {
    return m_rejectedByMember.value(memberId);
}

// Collected figures come from approved payments, pending ones from payments awaiting confirmation,
// and outstanding ones from invoices still owed. The amounts already received are therefore not
// read off the invoices.
CollectionSummaryReport FinancialReportBuilders::collectionSummary() const {
    QHash<QString, const FinanceInvoiceModel *> byId;
    for (const FinanceInvoiceModel *invoice : m_invoices)
        byId.insert(invoice->id, invoice);
    CollectionSummaryReport report;
    QList<CollectionBreakdownItem> categories;
    for (const FinancePaymentModel *payment : m_approved) {
        report.grossCollected += payment->grossAmount;
        report.netCollected += payment->netAmountToAssociation;
        report.platformFees += payment->platformFee;
        report.gatewayFees += payment->gatewayFee;
        // The lookup gives null when the payment's invoice is not among the kept ones, for
        // instance because it was cancelled. The money still counts in the totals and goes to
        // "Other".
        const FinanceInvoiceModel *invoice = byId.value(payment->invoiceId);
        const QString kind = invoice ? invoice->invoiceKind.trimmed().toLower() : QString();
        const QString category = kind == QLatin1String("dues") ? QStringLiteral("Dues")
                                 : kind == QLatin1String("contribution")
                                     ? QStringLiteral("Contributions")
                                     : QStringLiteral("Other");
        // A linear search is enough, as there are at most three categories. Appending on a miss
        // keeps them in first-seen order, which later decides ties in the sort.
        auto it =
            std::find_if(categories.begin(), categories.end(),
                         [&](const CollectionBreakdownItem &c) { return c.category == category; });
        if (it == categories.end())
            it = categories.insert(categories.end(), CollectionBreakdownItem{category, 0, 0, 0});
        it->amount += payment->grossAmount;
        it->count += 1;
    }
    for (const FinancePaymentModel *payment : m_pending)
        report.pendingAmount += payment->grossAmount;
    for (const FinanceInvoiceModel *invoice : m_invoices) {
        if (!invoice->isOwed())
            continue;
        // Each pointer in `m_invoices` was given its facts in the constructor, so this lookup
        // finds an entry.
        const InvoiceFacts &facts = m_facts[invoice];
        report.outstandingAmount += facts.dueNow;
        if (facts.overdue)
            report.overdueAmount += facts.dueNow;
    }
    // What was collected, measured against what was collected plus what is still owed: 3000
    // collected and 1000 outstanding compare 3000 with 4000. The floor of 1 keeps the divisor
    // above zero when there is neither.
    report.collectionRate =
        Calc::asPercent(report.grossCollected,
                        std::max<double>(report.grossCollected + report.outstandingAmount, 1));
    report.approvedPayments = static_cast<int>(m_approved.size());
    report.pendingPayments = static_cast<int>(m_pending.size());
    // Shares need the final gross total, so they wait until all payments are summed. Categories of
    // 7500 and 2500 are each measured against 10000.
    for (CollectionBreakdownItem &item : categories)
        item.share = Calc::asPercent(item.amount, std::max<double>(report.grossCollected, 1));
    sortByAmount(categories);
    report.categories = categories;
    return report;
}

// Compares the paid contribution invoices of a member with all of them: 3 paid out of 4 gives
// asPercent(3, 4). A member who was not sent any returns 1 without going through asPercent.
double FinancialReportBuilders::memberContributionParticipation(const QString &memberId) const {
    int count = 0;
    int paid = 0;
    for (const FinanceInvoiceModel *invoice : memberInvoices(memberId)) {
        if (!isContribution(*invoice))
            continue;
        ++count;
        if (isPaid(*invoice))
            ++paid;
    }
    return count == 0 ? 1 : Calc::asPercent(paid, std::max(count, 1));
}

// One row per member of the snapshot, built from that member's dues invoices alone. Members
// without dues still get a row with zero counts, while an invoice whose member is not in the
// snapshot's list reaches no row.
QList<DuesComplianceMemberReport> FinancialReportBuilders::complianceRows() const {
    QList<DuesComplianceMemberReport> rows;
    for (const ReportMemberProfile &member : m_snapshot.members) {
        DuesComplianceMemberReport row;
        row.memberId = member.id;
        row.memberName = member.name;
        row.email = member.email;
        row.roleSlug = member.roleSlug;
        QList<int> delays;
        int onTime = 0;
        for (const FinanceInvoiceModel *invoice : memberInvoices(member.id)) {
            if (!isDues(*invoice))
                continue;
            ++row.invoicesRaised;
            const InvoiceFacts &facts = m_facts[invoice];
            if (facts.overdue)
                ++row.invoicesOverdue;
            // Paid is tested before owed, so an invoice adds to one side at most: its amount goes
            // to `paidTotal` as it stood at payment, or to `outstandingTotal` as it stands now. An
            // invoice that is neither still counts as raised.
            if (isPaid(*invoice)) {
                ++row.invoicesPaid;
                row.paidTotal += facts.duePaid;
                const int delay = facts.delayPaid;
                delays.append(delay);
                // Only a delay of exactly 0 days counts as on time.
                if (delay == 0)
                    ++onTime;
            } else if (invoice->isOwed()) {
                ++row.invoicesOutstanding;
                row.outstandingTotal += facts.dueNow;
            }
        }
        row.averageDelayDays = average(delays);
        // Paid invoices against raised ones, so 3 of 4 gives asPercent(3, 4). The floor of 1
        // covers a member with no dues, for whom it becomes asPercent(0, 1).
        row.complianceRate = Calc::asPercent(row.invoicesPaid, std::max(row.invoicesRaised, 1));
        // The score mixes dues figures with two that reach beyond dues: the count of rejected
        // proofs and the contribution participation.
        row.reliabilityScore = Calc::memberReliabilityScore(
            row.invoicesPaid, row.invoicesRaised, onTime, row.invoicesOverdue,
            rejectedProofs(member.id), row.averageDelayDays,
            memberContributionParticipation(member.id));
        rows.append(row);
    }
    // Highest compliance first, and at equal compliance the member with fewer overdue invoices: of
    // two at the same rate with 0 and 2 overdue, the first leads. Members equal in both keep the
    // snapshot's order, since the sort is stable.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const DuesComplianceMemberReport &a, const DuesComplianceMemberReport &b) {
                         if (a.complianceRate != b.complianceRate)
                             return a.complianceRate > b.complianceRate;
                         return a.invoicesOverdue < b.invoicesOverdue;
                     });
    return rows;
}

// The overall rate is the mean of the members' rates, not paid over raised for the whole
// association: a member with one invoice weighs as much as one with twenty. With no members the
// rate is 0.
DuesComplianceReport FinancialReportBuilders::duesCompliance() const {
    DuesComplianceReport report;
    report.members = complianceRows();
    double sum = 0;
    for (const auto &row : report.members)
        sum += row.complianceRate;
    report.complianceRate =
        report.members.isEmpty() ? 0 : sum / static_cast<double>(report.members.size());
    return report;
}

// Takes the same owed invoices and the same `dueNow` as collectionSummary, so the two totals
// agree; a change to the filter here has to be made there as well.
OutstandingInvoicesReport FinancialReportBuilders::outstandingReport() const {
    OutstandingInvoicesReport report;
    for (const FinanceInvoiceModel *invoice : m_invoices) {
        if (!invoice->isOwed())
            continue;
        OutstandingInvoiceReportRow row;
        row.invoiceNumber = invoice->invoiceNumber;
        row.memberId = invoice->memberId;
        row.memberName = invoice->memberName;
        row.email = invoice->memberEmail;
        row.title = invoice->title;
        row.invoiceKind = invoice->invoiceKind;
        row.status = invoice->status;
        row.amountDue = m_facts[invoice].dueNow;
        row.dueDate = invoice->dueDate;
        row.daysOverdue = m_facts[invoice].delayNow;
        row.agingBucket = Calc::agingLabel(row.daysOverdue);
        // Taken from the stored rule and not from `daysOverdue`, because an invoice awaiting
        // confirmation is not overdue even when its due date has passed.
        row.overdue = m_facts[invoice].overdue;
        report.rows.append(row);
    }
    // Longest delay first; invoices with the same delay keep their order in the snapshot.
    std::stable_sort(
        report.rows.begin(), report.rows.end(),
        [](const OutstandingInvoiceReportRow &a, const OutstandingInvoiceReportRow &b) {
            return a.daysOverdue > b.daysOverdue;
        });
    for (const auto &row : report.rows) {
        report.totalOutstanding += row.amountDue;
        if (row.overdue) {
            report.overdueAmount += row.amountDue;
            ++report.overdueCount;
        }
    }
    report.invoiceCount = static_cast<int>(report.rows.size());
    report.agingBuckets = Calc::buildAgingBuckets(report.rows);
    return report;
}

// Builds on the compliance rows, so the invoice counts, totals and delays cover dues only. The
// result is ordered by score, and bundle() relies on that order when it picks members for
// insights.
QList<MemberReliabilityScore> FinancialReportBuilders::reliabilityScores() const {
    QList<MemberReliabilityScore> scores;
    for (const DuesComplianceMemberReport &row : complianceRows()) {
        MemberReliabilityScore score;
        score.memberId = row.memberId;
        score.memberName = row.memberName;
        score.email = row.email;
        score.roleSlug = row.roleSlug;
        score.invoicesRaised = row.invoicesRaised;
        score.invoicesPaid = row.invoicesPaid;
        score.paidTotal = row.paidTotal;
        score.outstandingTotal = row.outstandingTotal;
        score.averageDelayDays = row.averageDelayDays;
        score.overdueCount = row.invoicesOverdue;
        score.rejectedProofs = rejectedProofs(row.memberId);
        // Derives the late count from the average delay, rounded up and held between 0 and the
        // number of paid invoices. With 4 paid, an average of 1.5 gives 2 late and 2 on time, and
        // an average of 9 is held at 4 and leaves 0. The upper bound is a counter and cannot be
        // negative, as std::clamp requires.
        const int late =
            std::clamp(static_cast<int>(std::ceil(row.averageDelayDays)), 0, row.invoicesPaid);
        score.onTimeCount = std::max(row.invoicesPaid - late, 0);
        score.participationRate = memberContributionParticipation(row.memberId);
        score.score = Calc::memberReliabilityScore(
            score.invoicesPaid, score.invoicesRaised, score.onTimeCount, score.overdueCount,
            score.rejectedProofs, score.averageDelayDays, score.participationRate);
        // The order in the tie matters: the first value returned is the label, the second the risk
        // label.
        std::tie(score.label, score.riskLabel) = Calc::reliabilityLabels(score.score);
        scores.append(score);
    }
    std::stable_sort(scores.begin(), scores.end(),
                     [](const MemberReliabilityScore &a, const MemberReliabilityScore &b) {
                         return a.score > b.score;
                     });
    return scores;
}

// Carries the totals over from the reliability row and works out one figure afresh, the member's
// approved payments towards contribution invoices.
MemberFinancialInsight
FinancialReportBuilders::memberInsight(const MemberReliabilityScore &row) const {
    MemberFinancialInsight insight;
    insight.memberId = row.memberId;
    insight.memberName = row.memberName;
    insight.email = row.email;
    insight.roleSlug = row.roleSlug;
    insight.paidTotal = row.paidTotal;
    insight.outstandingTotal = row.outstandingTotal;
    insight.reliability = row;
    // Collected over all members and not just this one, since the loop below matches by who paid:
    // a payment counts for the paying member even if the invoice was issued to somebody else.
    QSet<QString> contributionInvoices;
    for (const FinanceInvoiceModel *invoice : m_invoices)
        if (isContribution(*invoice))
            contributionInvoices.insert(invoice->id);
    for (const FinancePaymentModel *payment : m_approved)
        if (payment->memberId == row.memberId && contributionInvoices.contains(payment->invoiceId))
            insight.contributionTotal += payment->grossAmount;
    return insight;
}

// Gives nothing for an empty id or one that matches no campaign, and bundle() then leaves the
// campaign out. Money raised comes from approved payments on the campaign's invoices, money
// outstanding from those invoices that are still owed.
std::optional<ContributionCampaignInsightReport>
FinancialReportBuilders::campaignReport(const QString &campaignId) const {
    if (campaignId.isEmpty())
        return std::nullopt;
    const auto campaign = std::find_if(
        m_snapshot.campaigns.begin(), m_snapshot.campaigns.end(),
        [&](const finance::ContributionCampaignModel &c) { return c.id == campaignId; });
    if (campaign == m_snapshot.campaigns.end())
        return std::nullopt;
    ContributionCampaignInsightReport report;
    report.campaign = *campaign;
    QSet<QString> invoiceIds;
    QSet<QString> invoiced;
    for (const FinanceInvoiceModel *invoice : m_invoices) {
        // Compares an optional with a string: an invoice without a campaign is unequal to any id
        // and is skipped here too.
        if (invoice->contributionCampaignId != campaignId)
            continue;
        invoiceIds.insert(invoice->id);
        invoiced.insert(invoice->memberId);
        if (invoice->isOwed())
            report.outstandingAmount += m_facts[invoice].dueNow;
    }
    // A set, so a member who paid in several instalments is one contributor while each instalment
    // adds to the raised amount.
    QSet<QString> contributors;
    for (const FinancePaymentModel *payment : m_approved) {
        if (!invoiceIds.contains(payment->invoiceId))
            continue;
        report.raisedAmount += payment->grossAmount;
        contributors.insert(payment->memberId);
    }
    report.contributors = static_cast<int>(contributors.size());
    // A set difference and not a subtraction of counts, because somebody may pay without having
    // been invoiced. With a, b and c invoiced and b and d paying, a and c remain: 2 non
    // contributors beside 2 contributors.
    report.nonContributors = static_cast<int>((invoiced - contributors).size());
    // The project budget stands in only when no target is set at all; a target of 0 is kept as it
    // is and gives a progress of 0 below.
    report.targetAmount =
        campaign->targetAmount ? *campaign->targetAmount : campaign->projectBudget;
    report.progressRate =
        report.targetAmount > 0 ? Calc::asPercent(report.raisedAmount, report.targetAmount) : 0;
    return report;
}

// Turns a stored code into a title: "bank_transfer" becomes "Bank Transfer". The provider is used
// when the method is blank, and if both are blank the label is empty. Letters after the first of
// each word are left as they are.
QString FinancialReportBuilders::paymentMethodLabel(const QString &method,
                                                    const QString &provider) {
    const QString source = method.trimmed().isEmpty() ? provider : method;
    // Works on a copy, as replace() changes its string. Skipping empty parts drops doubled or
    // outer separators and also guarantees that each word has a first letter for the loop below.
    QStringList words = QString(source)
                            .replace(QLatin1Char('_'), QLatin1Char(' '))
                            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &word : words)
        word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

// Groups approved payments by their finished label, so "bank_transfer" and "bank transfer" share
// one item. The number of items also feeds the health score through overview().
PaymentMethodBreakdownReport FinancialReportBuilders::paymentMethodBreakdown() const {
    PaymentMethodBreakdownReport report;
    qint64 total = 0;
    for (const FinancePaymentModel *payment : m_approved) {
        const QString label = paymentMethodLabel(payment->paymentMethod, payment->gatewayProvider);
        auto it =
            std::find_if(report.items.begin(), report.items.end(),
                         [&](const PaymentMethodBreakdownItem &i) { return i.label == label; });
        if (it == report.items.end())
            it =
                report.items.insert(report.items.end(), PaymentMethodBreakdownItem{label, 0, 0, 0});
        it->amount += payment->grossAmount;
        it->count += 1;
        total += payment->grossAmount;
    }
    // Each share is taken of the total over all methods, so this has to follow the loop that sums
    // it. The floor of 1 covers the case of no amount.
    for (auto &item : report.items)
        item.share = Calc::asPercent(item.amount, std::max<double>(total, 1));
    sortByAmount(report.items);
    return report;
}

GrossNetFeeBreakdownReport FinancialReportBuilders::feeBreakdown() const {
    GrossNetFeeBreakdownReport report;
    for (const FinancePaymentModel *payment : m_approved) {
        report.grossAmount += payment->grossAmount;
        report.netAmount += payment->netAmountToAssociation;
        report.platformFees += payment->platformFee;
        report.gatewayFees += payment->gatewayFee;
    }
    // Both kinds of fee together against the gross amount: fees of 300 and 200 on 10000 compare
    // 500 with 10000. The floor of 1 avoids a zero divisor when nothing was collected.
    report.feeLoad = Calc::asPercent(report.platformFees + report.gatewayFees,
                                     std::max<double>(report.grossAmount, 1));
    return report;
}

// At most `kTrendMonths` points, oldest first and ending with the current month. Collected money
// is placed by payment time and outstanding money by due date, so the two figures of a month may
// concern different invoices. A month inside the range gets a point even when both are 0.
QList<MonthlyCollectionPoint> FinancialReportBuilders::monthlyTrend() const {
    QList<MonthlyCollectionPoint> points;
    const QTimeZone zone = core::AssociationTime::calendarZone();
    // The current day is read in the association's calendar zone: around midnight at a month's end
    // `m_now` can belong to a different month in another zone.
    const QDate today = m_now.toTimeZone(zone).date();
    // Starting from the first of the month keeps the month arithmetic exact; counting from the
    // 31st, addMonths would shorten the day in shorter months.
    const QDate thisMonth(today.year(), today.month(), 1);
    const FinancialReportDateRange range = m_snapshot.filters.range.value_or(
        FinancialReportDateRange::forPreset(FinancialReportDatePreset::thisMonth, m_now));
    for (int k = kTrendMonths - 1; k >= 0; --k) {
        // For a range from 10 March to 5 May, February ends before the start and is left out,
        // March, April and May overlap it and stay, and June begins after its end.
        const QDate month = thisMonth.addMonths(-k);
        // A month outside the range has no rows in the snapshot: it is left out, not shown as
        // nothing collected.
        if (range.isBounded() &&
            (month.addMonths(1).addDays(-1) < *range.start || month > *range.end))
            continue;
        // As instants once, so that each comparison below is one of whole numbers.
        const qint64 fromMs = QDateTime(month, QTime(0, 0), zone).toMSecsSinceEpoch();
        // The end is the first instant of the next month and is excluded, so a payment at exactly
        // midnight on the 1st belongs to the new month alone. Taking it from the calendar also
        // allows for months of different length and for clock changes.
        const qint64 toMs = QDateTime(month.addMonths(1), QTime(0, 0), zone).toMSecsSinceEpoch();
        MonthlyCollectionPoint point;
        point.label = monthLabel(month);
        for (qsizetype i = 0; i < m_approved.size(); ++i)
            if (m_approvedAtMs[i] >= fromMs && m_approvedAtMs[i] < toMs)
                point.collected += m_approved[i]->grossAmount;
        for (const FinanceInvoiceModel *invoice : m_invoices) {
            if (!invoice->isOwed())
                continue;
            const InvoiceFacts &facts = m_facts[invoice];
            if (facts.dueAtMs >= fromMs && facts.dueAtMs < toMs)
                point.outstanding += facts.dueNow;
        }
        points.append(point);
    }
    return points;
}

// Lists the ledger entries in the snapshot's order and sums the movements by direction. Net
// movement is inflow minus outflow and goes negative when more went out than came in.
FinanceLedgerReport FinancialReportBuilders::ledgerReport() const {
    namespace read = finance::read;
    FinanceLedgerReport report;
    // The currency of the settings comes first, then that of the context; it is used for entries
    // that name none themselves.
    const QString fallbackCurrency = m_snapshot.settings.currency.isEmpty()
                                         ? m_snapshot.context.currency
                                         : m_snapshot.settings.currency;
    for (const QJsonObject &entry : m_snapshot.ledgerEntries) {
        LedgerEntryReportRow row;
        row.entryType = read::text(entry.value(QStringLiteral("entry_type")));
        row.direction = read::text(entry.value(QStringLiteral("direction")));
        row.status = read::text(entry.value(QStringLiteral("status")));
        row.description = read::text(entry.value(QStringLiteral("description")));
        row.currency = read::text(entry.value(QStringLiteral("currency")));
        if (row.currency.isEmpty())
            row.currency = fallbackCurrency;
        row.amount = read::cents(entry.value(QStringLiteral("amount")));
        // An entry whose date cannot be read is dated at the report's `now` and stays in the list.
        row.occurredAt = read::date(entry.value(QStringLiteral("occurred_at"))).value_or(m_now);
        // Compared in lower case, with two words accepted for each direction. An entry with any
        // other direction is still listed but adds to neither total, so the rows need not add up
        // to the net movement.
        const QString direction = row.direction.toLower();
        if (direction == QLatin1String("credit") || direction == QLatin1String("inflow"))
            report.totalInflow += row.amount;
        else if (direction == QLatin1String("debit") || direction == QLatin1String("outflow"))
            report.totalOutflow += row.amount;
        report.entries.append(row);
    }
    report.netMovement = report.totalInflow - report.totalOutflow;
    return report;
}

// Takes the finished reports as arguments, so the headline figures repeat those of the sections
// and are not computed a second time. What it counts itself is the invoices, their payment delay
// and the active campaigns.
FinancialOverviewReport FinancialReportBuilders::overview(
    const CollectionSummaryReport &summary, const DuesComplianceReport &compliance,
    const GrossNetFeeBreakdownReport &fees, const OutstandingInvoicesReport &outstanding,
    const PaymentMethodBreakdownReport &methods) const {
    FinancialOverviewReport report;
    report.grossCollected = summary.grossCollected;
    report.outstandingAmount = summary.outstandingAmount;
    report.overdueAmount = summary.overdueAmount;
    report.collectionRate = summary.collectionRate;
    report.pendingApprovals = summary.pendingPayments;
    QList<int> delays;
    for (const FinanceInvoiceModel *invoice : m_invoices) {
        ++report.invoicesIssued;
        if (!isPaid(*invoice))
            continue;
        ++report.invoicesPaid;
        // Covers paid invoices of all kinds, but those without a payment time stay out of the
        // average, as their stored delay would run up to `now`.
        if (invoice->paidAt)
            delays.append(m_facts[invoice].delayPaid);
    }
    for (const auto &campaign : m_snapshot.campaigns)
        if (campaign.status == QLatin1String("active"))
            ++report.activeCampaigns;
    report.averageDelayDays = average(delays);
    report.overdueShare = Calc::asPercent(outstanding.overdueAmount,
                                          std::max<double>(outstanding.totalOutstanding, 1));
    report.health = Calc::buildHealthScore(
        static_cast<int>(methods.items.size()), summary.pendingPayments, summary.collectionRate,
        compliance.complianceRate, fees.feeLoad, report.overdueShare);
    return report;
}

// Builds the whole bundle. The insights need the sorted reliability scores, and overview() needs
// five of the reports, so it comes last; `canExport` is passed through unchanged.
FinancialReportsBundle FinancialReportBuilders::bundle(bool canExport) const {
    FinancialReportsBundle bundle;
    bundle.context = m_snapshot.context;
    bundle.filters = m_snapshot.filters.copyWith(m_snapshot.filters.effectiveRange());
    bundle.canExport = canExport;
    bundle.summary = collectionSummary();
    bundle.compliance = duesCompliance();
    bundle.outstandingReport = outstandingReport();
    bundle.reliabilityScores = reliabilityScores();
    // The scores are sorted highest first, so the insights go to the best-scored members, and to
    // all of them when there are fewer than `kInsightCount`.
    for (qsizetype i = 0; i < bundle.reliabilityScores.size() && i < kInsightCount; ++i)
        bundle.memberInsights.append(memberInsight(bundle.reliabilityScores[i]));
    for (const auto &campaign : m_snapshot.campaigns)
        if (auto report = campaignReport(campaign.id))
            bundle.campaignReports.append(*report);
    bundle.methodBreakdown = paymentMethodBreakdown();
    bundle.feeBreakdown = feeBreakdown();
    bundle.monthlyTrend = monthlyTrend();
    bundle.ledgerReport = ledgerReport();
    bundle.overview = overview(bundle.summary, bundle.compliance, bundle.feeBreakdown,
                               bundle.outstandingReport, bundle.methodBreakdown);
    return bundle;
}

// Builds keys such as "member:42:Paid". The kind in front keeps the figures of a member and a
// campaign apart even if both have the same id, and apart from the headline figures, which use the
// bare label.
QString financialReportTrendKey(const QString &kind, const QString &id, const QString &label) {
    return kind + QLatin1Char(':') + id + QLatin1Char(':') + label;
}

// Gathers the figures of a bundle under fixed keys, so that the same figure can be found in two
// bundles and compared. Amounts, rates and counts all become doubles to fit one hash. It holds one
// value per key and a later insert replaces an earlier one, so a new figure needs a key of its
// own.
QHash<QString, double> financialReportTrendFigures(const FinancialReportsBundle &bundle) {
    const FinancialOverviewReport &o = bundle.overview;
    const CollectionSummaryReport &s = bundle.summary;
    const GrossNetFeeBreakdownReport &f = bundle.feeBreakdown;
    const FinanceLedgerReport &l = bundle.ledgerReport;
    QHash<QString, double> figures{
        {QStringLiteral("Collected"), double(o.grossCollected)},
        {QStringLiteral("Outstanding"), double(o.outstandingAmount)},
        {QStringLiteral("Overdue"), double(o.overdueAmount)},
        {QStringLiteral("Finance health"), o.health.score},
        {QStringLiteral("Collection rate"), o.collectionRate},
        {QStringLiteral("Dues compliance"), bundle.compliance.complianceRate},
        {QStringLiteral("Overdue share"), o.overdueShare},
        {QStringLiteral("Fee load"), f.feeLoad},
        {QStringLiteral("Gross collected"), double(s.grossCollected)},
        {QStringLiteral("Net to association"), double(s.netCollected)},
        {QStringLiteral("Pending"), double(s.pendingAmount)},
        {QStringLiteral("Fees"), double(s.platformFees + s.gatewayFees)},
        {QStringLiteral("Gross"), double(f.grossAmount)},
        {QStringLiteral("Net"), double(f.netAmount)},
        {QStringLiteral("Platform fees"), double(f.platformFees)},
        {QStringLiteral("Gateway fees"), double(f.gatewayFees)},
        {QStringLiteral("Inflow"), double(l.totalInflow)},
        {QStringLiteral("Outflow"), double(l.totalOutflow)},
        {QStringLiteral("Net flow"), double(l.netMovement)},
    };
    for (const AgingBucket &bucket : bundle.outstandingReport.agingBuckets)
        figures.insert(financialReportTrendKey(QStringLiteral("aging"), {}, bucket.label),
                       double(bucket.amount));
    const QString member = QStringLiteral("member");
    for (const DuesComplianceMemberReport &row : bundle.compliance.members) {
        figures.insert(financialReportTrendKey(member, row.memberId, QStringLiteral("Paid")),
                       double(row.paidTotal));
        figures.insert(financialReportTrendKey(member, row.memberId, QStringLiteral("Outstanding")),
                       double(row.outstandingTotal));
        figures.insert(financialReportTrendKey(member, row.memberId, QStringLiteral("Compliance")),
                       row.complianceRate);
    }
    for (const MemberReliabilityScore &row : bundle.reliabilityScores) {
        figures.insert(financialReportTrendKey(member, row.memberId, QStringLiteral("Reliability")),
                       row.score);
        // Risk carries the same number as Reliability, under a second key for its own label.
        figures.insert(financialReportTrendKey(member, row.memberId, QStringLiteral("Risk")),
                       row.score);
    }
    // Only the members with an insight have this figure, so a member can have "Paid" without
    // having "Campaign paid".
    for (const MemberFinancialInsight &insight : bundle.memberInsights)
        figures.insert(
            financialReportTrendKey(member, insight.memberId, QStringLiteral("Campaign paid")),
            double(insight.contributionTotal));
    const QString campaign = QStringLiteral("campaign");
    for (const ContributionCampaignInsightReport &report : bundle.campaignReports) {
        const QString &id = report.campaign.id;
        figures.insert(financialReportTrendKey(campaign, id, QStringLiteral("Raised")),
                       double(report.raisedAmount));
        figures.insert(financialReportTrendKey(campaign, id, QStringLiteral("Outstanding")),
                       double(report.outstandingAmount));
        figures.insert(financialReportTrendKey(campaign, id, QStringLiteral("Contributors")),
                       report.contributors);
        figures.insert(financialReportTrendKey(campaign, id, QStringLiteral("Non contributors")),
                       report.nonContributors);
    }
    return figures;
}

// The change from the earlier figure in percent: from 80 to 100 gives 25. Without an earlier
// figure, or with one of 0, there is nothing to divide by and no percentage.
std::optional<double> financialReportTrendPercent(const std::optional<double> &previous,
                                                  double current) {
    if (!previous || *previous == 0)
        return std::nullopt;
    // Dividing by the absolute value keeps the sign in line with the direction for negative
    // figures such as net flow: from -200 to -100 gives +50, a rise.
    return (current - *previous) / std::abs(*previous) * 100;
}

} // namespace kelmar::financial_reports

// The records one load of the financial reports produces. Amounts are whole cents of the
// association's currency, exact from the rows read to the CSV written; rates are fractions from
// 0 to 1 and scores run from 0 to 100, both floating-point. Cancelled invoices are in no record.
#pragma once

#include "features/finance/models/finance_models.h"
#include "features/financial_reports/models/financial_report_date_range.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace kelmar::financial_reports {

// Holds finished text, value included, so two signals are equal only when their wording matches. A
// change in how a value is formatted also makes the bundles that hold it compare unequal.
struct FinancialHealthSignal {
    QString label;
    QString value;
    QString description;

    // Defaulted, so a field added later joins the comparison by itself. A member whose type has no
    // equality would delete this operator, and with it the one of each record that contains this
    // type, up to the bundle.
    bool operator==(const FinancialHealthSignal &) const = default;
};

struct FinancialHealthScore {
    double score = 0;
    QString label;
    QString description;
    // The plain word `signals` is a macro in Qt's headers unless Qt's keywords are switched off,
    // so a member of that name would not compile.
    QList<FinancialHealthSignal> signalList;

    bool operator==(const FinancialHealthScore &) const = default;
};

struct FinancialOverviewReport {
    qint64 grossCollected = 0;
    qint64 outstandingAmount = 0;
    qint64 overdueAmount = 0;
    int invoicesIssued = 0;
    int invoicesPaid = 0;
    int pendingApprovals = 0;
    int activeCampaigns = 0;
    double collectionRate = 0;
    // Counted in days, not a fraction; it is floating-point because an average can fall between
    // two whole days.
    double averageDelayDays = 0;
    // The outstanding balance already past its due day: the health score's signal and its trend.
    double overdueShare = 0;
    FinancialHealthScore health;

    bool operator==(const FinancialOverviewReport &) const = default;
};

// The breakdown() template of the widgets reads amount, count and share by these very names, here
// and in PaymentMethodBreakdownItem, so the two types must keep them alike. A share of 0.25 is
// shown as "25%".
struct CollectionBreakdownItem {
    QString category;
    qint64 amount = 0;
    int count = 0;
    double share = 0;

    bool operator==(const CollectionBreakdownItem &) const = default;
};

struct CollectionSummaryReport {
    qint64 grossCollected = 0;
    qint64 netCollected = 0;
    qint64 platformFees = 0;
    qint64 gatewayFees = 0;
    qint64 pendingAmount = 0;
    qint64 outstandingAmount = 0;
    qint64 overdueAmount = 0;
    double collectionRate = 0;
    int approvedPayments = 0;
    int pendingPayments = 0;
    QList<CollectionBreakdownItem> categories;

    bool operator==(const CollectionSummaryReport &) const = default;
};

struct DuesComplianceMemberReport {
    // Part of the trend key of the member's stats, so it has to stay the same from one period to
    // the next for a change to be found.
    QString memberId;
    QString memberName;
    QString email;
    QString roleSlug;
    int invoicesRaised = 0;
    int invoicesPaid = 0;
    int invoicesOutstanding = 0;
    int invoicesOverdue = 0;
    qint64 paidTotal = 0;
    qint64 outstandingTotal = 0;
    double complianceRate = 0;
    double averageDelayDays = 0;
    double reliabilityScore = 0;

    bool operator==(const DuesComplianceMemberReport &) const = default;
};

struct DuesComplianceReport {
    double complianceRate = 0;
    QList<DuesComplianceMemberReport> members;

    bool operator==(const DuesComplianceReport &) const = default;
};

struct OutstandingInvoiceReportRow {
    QString invoiceNumber;
    QString memberId;
    QString memberName;
    QString email;
    QString title;
    QString invoiceKind;
    QString status;
    qint64 amountDue = 0;
    QDateTime dueDate;
    // Kept apart from the overdue flag because the two count from different days: with a grace
    // period of 5 days, a row 3 days past its due day has 3 here while the flag is still false.
    int daysOverdue = 0; // whole days past the due day
    QString agingBucket;
    bool overdue = false; // past its grace period (FinanceInvoiceModel::isOverdueAt)

    bool operator==(const OutstandingInvoiceReportRow &) const = default;
};

struct AgingBucket {
    QString label;
    int count = 0;
    qint64 amount = 0;

    bool operator==(const AgingBucket &) const = default;
};

struct OutstandingInvoicesReport {
    qint64 totalOutstanding = 0;
    qint64 overdueAmount = 0;
    int invoiceCount = 0;
    int overdueCount = 0;
    QList<AgingBucket> agingBuckets;
    QList<OutstandingInvoiceReportRow> rows;

    bool operator==(const OutstandingInvoicesReport &) const = default;
};

struct MemberReliabilityScore {
    QString memberId;
    QString memberName;
    QString email;
    QString roleSlug;
    int invoicesRaised = 0;
    int invoicesPaid = 0;
    int onTimeCount = 0;
    int overdueCount = 0;
    int rejectedProofs = 0;
    qint64 paidTotal = 0;
    qint64 outstandingTotal = 0;
    // Starts at 1 while the other rates in these records start at 0, so a score left as built
    // means full participation.
    double participationRate = 1;
    double averageDelayDays = 0;
    double score = 0;
    QString label;
    QString riskLabel;

    bool operator==(const MemberReliabilityScore &) const = default;
};

// One member's figures beside the reliability row they come from.
struct MemberFinancialInsight {
    QString memberId;
    QString memberName;
    QString email;
    QString roleSlug;
    qint64 paidTotal = 0;
    qint64 outstandingTotal = 0;
    qint64 contributionTotal = 0;
    // A copy held by value. The insight card takes its labels from here but its totals from the
    // insight's own fields, so a change to one side does not reach the other.
    MemberReliabilityScore reliability;

    bool operator==(const MemberFinancialInsight &) const = default;
};

struct ContributionCampaignInsightReport {
    finance::ContributionCampaignModel campaign;
    qint64 targetAmount = 0;
    qint64 raisedAmount = 0;
    qint64 outstandingAmount = 0;
    // The campaign's progress bar clamps this to 0 to 1 before drawing, so a campaign that raised
    // more than its target shows as a full bar.
    double progressRate = 0;
    int contributors = 0;
    int nonContributors = 0;

    bool operator==(const ContributionCampaignInsightReport &) const = default;
};

struct PaymentMethodBreakdownItem {
    QString label;
    qint64 amount = 0;
    int count = 0;
    double share = 0;

    bool operator==(const PaymentMethodBreakdownItem &) const = default;
};

struct PaymentMethodBreakdownReport {
    QList<PaymentMethodBreakdownItem> items;

    bool operator==(const PaymentMethodBreakdownReport &) const = default;
};

struct GrossNetFeeBreakdownReport {
    qint64 grossAmount = 0;
    qint64 netAmount = 0;
    qint64 platformFees = 0;
    qint64 gatewayFees = 0;
    double feeLoad = 0;

    bool operator==(const GrossNetFeeBreakdownReport &) const = default;
};

// The chart draws the points from top to bottom in list order and does not sort them. Both amounts
// are measured against one common maximum.
struct MonthlyCollectionPoint {
    QString label;
    qint64 collected = 0;
    qint64 outstanding = 0;

    bool operator==(const MonthlyCollectionPoint &) const = default;
};

struct LedgerEntryReportRow {
    QString entryType;
    // Matched as text: a value containing "credit" in any case is drawn as money in, and
    // everything else, empty text included, as money out.
    QString direction;
    QString currency;
    QString status;
    // When empty, the ledger list shows the status in its place.
    QString description;
    qint64 amount = 0;
    QDateTime occurredAt;

    bool operator==(const LedgerEntryReportRow &) const = default;
};

struct FinanceLedgerReport {
    qint64 totalInflow = 0;
    qint64 totalOutflow = 0;
    qint64 netMovement = 0;
    QList<LedgerEntryReportRow> entries;

    bool operator==(const FinanceLedgerReport &) const = default;
};

// One CSV export before it is written: cells are texts, whole numbers or decimals already
// written as text.
struct ReportExportData {
    QString title;
    QString filePrefix;
    QStringList headers;
    QList<QVariantList> rows;
};

} // namespace kelmar::financial_reports

// The CSV exports of the financial reports, and the bundle one load of the reports produces.
#pragma once

#include "features/finance/models/finance_models.h"
#include "features/financial_reports/models/financial_report_date_range.h"
#include "features/financial_reports/models/financial_report_records.h"

#include <QHash>
#include <QList>

#include <optional>

namespace kelmar::financial_reports {

enum class FinancialReportExportKind {
    overview,
    collectionSummary,
    duesCompliance,
    outstanding,
    reliability,
    campaigns,
    ledger,
};

struct FinancialReportsBundle {
    finance::FinanceAccessContext context;
    FinancialReportFilters filters;
    bool canExport = false;
    FinancialOverviewReport overview;
    CollectionSummaryReport summary;
    DuesComplianceReport compliance;
    OutstandingInvoicesReport outstandingReport;
    QList<MemberReliabilityScore> reliabilityScores;
    QList<MemberFinancialInsight> memberInsights;
    QList<ContributionCampaignInsightReport> campaignReports;
    PaymentMethodBreakdownReport methodBreakdown;
    GrossNetFeeBreakdownReport feeBreakdown;
    QList<MonthlyCollectionPoint> monthlyTrend;
    FinanceLedgerReport ledgerReport;
    // The figures of the trend badges for the period of the same length just before this one,
    // read in the same load (financialReportTrendFigures' keys); none for an unbounded range.
    std::optional<QHash<QString, double>> previousFigures;

    // Two loads of the same rows at nearly the same time build equal bundles.
    bool operator==(const FinancialReportsBundle &) const = default;
};

// Each metric that carries a trend badge, by the key the reports page asks for it: the hero and
// section cards by their label, per-row figures as "<kind>:<id>:<label>".
QHash<QString, double> financialReportTrendFigures(const FinancialReportsBundle &bundle);
QString financialReportTrendKey(const QString &kind, const QString &id, const QString &label);
// The change from `previous` to `current` in percent; none without a previous figure or when
// it is 0.
std::optional<double> financialReportTrendPercent(const std::optional<double> &previous,
                                                  double current);

} // namespace kelmar::financial_reports

// The CSV exports of the financial reports, and the bundle one load of the reports produces.
#pragma once

#include "features/finance/models/finance_models.h"
#include "features/financial_reports/models/financial_report_date_range.h"
#include "features/financial_reports/models/financial_report_records.h"

#include <QList>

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
};

} // namespace kelmar::financial_reports

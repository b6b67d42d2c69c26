// The CSV exports of the financial reports.
#pragma once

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

// What the reports views need of a loaded bundle here: whether the viewer may export it.
struct FinancialReportsBundle {
    bool canExport = false;
};

} // namespace kelmar::financial_reports

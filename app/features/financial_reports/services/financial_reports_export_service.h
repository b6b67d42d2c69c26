// The seven CSV exports of a loaded bundle: the rows of each report, the CSV text, the save
// dialog, the file written through QSaveFile, the activity entry and the file opened. Nothing is
// read from the backend; money is written from whole cents.
#pragma once

#include "features/financial_reports/models/financial_report_export_kind.h"
#include "features/financial_reports/services/financial_reports_service.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kelmar::financial_reports {

class FinancialReportsExportService {
public:
    explicit FinancialReportsExportService(
        FinancialReportsService service = FinancialReportsService())
        : m_service(std::move(service)) {}

    static ReportExportData exportData(const FinancialReportsBundle &bundle,
                                       FinancialReportExportKind kind);
    static QString activityLabel(FinancialReportExportKind kind);
    // Header row first, CR LF between rows and none after the last; text cells guarded against
    // spreadsheet formulas.
    static QString csvText(const ReportExportData &data);

    // The saved path; none when the dialog is cancelled. A failed write throws, logs nothing and
    // leaves an existing file as it was.
    QCoro::Task<std::optional<QString>> exportReport(FinancialReportsBundle bundle,
                                                     FinancialReportExportKind kind) const;

private:
    FinancialReportsService m_service;
};

} // namespace kelmar::financial_reports

// The entry to the financial reports: for one range it checks the caller's role, reads one
// snapshot of the association's finance data (seven reads at once) and builds the bundle. It
// keeps nothing between calls; the reports controller owns caching and request order.
#pragma once

#include "features/financial_reports/models/financial_report_export_kind.h"
#include "features/financial_reports/services/financial_report_builders.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kelmar {
class ActivityLogService;
namespace core {
class BackendClient;
}
} // namespace kelmar

namespace kelmar::financial_reports {

// The refusal of a role outside the four report roles, raised before any report read.
class FinancialReportsAccessError : public finance::FinanceException {
public:
    using finance::FinanceException::FinanceException;
};

class FinancialReportsService {
public:
    // Null arguments stand for the process-wide backend client and activity writer.
    explicit FinancialReportsService(core::BackendClient *client = nullptr,
                                     ActivityLogService *activity = nullptr);

    QCoro::Task<FinancialReportsBundle>
    getReportingCenterBundle(FinancialReportFilters filters) const;
    // The compliance of a full bundle loaded with the same filters (leadership reads it for the
    // current month and for all time).
    QCoro::Task<DuesComplianceReport> getDuesComplianceReport(FinancialReportFilters filters) const;
    // Dues compliance for each of `filters`, in that order, behind the same role check, from one
    // read of the members and one of the dues invoices' member, status and due date (none of the
    // payments, proofs, campaigns or ledger): for each active member, in first-name order, the
    // invoices raised, paid and outstanding and the compliance rate of getDuesComplianceReport,
    // and their average; the overdue count, money, delay and reliability figures stay 0.
    QCoro::Task<QList<DuesComplianceReport>>
    getDuesComplianceFigures(QList<FinancialReportFilters> filters) const;
    // Those figures from the rows of the two reads, for one range.
    static DuesComplianceReport duesComplianceFigures(const QJsonArray &members,
                                                      const QJsonArray &duesInvoices,
                                                      const FinancialReportDateRange &range);
    // Never fails: the activity writer prints and swallows its own errors.
    QCoro::Task<> logReportExport(finance::FinanceAccessContext context, QJsonObject metadata,
                                  QString label) const;

    static void _assertAssociationReportAccess(const finance::FinanceAccessContext &context);
    static bool _canExport(const finance::FinanceAccessContext &context);
    QCoro::Task<FinancialReportsSnapshot> _loadSnapshot(FinancialReportFilters filters) const;

private:
    enum class SnapshotReads { everything, compliance };
    QCoro::Task<FinancialReportsSnapshot> loadSnapshot(FinancialReportFilters filters,
                                                       SnapshotReads reads) const;
    core::BackendClient &client() const;

    core::BackendClient *m_client;
    ActivityLogService *m_activity;
};

} // namespace kelmar::financial_reports

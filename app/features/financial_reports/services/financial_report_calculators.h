// The pure calculations of the financial reports: ratios, an invoice's payment delay, the
// association's health score, a member's reliability score and the aging of unpaid invoices.
#pragma once

#include "features/financial_reports/models/financial_report_records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kelmar::financial_reports {

class FinancialReportCalculators {
public:
    FinancialReportCalculators() = delete;

    // 0 when total is 0 or less.
    static double safeRatio(double value, double total);
    // safeRatio clamped to 0..1 (a fraction, not multiplied by 100).
    static double asPercent(double value, double total);
    // Whole days from the end of the due date's day (in the association's calendar zone) to the
    // payment (else `now`), 0 or more.
    static int delayInDays(const QDateTime &due, const QDateTime &now,
                           const std::optional<QDateTime> &paid = std::nullopt);
    static FinancialHealthScore buildHealthScore(int methods, int pending, double collection,
                                                 double compliance, double feeLoad,
                                                 double overdueShare);
    static double memberReliabilityScore(int paid, int raised, int onTime, int overdue,
                                         int rejected, double averageDelay, double participation);
    static QString agingLabel(int daysOverdue);
    static QList<AgingBucket> buildAgingBuckets(const QList<OutstandingInvoiceReportRow> &rows);
    // The member's label and risk label for a reliability score.
    static std::pair<QString, QString> reliabilityLabels(double score);
};

} // namespace kelmar::financial_reports

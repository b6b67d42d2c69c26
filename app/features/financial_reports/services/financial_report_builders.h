// The report builders: one snapshot of an association's finance data, read for one range, turned
// into the report records at one moment. They read nothing else and cannot fail. Cancelled
// invoices are neither paid nor unpaid, so no builder counts them.
#pragma once

#include "features/finance/models/finance_models.h"
#include "features/financial_reports/models/financial_report_export_kind.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>

#include <memory>
#include <optional>

namespace kelmar::financial_reports {

// An active user of the association as the reports name them.
struct ReportMemberProfile {
    QString id;
    QString name; // first and last name, "Member" when both are empty
    QString email;
    QString roleSlug;

    static ReportMemberProfile fromMap(const QJsonObject &row);
};

struct FinancialReportsSnapshot {
    finance::FinanceAccessContext context;
    FinancialReportFilters filters;
    finance::AssociationPaymentSettingsModel settings;
    QList<ReportMemberProfile> members;
    QList<finance::FinanceInvoiceModel> invoices;
    QList<finance::FinancePaymentModel> payments;
    QList<finance::PaymentProofModel> proofs;
    QList<finance::ContributionCampaignModel> campaigns;
    QList<QJsonObject> ledgerEntries;
    // The same association's rows of the period just before `filters`' range (members,
    // settings, proofs and campaigns shared), when that range is bounded.
    std::shared_ptr<const FinancialReportsSnapshot> previousPeriod;
};

class FinancialReportBuilders {
public:
    FinancialReportBuilders(const FinancialReportsSnapshot &snapshot, QDateTime now);

    CollectionSummaryReport collectionSummary() const;
    DuesComplianceReport duesCompliance() const;
    OutstandingInvoicesReport outstandingReport() const;
    QList<MemberReliabilityScore> reliabilityScores() const;
    MemberFinancialInsight memberInsight(const MemberReliabilityScore &row) const;
    std::optional<ContributionCampaignInsightReport>
    campaignReport(const QString &campaignId) const;
    PaymentMethodBreakdownReport paymentMethodBreakdown() const;
    GrossNetFeeBreakdownReport feeBreakdown() const;
    QList<MonthlyCollectionPoint> monthlyTrend() const;
    FinanceLedgerReport ledgerReport() const;
    FinancialOverviewReport overview(const CollectionSummaryReport &summary,
                                     const DuesComplianceReport &compliance,
                                     const GrossNetFeeBreakdownReport &fees,
                                     const OutstandingInvoicesReport &outstanding,
                                     const PaymentMethodBreakdownReport &methods) const;
    double memberContributionParticipation(const QString &memberId) const;

    // Every report in the order they depend on each other; `canExport` is the caller's.
    FinancialReportsBundle bundle(bool canExport) const;

    static QString paymentMethodLabel(const QString &method, const QString &provider);
    // The moment a payment counts at: its approval, else its submission.
    static QDateTime paymentTime(const finance::FinancePaymentModel &payment);
    static constexpr int kInsightCount = 8;
    static constexpr int kTrendMonths = 6;

private:
    QList<DuesComplianceMemberReport> complianceRows() const;
    bool isOverdue(const finance::FinanceInvoiceModel &invoice) const;
    int rejectedProofs(const QString &memberId) const;
    // The member's invoices in snapshot order, cancelled ones left out.
    const QList<const finance::FinanceInvoiceModel *> &
    memberInvoices(const QString &memberId) const;

    const FinancialReportsSnapshot &m_snapshot;
    QDateTime m_now;
    QList<const finance::FinanceInvoiceModel *> m_invoices; // cancelled ones left out
    QList<const finance::FinancePaymentModel *> m_approved;
    QList<qint64> m_approvedAtMs; // each approved payment's moment, in milliseconds since 1970
    QList<const finance::FinancePaymentModel *> m_pending;
    // Grouped once, so that per-member figures read only their own rows.
    QHash<QString, QList<const finance::FinanceInvoiceModel *>> m_invoicesByMember;
    QHash<QString, int> m_rejectedByMember;
    struct InvoiceFacts {
        bool overdue = false;
        qint64 dueNow = 0;  // the total due at `now`
        qint64 duePaid = 0; // at its payment, else at `now`
        int delayNow = 0;   // days past due at `now`
        int delayPaid = 0;  // at its payment, else at `now`
        qint64 dueAtMs = 0; // the due date in milliseconds since 1970
    };
    QHash<const finance::FinanceInvoiceModel *, InvoiceFacts> m_facts;
};

} // namespace kelmar::financial_reports

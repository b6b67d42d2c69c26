#include "features/financial_reports/services/financial_reports_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/postgrest_query.h"
#include "core/platform/clock.h"
#include "core/services/activity_log_service.h"
#include "core/services/service_support.h"
#include "features/finance/services/finance_service.h"
#include "features/financial_reports/services/financial_report_calculators.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <exception>
#include <vector>

namespace kelmar::financial_reports {

using finance::FinanceAccessContext;
using finance::FinanceException;

namespace {

const QString kInvoiceColumns = QStringLiteral(
    "id, invoice_number, member_id, title, description, invoice_kind, amount, late_fee_amount, "
    "currency, due_date, status, payment_method, created_at, paid_at, notes, dues_rule_id, "
    "contribution_campaign_id, dues_rules!dues_rule_id(grace_period_days,late_fee_amount), "
    "users!member_id(first_name,last_name,email)");
const QString kPaymentColumns = QStringLiteral(
    "id, payment_number, invoice_id, member_id, gateway_provider, payment_method, status, "
    "gross_amount, platform_fee, gateway_fee, net_amount_to_association, currency, submitted_at, "
    "approved_at, rejected_at, external_reference, payer_note, "
    "users!member_id(first_name,last_name,email), member_invoices!invoice_id(title)");

QString normalisedRole(const FinanceAccessContext &context) {
    return context.roleSlug.trimmed().toLower();
}

QCoro::Task<QJsonArray> readCampaigns(core::BackendClient *backend, QString associationId) {
    auto campaigns = backend->from(QStringLiteral("contribution_campaigns"))
                         .select(QStringLiteral("*"))
                         .eq(QStringLiteral("association_id"), associationId)
                         .order(QStringLiteral("created_at"), false);
    const QJsonArray rows = co_await campaigns.rows();
    QStringList projectIds;
    for (const QJsonValue &row : rows) {
        const QString id = finance::read::text(row[QStringLiteral("project_id")]);
        if (!id.isEmpty() && !projectIds.contains(id))
            projectIds.append(id);
    }
    if (projectIds.isEmpty())
        co_return rows;
    auto projects = backend->from(QStringLiteral("projects"))
                        .select(QStringLiteral(
                            "id, project_name, project_type, status, budget, cover_image_url"))
                        .eq(QStringLiteral("association_id"), associationId)
                        .in(QStringLiteral("id"), projectIds);
    const QJsonArray projectRows = co_await projects.rows();
    QHash<QString, QJsonObject> byId;
    for (const QJsonValue &row : projectRows) {
        const QString id = finance::read::text(row[QStringLiteral("id")]);
        if (!id.isEmpty())
            byId.insert(id, row.toObject());
    }
    QJsonArray joined;
    for (const QJsonValue &row : rows) {
        QJsonObject copy = row.toObject();
        const QString id = finance::read::text(copy[QStringLiteral("project_id")]);
        if (byId.contains(id))
            copy.insert(QStringLiteral("projects"), byId.value(id));
        joined.append(copy);
    }
    co_return joined;
}

} // namespace

FinancialReportsService::FinancialReportsService(core::BackendClient *client,
                                                 ActivityLogService *activity)
    : m_client(client)
    , m_activity(activity) {}

core::BackendClient &FinancialReportsService::client() const {
    return service_support::resolveClient(m_client);
}

void FinancialReportsService::_assertAssociationReportAccess(const FinanceAccessContext &context) {
    static const QStringList allowed{QStringLiteral("assoc_admin"), QStringLiteral("treasurer"),
                                     QStringLiteral("secretary"),
                                     QStringLiteral("financial_secretary")};
    if (!allowed.contains(normalisedRole(context)))
        throw FinancialReportsAccessError(
            QStringLiteral("You do not have access to association financial reports."));
}

bool FinancialReportsService::_canExport(const FinanceAccessContext &context) {
    const QString role = normalisedRole(context);
    return role == QLatin1String("assoc_admin") || role == QLatin1String("treasurer");
}

QCoro::Task<FinancialReportsSnapshot>
FinancialReportsService::_loadSnapshot(FinancialReportFilters filters) const {
    core::BackendClient *backend = &client();
    const finance::FinanceService finance(backend);
    const FinanceAccessContext context = co_await finance.getAccessContext();
    _assertAssociationReportAccess(context);
    const QString association = context.associationId;
    const QString byAssociation = QStringLiteral("association_id");

    auto settingsQuery = backend->from(QStringLiteral("association_payment_settings"))
                             .select(QStringLiteral("*"))
                             .eq(byAssociation, association);
    auto membersQuery = backend->from(QStringLiteral("users"))
                            .select(QStringLiteral("id, first_name, last_name, email, role_slug, "
                                                   "is_active"))
                            .eq(byAssociation, association)
                            .order(QStringLiteral("first_name"), true);
    auto invoicesQuery = backend->from(QStringLiteral("member_invoices"))
                             .select(kInvoiceColumns)
                             .eq(byAssociation, association)
                             .order(QStringLiteral("due_date"), false);
    auto paymentsQuery = backend->from(QStringLiteral("member_payments"))
                             .select(kPaymentColumns)
                             .eq(byAssociation, association)
                             .order(QStringLiteral("submitted_at"), false);
    auto proofsQuery = backend->from(QStringLiteral("payment_proofs"))
                           .select(QStringLiteral("*"))
                           .eq(byAssociation, association)
                           .order(QStringLiteral("uploaded_at"), false);
    auto ledgerQuery = backend->from(QStringLiteral("finance_ledger_entries"))
                           .select(QStringLiteral("id, entry_type, direction, amount, currency, "
                                                  "status, description, occurred_at"))
                           .eq(byAssociation, association)
                           .order(QStringLiteral("occurred_at"), false);

    // All seven start before the first is awaited; a failure is raised once every read is in.
    QCoro::Task<QJsonArray> reads[] = {
        settingsQuery.rows(), membersQuery.rows(), invoicesQuery.rows(),
        paymentsQuery.rows(), proofsQuery.rows(),  readCampaigns(backend, association),
        ledgerQuery.rows(),
    };
    QJsonArray results[std::size(reads)];
    std::exception_ptr failure;
    for (std::size_t i = 0; i < std::size(reads); ++i) {
        try {
            results[i] = co_await reads[i];
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);

    FinancialReportsSnapshot snapshot;
    snapshot.context = context;
    snapshot.filters = filters.copyWith(filters.effectiveRange());
    const FinancialReportDateRange range = *snapshot.filters.range;
    const std::optional<FinancialReportDateRange> prior = range.previous();
    auto previous = std::make_shared<FinancialReportsSnapshot>();
    snapshot.settings =
        results[0].isEmpty()
            ? finance::AssociationPaymentSettingsModel::empty(association, context.currency)
            : finance::AssociationPaymentSettingsModel::fromMap(results[0].first().toObject(),
                                                                association, context.currency);
    for (const QJsonValue &row : results[1])
        if (row[QStringLiteral("is_active")] != QJsonValue(false))
            snapshot.members.append(ReportMemberProfile::fromMap(row.toObject()));
    for (const QJsonValue &row : results[2]) {
        auto invoice = finance::FinanceInvoiceModel::fromMap(row.toObject());
        if (range.contains(invoice.dueDate))
            snapshot.invoices.append(invoice);
        else if (prior && prior->contains(invoice.dueDate))
            previous->invoices.append(invoice);
    }
    for (const QJsonValue &row : results[3]) {
        auto payment = finance::FinancePaymentModel::fromMap(row.toObject());
        const QDateTime at = FinancialReportBuilders::paymentTime(payment);
        if (range.contains(at))
            snapshot.payments.append(payment);
        else if (prior && prior->contains(at))
            previous->payments.append(payment);
    }
    for (const QJsonValue &row : results[4])
        snapshot.proofs.append(finance::PaymentProofModel::fromMap(row.toObject()));
    for (const QJsonValue &row : results[5])
        snapshot.campaigns.append(finance::ContributionCampaignModel::fromMap(row.toObject()));
    for (const QJsonValue &row : results[6]) {
        const auto at = finance::read::date(row[QStringLiteral("occurred_at")]);
        if (!at || range.contains(*at))
            snapshot.ledgerEntries.append(row.toObject());
        else if (prior && prior->contains(*at))
            previous->ledgerEntries.append(row.toObject());
    }
    if (prior) {
        previous->context = snapshot.context;
        previous->filters = FinancialReportFilters{*prior};
        previous->settings = snapshot.settings;
        previous->members = snapshot.members;
        previous->proofs = snapshot.proofs;
        previous->campaigns = snapshot.campaigns;
        snapshot.previousPeriod = std::move(previous);
    }
    co_return snapshot;
}

QCoro::Task<FinancialReportsBundle>
FinancialReportsService::getReportingCenterBundle(FinancialReportFilters filters) const {
    const FinancialReportsSnapshot snapshot = co_await _loadSnapshot(filters);
    const QDateTime now = platform::clock().now();
    const FinancialReportBuilders builders(snapshot, now);
    FinancialReportsBundle bundle = builders.bundle(_canExport(snapshot.context));
    if (snapshot.previousPeriod) {
        const FinancialReportBuilders prior(*snapshot.previousPeriod, now);
        bundle.previousFigures = financialReportTrendFigures(prior.bundle(false));
    }
    co_return bundle;
}

QCoro::Task<DuesComplianceReport>
FinancialReportsService::getDuesComplianceReport(FinancialReportFilters filters) const {
    const FinancialReportsBundle bundle = co_await getReportingCenterBundle(filters);
    co_return bundle.compliance;
}

QCoro::Task<QList<DuesComplianceReport>>
FinancialReportsService::getDuesComplianceFigures(QList<FinancialReportFilters> filters) const {
    core::BackendClient *backend = &client();
    const finance::FinanceService finance(backend);
    const FinanceAccessContext context = co_await finance.getAccessContext();
    _assertAssociationReportAccess(context);
    const QString byAssociation = QStringLiteral("association_id");
    auto membersQuery = backend->from(QStringLiteral("users"))
                            .select(QStringLiteral("id, first_name, last_name, email, role_slug, "
                                                   "is_active"))
                            .eq(byAssociation, context.associationId)
                            .order(QStringLiteral("first_name"), true);
    // the builders count only dues invoices
    auto invoicesQuery = backend->from(QStringLiteral("member_invoices"))
                             .select(QStringLiteral("member_id, status, due_date"))
                             .eq(byAssociation, context.associationId)
                             .eq(QStringLiteral("invoice_kind"), QStringLiteral("dues"));
    std::vector<QCoro::Task<QJsonArray>> reads;
    reads.push_back(membersQuery.rows());
    reads.push_back(invoicesQuery.rows());
    const QList<QJsonArray> results = co_await core::awaitEveryRead(std::move(reads));
    QList<DuesComplianceReport> reports;
    for (const FinancialReportFilters &f : filters)
        reports.append(duesComplianceFigures(results[0], results[1], f.effectiveRange()));
    co_return reports;
}

DuesComplianceReport
FinancialReportsService::duesComplianceFigures(const QJsonArray &members,
                                               const QJsonArray &duesInvoices,
                                               const FinancialReportDateRange &range) {
    namespace read = finance::read;
    // A stored time's own calendar day is at most two days from its day anywhere: invoices due
    // further from the range are outside it without reading their time.
    const QString from = range.start ? range.start->addDays(-2).toString(Qt::ISODate) : QString();
    const QString to = range.end ? range.end->addDays(2).toString(Qt::ISODate) : QString();
    const auto inRange = [&](const QJsonValue &due) {
        if (!range.isBounded())
            return true;
        if (due.isString()) {
            const QString day = due.toString().left(10);
            bool plainDay = day.size() == 10;
            for (qsizetype i = 0; plainDay && i < day.size(); ++i)
                plainDay = i == 4 || i == 7 ? day[i] == QLatin1Char('-') : day[i].isDigit();
            if (plainDay && (day < from || day > to))
                return false;
        }
        return range.contains(read::dateOrNow(due));
    };
    struct Counts {
        int raised = 0;
        int paid = 0;
    };
    QHash<QString, Counts> byMember;
    for (const QJsonValue &value : duesInvoices) {
        const QJsonObject row = value.toObject();
        const QString status =
            read::text(row.value(QLatin1String("status")), QStringLiteral("unpaid"));
        if (status == QLatin1String("cancelled") || !inRange(row.value(QLatin1String("due_date"))))
            continue;
        Counts &c = byMember[read::text(row.value(QLatin1String("member_id")))];
        ++c.raised;
        if (status == QLatin1String("paid"))
            ++c.paid;
    }
    DuesComplianceReport report;
    double sum = 0;
    for (const QJsonValue &row : members) {
        if (row[QStringLiteral("is_active")] == QJsonValue(false))
            continue;
        const ReportMemberProfile member = ReportMemberProfile::fromMap(row.toObject());
        DuesComplianceMemberReport figures;
        figures.memberId = member.id;
        figures.memberName = member.name;
        figures.email = member.email;
        figures.roleSlug = member.roleSlug;
        const Counts c = byMember.value(member.id);
        figures.invoicesRaised = c.raised;
        figures.invoicesPaid = c.paid;
        figures.invoicesOutstanding = c.raised - c.paid;
        figures.complianceRate =
            FinancialReportCalculators::asPercent(c.paid, std::max(c.raised, 1));
        sum += figures.complianceRate;
        report.members.append(figures);
    }
    report.complianceRate =
        report.members.isEmpty() ? 0 : sum / static_cast<double>(report.members.size());
    return report;
}

QCoro::Task<> FinancialReportsService::logReportExport(FinanceAccessContext context,
                                                       QJsonObject metadata, QString label) const {
    ActivityLogService &log = m_activity ? *m_activity : ActivityLogService::instance();
    ActivityLogOptions options;
    options.entityName = label;
    options.metadata = metadata;
    options.userAvatar = context.avatarUrl;
    const QString entityId = label.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
    co_await log.logActivity(
        QStringLiteral("export"), context.associationId,
        context.displayName + QStringLiteral(" exported ") + label + QLatin1Char('.'), entityId,
        QStringLiteral("financial_report"), QStringLiteral("report_export"), context.userId,
        context.displayName, options);
}

} // namespace kelmar::financial_reports

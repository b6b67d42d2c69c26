/*
 * Loads an association's finance rows from the backend and turns them into report bundles or into
 * dues compliance alone. Each load first gets the access context and checks the role, then starts
 * its reads together and sorts the rows into the requested range. The full load also fills a
 * snapshot of the period before, from the same rows, so that the bundle can carry earlier figures
 * for comparison. For compliance over several ranges there is a shorter path, which reads members
 * and dues invoices once and counts them per range without the builders. Exports are recorded in
 * the activity log through logReportExport.
 */
#include "features/financial_reports/services/financial_reports_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/postgrest_query.h"
#include "core/platform/clock.h"
#include "core/services/activity_log_service.h"
#include "core/services/service_support.h"
#include "features/finance/services/finance_service.h"
#include "features/financial_reports/services/financial_report_calculators.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>
#include <exception>
#include <vector>

namespace kelmar::financial_reports {

using finance::FinanceAccessContext;
using finance::FinanceException;

namespace {

// Only what the reports read: the member's name and e-mail come from the users read, once per
// member rather than once per row.
const QString kInvoiceColumns = QStringLiteral(
    "id, invoice_number, member_id, title, invoice_kind, amount, late_fee_amount, currency, "
    "due_date, status, paid_at, contribution_campaign_id, "
    "dues_rules!dues_rule_id(grace_period_days,late_fee_amount)");
// Both times are needed, because a payment is placed in a period by its approval and, without one,
// by its submission.
const QString kPaymentColumns = QStringLiteral(
    "id, invoice_id, member_id, gateway_provider, payment_method, status, gross_amount, "
    "platform_fee, gateway_fee, net_amount_to_association, currency, submitted_at, approved_at");

// Kept apart from ReportMemberProfile, whose name falls back to "Member"; here an empty name stays
// empty.
struct MemberContact {
    QString name; // first and last name as given, empty when both are
    QString email;
};

// Stands in for a read that is not wanted, so that the reads after it keep their positions in the
// results.
QCoro::Task<QJsonArray> noRows() {
    co_return QJsonArray();
}

// Roles are compared trimmed and in lower case, so " Treasurer" counts as "treasurer".
QString normalisedRole(const FinanceAccessContext &context) {
    return context.roleSlug.trimmed().toLower();
}

// The campaigns with their projects embedded: one round trip (the projects' own read policy
// decides what is embedded, as it decided a second read).
QCoro::Task<QJsonArray> readCampaigns(core::BackendClient *backend, QString associationId) {
    // The query stays in a named local, and so in the coroutine's frame, until its rows have
    // arrived.
    auto campaigns = backend->from(QStringLiteral("contribution_campaigns"))
                         .select(QStringLiteral("*, projects!project_id(id, project_name, "
                                                "project_type, status, budget, cover_image_url)"))
                         .eq(QStringLiteral("association_id"), associationId)
                         .order(QStringLiteral("created_at"), false);
    co_return co_await campaigns.rows();
}

} // namespace

FinancialReportsService::FinancialReportsService(core::BackendClient *client,
                                                 ActivityLogService *activity)
    : m_client(client)
    , m_activity(activity) {}

// The client is resolved at each call, not in the constructor, so a service can be created before
// it is used.
core::BackendClient &FinancialReportsService::client() const {
    return service_support::resolveClient(m_client);
}

// Throws for a role outside the four, and for an empty one. The loaders call it before they start
// reading report rows.
void FinancialReportsService::_assertAssociationReportAccess(const FinanceAccessContext &context) {
    static const QStringList allowed{QStringLiteral("assoc_admin"), QStringLiteral("treasurer"),
                                     QStringLiteral("secretary"),
                                     QStringLiteral("financial_secretary")};
    if (!allowed.contains(normalisedRole(context)))
        throw FinancialReportsAccessError(
            QStringLiteral("You do not have access to association financial reports."));
}

// Narrower than the right to read: a secretary or financial secretary gets the reports, but with
// export turned off in the bundle.
bool FinancialReportsService::_canExport(const FinanceAccessContext &context) {
    const QString role = normalisedRole(context);
    return role == QLatin1String("assoc_admin") || role == QLatin1String("treasurer");
}

QCoro::Task<FinancialReportsSnapshot>
FinancialReportsService::_loadSnapshot(FinancialReportFilters filters) const {
    return loadSnapshot(std::move(filters), SnapshotReads::everything);
}

QCoro::Task<FinancialReportsSnapshot>
FinancialReportsService::loadSnapshot(FinancialReportFilters filters, SnapshotReads reads) const {
    core::BackendClient *backend = &client();
    const finance::FinanceService finance(backend);
    // This has to come first and on its own: the role check and the association filter of the
    // reads below both depend on it.
    const FinanceAccessContext context = co_await finance.getAccessContext();
    _assertAssociationReportAccess(context);
    const QString association = context.associationId;
    const QString byAssociation = QStringLiteral("association_id");
    const bool everything = reads == SnapshotReads::everything;

    auto settingsQuery = backend->from(QStringLiteral("association_payment_settings"))
                             .select(QStringLiteral("*"))
                             .eq(byAssociation, association);
    auto membersQuery = backend->from(QStringLiteral("users"))
                            .select(QStringLiteral("id, first_name, last_name, email, role_slug, "
                                                   "is_active"))
                            .eq(byAssociation, association)
                            .order(QStringLiteral("first_name"), true);
    // No date filter is sent: the rows are divided further down between the requested range and
    // the period before it, so one read serves both.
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

    // Every read starts before the first is awaited; a failure is raised once every read is in.
    // The compliance alone needs only the members, their invoices and proofs.
    enum {
        // These are positions in the results and have to follow the order of the push_back calls
        // below. The reads that compliance does without come last, apart from the settings, whose
        // place is held by noRows.
        settingsRead,
        membersRead,
        invoicesRead,
        proofsRead,
        paymentsRead,
        campaignsRead,
        ledgerRead
    };
    std::vector<QCoro::Task<QJsonArray>> started;
    started.push_back(everything ? settingsQuery.rows() : noRows());
    started.push_back(membersQuery.rows());
    started.push_back(invoicesQuery.rows());
    started.push_back(proofsQuery.rows());
    if (everything) {
        started.push_back(paymentsQuery.rows());
        started.push_back(readCampaigns(backend, association));
        started.push_back(ledgerQuery.rows());
    }
    auto awaitEveryReadTask = core::awaitEveryRead(std::move(started));
    const QList<QJsonArray> results = co_await awaitEveryReadTask;
    // In a compliance load the list ends after the proofs. A position past the end gives an empty
    // array, so the loops over payments, campaigns and ledger entries simply do nothing.
    const auto result = [&results](int read) {
        return read < results.size() ? results[read] : QJsonArray();
    };

    FinancialReportsSnapshot snapshot;
    snapshot.context = context;
    // The effective range is stored in the snapshot's filters, so the builders see the range the
    // rows were chosen by, and the next line can dereference it.
    snapshot.filters = filters.copyWith(filters.effectiveRange());
    const FinancialReportDateRange range = *snapshot.filters.range;
    // Without a prior range, rows outside the requested one are dropped and the snapshot gets no
    // previous period.
    const std::optional<FinancialReportDateRange> prior =
        everything ? range.previous() : std::nullopt;
    // Filled through a non-const pointer and handed over as a pointer to const at the end, when it
    // is complete.
    auto previous = std::make_shared<FinancialReportsSnapshot>();
    const QJsonArray settings = result(settingsRead);
    // An association without a settings row gets the empty model in its own currency. A compliance
    // load takes this path too, as it does not read the settings.
    snapshot.settings =
        settings.isEmpty()
            ? finance::AssociationPaymentSettingsModel::empty(association, context.currency)
            : finance::AssociationPaymentSettingsModel::fromMap(settings.first().toObject(),
                                                                association, context.currency);
    QHash<QString, MemberContact> contacts;
    for (const QJsonValue &row : result(membersRead)) {
        const QJsonObject user = row.toObject();
        const ReportMemberProfile member = ReportMemberProfile::fromMap(user);
        // Stored before the active check, so invoices and payments of a deactivated member still
        // carry a name although the member is not listed.
        contacts.insert(member.id, {finance::read::joinedName(user), member.email});
        // Only an explicit false excludes a user; a missing or null value counts as active.
        if (user.value(QStringLiteral("is_active")) != QJsonValue(false))
            snapshot.members.append(member);
    }
    const auto named = [&contacts](auto &record) {
        const auto contact = contacts.constFind(record.memberId);
        // A record whose member is not among the users read keeps the name and e-mail it already
        // has.
        if (contact == contacts.constEnd())
            return;
        record.memberName = contact->name;
        record.memberEmail = contact->email;
    };
    for (const QJsonValue &row : result(invoicesRead)) {
        auto invoice = finance::FinanceInvoiceModel::fromMap(row.toObject());
        named(invoice);
        // An invoice belongs to a period by its due date, not by when it was paid. The requested
        // range is tested first and the record is moved, so it ends up in one period at most. The
        // order of the read, latest due date first, is kept in both lists.
        if (range.contains(invoice.dueDate))
            snapshot.invoices.append(std::move(invoice));
        else if (prior && prior->contains(invoice.dueDate))
            previous->invoices.append(std::move(invoice));
    }
    for (const QJsonValue &row : result(paymentsRead)) {
        auto payment = finance::FinancePaymentModel::fromMap(row.toObject());
        named(payment);
        // A payment submitted in January and approved in February counts in February, so a report
        // for January leaves it out.
        const QDateTime at = FinancialReportBuilders::paymentTime(payment);
        if (range.contains(at))
            snapshot.payments.append(std::move(payment));
        else if (prior && prior->contains(at))
            previous->payments.append(std::move(payment));
    }
    // Proofs and campaigns are not limited by date; both periods get the full lists.
    for (const QJsonValue &row : result(proofsRead))
        snapshot.proofs.append(finance::PaymentProofModel::fromMap(row.toObject()));
    for (const QJsonValue &row : result(campaignsRead))
        snapshot.campaigns.append(finance::ContributionCampaignModel::fromMap(row.toObject()));
    for (const QJsonValue &row : result(ledgerRead)) {
        const auto at = finance::read::date(row[QStringLiteral("occurred_at")]);
        // An entry without a readable date can't be placed in time. It is kept with the requested
        // range instead of being dropped, and does not appear in the period before.
        if (!at || range.contains(*at))
            snapshot.ledgerEntries.append(row.toObject());
        else if (prior && prior->contains(*at))
            previous->ledgerEntries.append(row.toObject());
    }
    // The parts that don't depend on the range are copied over. The earlier snapshot's own
    // previousPeriod stays empty, so the chain is one period deep.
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
    // Read once and given to both builders, so that delays and overdue states of the two periods
    // are measured at the same moment.
    const QDateTime now = platform::clock().now();
    // The builders hold a reference to the snapshot, which therefore has to stay alive and
    // unchanged as long as they are used.
    const FinancialReportBuilders builders(snapshot, now);
    FinancialReportsBundle bundle = builders.bundle(_canExport(snapshot.context));
    if (snapshot.previousPeriod) {
        // The earlier period goes through the same builders, and just its trend figures are kept.
        // Without an earlier period previousFigures is left as the bundle set it.
        const FinancialReportBuilders prior(*snapshot.previousPeriod, now);
        bundle.previousFigures = financialReportTrendFigures(prior.bundle(false));
    }
    co_return bundle;
}

QCoro::Task<DuesComplianceReport>
FinancialReportsService::getDuesComplianceReport(FinancialReportFilters filters) const {
    // The compliance reads only what it is built from, and builds nothing else.
    auto loadSnapshotTask = loadSnapshot(std::move(filters), SnapshotReads::compliance);
    const FinancialReportsSnapshot snapshot = co_await loadSnapshotTask;
    // The temporary builders refer to the local snapshot and are gone at the end of the statement;
    // the report is returned by value.
    co_return FinancialReportBuilders(snapshot, platform::clock().now()).duesCompliance();
}

// Gives one report per filter, in the order of the filters. The rows are read once however many
// filters there are, and each range is then counted in memory.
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
    // Members first, then invoices: the results are taken by these positions below.
    std::vector<QCoro::Task<QJsonArray>> reads;
    reads.push_back(membersQuery.rows());
    reads.push_back(invoicesQuery.rows());
    auto awaitEveryReadTask = core::awaitEveryRead(std::move(reads));
    const QList<QJsonArray> results = co_await awaitEveryReadTask;
    QList<DuesComplianceReport> reports;
    for (const FinancialReportFilters &f : filters)
        reports.append(duesComplianceFigures(results[0], results[1], f.effectiveRange()));
    co_return reports;
}

// Works only on the rows it is given. It does not check the invoice kind, so the caller has to
// pass dues invoices alone. The overdue count, average delay and reliability score are not worked
// out here and keep their defaults.
DuesComplianceReport
FinancialReportsService::duesComplianceFigures(const QJsonArray &members,
                                               const QJsonArray &duesInvoices,
                                               const FinancialReportDateRange &range) {
    namespace read = finance::read;
    // A stored time's own calendar day is at most two days from its day anywhere: invoices due
    // further from the range are outside it without reading their time.
    const QString from = range.start ? range.start->addDays(-2).toString(Qt::ISODate) : QString();
    // Days written as year-month-day sort as text in the same order as in time, so plain string
    // comparison is enough. For a range from the 10th to the 20th the limits are the 8th and the
    // 22nd: an invoice due on the 25th is skipped at once, one due on the 21st is still checked
    // exactly.
    const QString to = range.end ? range.end->addDays(2).toString(Qt::ISODate) : QString();
    const auto inRange = [&](const QJsonValue &due) {
        if (!range.isBounded())
            return true;
        if (due.isString()) {
            const QString day = due.toString().left(10);
            // The shortcut is taken only if the first ten characters are digits with dashes in the
            // fifth and eighth place. Other values go on to the full reading of the time.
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
        // Cancelled invoices count as neither raised nor paid; testing this first also saves
        // looking at their due date.
        if (status == QLatin1String("cancelled") || !inRange(row.value(QLatin1String("due_date"))))
            continue;
        // The first invoice of a member creates the entry with both counts at zero.
        Counts &c = byMember[read::text(row.value(QLatin1String("member_id")))];
        ++c.raised;
        if (status == QLatin1String("paid"))
            ++c.paid;
    }
    DuesComplianceReport report;
    double sum = 0;
    // The members drive the report: someone without invoices still gets a row, while counts of a
    // member who is inactive or not in the list are left unused.
    for (const QJsonValue &row : members) {
        if (row[QStringLiteral("is_active")] == QJsonValue(false))
            continue;
        const ReportMemberProfile member = ReportMemberProfile::fromMap(row.toObject());
        DuesComplianceMemberReport figures;
        figures.memberId = member.id;
        figures.memberName = member.name;
        figures.email = member.email;
        figures.roleSlug = member.roleSlug;
        // Gives zero counts for a member without invoices and, unlike operator[], adds no entry.
        const Counts c = byMember.value(member.id);
        figures.invoicesRaised = c.raised;
        figures.invoicesPaid = c.paid;
        figures.invoicesOutstanding = c.raised - c.paid;
        // With nothing raised this is 0 of 1, a rate of 0, and the member still counts in the
        // average below.
        figures.complianceRate =
            FinancialReportCalculators::asPercent(c.paid, std::max(c.raised, 1));
        sum += figures.complianceRate;
        report.members.append(figures);
    }
    // The mean of the members' rates, not paid over raised for the whole association. Members with
    // 3 of 4 and 1 of 1 paid give (0.75 + 1) / 2 = 0.875, where the pooled figure would be 0.8.
    // Without members the rate is 0 and nothing is divided.
    report.complianceRate =
        report.members.isEmpty() ? 0 : sum / static_cast<double>(report.members.size());
    return report;
}

// The arguments are taken by value, so they stay valid while the coroutine waits for the log.
QCoro::Task<> FinancialReportsService::logReportExport(FinanceAccessContext context,
                                                       QJsonObject metadata, QString label) const {
    // A log passed to the constructor takes precedence; otherwise the shared instance is used.
    ActivityLogService &log = m_activity ? *m_activity : ActivityLogService::instance();
    ActivityLogOptions options;
    options.entityName = label;
    options.metadata = metadata;
    options.userAvatar = context.avatarUrl;
    // "Dues compliance report" gives "dues_compliance_report". The id names the kind of report, so
    // repeated exports of one kind share it.
    const QString entityId = label.toLower().replace(QLatin1Char(' '), QLatin1Char('_'));
    auto logActivityTask = log.logActivity(
        QStringLiteral("export"), context.associationId,
        context.displayName + QStringLiteral(" exported ") + label + QLatin1Char('.'), entityId,
        QStringLiteral("financial_report"), QStringLiteral("report_export"), context.userId,
        context.displayName, options);
    co_await logActivityTask;
}

} // namespace kelmar::financial_reports

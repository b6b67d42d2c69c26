/*
 * Turns one report of a loaded bundle into a CSV file that the user chooses a place for.
 * exportData picks the title, file prefix, headers and rows for the kind, csvText makes the text
 * from them, and exportReport runs both before it shows the save dialog. After that the order
 * matters: the file is written first, then the activity entry is logged, then the file is opened.
 * A cancelled dialog or a failed write ends the run before anything is logged.
 */
#include "features/financial_reports/services/financial_reports_export_service.h"

#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/file_opener.h"
#include "core/services/csv.h"
#include "core/time/association_time.h"

#include <QSaveFile>

#include <stdexcept>

namespace kelmar::financial_reports {

namespace {

using finance::centsText;

// QString::number ignores the user's locale, so the decimal sign is a point and does not clash
// with the commas between cells.
QString oneDp(double v) {
    return QString::number(v, 'f', 1);
}

QString twoDp(double v) {
    return QString::number(v, 'f', 2);
}

QString timeText(const QDateTime &t) {
    return core::AssociationTime::dateTime(t);
}

} // namespace

// The label also names the activity entry, and logReportExport derives the entry's entity id from
// it, so a new wording changes that id as well.
QString FinancialReportsExportService::activityLabel(FinancialReportExportKind kind) {
    switch (kind) {
    case FinancialReportExportKind::overview:
        return QStringLiteral("Financial overview report");
    case FinancialReportExportKind::collectionSummary:
        return QStringLiteral("Collection summary report");
    case FinancialReportExportKind::duesCompliance:
        return QStringLiteral("Dues compliance report");
    case FinancialReportExportKind::outstanding:
        return QStringLiteral("Outstanding invoices report");
    case FinancialReportExportKind::reliability:
        return QStringLiteral("Member reliability report");
    case FinancialReportExportKind::campaigns:
        return QStringLiteral("Contribution campaign report");
    case FinancialReportExportKind::ledger:
        return QStringLiteral("Finance ledger report");
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, so a
    // compiler can warn when a new kind is left out.
    return {};
}

// Cells are matched to headers by position alone, so a column has to be added, moved or removed in
// both lists. Counts go in as numbers and formatted rates as text, a difference that csvText acts
// on.
ReportExportData FinancialReportsExportService::exportData(const FinancialReportsBundle &b,
                                                           FinancialReportExportKind kind) {
    ReportExportData d;
    switch (kind) {
    case FinancialReportExportKind::overview: {
        const FinancialOverviewReport &o = b.overview;
        d = {QStringLiteral("Financial Overview"),
             QStringLiteral("kelmar_financial_overview"),
             {"Metric", "Value"},
             {}};
        // This report has one line per metric instead of one per record. The range label comes
        // from the filters in the bundle, so the file tells which period its figures cover.
        d.rows = {{"Range", b.filters.effectiveRange().label()},
                  {"Gross collected", centsText(o.grossCollected)},
                  {"Outstanding amount", centsText(o.outstandingAmount)},
                  {"Overdue amount", centsText(o.overdueAmount)},
                  {"Invoices issued", o.invoicesIssued},
                  {"Invoices paid", o.invoicesPaid},
                  {"Pending approvals", o.pendingApprovals},
                  {"Active campaigns", o.activeCampaigns},
                  {"Collection rate", twoDp(o.collectionRate)},
                  {"Average delay days", oneDp(o.averageDelayDays)},
                  {"Health score", oneDp(o.health.score)},
                  {"Health label", o.health.label}};
        break;
    }
    case FinancialReportExportKind::collectionSummary:
        d = {QStringLiteral("Collection Summary"),
             QStringLiteral("kelmar_collection_summary"),
             {"Category", "Amount", "Count", "Share"},
             {}};
        for (const auto &c : b.summary.categories)
            d.rows.append({c.category, centsText(c.amount), c.count, twoDp(c.share)});
        break;
    case FinancialReportExportKind::duesCompliance:
        d = {QStringLiteral("Dues Compliance"),
             QStringLiteral("kelmar_dues_compliance"),
             {"Member", "Email", "Role", "Invoices Raised", "Invoices Paid", "Outstanding",
              "Overdue", "Compliance Rate", "Average Delay Days", "Reliability Score"},
             {}};
        for (const auto &m : b.compliance.members)
            d.rows.append({m.memberName, m.email, m.roleSlug, m.invoicesRaised, m.invoicesPaid,
                           m.invoicesOutstanding, m.invoicesOverdue, twoDp(m.complianceRate),
                           oneDp(m.averageDelayDays), oneDp(m.reliabilityScore)});
        break;
    case FinancialReportExportKind::outstanding:
        d = {QStringLiteral("Outstanding Invoices"),
             QStringLiteral("kelmar_outstanding_invoices"),
             {"Invoice", "Member", "Email", "Title", "Kind", "Status", "Amount Due", "Due Date",
              "Days Overdue", "Aging Bucket"},
             {}};
        // The days overdue and the aging bucket are copied from the row, not worked out again, so
        // the file agrees with the loaded report even if the export is made later.
        for (const auto &r : b.outstandingReport.rows)
            d.rows.append({r.invoiceNumber, r.memberName, r.email, r.title, r.invoiceKind, r.status,
                           centsText(r.amountDue), timeText(r.dueDate), r.daysOverdue,
                           r.agingBucket});
        break;
    case FinancialReportExportKind::reliability:
        d = {QStringLiteral("Member Reliability"),
             QStringLiteral("kelmar_member_reliability"),
             {"Member", "Email", "Role", "Invoices Raised", "Invoices Paid", "On Time", "Overdue",
              "Rejected Proofs", "Participation Rate", "Average Delay Days", "Score", "Risk"},
             {}};
        for (const auto &s : b.reliabilityScores)
            d.rows.append({s.memberName, s.email, s.roleSlug, s.invoicesRaised, s.invoicesPaid,
                           s.onTimeCount, s.overdueCount, s.rejectedProofs,
                           twoDp(s.participationRate), oneDp(s.averageDelayDays), oneDp(s.score),
                           s.riskLabel});
        break;
    case FinancialReportExportKind::campaigns:
        d = {QStringLiteral("Contribution Campaigns"),
             QStringLiteral("kelmar_campaign_reports"),
             {"Campaign", "Status", "Target Amount", "Raised Amount", "Outstanding Amount",
              "Progress Rate", "Contributors", "Non Contributors"},
             {}};
        for (const auto &c : b.campaignReports)
            d.rows.append({c.campaign.title, c.campaign.status, centsText(c.targetAmount),
                           centsText(c.raisedAmount), centsText(c.outstandingAmount),
                           twoDp(c.progressRate), c.contributors, c.nonContributors});
        break;
    case FinancialReportExportKind::ledger:
        d = {QStringLiteral("Finance Ledger"),
             QStringLiteral("kelmar_finance_ledger"),
             {"Occurred At", "Entry Type", "Direction", "Amount", "Currency", "Status",
              "Description"},
             {}};
        for (const auto &e : b.ledgerReport.entries)
            d.rows.append({timeText(e.occurredAt), e.entryType, e.direction, centsText(e.amount),
                           e.currency, e.status, e.description});
        break;
    }
    return d;
}

QString FinancialReportsExportService::csvText(const ReportExportData &data) {
    // The header is the first record and skips the formula guard, since exportData fills it from
    // fixed words.
    QList<QStringList> records{data.headers};
    for (const QVariantList &row : data.rows) {
        QStringList cells;
        // Only cells that hold a QString pass through the guard. A count of 12 is an int and is
        // written as 12, while a member name or an invoice title, which people type in, is
        // guarded.
        for (const QVariant &cell : row)
            cells.append(cell.typeId() == QMetaType::QString ? Csv::guardFormula(cell.toString())
                                                             : cell.toString());
        records.append(cells);
    }
    return Csv::document(records);
}

// The bundle is taken by value because the coroutine goes on after the caller has returned: it has
// to hold the data while the dialog is open and while the entry is logged.
QCoro::Task<std::optional<QString>>
FinancialReportsExportService::exportReport(FinancialReportsBundle bundle,
                                            FinancialReportExportKind kind) const {
    const ReportExportData data = exportData(bundle, kind);
    const QString text = csvText(data);
    const QString label = activityLabel(kind);
    // A copy of the service in the coroutine's own frame. Nothing after the dialog reads a member
    // of this object, so the export can finish even if the object is gone by then.
    const FinancialReportsService service = m_service;
    platform::SaveFileRequest request;
    request.title = QStringLiteral("Save financial report export");
    request.suggestedName = Csv::exportFileName(data.filePrefix, platform::clock().now());
    request.nameFilters = {QStringLiteral("CSV files (*.csv)")};
    auto saveFileTask = platform::fileDialogs().saveFile(request);
    QString path = co_await saveFileTask;
    // An empty or blank path means that no file was chosen; nothing has been written or logged at
    // this point.
    if (path.trimmed().isEmpty())
        co_return std::nullopt;
    // The check ignores case: "dues" becomes "dues.csv", "Dues.CSV" stays, and "dues.txt" becomes
    // "dues.txt.csv". The changed path is the one written, logged, opened and returned.
    if (!path.toLower().endsWith(QLatin1String(".csv")))
        path += QStringLiteral(".csv");
    // QSaveFile writes to a temporary file and replaces the target only in commit. If opening,
    // writing or committing fails, the condition stops there and the throw drops the temporary
    // file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw std::runtime_error(("Could not write " + path).toStdString());
    const QJsonObject metadata{{QStringLiteral("path"), path},
                               {QStringLiteral("title"), data.title}};
    // Logged only once the file is in place. An exception from here leaves the file on disk, but
    // it is not opened and the caller gets no path.
    co_await service.logReportExport(bundle.context, metadata, label);
    platform::fileOpener().openWithDefaultApplication(path);
    co_return path;
}

} // namespace kelmar::financial_reports

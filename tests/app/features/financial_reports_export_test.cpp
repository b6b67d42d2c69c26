// The CSV exports: the texts byte for byte on one small bundle, then through the controller on
// the shared backend with a scripted save dialog: ".csv" appended, the file and its one activity
// entry, a cancel and a failed write leaving nothing behind, and nothing for a secretary.
#include "app/core/shell_session_fixture.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/file_opener.h"
#include "features/financial_reports/controllers/financial_reports_controller.h"
#include "features/financial_reports/services/financial_reports_export_service.h"
#include "support/admin_sql.h"
#include "support/test_tenants.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::financial_reports;
using namespace kelmar::test;
using Export = FinancialReportsExportService;
using Kind = FinancialReportExportKind;

namespace {

// Returns `answer` as the chosen path and counts in `asked` how often the save dialog was opened,
// so a test can tell a refusal before the dialog from a cancel inside it.
class ScriptedDialogs final : public platform::FileDialogs {
public:
    QString answer;
    int asked = 0;
    QCoro::Task<QStringList> openFiles(platform::OpenFileRequest) override { co_return {}; }
    QCoro::Task<QString> saveFile(platform::SaveFileRequest) override {
        ++asked;
        co_return answer;
    }
    QCoro::Task<QString> pickDirectory(QString) override { co_return {}; }
};

// Reports success without starting a program, so an export opens nothing on the machine that runs
// the tests.
class NoOpener final : public platform::FileOpener {
public:
    bool openWithDefaultApplication(const QString &) override { return true; }
};

// Counts the report entries of one association, so rows left by other tenants do not matter. It
// returns a value, which rules out ASSERT_TRUE; a failed query is reported by EXPECT_TRUE instead.
int exportEntries(const QString &associationId) {
    const SqlResult r = adminSql("select count(*) from public.activity_logs where association_id "
                                 "= $1::uuid and entity_type = 'financial_report'",
                                 {associationId.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value().toInt();
}

} // namespace

TEST(FinancialReportsCsv, TheTextsOnOneBundle) {
    FinancialReportsBundle b;
    // Amounts are in hundredths: 123450 is written as 1234.50 and 5 as 0.05.
    b.overview.grossCollected = 123450;
    b.overview.outstandingAmount = 5;
    b.overview.invoicesIssued = 3;
    b.overview.collectionRate = 0.8567;
    // 2.25 lies exactly between two tenths and is written as 2.3, so a tie goes up. The rate gets
    // two decimals (0.8567 becomes 0.86) and the score one (72.345 becomes 72.3).
    b.overview.averageDelayDays = 2.25;
    b.overview.health.score = 72.345;
    b.overview.health.label = "Stable";
    EXPECT_EQ(Export::csvText(Export::exportData(b, Kind::overview)),
              "Metric,Value\r\nRange,This month\r\nGross collected,1234.50\r\nOutstanding "
              "amount,0.05\r\nOverdue amount,0.00\r\nInvoices issued,3\r\nInvoices paid,0\r\n"
              "Pending approvals,0\r\nActive campaigns,0\r\nCollection rate,0.86\r\nAverage "
              "delay days,2.3\r\nHealth score,72.3\r\nHealth label,Stable");

    // A report without rows is its header alone, with no line break after it.
    EXPECT_EQ(Export::csvText(Export::exportData(b, Kind::collectionSummary)),
              "Category,Amount,Count,Share");

    DuesComplianceMemberReport m;
    // A comma or a quote puts the field in quotes, with the inner quotes doubled. The email's
    // leading equals sign gets an apostrophe before it, since a spreadsheet would read it as a
    // formula. The role's leading space stays as it is.
    m.memberName = "Lee, \"Ann\"";
    m.email = "=HYPERLINK()";
    m.roleSlug = " member";
    m.invoicesRaised = 2;
    m.complianceRate = 0.5;
    b.compliance.members = {m};
    EXPECT_EQ(Export::csvText(Export::exportData(b, Kind::duesCompliance)),
              "Member,Email,Role,Invoices Raised,Invoices Paid,Outstanding,Overdue,Compliance "
              "Rate,Average Delay Days,Reliability Score\r\n\"Lee, \"\"Ann\"\"\",'=HYPERLINK(), "
              "member,2,0,0,0,0.50,0.0,0.0");

    LedgerEntryReportRow e;
    // Written day first and cut to the minute, so the 5 ms vanish. The unset status becomes an
    // empty field between two commas, and the line break in the description stays a bare newline
    // inside quotes, while rows end in a carriage return and newline.
    e.occurredAt = QDateTime(QDate(2024, 6, 2), QTime(10, 0, 0, 5), QTimeZone::utc());
    e.entryType = "expense";
    e.direction = "debit";
    e.amount = -1250;
    e.currency = "EUR";
    e.description = "+15550100\nline";
    b.ledgerReport.entries = {e};
    EXPECT_EQ(Export::csvText(Export::exportData(b, Kind::ledger)),
              "Occurred At,Entry Type,Direction,Amount,Currency,Status,Description\r\n"
              "02/06/2024 10:00,expense,debit,-12.50,EUR,,\"+15550100\nline\"");
}

TEST(FinancialReportsCsv, ExportsThroughTheControllerOnTheBackend) {
    const TestTenant t = createTenant();
    ShellSession session;
    // The platform takes ownership below; this pointer stays usable for setting `answer` until the
    // saved dialogs are put back at the end.
    auto *dialogs = new ScriptedDialogs;
    auto savedDialogs =
        platform::replaceFileDialogs(std::unique_ptr<platform::FileDialogs>(dialogs));
    auto savedOpener = platform::replaceFileOpener(std::make_unique<NoOpener>());
    QTemporaryDir dir;

    session.signIn(t.secretary);
    {
        FinancialReportsController controller;
        auto run = controller.bootstrap();
        // The real backend answers through the event loop, so the test waits for the bundle
        // instead of advancing a clock.
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.bundle().has_value(); }, 15000));
        dialogs->answer = dir.filePath("secretary");
        auto secretary = controller.exportReport(Kind::ledger);
        EXPECT_FALSE(await(std::move(secretary)));
        // The secretary has a loaded bundle and a path ready, yet the export ends before the
        // dialog is opened.
        EXPECT_EQ(dialogs->asked, 0);
    }

    session.signIn(t.treasurer);
    FinancialReportsController controller;
    auto run = controller.bootstrap();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return controller.bundle() && controller.bundle()->canExport; }, 15000));

    dialogs->answer = dir.filePath("ledger");
    auto saved = controller.exportReport(Kind::ledger);
    const std::optional<QString> path = await(std::move(saved));
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, dir.filePath("ledger.csv"));
    // Opened without the Text flag, so line endings reach the comparison unchanged.
    QFile file(*path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()),
              Export::csvText(Export::exportData(*controller.bundle(), Kind::ledger)));
    EXPECT_FALSE(controller.isExporting());
    EXPECT_EQ(exportEntries(t.associationId), 1);

    // An extension in capitals counts as present: no second ".csv" is added.
    dialogs->answer = dir.filePath("Kept.CSV");
    auto kept = controller.exportReport(Kind::overview);
    EXPECT_EQ(await(std::move(kept)), dir.filePath("Kept.CSV"));

    // A path of blanks is taken as a cancel.
    dialogs->answer = "  ";
    auto cancelled = controller.exportReport(Kind::overview);
    EXPECT_FALSE(await(std::move(cancelled)));
    // The folder does not exist, so the file cannot be written: no path comes back, an error text
    // is set and the loaded bundle stays.
    dialogs->answer = dir.filePath("missing/folder/out.csv");
    auto failed = controller.exportReport(Kind::overview);
    EXPECT_FALSE(await(std::move(failed)));
    EXPECT_FALSE(controller.error().isEmpty());
    EXPECT_TRUE(controller.bundle());
    // Waiting for at least two entries gives the second one time to arrive; the exact check after
    // it then shows that the cancel and the failed write added none to those of the ledger and the
    // overview.
    ASSERT_TRUE(QTest::qWaitFor([&] { return exportEntries(t.associationId) >= 2; }, 5000));
    EXPECT_EQ(exportEntries(t.associationId), 2);

    platform::replaceFileDialogs(std::move(savedDialogs));
    platform::replaceFileOpener(std::move(savedOpener));
}

// The financial reports over 1,000 members of the demo association on a local kelmar-backend
// (started here on a temporary data folder) with a year of 12,000 invoices, 12,000 payments and
// 20,000 ledger rows: the treasurer's whole "This year" load through the service, the bundle
// built from the snapshot with the reports page drawn at 1440 x 900, the ledger CSV built and
// written, the largest answer of the load beside the backend's cap, and the process's CPU while
// the wide page stands idle with its moving badges (medians of the runs after a warm-up). Exits
// with 2 when a target is missed.
//
//     build/bin/reports_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/theme/app_theme.h"
#include "features/financial_reports/pages/financial_reports_center_page.h"
#include "features/financial_reports/services/financial_report_builders.h"
#include "features/financial_reports/services/financial_reports_export_service.h"
#include "features/financial_reports/services/financial_reports_service.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <libpq-fe.h>

#include <cstdio>
#include <ctime>
#include <vector>

using namespace kelmar;
using namespace kelmar::financial_reports;

namespace {

// Row g of the invoices and of the payments goes to member g % 1000 + 1: row 1 to member 2, row
// 999 to member 1000, row 1000 to member 1. With 12,000 rows, each added member gets twelve of
// both.
constexpr int kMembers = 1000;
// Of five rows in a run, one is unpaid, one is overdue with a late fee of 10 and three are paid
// two days after their due date: 2,400, 2,400 and 7,200 in all.
constexpr int kInvoices = 12000;
// Payment g points at invoice g, so this must not exceed kInvoices: foreign keys are not checked
// while the rows go in, and the extra payments would refer to invoices that don't exist. Every
// tenth payment is pending and has no approval time.
constexpr int kPayments = 12000;
// Every fourth row is a debit, which gives 5,000 expenses and 15,000 incomes.
constexpr int kLedgerRows = 20000;
// Only compared and printed here; changing it does not change what the backend accepts.
constexpr double kResponseCapMiB = 32;
const char *const kAssociation = "d0000000-0000-4000-8000-000000000001";

double msSince(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Counts the CPU time of all threads of this process, so a share worked out from it can pass 100 %
// of one core. The backend is a process of its own and is not in it.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The year's rows, dated from 1 January up to now, written without the triggers (numbers given).
QByteArray growSql() {
    // The replica role skips ordinary triggers, foreign key checks among them, and needs a
    // superuser; it is set back to origin at the end because the connection lives on. Dates are
    // the year's start plus g/count of the time since then, so the last row falls on now(). The
    // analyze calls give the planner statistics for the new rows. %1 to %5 are filled by arg() in
    // the order below, so a modulo by a plain number needs its blank: "g %5" would be read as a
    // placeholder.
    return QStringLiteral(
               "set session_replication_role = replica;"
               "insert into auth.users (id, email) select ('b0000000-0000-4000-8000-' || "
               "lpad(m::text, 12, '0'))::uuid, 'bench' || m || '@bench.kelmar.test' from "
               "generate_series(1, %2) m;"
               "insert into public.users (id, association_id, email, first_name, last_name, "
               "role_slug, is_active) select ('b0000000-0000-4000-8000-' || lpad(m::text, 12, "
               "'0'))::uuid, '%1', 'bench' || m || '@bench.kelmar.test', 'Member', m::text, "
               "'member', true from generate_series(1, %2) m;"
               "insert into public.member_invoices (id, association_id, member_id, "
               "invoice_number, title, invoice_kind, amount, late_fee_amount, currency, "
               "due_date, status, paid_at) select ('b1000000-0000-4000-8000-' || lpad(g::text, "
               "12, '0'))::uuid, '%1', ('b0000000-0000-4000-8000-' || lpad((g % %2 + "
               "1)::text, 12, '0'))::uuid, 'BENCH-INV-' || g, 'Monthly dues', 'dues', 10 + g "
               "% 40, case when g % 5 = 1 then 10 else 0 end, 'USD', date_trunc('year', "
               "now()) + (now() - date_trunc('year', now())) * (g::float / %3), case g % 5 "
               "when 0 then 'unpaid' when 1 then 'overdue' else 'paid' end, case when g % 5 > "
               "1 then date_trunc('year', now()) + (now() - date_trunc('year', now())) * "
               "(g::float / %3) + interval '2 days' end from generate_series(1, %3) g;"
               "insert into public.member_payments (association_id, member_id, invoice_id, "
               "payment_number, gateway_provider, payment_method, status, gross_amount, "
               "platform_fee, gateway_fee, net_amount_to_association, currency, submitted_at, "
               "approved_at) select '%1', ('b0000000-0000-4000-8000-' || lpad((g % %2 + "
               "1)::text, 12, '0'))::uuid, ('b1000000-0000-4000-8000-' || lpad(g::text, 12, "
               "'0'))::uuid, 'BENCH-PMT-' || g, case when g % 3 = 2 then 'stripe' else "
               "'manual' end, (array['cash', 'bank_transfer', 'online_payment'])[g % 3 + 1], "
               "case when g % 10 = 0 then 'pending_confirmation' else 'approved' end, 25, "
               "0.38, case when g % 3 = 2 then 1.03 else 0 end, 24.62, 'USD', "
               "date_trunc('year', now()) + (now() - date_trunc('year', now())) * (g::float / "
               "%4), case when g % 10 <> 0 then date_trunc('year', now()) + (now() - "
               "date_trunc('year', now())) * (g::float / %4) end from generate_series(1, %4) g;"
               "insert into public.finance_ledger_entries (association_id, entry_type, "
               "direction, amount, currency, description, status, occurred_at) select '%1', "
               "case when g % 4 = 0 then 'approved_expense' else 'income' end, case when g % "
               "4 = 0 then 'debit' else 'credit' end, 5 + g % 90, 'USD', 'Bench movement ' || "
               "g, 'posted', date_trunc('year', now()) + (now() - date_trunc('year', now())) * "
               "(g::float / %5) from generate_series(1, %5) g;"
               "set session_replication_role = origin;"
               "analyze public.users; analyze public.member_invoices; analyze "
               "public.member_payments; analyze public.finance_ledger_entries;")
        .arg(QString::fromLatin1(kAssociation))
        .arg(kMembers)
        .arg(kInvoices)
        .arg(kPayments)
        .arg(kLedgerRows)
        .toUtf8();
}

// The invoices answer of the load (the widest of its seven reads, with the service's columns),
// in bytes of compact JSON.
qsizetype largestAnswerBytes(core::BackendClient &client) {
    // The columns are a copy of the service's list; when that changes, this must follow or the
    // size no longer stands for the real load.
    auto query =
        client.from(QStringLiteral("member_invoices"))
            .select(QStringLiteral("id, invoice_number, member_id, title, invoice_kind, amount, "
                                   "late_fee_amount, currency, due_date, status, paid_at, "
                                   "contribution_campaign_id, "
                                   "dues_rules!dues_rule_id(grace_period_days,late_fee_amount)"))
            .eq(QStringLiteral("association_id"), QString::fromLatin1(kAssociation));
    const QJsonArray rows = QCoro::waitFor(query.rows());
    // The rows are parsed and written out again, so this is the size of Qt's compact form and not
    // a count of the bytes received.
    return QJsonDocument(rows).toJson(QJsonDocument::Compact).size();
}

// The bundle comes as a pointer, which must stay valid until the task has run; the caller gets a
// copy. The filters are ignored, so whatever range is asked for gets the same bundle.
QCoro::Task<FinancialReportsBundle> answerWith(const FinancialReportsBundle *bundle,
                                               FinancialReportFilters) {
    co_return *bundle;
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    // Qt picks its platform plugin when the QApplication is made, so this has to come first. A
    // value already set wins, which lets the bench run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the app's entry does: without TZ, glibc reads /etc/localtime again on every local-time
    // conversion, which is not what the app's reports pay.
    if (qEnvironmentVariableIsEmpty("TZ")) {
        // The leading colon tells glibc that a file follows; tzset() then takes up the changed
        // variable.
        qputenv("TZ", ":/etc/localtime");
        tzset();
    }
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 5);

    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "reports"))
        return 1;
    // The superuser is needed for growSql(), which changes session_replication_role; the measured
    // reads go through the signed-in client instead.
    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;
    kelmar::bench::DemoClient demo(backend);
    demo.signIn(QStringLiteral("treasurer@demo.kelmar.test"));

    // With REPORTS_BENCH_SHOTS=<folder>, only the demo association's "This year" page at a wide
    // and a compact width, saved there.
    const QString shots = qEnvironmentVariable("REPORTS_BENCH_SHOTS");
    // This branch comes before growSql() and returns by itself, so the pictures show the demo
    // seed's rows and nothing is measured.
    if (!shots.isEmpty()) {
        core::AppTheme::lightTheme().apply();
        FinancialReportsController::clearCacheForTests();
        auto controller = std::make_shared<FinancialReportsController>();
        FinancialReportsCenterPage shot(controller);
        for (const QSize size : {QSize(1440, 900), QSize(700, 900)}) {
            shot.resize(size);
            shot.show();
            const FinancialReportDateRange range = FinancialReportDateRange::thisYear();
            QCoro::waitFor(controller->updateRange(range));
            // The condition never becomes true, so this spins for the full time given and lets
            // pending layout and painting finish before the grab.
            kelmar::bench::spinUntil([] { return false; }, 500);
            const QString base = shots + QStringLiteral("/reports_%1").arg(size.width());
            shot.grab().save(base + QStringLiteral(".png"));
            // The whole scrolled report, drawn at its full height.
            if (QWidget *content = shot.findChild<QWidget *>(QStringLiteral("reportsContent")))
                for (int top = 0, part = 0; top < content->height(); top += 1400, ++part)
                    content->grab(QRect(0, top, content->width(), 1400))
                        .save(base + QStringLiteral("_part%1.png").arg(part));
        }
        return 0;
    }
    if (!kelmar::support::execSql(admin, growSql().constData()))
        return 1;
    const FinancialReportsService service(&demo.client());
    const FinancialReportFilters year{FinancialReportDateRange::thisYear()};

    // The whole load: seven reads, the snapshot, this period's and the previous one's bundles.
    std::vector<double> loads;
    // Outlives the loops on purpose: the load fills it, the page runs replace it and the CSV is
    // written from the last one.
    FinancialReportsBundle bundle;
    // Run 0 is the warm-up and is not kept, so five runs mean six loads and five timings. The
    // loops below count the same way.
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer t;
        t.start();
        bundle = QCoro::waitFor(service.getReportingCenterBundle(year));
        if (run > 0)
            loads.push_back(msSince(t));
    }
    const double load = kelmar::support::median(loads);
    const double answerMiB = double(largestAnswerBytes(demo.client())) / (1024.0 * 1024.0);
    // The ledger count is taken from the bundle and shows what the load really returned; the
    // invoice and payment counts are the constants.
    std::printf("whole \"This year\" load, %lld invoices, %lld payments, %lld ledger rows: median "
                "%.0f ms (target < 2000 ms)\n",
                qint64(kInvoices), qint64(kPayments), qint64(bundle.ledgerReport.entries.size()),
                load);
    std::printf("largest answer (invoices): %.2f MiB of the backend's %.0f MiB cap\n", answerMiB,
                kResponseCapMiB);

    // The bundle from its snapshot, and the page drawn from it.
    const FinancialReportsSnapshot snapshot = QCoro::waitFor(service._loadSnapshot(year));
    std::vector<double> builds;
    std::unique_ptr<FinancialReportsCenterPage> page;
    for (int run = 0; run <= runs; ++run) {
        // The old page goes before the timer starts: its teardown is not counted, and it is gone
        // before the bundle its controller reads is replaced.
        page.reset();
        QElapsedTimer t;
        t.start();
        // One instant serves both periods, so the two builders can't disagree about what now is.
        const QDateTime now = platform::clock().now();
        FinancialReportsBundle built = FinancialReportBuilders(snapshot, now).bundle(true);
        // Without a previous period the trend figures stay as the bundle was built, and the run
        // has less to do.
        if (snapshot.previousPeriod)
            built.previousFigures = financialReportTrendFigures(
                FinancialReportBuilders(*snapshot.previousPeriod, now).bundle(false));
        // Has to happen before the controller is made, since its loader reads this variable by
        // reference.
        bundle = std::move(built);
        // Both split times count from the start of the run, so the second includes the first. The
        // printing itself falls inside the measured time.
        if (qEnvironmentVariableIsSet("REPORTS_BENCH_SPLIT"))
            std::printf("  bundles built: %.0f ms\n", msSince(t));
        // The loader answers from memory. The lambda is no coroutine itself but passes a pointer
        // to answerWith(), so the task doesn't depend on the lambda's captures staying alive.
        auto controller = std::make_shared<FinancialReportsController>(
            [&bundle](FinancialReportFilters f) { return answerWith(&bundle, f); },
            [] { return QStringLiteral("bench"); });
        page = std::make_unique<FinancialReportsCenterPage>(controller);
        if (qEnvironmentVariableIsSet("REPORTS_BENCH_SPLIT"))
            std::printf("  page built: %.0f ms\n", msSince(t));
        page->resize(1440, 900);
        page->show();
        // No event loop runs here, so objects handed to deleteLater() would still be there for the
        // repaint; this deletes them first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // repaint() paints before it returns, where update() would only queue the work and leave
        // it out of the timing. It needs the page shown.
        page->repaint();
        if (run > 0)
            builds.push_back(msSince(t));
    }
    const double build = kelmar::support::median(builds);
    std::printf("\"This year\" bundle from the snapshot and the page drawn at 1440x900: median "
                "%.0f ms (target < 300 ms)\n",
                build);

    // The ledger CSV built and written.
    QTemporaryDir dir;
    std::vector<double> writes;
    qsizetype csvBytes = 0;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer t;
        t.start();
        const ReportExportData data =
            FinancialReportsExportService::exportData(bundle, FinancialReportExportKind::ledger);
        const QByteArray text = FinancialReportsExportService::csvText(data).toUtf8();
        // QSaveFile writes to a temporary file and commit() renames it into place, so the time
        // covers the complete save. A short write ends the bench.
        QSaveFile file(dir.filePath(QStringLiteral("ledger.csv")));
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
            return 1;
        csvBytes = text.size();
        if (run > 0)
            writes.push_back(msSince(t));
    }
    const double write = kelmar::support::median(writes);
    std::printf("ledger CSV of %lld rows (%.1f KiB) built and written: median %.1f ms (target < "
                "200 ms)\n",
                qint64(bundle.ledgerReport.entries.size()), double(csvBytes) / 1024, write);

    // The wide page idle: its badges move, nothing else runs.
    const auto idleFor = [](int ms) {
        // A running event loop is needed, because the badges are moved by events; a plain sleep
        // would freeze them and measure nothing.
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    // Lets the work left over from showing the page settle before the counters are read.
    idleFor(1000);
    const int badges =
        int(page->findChildren<AnalyticsWaveChart *>(QStringLiteral("analyticsWaveChart")).size());
    // The charts' counters only matter as a difference between two readings. It is a sum over all
    // badges: 1,500 more requests in 5 s print as 300 frames a second for the page, not for one
    // badge.
    const auto repaints = [&page] {
        int sum = 0;
        for (auto *chart :
             page->findChildren<AnalyticsWaveChart *>(QStringLiteral("analyticsWaveChart")))
            sum += chart->repaintRequests();
        return sum;
    };
    const int repaints0 = repaints();
    const double cpu0 = processCpuSeconds();
    QElapsedTimer idle;
    idle.start();
    idleFor(5000);
    // Divides by the time that really passed, as the loop may end a little late: 0.25 CPU seconds
    // in 5 s are 5 %.
    const double share = (processCpuSeconds() - cpu0) / (double(idle.nsecsElapsed()) / 1e9) * 100;
    std::printf("wide page idle with %d moving badges for 5 s, %.0f chart frames a second: "
                "%.1f %% of one core (target < 10 %%)\n",
                badges, (repaints() - repaints0) / 5.0, share);

    {
        QImage canvas(98, 42, QImage::Format_ARGB32_Premultiplied);
        QElapsedTimer t;
        t.start();
        // Clearing the image and opening the painter count as part of a frame. The first argument
        // runs from 0 to 0.999, so no two frames are asked for with the same value.
        for (int i = 0; i < 1000; ++i) {
            canvas.fill(Qt::transparent);
            QPainter p(&canvas);
            AnalyticsWavePainter(i / 1000.0, 12345, analyticsToneForLabel("Collected"), 1)
                .paint(p, QSizeF(98, 42));
        }
        // The total is in milliseconds for 1,000 frames, so dividing by 1,000 gives milliseconds
        // per frame. It is for information and has no target.
        std::printf("one chart frame painted alone: %.3f ms\n", msSince(t) / 1000);
    }
    // These limits are written again in the printed texts above; change both together. A value
    // equal to its limit counts as missed.
    const bool missed =
        load >= 2000 || build >= 300 || write >= 200 || share >= 10 || answerMiB >= kResponseCapMiB;
    // 2 stands for a missed target, while 1 is returned where the bench could not do its work.
    return missed ? 2 : 0;
}

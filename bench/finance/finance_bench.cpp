// Dues over 1,000 active members of the demo association on a local kelmar-backend (started
// here on a temporary data folder): the treasurer's createDuesRule with automatic invoicing from
// the client, a pass of the periodic job's finance statement issuing the next 1,000 invoices
// with their notices, the pass after it with nothing due, and fetchFinanceDashboard over 12,000
// invoices more; then, on that data, the treasurer's finance center reopened from its snapshot
// (first frame, and the silent reload up to fresh data on screen), the member's "My Dues &
// Payments" reopened from cache, whether Qt WebEngine is in memory before any checkout, and one
// receipt PDF built and written (medians of the runs after a warm-up). Exits with 2 when a
// target is missed.
//
//     build/bin/finance_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "features/finance/pages/finance_pages.h"
#include "features/finance/services/finance_receipt_service.h"
#include "features/finance/services/finance_service.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::finance;

namespace {

constexpr int kMembers = 1000;
constexpr int kInvoices = 12000;
const char *const kAssociation = "d0000000-0000-4000-8000-000000000001";

double msSince(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// One job pass for the association at a fixed instant; the count of invoices it issued.
int jobPass(PGconn *conn, const char *at, double *ms) {
    const QByteArray sql = QByteArray("select (kelmar.run_finance_automation_for('") +
                           kAssociation + "', '" + at + "') ->> 'issued')::int";
    QElapsedTimer t;
    t.start();
    PGresult *r = PQexec(conn, sql.constData());
    *ms = msSince(t);
    const int issued = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoi(PQgetvalue(r, 0, 0)) : -1;
    if (issued < 0)
        std::fprintf(stderr, "job pass: %s\n", PQerrorMessage(conn));
    PQclear(r);
    return issued;
}

// Whether any Qt WebEngine library is mapped into this process.
bool webEngineMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("WebEngine");
}

struct PaintTime {
    QWidget *page = nullptr;
    double ms = 0;
};

// Opens the page `make` builds in `host` as the navigator does, and times it up to its first
// frame drawn, before any reply can reach it.
template<class Make> PaintTime openAndPaint(QLayout *host, Make make) {
    QElapsedTimer t;
    t.start();
    QWidget *page = make();
    host->addWidget(page);
    page->show();
    host->activate();
    page->repaint();
    return {page, msSince(t)};
}

// Waits until the silent reload of `page` has drawn its data: the first tab of its tab widget
// `tabsName` is built anew from it.
bool freshOnScreen(QWidget *page, const char *tabsName) {
    auto *tabs = page->findChild<QTabWidget *>(QLatin1String(tabsName));
    if (!tabs)
        return false;
    const QWidget *cached = tabs->widget(0);
    return kelmar::bench::spinUntil([&] { return tabs->widget(0) != cached; }, 60000);
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 5);

    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "finance"))
        return 1;
    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;
    // 1,000 more active members (rows only: the reads need no login), and no demo dues.
    const QByteArray grow =
        QStringLiteral("set session_replication_role = replica;"
                       "insert into auth.users (id, email) select ('b0000000-0000-4000-8000-' "
                       "|| lpad(m::text, 12, '0'))::uuid, 'bench' || m || '@bench.kelmar.test' "
                       "from generate_series(1, %2) m;"
                       "insert into public.users (id, association_id, email, first_name, "
                       "last_name, role_slug, is_active) select ('b0000000-0000-4000-8000-' || "
                       "lpad(m::text, 12, '0'))::uuid, '%1', 'bench' || m || "
                       "'@bench.kelmar.test', 'Member', m::text, 'member', true from "
                       "generate_series(1, %2) m;"
                       "set session_replication_role = origin;"
                       "delete from public.dues_assignments where association_id = '%1';"
                       "analyze public.users;")
            .arg(QString::fromLatin1(kAssociation))
            .arg(kMembers)
            .toUtf8();
    if (!kelmar::support::execSql(admin, grow.constData()))
        return 1;

    kelmar::bench::DemoClient demo(backend);
    BackendClient &client = demo.client();
    demo.signIn(QStringLiteral("treasurer@demo.kelmar.test"));
    NotificationService notifications(&client);
    ActivityLogService activity(&client);
    FinanceService service(&client, &notifications, &activity);

    DuesRuleInput rule;
    rule.title = QStringLiteral("Bench dues");
    rule.amount = 2500;
    rule.startDate = QDateTime::currentDateTime().addDays(-1);
    rule.gracePeriodDays = 5;
    rule.lateFeeAmount = 1000;
    QElapsedTimer createTimer;
    createTimer.start();
    const QString ruleId = QCoro::waitFor(service.createDuesRule(rule));
    const double create = msSince(createTimer);
    PGresult *count = PQexec(admin, ("select count(*) from public.member_invoices where "
                                     "dues_rule_id = '" +
                                     ruleId.toUtf8() + "'")
                                        .constData());
    std::printf("createDuesRule with automatic invoicing, %s invoices: %.0f ms (target < 15000 "
                "ms)\n",
                PQgetvalue(count, 0, 0), create);
    PQclear(count);

    // Job passes at the starts of monthly cycles years ahead, so that the backend's own timer
    // never competes. Before each, every earlier invoice of the rule is settled (not timed): the
    // pass issues the cycle's invoices alone. A last pass with the cycle before left unpaid also
    // turns those overdue with their fees.
    const QByteArray settle = "update public.member_invoices set status = 'paid' where "
                              "dues_rule_id = '" +
                              ruleId.toUtf8() + "'";
    std::vector<double> issuing, idle;
    int issued = 0;
    for (int run = 0; run < runs; ++run) {
        const QByteArray due =
            "2030-" + QByteArray::number(run + 1).rightJustified(2, '0') + "-01T17:00:00Z";
        const QByteArray reset = "update public.dues_assignments set next_due_at = '" + due +
                                 "' where dues_rule_id = '" + ruleId.toUtf8() + "'";
        if (!kelmar::support::execSql(admin, settle.constData()) ||
            !kelmar::support::execSql(admin, reset.constData()))
            return 1;
        double ms = 0;
        issued = jobPass(admin, due.constData(), &ms);
        issuing.push_back(ms);
        jobPass(admin, due.constData(), &ms);
        idle.push_back(ms);
    }
    double overdueMs = 0;
    const int nextIssued = jobPass(admin, "2030-12-01T17:00:00Z", &overdueMs);
    const double pass = kelmar::support::median(issuing), nothing = kelmar::support::median(idle);
    std::printf("job pass issuing %d invoices with notices, %d runs: median %.0f ms (target < "
                "2000 ms)\n",
                issued, runs, pass);
    std::printf("job pass with nothing due: median %.1f ms (target < 100 ms)\n", nothing);
    std::printf("job pass issuing %d invoices while the cycle before turns overdue: %.0f ms\n",
                nextIssued, overdueMs);

    const QByteArray invoices =
        QStringLiteral(
            "insert into public.member_invoices (association_id, member_id, title, amount, "
            "status, due_date, invoice_kind) select '%1', u.id, 'Bench invoice', 10 + g %% 40, "
            "case g %% 4 when 0 then 'paid' when 1 then 'overdue' else 'unpaid' end, now() + "
            "interval '20 days', 'dues' from generate_series(1, %2) g join lateral (select id "
            "from public.users where association_id = '%1' and is_active offset (g %% 900) limit "
            "1) u on true;"
            "analyze public.member_invoices;")
            .arg(QString::fromLatin1(kAssociation))
            .toUtf8();
    const QByteArray fill = QByteArray(invoices).replace("%2", QByteArray::number(kInvoices));
    PGresult *total = nullptr;
    if (!kelmar::support::execSql(admin, QByteArray(fill).replace("%%", "%").constData()))
        return 1;
    total = PQexec(admin, (QByteArray("select count(*) from public.member_invoices where "
                                      "association_id = '") +
                           kAssociation + "'")
                              .constData());
    std::vector<double> dashboards;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(service.fetchFinanceDashboard());
        if (run > 0)
            dashboards.push_back(msSince(t));
    }
    const double dashboard = kelmar::support::median(dashboards);
    std::printf("fetchFinanceDashboard over %s invoices, %d runs: median %.0f ms, worst %.0f ms "
                "(target < 1500 ms)\n",
                PQgetvalue(total, 0, 0), runs, dashboard,
                *std::max_element(dashboards.begin(), dashboards.end()));
    PQclear(total);

    // The finance center opened again from the snapshot of its first open: the time to its first
    // frame, then until the silent reload has put fresh data on screen.
    QWidget host;
    auto *hostLayout = new QVBoxLayout(&host);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    host.resize(1440, 900);
    host.show();
    {
        FinanceCenterPage first(0);
        if (!kelmar::bench::spinUntil(
                [&] { return !first.isLoading() && first.dashboard() && first.loadsStarted(); },
                60000)) {
            std::fprintf(stderr, "the finance center did not load\n");
            return 1;
        }
    }
    std::vector<double> centerPaints, centerLoads;
    qsizetype shownInvoices = 0;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer t;
        t.start();
        const PaintTime paint = openAndPaint(hostLayout, [] { return new FinanceCenterPage(0); });
        auto *page = static_cast<FinanceCenterPage *>(paint.page);
        if (!page->dashboard() || page->isLoading()) {
            std::fprintf(stderr, "the finance center opened without its snapshot\n");
            return 1;
        }
        // A silent load that finds the data on screen builds nothing again: its end is the
        // fresh data on screen.
        if (!kelmar::bench::spinUntil([&] { return page->loadsFinished() > 0; }, 60000)) {
            std::fprintf(stderr, "the finance center's silent load did not end\n");
            return 1;
        }
        if (run > 0) {
            centerPaints.push_back(paint.ms);
            centerLoads.push_back(msSince(t));
        }
        shownInvoices = page->invoices().size();
        delete page;
    }
    const double centerPaint = kelmar::support::median(centerPaints);
    const double centerLoad = kelmar::support::median(centerLoads);
    std::printf("finance center reopened from its snapshot (%lld invoices), %d runs: first paint "
                "median %.1f ms (target < 100 ms)\n",
                static_cast<long long>(shownInvoices), runs, centerPaint);
    std::printf("finance center silent load to fresh data on screen, %d runs: median %.0f ms "
                "(target < 2000 ms)\n",
                runs, centerLoad);

    // The member's page reopened from the copy its first open kept.
    demo.signIn(QStringLiteral("member@demo.kelmar.test"));
    {
        MemberFinancePage first;
        if (!kelmar::bench::spinUntil([&] { return !first.isLoading() && first.dashboard(); },
                                      60000)) {
            std::fprintf(stderr, "the member's page did not load\n");
            return 1;
        }
    }
    std::vector<double> memberPaints;
    for (int run = 0; run <= runs; ++run) {
        const PaintTime paint = openAndPaint(hostLayout, [] { return new MemberFinancePage; });
        auto *page = static_cast<MemberFinancePage *>(paint.page);
        if (!page->dashboard() || page->isLoading()) {
            std::fprintf(stderr, "the member's page opened without its cached copy\n");
            return 1;
        }
        if (run > 0)
            memberPaints.push_back(paint.ms);
        // A page is closed only once its reload has ended: its service must outlive the reads.
        if (!freshOnScreen(page, "memberFinanceTabs")) {
            std::fprintf(stderr, "the member's page's silent load did not end\n");
            return 1;
        }
        delete page;
    }
    const double memberPaint = kelmar::support::median(memberPaints);
    std::printf("member's page reopened from cache, %d runs: first paint median %.1f ms (target < "
                "100 ms)\n",
                runs, memberPaint);

    // Both pages have been open; nothing may have brought the web engine in before a checkout.
    const bool webEngine = webEngineMapped();
    std::printf("Qt WebEngine mapped before the first checkout: %s (target: no)\n",
                webEngine ? "yes" : "no");

    // One receipt built and written, as the member's "Receipt" button does.
    FinanceAccessContext context;
    context.associationName = QStringLiteral("Demo Association");
    FinanceReceiptModel receipt;
    receipt.receiptNumber = QStringLiteral("RCP-2026-000001");
    receipt.amountPaid = 2500;
    receipt.paidAt = QDateTime::currentDateTime();
    const FinanceInvoiceModel invoice = FinanceReceiptService::substituteInvoice(context, receipt);
    const FinancePaymentModel payment = FinanceReceiptService::substitutePayment(context, receipt);
    QTemporaryDir dir;
    std::vector<double> receipts;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer t;
        t.start();
        QSaveFile file(dir.filePath(QStringLiteral("receipt.pdf")));
        file.open(QIODevice::WriteOnly);
        file.write(FinanceReceiptService::buildReceiptPdf(context, invoice, payment, receipt));
        file.commit();
        if (run > 0)
            receipts.push_back(msSince(t));
    }
    const double pdf = kelmar::support::median(receipts);
    std::printf("receipt PDF built and written, %d runs: median %.1f ms (target < 200 ms)\n", runs,
                pdf);
    PQfinish(admin);
    BackendClient::setInstance(nullptr);
    const bool met = create < 15000 && pass < 2000 && nothing < 100 && dashboard < 1500 &&
                     centerPaint < 100 && centerLoad < 2000 && memberPaint < 100 && !webEngine &&
                     pdf < 200;
    return met ? 0 : 2;
}

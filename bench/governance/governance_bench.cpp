// The governance screens over one association at the dashboard's caps: 120 expenses and 120
// offline income records, 300 documents and 200 thread messages in Harbourview of the demo seed
// (a local kelmar-backend started here on a temporary data folder), read by its administrator.
// Targets (medians): the centre from opening to its first drawn tab under 300 ms, a keystroke on
// the activity page to the updated list under 300 ms, an approval to its snack bar under 150 ms.
//
//     build/bin/governance_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "features/expenses/pages/expenses_pages.h"
#include "features/expenses/providers/financial_governance_providers.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::expenses;

namespace {

// Must match the id the demo seed gives the association, since every row of the fill below is
// attached to it through %1.
const char *kHarbourview = "d0000000-0000-4000-8000-000000000001";

// Searches the whole widget tree, because pages lower in the navigator's stack can hold widgets of
// the same name. isVisible() is true only when all ancestors are shown too, so a match on a
// covered or not yet shown page is passed over. Returns null when there is none, which lets the
// waits below use it as their condition.
template<class W> W *shown(AppNavigator &nav, const QString &name) {
    for (W *w : nav.findChildren<W *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Needs at least one value, since the iterator to the largest is dereferenced. The worst value is
// only printed; the exit code rests on medians.
void report(const char *what, const std::vector<double> &values, double target) {
    std::printf("%s: median %.1f ms, worst %.1f ms (target < %.0f ms)\n", what,
                kelmar::support::median(values), *std::max_element(values.begin(), values.end()),
                target);
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    // Has to come before QApplication, which picks its platform plugin when constructed. A value
    // already set in the environment wins, so the bench can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 10);

    // Declared before the client and the navigator, so it is destroyed after them and the backend
    // is still up while they are torn down.
    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "governance"))
        return 1;
    // Kept open past the fill, because the approvals further down read their expense ids through
    // it. Setup failures exit with 1, a missed target with 2.
    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;
    // Fill Harbourview up to the caps, newest first: pending records (approved later by the
    // bench), documents on them and a thread.
    const QByteArray grow =
        QStringLiteral(
            "insert into public.expenses (association_id, title, amount, currency, vendor_name, "
            "status, created_by, created_by_name, created_at) select '%1', 'Bench expense ' || "
            "g, 10 + g, 'USD', 'Vendor ' || g, 'pending', "
            "'d0000000-0000-4000-8000-000000000102', 'Tomás Reyes', now() - make_interval(mins "
            "=> g) from generate_series(1, 120) g;"
            "insert into public.offline_payments (association_id, title, amount, currency, "
            "source_name, status, created_by, created_by_name, created_at) select '%1', 'Bench "
            "income ' || g, 5 + g, 'USD', 'Source ' || g, case when g % 3 = 0 then 'approved' "
            "else 'pending' end, 'd0000000-0000-4000-8000-000000000102', 'Tomás Reyes', now() - "
            "make_interval(mins => g) from generate_series(1, 120) g;"
            "insert into public.financial_documents (association_id, record_type, record_id, "
            "file_name, storage_path, uploaded_by_name) select '%1', 'expense', e.id, 'r' || "
            "n || '.pdf', '%1/expense/' || e.id || '/' || n || '_r.pdf', 'Tomás Reyes' from "
            "(select id, row_number() over (order by created_at desc) n from public.expenses "
            "where association_id = '%1' and title like 'Bench%%') e cross join "
            "generate_series(0, 1) k where e.n <= 150;"
            "insert into public.financial_review_threads (association_id, record_type, "
            "record_id, message, created_by_name) select '%1', 'expense', e.id, 'Message ' || "
            "k, 'Ada Okafor' from (select id from public.expenses where association_id = '%1' "
            "and title like 'Bench%%' limit 100) e cross join generate_series(1, 2) k;"
            "analyze;")
            .arg(QString::fromLatin1(kHarbourview))
            .toUtf8();
    // The fill dates record g as g minutes old, so 'Bench expense 1' is the newest and the first
    // to be approved below.
    if (!kelmar::support::execSql(admin, grow.constData()))
        return 1;

    kelmar::bench::DemoClient demo(backend);
    demo.signIn(QStringLiteral("admin@demo.kelmar.test"));
    ProviderScope::startRoot();
    AppNavigator navigator;
    navigator.resize(1440, 900);
    navigator.show();
    // An empty page at the bottom of the stack, so that each measured page can be pushed on it and
    // popped again.
    navigator.setInitialRoute(new QWidget);
    QCoreApplication::processEvents();

    std::vector<double> centre;
    // Run 0 is a warm-up: it is carried out in full but not recorded, so 10 runs open the centre
    // 11 times.
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        navigator.push(new ExpensesCenterPage(3)); // the administrator's entry: Review
        kelmar::bench::spinUntil([&] { return shown<QTabWidget>(navigator, "governanceTabs"); });
        // repaint() draws at once instead of queueing a paint event, so the drawing falls inside
        // the measured time.
        navigator.repaint();
        if (run > 0)
            centre.push_back(double(timer.nsecsElapsed()) / 1e6);
        navigator.pop();
        // Qt leaves deferred deletions alone in a plain processEvents() call made outside an event
        // loop, so they are delivered by hand here. Otherwise pages released with deleteLater()
        // could pile up from run to run and slow the later ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProviderScope::root().flush();
    }
    report("centre to its first drawn tab", centre, 300);

    navigator.push(new TreasurerFinancialActivityPage);
    // Typing starts only once a tile is on screen, so the first load of the list is not counted as
    // a keystroke.
    kelmar::bench::spinUntil(
        [&] { return shown<QWidget>(navigator, "governanceTile") != nullptr; });
    auto *search = shown<QLineEdit>(navigator, "activitySearch");
    std::vector<double> keys;
    const QStringList words{QStringLiteral("b"),     QStringLiteral("be"),
                            QStringLiteral("ben"),   QStringLiteral("benc"),
                            QStringLiteral("bench"), QStringLiteral("bench 1")};
    // At least one full round of the six words, even with a smaller --runs. No run is dropped as a
    // warm-up here.
    for (int run = 0; run < std::max(runs, int(words.size())); ++run) {
        // The round number makes each text new: run 0 types "b0", run 5 "bench 10" and run 6 "b1".
        // A repeated text could find its filter's result already loaded.
        const QString word = words[run % words.size()] + QString::number(run / words.size());
        QElapsedTimer timer;
        timer.start();
        search->setText(word);
        // Has to equal the filter the page derives from the field, with no record type chosen, or
        // the wait below would watch a different provider entry from the one on screen.
        const FinancialGovernanceFilter filter{std::nullopt, word};
        kelmar::bench::spinUntil([&] {
            const auto &state =
                ProviderScope::root().read(financialGovernanceFilteredProvider(filter));
            return state.isData();
        });
        // Lets updates queued by the new data reach the page before it is drawn.
        QCoreApplication::processEvents();
        navigator.repaint();
        keys.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    report("activity keystroke to the updated list", keys, 300);
    navigator.pop();
    QCoreApplication::processEvents();

    // Approvals of the newest pending expenses, each from its own details page.
    PGresult *ids = PQexec(admin, "select id from public.expenses where title like 'Bench%' and "
                                  "status = 'pending' order by created_at desc");
    std::vector<double> approvals;
    // Each run takes another row, since an approval uses up a pending expense. With the 120
    // expenses added above, --runs 200 stops at 120.
    for (int run = 0; run < std::min(runs, PQntuples(ids)); ++run) {
        auto *page = new ExpenseDetailsPage(QString::fromLatin1(PQgetvalue(ids, run, 0)),
                                            FinancialGovernanceRecordType::expense);
        navigator.push(page);
        // The button appears before the timer starts, so loading the details page is left out of
        // the figure.
        kelmar::bench::spinUntil([&] { return shown<QWidget>(navigator, "approveButton"); });
        // A snack bar left from the previous approval would end the wait below at once.
        navigator.clearSnackBars();
        QElapsedTimer timer;
        timer.start();
        page->_approve();
        kelmar::bench::spinUntil([&] { return navigator.currentSnackBar() != nullptr; });
        approvals.push_back(double(timer.nsecsElapsed()) / 1e6);
        navigator.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    PQclear(ids);
    PQfinish(admin);
    report("approval to its snack bar", approvals, 150);
    ProviderScope::resetRoot();
    // Clears the global pointer before demo, which holds the client, goes out of scope.
    BackendClient::setInstance(nullptr);
    // All three medians must be strictly below their targets; one that lands exactly on its target
    // counts as missed.
    return kelmar::support::median(centre) < 300 && kelmar::support::median(keys) < 300 &&
                   kelmar::support::median(approvals) < 150
               ? 0
               : 2;
}

// The console's plans and platform finance over 1,000 associations with subscriptions and 10,000
// payments: the subscription portfolio and each of the three finance views pushed until drawn
// (a fresh load each run), and one keystroke in the ledger search until the rows are redrawn.
// Targets: 300 ms per page, 16 ms per keystroke (medians).
//
//     build/bin/plans_console_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "features/super_admin/plans/super_admin_plan_service.h"
#include "features/super_admin/plans/super_admin_subscription_management_page.h"
#include "features/super_admin/platform_finance/platform_finance_operations_page.h"
#include "features/super_admin/platform_finance/platform_finance_service.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::super_admin;

namespace {

// Grows the demo data to the totals; the rows skip the triggers and keys, which the reads do not
// need.
const char *kGrow = R"(
set session_replication_role = replica;
insert into public.associations (id, name, type, slug)
select ('c0000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, 'Bench association ' || g,
       'Community Association', 'bench-plans-' || g
from generate_series(1, 1000 - (select count(*) from public.associations)) g;
insert into public.subscriptions (association_id, plan_id, status, billing_interval, updated_at)
select a.id, (select p.id from public.plans p order by p.tier offset (a.n % 4) limit 1),
       (array['active', 'active', 'active', 'past_due', 'cancelled'])[1 + a.n % 5],
       case when a.n % 3 = 0 then 'yearly' else 'monthly' end,
       now() - make_interval(mins => a.n::int)
from (select id, row_number() over (order by id) as n from public.associations
      where id not in (select association_id from public.subscriptions)) a;
insert into public.subscription_events (association_id, event_type, amount, payment_provider,
  created_at)
select a.id, 'plan_changed', 29, 'stripe', now() - make_interval(mins => g)
from generate_series(1, 2000) g
join (select id, row_number() over (order by id) - 1 as n from public.associations) a
  on a.n = g % 1000;
insert into public.member_payments (association_id, member_id, payment_number, payment_method,
  status, gross_amount, platform_fee, gateway_fee, net_amount_to_association, currency,
  submitted_at, approved_at)
select a.id, gen_random_uuid(), 'BENCH-' || g, 'online_payment',
       (array['approved', 'approved', 'pending_confirmation', 'initiated'])[1 + g % 4],
       10 + g % 90, 0.5, 0.3, 9.2 + g % 90, (array['USD', 'GBP', 'NGN', 'eur'])[1 + g % 4],
       now() - make_interval(mins => g), case when g % 4 < 2 then now() - make_interval(mins => g) end
from generate_series(1, 10000) g
join (select id, row_number() over (order by id) - 1 as n from public.associations) a
  on a.n = g % 1000;
set session_replication_role = origin;
analyze public.associations; analyze public.subscriptions; analyze public.member_payments;
analyze public.subscription_events;
)";

// Reads the first cell of the first row, so the query has to return a row even when nothing
// matches, as count(*) does. A failed query gives -1, which cannot be mistaken for an empty
// table's 0.
long long scalar(PGconn *conn, const char *sql) {
    PGresult *r = PQexec(conn, sql);
    const long long v = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoll(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    return v;
}

const char *met(bool ok) {
    return ok ? "met" : "NOT met";
}

} // namespace

int main(int argc, char **argv) {
    // Declared first, so it is destroyed last, after the backend and the window, on each return
    // from main.
    const kelmar::bench::LoadAverageReport loadAverage;
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    // A value already in the environment wins, so the same binary can also be run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 10);

    // Stands before `demo` because locals are destroyed in reverse order: the client goes first,
    // then the backend it talks to.
    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "plans-console"))
        return 1;
    PGconn *admin = backend.superuserConnection();
    // Only the associations are topped up to a total: with 12 present, the series runs from 1 to
    // 988. The 2,000 events and 10,000 payments are added to whatever the demo data holds. Both
    // are spread by g % 1000 over the row numbers 0 to 999, so with 1,000 associations each gets 2
    // events and 10 payments.
    if (!admin || !kelmar::support::execSql(admin, kGrow))
        return 1;
    // Prints the counts as read back, so a run whose data did not grow as intended shows it before
    // any timing; -1 marks a count that could not be read.
    std::printf("data: %lld associations, %lld subscriptions, %lld payments, %lld events\n",
                scalar(admin, "select count(*) from public.associations"),
                scalar(admin, "select count(*) from public.subscriptions"),
                scalar(admin, "select count(*) from public.member_payments"),
                scalar(admin, "select count(*) from public.subscription_events"));
    PQfinish(admin);

    kelmar::bench::DemoClient demo(backend);
    demo.signIn(QStringLiteral("staff@demo.kelmar.test"));
    // The loaded overview and finance snapshot are kept under this scope. Invalidating them
    // between openings is what makes each run load afresh instead of drawing the previous run's
    // data.
    ProviderScope &scope = ProviderScope::root();
    AppNavigator navigator;
    navigator.resize(1440, 900);
    navigator.show();
    // An empty widget is the bottom route, so that each measured page is pushed over something
    // that costs next to nothing to draw.
    navigator.setInitialRoute(new QWidget);

    // The three callbacks build the page, tell when it has its data, and drop the cached overview.
    const double portfolio = kelmar::bench::medianOpen(
        navigator, runs, [] { return new SuperAdminSubscriptionManagementPage; },
        [](const QWidget *page) {
            // The panel's presence stands for "loaded". findChild searches the whole subtree by
            // object name, so renaming the panel in the page would leave this condition false for
            // good.
            return page->findChild<QWidget *>(QStringLiteral("associationPanel")) != nullptr;
        },
        [&] { scope.invalidate(superAdminPlansOverviewProvider); });
    std::printf("subscription portfolio from request to drawn: median %.1f ms (target < 300 ms: "
                "%s)\n",
                portfolio, met(portfolio < 300));

    // Keeps each view next to its printed label; a further view needs only another row here.
    const struct {
        PlatformFinanceView view;
        const char *name;
    } views[] = {{PlatformFinanceView::transactions, "transactions"},
                 {PlatformFinanceView::revenue, "revenue"},
                 {PlatformFinanceView::finance, "finance"}};
    for (const auto &v : views) {
        // The factory captures `v` by reference, which holds because the median is complete before
        // the loop moves on to the next view.
        const double open = kelmar::bench::medianOpen(
            navigator, runs, [&] { return new PlatformFinanceOperationsPage(v.view); },
            [](const QWidget *page) {
                // One object name serves all three views, so each of them has to create a panel
                // called financePanel once its snapshot is there.
                return page->findChild<QWidget *>(QStringLiteral("financePanel")) != nullptr;
            },
            [&] { scope.invalidate(platformFinanceSnapshotProvider); });
        std::printf("finance %s view from request to drawn: median %.1f ms (target < 300 ms: "
                    "%s)\n",
                    v.name, open, met(open < 300));
    }

    // This opening is not timed, and nothing is invalidated before it: only the typing below
    // counts.
    auto *ledger = new PlatformFinanceOperationsPage(PlatformFinanceView::transactions);
    navigator.push(ledger);
    // The search field is looked up once it exists; typing cannot start on a page that is still
    // loading.
    kelmar::bench::spinUntil([&] { return ledger->findChild<QLineEdit *>("ledgerSearch"); });
    auto *search = ledger->findChild<QLineEdit *>("ledgerSearch");
    std::vector<double> keys;
    // 19 characters over 5 rounds give 95 samples, from a one-letter filter that matches broadly
    // to the full text.
    const QString typed = QStringLiteral("bench association 1");
    for (int round = 0; round < 5; ++round) {
        // Emptying the field widens the list to all rows again. It happens before the timer
        // starts, so that redraw work is not charged to the first letter.
        search->clear();
        for (const QChar c : typed) {
            QElapsedTimer timer;
            timer.start();
            // Text is appended through setText rather than a key event. That emits textChanged but
            // not textEdited, so the page's filter has to hang on textChanged for this to exercise
            // it.
            search->setText(search->text() + c);
            // repaint() paints before it returns, where update() would only schedule it, so the
            // drawing falls inside the timed span.
            ledger->repaint();
            keys.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    const double key = kelmar::support::median(keys);
    std::printf("ledger search keystroke until redrawn: median %.2f ms over %zu keystrokes "
                "(target < 16 ms: %s)\n",
                key, keys.size(), met(key < 16));
    // Missed targets appear in the printed text only; a non-zero exit code means that the backend
    // or its data could not be set up.
    return 0;
}

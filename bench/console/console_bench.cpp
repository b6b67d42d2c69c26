// The platform console over 1,000 associations, 50,000 users and 1,000 subscriptions: the
// console pushed until its four figures are drawn (a fresh load each run); a burst of 200
// association changes, counting the figures' recomputations; the staff directory over 200 staff
// rows opened until its first page is drawn. Targets: 500 ms, one recomputation, 150 ms
// (medians).
//
//     build/bin/console_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "features/super_admin/admins/super_admin_directory_service.h"
#include "features/super_admin/admins/super_admins_management_page.h"
#include "features/super_admin/dashboard/metrics_grid.h"
#include "features/super_admin/dashboard/super_admin_dashboard_metrics.h"
#include "features/super_admin/pages/super_admin_dashboard.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;
using kelmar::SuperAdminDashboard;
using kelmar::super_admin::MetricsChangeChannels;
using kelmar::super_admin::MetricsGrid;
using kelmar::super_admin::SuperAdminsManagementPage;

namespace {

// Grows the demo data to the totals; the rows skip the sign-up triggers and keys, which the
// reads do not need (the staff rows have no login behind them).
const char *kGrow = R"(
set session_replication_role = replica;
insert into public.associations (id, name, type, slug)
select ('c0000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, 'Bench association ' || g,
       'Community Association', 'bench-console-' || g
from generate_series(1, 1000 - (select count(*) from public.associations)) g;
insert into public.users (id, association_id, email, first_name, last_name, role_slug,
  is_active, created_at)
select gen_random_uuid(), a.id, 'console' || g || '@bench.kelmar.test', 'Bench' || g,
       'Member' || (g % 97), 'member', true, now() - make_interval(mins => g::int)
from generate_series(1, 50000 - (select count(*) from public.users
                                 where association_id is not null)) g
join (select id, row_number() over (order by id) - 1 as n from public.associations) a
  on a.n = g % 1000;
insert into public.subscriptions (association_id, plan_id, status, billing_interval)
select a.id, (select id from public.plans order by price nulls last limit 1),
       case when a.n % 10 = 0 then 'trialing' else 'active' end,
       case when a.n % 4 = 0 then 'yearly' else 'monthly' end
from (select id, row_number() over (order by id) as n from public.associations
      where id not in (select association_id from public.subscriptions)) a
where a.n <= 1000 - (select count(*) from public.subscriptions);
insert into public.super_admins (auth_user_id, email, first_name, last_name, access_level,
  status, is_active, must_change_password, created_at)
select gen_random_uuid(), 'staff' || g || '@bench.kelmar.test', 'Staff' || g, 'Bench',
       (array['admin', 'support', 'auditor'])[1 + g % 3], 'active', true, g % 5 = 0,
       now() - make_interval(mins => g::int)
from generate_series(1, 200 - (select count(*) from public.super_admins)) g;
set session_replication_role = origin;
analyze public.associations; analyze public.users; analyze public.subscriptions;
analyze public.super_admins;
)";

// Looks at the text the grid shows, where the provider's state alone would say nothing about
// drawing. A page that has no grid yet counts as not shown.
bool figuresShown(const QWidget *page) {
    const auto *grid = page->findChild<MetricsGrid *>();
    if (!grid)
        return false;
    // One placeholder among the values is enough to keep the page waiting. "Error" counts as not
    // drawn too, so that a load that fails fast does not pass for a quick open.
    for (const QString &value : grid->values())
        if (value == QLatin1String("--") || value == QLatin1String("Error"))
            return false;
    return true;
}

// isVisibleTo asks whether a tile would be visible if the page were, so tiles hidden themselves or
// through a parent inside the page are left out.
int tiles(const QWidget *page) {
    int n = 0;
    for (const QWidget *w : page->findChildren<QWidget *>(QStringLiteral("adminTile")))
        n += w->isVisibleTo(page) ? 1 : 0;
    return n;
}

// Reads the first column of the first row as a number, which suits the count queries below as they
// return one row. A failed query gives -1, and the result is cleared on both paths.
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

// Ends with 1 when the backend does not start or the data cannot be grown. A missed target is only
// printed and leaves the exit status at 0.
int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    // Must come before QApplication, which picks its platform plugin while it is constructed. A
    // value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 10);

    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "console"))
        return 1;
    // This connection stays open after the data is grown, because the burst below sends its
    // updates over it.
    PGconn *admin = backend.superuserConnection();
    if (!admin || !kelmar::support::execSql(admin, kGrow))
        return 1;
    // Counts what is really there after growing, with the same filter on users as kGrow uses. A -1
    // in this line means that the count failed.
    std::printf("data: %lld associations, %lld users, %lld subscriptions, %lld staff rows\n",
                scalar(admin, "select count(*) from public.associations"),
                scalar(admin, "select count(*) from public.users where association_id is not null"),
                scalar(admin, "select count(*) from public.subscriptions"),
                scalar(admin, "select count(*) from public.super_admins"));

    // Declared after the backend and so destroyed before it, which lets the client go while the
    // server object still exists.
    kelmar::bench::DemoClient demo(backend);
    demo.signIn(QStringLiteral("staff@demo.kelmar.test"));
    ProviderScope &scope = ProviderScope::root();

    AppNavigator navigator;
    navigator.resize(1440, 900);
    navigator.show();
    // An empty page lies at the bottom of the stack, so that each measured page is pushed over
    // something that costs next to nothing to draw.
    navigator.setInitialRoute(new QWidget);

    // The figures are kept for the process; each run forgets them first so that it measures a
    // load from the backend, not the kept figures.
    const double console = kelmar::bench::medianOpen(
        navigator, runs, [] { return new SuperAdminDashboard; },
        [&](const QWidget *page) {
            // Both tests are needed: the provider must hold data and the grid must have put it on
            // screen. Data that has arrived but is not yet drawn keeps the clock running.
            const auto figures = scope.read(super_admin::superAdminDashboardMetricsProvider);
            return figures.isData() && figuresShown(page);
        },
        [&] { scope.invalidate(super_admin::superAdminDashboardMetricsProvider); });
    std::printf("console pushed until its four figures are drawn: median %.1f ms "
                "(target < 500 ms: %s)\n",
                console, met(console < 500));

    // 200 changes, each its own statement, as fast as the connection takes them.
    int recomputations = 0;
    {
        // Lives only in this block, so its subscriptions do not run on into the directory
        // measurement. The counter it changes is declared outside and outlives it.
        MetricsChangeChannels channels;
        // Connected before the channels open, so that a reload requested while they open is
        // counted as well. It counts requests to reload, not loads that have finished.
        QObject::connect(&channels, &MetricsChangeChannels::reloadRequested,
                         [&] { ++recomputations; });
        channels.open();
        // The burst waits for the subscription, since changes made before it could go unheard and
        // the count would then say nothing about the debounce.
        kelmar::bench::spinUntil([&] { return channels.isSubscribed(); });
        QElapsedTimer burst;
        burst.start();
        for (int i = 1; i <= 200; ++i) {
            // Each pass renames another association, so no update repeats an earlier one. The
            // number is padded to 12 digits as lpad does in kGrow: i = 7 gives an id ending in
            // 000000000007.
            const QByteArray change =
                QStringLiteral("update public.associations set name = 'Bench association %1 "
                               "(changed)' where id = 'c0000000-0000-4000-8000-%2'")
                    .arg(i)
                    .arg(i, 12, 10, QLatin1Char('0'))
                    .toUtf8();
            kelmar::support::execSql(admin, change.constData());
            // Lets notices and timers run between the statements. Without it they could pile up
            // until the loop ended, and a reload started in the middle of the burst would not show
            // in the count.
            QCoreApplication::processEvents();
        }
        // Read before any waiting, so it covers the 200 updates and the event handling between
        // them. Nanoseconds divided by 1e6 give milliseconds.
        const double sent = double(burst.nsecsElapsed()) / 1e6;
        kelmar::bench::spinUntil([&] { return recomputations > 0; });
        // Counted from the start of the burst, so it includes the sending time. If a reload was
        // already requested during the loop, this comes out just above the sending time.
        const double first = double(burst.nsecsElapsed()) / 1e6;
        // Whatever the debounce would still start comes well within two more debounces.
        kelmar::bench::waitMs([] { return false; },
                              3 * int(MetricsChangeChannels::kDebounce.count()));
        // Exactly one request meets the target. Two would mean that the debounce let a second
        // reload through, either during the burst or in the wait after it.
        std::printf("burst of 200 changes (sent in %.0f ms): %d recomputation(s), the first "
                    "%.0f ms after the burst began (target one: %s)\n",
                    sent, recomputations, first, met(recomputations == 1));
    }
    // The burst was the last user of this connection; the directory page reads through the
    // signed-in client.
    PQfinish(admin);

    // Kept outside the lambda so that the tile count of the last check is still there to print
    // after the runs.
    int shown = 0;
    const double directory = kelmar::bench::medianOpen(
        navigator, runs, [] { return new SuperAdminsManagementPage; },
        [&](const QWidget *page) {
            // One visible tile is enough to end the run, so the time is that of the first tiles
            // appearing. The count printed below shows whether a whole page came with them.
            shown = tiles(page);
            return shown > 0;
        },
        [&] { scope.invalidate(super_admin::superAdminDirectoryProvider); });
    std::printf("directory page: %d staff tiles drawn (20 to a page)\n", shown);
    std::printf("staff directory over 200 staff rows opened until drawn: median %.1f ms "
                "(target < 150 ms: %s)\n",
                directory, met(directory < 150));
    return 0;
}

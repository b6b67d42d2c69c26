// The console's all users center over 500 associations, 50,000 users and 200,000 payments,
// attendances and votes: the first page pushed until its cards are drawn; a search's page from
// the end of the pause until drawn; page 40 of a filter from the press until drawn; one user's
// details from the selection until drawn. Targets: 200, 200, 200 and 150 ms (medians).
//
//     build/bin/all_users_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/platform/manual_clock.h"
#include "core/providers/provider_scope.h"
#include "features/super_admin/users/super_admin_all_users_management_page.h"
#include "features/super_admin/users/super_admin_user_service.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::super_admin;

namespace {

// Grows the demo data to the totals; the rows skip the sign-up triggers and keys, which the
// reads do not need.
const char *kGrow = R"(
set session_replication_role = replica;
insert into public.associations (id, name, type, slug)
select ('c1000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, 'Bench association ' || g,
       'Community Association', 'bench-users-' || g
from generate_series(1, 500 - (select count(*) from public.associations)) g;
create temporary table bench_assoc as
  select id, row_number() over (order by id) - 1 as n from public.associations;
insert into public.users (id, association_id, email, first_name, last_name, role_slug,
  is_active, status, is_email_verified, created_at, last_seen)
select ('c2000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, a.id,
       'bench' || g || '@users.kelmar.test', 'Bench' || g, 'Member' || (g % 97), 'member',
       g % 13 <> 0, case when g % 13 = 0 then 'suspended' else 'active' end, g % 3 <> 0,
       now() - make_interval(mins => g::int),
       case when g % 4 = 0 then null else now() - make_interval(mins => (g * 3)::int) end
from generate_series(1, 50000 - (select count(*) from public.users
                                 where association_id is not null)) g
join bench_assoc a on a.n = g % 500;
create temporary table bench_users as
  select id, association_id, row_number() over (order by id) - 1 as n from public.users
  where association_id is not null;
insert into public.member_payments (association_id, member_id, payment_number, status,
  gross_amount, platform_fee, net_amount_to_association, currency)
select u.association_id, u.id, 'B-' || g, case when g % 5 = 0 then 'pending' else 'approved' end,
       10 + g % 90, 1, case when g % 2 = 0 then 0 else 9 + g % 80 end, 'USD'
from generate_series(1, 200000) g
join bench_users u on u.n = g % (select count(*) from bench_users);
insert into public.meeting_attendance (association_id, meeting_id, participant_id, member_id,
  status)
select u.association_id, gen_random_uuid(), gen_random_uuid(), u.id, 'present'
from generate_series(1, 200000) g
join bench_users u on u.n = (g * 7) % (select count(*) from bench_users);
insert into public.vote_ballots (association_id, vote_id, voter_user_id)
select u.association_id, gen_random_uuid(), u.id
from generate_series(1, 200000) g
join bench_users u on u.n = (g * 11) % (select count(*) from bench_users);
set session_replication_role = origin;
analyze public.associations; analyze public.users; analyze public.member_payments;
analyze public.meeting_attendance; analyze public.vote_ballots;
)";

// Runs a query whose first row and column hold a number, and returns -1 when it fails. The query
// must yield at least one row, as a bare count(*) does, because row 0 is read without a look at
// the row count.
long long scalar(PGconn *conn, const char *sql) {
    PGresult *r = PQexec(conn, sql);
    const long long v = PQresultStatus(r) == PGRES_TUPLES_OK ? std::atoll(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    return v;
}

const char *met(bool ok) {
    return ok ? "met" : "NOT met";
}

// Whether the center shows the loaded page of its current query.
bool listDrawn(AllUsersCenter *center) {
    // The state is looked up by the center's query at this moment, so once the query has changed,
    // a result loaded for the former one no longer counts.
    const auto &state = ProviderScope::root().read(superAdminUsersProvider(center->_query()));
    if (!state.hasValue() || state.isLoading())
        return false;
    int cards = 0;
    for (const QWidget *w : center->findChildren<QWidget *>(QStringLiteral("userCard")))
        cards += w->isVisibleTo(center) ? 1 : 0;
    // An empty result never counts as drawn, so a wait on this function needs a query that matches
    // at least one user.
    return cards == state.value().users.size() && cards > 0;
}

// Reads nanoseconds because QElapsedTimer::elapsed() gives whole milliseconds only, too coarse for
// the one decimal printed.
double elapsedMs(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// The median of `runs` timings (after one warm-up) of `step`, which answers its own timing.
double median(int runs, const std::function<double(int)> &step) {
    std::vector<double> times;
    // With runs = 10 the step is called 11 times, with 0 to 10, and the timing of call 0 is
    // dropped. Steps use the number to vary their input.
    for (int run = 0; run <= runs; ++run) {
        const double t = step(run);
        if (run > 0)
            times.push_back(t);
    }
    return kelmar::support::median(times);
}

} // namespace

int main(int argc, char **argv) {
    // Declared first, so it is constructed before the application and the backend and destroyed
    // after them.
    const kelmar::bench::LoadAverageReport loadAverage;
    // Must be set before QApplication is constructed, which loads the platform plugin. A value
    // already in the environment is kept, so the bench can also run in a real window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 10);

    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "all_users"))
        return 1;
    // This connection serves only the seeding and the counts. It is closed before the client signs
    // in, so it is not open during the timings.
    PGconn *admin = backend.superuserConnection();
    if (!admin || !kelmar::support::execSql(admin, kGrow))
        return 1;
    // Counts what is really in the tables, since the seeding only tops up the associations and
    // users the demo data already has. A count that fails prints as -1.
    std::printf("data: %lld associations, %lld users, %lld payments, %lld attendances, %lld "
                "ballots\n",
                scalar(admin, "select count(*) from public.associations"),
                scalar(admin, "select count(*) from public.users where association_id is not null"),
                scalar(admin, "select count(*) from public.member_payments"),
                scalar(admin, "select count(*) from public.meeting_attendance"),
                scalar(admin, "select count(*) from public.vote_ballots"));
    PQfinish(admin);

    kelmar::bench::DemoClient demo(backend);
    demo.signIn(QStringLiteral("staff@demo.kelmar.test"));
    AppNavigator navigator;
    // The size affects layout and painting, so timings are comparable only between runs with the
    // same one.
    navigator.resize(1440, 900);
    navigator.show();
    // An empty page at the bottom, so that popping the measured page leaves a route to return to.
    navigator.setInitialRoute(new QWidget);

    // The first page: a fresh load each run (the page's providers go with it).
    const double first = median(runs, [&](int) {
        // Started before the page is constructed, so building its widgets is part of the timing.
        QElapsedTimer timer;
        timer.start();
        auto *page = new SuperAdminAllUsersManagementPage;
        navigator.push(page);
        kelmar::bench::spinUntil([&] { return listDrawn(page->center()); });
        // repaint() paints at once, where update() would only queue it, so the painting falls
        // inside the timing.
        page->repaint();
        // Taken before the page is popped, so that tearing it down is not counted.
        const double ms = elapsedMs(timer);
        navigator.pop();
        // Carries out pending deleteLater() calls now, so that they neither leave an old page
        // alive nor run inside the next timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ms;
    });
    std::printf("first page pushed until its cards are drawn: median %.1f ms (target < 200 ms: "
                "%s)\n",
                first, met(first < 200));

    // This page stays open for the three remaining measurements, each of which starts from the
    // state the one before leaves in the center.
    auto *page = new SuperAdminAllUsersManagementPage;
    navigator.push(page);
    AllUsersCenter *center = page->center();
    kelmar::bench::spinUntil([&] { return listDrawn(center); });

    // A search: the pause runs on a clock of the bench's own, so that the timing starts when
    // the pause ends.
    auto manualOwner = std::make_unique<platform::ManualClock>(QDateTime::currentDateTime());
    // replaceClock takes over ownership, so this plain pointer is kept to drive the clock. It is
    // valid only until the real clock is put back.
    platform::ManualClock *manual = manualOwner.get();
    std::unique_ptr<platform::Clock> realClock = platform::replaceClock(std::move(manualOwner));
    const double search = median(runs, [&](int run) {
        // A different text each run, so that no run repeats an earlier search: run 0 looks for
        // Member10, run 10 for Member20. The last names seeded above end at Member96, which run 86
        // reaches.
        center->_onSearchChanged(QStringLiteral("Member%1").arg(10 + run));
        QElapsedTimer timer;
        timer.start();
        // Moves the clock by exactly the pause, so the search becomes due without any real
        // waiting. The text was entered before the timer started and is not counted.
        manual->advance(AllUsersCenter::kSearchPause);
        kelmar::bench::spinUntil([&] { return listDrawn(center); });
        center->repaint();
        return elapsedMs(timer);
    });
    // Puts the real clock back and drops the manual one, so `manual` must not be used from here
    // on. Clearing the search below then waits out its pause in real time.
    platform::replaceClock(std::move(realClock));
    std::printf("a search's page from the end of the pause until drawn: median %.1f ms (target "
                "< 200 ms: %s)\n",
                search, met(search < 200));
    center->_onSearchChanged(QString());
    // During the pause the old search's cards are still drawn and listDrawn alone would already
    // hold, so the query itself must be seen to be empty first.
    kelmar::bench::spinUntil([&] { return center->_query().search.isEmpty() && listDrawn(center); },
                             5000);

    // Page 40 of the "Active" filter, from the press until drawn; back on page 1 between runs so
    // that page 40 is read afresh each time.
    center->setFilter(SuperAdminUserFilter::active);
    // Lets the filter's first page finish loading, so that it does not run into the first timing.
    kelmar::bench::spinUntil([&] { return listDrawn(center); });
    const double page40 = median(runs, [&](int) {
        QElapsedTimer timer;
        timer.start();
        // Pages count from 0, so 39 is page 40.
        center->setPage(39);
        kelmar::bench::spinUntil([&] { return listDrawn(center); });
        center->repaint();
        const double ms = elapsedMs(timer);
        // Outside the timing, as `ms` is already taken. It also leaves the center on page 1 of the
        // filter after the last run, and the details below are picked from that page.
        center->setPage(0);
        kelmar::bench::spinUntil([&] { return listDrawn(center); });
        return ms;
    });
    std::printf("page 40 of a filter from the press until drawn: median %.1f ms (target < 200 ms: "
                "%s)\n",
                page40, met(page40 < 200));

    // One user's details: another user of the page each run.
    const auto &state = ProviderScope::root().read(superAdminUsersProvider(center->_query()));
    // A copy of the list, because waiting below runs the event loop, during which the provider's
    // state may change.
    const QList<SuperAdminUserSummary> shown =
        state.hasValue() ? state.value().users : QList<SuperAdminUserSummary>();
    const double details = median(runs, [&](int run) {
        // Run 0 takes the second user and later runs move on by one, wrapping at the end: with 20
        // users, run 19 takes index 0.
        const SuperAdminUserSummary &user = shown.at((run + 1) % shown.size());
        QElapsedTimer timer;
        timer.start();
        center->selectUser(user.id);
        // Compares the text as well as the visibility, because the label may still show the user
        // selected in the run before.
        kelmar::bench::spinUntil([&] {
            for (const QLabel *l : center->findChildren<QLabel *>(QStringLiteral("detailsName")))
                if (l->isVisibleTo(center) && l->text() == user.name())
                    return true;
            return false;
        });
        center->repaint();
        return elapsedMs(timer);
    });
    std::printf("one user's details from the selection until drawn: median %.1f ms (target < "
                "150 ms: %s)\n",
                details, met(details < 150));
    navigator.pop();
    // A missed target is only printed. The exit code is 1 just when the backend does not start or
    // the data cannot be prepared.
    return 0;
}

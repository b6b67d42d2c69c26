// Discovery over 200 active associations of 50 members each: the list read plus one count per
// association through the app's service from a local kelmar-backend (started here on a temporary
// data folder, nobody signed in), and a search submitted on the discovery page until its results
// are drawn. Targets: the fetch under 1 s, the search under 50 ms (medians).
//
//     build/bin/membership_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "features/join_communities/pages/join_communities_page.h"
#include "features/join_communities/providers/join_providers.h"
#include "features/join_communities/services/join_communities_service.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::join_communities;

namespace {

constexpr int kAssociations = 200;
constexpr int kMembersEach = 50;

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 10);

    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "membership"))
        return 1;

    // Only the bench's associations are listed: the demo ones are set aside first. Set-up through
    // the superuser; the member rows skip the sign-up triggers and keys, which the reads do not
    // need.
    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;
    const QByteArray grow =
        QStringLiteral(
            "set session_replication_role = replica;"
            "update public.associations set status = 'inactive';"
            "insert into public.associations (id, name, type, slug, country, status) "
            "select ('b0000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, "
            "'Bench Association ' || g, case when g % 2 = 0 then 'Sports Club' else "
            "'Alumni Association' end, 'bench-' || g, case when g % 3 = 0 then 'Nigeria' else "
            "'Kenya' end, 'active' from generate_series(1, %1) g;"
            "insert into public.users (id, association_id, email, first_name, role_slug, "
            "is_active) select gen_random_uuid(), ('b0000000-0000-4000-8000-' || lpad(a::text, "
            "12, '0'))::uuid, 'bench' || a || '-' || m || '@bench.kelmar.test', 'Member', "
            "'member', true from generate_series(1, %1) a, generate_series(1, %2) m;"
            "set session_replication_role = origin; analyze public.users; "
            "analyze public.associations;")
            .arg(kAssociations)
            .arg(kMembersEach)
            .toUtf8();
    if (!kelmar::support::execSql(admin, grow.constData()))
        return 1;
    PQfinish(admin);

    kelmar::bench::DemoClient demo(backend);
    BackendClient &client = demo.client();
    JoinCommunitiesService service(&client);
    std::vector<double> fetches;
    QList<AssociationModel> listed;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        listed = QCoro::waitFor(service.fetchAssociations());
        if (run > 0) // the first run warms the connection and the server's caches
            fetches.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double fetch = kelmar::support::median(fetches);
    std::printf("fetchAssociations, %lld associations of %d members, %d runs: median %.1f ms, "
                "worst %.1f ms (target < 1000 ms)\n",
                static_cast<long long>(listed.size()),
                listed.isEmpty() ? 0 : listed.first().memberCount, runs, fetch,
                *std::max_element(fetches.begin(), fetches.end()));

    ProviderScope::startRoot({associationsProvider.overrideWithValue(listed)});
    AppNavigator navigator;
    navigator.resize(1440, 900);
    navigator.show();
    auto *page = new JoinCommunitiesPage;
    navigator.setInitialRoute(page);
    QCoreApplication::processEvents();
    std::vector<double> searches;
    const QStringList queries{QStringLiteral("alumni"), QStringLiteral("nig"),
                              QStringLiteral("Association 1"), QStringLiteral("sports")};
    for (int run = 0; run < 40; ++run) {
        QElapsedTimer timer;
        timer.start();
        ProviderScope::root().read(searchQueryProvider).setState(queries[run % queries.size()]);
        page->repaint();
        searches.push_back(double(timer.nsecsElapsed()) / 1e6);
        ProviderScope::root().read(searchQueryProvider).setState(QString());
        // As the event loop would: the replaced sections go before the next search.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    const double search = kelmar::support::median(searches);
    std::printf("search over %lld associations until drawn: median %.1f ms, worst %.1f ms "
                "(target < 50 ms)\n",
                static_cast<long long>(listed.size()), search,
                *std::max_element(searches.begin(), searches.end()));
    ProviderScope::resetRoot();
    BackendClient::setInstance(nullptr);
    return fetch < 1000 && search < 50 ? 0 : 2;
}

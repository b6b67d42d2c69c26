// The billing dashboard of the demo association grown to 10,000 active members, loaded through
// the app's billing service from a local kelmar-backend with the demo seed (started here on a
// temporary data folder), and an entitlement change that 40 lock displays re-evaluate.
// Targets: the dashboard under 300 ms (median), the change under 1 ms.
//
//     build/bin/billing_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "features/billing/services/billing_service.h"
#include "features/billing/services/plan_entitlement_service.h"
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

namespace {

constexpr int kMembers = 10000;
constexpr int kLocks = 40;

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 20);

    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "billing"))
        return 1;

    // The demo association grows to 10,000 active members (set-up through the superuser; the
    // rows skip the sign-up triggers and keys, which the reads do not need).
    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;
    const QByteArray grow =
        QStringLiteral("set session_replication_role = replica;"
                       "insert into public.users (id, association_id, email, first_name, "
                       "role_slug, is_active) select gen_random_uuid(), u.association_id,"
                       " 'bench' || g || '@bench.kelmar.test', 'Member ' || g, 'member', "
                       "true from generate_series(1, %1) g, (select association_id from "
                       "public.users where email = 'admin@demo.kelmar.test') u;"
                       "set session_replication_role = origin; analyze public.users;")
            .arg(kMembers)
            .toUtf8();
    if (!kelmar::support::execSql(admin, grow.constData()))
        return 1;
    PQfinish(admin);

    kelmar::bench::DemoClient demo(backend);
    BackendClient &client = demo.client();
    demo.signIn(QStringLiteral("admin@demo.kelmar.test"));
    BillingService service(&client);
    std::vector<double> times;
    int members = 0;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const BillingDashboardData data = QCoro::waitFor(service.fetchBillingDashboard());
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        members = data.activeMemberCount;
        if (run > 0) // the first run warms the connection and the server's caches
            times.push_back(ms);
    }
    const double dashboard = kelmar::support::median(times);
    std::printf("fetchBillingDashboard, %d active members, %d runs: median %.1f ms, worst %.1f "
                "ms (target < 300 ms)\n",
                members, runs, dashboard, *std::max_element(times.begin(), times.end()));

    // The entitlement: a resolution that answers at once, so that a forced load is the change
    // itself and its notifications; 40 lock displays read the locks on every notification.
    AssociationPlanTier next = AssociationPlanTier::basic;
    PlanEntitlementService::Source source;
    source.currentUserId = [] {
        return QStringLiteral("bench-user");
    };
    source.resolve = [&next](QString userId) -> QCoro::Task<PlanEntitlement> {
        PlanEntitlement e;
        e.tier = next;
        e.status = QStringLiteral("active");
        e.isLoading = false;
        e.userId = userId;
        co_return e;
    };
    PlanEntitlementService entitlements(source);
    static const char *const labels[] = {
        "Dashboard",  "Members",   "Leadership Roles", "Pending Requests", "Dues & Payments",
        "Pay Dues",   "Meetings",  "Live Meetings",    "Projects",         "Projects Gallery",
        "Elections",  "Documents", "Announcements",    "Reports",          "Expenses",
        "Automation", "Settings",  "Support",          "Add Member",       "Upgrade Plan"};
    int locked = 0;
    for (int i = 0; i < kLocks; ++i) {
        const QString label = QString::fromLatin1(labels[i % 20]);
        const bool quick = i >= 20;
        QObject::connect(
            &entitlements, &PlanEntitlementService::changed, &entitlements,
            [&entitlements, &locked, label, quick] {
                locked +=
                    quick ? entitlements.isQuickActionLocked(ClientSidebarRole::assocAdmin, label)
                          : entitlements.isLocked(ClientSidebarRole::assocAdmin, label);
            });
    }
    std::vector<double> changes;
    for (int run = 0; run < 200; ++run) {
        next = run % 2 ? AssociationPlanTier::premium : AssociationPlanTier::basic;
        QElapsedTimer timer;
        timer.start();
        auto done = entitlements.load(true); // resolves without waiting
        changes.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const double change = kelmar::support::median(changes);
    std::printf("entitlement change re-evaluating %d locks (loading and result notified): median "
                "%.3f ms, worst %.3f ms (target < 1 ms; %d lock reads)\n",
                kLocks, change, *std::max_element(changes.begin(), changes.end()), locked);
    BackendClient::setInstance(nullptr);
    return dashboard < 300 && change < 1 ? 0 : 2;
}

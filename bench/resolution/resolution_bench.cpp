// The first-screen resolution for a stored session of each demo role, against a local
// kelmar-backend with the demo seed (started here on a temporary data folder and stopped at the
// end): wall time per resolution (median and worst of the runs) and the number of backend round
// trips one resolution makes. Target: at most 4 round trips and under 100 ms per role on
// loopback.
//
//     build/bin/resolution_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/backend/memory_secret_store.h"
#include "core/navigation/auth_destination_resolver.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kelmar::core;

namespace {

struct DemoAccount {
    const char *email;
    const char *role;
};

// The demo seed's accounts, one per road through the resolution.
const DemoAccount kAccounts[] = {
    {"admin@demo.kelmar.test", "assoc_admin (survey done)"},
    {"admin2@demo.kelmar.test", "assoc_admin (survey open)"},
    {"treasurer@demo.kelmar.test", "treasurer"},
    {"secretary@demo.kelmar.test", "secretary"},
    {"member@demo.kelmar.test", "member"},
    {"inactive@demo.kelmar.test", "member (deactivated)"},
    {"staff@demo.kelmar.test", "platform staff"},
};

QCoro::Task<AuthDestination> resolveOnce(BackendClient *client) {
    QCoro::Task<AuthDestination> resolution = resolveAuthenticatedDestination(client);
    const AuthDestination destination = co_await resolution;
    co_return destination;
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 30);

    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "resolution"))
        return 1;
    const QJsonObject info = backend.info();
    const QString password = backend.password();

    BackendConfig config;
    config.url = QUrl(info.value("url").toString());
    config.publishableKey = info.value("anon_key").toString();
    RetryHttpClient http;
    int roundTrips = 0;
    QObject::connect(http.networkAccessManager(), &QNetworkAccessManager::finished,
                     [&roundTrips] { ++roundTrips; });

    std::printf("first-screen resolution, %d runs per role after one warm-up, loopback\n", runs);
    std::printf("%-28s %-30s %9s %9s %7s\n", "role", "first screen", "median", "worst", "trips");
    bool allWithinTarget = true;
    for (const DemoAccount &account : kAccounts) {
        BackendClient client(config, std::make_shared<MemorySecretStore>(), &http);
        try {
            QCoro::waitFor(
                client.auth().signInWithPassword(QString::fromUtf8(account.email), password));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s: sign-in failed: %s\n", account.email, e.what());
            allWithinTarget = false;
            continue;
        }
        // One warm-up run: the connection to the backend is opened by the sign-in already, but
        // the first query of a session also warms the server's caches.
        AuthDestination destination = QCoro::waitFor(resolveOnce(&client));
        std::vector<double> times;
        int trips = 0;
        for (int i = 0; i < runs; ++i) {
            roundTrips = 0;
            QElapsedTimer timer;
            timer.start();
            destination = QCoro::waitFor(resolveOnce(&client));
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            trips = std::max(trips, roundTrips);
        }
        std::sort(times.begin(), times.end());
        const double median = times[times.size() / 2];
        const double worst = times.back();
        allWithinTarget = allWithinTarget && trips <= 4 && worst < 100.0;
        std::printf("%-28s %-30s %6.2f ms %6.2f ms %7d\n", account.role,
                    qPrintable(authScreenClassName(destination.screen)), median, worst, trips);
    }
    std::printf("target (<= 4 round trips, < 100 ms): %s\n", allWithinTarget ? "met" : "NOT met");
    backend.stop();
    return allWithinTarget ? 0 : 2;
}

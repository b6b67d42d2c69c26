// From pressing Login (valid credentials) to the first screen drawn, for each demo role,
// against a local kelmar-backend with the demo seed (started here on a temporary data folder
// and stopped at the end). The time runs from the click on the Login button to the first paint
// of the page that replaced the sign-in page. Target: under 400 ms.
//
//     build/bin/login_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/backend/memory_secret_store.h"
#include "core/navigation/app_navigator.h"
#include "core/services/presence_service.h"
#include "features/auth/login/login_page.h"
#include "features/auth/widgets/auth_text_field.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;

namespace {

const char *const kAccounts[] = {"admin@demo.kelmar.test", "treasurer@demo.kelmar.test",
                                 "secretary@demo.kelmar.test", "member@demo.kelmar.test",
                                 "staff@demo.kelmar.test"};

// Stops the clock at the first paint of the page that replaces the sign-in page.
class FirstPaint : public QObject {
public:
    // QPointer turns null if the page is destroyed, and the filter then ignores paints again
    // instead of comparing with a dead widget.
    QPointer<QWidget> target;
    bool painted = false;
    // Installed on the application, so it sees the events of every object on the main thread. It
    // returns false on each path, so the events still reach their receivers.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::Paint || !target)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        // A child's paint counts as well as the page's own. The flag goes up just before the
        // widget handles the event, but the poll timer in main can only notice it back in the
        // event loop, once that paint is done.
        if (w && (w == target || target->isAncestorOf(w)))
            painted = true;
        return false;
    }
};

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    // Qt reads the platform name while QApplication is constructed, so it must be set before that.
    // A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_OFFSCREEN_SCREEN", "1920x1080");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 10);

    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY), "login"))
        return 1;
    const QJsonObject info = backend.info();
    const QString password = backend.password();

    BackendConfig config;
    config.url = QUrl(info.value("url").toString());
    config.publishableKey = info.value("anon_key").toString();
    // One HTTP client outlives every run and is handed to each BackendClient, so what the warm-up
    // run opened can serve the timed ones.
    RetryHttpClient http;

    std::printf("Login pressed to first screen drawn, %d runs per role after one warm-up\n", runs);
    std::printf("%-30s %-24s %9s %9s\n", "account", "first screen", "median", "worst");
    bool withinTarget = true;
    for (const char *email : kAccounts) {
        std::vector<double> times;
        QString screen;
        // Counts from 0 up to and including runs: with 10 there are 11 sign-ins and 10 samples.
        for (int run = 0; run <= runs; ++run) {
            // A new client with an empty secret store in each run, so no session from the run
            // before can skip the sign-in.
            BackendClient client(config, std::make_shared<MemorySecretStore>(), &http);
            BackendClient::setInstance(&client);
            AppNavigator navigator;
            navigator.resize(1440, 900);
            navigator.show();
            auto *page = new LoginPage;
            auto pushed = navigator.push(page);
            // Handles the pending show and layout events now, so that they are not charged to the
            // click.
            QApplication::processEvents();
            auto *emailField = page->findChild<auth::AuthTextField *>("emailField");
            auto *passwordField = page->findChild<auth::AuthTextField *>("passwordField");
            emailField->lineEdit()->setText(QString::fromUtf8(email));
            passwordField->lineEdit()->setText(password);
            QWidget *login = page->findChild<QWidget *>("loginButton");

            FirstPaint watch;
            // Connected before the click so the route change cannot be missed. The first page
            // other than the sign-in page becomes the target; later route changes leave it alone
            // while it lives.
            QObject::connect(&navigator, &AppNavigator::routesChanged, &navigator, [&] {
                QWidget *top = navigator.currentPage();
                if (top && top != page && !watch.target) {
                    watch.target = top;
                }
            });
            app.installEventFilter(&watch);
            QElapsedTimer timer;
            timer.start();
            QTest::mouseClick(login, Qt::LeftButton, {}, login->rect().center());
            QEventLoop loop;
            // With interval 0 the timer fires on each pass of the event loop, so the loop ends
            // right after the paint, or after 30 seconds without one.
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                if (watch.painted || timer.elapsed() > 30000)
                    loop.quit();
            });
            poll.start(0);
            loop.exec();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            // The message tells how far the sign-in got: the page was replaced but never painted,
            // is still loading, or went idle with the error texts shown.
            if (!watch.painted) {
                std::fprintf(
                    stderr, "%s: no first screen after %.0f ms (%s, top %s)\n", email, ms,
                    watch.target
                        ? "replaced"
                        : (page->isLoading()
                               ? "still loading"
                               : qPrintable(QStringLiteral("idle: ") + page->errorMessage() +
                                            QStringLiteral(" / ") + emailField->errorText() +
                                            passwordField->errorText())),
                    navigator.currentPage() ? navigator.currentPage()->metaObject()->className()
                                            : "none");
                // Gives up this role only. Samples from its earlier runs are still printed, and
                // the verdict stays "NOT met" because later results are only ANDed to it.
                withinTarget = false;
                break;
            }
            // Keeps the part after the last "::", so "a::b::HomePage" prints as "HomePage".
            screen = QString::fromLatin1(watch.target->metaObject()->className())
                         .section(QStringLiteral("::"), -1);
            if (run > 0) // the first run warms the connection and the server's caches
                times.push_back(ms);
            app.removeEventFilter(&watch);
            // Tracking and session end while the client still exists; the global pointer is
            // cleared last, before the client goes out of scope.
            PresenceService::instance().stopTracking();
            QCoro::waitFor(client.auth().signOut());
            BackendClient::setInstance(nullptr);
        }
        // Without a sample, times.back() and the median's index would read outside the vector.
        if (times.empty())
            continue;
        std::sort(times.begin(), times.end());
        // For an even count this is the upper of the two middle values: with 10 samples, index 5,
        // the sixth smallest.
        const double median = times[times.size() / 2];
        const double worst = times.back();
        // The worst run decides, not the median: nine runs at 200 ms and one at 410 ms miss the
        // target.
        withinTarget = withinTarget && worst < 400.0;
        std::printf("%-30s %-24s %6.1f ms %6.1f ms\n", email, qPrintable(screen), median, worst);
    }
    std::printf("target (< 400 ms): %s\n", withinTarget ? "met" : "NOT met");
    backend.stop();
    // Exit codes: 0 target met, 2 target missed, 1 when the backend did not start.
    return withinTarget ? 0 : 2;
}

// From pressing Login on the real road (landing page, then login page) to the dashboard's
// overlay lifted with every part loaded, for each demo role, in process and offscreen at
// 1440 x 900 against a local kelmar-backend with the demo seed (started here on a temporary data
// folder). Prints the time, the HTTP requests of the road item by item (as the resolution
// benchmark counts them: finished replies) and, once, the resident memory after 10 s idle with
// whether any Qt WebEngine library is mapped. Targets: under 1 s for every role; about 25
// requests and under 80 MB without WebEngine for the administrator.
//
//     build/bin/dashboard_bench [--backend PATH] [--idle SECONDS]
#include "support/demo/demo_backend.h"

#include "core/backend/backend_client.h"
#include "core/backend/memory_secret_store.h"
#include "core/navigation/app_navigator.h"
#include "core/services/presence_service.h"
#include "core/services/ui_cache_manager.h"
#include "features/auth/login/login_page.h"
#include "features/auth/widgets/auth_text_field.h"
#include "features/dashboards/dashboard_shell.h"
#include "features/dashboards/dashboard_top_bar.h"
#include "features/welcome/welcome_landing_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace kelmar;
using namespace kelmar::core;

namespace {

const char *const kAccounts[] = {"admin@demo.kelmar.test", "treasurer@demo.kelmar.test",
                                 "secretary@demo.kelmar.test", "member@demo.kelmar.test"};

double residentMegabytes() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0
                             : -1;
}

bool webEngineMapped() {
    QFile f(QStringLiteral("/proc/self/maps"));
    return f.open(QIODevice::ReadOnly) && f.readAll().contains("WebEngine");
}

template<class Pred> bool waitFor(Pred pred, int ms) {
    return QTest::qWaitFor(pred, ms);
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_OFFSCREEN_SCREEN", "1920x1080");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    int idleSeconds = 10;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--idle") == 0)
            idleSeconds = std::max(0, std::atoi(argv[++i]));

    support::DemoBackend backend;
    if (!backend.start(support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY), "dashboard"))
        return 1;
    BackendConfig config;
    config.url = QUrl(backend.info().value("url").toString());
    config.publishableKey = backend.info().value("anon_key").toString();
    RetryHttpClient http;
    QStringList requests;
    bool counting = false;
    QObject::connect(
        http.networkAccessManager(), &QNetworkAccessManager::finished, [&](QNetworkReply *reply) {
            if (!counting)
                return;
            const QString op =
                reply->operation() == QNetworkAccessManager::GetOperation ? QStringLiteral("GET")
                : reply->operation() == QNetworkAccessManager::PostOperation
                    ? QStringLiteral("POST")
                    : QString::fromLatin1(reply->request()
                                              .attribute(QNetworkRequest::CustomVerbAttribute)
                                              .toByteArray());
            QString path = reply->url().path();
            const QString query = reply->url().query();
            const int select = query.indexOf(QLatin1String("select="));
            if (select >= 0)
                path += "?" + query.mid(select).section('&', 0, 0).left(60);
            requests << op + " " + path;
        });

    bool allWithinTarget = true;
    bool first = true;
    for (const char *email : kAccounts) {
        BackendClient client(config, std::make_shared<MemorySecretStore>(), &http);
        BackendClient::setInstance(&client);
        AppNavigator navigator;
        navigator.resize(1440, 900);
        navigator.show();
        auto initial = navigator.setInitialRoute(new WelcomeLandingPage);
        QApplication::processEvents();
        auto *toLogin = navigator.findChild<QPushButton *>(QStringLiteral("landingLoginButton"));
        if (!toLogin) {
            std::fprintf(stderr, "no Login button on the landing page\n");
            return 1;
        }
        toLogin->click();
        if (!waitFor([&] { return qobject_cast<LoginPage *>(navigator.currentPage()); }, 5000)) {
            std::fprintf(stderr, "the landing page did not lead to the login page\n");
            return 1;
        }
        auto *page = qobject_cast<LoginPage *>(navigator.currentPage());
        QTest::qWait(300); // the page's entrance
        page->findChild<auth::AuthTextField *>("emailField")->lineEdit()->setText(email);
        page->findChild<auth::AuthTextField *>("passwordField")
            ->lineEdit()
            ->setText(backend.password());
        QWidget *login = page->findChild<QWidget *>("loginButton");
        requests.clear();
        counting = true;
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(login, Qt::LeftButton, {}, login->rect().center());
        dashboards::DashboardShell *shell = nullptr;
        const bool lifted = waitFor(
            [&] {
                shell = qobject_cast<dashboards::DashboardShell *>(navigator.currentPage());
                return shell && !shell->isInitialLoading();
            },
            20000);
        const double liftedMs = double(timer.nsecsElapsed()) / 1e6;
        const bool loadedBeforeTimeout =
            lifted && shell->readyParts().size() >= shell->requiredParts().size();
        // The parts that do not report (quick actions, entitlement, badges) finish too: wait
        // until no request has ended for half a second.
        int seen = -1;
        while (seen != requests.size()) {
            seen = requests.size();
            QTest::qWait(500);
        }
        counting = false;
        const QString role = shell ? QString::fromLatin1(shell->metaObject()->className()) : "none";
        std::printf("\n%s -> %s: overlay lifted after %.0f ms%s, %lld requests\n", email,
                    qPrintable(role), liftedMs,
                    loadedBeforeTimeout ? "" : " (time-out, parts missing)",
                    qlonglong(requests.size()));
        for (int i = 0; i < requests.size(); ++i)
            std::printf("  %2d  %s\n", i + 1, qPrintable(requests[i]));
        allWithinTarget = allWithinTarget && lifted && loadedBeforeTimeout && liftedMs < 1000.0;
        if (first) {
            first = false;
            QTest::qWait(idleSeconds * 1000);
            const double rss = residentMegabytes();
            const bool webEngine = webEngineMapped();
            std::printf("  resident memory after %d s idle: %.1f MB; Qt WebEngine mapped: %s\n",
                        idleSeconds, rss, webEngine ? "yes" : "no");
            allWithinTarget = allWithinTarget && rss < 80.0 && !webEngine;
        }
        PresenceService::instance().stopTracking();
        QCoro::waitFor(client.auth().signOut());
        UiCacheManager::clearAllInMemoryUiCaches();
        BackendClient::setInstance(nullptr);
    }
    std::printf("\ntarget (< 1 s each; administrator < 80 MB, no WebEngine): %s\n",
                allWithinTarget ? "met" : "NOT met");
    backend.stop();
    return allWithinTarget ? 0 : 2;
}

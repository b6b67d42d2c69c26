// From pressing Login on the real road (landing page, then login page) to the dashboard's
// overlay lifted with every part loaded, for each demo role, in process and offscreen at
// 1440 x 900 against a local kelmar-backend with the demo seed (started here on a temporary data
// folder). Prints the time to the overlay lifted and to every card loaded with its reveal, the
// HTTP requests of the road item by item (as the resolution benchmark counts them: finished
// replies) beside the administrator's estimate, and, once, the resident memory after 10 s idle
// with whether any Qt WebEngine library is mapped. Then it grows the demo association to 1,000
// members, 5,000 ledger entries and 80 meetings of 30 participants, opens the administrator's
// dashboard once more and measures the process's processor time while it idles with its chart
// pulsing. Targets: every card under 1 s for every role, about 70 requests and under 80 MB
// without WebEngine for the administrator; with the grown data the first open under 1.5 s and
// the idle dashboard under 5 % of one core.
//
//     build/bin/dashboard_bench [--backend PATH] [--idle SECONDS] [--only EMAIL]
//
// --only EMAIL signs in that one account, once, without the grown data.
#include "support/demo/demo_backend.h"

#include "core/backend/backend_client.h"
#include "core/backend/memory_secret_store.h"
#include "core/navigation/app_navigator.h"
#include "core/services/presence_service.h"
#include "core/services/ui_cache_manager.h"
#include "core/widgets/inline_value_loading_bar.h"
#include "features/auth/login/login_page.h"
#include "features/auth/widgets/auth_text_field.h"
#include "features/dashboards/dashboard_shell.h"
#include "features/dashboards/dashboard_top_bar.h"
#include "features/welcome/welcome_landing_page.h"
#include "load_average.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>

#include <libpq-fe.h>

#include <cstdio>
#include <cstring>
#include <ctime>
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

// Every home card has drawn its figures: no loading bar and no loading ring left on screen.
bool cardsLoaded(QWidget *shell) {
    for (auto *bar : shell->findChildren<InlineValueLoadingBar *>())
        if (bar->isVisible())
            return false;
    for (QWidget *ring : shell->findChildren<QWidget *>(QStringLiteral("progressRing")))
        if (ring->isVisible())
            return false;
    for (const char *name : {"tasksLoading", "financeSummaryLoading", "cashFlowLoading"})
        for (QWidget *w : shell->findChildren<QWidget *>(QLatin1String(name)))
            if (w->isVisible())
                return false;
    return true;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// What the administrator's first open was expected to ask, part by part.
void printEstimate() {
    const struct {
        const char *part;
        int requests;
    } estimate[] = {
        {"sign-in, resolution, shell, sidebar, top bar, details, documents, quick actions", 25},
        {"summary cards", 8},
        {"membership overview", 5},
        {"financial summary", 3},
        {"task list", 3},
        {"recent activities", 2},
        {"meetings dashboard of the summary cards", 11},
        {"meetings dashboard of the recent meetings", 11},
    };
    int total = 0;
    std::printf("  estimate:\n");
    for (const auto &e : estimate) {
        std::printf("    %3d  %s\n", e.requests, e.part);
        total += e.requests;
    }
    std::printf("    %3d  in all\n", total);
}

// 1,000 members, 5,000 posted ledger entries over seven months and 80 meetings with 30
// participants each, for the demo association.
bool growDemoAssociation(const support::DemoBackend &backend) {
    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return false;
    const char *grow =
        "set session_replication_role = replica;"
        "insert into public.users (id, association_id, email, first_name, last_name, role_slug, "
        "is_active, is_email_verified) select gen_random_uuid(), "
        "'d0000000-0000-4000-8000-000000000001', 'grown' || g || '@bench.kelmar.test', "
        "'Member', 'No ' || g, 'member', g % 7 <> 0, g % 3 <> 0 "
        "from generate_series(1, 1000 - (select count(*) from public.users where association_id "
        "= 'd0000000-0000-4000-8000-000000000001')) g;"
        "insert into public.finance_ledger_entries (association_id, entry_type, direction, "
        "amount, currency, status, occurred_at) select "
        "'d0000000-0000-4000-8000-000000000001', (array['net_income', "
        "'approved_offline_income', 'approved_expense'])[1 + g % 3], 'credit', 5 + g % 90, "
        "'USD', 'posted', now() - make_interval(hours => g % 5000) "
        "from generate_series(1, 5000) g;"
        "insert into public.meetings (id, association_id, title, status, start_at, end_at) "
        "select ('b1000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, "
        "'d0000000-0000-4000-8000-000000000001', 'Grown meeting ' || g, "
        "(array['upcoming', 'completed', 'draft', 'cancelled'])[1 + g % 4], "
        "now() + make_interval(days => g - 40), now() + make_interval(days => g - 40, hours => "
        "2) from generate_series(1, 80) g;"
        "insert into public.meeting_participants (association_id, meeting_id, user_id, role, "
        "display_name) select 'd0000000-0000-4000-8000-000000000001', m.id, u.id, "
        "'participant', u.first_name from public.meetings m cross join lateral (select id, "
        "first_name from public.users where association_id = m.association_id order by id "
        "limit 30) u where m.id::text like 'b1000000%';"
        "set session_replication_role = origin;"
        "analyze public.users; analyze public.finance_ledger_entries; analyze public.meetings; "
        "analyze public.meeting_participants;";
    const bool ok = support::execSql(admin, grow);
    PQfinish(admin);
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_OFFSCREEN_SCREEN", "1920x1080");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    int idleSeconds = 10;
    const char *only = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--idle") == 0)
            idleSeconds = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--only") == 0)
            only = argv[++i];
    }

    support::DemoBackend backend;
    if (!backend.start(support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY), "dashboard"))
        return 1;
    BackendConfig config;
    config.url = QUrl(backend.info().value("url").toString());
    config.publishableKey = backend.info().value("anon_key").toString();
    RetryHttpClient http;
    QStringList requests;
    bool counting = false;
    QElapsedTimer road; // from pressing Login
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
            requests << QStringLiteral("%1 ms  ").arg(road.elapsed(), 5) + op + " " + path;
        });

    bool allWithinTarget = true;
    bool first = true;
    QList<QPair<const char *, bool>> runs;
    if (only) {
        runs << qMakePair(only, false);
    } else {
        for (const char *email : kAccounts)
            runs << qMakePair(email, false);
        runs << qMakePair(kAccounts[0], true);
    }
    for (const auto &[email, grown] : runs) {
        if (grown && !growDemoAssociation(backend)) {
            std::fprintf(stderr, "could not grow the demo association\n");
            return 1;
        }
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
        QElapsedTimer &timer = road;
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
        const bool cardsIn = lifted && waitFor([&] { return cardsLoaded(shell); }, 20000);
        const double cardsMs = double(timer.nsecsElapsed()) / 1e6;
        // The parts that do not report (quick actions, entitlement, badges) finish too: wait
        // until no request has ended for half a second.
        int seen = -1;
        while (seen != requests.size()) {
            seen = requests.size();
            QTest::qWait(500);
        }
        counting = false;
        const QString role = shell ? QString::fromLatin1(shell->metaObject()->className()) : "none";
        std::printf("\n%s%s -> %s: overlay lifted after %.0f ms%s, every card after %.0f ms%s, "
                    "%lld requests\n",
                    email, grown ? " (grown data)" : "", qPrintable(role), liftedMs,
                    loadedBeforeTimeout ? "" : " (time-out, parts missing)", cardsMs,
                    cardsIn ? "" : " (cards still loading)", qlonglong(requests.size()));
        for (int i = 0; i < requests.size(); ++i)
            std::printf("  %2d  %s\n", i + 1, qPrintable(requests[i]));
        if (first)
            printEstimate();
        const double limitMs = grown ? 1500.0 : 1000.0;
        allWithinTarget =
            allWithinTarget && lifted && loadedBeforeTimeout && cardsIn && cardsMs < limitMs;
        if (grown) {
            const double cpu0 = processCpuSeconds();
            QElapsedTimer wall;
            wall.start();
            QTest::qWait(5000);
            const double share = (processCpuSeconds() - cpu0) / (double(wall.nsecsElapsed()) / 1e9);
            std::printf("  idle with the chart pulsing: %.1f %% of one core\n", share * 100);
            allWithinTarget = allWithinTarget && share < 0.05;
        }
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
    std::printf("\ntarget (every card < 1 s each, < 1.5 s grown; administrator < 80 MB, no "
                "WebEngine; idle < 5 %% of a core): %s\n",
                allWithinTarget ? "met" : "NOT met");
    backend.stop();
    return allWithinTarget ? 0 : 2;
}

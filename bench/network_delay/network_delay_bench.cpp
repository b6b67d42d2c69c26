// Every page of every demo role as a user far from the service meets it: the client talks to a
// local kelmar-backend (demo seed, the demo association on Premium so that plan-gated pages open)
// through a proxy that holds each chunk for a set delay each way (50 ms: 100 ms round trips,
// realtime included), and once more directly, on loopback. For each role it signs in on the real
// road (landing page, login page) to the dashboard with every card loaded, then opens each page
// its sidebar, quick actions and top bar open, from the tap to the page's first screen of data
// painted: the page on top, no request in flight and no loading indicator left, for a quiet
// stretch. Staff open every registered console entry from the console. It prints, per page, the
// time, the requests and the waves (the longest chain of requests each sent after another had
// been answered). Targets at 100 ms round trips: a dashboard under 1.2 s, every other page
// under 0.9 s; on loopback every page under 250 ms but the Members Directory, under 750 ms (its
// loading view stays for a 500 ms transition after the members arrive, which it must do within
// the 250 ms of any page), and a dashboard, from pressing Login, under 1 s.
//
//     build/bin/network_delay_bench [--delay MS] [--backend PATH] [--only EMAIL]
//                                   [--delayed-only | --loopback-only] [--dashboards-only]
//                                   [--list] [--shots DIR]
//
// --list prints each page's requests before its line; --shots saves each page as it stood when
// it was ready; --dashboards-only stops each role at its dashboard; --loopback-only skips the
// proxy (the pages then meet none of the caches that its pass would have filled).
#include "delay_proxy.h"

#include "support/demo/demo_backend.h"

#include "core/backend/backend_client.h"
#include "core/backend/memory_secret_store.h"
#include "core/backend/retry_http_client.h"
#include "core/navigation/app_navigation.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/route.h"
#include "core/services/presence_service.h"
#include "core/services/ui_cache_manager.h"
#include "core/theme/app_theme.h"
#include "core/widgets/inline_value_loading_bar.h"
#include "features/auth/login/login_page.h"
#include "features/auth/widgets/auth_text_field.h"
#include "features/dashboards/dashboard_shell.h"
#include "features/dashboards/dashboard_top_bar.h"
#include "features/dashboards/nav_sidebar.h"
#include "features/super_admin/dashboard/console_navigation.h"
#include "features/super_admin/pages/super_admin_dashboard.h"
#include "features/welcome/welcome_landing_page.h"
#include "load_average.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;

namespace {

struct Account {
    const char *email;
    const char *role;
};

const Account kAccounts[] = {
    {"admin@demo.kelmar.test", "assoc_admin"},   {"treasurer@demo.kelmar.test", "treasurer"},
    {"secretary@demo.kelmar.test", "secretary"}, {"member@demo.kelmar.test", "member"},
    {"staff@demo.kelmar.test", "super_admin"},
};

constexpr double kDashboardTargetMs = 1200;
constexpr double kPageTargetMs = 900;
constexpr double kLoopbackTargetMs = 250;
// The members directory's loading view stays for its 500 ms transition after the members arrive.
constexpr double kLoopbackDirectoryTargetMs = kLoopbackTargetMs + 500;
constexpr auto kDirectoryLabel = "Members Directory";
constexpr double kLoopbackDashboardTargetMs =
    1000; // the sign-in road, as the dashboard benchmark sets it
constexpr int kGiveUpMs = 15000;
bool g_listRequests = false;   // --list: every page's requests, one a line
QString g_shotsFolder;         // --shots DIR: each page as it stood when ready
bool g_dashboardsOnly = false; // --dashboards-only: no page after the dashboard

// Every HTTP request of the client, with when it was sent and when its answer ended, on one
// clock. A reply is an object an access manager creates as its child: that is its start. The
// first manager reports every pool's finished replies.
class RequestLog : public QObject {
public:
    explicit RequestLog(const QList<QNetworkAccessManager *> &managers)
        : m_managers(managers) {
        m_clock.start();
        for (QNetworkAccessManager *manager : managers)
            manager->installEventFilter(this);
        QObject::connect(managers.first(), &QNetworkAccessManager::finished, this,
                         [this](QNetworkReply *reply) {
                             const auto it = m_open.find(reply);
                             const qint64 start = it == m_open.end() ? now() : it.value();
                             if (it != m_open.end())
                                 m_open.erase(it);
                             QString what = reply->url().path();
                             const QString query = reply->url().query();
                             if (!query.isEmpty())
                                 what += "?" + query.left(90);
                             m_done.push_back({start, now(), what});
                         });
    }

    qint64 now() const { return m_clock.nsecsElapsed() / 1000; } // microseconds
    int inFlight() const { return int(m_open.size()); }

    struct Span {
        qint64 start;
        qint64 end;
        QString what;
    };
    // The requests sent since `from`; `waves` the longest chain of them in which each was sent
    // after the one before had been answered.
    void since(qint64 from, int *count, int *waves) const {
        std::vector<Span> spans;
        for (const Span &s : m_done)
            if (s.start >= from)
                spans.push_back(s);
        std::sort(spans.begin(), spans.end(),
                  [](const Span &a, const Span &b) { return a.start < b.start; });
        std::vector<int> depth(spans.size(), 1);
        int longest = 0;
        for (size_t i = 0; i < spans.size(); ++i) {
            for (size_t j = 0; j < i; ++j)
                if (spans[j].end <= spans[i].start)
                    depth[i] = std::max(depth[i], depth[j] + 1);
            longest = std::max(longest, depth[i]);
        }
        *count = int(spans.size());
        *waves = longest;
        if (listRequests)
            for (size_t i = 0; i < spans.size(); ++i)
                std::printf(
                    "      %6.0f-%6.0f ms  wave %2d  %s\n", double(spans[i].start - from) / 1000,
                    double(spans[i].end - from) / 1000, depth[i], qPrintable(spans[i].what));
    }
    bool listRequests = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::ChildAdded &&
            m_managers.contains(static_cast<QNetworkAccessManager *>(watched)))
            m_open.insert(static_cast<QChildEvent *>(event)->child(), now());
        return false;
    }

private:
    QList<QNetworkAccessManager *> m_managers;
    QElapsedTimer m_clock;
    QHash<QObject *, qint64> m_open;
    std::vector<Span> m_done;
};

// Something on the page still says it is loading.
bool showsLoading(QWidget *page) {
    for (QProgressBar *bar : page->findChildren<QProgressBar *>())
        if (bar->isVisible() && bar->maximum() == 0)
            return true;
    for (auto *bar : page->findChildren<InlineValueLoadingBar *>())
        if (bar->isVisible())
            return true;
    for (QWidget *w : page->findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        const QString name = w->objectName();
        if (name.contains(QLatin1String("Loading")) || name.contains(QLatin1String("loading")) ||
            name == QLatin1String("progressRing") || name == QLatin1String("busySpinner"))
            return true;
    }
    return false;
}

struct Measure {
    QString role;
    QString page;
    double ms = -1; // -1: never ready
    int requests = 0;
    int waves = 0;
    double target = 0;
};

// Runs until `page()` is on screen, nothing is in flight and nothing shows loading, and has
// stayed so for `quietMs`; the time is from `from` to the start of that stretch.
Measure measure(RequestLog &log, qint64 from, const std::function<QWidget *()> &page, int quietMs) {
    Measure m;
    qint64 readySince = -1;
    QElapsedTimer guard;
    guard.start();
    while (guard.elapsed() < kGiveUpMs) {
        QApplication::processEvents(QEventLoop::AllEvents, 2);
        // What the running event loop does between events: widgets replaced with deleteLater go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QWidget *p = page();
        const bool ready = p && p->isVisible() && log.inFlight() == 0 && !showsLoading(p);
        if (!ready) {
            readySince = -1;
            continue;
        }
        if (readySince < 0)
            readySince = log.now();
        if (log.now() - readySince >= qint64(quietMs) * 1000) {
            m.ms = double(readySince - from) / 1000.0;
            break;
        }
    }
    log.since(from, &m.requests, &m.waves);
    return m;
}

void tap(QWidget *w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// One role's road through one client: the dashboard, then each page it opens.
void walk(const support::DemoBackend &backend, const QUrl &url, const Account &account,
          bool delayed, std::vector<Measure> *out) {
    BackendConfig config;
    config.url = url;
    config.publishableKey = backend.info().value("anon_key").toString();
    RetryHttpClient http;
    RequestLog log(http.networkAccessManagers());
    log.listRequests = g_listRequests;
    BackendClient client(config, std::make_shared<MemorySecretStore>(), &http);
    BackendClient::setInstance(&client);
    AppNavigator navigator(nullptr, &appNavigatorKey);
    navigator.resize(1440, 900);
    navigator.show();
    const int quietMs = delayed ? 400 : 150;
    const auto pageTarget = [delayed](const QString &label) {
        if (delayed)
            return kPageTargetMs;
        return label == QLatin1String(kDirectoryLabel) ? kLoopbackDirectoryTargetMs
                                                       : kLoopbackTargetMs;
    };
    const QString role = QString::fromLatin1(account.role);
    const auto top = [&]() -> QWidget * {
        return navigator.routes().isEmpty() ? nullptr : navigator.routes().last()->widget();
    };
    const auto record = [&](Measure m, const QString &page, double target) {
        m.role = role;
        m.page = page;
        m.target = target;
        std::printf("  %-12s %-44s %8.0f ms %4d requests %3d waves%s\n", qPrintable(role),
                    qPrintable(page.left(44)), m.ms, m.requests, m.waves,
                    m.ms < 0        ? "  (never ready)"
                    : m.ms > target ? "  (over target)"
                                    : "");
        out->push_back(m);
        if (!g_shotsFolder.isEmpty()) {
            QString file = role + "-" + page;
            file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
            navigator.grab().save(QDir(g_shotsFolder).filePath(file + ".png"));
        }
    };

    QPointer<QWidget> home;
    if (role == QLatin1String("super_admin")) {
        QCoro::waitFor(client.auth().signInWithPassword(QString::fromLatin1(account.email),
                                                        backend.password()));
        const qint64 from = log.now();
        home = new SuperAdminDashboard;
        auto pushed = navigator.setInitialRoute(home);
        record(measure(
                   log, from, [&] { return home.data(); }, quietMs),
               QStringLiteral("console"),
               delayed ? kDashboardTargetMs : kLoopbackDashboardTargetMs);
        for (const auto &section : super_admin::consoleSections())
            for (const auto &entry : section.items) {
                const super_admin::ConsolePageFactory factory =
                    super_admin::consolePage(entry.index);
                if (!factory)
                    continue;
                const qint64 start = log.now();
                QWidget *page = factory();
                auto opened = navigator.push(page);
                QPointer<QWidget> shown = page;
                record(measure(
                           log, start, [&] { return shown.data(); }, quietMs),
                       QStringLiteral("console: ") + entry.label, pageTarget(entry.label));
                while (navigator.routes().size() > 1)
                    navigator.pop();
                QApplication::processEvents();
            }
    } else {
        auto initial = navigator.setInitialRoute(new WelcomeLandingPage);
        QApplication::processEvents();
        auto *toLogin = navigator.findChild<QPushButton *>(QStringLiteral("landingLoginButton"));
        if (!toLogin || !QTest::qWaitFor(
                            [&] {
                                toLogin->click();
                                return qobject_cast<LoginPage *>(navigator.currentPage());
                            },
                            5000)) {
            std::fprintf(stderr, "the landing page did not lead to the login page\n");
            return;
        }
        auto *login = qobject_cast<LoginPage *>(navigator.currentPage());
        QTest::qWait(300); // the page's entrance
        login->findChild<auth::AuthTextField *>("emailField")
            ->lineEdit()
            ->setText(QString::fromLatin1(account.email));
        login->findChild<auth::AuthTextField *>("passwordField")
            ->lineEdit()
            ->setText(backend.password());
        const qint64 from = log.now();
        tap(login->findChild<QWidget *>("loginButton"));
        QPointer<dashboards::DashboardShell> shell;
        record(measure(
                   log, from,
                   [&]() -> QWidget * {
                       shell = qobject_cast<dashboards::DashboardShell *>(navigator.currentPage());
                       return shell && !shell->isInitialLoading() ? shell.data() : nullptr;
                   },
                   quietMs),
               QStringLiteral("dashboard (sign-in)"),
               delayed ? kDashboardTargetMs : kLoopbackDashboardTargetMs);
        if (!shell)
            return;
        home = shell.data();
        // Back on the dashboard, the next tap waits until it has settled as a person's would:
        // the page left behind gone and nothing of it in flight, so that its teardown is not
        // counted to the next page.
        const auto backHome = [&] {
            for (int i = 0; i < 8 && navigator.routes().size() > 1; ++i)
                navigator.pop();
            QApplication::processEvents();
            measure(
                log, log.now(),
                [&]() -> QWidget * {
                    return shell && navigator.currentPage() == shell.data() ? shell.data()
                                                                            : nullptr;
                },
                quietMs);
        };
        const auto visit = [&](const QString &name, const QString &label,
                               const std::function<QWidget *()> &opener) {
            if (g_dashboardsOnly)
                return;
            backHome();
            if (!shell || navigator.currentPage() != shell.data())
                return;
            QWidget *target = opener();
            if (!target || !target->isVisible())
                return;
            const qint64 start = log.now();
            tap(target);
            record(measure(
                       log, start,
                       [&]() -> QWidget * {
                           QWidget *t = top();
                           return t && t != shell.data() ? t : nullptr;
                       },
                       quietMs),
                   name, pageTarget(label));
        };
        QStringList entries;
        if (auto *sidebar = qobject_cast<dashboards::NavSidebar *>(shell->sidebar()))
            for (const auto &entry : sidebar->navItems())
                // The learning lab is a web page; the first entry is the dashboard itself.
                if (entry.index > 0 && entry.label != dashboards::NavSidebar::kLearningLab)
                    entries << entry.label;
        for (const QString &label : entries)
            visit(QStringLiteral("sidebar: ") + label, label, [&]() -> QWidget * {
                auto *sidebar = qobject_cast<dashboards::NavSidebar *>(shell->sidebar());
                return sidebar ? sidebar->entryRow(label) : nullptr;
            });
        QStringList actions;
        for (QWidget *action : shell->content()->findChildren<QWidget *>("quickAction"))
            actions << action->property("label").toString();
        for (const QString &label : actions)
            visit(QStringLiteral("quick action: ") + label, label, [&]() -> QWidget * {
                for (QWidget *a : shell->content()->findChildren<QWidget *>("quickAction"))
                    if (a->property("label").toString() == label)
                        return a;
                return nullptr;
            });
        for (const char *button : {"notificationsButton", "messagesButton"})
            visit(QStringLiteral("top bar: ") + QLatin1String(button), QLatin1String(button),
                  [&]() -> QWidget * {
                      return shell->topBar()->findChild<QWidget *>(QLatin1String(button));
                  });
        backHome();
    }
    PresenceService::instance().stopTracking();
    QCoro::waitFor(client.auth().signOut());
    UiCacheManager::clearAllInMemoryUiCaches();
    BackendClient::setInstance(nullptr);
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_OFFSCREEN_SCREEN", "1920x1080");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    int delayMs = 50;
    QString only;
    for (int i = 1; i < argc; ++i)
        g_listRequests = g_listRequests || std::strcmp(argv[i], "--list") == 0;
    bool loopback = true;
    bool throughTheProxy = true;
    for (int i = 1; i < argc; ++i) {
        loopback = loopback && std::strcmp(argv[i], "--delayed-only") != 0;
        throughTheProxy = throughTheProxy && std::strcmp(argv[i], "--loopback-only") != 0;
        g_dashboardsOnly = g_dashboardsOnly || std::strcmp(argv[i], "--dashboards-only") == 0;
    }
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--delay") == 0)
            delayMs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--only") == 0)
            only = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--shots") == 0) {
            g_shotsFolder = QString::fromLocal8Bit(argv[++i]);
            QDir().mkpath(g_shotsFolder);
        }
    }
    AppTheme::lightTheme().apply();
    dashboards::DashboardShell::initialLoadingTimeout() = std::chrono::milliseconds(kGiveUpMs);

    support::DemoBackend backend;
    if (!backend.start(support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY), "network-delay"))
        return 1;
    // Plan-gated pages open only on Premium.
    if (!backend.upgradeDemoAssociation())
        return 1;
    const QUrl direct(backend.info().value("url").toString());
    bench::DelayProxy proxy(quint16(direct.port()), delayMs);
    if (proxy.port() == 0) {
        std::fprintf(stderr, "the delay proxy could not listen\n");
        return 1;
    }
    QUrl throughProxy = direct;
    throughProxy.setPort(proxy.port());

    bool met = true;
    for (const bool delayed : {true, false}) {
        if ((!delayed && !loopback) || (delayed && !throughTheProxy))
            continue;
        std::printf("\n%s\n", delayed ? qPrintable(QStringLiteral("through the proxy, %1 ms round "
                                                                  "trips")
                                                       .arg(2 * delayMs))
                                      : "on loopback");
        std::vector<Measure> results;
        for (const Account &account : kAccounts)
            if (only.isEmpty() || only == QLatin1String(account.email))
                walk(backend, delayed ? throughProxy : direct, account, delayed, &results);
        int over = 0;
        for (const Measure &m : results)
            over += m.ms < 0 || m.ms > m.target;
        std::printf("  %zu pages, %d over their targets\n", results.size(), over);
        met = met && over == 0 && !results.empty();
    }
    std::printf("\ntargets (dashboards < %.0f ms and pages < %.0f ms at %d ms round trips; on "
                "loopback dashboards < %.0f ms, the %s < %.0f ms and every other page < %.0f ms): "
                "%s\n",
                kDashboardTargetMs, kPageTargetMs, 2 * delayMs, kLoopbackDashboardTargetMs,
                kDirectoryLabel, kLoopbackDirectoryTargetMs, kLoopbackTargetMs,
                met ? "met" : "NOT met");
    backend.stop();
    return met ? 0 : 2;
}

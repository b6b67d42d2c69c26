// A conversation of 10,000 messages between the demo administrator and the demo member, the
// member on screen: opening it cold and again, the memory the open chat adds, and the latency
// of the other participant's insert and typing broadcast until the page shows them.
//
//     build/bin/chat_bench [--runs N] [--backend PATH]
#include "core/backend/backend_client.h"
#include "core/backend/memory_secret_store.h"
#include "core/backend/realtime_channel.h"
#include "core/navigation/app_navigator.h"
#include "features/messaging/chat/message_bubble.h"
#include "features/messaging/pages/chat_page.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;

namespace {

// Both ids go into the seeded SQL, the channel name and the typing payload, so all of them speak
// of the same conversation and the same sender.
const char *kAdmin = "d0000000-0000-4000-8000-000000000101";
const char *kConversation = "d0000000-0000-4000-8000-000000001001";

// The kernel writes the line as a label, padding, a number in kB and the unit. The label's six
// characters are cut off and the first word left is divided by 1024, so 204800 kB gives 200.
// Without such a line the answer is 0.
double rssMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// Sorts its own copy, so the caller's samples keep their order. The index is p times the count,
// cut to a whole number and held to the last element: 50 samples at 0.99 give 49.5, hence index
// 49, the slowest of all, while 200 samples give index 198, the second slowest.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Keeps the event loop running while it polls the condition. A timeout doesn't end the benchmark:
// with 50 runs, one insert that never shows up adds a sample of about 20,000 ms, which becomes the
// p99 and misses the target.
bool waitUntil(const std::function<bool()> &condition, int ms = 20000) {
    return QTest::qWaitFor(condition, ms);
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    // Qt chooses its platform plugin while QApplication is constructed, so the default has to be
    // set before that. A platform given in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 50;
    // The bound leaves room for a value after the flag. atoi turns text that is no number into 0,
    // which the floor raises to 5 runs.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(5, std::atoi(argv[++i]));

    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY), "chat"))
        return 1;
    QFile secretsFile(backend.dataDir() + "/secrets.json");
    secretsFile.open(QIODevice::ReadOnly);
    const QJsonObject secrets = QJsonDocument::fromJson(secretsFile.readAll()).object();
    // libpq takes a host that starts with a slash as the directory of a Unix socket, and the port
    // then selects the socket file in it.
    const QByteArray superInfo = "host=" + (backend.dataDir() + "/socket").toLocal8Bit() +
                                 " port=5432 dbname=kelmar user=postgres password=" +
                                 secrets.value("db_super_password").toString().toUtf8();
    PGconn *admin = PQconnectdb(superInfo.constData());
    if (PQstatus(admin) != CONNECTION_OK) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(admin));
        return 1;
    }
    // Even numbers go from the administrator to the member, odd ones the other way. Message g is
    // dated 30 days ago plus g times 4 minutes, so the last one, at 40,000 minutes or about 27.8
    // days, is still some two days old and the live inserts below are newer. The doubled percent
    // signs become single ones once arg() has filled the markers. The analyze refreshes the
    // planner's statistics after the bulk insert.
    const QByteArray grow =
        QStringLiteral("insert into public.messages (conversation_id, sender_id, "
                       "receiver_id, message, is_read, created_at) "
                       "select '%1', case when g %% 2 = 0 then '%2'::uuid else "
                       "'d0000000-0000-4000-8000-000000000104'::uuid end, "
                       "case when g %% 2 = 0 then "
                       "'d0000000-0000-4000-8000-000000000104'::uuid else '%2'::uuid end, "
                       "'Message number ' || g || ' about the spring clean-up and who "
                       "brings what', true, now() - interval '30 days' + g * interval "
                       "'4 minutes' from generate_series(1, 10000) g; analyze "
                       "public.messages;")
            .arg(QLatin1String(kConversation), QLatin1String(kAdmin))
            .replace(QStringLiteral("%%"), QStringLiteral("%"))
            .toUtf8();
    if (!kelmar::support::execSql(admin, grow.constData()))
        return 1;

    BackendConfig config;
    config.url = QUrl(backend.info().value("url").toString());
    config.publishableKey = backend.info().value("anon_key").toString();
    RetryHttpClient http;
    BackendClient client(config, std::make_shared<MemorySecretStore>(), &http);
    // ChatPage is constructed without a client, so the member's client becomes the shared instance
    // before a page exists.
    BackendClient::setInstance(&client);
    QCoro::waitFor(client.auth().signInWithPassword(QStringLiteral("member@demo.kelmar.test"),
                                                    backend.password()));
    // The other participant, with a client of its own for the typing broadcast.
    RetryHttpClient otherHttp;
    // A separate secret store and HTTP client keep this session apart from the member's.
    BackendClient other(config, std::make_shared<MemorySecretStore>(), &otherHttp);
    QCoro::waitFor(other.auth().signInWithPassword(QStringLiteral("admin@demo.kelmar.test"),
                                                   backend.password()));
    RealtimeChannelOptions privateChannel;
    privateChannel.isPrivate = true;
    RealtimeChannel *typing =
        other.channel(QStringLiteral("chat_") + QLatin1String(kConversation), privateChannel);
    typing->subscribe();
    // Joining is waited for here, so that its time doesn't fall into the first typing sample.
    waitUntil([&] { return typing->isSubscribed(); });

    AppNavigator navigator;
    navigator.resize(1440, 900);
    navigator.show();
    QCoreApplication::processEvents();
    // Read with both clients set up and the empty window shown, so the later difference leaves
    // their memory out.
    const double idle = rssMb();
    const members::MemberModel ada(QLatin1String(kAdmin), QStringLiteral("Ada"),
                                   QStringLiteral("Okafor"), std::nullopt, std::nullopt,
                                   std::nullopt, std::nullopt);

    QElapsedTimer cold;
    cold.start();
    auto *page = new messaging::ChatPage(ada);
    navigator.push(page);
    waitUntil([&] { return page->messages().size() >= 10000 && !page->isLoading(); });
    waitUntil([&] { return !page->bubbles().isEmpty(); }, 2000);
    // repaint() paints at once instead of queuing an update, so the painting falls inside the
    // measured time.
    page->repaint();
    const double coldMs = double(cold.nsecsElapsed()) / 1e6;
    // Comes after the cold time is taken but before memory is read, so the memory figure includes
    // what the page still sets up.
    waitUntil([&] { return page->isInitialized(); });
    const double openMb = rssMb() - idle;
    std::printf("cold open of %lld messages to its last screen painted: %.1f ms (target < 200 "
                "ms); %lld bubbles built\n",
                static_cast<long long>(page->messages().size()), coldMs,
                static_cast<long long>(page->bubbles().size()));
    std::printf("memory above the idle app with the chat open: %.1f MB (target < 40 MB)\n", openMb);
    navigator.pop();
    // Delivers pending deleteLater() deletions now, so that they don't run inside the warm
    // measurement.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QElapsedTimer warm;
    warm.start();
    auto *again = new messaging::ChatPage(ada);
    navigator.push(again);
    // No wait stands between the push and this check, so messages counted here were there without
    // an answer from the event loop.
    const bool firstFrame = again->messages().size() >= 10000;
    again->repaint();
    const double warmMs = double(warm.nsecsElapsed()) / 1e6;
    std::printf("reopened: cached messages on the first frame: %s, painted in %.1f ms\n",
                firstFrame ? "yes" : "no", warmMs);
    waitUntil([&] { return again->isInitialized(); });

    std::vector<double> inserts;
    std::vector<double> typings;
    for (int run = 0; run < runs; ++run) {
        const qsizetype before = again->messages().size();
        const QByteArray sql =
            QStringLiteral("insert into public.messages (conversation_id, sender_id, receiver_id, "
                           "message, created_at) values ('%1', '%2', "
                           "'d0000000-0000-4000-8000-000000000104', 'live %3', now())")
                .arg(QLatin1String(kConversation), QLatin1String(kAdmin))
                .arg(run)
                .toUtf8();
        // The clock starts before the SQL is sent, so a sample covers the insert itself, its
        // delivery to the page and the building of the bubble.
        QElapsedTimer t;
        t.start();
        kelmar::support::execSql(admin, sql.constData());
        // The text carries the run's number, so run 7 waits for "live 7" and an earlier bubble
        // can't end the wait.
        waitUntil([&] {
            return again->messages().size() > before && !again->bubbles().isEmpty() &&
                   again->bubbles().last()->message().text == QStringLiteral("live %1").arg(run);
        });
        inserts.push_back(double(t.nsecsElapsed()) / 1e6);

        // Alternates true and false, so each run after the first waits for the opposite of what
        // the run before it waited for.
        const bool on = run % 2 == 0;
        QElapsedTimer b;
        b.start();
        typing->sendBroadcast(QStringLiteral("typing"),
                              {{"sender_id", QLatin1String(kAdmin)},
                               {"receiver_id", "d0000000-0000-4000-8000-000000000104"},
                               {"conversation_id", QLatin1String(kConversation)},
                               {"is_typing", on},
                               {"at", QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}});
        waitUntil([&] { return again->isOtherTyping() == on; });
        typings.push_back(double(b.nsecsElapsed()) / 1e6);
    }
    const double insertP99 = percentile(inserts, 0.99);
    const double typingP99 = percentile(typings, 0.99);
    std::printf("other participant's insert to its bubble, %d runs: median %.1f ms, p99 %.1f ms "
                "(target p99 < 50 ms)\n",
                runs, kelmar::support::median(inserts), insertP99);
    std::printf("typing broadcast to the header, %d runs: median %.1f ms, p99 %.1f ms (target "
                "p99 < 50 ms)\n",
                runs, kelmar::support::median(typings), typingP99);
    PQfinish(admin);
    // The client is a local of main, so the shared pointer is cleared before the client is
    // destroyed.
    BackendClient::setInstance(nullptr);
    // The exit status is 0 when all five targets hold and 2 when one is missed; 1 is returned
    // above when the setup fails.
    return coldMs < 200 && firstFrame && openMb < 40 && insertP99 < 50 && typingP99 < 50 ? 0 : 2;
}

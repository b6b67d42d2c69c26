// Platform broadcasts at scale, on a local kelmar-backend with the demo seed started here:
//
//   create     `platform_broadcast_create` called by the demo staff member with 1,000 further
//              associations, each of which gets its delivery; the median of several calls
//   page       the publisher page with 200 active broadcasts, each with a real picture in the
//              broadcast bucket: from the push until every card's picture is painted, and the
//              signing requests sent meanwhile (the pictures are signed together)
//   feed       `platform_broadcast_feed` for the demo member, whose association has 50
//              broadcasts delivered; the median of many calls
//
//     build/bin/broadcasts_bench [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/backend/memory_secret_store.h"
#include "core/navigation/app_navigator.h"
#include "features/super_admin/broadcasts/broadcast_publisher_service.h"
#include "features/super_admin/broadcasts/super_admin_newsletter_page.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>

#include <libpq-fe.h>

#include <cstdio>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::super_admin;

namespace {

// These come on top of the associations of the demo seed, so the total is counted in the database
// before it is printed.
constexpr int kAssociations = 1000;
constexpr int kCreateRuns = 15;
constexpr int kPageBroadcasts = 200;
// Serves as the number of deliveries and as the limit of the feed call, so one call can return the
// member's whole feed.
constexpr int kFeedBroadcasts = 50;
constexpr int kFeedRuns = 50;
const char kHarbourview[] = "d0000000-0000-4000-8000-000000000001";

// Gives the waits of this bench a common limit of 60 seconds, so that a picture that never arrives
// cannot hang it.
template<typename F> double waitMs(F done, int limitMs = 60000) {
    return kelmar::bench::waitMs(done, limitMs);
}

// The hue moves on by 47 degrees with each index: 0, 47, 94 and so on up to 329 for index 7. The
// eight pictures made in main therefore differ in colour. The inner rectangle lies centred in the
// 1600 x 1000 picture.
QByteArray picture(int i) {
    return kelmar::bench::jpegPicture(QSize(1600, 1000), QColor::fromHsv((i * 47) % 360, 150, 225),
                                      QRect(300, 200, 1000, 600));
}

// Pads the number to 12 digits, so 7 ends in 000000000007. This has to give the same text as the
// lpad expression that fills storage.objects, because the picture files are named by it.
QString objectId(int g) {
    return QStringLiteral("f0000000-0000-4000-8000-%1").arg(g, 12, 10, QLatin1Char('0'));
}

// Reads the state the labels publish in their imageLoaded property. A label without that property
// counts as not loaded, since an invalid QVariant converts to false.
int paintedCards(const QWidget &root) {
    int painted = 0;
    for (const QLabel *image : root.findChildren<QLabel *>(QStringLiteral("newsletterCardImage")))
        painted += image->property("imageLoaded").toBool() ? 1 : 0;
    return painted;
}

} // namespace

// The parts run in a fixed order. Publishing needs the added associations, its posts are then
// cleared away for the 200 prepared ones, and the feed, the signing and the page all read those.
int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "broadcasts"))
        return 1;
    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;
    const QByteArray grow =
        QStringLiteral(
            "insert into public.associations (name, type, slug, status) select 'Bench association "
            "' || g, 'Community Association', 'bench-association-' || g, 'active' from "
            "generate_series(1, %1) g;"
            "analyze;")
            .arg(kAssociations)
            .toUtf8();
    // Unlike the bulk member rows of other benches, these associations are inserted with the
    // triggers on and take their ids from the table's default.
    if (!kelmar::support::execSql(admin, grow.constData()))
        return 1;

    kelmar::bench::DemoClient demo(backend);
    BackendClient &client = demo.client();
    // Kept at hand because the page part listens to this client's network manager to count the
    // signing requests.
    RetryHttpClient &http = demo.http();
    demo.signIn(QStringLiteral("staff@demo.kelmar.test"));

    // Publishing: every call stores the post and one delivery per association.
    {
        BroadcastPublisherService service(&client);
        std::vector<double> runs;
        // There is no warm-up here: all 15 calls count. The delivery table also grows by more than
        // a thousand rows with each call, so later calls write into a larger table than earlier
        // ones.
        for (int i = 0; i < kCreateRuns; ++i) {
            QElapsedTimer t;
            t.start();
            // Waits for the reply, so a sample covers the client's side and the HTTP round trip as
            // well as the database function.
            QCoro::waitFor(
                service.publish(QStringLiteral("Bench broadcast %1").arg(i), std::nullopt));
            runs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        PGresult *count = PQexec(admin, "select count(*) from public.associations");
        std::printf("platform_broadcast_create with %s associations: median %.1f ms, worst %.1f "
                    "ms over %d calls (target < 300 ms)\n",
                    PQgetvalue(count, 0, 0), kelmar::support::median(runs),
                    *std::max_element(runs.begin(), runs.end()), kCreateRuns);
        // Cleared only after the printf, which still reads the count through a pointer into this
        // result.
        PQclear(count);
    }

    // 200 active broadcasts with a picture each; the first 50 are Harbourview's feed.
    const QByteArray broadcasts =
        QStringLiteral(
            "update public.platform_broadcast_posts set deleted_at = now() where deleted_at is "
            "null;"
            "delete from public.platform_broadcast_deliveries where association_id = '%3';"
            "insert into public.platform_broadcast_posts (id, body, created_at, "
            "published_by_super_admin_id) select ('e1000000-0000-4000-8000-' || lpad(g::text, 12, "
            "'0'))::uuid, 'Bench broadcast ' || g || ': ' || repeat('news for everybody ', 1 + g "
            "% 9), now() - make_interval(mins => 11 * g), (select id from public.super_admins "
            "order by created_at limit 1) from generate_series(1, %1) g;"
            "insert into storage.objects (id, bucket_id, name, metadata) select "
            "('f0000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, "
            "'platform-broadcast-media', 'broadcasts/bench' || g || '.jpg', "
            "'{\"mimetype\":\"image/jpeg\",\"size\":1}' from generate_series(1, %1) g;"
            "insert into public.platform_broadcast_media (broadcast_id, storage_path, mime_type, "
            "byte_size, sort_order) select ('e1000000-0000-4000-8000-' || lpad(g::text, 12, "
            "'0'))::uuid, 'broadcasts/bench' || g || '.jpg', 'image/jpeg', 1, 0 from "
            "generate_series(1, %1) g;"
            "insert into public.platform_broadcast_deliveries (broadcast_id, association_id) "
            "select ('e1000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, '%3' from "
            "generate_series(1, %2) g;"
            "analyze;")
            .arg(kPageBroadcasts)
            .arg(kFeedBroadcasts)
            .arg(QLatin1String(kHarbourview))
            .toUtf8();
    // Earlier posts are marked deleted and Harbourview's deliveries removed, so the page has
    // exactly the 200 new posts and the feed exactly 50. Post g is dated 11 * g minutes back,
    // which makes g = 1 the newest and the delivered ones the newest 50. The body repeats its
    // phrase 1 + g % 9 times, one to nine, so the cards differ in height.
    if (!kelmar::support::execSql(admin, broadcasts.constData()))
        return 1;
    PQfinish(admin);
    // Eight pictures are encoded once and shared out by g % 8, so each serves 25 of the 200
    // broadcasts and the set-up is spared 192 encodings.
    QList<QByteArray> pictures;
    for (int i = 0; i < 8; ++i)
        pictures << picture(i);
    for (int g = 1; g <= kPageBroadcasts; ++g) {
        // The SQL above wrote only the database rows. The bytes go straight into the backend's
        // storage folder under the object's id, without an upload.
        QFile f(backend.dataDir() + "/storage/" + objectId(g));
        if (f.open(QIODevice::WriteOnly))
            f.write(pictures[g % pictures.size()]);
    }

    // The member's feed.
    {
        // The member gets a client, HTTP client and secret store of their own, so this sign-in
        // leaves the staff session alone, which the signing and page parts still need. The HTTP
        // client is declared first because the member's client keeps using it through a pointer.
        RetryHttpClient memberHttp;
        BackendClient member(kelmar::bench::demoConfig(backend),
                             std::make_shared<MemorySecretStore>(), &memberHttp);
        QCoro::waitFor(member.auth().signInWithPassword(QStringLiteral("member@demo.kelmar.test"),
                                                        backend.password()));
        // The first page of the feed, with a limit as large as the number of deliveries.
        const QJsonObject args{{"p_offset", 0}, {"p_limit", kFeedBroadcasts}};
        std::vector<double> runs;
        qsizetype rows = 0;
        for (int i = 0; i < kFeedRuns; ++i) {
            QElapsedTimer t;
            t.start();
            const QJsonValue feed = QCoro::waitFor(
                member.rpc(QStringLiteral("platform_broadcast_feed"), args).execute());
            runs.push_back(double(t.nsecsElapsed()) / 1e6);
            // Taken from the last call and printed with the times, so a feed that came back short
            // shows in the output.
            rows = feed.toArray().size();
        }
        std::printf("platform_broadcast_feed for a member, %lld broadcasts delivered: median %.1f "
                    "ms, worst %.1f ms over %d calls (target < 30 ms)\n",
                    static_cast<long long>(rows), kelmar::support::median(runs),
                    *std::max_element(runs.begin(), runs.end()), kFeedRuns);
    }

    // One signing request alone, the unit of the page's picture loading.
    {
        BroadcastPublisherService service(&client);
        std::vector<double> runs;
        // One after the other, each for a different path, so none of these calls asks for a
        // picture that an earlier one in the loop already had signed.
        for (int g = 1; g <= 40; ++g) {
            QElapsedTimer t;
            t.start();
            const std::optional<QString> path = QStringLiteral("broadcasts/bench%1.jpg").arg(g);
            QCoro::waitFor(service.signedUrl(path));
            runs.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        // All of the page's signing requests at once, without the page.
        int answered = 0;
        QStringList addresses;
        QElapsedTimer t;
        t.start();
        std::vector<QCoro::Task<>> flights;
        for (int g = 1; g <= kPageBroadcasts; ++g) {
            // The lambda captures nothing and takes everything as parameters. Parameters are
            // copied into the coroutine's frame, while captures live in the lambda object, which
            // is gone at the end of this statement although the coroutine still waits for its
            // answer.
            flights.push_back([](const BroadcastPublisherService *service, int g, int *answered,
                                 QStringList *addresses) -> QCoro::Task<> {
                const std::optional<QString> path = QStringLiteral("broadcasts/bench%1.jpg").arg(g);
                const std::optional<QString> address = co_await service->signedUrl(path);
                if (address)
                    addresses->append(*address);
                // Counted with or without an address, so a picture that could not be signed does
                // not hold up the wait below. The list can therefore be shorter than the count.
                ++*answered;
            }(&service, g, &answered, &addresses));
        }
        const double together = waitMs([&] { return answered == kPageBroadcasts; });
        // And the pictures behind them, fetched at once, undecoded.
        QNetworkAccessManager pictures;
        int fetched = 0;
        QElapsedTimer f;
        f.start();
        for (const QString &address : std::as_const(addresses)) {
            QNetworkReply *reply = pictures.get(QNetworkRequest(QUrl(address)));
            // finished is also emitted for a failed request, so the count reaches the number of
            // addresses even if a fetch fails. The reply is released with deleteLater because it
            // is still emitting this signal.
            QObject::connect(reply, &QNetworkReply::finished, reply, [&fetched, reply] {
                ++fetched;
                reply->deleteLater();
            });
        }
        const double downloaded = waitMs([&] { return fetched == int(addresses.size()); });
        std::printf("one signing request for a broadcast picture: median %.1f ms; %d at once: "
                    "%.1f ms; their %lld pictures fetched at once: %.1f ms\n",
                    kelmar::support::median(runs), kPageBroadcasts, together,
                    static_cast<long long>(addresses.size()), downloaded);
    }

    // The publisher page, cold and then reopened.
    int signings = 0;
    QElapsedTimer sinceOpen;
    double lastSigned = 0;
    // Connected only now, so the signing requests of the part above are not counted. Listening on
    // the manager catches the page's requests without help from the page. Each answer overwrites
    // the time, which leaves that of the last one.
    QObject::connect(http.networkAccessManager(), &QNetworkAccessManager::finished, &app,
                     [&](QNetworkReply *reply) {
                         if (reply->url().path().contains(QLatin1String("/object/sign/"))) {
                             ++signings;
                             lastSigned = double(sinceOpen.nsecsElapsed()) / 1e6;
                         }
                     });
    AppNavigator navigator;
    navigator.resize(1440, 900);
    // The empty bottom route lets the page be popped and pushed afresh for each opening.
    navigator.setInitialRoute(new QWidget);
    navigator.show();
    QCoreApplication::processEvents();
    std::vector<double> opens;
    // Run 0 is the cold opening, the other two find what it left behind. They are printed one by
    // one, since a median would hide that difference.
    for (int run = 0; run < 3; ++run) {
        signings = 0;
        QElapsedTimer t;
        t.start();
        // A second timer with the same start, because the network handler outlives this loop's own
        // timer and needs one declared outside it.
        sinceOpen.start();
        auto *page = new SuperAdminNewsletterPage;
        navigator.push(page);
        // The list counts as loaded once the page stops reporting that it loads; the pictures come
        // in after that and have a wait of their own.
        const double loaded = waitMs([&] { return !page->isLoading(); });
        // If the limit passes first, the run still goes on, and the line printed below shows how
        // many of the 200 pictures were there.
        waitMs([&] { return paintedCards(*page) >= kPageBroadcasts; });
        // Draws at once, so that the painting of the last pictures is part of the time read next.
        page->repaint();
        const double painted = double(t.nsecsElapsed()) / 1e6;
        opens.push_back(painted);
        std::printf(
            "publisher page %s: %lld broadcasts loaded after %.1f ms, %d of %d pictures "
            "painted after %.1f ms (target < 600 ms), %d signing requests (the last answered "
            "after %.1f ms)\n",
            run == 0 ? "cold" : "reopened", static_cast<long long>(page->state().broadcasts.size()),
            loaded, paintedCards(*page), kPageBroadcasts, painted, signings, lastSigned);
        navigator.pop();
        QCoreApplication::processEvents();
    }
    // The targets are printed but not checked, so a slow run also ends with 0; only a failed
    // set-up gives 1.
    return 0;
}

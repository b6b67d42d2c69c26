// The community feed of a large association: 1,000 posts by the demo member and administrator,
// a third of them with two pictures (real PNG files in the backend's storage), and 50 platform
// broadcasts, read by the demo member from a local kelmar-backend started here.
//
//   cold open      push the page until the first page is painted
//   cached reopen  push the page again until its first frame (entries from the cache)
//   next page      from the scroll trigger until the page's cards are laid out; requests sent
//                  and cards built per page
//   scroll         through every entry in 400-pixel steps: the UI work of each step, and the
//                  resident memory before and after
//
//     build/bin/community_bench [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "features/community/pages/community_feed_page.h"
#include "features/community/widgets/community_image.h"
#include "features/community/widgets/community_post_card.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::community;

namespace {

// Posts whose number divides by 3 get two pictures each: 3 to 999 makes 333 posts and 666 storage
// objects. The SQL and the loop that writes the picture files both take their range from this
// constant, so they stay in step.
constexpr int kPosts = 1000;
// Broadcasts are dated 137 minutes apart and posts 7, so about every twentieth entry is a
// broadcast. The oldest broadcast is 6,850 minutes old and the oldest post 7,000, which mixes the
// broadcasts through nearly the whole feed.
constexpr int kBroadcasts = 50;

// Answers in kB as the kernel gives it; main turns the difference of two readings into MB. 0 means
// that the figure could not be read.
long residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// Adds a default limit to the shared helper. The answer is the time spent, and a wait that ran
// into its limit looks like a long one.
template<typename F> double waitMs(F done, int limitMs = 30000) {
    return kelmar::bench::waitMs(done, limitMs);
}

// The hue moves 37 degrees per picture, so 0 to 5 give 0, 37, 74, 111, 148 and 185 and no two
// files are alike. At 4 bytes a pixel each takes about 7 MB once decoded, which makes the image
// cache matter in the scroll.
QByteArray picture(int i) {
    return kelmar::bench::jpegPicture(QSize(1600, 1100), QColor::fromHsv((i * 37) % 360, 160, 220),
                                      QRect(200, 200, 800, 600));
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "community"))
        return 1;

    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;
    // The demo rows make way for the bench's own: Harbourview's posts and broadcasts go.
    const QByteArray grow =
        QStringLiteral(
            "delete from public.community_posts where association_id = "
            "'d0000000-0000-4000-8000-000000000001';"
            "delete from public.platform_broadcast_deliveries where association_id = "
            "'d0000000-0000-4000-8000-000000000001';"
            "insert into public.community_posts (id, association_id, author_user_id, body, "
            "created_at) select ('b0000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, "
            "'d0000000-0000-4000-8000-000000000001', case when g % 2 = 0 then "
            "'d0000000-0000-4000-8000-000000000104'::uuid else "
            "'d0000000-0000-4000-8000-000000000101'::uuid end, 'Bench post ' || g || ': ' || "
            "repeat('a few words of text ', 1 + g % 12), now() - make_interval(mins => 7 * g) "
            "from generate_series(1, %1) g;"
            "insert into storage.objects (id, bucket_id, name, metadata) select "
            "('c0000000-0000-4000-8000-' || lpad((g * 2 + k)::text, 12, '0'))::uuid, "
            "'community-media', 'd0000000-0000-4000-8000-000000000001/"
            "d0000000-0000-4000-8000-000000000104/bench' || g || '-' || k || '.jpg', "
            "'{\"mimetype\":\"image/jpeg\",\"size\":1}' from generate_series(1, %1) g, "
            "generate_series(0, 1) k where g % 3 = 0;"
            "insert into public.community_post_media (post_id, storage_path, mime_type, byte_size, "
            "sort_order) select ('b0000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, "
            "'d0000000-0000-4000-8000-000000000001/d0000000-0000-4000-8000-000000000104/bench' || "
            "g || '-' || k || '.jpg', 'image/jpeg', 1, k from generate_series(1, %1) g, "
            "generate_series(0, 1) k where g % 3 = 0;"
            "insert into public.platform_broadcast_posts (id, body, created_at) select "
            "('e0000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, 'Bench broadcast ' || "
            "g, "
            "now() - make_interval(mins => 137 * g) from generate_series(1, %2) g;"
            "insert into public.platform_broadcast_deliveries (broadcast_id, association_id) "
            "select ('e0000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, "
            "'d0000000-0000-4000-8000-000000000001' from generate_series(1, %2) g;"
            "analyze;")
            .arg(kPosts)
            .arg(kBroadcasts)
            .toUtf8();
    // The rows only name the pictures; their bytes are written to the storage directory below,
    // before the page is opened.
    if (!kelmar::support::execSql(admin, grow.constData()))
        return 1;
    PQfinish(admin);
    // The pictures' bytes, a handful of distinct ones shared out over the objects.
    QList<QByteArray> pictures;
    for (int i = 0; i < 6; ++i)
        pictures << picture(i);
    // Starting at 3 in steps of 3 visits the same posts as the SQL condition g % 3 = 0, and k the
    // same two pictures, so each inserted object gets its file.
    for (int g = 3; g <= kPosts; g += 3)
        for (int k = 0; k < 2; ++k) {
            // The file is named after the object's id, which the SQL builds from g * 2 + k padded
            // to 12 digits. Post 3 gets the endings 000000000006 and 000000000007, post 6 gets 12
            // and 13, so no two objects share a file. A change to either formula has to be made in
            // both.
            QFile f(backend.dataDir() + "/storage/" +
                    QStringLiteral("c0000000-0000-4000-8000-%1")
                        .arg(g * 2 + k, 12, 10, QLatin1Char('0')));
            // Adding k makes the two pictures of one post differ: post 3 takes indexes 3 and 4,
            // post 6 takes 0 and 1.
            if (f.open(QIODevice::WriteOnly))
                f.write(pictures[(g + k) % pictures.size()]);
        }

    // Installs its client as the shared instance, which has to happen before CommunityFeedPage is
    // constructed without one. Standing before the navigator, it is also destroyed after it, and
    // so outlives the pages the navigator still holds.
    kelmar::bench::DemoClient demo(backend);
    BackendClient &client = demo.client();
    RetryHttpClient &http = demo.http();
    demo.signIn(QStringLiteral("member@demo.kelmar.test"));
    int requests = 0;
    // Connected after the sign-in, so that request isn't counted. The signal comes when a reply
    // has finished, so a request still under way isn't in the count yet.
    QObject::connect(http.networkAccessManager(), &QNetworkAccessManager::finished, &app,
                     [&] { ++requests; });

    AppNavigator navigator;
    navigator.resize(1440, 900);
    // An empty page at the bottom of the stack, so that the feed can be popped later.
    navigator.setInitialRoute(new QWidget);
    navigator.show();
    QCoreApplication::processEvents();

    // Taken before the feed exists, so the growth reported at the end includes the page, its
    // entries and the pictures it loaded.
    const long rssStart = residentKb();
    QElapsedTimer timer;
    timer.start();
    auto *page = new CommunityFeedPage;
    navigator.push(page);
    waitMs([&] { return !page->isLoading(); });
    // Paints at once, so the cold time ends with pixels drawn and not with an update still queued.
    page->repaint();
    const double cold = double(timer.nsecsElapsed()) / 1e6;
    std::printf("cold open to the first page painted: %.1f ms (target < 500 ms), %lld entries, "
                "%d requests\n",
                cold, static_cast<long long>(page->posts().size()), requests);

    // Pages from the scroll trigger.
    std::vector<double> pageTimes, frames;
    std::vector<int> pageRequests, pageCards;
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    // Loads the feed to its end, which the sections below rely on when they pick entries by index,
    // such as 200 and 300 to 314.
    while (page->hasMore()) {
        const int before = requests;
        QElapsedTimer t;
        t.start();
        bar->setValue(bar->maximum());
        // Called directly because setValue() emits no valueChanged when the bar already stands at
        // its maximum, and the page would then not be asked to load.
        page->_onScroll();
        waitMs([&] { return !page->isLoadingMore(); });
        // Lets queued layout work run before the painting, so that both count towards the page's
        // time.
        QCoreApplication::processEvents();
        page->repaint();
        pageTimes.push_back(double(t.nsecsElapsed()) / 1e6);
        // Counts the replies that finished during this page, whatever they were for, including
        // those to requests sent earlier.
        pageRequests.push_back(requests - before);
        pageCards.push_back(page->lastBuiltCards());
    }
    {
        // The service alone, for the share of the backend in a page.
        CommunityService service(&client);
        // Continues after the entry at index 200, deep in the feed. No cards are built here, so
        // the gap between this time and the page times above is mostly the work of the UI.
        std::optional<TimelineCursor> cursor = TimelineCursor::after(page->posts()[200]);
        QElapsedTimer t;
        t.start();
        const CommunityPage alone = QCoro::waitFor(service.loadTimeline(cursor));
        std::printf("a page from the service alone: %.1f ms (%lld entries); pages 1-3: %.0f %.0f "
                    "%.0f ms, last: %.0f ms\n",
                    double(t.nsecsElapsed()) / 1e6, static_cast<long long>(alone.posts.size()),
                    pageTimes[0], pageTimes[1], pageTimes[2], pageTimes.back());
    }
    {
        // Building one page's cards, shown at the timeline's width, without the backend.
        auto shared = std::make_shared<CommunityService>(&client);
        // Owns the layout and the cards, and takes them with it at the end of the block.
        QWidget box;
        auto *layout = new QVBoxLayout(&box);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 15; ++i)
            layout->addWidget(new CommunityPostCard(page->posts()[300 + i], shared, {}));
        const double built = double(t.nsecsElapsed()) / 1e6;
        // The width is fixed before showing, so the cards are laid out once for 560 pixels, and
        // the height leaves room for a long column.
        box.resize(560, 8000);
        box.show();
        QCoreApplication::processEvents();
        // The clock isn't restarted after building, so the second figure contains the first.
        std::printf("15 cards: built in %.1f ms, shown and laid out after %.1f ms\n", built,
                    double(t.nsecsElapsed()) / 1e6);
    }
    // The smallest and largest values are dereferenced directly, so at least one further page must
    // have been loaded above.
    std::printf("next pages: %zu, median %.1f ms, worst %.1f ms (target < 300 ms); requests per "
                "page %d to %d; cards built per page at most %d\n",
                pageTimes.size(), kelmar::support::median(pageTimes),
                *std::max_element(pageTimes.begin(), pageTimes.end()),
                *std::min_element(pageRequests.begin(), pageRequests.end()),
                *std::max_element(pageRequests.begin(), pageRequests.end()),
                *std::max_element(pageCards.begin(), pageCards.end()));

    // Through everything from the top, in steps, with the pictures loading on the way.
    bar->setValue(0);
    // Work set off by the jump to the top is done here, so it doesn't burden the first measured
    // frame.
    QCoreApplication::processEvents();
    // The maximum is read again at each step, because the content's height may change while events
    // are handled. A maximum of 10,000 gives 26 frames, both ends included.
    for (int y = 0; y <= bar->maximum(); y += 400) {
        QElapsedTimer t;
        t.start();
        bar->setValue(y);
        page->repaint();
        // Covers moving the bar and painting. Work done by the event loop in the wait below is not
        // part of a frame's time.
        frames.push_back(double(t.nsecsElapsed()) / 1e6);
        // The condition is never true, so the event loop runs for the full 4 ms.
        waitMs([] { return false; }, 4); // answers arrive between frames
    }
    const long rssEnd = residentKb();
    // The difference in kB is cut to whole MB, so 153,600 kB prints as +150; the sign is printed
    // because memory may also shrink.
    std::printf("scroll through %lld entries: %zu frames, median %.1f ms, worst %.1f ms, %zu over "
                "16 ms; resident memory %+ld MB (target < 200 MB), image cache %lld MB\n",
                static_cast<long long>(page->posts().size()), frames.size(),
                kelmar::support::median(frames), *std::max_element(frames.begin(), frames.end()),
                static_cast<size_t>(
                    std::count_if(frames.begin(), frames.end(), [](double f) { return f > 16.0; })),
                (rssEnd - rssStart) / 1024,
                static_cast<long long>(CommunityImage::cachedBytes() / (1024 * 1024)));

    navigator.pop();
    QCoreApplication::processEvents();
    timer.restart();
    auto *again = new CommunityFeedPage;
    navigator.push(again);
    // Painted with no wait after the push, so the entries counted below were there without an
    // answer from the backend.
    again->repaint();
    std::printf("cards holding widgets after the scroll: %d\n", page->builtCardCount());
    std::printf("cached reopen to its first frame: %.1f ms, %lld entries shown at once\n",
                double(timer.nsecsElapsed()) / 1e6, static_cast<long long>(again->posts().size()));
    // The targets are only printed beside the figures: a missed one doesn't change the exit
    // status, which is 1 only when the setup fails.
    return 0;
}

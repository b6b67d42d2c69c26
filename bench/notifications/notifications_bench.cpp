// The member of the demo association with 1,000 notices, in process and offscreen at
// 1440 x 900 against a local kelmar-backend with the demo seed (started here on a temporary data
// folder):
//   - from pushing the notifications page to its first page painted, cold (a fresh state) and
//     from the held state (target: under 150 ms cold, the held list on the first frame);
//   - each next page, from the scroll that asks for it to the page painted (under 100 ms);
//   - an announcement inserted through the backend until the member's dashboard card has
//     repainted it, the card's 500 ms debounce included (p99 under 650 ms).
//
//     build/bin/notifications_bench [--backend PATH] [--runs N]
#include "bench_session.h"
#include "support/demo/demo_backend.h"

#include "core/backend/backend_client.h"
#include "core/backend/realtime_channel.h"
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/messaging/notifications/notifications_state.h"
#include "features/messaging/pages/messaging_pages.h"
#include "features/messaging/widgets/latest_announcements.h"
#include "load_average.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>

using namespace kelmar;
using namespace kelmar::core;

namespace {

// Goes through nanoseconds because elapsed() counts whole milliseconds; 1,500,000 ns comes out as
// 1.5 ms.
double ms(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Takes its values by copy, so sorting leaves the caller's run order alone. The index is p times
// the count, cut to a whole number and held to the last element: 20 values at 0.99 give 19.8, so
// index 19, the slowest run. An empty list gives 0.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(p * values.size()))];
}

// Looked up at each call and not kept, because main calls startRoot() at the head of each cold run
// and the waits have to see the state of the current root.
messaging::NotificationsController &center() {
    return ProviderScope::root().read(messaging::notificationsProvider);
}

} // namespace

// Exits with 0 when every target is met, 2 when one is missed, and 1 when the setup or one of the
// page waits fails.
int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    // Both platform variables have to be set before QApplication is constructed, since that is
    // when Qt picks and loads its platform plugin. A platform the caller has already chosen is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QPA_OFFSCREEN_SCREEN", "1920x1080");
    // Line buffering lets each result line out as it is printed, even when stdout is a pipe or a
    // file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 20);

    support::DemoBackend backend;
    if (!backend.start(support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY), "notifications"))
        return 1;
    // Seeding and the timed announcement inserts run as plain SQL on this connection, apart from
    // the client being measured. It stays open until both are done.
    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;
    const char *member = "d0000000-0000-4000-8000-000000000104";
    // Clearing the member's notices first makes the count 1,000 whatever the seed held. Notice g
    // is dated g minutes back, so no two share a time and the newest is Notice 1. The analyze
    // refreshes the planner's statistics after the bulk change.
    const QByteArray grow =
        QStringLiteral("delete from public.notifications where user_id = '%1';"
                       "insert into public.notifications (user_id, association_id, type, title, "
                       "message, created_at) select '%1', "
                       "'d0000000-0000-4000-8000-000000000001', 'meeting_scheduled', "
                       "'Notice ' || g, 'The message of notice ' || g, now() - "
                       "make_interval(mins => g) from generate_series(1, 1000) g;"
                       "analyze public.notifications;")
            .arg(QLatin1String(member))
            .toUtf8();
    if (!support::execSql(admin, grow.constData()))
        return 1;

    kelmar::bench::DemoClient demo(backend);
    BackendClient &client = demo.client();
    demo.signIn(QStringLiteral("member@demo.kelmar.test"));
    AppNavigator navigator;
    navigator.resize(1440, 900);
    navigator.show();
    // An empty page at the bottom of the stack gives each pop below something plain to return to.
    navigator.setInitialRoute(new QWidget);
    QApplication::processEvents();

    std::vector<double> cold, held, pages;
    bool heldOnFirstFrame = true;
    for (int run = 0; run < runs; ++run) {
        // A new root scope discards the notices held from the run before; without it only the
        // first run would be cold.
        ProviderScope::startRoot();
        QElapsedTimer t;
        t.start();
        auto *page = new messaging::NotificationsPage;
        auto pushed = navigator.push(page);
        if (!QTest::qWaitFor([&] { return center().state().items.size() == 20; }, 10000)) {
            std::fprintf(stderr, "the first page did not arrive\n");
            return 1;
        }
        // repaint() paints at once instead of queueing an update, so the time taken on the next
        // line includes the painting.
        page->repaint();
        cold.push_back(ms(t));

        // Each further page, from the scroll that asks for it to the page painted.
        QScrollBar *bar = page->pullToRefresh()->scrollArea()->verticalScrollBar();
        // n is the total expected after the scroll, not an offset: 40, 60, 80 and 100, four
        // further pages of 20. The run thus ends with 100 notices held, which the held check below
        // counts on.
        for (int n = 40; n <= 100; n += 20) {
            // The list laid out with its new rows, the view short of its end (not measured).
            QTest::qWait(30);
            // The bar must have room to move: setting a scroll bar to the value it already has
            // emits no valueChanged, so a jump made before the new rows are laid out would go
            // unnoticed.
            if (!QTest::qWaitFor([&] { return bar->maximum() > bar->value() + 200; }, 2000)) {
                std::fprintf(stderr, "the list did not grow past the view\n");
                return 1;
            }
            QElapsedTimer p;
            p.start();
            bar->setValue(bar->maximum());
            if (!QTest::qWaitFor([&] { return center().state().items.size() == n; }, 10000)) {
                std::fprintf(stderr, "page %d did not arrive\n", n / 20);
                return 1;
            }
            page->repaint();
            pages.push_back(ms(p));
        }
        navigator.pop();
        QApplication::processEvents();

        // No startRoot() comes before this push, so the page opens on the 100 notices just loaded.
        // No events are processed between the push and the repaint either, so the rows counted are
        // those the page had for its first frame.
        QElapsedTimer h;
        h.start();
        auto *again = new messaging::NotificationsPage;
        auto pushedAgain = navigator.push(again);
        again->repaint();
        held.push_back(ms(h));
        // One run with fewer than 100 rows turns this false for the whole benchmark.
        heldOnFirstFrame =
            heldOnFirstFrame && again->findChildren<QWidget *>("notificationRow").size() >= 100;
        navigator.pop();
        QApplication::processEvents();
        Q_UNUSED(pushed);
        Q_UNUSED(pushedAgain);
    }

    std::vector<double> card;
    messaging::LatestAnnouncements shown(5, [] {});
    shown.resize(480, 520);
    shown.show();
    // The subscription has to stand before the first insert, as the card learns of new
    // announcements over that channel.
    if (!QTest::qWaitFor(
            [&] {
                return !shown.isLoading() && shown.channel() && shown.channel()->isSubscribed();
            },
            10000)) {
        std::fprintf(stderr, "the card did not load and subscribe\n");
        return 1;
    }
    QTest::qWait(300);
    for (int run = 0; run < runs; ++run) {
        // A marker of its own for each run, such as bench-3, keeps the row of an earlier run from
        // ending the wait.
        const QString marker = QStringLiteral("bench-%1").arg(run);
        const QByteArray insert =
            QStringLiteral("insert into public.announcements (association_id, action, "
                           "entity_id, description) values "
                           "('d0000000-0000-4000-8000-000000000001', 'create', '%1', '%1')")
                .arg(marker)
                .toUtf8();
        // Started ahead of the insert, so the time of the SQL statement counts too.
        QElapsedTimer t;
        t.start();
        if (!support::execSql(admin, insert.constData()))
            return 1;
        const bool arrived = QTest::qWaitFor(
            [&] {
                return !shown.announcements().isEmpty() &&
                       shown.announcements().first().value("description").toString() == marker;
            },
            5000);
        shown.repaint();
        // A card that never showed the marker is entered as 5000 ms rather than dropped. With 20
        // runs, a single such entry becomes the p99 and misses the target.
        card.push_back(arrived ? ms(t) : 5000.0);
        QTest::qWait(600); // past the debounce, so that each insert starts its own
    }
    PQfinish(admin);

    const double coldMedian = support::median(cold);
    const double heldMedian = support::median(held);
    const double pageMedian = support::median(pages);
    const double cardP99 = percentile(card, 0.99);
    std::printf("notifications page, 1,000 notices, %d runs\n", runs);
    std::printf("  cold to first page painted: median %.1f ms, max %.1f ms\n", coldMedian,
                *std::max_element(cold.begin(), cold.end()));
    std::printf("  held state to first frame: median %.1f ms (rows on the first frame: %s)\n",
                heldMedian, heldOnFirstFrame ? "yes" : "no");
    std::printf("  next page, scroll to painted: median %.1f ms, max %.1f ms\n", pageMedian,
                *std::max_element(pages.begin(), pages.end()));
    std::printf("  announcement insert to card repainted: median %.1f ms, p99 %.1f ms\n",
                support::median(card), cardP99);
    // The cold and next-page figures are judged by their medians, so one slow run does not fail
    // them, while the card is judged by its p99.
    const bool met = coldMedian < 150 && heldOnFirstFrame && pageMedian < 100 && cardP99 < 650;
    std::printf("targets (cold < 150 ms, held on the first frame, page < 100 ms, card p99 < 650 "
                "ms): %s\n",
                met ? "met" : "NOT met");
    // Signing out comes while the backend is still running and the client is still the registered
    // instance.
    QCoro::waitFor(client.auth().signOut());
    BackendClient::setInstance(nullptr);
    backend.stop();
    return met ? 0 : 2;
}

// The support desk over 5,000 tickets in 200 associations (300 of them the demo association's)
// and 50,000 messages, one in ten unread by staff: the staff queue opened until its list is
// drawn; the staff unread count; a search keystroke until the queue is drawn again (the UI work
// alone, the list being loaded); member@'s support center with its 300 tickets until drawn.
// Targets: 150 ms, 30 ms, 16 ms, 150 ms (medians).
//
//     build/bin/support_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "features/support/pages/super_admin_support_tickets_page.h"
#include "features/support/pages/support_center_page.h"
#include "features/support/providers/support_providers.h"
#include "features/support/services/support_service.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>

#include <libpq-fe.h>

#include <cstdio>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;
using kelmar::support::SuperAdminSupportTicketsPage;
using kelmar::support::SupportCenterPage;

namespace {

// Ticket g = 1 carries the newest last_message_at and each later one is a second older, so the
// demo association's 300 are the most recent of those added here. The others spread over the 199
// new associations by 1 + g % 199: g = 398 goes to number 1. Multiples of 10 become "Receipt
// problem", 500 in all, and since they are also multiples of 5 they all get waiting_for_support.
// Of a ticket's ten messages, m = 1 alone stays unread; m is odd there, so its sender is a member.
// The closing analyze refreshes the planner's statistics, which bulk inserts leave stale.
const char *kGrow = R"(
insert into public.associations (id, name, type, slug)
select ('b0000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, 'Bench association ' || g,
       'Community Association', 'bench-association-' || g
from generate_series(1, 199) g on conflict do nothing;
insert into public.support_tickets (ticket_number, association_id, requester_name,
  requester_email, requester_role, subject, category, priority, status, last_message_at)
select 'TCK-' || (800000 + g), case when g <= 300 then 'd0000000-0000-4000-8000-000000000001'::uuid
         else ('b0000000-0000-4000-8000-' || lpad((1 + g % 199)::text, 12, '0'))::uuid end,
       'Requester ' || g, 'requester' || g || '@example.org', 'member',
       case when g % 10 = 0 then 'Receipt problem ' else 'Question ' end || g, 'account',
       (array['low', 'normal', 'high', 'critical'])[1 + g % 4],
       (array['waiting_for_support', 'waiting_for_customer', 'assigned', 'resolved', 'closed'])[1 + g % 5],
       now() - make_interval(secs => g)
from generate_series(1, 5000) g;
insert into public.support_ticket_messages (ticket_id, association_id, sender_name, sender_role,
  message, read_at)
select t.id, t.association_id, 'Sender', case when m % 2 = 0 then 'super_admin' else 'member' end,
       'Message ' || m, case when m % 10 = 1 then null else now() end
from public.support_tickets t, generate_series(1, 10) m
where t.ticket_number like 'TCK-8%';
analyze public.support_tickets; analyze public.support_ticket_messages;
)";

int queueRows(const QWidget *page) {
    int n = 0;
    // The search goes through all descendants by object name, so renaming the rows would leave the
    // count at 0 and the wait in main() unfulfilled. isVisibleTo(page) leaves out rows hidden
    // within the page, without depending on whether the page itself is on screen.
    for (const QWidget *w : page->findChildren<QWidget *>(QStringLiteral("supportQueueRow")))
        n += w->isVisibleTo(page) ? 1 : 0;
    return n;
}

} // namespace

// The data is loaded before anyone signs in; then the staff timings and the member's run one after
// the other on the same navigator and provider scope.
int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    // Has to come before QApplication, which picks its platform plugin when constructed. A
    // platform set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 10);

    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "support"))
        return 1;
    PGconn *admin = backend.superuserConnection();
    if (!admin || !kelmar::support::execSql(admin, kGrow))
        return 1;
    PQfinish(admin);

    kelmar::bench::DemoClient demo(backend);
    demo.signIn(QStringLiteral("staff@demo.kelmar.test"));
    ProviderScope &scope = ProviderScope::root();

    AppNavigator navigator;
    navigator.resize(1440, 900);
    navigator.show();
    // A blank bottom route, so that popping a measured page returns to something that costs next
    // to nothing to draw.
    navigator.setInitialRoute(new QWidget);
    std::vector<double> opens, counts, keystrokes;
    // One round more than asked for: round 0 warms up and is not recorded, so runs = 10 gives 11
    // rounds and 10 samples.
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto *page = new SuperAdminSupportTicketsPage;
        navigator.push(page);
        // Loaded data is not enough, as the rows must exist too; otherwise the time could stop at
        // a page still without its list.
        kelmar::bench::spinUntil([&] {
            return scope.read(support::superAdminSupportTicketsProvider).hasValue() &&
                   queueRows(page) > 0;
        });
        // repaint() draws before it returns, whereas update() would leave the painting to a later
        // event, outside the measured time.
        page->repaint();
        const double open = double(timer.nsecsElapsed()) / 1e6;

        // Built before the timer restarts, so the figure covers the call alone. waitFor() runs the
        // event loop until the coroutine ends.
        support::SupportService service(demo.client());
        timer.restart();
        QCoro::waitFor(service.fetchSuperAdminUnreadCount());
        const double count = double(timer.nsecsElapsed()) / 1e6;

        // No event loop runs between these calls, so work that the page put off to a timer or a
        // posted event would not be counted.
        timer.restart();
        page->setSearchQuery(QStringLiteral("receipt problem 1"));
        page->repaint();
        const double keystroke = double(timer.nsecsElapsed()) / 1e6;
        navigator.pop();
        // main() never enters exec(), so objects given to deleteLater() are destroyed explicitly
        // here, between the timed sections, and do not burden the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (run > 0) {
            opens.push_back(open);
            counts.push_back(count);
            keystrokes.push_back(keystroke);
        }
    }
    std::printf("staff queue, 5,000 tickets (120 read), opened until drawn: median %.1f ms "
                "(target < 150 ms)\n",
                kelmar::support::median(opens));
    std::printf("staff unread count over 50,000 messages: median %.1f ms (target < 30 ms)\n",
                kelmar::support::median(counts));
    std::printf("search keystroke to the redrawn queue: median %.1f ms (target < 16 ms)\n",
                kelmar::support::median(keystrokes));

    demo.signIn(QStringLiteral("member@demo.kelmar.test"));
    std::vector<double> centers;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        auto *page = new SupportCenterPage;
        navigator.push(page);
        // Here one row of any visibility is enough, unlike the staff queue's check.
        kelmar::bench::spinUntil([&] {
            return scope.read(support::clientSupportTicketsProvider).hasValue() &&
                   !page->findChildren<QWidget *>(QStringLiteral("supportTicketRow")).isEmpty();
        });
        page->repaint();
        const double center = double(timer.nsecsElapsed()) / 1e6;
        navigator.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (run > 0)
            centers.push_back(center);
    }
    std::printf("support center, 300 tickets (80 read), opened until drawn: median %.1f ms "
                "(target < 150 ms)\n",
                kelmar::support::median(centers));
    // The targets are printed for the reader and do not affect the exit code; 1 is returned when
    // the backend or its data could not be set up.
    return 0;
}

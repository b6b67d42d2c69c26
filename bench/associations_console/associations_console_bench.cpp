// The associations centre for staff@ of the demo seed over a large platform, added here to a
// local kelmar-backend on a temporary data folder: 1,000 associations, 50 users each (50,000),
// 20,000 meetings, 100,000 approved member payments, offline income, expenses and activity.
// Targets (medians): push to the first drawn cards under 1 s; a search keystroke to the redrawn
// list under 16 ms; selecting an association to its drawn details (the full load again) under
// 1 s.
//
//     build/bin/associations_console_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "features/super_admin/associations/super_admin_associations_management_page.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::super_admin;

namespace {

// Finds by object name, but takes the first match that is visible, so a hidden widget with the
// same name is not taken for the one on screen. It returns null until such a widget appears, which
// lets the waits in main use the call itself as their condition.
template<class W> W *shown(AppNavigator &nav, const QString &name) {
    for (W *w : nav.findChildren<W *>(name))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Needs at least one value, because the result of max_element is dereferenced for the worst time.
// The target is only printed here; main compares the medians itself.
void report(const char *what, const std::vector<double> &values, double target) {
    std::printf("%s: median %.1f ms, worst %.1f ms (target < %.0f ms)\n", what,
                kelmar::support::median(values), *std::max_element(values.begin(), values.end()),
                target);
}

// Bulk rows written with the triggers off (the superuser's replica role): what is measured is
// reading them, not how they were made.
const char *kPlatform =
    "set session_replication_role = replica;"
    "insert into public.associations (id, name, type, slug, state, country, currency, status, "
    "platform_status, created_at) select md5('bench-a' || g)::uuid, 'Bench Association ' || g, "
    "'Community Group', 'bench-association-' || g, 'State ' || (g % 50), 'Country ' || (g % 40), "
    "case when g % 3 = 0 then 'EUR' else 'USD' end, 'active', 'active', now() - "
    "make_interval(hours "
    "=> g) from generate_series(1, 1000) g;"
    "insert into public.users (id, association_id, first_name, last_name, email, role_slug, "
    "is_active, status, created_at) select md5('bench-u' || a || '-' || u)::uuid, "
    "md5('bench-a' || a)::uuid, 'First' || u, 'Last' || a, 'bench' || a || '-' || u || "
    "'@bench.kelmar.test', case when u = 1 then 'assoc_admin' else 'member' end, u % 7 <> 0, "
    "'active', now() - make_interval(days => u) from generate_series(1, 1000) a, "
    "generate_series(1, 50) u;"
    "insert into public.meetings (association_id, title, status, created_at) select "
    "md5('bench-a' || a)::uuid, 'Meeting ' || m, 'completed', now() - make_interval(days => m) "
    "from generate_series(1, 1000) a, generate_series(1, 20) m;"
    "insert into public.member_payments (association_id, member_id, payment_number, "
    "payment_method, status, gross_amount, platform_fee, net_amount_to_association, currency, "
    "submitted_at, approved_at) select md5('bench-a' || a)::uuid, md5('bench-u' || a || '-' || "
    "(1 + p % 50))::uuid, 'B-' || a || '-' || p, 'card', 'approved', 20 + p % 30, 0.5, case when "
    "p % 4 = 0 then 0 else 19 + p % 30 end, 'USD', now() - make_interval(days => p), now() - "
    "make_interval(days => p) from generate_series(1, 1000) a, generate_series(1, 100) p;"
    "insert into public.offline_payments (association_id, title, amount, currency, status, "
    "created_at) select md5('bench-a' || a)::uuid, 'Income', 10 * k, 'USD', 'approved', now() "
    "from generate_series(1, 1000) a, generate_series(1, 5) k;"
    "insert into public.expenses (association_id, title, amount, currency, status, created_at) "
    "select md5('bench-a' || a)::uuid, 'Expense', 7 * k, 'USD', 'approved', now() from "
    "generate_series(1, 1000) a, generate_series(1, 5) k;"
    "insert into public.activity_logs (association_id, user_name, icon_type, action, entity_type, "
    "description, "
    "created_at) select md5('bench-a' || a)::uuid, 'Bench', 'meeting', 'meeting_created', "
    "'meeting', 'Bench', now() - "
    "make_interval(hours => a + k) from generate_series(1, 1000) a, generate_series(1, 3) k;"
    "set session_replication_role = origin;"
    "analyze;";

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    // Set before QApplication is constructed, since Qt picks its platform plugin there. A platform
    // already named in the environment is kept, so the bench can still be watched on a real
    // screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 5);

    kelmar::support::DemoBackend backend;
    // Exit code 1 stands for a set-up that failed, here or in the bulk insert; a missed target
    // ends with 2.
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "associations-console"))
        return 1;
    PGconn *admin = backend.superuserConnection();
    // Changing session_replication_role needs the superuser. The ids are md5 values of names such
    // as 'bench-a7', so the later inserts work out an association's or user's id again without a
    // lookup. Payment p goes to user 1 + p % 50: p = 50 and p = 100 both give user 1, so 100
    // payments make two for each of the 50 users.
    if (!admin || !kelmar::support::execSql(admin, kPlatform))
        return 1;
    PQfinish(admin);

    kelmar::bench::DemoClient demo(backend);
    // The sign-in and the root provider scope come before the first page, because the page's
    // constructor is handed neither a client nor a scope.
    demo.signIn(QStringLiteral("staff@demo.kelmar.test"));
    ProviderScope::startRoot();
    AppNavigator navigator;
    navigator.resize(1440, 900);
    navigator.show();
    // An empty widget is the bottom route, so the page under test can be pushed and popped again.
    // The events of showing the window are then processed before a timer runs.
    navigator.setInitialRoute(new QWidget);
    QCoreApplication::processEvents();

    std::vector<double> centre;
    // One run more than asked for: with 5 runs the page opens six times and five times are kept,
    // as run 0 only warms things up.
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer timer;
        // Started before the page is constructed, so building its widgets counts towards the
        // result.
        timer.start();
        navigator.push(new SuperAdminAssociationsManagementPage);
        kelmar::bench::spinUntil([&] { return shown<QWidget>(navigator, "associationCard"); });
        // repaint() draws at once instead of posting a paint event, which puts the drawing inside
        // the measured time.
        navigator.repaint();
        if (run > 0)
            centre.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Outside the measured time: the load goes on until the action panel shows, so the page is
        // not popped halfway through it.
        kelmar::bench::spinUntil([&] { return shown<QWidget>(navigator, "actionPanel"); });
        navigator.pop();
        // Carries out pending deleteLater() calls now. Widgets waiting for deletion would
        // otherwise still be around when the next run starts looking for its cards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProviderScope::root().flush();
    }
    report("centre from push to its first cards", centre, 1000);

    auto *page = new SuperAdminAssociationsManagementPage;
    navigator.push(page);
    // The page is loaded up to its action panel first, so that this work does not fall into the
    // keystroke times.
    kelmar::bench::spinUntil([&] { return shown<QWidget>(navigator, "actionPanel"); });
    auto *search = shown<QLineEdit>(navigator, "associationSearch");
    std::vector<double> keys;
    const QString typed = QStringLiteral("bench association 12");
    // The text has 20 characters, so four passes give 80 samples. The query runs from a single
    // letter to the full text, which 11 of the seeded names contain when case is ignored: 12 and
    // 120 to 129.
    for (int run = 0; run < 4; ++run) {
        search->clear();
        // The query is also emptied on the centre itself, so a pass starts from the unfiltered
        // list without relying on the field's own signal.
        page->center()->setQuery(QString());
        for (const QChar c : typed) {
            QElapsedTimer timer;
            timer.start();
            // The key code is 0 because QLineEdit inserts the event's text, not its key.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            // sendEvent returns only after the field has handled the key, so slots connected
            // directly to it run inside the measured time.
            QCoreApplication::sendEvent(search, &press);
            keys.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }
    report("search keystroke to the redrawn list", keys, 16);

    // Each association's details: the full load again, then its four reads.
    search->clear();
    page->center()->setQuery(QString());
    QStringList ids;
    // The ids come from the cards on screen, so the associations selected below are ones the list
    // really holds.
    for (QWidget *card : navigator.findChildren<QWidget *>(QStringLiteral("associationCard")))
        if (card->isVisible())
            ids << card->property("associationId").toString();
    std::vector<double> details;
    // Card 0 is skipped and the bound is one less than the number of cards, so run + 1 stays a
    // valid index. With 4 cards and 5 runs, the cards 1, 2 and 3 are selected.
    for (int run = 0; run < std::min<int>(runs, ids.size() - 1); ++run) {
        const QString id = ids.value(run + 1);
        QElapsedTimer timer;
        timer.start();
        page->center()->select(id);
        // The id is compared because the panel of the association selected before may still be
        // visible; without that check the wait could end at once on the old details.
        kelmar::bench::spinUntil([&] {
            QWidget *panel = shown<QWidget>(navigator, "detailsPanel");
            return panel && panel->property("associationId").toString() == id &&
                   shown<QWidget>(navigator, "actionPanel");
        });
        navigator.repaint();
        details.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    report("one association's details", details, 1000);
    std::printf("peak memory %.0f MB\n", kelmar::bench::peakMegabytes());
    navigator.pop();
    // The popped page is deleted before the root scope is reset and the client instance is
    // cleared, so its destructors run while both still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ProviderScope::resetRoot();
    BackendClient::setInstance(nullptr);
    return kelmar::support::median(centre) < 1000 && kelmar::support::median(keys) < 16 &&
                   kelmar::support::median(details) < 1000
               ? 0
               : 2;
}

// The member directory over 10,000 members of the demo association, read from a local
// kelmar-backend started here: the page opened until its first page is painted, and a search
// from the end of its debounce until the result is painted. The CSV import's parsing and row
// rules over 10,000 rows with the address checks answered at once, and the full validation of
// 1,000 rows against the backend's check procedures. Medians; targets 300 ms, 150 ms, 500 ms and
// 5 s.
//
//     build/bin/member_directory_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "features/members/pages/member_directory_pages.h"
#include "features/members/services/member_csv_import.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::members;

namespace {

constexpr int kMembers = 10000;
constexpr int kCsvRows = 10000;
constexpr int kBackendRows = 1000;

class InstantChecks final : public MemberEmailChecks {
public:
    QCoro::Task<bool> isRegistered(QString) override { co_return false; }
    QCoro::Task<bool> hasPendingRequest(QString) override { co_return false; }
};

QString csv(int rows, const QString &tag) {
    QString text = QStringLiteral("first_name,last_name,email,phone\n");
    for (int i = 0; i < rows; ++i)
        text += QStringLiteral("First%1,\"Last, %1\",person%1.%2@bench.kelmar.test,+1 555 %1\n")
                    .arg(i)
                    .arg(tag);
    return text;
}

template<class Predicate> void spinUntil(Predicate done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 10);

    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "member-directory"))
        return 1;
    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;
    // Member rows of the demo association; they skip the sign-up triggers and keys, which the
    // reads do not need.
    const QByteArray grow =
        QStringLiteral(
            "set session_replication_role = replica;"
            "insert into public.users (id, association_id, email, first_name, last_name, "
            "role_slug, is_active, created_at) select gen_random_uuid(), "
            "'d0000000-0000-4000-8000-000000000001', 'bench' || g || '@bench.kelmar.test', "
            "'Bench' || g, 'Member' || (g % 97), case when g % 10 = 0 then 'secretary' else "
            "'member' end, g % 9 <> 0, now() - make_interval(mins => g) "
            "from generate_series(1, %1) g;"
            "set session_replication_role = origin; analyze public.users;")
            .arg(kMembers)
            .toUtf8();
    if (!kelmar::support::execSql(admin, grow.constData()))
        return 1;
    PQfinish(admin);

    kelmar::bench::DemoClient demo(backend);
    demo.signIn(QStringLiteral("admin@demo.kelmar.test"));

    AppNavigator navigator;
    navigator.resize(1440, 900);
    navigator.show();
    navigator.setInitialRoute(new QWidget);
    std::vector<double> opens, searches;
    for (int run = 0; run <= runs; ++run) {
        MembersIndexPage::clearCache();
        QElapsedTimer timer;
        timer.start();
        auto *page = new MembersIndexPage;
        navigator.push(page);
        spinUntil([page] { return !page->isLoading(); });
        page->repaint();
        if (run > 0) // the first run warms the connection and the server's caches
            opens.push_back(double(timer.nsecsElapsed()) / 1e6);

        // From the debounce's end (the load starts) until the result is painted.
        auto *search = page->findChild<QLineEdit *>(QStringLiteral("membersSearch"));
        search->setText(QStringLiteral("bench%1").arg(17 + run));
        spinUntil([page] { return page->isLoading(); });
        timer.restart();
        spinUntil([page] { return !page->isLoading(); });
        page->repaint();
        if (run > 0)
            searches.push_back(double(timer.nsecsElapsed()) / 1e6);
        navigator.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double open = kelmar::support::median(opens);
    const double search = kelmar::support::median(searches);
    std::printf("directory of %d members opened to its first page painted, %d runs: median "
                "%.1f ms, worst %.1f ms (target < 300 ms)\n",
                kMembers, runs, open, *std::max_element(opens.begin(), opens.end()));
    std::printf("directory search queried and repainted: median %.1f ms, worst %.1f ms "
                "(target < 150 ms)\n",
                search, *std::max_element(searches.begin(), searches.end()));

    InstantChecks instant;
    std::vector<double> parses;
    const QString big = csv(kCsvRows, QStringLiteral("x"));
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const MemberCsvValidation v = QCoro::waitFor(MemberCsvImport::validate(big, instant));
        parses.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (v.validRows.size() != kCsvRows)
            std::fprintf(stderr, "unexpected: %lld valid rows\n",
                         static_cast<long long>(v.validRows.size()));
    }
    const double parse = kelmar::support::median(parses);
    std::printf("CSV of %d rows parsed and checked with the address checks answered at once: "
                "median %.1f ms (target < 500 ms)\n",
                kCsvRows, parse);

    BackendMemberEmailChecks checks(QStringLiteral("d0000000-0000-4000-8000-000000000001"));
    // The backend allows an officer one whole import of address checks, then 100 addresses a
    // minute, so the validation is timed once: a second run straight after would only measure
    // its refusal.
    QElapsedTimer validationTimer;
    validationTimer.start();
    QCoro::waitFor(MemberCsvImport::validate(csv(kBackendRows, QStringLiteral("r0")), checks));
    const double validation = double(validationTimer.nsecsElapsed()) / 1e6;
    std::printf("CSV of %d rows validated against the local backend (its addresses checked in one "
                "call), one run: %.0f ms (target < 5000 ms)\n",
                kBackendRows, validation);
    BackendClient::setInstance(nullptr);
    return open < 300 && search < 150 && parse < 500 && validation < 5000 ? 0 : 2;
}

// Voting on a local kelmar-backend with the demo seed (started here on a temporary data folder):
//   - tallying 10,000 ballots over 12 options with sync_vote_results, called by the demo
//     secretary through the app's client (target under 200 ms), and the hydration's counts of
//     those ballots in the client (target under 30 ms);
//   - fetchDashboard for the secretary over 120 votes of 300 members with 100 ballots each
//     (target under 1 s);
//   - the status job over 10,000 votes none of which is due: its list query (target under
//     10 ms); and a pass that opens 100 due votes of 300 eligible members each, with their
//     audit, activity and notices (target under 3 s);
//   - a ballot through submitVote, the secretary on a vote of 100 ballots (target under 50 ms);
//   - the secretary's hub over 120 votes: a search keystroke to the re-laid queue (target
//     under 16 ms); KELMAR_BENCH_TRACE=1 prints each keystroke.
//
//     build/bin/voting_bench [--runs N] [--backend PATH]
#include "core/backend/backend_client.h"
#include "core/backend/memory_secret_store.h"
#include "core/providers/provider_scope.h"
#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "features/voting/pages/voting_hub_page.h"
#include "features/voting/providers/voting_provider.h"
#include "features/voting/services/voting_service.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::voting;

namespace {

// Runs its measurements one after another on one seeded backend, along three routes: the app's
// client and service signed in as the secretary, plain SQL on a superuser connection, and a real
// hub page whose events are pumped by hand. Each section gathers its samples in a vector, prints
// them through report and folds the median into `ok`, which decides the exit code. Order matters:
// seeding comes before everything, sign-in before the client calls, and the job passes and
// submissions, which add votes and ballots, only after the tally and the dashboard have been
// timed.
const char *kAssociation = "d0000000-0000-4000-8000-000000000001";

// Reads nanoseconds because elapsed() gives whole milliseconds, too coarse for the targets of 10
// and 16 ms.
double msSince(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Milliseconds of one statement on `conn`; -1 on failure (printed).
double timed(PGconn *conn, const QByteArray &sql) {
    QElapsedTimer t;
    t.start();
    // PQexec blocks until the whole result has arrived, so the time includes the transfer of the
    // rows but no HTTP.
    PGresult *r = PQexec(conn, sql.constData());
    const double ms = msSince(t);
    // A select reports tuples and a statement without rows reports a completed command; both are
    // successes.
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK || PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok)
        std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
    // The error text belongs to the result, so it is printed before this frees it.
    PQclear(r);
    return ok ? ms : -1;
}

// The median is what gets compared with the target; the worst value is only shown, so a single
// hiccup does not fail the bench.
void report(const char *what, std::vector<double> values, double target) {
    std::printf("%s: median %.1f ms, worst %.1f ms (target < %.0f ms)\n", what,
                kelmar::support::median(values), *std::max_element(values.begin(), values.end()),
                target);
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    int runs = 10;
    // Stopping one short of argc leaves a trailing --runs without a value ignored. atoi gives 0
    // for text that is no number, which the max raises to 1, so the loops that drop their first
    // sample still keep one.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[++i]));

    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY), "voting"))
        return 1;
    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;

    // Members: 10,000 voters for the tally, of which 300 are active members of the demo
    // association (the others are inactive, so eligibility and notices count 300). Set up
    // without triggers; the logins exist so that notices can name them.
    const QByteArray grow = QStringLiteral(R"SQL(
set session_replication_role = replica;
insert into auth.users (id, email)
select ('c0000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, 'voter' || g || '@bench.test'
from generate_series(1, 10000) g;
insert into public.users (id, association_id, email, first_name, last_name, role_slug, is_active)
select ('c0000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, '%1',
       'voter' || g || '@bench.test', 'Voter', g::text, 'member', g <= 294
from generate_series(1, 10000) g;
-- The tally: one vote, 12 options, 10,000 ballots of one to three options each.
insert into public.votes (id, association_id, title, type, status, start_at, end_at)
values ('c1000000-0000-4000-8000-000000000001', '%1', 'Tally', 'formalVote', 'active',
        now() - interval '1 day', now() + interval '30 days');
insert into public.vote_options (id, association_id, vote_id, label, order_index)
select ('c2000000-0000-4000-8000-' || lpad(o::text, 12, '0'))::uuid, '%1',
       'c1000000-0000-4000-8000-000000000001', 'Option ' || o, o - 1
from generate_series(1, 12) o;
insert into public.vote_ballots (association_id, vote_id, voter_user_id, selected_option_ids)
select '%1', 'c1000000-0000-4000-8000-000000000001',
       ('c0000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid,
       array(select ('c2000000-0000-4000-8000-' || lpad((1 + (g * k) % 12)::text, 12, '0'))::uuid
             from generate_series(1, 1 + g % 3) k)
from generate_series(1, 10000) g;
-- The dashboard: 120 votes with 4 options and 100 ballots each.
insert into public.votes (id, association_id, title, type, status, start_at, end_at, created_at)
select ('c3000000-0000-4000-8000-' || lpad(v::text, 12, '0'))::uuid, '%1', 'Dashboard vote ' || v,
       'quickPoll', 'active', now() - interval '1 day', now() + interval '30 days',
       now() + make_interval(secs => v)
from generate_series(1, 120) v;
insert into public.vote_options (association_id, vote_id, label, order_index)
select '%1', ('c3000000-0000-4000-8000-' || lpad(v::text, 12, '0'))::uuid, 'Choice ' || o, o
from generate_series(1, 120) v, generate_series(0, 3) o;
insert into public.vote_ballots (association_id, vote_id, voter_user_id, selected_option_ids)
select '%1', ('c3000000-0000-4000-8000-' || lpad(v::text, 12, '0'))::uuid,
       ('c0000000-0000-4000-8000-' || lpad(m::text, 12, '0'))::uuid,
       array(select id from public.vote_options where vote_id =
             ('c3000000-0000-4000-8000-' || lpad(v::text, 12, '0'))::uuid order by order_index
             limit 1)
from generate_series(1, 120) v, generate_series(1, 100) m;
-- The job: 10,000 votes scheduled far ahead, none due.
insert into public.votes (association_id, title, type, status, start_at, end_at)
select '%1', 'Later ' || g, 'quickPoll', 'scheduled', now() + interval '300 days',
       now() + interval '310 days'
from generate_series(1, 10000) g;
set session_replication_role = origin;
analyze;
)SQL")
                                .arg(QString::fromLatin1(kAssociation))
                                .toUtf8();
    QElapsedTimer setup;
    setup.start();
    if (!kelmar::support::execSql(admin, grow.constData()))
        return 1;
    std::printf("(set-up %.1f s)\n", msSince(setup) / 1000);

    BackendConfig config;
    config.url = QUrl(backend.info().value("url").toString());
    config.publishableKey = backend.info().value("anon_key").toString();
    RetryHttpClient http;
    BackendClient client(config, std::make_shared<MemorySecretStore>(), &http);
    // The services below are handed the client, while the hub page is constructed without one, so
    // the instance is set well before the page is built.
    BackendClient::setInstance(&client);
    // Waits for the sign-in to finish, so the client calls that follow run as the secretary and
    // none of them includes the login's time.
    QCoro::waitFor(
        client.auth().signInWithPassword("secretary@demo.kelmar.test", backend.password()));
    NotificationService notifications(&client);
    ActivityLogService activity(&client);
    VotingService service(&client, &notifications, &activity);
    bool ok = true;

    std::vector<double> tallies;
    // Each run tallies the same unchanged ballots, so the samples are comparable; run 0 only warms
    // up and is dropped.
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer t;
        t.start();
        const auto call = client.rpc("sync_vote_results",
                                     {{"p_vote_id", "c1000000-0000-4000-8000-000000000001"}});
        QCoro::waitFor(call.execute());
        if (run > 0)
            tallies.push_back(msSince(t));
    }
    report("sync_vote_results, 10,000 ballots over 12 options", tallies, 200);
    ok &= kelmar::support::median(tallies) < 200;

    // The limit is twice the number of seeded ballots, so it does not cut them short. They are
    // read once, outside the timing, which leaves only the client's own counting to be measured.
    const auto ballotQuery = client.from("vote_responses")
                                 .select()
                                 .eq("vote_id", "c1000000-0000-4000-8000-000000000001")
                                 .limit(20000);
    const QJsonArray ballotRows = QCoro::waitFor(ballotQuery.rows());
    QList<QJsonObject> ballots;
    for (const QJsonValue &v : ballotRows)
        ballots << v.toObject();
    std::vector<double> counts;
    // At least ten samples, whatever --runs says, because a round is cheap. None is dropped as a
    // warm-up.
    for (int run = 0; run < std::max(runs, 10); ++run) {
        // Built anew in each round and before the clock starts, so no round works on a list that
        // an earlier one has been through. The ids and order indexes must match the seeded
        // options, or the ballots' choices would find no counterpart here.
        QList<VoteOptionRecord> options;
        for (int o = 1; o <= 12; ++o)
            options << VoteOptionRecord{
                QStringLiteral("c2000000-0000-4000-8000-%1").arg(o, 12, 10, QLatin1Char('0')),
                {},
                {},
                o - 1,
                0};
        QList<VoteCandidateRecord> candidates;
        QElapsedTimer t;
        t.start();
        countBallots(ballots, options, candidates);
        counts.push_back(msSince(t));
    }
    // Should read 10,000; a smaller number means that the time below covers less work than its
    // label says.
    std::printf("(%lld ballots read by the secretary)\n", static_cast<long long>(ballots.size()));
    report("hydration's counts of those ballots", counts, 30);
    ok &= kelmar::support::median(counts) < 30;

    std::vector<double> dashboards;
    qsizetype shown = 0;
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer t;
        t.start();
        const VotingDashboardData data =
            QCoro::waitFor(service.fetchDashboard(meetings::MeetingsRole::secretary));
        // Kept from the last run and printed, to show how many votes the time really covers.
        shown = data.votes.size();
        if (run > 0)
            dashboards.push_back(msSince(t));
    }
    std::printf("(%lld votes hydrated)\n", static_cast<long long>(shown));
    report("fetchDashboard, 120 votes of 300 members, 100 ballots each", dashboards, 1000);
    ok &= kelmar::support::median(dashboards) < 1000;

    std::vector<double> idle;
    // Runs on the direct connection, so the figure is the list query alone, with the 10,000
    // far-off votes as the rows it has to pass over.
    for (int run = 0; run < std::max(runs, 10); ++run)
        idle.push_back(timed(admin, "select id from kelmar.due_votes(now()) id"));
    report("job list over 10,000 votes, none due", idle, 10);
    ok &= kelmar::support::median(idle) < 10;

    const QByteArray due =
        QStringLiteral("insert into public.votes (association_id, title, type, status, "
                       "start_at, end_at) select '%1', 'Due ' || g, 'quickPoll', "
                       "'scheduled', now() + interval '1 day', now() + interval "
                       "'10 days' from generate_series(1, 100) g")
            .arg(QString::fromLatin1(kAssociation))
            .toUtf8();
    std::vector<double> passes;
    // At most three passes, since each one opens 100 votes and writes for 300 members per vote.
    // The votes are inserted afresh for every pass, because the one before has already opened its
    // own, and the insert stays outside the timing.
    for (int run = 0; run < std::min(runs, 3); ++run) {
        // Due a day ahead, passed at that moment, so the backend's own job leaves them alone.
        if (!kelmar::support::execSql(admin, due.constData()))
            return 1;
        // Judged at two days from now, the new votes have started (one day ahead) and not ended
        // (ten days ahead), while the 10,000 others start only in 300 days and stay out of the
        // pass.
        passes.push_back(
            timed(admin, "select kelmar.advance_vote_statuses(now() + interval '2 days')"));
    }
    report("job pass opening 100 due votes of 300 eligible each", passes, 3000);
    ok &= kelmar::support::median(passes) < 3000;

    // A ballot: the whole submission (read, checks, write, audit), each on another vote.
    std::vector<double> submissions;
    // With the default of 10 runs this uses votes 1 to 11 and keeps 10 samples, as the first is a
    // warm-up. The cap of 100 keeps the ids within the 120 seeded votes.
    for (int run = 1; run <= std::min(runs + 1, 100); ++run) {
        const QString voteId =
            QStringLiteral("c3000000-0000-4000-8000-%1").arg(run, 12, 10, QLatin1Char('0'));
        const auto optionQuery =
            client.from("vote_options").select("id").eq("vote_id", voteId).limit(1);
        // Looked up before the clock starts; any option of the vote will do, so the query asks for
        // no order.
        const QString option = QCoro::waitFor(optionQuery.single()).value("id").toString();
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(service.submitVote(voteId, {option}, {}, {}));
        if (run > 1)
            submissions.push_back(msSince(t));
    }
    report("submitVote on a vote of 100 ballots, local backend", submissions, 50);
    ok &= !submissions.empty() && kelmar::support::median(submissions) < 50;

    // The hub: one search keystroke to the re-laid queue, 120 votes loaded.
    ProviderScope::startRoot();
    {
        VotingHubPage hub(meetings::MeetingsRole::secretary, VoteTab::all);
        hub.resize(1440, 900);
        hub.show();
        QElapsedTimer loading;
        loading.start();
        // The hub loads asynchronously, so events are pumped until the search field can be found
        // by its object name, for 30 seconds at most.
        while (!hub.findChild<QLineEdit *>("votingSearchField") && loading.elapsed() < 30000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        auto *search = hub.findChild<QLineEdit *>("votingSearchField");
        // The first layout and paint of the loaded hub are not a keystroke's.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 500)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        std::vector<double> keystrokes;
        // Types a prefix of the seeded "Dashboard vote" titles and deletes it again. Neighbouring
        // entries always differ, also from the last of one round to the first of the next; setText
        // with unchanged text would emit no change and time nothing. Ten texts over at least ten
        // rounds make 100 samples or more.
        const QStringList typed{"D", "Da", "Das", "Dash", "Dashb", "Dash", "Das", "Da", "D", ""};
        for (int run = 0; search && run < std::max(runs, 10); ++run)
            for (const QString &text : typed) {
                QElapsedTimer t;
                t.start();
                search->setText(text);
                // setText calls the connected slots directly; the layout requests and repaints
                // they post are delivered here, so they count towards the keystroke.
                QApplication::processEvents();
                keystrokes.push_back(msSince(t));
                if (qEnvironmentVariableIsSet("KELMAR_BENCH_TRACE"))
                    std::printf("  %d '%s' %.1f ms\n", run, qPrintable(text), keystrokes.back());
            }
        report("hub search keystroke to updated queue, 120 votes", keystrokes, 16);
        ok &= !keystrokes.empty() && kelmar::support::median(keystrokes) < 16;
    }
    // The page is gone by now, as its block has closed.
    ProviderScope::resetRoot();

    PQfinish(admin);
    BackendClient::setInstance(nullptr);
    // 0 when every median met its target and 2 when one did not; the early returns of 1 mean that
    // the set-up failed.
    return ok ? 0 : 2;
}

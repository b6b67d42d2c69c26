// Live results on a local kelmar-backend with the demo seed (started here on a temporary data
// folder):
//   - a ballot cast through REST on an anonymous vote while 20 results pages of 20 other users
//     (15 members, 5 secretaries) are open on its channel: the time from the ballot's commit
//     (the REST reply) to its receipt by the last of the 20 sockets, each frame framed for its
//     viewer (target under 100 ms); the submission's own round trip is printed beside it;
//   - fetchVoteDetails, as the demo secretary through the app's service, of a vote with 2,000
//     ballots in an association of 2,000 users of whom 500 are active members (target under
//     150 ms; the page reads it every 5 s and on every change).
//
//     build/bin/vote_results_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/backend/memory_secret_store.h"
#include "core/services/activity_log_service.h"
#include "core/services/notification_service.h"
#include "features/voting/services/voting_service.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QWebSocket>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::voting;

namespace {

// Seeds a temporary backend over a superuser connection, then measures two paths through it from
// one thread. For the live path, main opens the sockets, waits until they have joined, posts one
// ballot at a time and lets each socket's handler record what arrives in its Page, which main
// polls through waitUntil. For the read path it signs in through the app's own client and times
// the service call. Sockets and replies advance only while main pumps events, in waitUntil or
// QCoro::waitFor. The seeding has to come first, since tokens, sockets and ballots name the users
// and votes it inserts.
const char *kAssociation = "d0000000-0000-4000-8000-000000000001";
const char *kLiveVote = "e1000000-0000-4000-8000-000000000001";
const char *kBigVote = "e1000000-0000-4000-8000-000000000002";
// The viewers are users 1 to kPages and the voters start at user 101, so above 100 pages a voter
// would also be a viewer.
constexpr int kPages = 20;
// Used twice: the SQL makes users 1 to kManagers secretaries, and the page loop counts on the same
// boundary.
constexpr int kManagers = 5;

double msSince(const QElapsedTimer &t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Builds the same ids as the SQL's lpad expressions, so both sides must keep the 12-digit zero
// padding: uid("e0000000", 101) ends in 000000000101.
QString uid(const char *prefix, int n) {
    return QStringLiteral("%1-0000-4000-8000-%2")
        .arg(QLatin1String(prefix))
        .arg(n, 12, 10, QLatin1Char('0'));
}

// JWT segments use the URL alphabet without padding; plain Base64 could bring in '+', '/' or '='
// and break the token.
QByteArray b64(const QByteArray &d) {
    return d.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Signs an HS256 token for any user id, so the seeded users, who are inserted with only an id and
// an email, need no password login. The signature covers the encoded header and claims joined by a
// dot, exactly the bytes that are sent. A token lasts an hour from its minting, and a page's token
// is minted once, before its socket opens.
QByteArray mintToken(const QByteArray &secret, const QString &userId) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QJsonObject claims{{"sub", userId},
                             {"role", "authenticated"},
                             {"aud", "authenticated"},
                             {"iat", double(now)},
                             {"exp", double(now + 3600)}};
    const QByteArray input = b64(R"({"alg":"HS256","typ":"JWT"})") + '.' +
                             b64(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return input + '.' +
           b64(QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256));
}

// Needs at least one value, because the result of max_element is dereferenced.
void report(const char *what, std::vector<double> values, double target) {
    std::printf("%s: median %.1f ms, worst %.1f ms (target < %.0f ms)\n", what,
                kelmar::support::median(values), *std::max_element(values.begin(), values.end()),
                target);
}

// Processes events until `done` holds or `ms` pass; answers `done()`.
template<class F> bool waitUntil(F done, int ms) {
    // The condition is tested before the first round of events and once more on return, so one
    // that comes true in the last round still counts. processEvents returns as soon as nothing is
    // pending, so this polls without sleeping and adds little delay to the times measured around
    // it.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// One open results page's channel: the five tables, no filter, as the page joins it.
struct Page {
    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
    bool joined = false;
    bool manager = false;
    QJsonObject lastBallot; // the last vote_responses record received
    // Only ever grows; a run notes the value before its post and waits for a higher one.
    int ballots = 0;
};

QJsonObject joinFrame(const QByteArray &token) {
    QJsonArray bindings;
    for (const char *t :
         {"votes", "vote_responses", "vote_options", "vote_candidates", "vote_eligibility_rules"})
        bindings.append(QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", t}});
    // The topic carries the vote's id and is the same for all pages, so one ballot has to fan out
    // to each of them.
    return {{"topic", QStringLiteral("realtime:vote_results_live_") + kLiveVote},
            {"event", "phx_join"},
            {"ref", "1"},
            {"join_ref", "1"},
            {"payload", QJsonObject{{"config", QJsonObject{{"postgres_changes", bindings}}},
                                    {"access_token", QString::fromUtf8(token)}}}};
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    // QApplication picks its platform plugin when it is constructed, so the variable has to be set
    // before that. A value given by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int runs = kelmar::bench::runsArgument(argc, argv, 20);

    // Declared before the sockets and the client, so it is destroyed after them and they never
    // outlive the server they talk to.
    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "vote_results"))
        return 1;
    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;

    // 2,000 users of the demo association, the first 500 active; the pages' viewers and the
    // voters of the live vote are among the active ones.
    const QByteArray grow = QStringLiteral(R"SQL(
set session_replication_role = replica;
insert into auth.users (id, email)
select ('e0000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, 'results' || g || '@bench.test'
from generate_series(1, 2000) g;
insert into public.users (id, association_id, email, first_name, last_name, role_slug, is_active)
select ('e0000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid, '%1',
       'results' || g || '@bench.test', 'Voter', g::text,
       case when g <= %2 then 'secretary' else 'member' end, g <= 500
from generate_series(1, 2000) g;
insert into public.votes (id, association_id, title, type, status, is_anonymous,
                          result_visibility, audience, start_at, end_at)
values ('%3', '%1', 'Live', 'formalVote', 'active', true, 'visibleImmediately', 'allMembers',
        now() - interval '1 day', now() + interval '30 days'),
       ('%4', '%1', 'Big', 'formalVote', 'active', false, 'visibleImmediately', 'allMembers',
        now() - interval '1 day', now() + interval '30 days');
insert into public.vote_options (id, association_id, vote_id, label, order_index)
select ('e2000000-0000-4000-8000-' || lpad(o::text, 12, '0'))::uuid, '%1',
       case when o <= 3 then '%3' else '%4' end::uuid, 'Option ' || o, o
from generate_series(1, 7) o;
insert into public.vote_ballots (association_id, vote_id, voter_user_id, selected_option_ids,
                                 responded_at)
select '%1', '%4', ('e0000000-0000-4000-8000-' || lpad(g::text, 12, '0'))::uuid,
       array[('e2000000-0000-4000-8000-' || lpad((4 + g % 4)::text, 12, '0'))::uuid], now()
from generate_series(1, 2000) g;
set session_replication_role = origin;
analyze;
)SQL")
                                .arg(QLatin1String(kAssociation))
                                .arg(kManagers)
                                .arg(QLatin1String(kLiveVote), QLatin1String(kBigVote))
                                .toUtf8();
    if (!kelmar::support::execSql(admin, grow.constData()))
        return 1;

    // The tokens must be signed with this very instance's key, which is read from its data folder
    // once the backend has started.
    QFile secretsFile(backend.dataDir() + "/secrets.json");
    if (!secretsFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no secrets.json\n");
        return 1;
    }
    const QByteArray jwtSecret = QJsonDocument::fromJson(secretsFile.readAll())
                                     .object()
                                     .value("jwt_secret")
                                     .toString()
                                     .toUtf8();
    const QString url = backend.info().value("url").toString();
    const QByteArray anonKey = backend.info().value("anon_key").toString().toUtf8();
    bool ok = true;

    // The pages: users 1..20 (the first five secretaries).
    std::vector<std::unique_ptr<Page>> pages;
    QString wsUrl = url;
    wsUrl.replace(QLatin1String("http"), QLatin1String("ws"));
    for (int i = 1; i <= kPages; ++i) {
        auto page = std::make_unique<Page>();
        page->manager = i <= kManagers;
        // The handlers keep this plain pointer. It stays valid while the vector grows, because the
        // vector moves the unique_ptr and not the Page itself.
        Page *p = page.get();
        const QJsonObject join = joinFrame(mintToken(jwtSecret, uid("e0000000", i)));
        // The join can only be sent once the socket is open, so it waits for the connected signal;
        // the frame is captured by copy because `join` ends with this loop round.
        QObject::connect(p->socket.get(), &QWebSocket::connected, p->socket.get(), [p, join] {
            p->socket->sendTextMessage(
                QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
        });
        QObject::connect(p->socket.get(), &QWebSocket::textMessageReceived, p->socket.get(),
                         [p](const QString &text) {
                             const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
                             const QString event = m.value("event").toString();
                             // The join is the only frame a page sends, so a reply needs no
                             // matching by its ref.
                             if (event == "phx_reply")
                                 p->joined = true;
                             // Missing keys yield an empty object here, so frames of other shapes
                             // simply fail the test below.
                             const QJsonObject data = m["payload"]["data"].toObject();
                             // The join covers five tables and all events, so changes to the
                             // others, or updates of a ballot, must not be counted as a new one.
                             if (event == "postgres_changes" &&
                                 data.value("table").toString() == "vote_responses" &&
                                 data.value("type").toString() == "INSERT") {
                                 p->lastBallot = data.value("record").toObject();
                                 ++p->ballots;
                             }
                         });
        // Protocol version 1.0.0 uses JSON objects as frames, the shape that joinFrame builds and
        // the handler reads by key.
        p->socket->open(QUrl(wsUrl + "/realtime/v1/websocket?apikey=" + anonKey + "&vsn=1.0.0"));
        pages.push_back(std::move(page));
    }
    // A page that joined after the first post would miss that ballot and stall the run. The 20
    // seconds are shared by all pages.
    if (!waitUntil(
            [&] {
                return std::all_of(pages.begin(), pages.end(), [](auto &p) { return p->joined; });
            },
            20000)) {
        std::fprintf(stderr, "the pages did not join\n");
        return 1;
    }
    waitUntil([] { return false; }, 500); // the joins' system messages

    // Ballots of users 101.. on the live vote, one at a time.
    QNetworkAccessManager http;
    std::vector<double> reached, submitted;
    bool framed = true;
    // Run 0 warms up the HTTP connection and the server and is not recorded, so runs + 1 ballots
    // are cast. Each needs a new voter: users 101 to 101 + runs, of whom those up to 500 are
    // active, which leaves room for 399 runs.
    for (int run = 0; run <= runs; ++run) {
        const QString voter = uid("e0000000", 101 + run);
        // One page's count serves for all, since a run ends only when every page has received its
        // ballot and a ballot brings one frame.
        const int before = pages.front()->ballots;
        QNetworkRequest request(QUrl(url + "/rest/v1/vote_responses"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("apikey", anonKey);
        request.setRawHeader("Authorization", "Bearer " + mintToken(jwtSecret, voter));
        const QByteArray body =
            QJsonDocument(QJsonObject{
                              {"association_id", kAssociation},
                              {"vote_id", kLiveVote},
                              {"voter_user_id", voter},
                              {"selected_option_ids", QJsonArray{uid("e2000000", 1 + run % 3)}},
                          })
                .toJson(QJsonDocument::Compact);
        QElapsedTimer t;
        t.start();
        QNetworkReply *reply = http.post(request, body);
        // Negative means no reply yet. The handler writes it by reference, so the wait below also
        // requires the reply.
        double committed = -1;
        QObject::connect(reply, &QNetworkReply::finished, reply,
                         [&committed, &t] { committed = msSince(t); });
        const bool all = waitUntil(
            [&] {
                return committed >= 0 && std::all_of(pages.begin(), pages.end(), [before](auto &p) {
                           return p->ballots > before;
                       });
            },
            10000);
        // Because the wait needs both the reply and the frames, this is never below `committed`.
        // With the reply at 6 ms and the last frame at 14 ms, the run records 6 as submitted and 8
        // as reached; frames that overtake the reply give a difference near zero.
        const double last = msSince(t);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        // 201 is the REST answer to a created row. Any other status ends the bench, since the
        // later figures would mean nothing.
        if (!all || status != 201) {
            std::fprintf(stderr, "run %d: status %d, not every page heard the ballot\n", run,
                         status);
            return 1;
        }
        for (auto &p : pages) {
            // Anonymous: nobody but the voter learns more than which vote got a ballot.
            if (p->lastBallot.keys() != QStringList({"association_id", "vote_id"}))
                framed = false;
        }
        if (run > 0) {
            reached.push_back(last - committed);
            submitted.push_back(committed);
        }
    }
    report("ballot submission through REST (round trip)", submitted, 50);
    report("ballot from its commit to the last of 20 open results pages", reached, 100);
    std::printf("(every page's frame held only vote_id and association_id: %s)\n",
                framed ? "yes" : "NO");
    // Only the fan-out's median and the framing decide the result; the submission's 50 ms is
    // printed for comparison.
    ok &= framed && kelmar::support::median(reached) < 100;

    BackendConfig config;
    config.url = QUrl(url);
    config.publishableKey = QString::fromUtf8(anonKey);
    RetryHttpClient retry;
    BackendClient client(config, std::make_shared<MemorySecretStore>(), &retry);
    BackendClient::setInstance(&client);
    QCoro::waitFor(
        client.auth().signInWithPassword("secretary@demo.kelmar.test", backend.password()));
    NotificationService notifications(&client);
    ActivityLogService activity(&client);
    VotingService service(&client, &notifications, &activity);
    std::vector<double> details;
    qsizetype responses = 0, eligible = 0;
    // The first call is left out of the samples, as it also pays for cold caches and new
    // connections.
    for (int run = 0; run <= runs; ++run) {
        QElapsedTimer t;
        t.start();
        const VoteRecord vote = QCoro::waitFor(service.fetchVoteDetails(
            QString::fromLatin1(kBigVote), meetings::MeetingsRole::secretary));
        if (run > 0)
            details.push_back(msSince(t));
        // Printed after the loop, so that a fast time from an incomplete read shows up as a wrong
        // count.
        responses = vote.responses.size();
        eligible = vote.eligibleCount;
    }
    std::printf("(%lld ballots, %lld eligible members)\n", static_cast<long long>(responses),
                static_cast<long long>(eligible));
    report("fetchVoteDetails, 2,000 ballots of 500 members", details, 150);
    ok &= kelmar::support::median(details) < 150;

    // The client is a local of main, so the global pointer to it is cleared before it goes.
    BackendClient::setInstance(nullptr);
    PQfinish(admin);
    // 0 when all checks held, 2 when a target or the framing was missed; 1 is kept for a bench
    // that could not run.
    return ok ? 0 : 2;
}

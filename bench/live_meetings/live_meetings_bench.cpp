// The live room on a local kelmar-backend with the demo seed (started here on a temporary data
// folder, signed in as the demo administrator, host of the seeded live briefing):
// - one room of 50 clients of the room service: the time until a speaker event reaches all 50
//   (target p99 under 50 ms);
// - fetchRoomData of the briefing with 50 participants, 20 waiting requests and 500 messages
//   (target median under 150 ms);
// - a room token from generate-live-meeting-token (target median under 30 ms).
//
//     build/bin/live_meetings_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/backend/functions_client.h"
#include "features/live_meetings/services/live_meeting_access_service.h"
#include "features/live_meetings/services/live_meeting_room_service.h"
#include "features/live_meetings/services/live_meeting_service.h"
#include "load_average.h"
#include "rooms/room_tokens.h"
#include "support/demo/demo_backend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kelmar;

namespace {

const char kMeeting[] = "d0000000-0000-4000-8000-000000000701";
// Sets the number of sockets, the number of joins awaited and the number of counters checked in
// each round.
constexpr int kClients = 50;

template<class T> T wait(QCoro::Task<T> task) {
    std::optional<T> out;
    std::exception_ptr error;
    // The lambda is a coroutine that reaches its captures through the lambda object, so that
    // object must outlive the coroutine. It is a named local for this reason; calling a temporary
    // would leave the captures dangling after the first suspension.
    auto run = [&]() -> QCoro::Task<> {
        try {
            out.emplace(co_await std::move(task));
        } catch (...) {
            // Kept here and rethrown below, so that a failed call surfaces in the caller like an
            // ordinary exception.
            error = std::current_exception();
        }
    };
    auto runner = run();
    bench::spinUntil([&] { return out.has_value() || error; }, 60000);
    if (error)
        std::rethrow_exception(error);
    return *out;
}

// Sorts its own copy, so the caller's order stays as it was. The index is the size times p,
// rounded down and held to the last element: 100 values at 0.99 give index 99, the largest, and
// 200 give index 198. An empty list gives 0.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    QCoreApplication app(argc, argv);
    const int runs = bench::runsArgument(argc, argv, 20);
    support::DemoBackend backend;
    if (!backend.start(support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY), "live_meetings"))
        return 1;
    // The set-up needs a superuser, because an ordinary role may not change
    // session_replication_role.
    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;
    // The replica role keeps ordinary triggers and foreign key checks from firing during the bulk
    // insert. Of the 69 new users, the first 49 by e-mail become participants and the last 19
    // wait, so no user is in both groups and one is left over. The 500 messages all come from one
    // user. The role is then set back, and analyze refreshes the planner's statistics so that the
    // timed queries are planned for the grown tables.
    const QByteArray grow =
        QByteArray("set session_replication_role = replica;"
                   "insert into public.users (id, association_id, email, first_name, last_name, "
                   "role_slug, "
                   "is_active) select gen_random_uuid(), 'd0000000-0000-4000-8000-000000000001', "
                   "'live' || g "
                   "|| '@bench.kelmar.test', 'Viewer', g::text, 'member', true from "
                   "generate_series(1, 69) g;"
                   "insert into public.live_meeting_participants (association_id, live_meeting_id, "
                   "user_id, "
                   "user_name, role, status, joined_at) select u.association_id, '") +
        kMeeting +
        "', u.id, "
        "u.first_name, 'viewer', 'joined', now() from public.users u where u.email like "
        "'live%@bench.kelmar.test' order by u.email limit 49;"
        "insert into public.live_meeting_waiting_room (association_id, live_meeting_id, user_id, "
        "user_name, status) select u.association_id, '" +
        kMeeting +
        "', u.id, u.first_name, "
        "'pending' from public.users u where u.email like 'live%@bench.kelmar.test' order by "
        "u.email desc limit 19;"
        "insert into public.live_meeting_chat_messages (association_id, live_meeting_id, user_id, "
        "user_name, message) select 'd0000000-0000-4000-8000-000000000001', '" +
        kMeeting +
        "', "
        "'d0000000-0000-4000-8000-000000000101', 'Ada', 'Message ' || g from "
        "generate_series(1, 500) g;"
        "set session_replication_role = origin; analyze;";
    PGresult *r = PQexec(admin, grow.constData());
    // PQexec runs the whole string as one transaction and returns the last result, or the error
    // that stopped it. One check therefore covers all statements, and a failure leaves none of the
    // rows behind.
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "set-up failed: %s\n", PQerrorMessage(admin));
        return 1;
    }
    PQclear(r);

    bench::DemoClient demo(backend);
    demo.signIn(QStringLiteral("admin@demo.kelmar.test"));
    // The access service is shared: the meeting service and the room service both work with this
    // one instance and the signed-in client.
    auto access = std::make_shared<live_meetings::LiveMeetingAccessService>(&demo.client());
    auto meetings = std::make_shared<live_meetings::LiveMeetingService>(access, &demo.client());
    live_meetings::LiveMeetingRoomService rooms(access, meetings);

    std::vector<double> loads;
    // Overwritten in each run and printed with the times, so the output shows how much data the
    // last fetch really returned.
    int participants = 0, waiting = 0, messages = 0;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const live_meetings::LiveMeetingRoomData room = wait(rooms.fetchRoomData(kMeeting));
        // Nanoseconds to milliseconds, keeping the fraction: 12500000 ns become 12.5.
        loads.push_back(double(t.nsecsElapsed()) / 1e6);
        participants = int(room.participants.size());
        waiting = int(room.waitingParticipants.size());
        messages = int(room.chatMessages.size());
    }
    std::printf("fetchRoomData, %d participants, %d requests, %d messages, %d runs: median %.1f "
                "ms, worst %.1f ms (target 150 ms)\n",
                participants, waiting, messages, runs, support::median(loads),
                *std::max_element(loads.begin(), loads.end()));

    const QJsonObject body{{"liveMeetingId", QString::fromLatin1(kMeeting)}};
    std::vector<double> tokens;
    QString serverUrl;
    // Besides being timed, these calls supply the room server's address. The sockets below use the
    // one from the last reply, so this part has to run before them.
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const core::FunctionResponse reply = wait(
            demo.client().functions().invoke(QStringLiteral("generate-live-meeting-token"), body));
        tokens.push_back(double(t.nsecsElapsed()) / 1e6);
        serverUrl = reply.data.toObject().value("serverUrl").toString();
    }
    std::printf("generate-live-meeting-token, %d runs: median %.1f ms, worst %.1f ms (target 30 "
                "ms)\n",
                runs, support::median(tokens), *std::max_element(tokens.begin(), tokens.end()));

    // 50 clients in the room, with tokens of the data folder's room key
    QFile secrets(backend.dataDir() + "/secrets.json");
    secrets.open(QIODevice::ReadOnly);
    const QByteArray key =
        QJsonDocument::fromJson(secrets.readAll()).object().value("room_key").toString().toUtf8();
    const QString room = QStringLiteral("kelmar-") + kMeeting;
    std::vector<std::unique_ptr<QWebSocket>> clients;
    // One counter per client, at the same index as its socket. The vector has its full size from
    // the start, as the handlers keep a reference to it.
    std::vector<int> heard(kClients, 0);
    int joined = 0;
    for (int i = 0; i < kClients; ++i) {
        // The index makes each identity distinct, from bench-0 to bench-49, within the one room
        // that all of them join.
        backend::RoomGrant grant{room, QStringLiteral("%1:bench-%2").arg(kMeeting).arg(i),
                                 QStringLiteral("Bench %1").arg(i), true};
        const QByteArray token =
            backend::mintRoomToken(grant, key, QDateTime::currentSecsSinceEpoch());
        auto socket = std::make_unique<QWebSocket>();
        // Connected before the socket is opened, so the joined message cannot slip past. The index
        // is captured by value, because the loop variable changes while the handlers live on.
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived,
                         [&heard, &joined, i](const QString &text) {
                             // Looks for the text itself instead of parsing the JSON, so it
                             // depends on the server writing no space after the colon.
                             if (text.contains(QLatin1String("\"type\":\"joined\"")))
                                 ++joined;
                             else if (text.contains(QLatin1String("\"type\":\"speakers\"")))
                                 ++heard[i];
                         });
        QUrl url(serverUrl + "/rtc");
        QUrlQuery q;
        q.addQueryItem("access_token", QString::fromUtf8(token));
        url.setQuery(q);
        // Returns at once; the connections are made side by side when the event loop runs in the
        // wait below.
        socket->open(url);
        clients.push_back(std::move(socket));
    }
    // All clients must have joined before the first event is sent, since each round waits for
    // every counter to move.
    if (!bench::spinUntil([&] { return joined == kClients; })) {
        std::fprintf(stderr, "only %d of %d clients joined\n", joined, kClients);
        return 1;
    }
    std::vector<double> events;
    // At least 100 events, so that the 99th percentile has enough values to rest on: 20 runs give
    // 100 rounds and 40 runs give 200.
    const int rounds = std::max(runs * 5, 100);
    // Counts from 1 because n is also the number of speaker messages each client should have heard
    // by the end of the round.
    for (int n = 1; n <= rounds; ++n) {
        QElapsedTimer t;
        t.start();
        // The sender changes with each round, and the state alternates: in round 1 client 1
        // reports true, in round 2 client 2 reports false, and round 50 comes back to client 0.
        clients[size_t(n % kClients)]->sendTextMessage(
            QStringLiteral("{\"type\":\"speaking\",\"speaking\":%1}")
                .arg(n % 2 ? "true" : "false"));
        // The counters are never reset, so the test is against the running total: in round 3 every
        // client, the sender included, must have heard at least 3. The time taken is thus that of
        // the slowest client, and includes handling all 50 messages in this one thread.
        bench::spinUntil(
            [&] { return std::all_of(heard.begin(), heard.end(), [n](int h) { return h >= n; }); });
        events.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // With the smallest number of rounds, 100, the p99 shown is the slowest event of all.
    std::printf("speaker event to all %d clients, %d events: median %.2f ms, p99 %.2f ms (target "
                "50 ms)\n",
                kClients, rounds, support::median(events), percentile(events, 0.99));
    return 0;
}

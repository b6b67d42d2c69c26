// bench_realtime: starts a kelmar-backend of its own, subscribes N sockets of N distinct users to
// one table under a membership policy, commits inserts one at a time and measures, per socket,
// the time from the insert's commit (the INSERT statement returned) to the change frame's
// receipt. Prints percentiles over all receipts.
//
// The sockets are spread over several client threads, as real subscribers are separate
// programs: with all of them in one thread, the last socket's figure would mostly be the time
// this program takes to read the 999 frames before it. --client-threads 1 gives that figure.
//
// usage: bench_realtime [--sockets N] [--inserts M] [--client-threads T] [--backend PATH]
#include "load_average.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUuid>
#include <QWebSocket>

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace {

// Used twice, for the backend to come up and for all the sockets to join, each with its own full
// allowance.
constexpr int kStartTimeoutMs = 120000;
// Allowed for each insert, not for the whole run.
constexpr int kReceiptTimeoutMs = 10000;
// A gap after the receipts of one insert are in, so that the next one does not start on top of the
// remaining work of the last.
constexpr int kPauseBetweenInsertsMs = 20;

QTextStream &out() {
    static QTextStream s(stdout);
    return s;
}

// The base64 variant that JSON Web Tokens use: URL alphabet, no trailing '='.
QByteArray b64(const QByteArray &d) {
    return d.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Signs a token with the backend's own secret, so a thousand users need neither accounts nor
// logins. The result is header.claims.signature, each part in b64 form. The signature covers the
// encoded text itself, so `input` has to go into the result exactly as it was hashed.
QByteArray mintToken(const QByteArray &secret, const QString &userId) {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // `sub` carries the user id that the table policies compare with auth.uid(). The token lasts
    // an hour, which has to cover the joins and all the inserts.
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

// Runs one or more statements. PQexec treats a string of several as one transaction unless it
// contains its own, and reports the last result, so either the whole string takes effect or none
// of it. `firstValue` stays untouched on failure or when no row comes back.
bool exec(PGconn *conn, const QByteArray &sql, QByteArray *firstValue = nullptr) {
    PGresult *r = PQexec(conn, sql.constData());
    const auto status = PQresultStatus(r);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok)
        out() << "bench_realtime: SQL failed: " << PQresultErrorMessage(r) << Qt::endl;
    if (ok && firstValue && PQntuples(r) > 0)
        *firstValue = PQgetvalue(r, 0, 0);
    PQclear(r);
    return ok;
}

// Expects ascending values; it does not sort. The index is p percent of the count, rounded down
// and held to the last element: of 50 values, p50 takes index 25 and p99 takes 49.5, so 49, which
// is the maximum. No values give 0.
double percentile(std::vector<double> sorted, double p) {
    if (sorted.empty())
        return 0;
    const size_t index = std::min(sorted.size() - 1, size_t(p / 100.0 * double(sorted.size())));
    return sorted[index];
}

// One change frame on one socket: the inserted row's id and the arrival time on the shared clock,
// which also stamps the commits.
struct Receipt {
    qint64 id;
    qint64 atNs;
};

// The sockets of one client thread. Everything but the counters is touched only in that thread
// until it has stopped.
struct Client {
    // The first member, so it is destroyed after the sockets and the context that live in it.
    QThread thread;
    // Does no work of its own. It is the address through which main posts functions into this
    // thread.
    std::unique_ptr<QObject> context; // lives in `thread`
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    // Filled without a lock by the socket handlers; main reads it only after the thread has ended.
    std::vector<Receipt> receipts;
    // Pairs of socket number and token, taken from the front by openNext.
    std::deque<std::pair<int, QByteArray>> waiting; // sockets not opened yet
};

// Opening handshakes in flight per client thread. The backend caps the HTTP connections of one
// address (every socket here comes from 127.0.0.1), and a handshake counts until it is upgraded;
// real subscribers do not all arrive in the same millisecond either.
constexpr int kHandshakesInFlight = 16;

// Reached from all client threads and main. The clock and the URL are set before the first thread
// starts and only read from then on; the two counters change while threads run, hence atomic.
struct Shared {
    QElapsedTimer clock;
    QString url;
    std::atomic<int> joined{0};
    std::atomic<int> received{0};
};

// The topic's number keeps the subscriptions apart. The token travels in the payload because the
// URL carries the same anon key for all sockets, so this frame is what gives each socket its own
// user.
QJsonObject joinFrame(int i, const QByteArray &token) {
    return QJsonObject{
        {"topic", QStringLiteral("realtime:bench_%1").arg(i)},
        {"event", "phx_join"},
        {"payload",
         QJsonObject{{"config", QJsonObject{{"postgres_changes",
                                             QJsonArray{QJsonObject{{"event", "INSERT"},
                                                                    {"schema", "public"},
                                                                    {"table", "bench_notes"}}}}}},
                     {"access_token", QString::fromUtf8(token)}}},
        {"ref", "1"},
        {"join_ref", "1"}};
}

// Runs in the client's thread: opens and joins the next waiting socket, and the one after it
// once this one is connected or has failed.
void openNext(Client &client, Shared &shared) {
    // Ends a chain of openings once the queue is used up.
    if (client.waiting.empty())
        return;
    // The pair is copied, so removing it from the queue on the next line leaves both values valid.
    const auto [index, token] = client.waiting.front();
    client.waiting.pop_front();
    // Created here, in the client's thread, because a socket belongs to the thread that makes it
    // and has to be used and destroyed there.
    client.sockets.push_back(std::make_unique<QWebSocket>());
    // Stays valid when the vector grows, since growth moves the owning pointers and not the
    // sockets.
    QWebSocket *ws = client.sockets.back().get();
    const QJsonObject join = joinFrame(index, token);
    // A flag per socket, shared with the message handler, so that a second "system" frame does not
    // count the same socket twice.
    auto joined = std::make_shared<bool>(false);
    // Passing `ws` as the context object runs the handler in its thread and drops the connection
    // when the socket is destroyed.
    QObject::connect(ws, &QWebSocket::connected, ws, [ws, join, &client, &shared] {
        ws->sendTextMessage(QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
        // The next opening starts as soon as this handshake is done, without waiting for the join
        // to be confirmed: only handshakes count against the limit.
        openNext(client, shared);
    });
    // The cast picks the signal, because QWebSocket also has a getter named error().
    QObject::connect(ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), ws,
                     [ws, &client, &shared](QAbstractSocket::SocketError) {
                         out() << "bench_realtime: socket failed: " << ws->errorString()
                               << Qt::endl;
                         // Keeps the chain going past a failed socket, or the sockets queued
                         // behind it would wait for good. The failed one never joins, so main's
                         // count stays short and the run ends with the "only ... joined" message.
                         openNext(client, shared);
                     });
    QObject::connect(
        ws, &QWebSocket::textMessageReceived, ws, [&client, &shared, joined](const QString &text) {
            // Taken before the JSON is parsed, so parsing this frame is not part of its own
            // latency.
            const qint64 now = shared.clock.nsecsElapsed();
            const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString event = m.value("event").toString();
            // The "system" frame, not the reply to the join, counts as being subscribed. Main
            // holds back the first insert until each socket has had one.
            if (event == QLatin1String("system")) {
                if (!*joined) {
                    *joined = true;
                    ++shared.joined;
                }
            } else if (event == QLatin1String("postgres_changes")) {
                // A frame without an id reads as 0, which matches no committed row because
                // identity values start at 1.
                const qint64 id = m.value("payload")
                                      .toObject()
                                      .value("data")
                                      .toObject()
                                      .value("record")
                                      .toObject()
                                      .value("id")
                                      .toInteger();
                client.receipts.push_back({id, now});
                // Lets main see progress while the threads run; which insert a receipt belongs to
                // is worked out afterwards from the ids.
                ++shared.received;
            } else if (event == QLatin1String("phx_reply") &&
                       m.value("payload").toObject().value("status").toString() != "ok") {
                // Only printed. The socket stays uncounted in `joined`, so main gives up at the
                // join deadline.
                out() << "bench_realtime: join refused: " << text << Qt::endl;
            }
        });
    ws->open(QUrl(shared.url));
}

// Runs in the client's thread: opens and joins the sockets of `tokens`, a few at a time.
void openSockets(Client &client, Shared &shared, std::vector<std::pair<int, QByteArray>> tokens) {
    client.waiting.assign(tokens.begin(), tokens.end());
    // Starts up to 16 chains, each of which then feeds itself through openNext. With fewer sockets
    // than that, the surplus calls find the queue empty and return. At the defaults, 8 threads
    // have at most 8 * 16 = 128 first handshakes under way for 1,000 sockets.
    for (int i = 0; i < kHandshakesInFlight; ++i)
        openNext(client, shared);
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption socketsOpt("sockets", "Subscribed sockets (distinct users).", "N", "1000");
    QCommandLineOption insertsOpt("inserts", "Inserts to time.", "M", "50");
    QCommandLineOption threadsOpt("client-threads", "Threads the sockets are spread over.", "T",
                                  "8");
    QCommandLineOption backendOpt("backend", "kelmar-backend binary.", "PATH",
                                  QStringLiteral(KELMAR_BACKEND_BINARY));
    parser.addOptions({socketsOpt, insertsOpt, threadsOpt, backendOpt});
    parser.process(app);
    const int sockets = parser.value(socketsOpt).toInt();
    const int inserts = parser.value(insertsOpt).toInt();
    // At least one thread and no more than one per socket. The inner max keeps the upper bound
    // from dropping below the lower one when 0 sockets are asked for, which std::clamp does not
    // allow.
    const int threads = std::clamp(parser.value(threadsOpt).toInt(), 1, std::max(1, sockets));

    // The cluster runs as `postgres`, which cannot enter /root: keep the data under /tmp.
    QTemporaryDir tmp(QDir::tempPath() + "/kelmar-bench-realtime-XXXXXX");
    // QTemporaryDir creates the directory for its owner alone, while the cluster's user has to
    // enter it and write there.
    QFile::setPermissions(tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther | QFileDevice::WriteOther);
    const QString dataDir = tmp.path() + "/backend";
    // Declared after `tmp`, so the process object is gone before the directory is removed.
    QProcess backend;
    // The backend's errors reach the terminal, while its normal output is discarded to keep the
    // report readable.
    backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    backend.setStandardOutputFile(QProcess::nullDevice());
    backend.start(parser.value(backendOpt), {"--data-dir", dataDir, "--no-fsync"});
    QDeadlineTimer startDeadline(kStartTimeoutMs);
    // The appearance of backend.json is taken as the sign that the backend is up. The loop also
    // ends when the process dies, so a bad binary path does not cost the full two minutes;
    // handling events is what lets QProcess notice that.
    while (!QFile::exists(dataDir + "/backend.json") && !startDeadline.hasExpired() &&
           backend.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!QFile::exists(dataDir + "/backend.json")) {
        out() << "bench_realtime: the backend did not start" << Qt::endl;
        return 1;
    }
    auto readJson = [](const QString &path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object();
    };
    const QJsonObject info = readJson(dataDir + "/backend.json");
    const QJsonObject secrets = readJson(dataDir + "/secrets.json");
    const QByteArray jwtSecret = secrets.value("jwt_secret").toString().toUtf8();
    // A host that begins with a slash makes libpq use the Unix socket in that directory; the port
    // then only selects the socket's file name. The last option silences notices on this
    // connection.
    const QByteArray conninfo = "host='" + (dataDir + "/socket").toUtf8() +
                                "' port=5432 user=postgres dbname=kelmar password=" +
                                secrets.value("db_super_password").toString().toUtf8() +
                                " options='-c client_min_messages=warning'";
    PGconn *admin = PQconnectdb(conninfo.constData());
    // PQconnectdb hands back an object even when the connection failed, so the status has to be
    // asked for; the object also holds the error text.
    if (PQstatus(admin) != CONNECTION_OK) {
        out() << "bench_realtime: " << PQerrorMessage(admin) << Qt::endl;
        return 1;
    }

    // Every subscriber is a member of the association, so each must receive every insert, and
    // each one's right to see it is checked under its own identity.
    const QString association = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The policy on bench_notes looks the reader up in bench_members, whose own policy shows a
    // user just their own row, so the right to a note is decided subscriber by subscriber.
    // Realtime is enabled last because the table has to exist by then.
    bool ok =
        exec(admin, "create table public.bench_members (user_id uuid primary key,"
                    " association_id uuid not null);"
                    "create policy own on public.bench_members for select"
                    " using (user_id = auth.uid());"
                    "create table public.bench_notes (id bigint generated always as identity"
                    " primary key, association_id uuid not null, body text not null);"
                    "create index on public.bench_members (association_id);"
                    "create policy assoc on public.bench_notes for select using (association_id in"
                    " (select m.association_id from public.bench_members m"
                    "  where m.user_id = auth.uid()));"
                    "select kelmar_meta.enable_realtime('public.bench_notes');");
    std::vector<QByteArray> tokens;
    // Token i belongs to socket i. The users are random ids that exist only as membership rows,
    // which is enough since bench_members refers to no other table. The first failed insert ends
    // the loop.
    for (int i = 0; i < sockets && ok; ++i) {
        const QString user = QUuid::createUuid().toString(QUuid::WithoutBraces);
        tokens.push_back(mintToken(jwtSecret, user));
        ok = exec(admin, "insert into public.bench_members values ('" + user.toUtf8() + "', '" +
                             association.toUtf8() + "')");
    }
    if (!ok)
        return 1;

    QString wsUrl = info.value("url").toString();
    // QWebSocket opens ws addresses, while backend.json gives the HTTP form of the same address.
    wsUrl.replace("http://", "ws://");
    wsUrl += "/realtime/v1/websocket?vsn=1.0.0&apikey=" + info.value("anon_key").toString();

    Shared shared;
    shared.url = wsUrl;
    // Started before any thread exists. Commits and receipts are read from this one clock, so a
    // latency is a plain difference between the two.
    shared.clock.start();
    std::vector<std::unique_ptr<Client>> clients;
    for (int t = 0; t < threads; ++t) {
        auto client = std::make_unique<Client>();
        client->context = std::make_unique<QObject>();
        // Moved before the thread starts; functions posted to it wait in its queue until the
        // thread's event loop runs.
        client->context->moveToThread(&client->thread);
        client->thread.start();
        std::vector<std::pair<int, QByteArray>> mine;
        // Deals the sockets out in turn: with 1,000 sockets and 8 threads, thread 0 takes 0, 8,
        // ... 992, and each thread gets 125.
        for (int i = t; i < sockets; i += threads)
            mine.emplace_back(i, tokens[size_t(i)]);
        Client *c = client.get();
        // Queued, so main goes on at once and all threads open their sockets in parallel. The list
        // is captured by copy because `mine` ends with this iteration; `c` stays valid when its
        // owning pointer is moved into the vector.
        QMetaObject::invokeMethod(
            c->context.get(), [c, &shared, mine] { openSockets(*c, shared, mine); },
            Qt::QueuedConnection);
        clients.push_back(std::move(client));
    }
    QDeadlineTimer joinDeadline(kStartTimeoutMs);
    // Plain sleeping is enough: the sockets are served by the event loops of their own threads,
    // not by main's.
    while (shared.joined < sockets && !joinDeadline.hasExpired())
        QThread::msleep(20);
    if (shared.joined < sockets) {
        out() << "bench_realtime: only " << shared.joined << " of " << sockets << " sockets joined"
              << Qt::endl;
        return 1;
    }

    std::map<qint64, qint64> committedAtNs; // by row id
    for (int n = 0; n < inserts; ++n) {
        QByteArray id;
        // Outside a transaction block the statement commits by itself, so the row is committed by
        // the time the call returns with its id.
        if (!exec(admin,
                  "insert into public.bench_notes (association_id, body) values ('" +
                      association.toUtf8() + "', 'note " + QByteArray::number(n) +
                      "') returning id",
                  &id))
            return 1;
        committedAtNs[id.toLongLong()] = shared.clock.nsecsElapsed();
        QDeadlineTimer deadline(kReceiptTimeoutMs);
        // `received` runs over the whole bench, so after the third insert with 1,000 sockets the
        // loop waits for 3,000. A receipt that never comes keeps the total short, and the later
        // inserts then wait out their full timeout too.
        while (shared.received < sockets * (n + 1) && !deadline.hasExpired())
            QThread::usleep(200);
        QThread::msleep(kPauseBetweenInsertsMs);
    }

    for (auto &c : clients) {
        Client *client = c.get();
        // The sockets have to be closed and destroyed in the thread they live in. The blocking
        // call returns once that is done, so the thread is not told to quit with sockets still
        // open. It may only be used from another thread, as here; from the same one it would wait
        // for itself.
        QMetaObject::invokeMethod(
            client->context.get(),
            [client] {
                for (auto &s : client->sockets)
                    s->close();
                client->sockets.clear();
            },
            Qt::BlockingQueuedConnection);
        client->thread.quit();
        // After this the thread has ended, and main may read its receipts without a lock.
        client->thread.wait();
    }
    std::vector<double> latenciesMs;
    struct PerInsert {
        int receipts = 0;
        // Starts far above any real latency, so that the first receipt replaces it.
        double first = 1e18;
        double last = 0;
    };
    std::map<qint64, PerInsert> perInsert; // by row id
    for (const auto &c : clients) {
        for (const Receipt &r : c->receipts) {
            const auto committed = committedAtNs.find(r.id);
            // Leaves out receipts whose id is not among the rows timed above.
            if (committed == committedAtNs.end())
                continue;
            // The commit is stamped after the INSERT has returned to main, so a frame that arrives
            // before that gives a slightly negative latency.
            const double ms = double(r.atNs - committed->second) / 1e6;
            latenciesMs.push_back(ms);
            PerInsert &p = perInsert[r.id];
            ++p.receipts;
            p.first = std::min(p.first, ms);
            p.last = std::max(p.last, ms);
        }
    }
    int missing = 0;
    std::vector<double> firstReceiptMs;
    std::vector<double> lastReceiptMs;
    for (const auto &[id, at] : committedAtNs) {
        Q_UNUSED(at);
        // An insert that nobody received has no entry; the empty value then counts it as missing
        // on every socket.
        const PerInsert p = perInsert.count(id) ? perInsert[id] : PerInsert{};
        // With 1,000 sockets and 997 receipts, an insert adds 3.
        missing += sockets - p.receipts;
        // Without this test, the placeholder 1e18 of an insert without receipts would end up among
        // the first-receipt times.
        if (p.receipts) {
            firstReceiptMs.push_back(p.first);
            lastReceiptMs.push_back(p.last);
        }
    }

    // Both percentile() and the back() used for the maximum rely on ascending order.
    std::sort(latenciesMs.begin(), latenciesMs.end());
    std::sort(firstReceiptMs.begin(), firstReceiptMs.end());
    std::sort(lastReceiptMs.begin(), lastReceiptMs.end());
    out() << "bench_realtime: " << sockets << " sockets of distinct users on " << threads
          << " client threads, " << inserts << " inserts, " << latenciesMs.size() << " receipts, "
          << missing << " missing" << Qt::endl;
    out() << QString::asprintf("commit -> receipt (ms): p50 %.2f  p90 %.2f  p99 %.2f  max %.2f",
                               percentile(latenciesMs, 50), percentile(latenciesMs, 90),
                               percentile(latenciesMs, 99),
                               latenciesMs.empty() ? 0.0 : latenciesMs.back())
          << Qt::endl;
    // One value per insert rather than per receipt: the first and last lines show how far the
    // fan-out spreads over the sockets. With the default 50 inserts, p99 is simply the largest
    // value.
    out() << QString::asprintf("commit -> first socket of an insert (ms): p50 %.2f  p99 %.2f",
                               percentile(firstReceiptMs, 50), percentile(firstReceiptMs, 99))
          << Qt::endl;
    out() << QString::asprintf("commit -> last socket of an insert (ms): p50 %.2f  p99 %.2f  "
                               "max %.2f",
                               percentile(lastReceiptMs, 50), percentile(lastReceiptMs, 99),
                               lastReceiptMs.empty() ? 0.0 : lastReceiptMs.back())
          << Qt::endl;
    // The limits alone would let an empty result through, because percentile() gives 0 without
    // values; requiring none missing catches the case where no receipt came.
    const bool pass =
        missing == 0 && percentile(latenciesMs, 50) <= 15.0 && percentile(latenciesMs, 99) <= 40.0;
    out() << "target p50 <= 15 ms and p99 <= 40 ms, none missing: " << (pass ? "met" : "NOT met")
          << Qt::endl;

    PQfinish(admin);
    backend.terminate();
    // Waits for the backend to shut down, for up to 20 seconds, before `tmp` removes the data
    // directory underneath it.
    backend.waitForFinished(20000);
    // 0 means the target was met and 2 that it was missed; the earlier returns of 1 mean that no
    // result was reached.
    return pass ? 0 : 2;
}

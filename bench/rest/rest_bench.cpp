// Reads a page of 50 rows with a to-one embed as a signed-in user, through the server's REST
// front and, for comparison, as the same SQL through libpq under the same role and claims (row
// security applies in both). Reports p50/p95 latency on one connection and throughput over 8
// and over 64 keep-alive connections (or --connections N), beside the targets: p50 within 1.15x
// of libpq, throughput at least 0.9x libpq's on 8 connections and 0.8x on 64. "libpq" sends
// begin, identity, query and commit one after another; "libpq-1rt" pipelines them into one round
// trip as the server does.
//
// usage: rest_bench [--backend PATH] [--seconds N] [--connections N] [--rest-threads N]
//                   [--log FILE]
// Starts its own kelmar-backend on a temporary data folder and stops it at the end.

#include "load_average.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Both counts also go into the divisor of the CPU time per request in main(), because the server
// answers the warm-up requests too.
constexpr int kLatencyRequests = 2000;
constexpr int kWarmup = 300;

// The first row of bench_member in the fixture gets this id and, being odd, the first of the two
// associations. The token's subject and the claims sent through libpq must both name it, or the
// policies find no association for the caller.
const char *kUserId = "b0000000-0000-4000-8000-000000000001";

// The policies call bench_my_association(), which itself reads bench_member; as a security definer
// it reads with its owner's rights, so that the member policy doesn't call itself without end.
// 7919 shares no factor with 1000, so the 10,000 items spread evenly, ten to a member. Odd members
// belong to one association and even ones to the other, which leaves 5,000 items in the user's
// own.
const char *kFixtureSql = R"SQL(
create table if not exists public.bench_member (
  id uuid primary key, association_id uuid not null, first_name text, last_name text,
  email text, created_at timestamptz not null default now());
create table if not exists public.bench_item (
  id bigserial primary key, association_id uuid not null,
  owner_id uuid references public.bench_member(id), title text not null, amount numeric(14,2),
  status text not null default 'open', tags text[] not null default '{}',
  created_at timestamptz not null default now());
create index if not exists bench_item_assoc on public.bench_item (association_id);
create or replace function public.bench_my_association() returns uuid
  language sql stable security definer set search_path = public as
  $$ select association_id from public.bench_member where id = auth.uid() $$;
grant execute on function public.bench_my_association() to authenticated;
drop policy if exists member_reads on public.bench_member;
create policy member_reads on public.bench_member for select
  using (association_id = public.bench_my_association());
drop policy if exists item_reads on public.bench_item;
create policy item_reads on public.bench_item for select
  using (association_id = public.bench_my_association());
truncate public.bench_item, public.bench_member;
insert into public.bench_member (id, association_id, first_name, last_name, email)
  select case when g = 1 then 'b0000000-0000-4000-8000-000000000001'::uuid
              else gen_random_uuid() end,
         case when g % 2 = 1 then 'c0000000-0000-4000-8000-000000000001'::uuid
              else 'c0000000-0000-4000-8000-000000000002'::uuid end,
         'First' || g, 'Last' || g, 'm' || g || '@example.test'
  from generate_series(1, 1000) g;
insert into public.bench_item (association_id, owner_id, title, amount, tags)
  select m.association_id, m.id, 'Item ' || g, (g % 1000) / 7.0, array['a', 'b']
  from generate_series(1, 10000) g
  join (select id, association_id, row_number() over (order by id) - 1 as n
        from public.bench_member) m on m.n = (g * 7919) % 1000;
analyze public.bench_member;
analyze public.bench_item;
)SQL";

// What the REST layer runs for the request below (kept in step with its SQL generator).
const char *kRestPath = "/rest/v1/bench_item?select=*,bench_member(first_name,last_name)&limit=50";
// Column 0 is the page as JSON text, with '[]' when there are no rows. It must select the same
// columns in the same order as kRestPath, because main() compares the two lengths in bytes and
// stops when they differ.
const char *kDirectSql =
    "select coalesce(json_agg(_r), '[]')::text, count(*) from (select t0.*, (select "
    "row_to_json(_e) from (select t1.\"first_name\" as \"first_name\", t1.\"last_name\" as "
    "\"last_name\" from public.\"bench_member\" t1 where t1.\"id\" = t0.\"owner_id\") _e) as "
    "\"bench_member\" from public.\"bench_item\" t0 limit 50) _r";

// A JWT needs the URL alphabet without the trailing padding.
QByteArray b64(const QByteArray &d) {
    return d.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// The token is made once for the whole run, so its 7,200 seconds must outlast every measurement;
// very long --seconds values need more.
QJsonObject userClaims() {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return {{"sub", kUserId},     {"role", "authenticated"},   {"aud", "authenticated"},
            {"iat", double(now)}, {"exp", double(now + 7200)}, {"email", "m1@example.test"}};
}

// Signed with the backend's own secret, which stands in for a sign-in. The signature covers the
// two encoded parts with the dot between them, so they must be sent exactly as signed.
QByteArray userToken(const QByteArray &secret) {
    const QByteArray input = b64(R"({"alg":"HS256","typ":"JWT"})") + '.' +
                             b64(QJsonDocument(userClaims()).toJson(QJsonDocument::Compact));
    return input + '.' +
           b64(QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256));
}

// In whatever unit the samples have; measure() passes microseconds.
struct Stats {
    double p50 = 0, p95 = 0, mean = 0;
};

// Sorts its own copy, so the caller's samples keep their order. No samples give zeros instead of
// an index out of range.
Stats summarize(std::vector<double> v) {
    Stats s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    s.p50 = v[v.size() / 2];
    // With 2,000 samples p50 is the element at index 1000 and p95 the one at 1900.
    s.p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
    double sum = 0;
    for (double x : v)
        sum += x;
    s.mean = sum / double(v.size());
    return s;
}

// One keep-alive HTTP/1.1 connection with a blocking socket.
class HttpConnection {
public:
    // A failed connection ends the whole process, so no measurement goes on with fewer connections
    // than it reports.
    HttpConnection(quint16 port, std::string request)
        : m_request(std::move(request)) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            std::perror("connect");
            std::exit(1);
        }
        int one = 1;
        // Without this the kernel may hold back small segments while waiting for an
        // acknowledgement, and that delay would show up as server latency.
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~HttpConnection() { ::close(m_fd); }

    // Sends the request and reads the whole answer; returns the status.
    int roundTrip(size_t *bodySize = nullptr) {
        // A request that is only partly sent counts as failed; there is no second attempt for the
        // rest.
        if (::send(m_fd, m_request.data(), m_request.size(), 0) != ssize_t(m_request.size()))
            return -1;
        size_t headerEnd;
        // One read may bring part of the header, or the header with some of the body, so the
        // search runs again over everything buffered so far.
        while ((headerEnd = m_buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!fill())
                return -1;
        }
        // The status follows "HTTP/1.1 ", which is nine characters long.
        const int status = std::atoi(m_buffer.c_str() + 9);
        size_t length = 0;
        const std::string head = m_buffer.substr(0, headerEnd);
        std::string lower = head;
        // Header names may come in any case. Lowering keeps every position, so an offset found in
        // the copy also fits the original.
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        const size_t cl = lower.find("content-length:");
        // 15 is the length of "content-length:", and strtoul() skips the blank after it. The
        // length must be given by this header: a chunked body is not decoded, and without the
        // header the body is taken as empty.
        if (cl != std::string::npos)
            length = std::strtoul(head.c_str() + cl + 15, nullptr, 10);
        // The 4 is the blank line that ends the header: a header end at 180 and a body of 9,000
        // bytes make 9,184.
        const size_t total = headerEnd + 4 + length;
        while (m_buffer.size() < total) {
            if (!fill())
                return -1;
        }
        if (bodySize)
            *bodySize = length;
        // Takes away just this answer; bytes read beyond it stay for the next call.
        m_buffer.erase(0, total);
        return status;
    }

private:
    // Blocks until something arrives. False means that the server closed the connection or the
    // read failed, and both end the round trip with -1.
    bool fill() {
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, size_t(n));
        return true;
    }

    int m_fd = -1;
    std::string m_request;
    std::string m_buffer;
};

// One libpq connection as the authenticator, doing per request what the server does: a
// transaction with role and claims set as bound values, the statement, the end.
class DirectConnection {
public:
    // The claims are kept as a member because each request passes libpq a pointer into them.
    DirectConnection(const QByteArray &conninfo, QByteArray claims)
        : m_claims(std::move(claims)) {
        m_conn = PQconnectdb(conninfo.constData());
        if (PQstatus(m_conn) != CONNECTION_OK) {
            std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(m_conn));
            std::exit(1);
        }
    }
    ~DirectConnection() { PQfinish(m_conn); }

    // The same four statements in one round trip (libpq pipeline mode), as the server sends them.
    bool pipelined(size_t *bodySize = nullptr) {
        PQenterPipelineMode(m_conn);
        // Bound in the order of $1 to $3: role, claims, subject. $1 is used twice. The last
        // argument of set_config() limits each setting to the transaction, so the connection is
        // the authenticator again after it ends, and every request has to set them anew.
        const char *cfg[] = {"authenticated", m_claims.constData(), kUserId};
        PQsendQueryParams(m_conn, "begin", 0, nullptr, nullptr, nullptr, nullptr, 0);
        PQsendQueryParams(m_conn,
                          "select set_config('role', $1, true), "
                          "set_config('request.jwt.claims', $2, true), "
                          "set_config('request.jwt.claim.sub', $3, true), "
                          "set_config('request.jwt.claim.role', $1, true)",
                          3, nullptr, cfg, nullptr, nullptr, 0);
        PQsendQueryParams(m_conn, kDirectSql, 0, nullptr, nullptr, nullptr, nullptr, 0);
        // The statement only reads, so rolling back loses nothing, and it drops the role and
        // claims just as the commit in request() does.
        PQsendQueryParams(m_conn, "rollback", 0, nullptr, nullptr, nullptr, nullptr, 0);
        // Marks the end of the batch and sends what is queued. The server answers the statements
        // in order up to this point.
        PQpipelineSync(m_conn);
        bool ok = true;
        for (int statement = 0; statement < 4; ++statement) {
            // Each statement's results end with a null, which has to be read before the next
            // statement's can be fetched. Index 2 is the page itself.
            while (PGresult *r = PQgetResult(m_conn)) {
                if (statement == 2 && PQresultStatus(r) == PGRES_TUPLES_OK && bodySize)
                    *bodySize = size_t(PQgetlength(r, 0, 0));
                // After an error the server skips the statements up to the sync and libpq reports
                // them as aborted, so this catches them too.
                if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
                    ok = false;
                PQclear(r);
            }
        }
        // The sync has a result of its own with no null after it. It must be taken off before
        // leaving pipeline mode, which libpq refuses while results are pending.
        PGresult *sync = PQgetResult(m_conn);
        PQclear(sync);
        PQexitPipelineMode(m_conn);
        return ok;
    }

    bool request(size_t *bodySize = nullptr) {
        // PQexec() waits for its answer, as do the calls below, so a request costs four round
        // trips here.
        PQclear(PQexec(m_conn, "begin"));
        const char *cfg[] = {"authenticated", m_claims.constData(), kUserId};
        PGresult *r = PQexecParams(m_conn,
                                   "select set_config('role', $1, true), "
                                   "set_config('request.jwt.claims', $2, true), "
                                   "set_config('request.jwt.claim.sub', $3, true), "
                                   "set_config('request.jwt.claim.role', $1, true)",
                                   3, nullptr, cfg, nullptr, nullptr, 0);
        PQclear(r);
        r = PQexecParams(m_conn, kDirectSql, 0, nullptr, nullptr, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok)
            std::fprintf(stderr, "libpq: %s\n", PQresultErrorMessage(r));
        // The length in bytes of the JSON text, comparable with the Content-Length of the REST
        // answer.
        if (ok && bodySize)
            *bodySize = size_t(PQgetlength(r, 0, 0));
        PQclear(r);
        // Runs after a failed statement too: PostgreSQL then rolls back, and the connection is
        // ready for the next begin.
        PQclear(PQexec(m_conn, "commit"));
        return ok;
    }

private:
    PGconn *m_conn = nullptr;
    QByteArray m_claims;
};

// CPU seconds (user + system) the process has used so far.
double cpuSeconds(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = f.readAll();
    // The process name stands in parentheses and may hold blanks, so the split starts after the
    // last one. The list then begins with the third field of the line, which puts user time (field
    // 14) at index 11 and system time (field 15) at 12. Child processes have fields of their own
    // and are not counted.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    // The kernel counts in clock ticks: at 100 a second, 250 ticks are 2.5 seconds.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The requests of the latest measure() call over all its connection counts, without warm-up and
// latency samples. Each call starts it at zero again, so main() must read it before measuring
// anything else.
long g_lastCount = 0;

// What one way of asking gave: its latency on one connection, its rate on each count of
// connections.
struct Measured {
    Stats latency;
    // One rate per entry of the connection counts, in the same order; main() pairs them by index.
    std::vector<double> rates;
};

// make() returns an owning pointer to a new client and is also called inside the threads, so every
// thread has a connection to itself; a libpq connection can't be used by two threads at once.
// make() and call() must therefore bear being run by many threads together.
template<typename MakeClient, typename Call>
Measured measure(const char *label, MakeClient make, Call call, int seconds,
                 const std::vector<int> &connectionCounts) {
    Measured m;
    {
        // The block closes this connection before the throughput part, which then runs with
        // exactly the connections it prints.
        auto client = make();
        for (int i = 0; i < kWarmup; ++i)
            call(*client);
        std::vector<double> samples;
        // Reserved ahead, so the vector doesn't have to grow between samples.
        samples.reserve(kLatencyRequests);
        for (int i = 0; i < kLatencyRequests; ++i) {
            const auto t0 = Clock::now();
            call(*client);
            samples.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
        m.latency = summarize(samples);
    }
    g_lastCount = 0;
    std::printf("%-9s p50 %7.0f us  p95 %7.0f us  mean %7.0f us ", label, m.latency.p50,
                m.latency.p95, m.latency.mean);
    for (const int connections : connectionCounts) {
        // Relaxed reads are enough for this flag, as it guards no other data; the counts are added
        // atomically and read after the joins.
        std::atomic<bool> stop{false};
        std::atomic<long> done{0};
        std::vector<std::thread> threads;
        for (int c = 0; c < connections; ++c) {
            threads.emplace_back([&] {
                auto client = make();
                long n = 0;
                while (!stop.load(std::memory_order_relaxed)) {
                    call(*client);
                    ++n;
                }
                // Each thread counts for itself and adds its sum once, which keeps the threads
                // from contending for one counter on every request.
                done += n;
            });
        }
        const auto t0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        stop = true;
        for (auto &t : threads)
            t.join();
        // The time is taken after the joins, because requests under way at the stop are still
        // finished and counted: 40,000 requests in 5.02 s give 7,968 a second, not 8,000.
        const double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
        m.rates.push_back(double(done.load()) / elapsed);
        g_lastCount += done.load();
        std::printf(" | %2d connections: %6.0f req/s", connections, m.rates.back());
    }
    std::printf("\n");
    std::fflush(stdout);
    return m;
}

} // namespace

int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    QString backendBinary = QStringLiteral(KELMAR_BACKEND_BINARY);
    int seconds = 5;
    QString logPath;
    std::string restThreads; // empty: the backend's default
    int connectionCount = 0; // 0: 8, then 64
    // The bound leaves a value to read for every option; an option standing last without one is
    // passed over, as are unknown words.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--backend") == 0)
            backendBinary = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--log") == 0)
            logPath = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--connections") == 0)
            connectionCount = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rest-threads") == 0)
            restThreads = argv[++i];
    }

    // The cluster runs as `postgres`, which cannot enter /root: keep the folder under /tmp.
    QTemporaryDir tmp(QStringLiteral("/tmp/kelmar-bench-rest-XXXXXX"));
    tmp.setAutoRemove(true);
    const QString dataDir = tmp.path() + "/data";
    // QTemporaryDir opens the folder to its owner alone; the postgres user needs to pass through
    // it to reach the data below.
    QFile::setPermissions(tmp.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    const pid_t child = fork();
    if (child == 0) {
        // In a process group of its own the backend doesn't get the terminal's Ctrl+C along with
        // the bench.
        setpgid(0, 0);
        const QByteArray bin = backendBinary.toLocal8Bit();
        const QByteArray dir = dataDir.toLocal8Bit();
        const QByteArray log =
            (logPath.isEmpty() ? tmp.path() + "/backend.log" : logPath).toLocal8Bit();
        // Sends the backend's output to the log, with stderr joined to it below, so it doesn't mix
        // with the printed results.
        FILE *out = std::freopen(log.constData(), "w", stdout);
        (void)out;
        dup2(fileno(stdout), fileno(stderr));
        if (restThreads.empty())
            execl(bin.constData(), bin.constData(), "--data-dir", dir.constData(), "--no-fsync",
                  static_cast<char *>(nullptr));
        else
            execl(bin.constData(), bin.constData(), "--data-dir", dir.constData(), "--no-fsync",
                  "--rest-threads", restThreads.c_str(), static_cast<char *>(nullptr));
        // Reached only when execl() fails. _exit() leaves out the destructors and exit handlers of
        // the copied process, which must not touch the parent's temporary folder.
        _exit(127);
    }
    // Waiting matters as much as the signal: the temporary folder is removed when main() ends, and
    // the backend must have finished with it by then.
    auto stopBackend = [child] {
        kill(child, SIGTERM);
        int status = 0;
        waitpid(child, &status, 0);
    };

    QJsonObject info;
    // Up to 600 tries, 100 ms apart, so about a minute. A file that is only half written doesn't
    // parse, gives an empty object and is simply read again.
    for (int i = 0; i < 600 && info.isEmpty(); ++i) {
        QFile f(dataDir + "/backend.json");
        if (f.open(QIODevice::ReadOnly))
            info = QJsonDocument::fromJson(f.readAll()).object();
        if (info.isEmpty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (info.isEmpty()) {
        std::fprintf(stderr, "kelmar-backend did not start (see %s/backend.log)\n",
                     qPrintable(tmp.path()));
        stopBackend();
        // Keeps the folder, so that the log named in the message can still be read.
        tmp.setAutoRemove(false);
        return 1;
    }
    QFile secretsFile(dataDir + "/secrets.json");
    secretsFile.open(QIODevice::ReadOnly);
    const QJsonObject secrets = QJsonDocument::fromJson(secretsFile.readAll()).object();
    const QByteArray socketDir = (dataDir + "/socket").toLocal8Bit();
    // A host that is a path makes libpq use the Unix socket in that folder, and the port only
    // selects the socket's name. The fixture needs the superuser; the measured requests log in as
    // the authenticator and take their role per transaction.
    const QByteArray superInfo = "host=" + socketDir +
                                 " port=5432 dbname=kelmar user=postgres password=" +
                                 secrets.value("db_super_password").toString().toUtf8();
    const QByteArray appInfo = "host=" + socketDir +
                               " port=5432 dbname=kelmar user=authenticator password=" +
                               secrets.value("authenticator_password").toString().toUtf8();

    {
        PGconn *admin = PQconnectdb(superInfo.constData());
        // The script goes as one string and so runs as one transaction: an error undoes all of it.
        // PQexec() returns the last statement's result, or null without a connection, which the
        // check below also treats as a failure.
        PGresult *r = PQexec(admin, kFixtureSql);
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
            std::fprintf(stderr, "fixture: %s\n", PQresultErrorMessage(r));
            PQclear(r);
            PQfinish(admin);
            stopBackend();
            return 1;
        }
        PQclear(r);
        PQfinish(admin);
    }

    const QUrl url(info.value("url").toString());
    const quint16 port = quint16(url.port());
    const QByteArray anonKey = info.value("anon_key").toString().toUtf8();
    const QByteArray token = userToken(secrets.value("jwt_secret").toString().toUtf8());
    // The front answers a Host line without the listening port 421, as any name it doesn't serve.
    const std::string request =
        std::string("GET ") + kRestPath + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\napikey: " + anonKey.toStdString() + "\r\nAuthorization: Bearer " +
        token.toStdString() + "\r\nAccept: application/json\r\n\r\n";

    // Both paths must give the same page.
    size_t restBytes = 0, directBytes = 0;
    {
        HttpConnection c(port, request);
        const int status = c.roundTrip(&restBytes);
        DirectConnection d(appInfo, QJsonDocument(userClaims()).toJson(QJsonDocument::Compact));
        d.request(&directBytes);
        std::printf("GET %s -> %d, %zu bytes (libpq: %zu bytes)\n", kRestPath, status, restBytes,
                    directBytes);
        // Compares the lengths, not the contents. It runs before any timing, so figures are never
        // printed for two paths that return pages of different size.
        if (status != 200 || restBytes != directBytes) {
            std::fprintf(stderr, "the two paths disagree\n");
            stopBackend();
            return 1;
        }
    }

    const std::vector<int> counts =
        connectionCount > 0 ? std::vector<int>{connectionCount} : std::vector<int>{8, 64};
    // The order counts: REST comes last, because the CPU figure is read around it and uses the
    // request count it leaves behind.
    const Measured direct = measure(
        "libpq",
        [&] {
            return std::make_unique<DirectConnection>(
                appInfo, QJsonDocument(userClaims()).toJson(QJsonDocument::Compact));
        },
        [](DirectConnection &d) { d.request(); }, seconds, counts);
    const Measured pipe = measure(
        "libpq-1rt",
        [&] {
            return std::make_unique<DirectConnection>(
                appInfo, QJsonDocument(userClaims()).toJson(QJsonDocument::Compact));
        },
        [](DirectConnection &d) { d.pipelined(); }, seconds, counts);
    const double cpuBefore = cpuSeconds(child);
    const Measured rest = measure(
        "rest", [&] { return std::make_unique<HttpConnection>(port, request); },
        [](HttpConnection &c) {
            // A refused request may be answered faster than a real one and would flatter the rate,
            // so the first failure ends the bench.
            if (c.roundTrip() != 200) {
                std::fprintf(stderr, "request failed\n");
                std::exit(1);
            }
        },
        seconds, counts);

    // With 97,700 requests in the throughput part the divisor is 100,000, and 10 CPU seconds come
    // out as 100 us each.
    const double cpuPerRequest =
        (cpuSeconds(child) - cpuBefore) / double(kLatencyRequests + kWarmup + g_lastCount);
    std::printf("server CPU per request: %.0f us (every thread)\n", cpuPerRequest * 1e6);
    std::printf("p50 ratio rest/libpq-1rt: %.2fx\n", rest.latency.p50 / pipe.latency.p50);
    // The targets are against libpq doing the same work one statement at a time.
    const double p50Ratio = rest.latency.p50 / direct.latency.p50;
    // The latency and every throughput ratio must all hold; one miss is enough. At 400 us for
    // libpq, REST may take up to 460.
    bool met = p50Ratio <= 1.15;
    std::printf("p50 ratio rest/libpq: %.2fx (target <= 1.15x)\n", p50Ratio);
    for (size_t i = 0; i < counts.size(); ++i) {
        // Goes by the number of connections and not by position, so a count given with
        // --connections is judged too: 32 by 0.9, 100 by 0.8.
        const double target = counts[i] >= 64 ? 0.8 : 0.9;
        const double ratio = rest.rates[i] / direct.rates[i];
        met = met && ratio >= target;
        std::printf("throughput rest/libpq on %d connections: %.2fx (target >= %.1fx)\n", counts[i],
                    ratio, target);
    }
    std::printf("%s\n", met ? "targets met" : "targets NOT met");
    stopBackend();
    // A missed target shows in the printed line alone and doesn't change the exit code; 1 is kept
    // for a run that could not be carried out.
    return 0;
}

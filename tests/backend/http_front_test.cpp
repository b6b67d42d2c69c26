// The HTTP front under clients that try to hold it: bodies and heads over their caps, clients
// that never read, half-sent requests, many connections, and no descriptors left. Each case
// runs its own in-process front with shortened limits, and a probe request on a fresh
// connection must be answered throughout.
#include "http/http_server.h"
#include "support/test_backend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSet>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <qcoro/qcorotimer.h>

#include <atomic>
#include <functional>
#include <mutex>

using namespace kelmar::backend;

namespace {

QCoro::Task<HttpResponse> countAndAnswer(int *calls, QByteArray body) {
    ++*calls;
    co_return HttpResponse::text(200, body);
}

QCoro::Task<qint64> fixedLimit(qint64 bytes) {
    co_return bytes;
}

// Answers after `ms` on its thread's event loop, so that requests on one thread interleave: the
// request's own `n`, the answering thread and how many requests that handler has served.
QCoro::Task<HttpResponse> answerLater(std::shared_ptr<int> served, HttpRequest request, int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
    ++*served;
    co_return HttpResponse::text(200, request.queryValue("n").toUtf8() + ' ' +
                                          QByteArray::number(quintptr(QThread::currentThread())));
}

bool waitUntil(const std::function<bool()> &done, int ms = 3000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

struct Answer {
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// A client that writes bytes exactly as given and reads answers off the wire.
class RawClient {
public:
    // `readBuffer` > 0: Qt stops taking bytes off the kernel past that many unread ones.
    explicit RawClient(quint16 port, qint64 readBuffer = 0) {
        m_socket.setReadBufferSize(readBuffer);
        // Connected is remembered: a server that answers and closes at once may take the
        // socket past the connected state within one turn of the event loop.
        bool connected = false;
        QObject::connect(&m_socket, &QTcpSocket::connected, [&connected] { connected = true; });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        waitUntil([&connected] { return connected; });
        QObject::disconnect(&m_socket, &QTcpSocket::connected, nullptr, nullptr);
    }
    void send(const QByteArray &bytes) { m_socket.write(bytes); }
    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool closedWithin(int ms) {
        return waitUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; },
                         ms);
    }
    // The next final answer (an interim 100 Continue is skipped), or status 0. The answer to
    // a HEAD request has no body whatever its length says.
    Answer answer(int ms = 3000, bool toHead = false) {
        Answer a;
        waitUntil(
            [&] {
                m_in += m_socket.readAll();
                while (m_in.startsWith("HTTP/1.1 100 ")) {
                    const qsizetype end = m_in.indexOf("\r\n\r\n");
                    if (end < 0)
                        return false;
                    m_in.remove(0, end + 4);
                    m_sawContinue = true;
                }
                const qsizetype end = m_in.indexOf("\r\n\r\n");
                if (end < 0)
                    return false;
                const QByteArray head = m_in.left(end);
                const qsizetype at = head.toLower().indexOf("content-length: ");
                const qint64 length =
                    at < 0 || toHead ? 0 : head.mid(at + 16).split('\r').value(0).toLongLong();
                if (m_in.size() < end + 4 + length)
                    return false;
                a.status = head.split(' ').value(1).toInt();
                a.head = head;
                a.body = m_in.mid(end + 4, length);
                m_in.remove(0, end + 4 + length);
                return true;
            },
            ms);
        return a;
    }
    bool sawContinue() const { return m_sawContinue; }

private:
    QTcpSocket m_socket;
    QByteArray m_in;
    bool m_sawContinue = false;
};

class Front {
public:
    explicit Front(HttpLimits limits) {
        server.setLimits(limits);
        port = server.listen(QHostAddress::LocalHost, 0);
        server.route({"GET", "HEAD"}, "/probe",
                     [this](HttpRequest) { return countAndAnswer(&probes, "alive"); });
        server.route({"POST"}, "/echo",
                     [this](HttpRequest r) { return countAndAnswer(&echoes, r.body); });
        RouteOptions small;
        small.bodyLimit = [](HttpRequest) {
            return fixedLimit(100);
        };
        server.route(
            {"POST"}, "/upload/", [this](HttpRequest r) { return countAndAnswer(&echoes, r.body); },
            small);
        server.route({"GET"}, "/big", [this](HttpRequest) {
            return countAndAnswer(&bigs, QByteArray(4 * 1024 * 1024, 'b'));
        });
    }
    QByteArray host() const { return "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n"; }
    QByteArray get(const QByteArray &path) const {
        return "GET " + path + " HTTP/1.1\r\n" + host() + "\r\n";
    }
    // A fresh connection asks /probe.
    bool probeAnswered() {
        RawClient c(port);
        c.send(get("/probe"));
        const Answer a = c.answer();
        return a.status == 200 && a.body == "alive";
    }

    HttpServer server;
    quint16 port = 0;
    int probes = 0;
    int echoes = 0;
    int bigs = 0;
};

HttpLimits shortLimits() {
    HttpLimits l;
    l.maxHeaderBytes = 1024;
    l.maxBody = 1000;
    l.maxPendingOutput = 256 * 1024;
    l.headerTimeoutMs = 300;
    l.idleTimeoutMs = 600;
    l.maxConnectionsPerPeer = 8;
    l.maxConnectionsPerLoopbackPeer = 8;
    l.acceptRetryMs = 50;
    l.lingerMs = 500;
    return l;
}

} // namespace

TEST(HttpFront, BodiesAreRefusedByTheirDeclaredLength) {
    Front f(shortLimits());
    struct Case {
        const char *name;
        QByteArray request;
        int status;
        QByteArray body; // expected echo for 200
    };
    const QByteArray h = f.host();
    const QList<Case> cases{
        {"within the default limit",
         "POST /echo HTTP/1.1\r\n" + h + "Content-Length: 5\r\n\r\nhello", 200, "hello"},
        // Only the head is sent: the refusal must not wait for a body that never comes.
        {"declared over the default limit",
         "POST /echo HTTP/1.1\r\n" + h + "Content-Length: 10485760\r\n\r\n",
         413,
         {}},
        // Sent anyway: the answer must still reach the client rather than a reset.
        {"declared over the limit and sent regardless",
         "POST /echo HTTP/1.1\r\n" + h + "Content-Length: 4194304\r\n\r\n" +
             QByteArray(4 * 1024 * 1024, 'x'),
         413,
         {}},
        {"declared over the route's own limit",
         "POST /upload/x HTTP/1.1\r\n" + h + "Content-Length: 101\r\n\r\n",
         413,
         {}},
        {"chunked within the limit",
         "POST /echo HTTP/1.1\r\n" + h +
             "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\n",
         200, "abcde"},
        {"chunked over the limit",
         "POST /echo HTTP/1.1\r\n" + h + "Transfer-Encoding: chunked\r\n\r\n7d0\r\n",
         413,
         {}},
        {"length and chunked together",
         "POST /echo HTTP/1.1\r\n" + h +
             "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         400,
         {}},
        {"malformed length",
         "POST /echo HTTP/1.1\r\n" + h + "Content-Length: 1e3\r\n\r\n",
         400,
         {}},
    };
    for (const Case &c : cases) {
        const int before = f.echoes;
        RawClient client(f.port);
        client.send(c.request);
        const Answer a = client.answer();
        EXPECT_EQ(a.status, c.status) << c.name << ": " << a.head.toStdString();
        if (c.status == 200) {
            EXPECT_EQ(a.body, c.body) << c.name;
        } else {
            EXPECT_EQ(f.echoes, before) << c.name << ": the handler never ran";
            EXPECT_TRUE(client.closedWithin(1000)) << c.name;
        }
    }

    // A client that asks first is told to go on only when its body fits.
    RawClient asking(f.port);
    asking.send("POST /echo HTTP/1.1\r\n" + h +
                "Expect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    EXPECT_TRUE(waitUntil([&] { return asking.connected(); }));
    kelmar::test::pump(100);
    asking.send("ok");
    const Answer a = asking.answer();
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "ok");
    EXPECT_TRUE(asking.sawContinue());
    EXPECT_TRUE(f.probeAnswered());
}

TEST(HttpFront, HeadBlocksAreCappedAndTimedOut) {
    Front f(shortLimits());
    // No end of head within the cap.
    RawClient endless(f.port);
    endless.send("GET /probe HTTP/1.1\r\n" + f.host() + "X-Fill: " + QByteArray(2000, 'a'));
    EXPECT_EQ(endless.answer().status, 431);
    EXPECT_TRUE(endless.closedWithin(1000));

    // A complete head larger than the cap.
    RawClient large(f.port);
    large.send("GET /probe HTTP/1.1\r\n" + f.host() + "X-Fill: " + QByteArray(2000, 'a') +
               "\r\n\r\n");
    EXPECT_EQ(large.answer().status, 431);

    // Half-sent heads are answered 408 and closed after the header time-out, while the probe
    // goes on being answered.
    QList<std::shared_ptr<RawClient>> held;
    for (int i = 0; i < 6; ++i) {
        held.append(std::make_shared<RawClient>(f.port));
        held.last()->send("GET /probe HTTP/1.1\r\n" + f.host() + "X-Slow: ");
    }
    EXPECT_TRUE(f.probeAnswered());
    for (const auto &c : held) {
        c->send("a"); // trickling bytes does not extend the time-out
        EXPECT_EQ(c->answer(2000).status, 408);
        EXPECT_TRUE(c->closedWithin(1000));
    }
    EXPECT_TRUE(f.probeAnswered());

    // An idle connection that never sends a byte is closed too.
    RawClient idle(f.port);
    EXPECT_TRUE(idle.closedWithin(2000));
    EXPECT_TRUE(waitUntil([&] { return f.server.connectionCount() == 0; }));
}

TEST(HttpFront, AClientThatNeverReadsStopsBeingRead) {
    Front f(shortLimits());
    RawClient greedy(f.port, 1024);
    QByteArray pipelined;
    for (int i = 0; i < 40; ++i)
        pipelined += f.get("/big");
    greedy.send(pipelined);
    kelmar::test::pump(300);
    // 40 answers of 4 MiB would be 160 MiB held for it; the front stops after the kernel's
    // buffers and the output limit are full.
    EXPECT_LT(f.bigs, 10);
    EXPECT_TRUE(f.probeAnswered());
    // With no progress the connection is dropped after the idle time.
    EXPECT_TRUE(waitUntil([&] { return f.server.connectionCount() == 0; }, 3000));
    EXPECT_LT(f.bigs, 10);
}

// At the cap a peer's oldest idle keep-alive connection makes room for its new one; only a peer
// whose every connection is busy is refused.
TEST(HttpFront, AtThePeerCapTheOldestIdleConnectionMakesRoom) {
    HttpLimits limits = shortLimits();
    limits.headerTimeoutMs = 5000;
    limits.idleTimeoutMs = 5000;
    Front f(limits);
    QList<std::shared_ptr<RawClient>> held;
    for (int i = 0; i < limits.maxConnectionsPerLoopbackPeer; ++i) {
        held.append(std::make_shared<RawClient>(f.port));
        held.last()->send(f.get("/probe"));
        ASSERT_EQ(held.last()->answer().status, 200);
    }
    ASSERT_EQ(f.server.connectionCount(), limits.maxConnectionsPerLoopbackPeer);

    RawClient extra(f.port);
    extra.send(f.get("/probe"));
    EXPECT_EQ(extra.answer().status, 200);
    EXPECT_TRUE(held.first()->closedWithin(3000)) << "the oldest idle connection was closed";
    for (qsizetype i = 1; i < held.size(); ++i) {
        held[i]->send(f.get("/probe"));
        EXPECT_EQ(held[i]->answer().status, 200) << "connection " << i << " stays";
    }

    // Every connection busy with a request head: nothing to close, the new one is refused.
    held.removeFirst();
    for (const auto &c : held)
        c->send("GET /probe HTTP/1.1\r\n");
    extra.send("GET /probe HTTP/1.1\r\n");
    kelmar::test::pump(100);
    const int answered = f.probes;
    RawClient refused(f.port);
    refused.send(f.get("/probe"));
    EXPECT_EQ(refused.answer().status, 503);
    EXPECT_EQ(f.probes, answered);
    // A closed connection makes room again.
    held.removeFirst();
    EXPECT_TRUE(waitUntil(
        [&] { return f.server.connectionCount() < limits.maxConnectionsPerLoopbackPeer; }));
    EXPECT_TRUE(f.probeAnswered());
}

// Every local process is the loopback peer: nine app instances with five pools of six
// connections each, all busy at once, stay below its cap.
TEST(HttpFront, LoopbackRoomsManyAppInstances) {
    HttpLimits limits;
    limits.headerTimeoutMs = 10'000;
    Front f(limits);
    constexpr int kHeld = 9 * 5 * 6;
    QList<std::shared_ptr<RawClient>> held;
    for (int i = 0; i < kHeld; ++i) {
        held.append(std::make_shared<RawClient>(f.port));
        held.last()->send("GET /probe HTTP/1.1\r\n");
    }
    EXPECT_TRUE(waitUntil([&] { return f.server.connectionCount() == kHeld; }, 10000))
        << f.server.connectionCount();
    EXPECT_TRUE(f.probeAnswered());
}

TEST(HttpFront, AcceptingResumesAfterDescriptorsRanOut) {
    Front f(shortLimits());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Use up every descriptor but one, which the client's socket takes: the front's accept
    // then fails with EMFILE.
    QList<int> filler;
    for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY))
        filler.append(fd);
    ASSERT_FALSE(filler.isEmpty());
    ::close(filler.takeLast());
    RawClient client(f.port);
    client.send(f.get("/probe"));
    kelmar::test::pump(200);
    EXPECT_EQ(f.probes, 0) << "nothing can be accepted now";
    for (const int fd : filler)
        ::close(fd);
    const Answer a = client.answer();
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(a.status, 200) << "the waiting connection is accepted once descriptors are free";
    EXPECT_TRUE(f.probeAnswered());
}

TEST(HttpFront, RequestsOnOneConnectionAreAnsweredInOrder) {
    Front f(shortLimits());
    RawClient client(f.port);
    // Sent in one write: a body ends exactly where the next head begins.
    client.send("POST /echo HTTP/1.1\r\n" + f.host() + "Content-Length: 3\r\n\r\none" +
                f.get("/probe") + "POST /echo HTTP/1.1\r\n" + f.host() +
                "Transfer-Encoding: chunked\r\n\r\n5\r\nthree\r\n0\r\n\r\n" +
                "HEAD /probe HTTP/1.1\r\n" + f.host() + "\r\n");
    EXPECT_EQ(client.answer().body, "one");
    EXPECT_EQ(client.answer().body, "alive");
    EXPECT_EQ(client.answer().body, "three");
    const Answer head = client.answer(3000, true);
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.head.contains("Content-Length: 5")) << "the length a GET would have";
    EXPECT_TRUE(client.connected());
}

// A route on threads of its own: each thread makes its handler once, requests from many
// connections at once are answered by those threads only, each with its own request's answer,
// and the rest of the front stays on the main thread.
TEST(HttpFront, RoutesOnThreadsAnswerEveryRequestFromTheirOwnThreads) {
    Front f(HttpLimits{});
    std::mutex mutex;
    QSet<quintptr> madeOn;
    std::atomic<int> made{0};
    f.server.routeOnThreads({"GET"}, "/threaded", 3, [&]() -> HttpHandler {
        {
            const std::lock_guard lock(mutex);
            madeOn.insert(quintptr(QThread::currentThread()));
        }
        ++made;
        auto served = std::make_shared<int>(0); // this thread's own, never shared
        return [served](HttpRequest r) {
            return answerLater(served, std::move(r), 5);
        };
    });
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int c = 0; c < 12; ++c)
        clients.push_back(std::make_unique<RawClient>(f.port));
    QSet<QByteArray> answeredBy;
    for (int round = 0; round < 5; ++round) {
        for (int c = 0; c < 12; ++c)
            clients[c]->send(f.get("/threaded?n=" + QByteArray::number(round * 100 + c)));
        ASSERT_TRUE(f.probeAnswered()) << "the main thread's routes are answered meanwhile";
        for (int c = 0; c < 12; ++c) {
            const Answer a = clients[c]->answer();
            ASSERT_EQ(a.status, 200);
            const QList<QByteArray> parts = a.body.split(' ');
            ASSERT_EQ(parts.size(), 2);
            EXPECT_EQ(parts[0], QByteArray::number(round * 100 + c)) << "its own request's answer";
            answeredBy.insert(parts[1]);
        }
    }
    EXPECT_EQ(made.load(), 3);
    const std::lock_guard lock(mutex);
    EXPECT_EQ(madeOn.size(), 3);
    EXPECT_FALSE(madeOn.contains(quintptr(QThread::currentThread())));
    for (const QByteArray &thread : answeredBy)
        EXPECT_TRUE(madeOn.contains(thread.toULongLong())) << "answered on a thread of the route";
    EXPECT_GE(answeredBy.size(), 2) << "requests in hand spread over the threads";
}

// A front that goes away while its threads still have requests in hand stops them, with
// nothing left to touch what it freed.
TEST(HttpFront, AFrontWithRequestsInHandOnItsThreadsStopsCleanly) {
    auto f = std::make_unique<Front>(HttpLimits{});
    f->server.routeOnThreads({"GET"}, "/slow", 2, []() -> HttpHandler {
        auto served = std::make_shared<int>(0);
        return [served](HttpRequest r) {
            return answerLater(served, std::move(r), 300);
        };
    });
    const quint16 port = f->port;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int c = 0; c < 4; ++c) {
        clients.push_back(std::make_unique<RawClient>(port));
        clients.back()->send(f->get("/slow?n=1"));
    }
    kelmar::test::pump(50);
    f.reset();
    for (auto &c : clients)
        EXPECT_TRUE(c->closedWithin(3000));
    kelmar::test::pump(400); // the time the handlers would have answered in
}

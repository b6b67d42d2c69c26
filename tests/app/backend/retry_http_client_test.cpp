// The retry policy of the backend's HTTP client against a fault-injecting local server, with the
// waits shortened (20 ms × 1.5^n in place of 500 ms × 1.5^n).
#include "coro_test_util.h"
#include "fault_http_server.h"

#include "core/backend/backend_exception.h"
#include "core/backend/postgrest_query.h"
#include "core/backend/retry_http_client.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace kelmar::core;
using kelmar::test::await;
using kelmar::test::FaultHttpServer;
using Action = FaultHttpServer::Action;
using namespace std::chrono_literals;

namespace {

// These tests drive the backend's HTTP client against a scripted local server and compare what it
// returns or throws with how many requests or connections arrived. A request is built by a helper
// and sent by a client with a shortened policy, while the server plays one scripted action per
// request. The retrying signal reports the repeats. The rule running through the cases is that a
// GET may go again after most failures, whereas a POST goes again only if it never left the
// client, the answer shows it was not processed, or it is marked repeatable.
RetryPolicy fastPolicy() {
    RetryPolicy p;
    // The three waits become 20, 30 and 45 ms, so a case that uses up its retries spends 95 ms
    // waiting instead of 2375 ms.
    p.firstDelay = 20ms;
    p.connectTimeout = 300ms;
    return p;
}

// Content-Type is set only along with a body, so requests without one carry no type of their own.
// Callers may still change the URL, headers or limits before sending.
HttpRequest request(const QByteArray &method, const QUrl &url, const QByteArray &body = {}) {
    HttpRequest r;
    r.method = method;
    r.url = url;
    r.body = body;
    if (!body.isEmpty())
        r.setHeader("Content-Type", "application/json");
    return r;
}

// One row of the status table. The statuses are played in order, one per arriving request, and
// expectedAttempts says how many of them may be used up. A status left over is bait: in POST 500,
// 200 a wrong repeat would come back as 200 after two requests.
struct StatusCase {
    const char *method;
    QList<int> statuses;
    int expectedAttempts;
    int expectedStatus;
};

} // namespace

TEST(RetryPolicy, DelaysAre500Then750Then1125Milliseconds) {
    // A default policy, because fastPolicy overrides some of the values checked here. Each wait is
    // 1.5 times the one before: 500, then 750, then 1125 ms. With three retries these are all the
    // waits a request can meet.
    const RetryPolicy p;
    EXPECT_EQ(p.maxRetries, 3);
    EXPECT_EQ(p.delayBefore(0), 500ms);
    EXPECT_EQ(p.delayBefore(1), 750ms);
    EXPECT_EQ(p.delayBefore(2), 1125ms);
    EXPECT_EQ(p.connectTimeout, 20s);
    EXPECT_EQ(p.idleTimeout, 15s);
    EXPECT_EQ(p.answerTimeout, 30s);
}

TEST(RetryHttpClient, StatusTable) {
    const QList<StatusCase> cases = {
        {"GET", {404}, 1, 404},
        {"GET", {409}, 1, 409},
        {"GET", {503, 503, 503, 200}, 4, 200},
        {"GET", {503, 503, 503, 503}, 4, 503}, // the fourth answer is returned
        {"GET", {408, 425, 429, 200}, 4, 200},
        {"GET", {500, 502, 200}, 3, 200},
        {"PUT", {500, 200}, 2, 200},
        {"PATCH", {504, 200}, 2, 200},
        {"DELETE", {500, 200}, 2, 200},
        {"HEAD", {503, 200}, 2, 200},
        // Not idempotent: repeated only when the answer proves it was not processed.
        {"POST", {503, 503, 200}, 3, 200},
        {"POST", {408, 425, 429, 200}, 4, 200},
        {"POST", {500, 200}, 1, 500},
        {"POST", {502, 200}, 1, 502},
        {"POST", {201}, 1, 201},
        {"POST", {400}, 1, 400},
    };
    for (const StatusCase &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " +
                     QString::number(c.statuses.first()).toStdString() + " x" +
                     std::to_string(c.statuses.size()));
        // Each row gets its own server and client, so the request and signal counts start from
        // zero.
        FaultHttpServer server;
        ASSERT_TRUE(server.listen());
        QList<Action> script;
        // Each body repeats its own status, so the body check below also shows that status and
        // body come from the same answer.
        for (int s : c.statuses)
            script << Action::respond(s, "{\"status\":" + QByteArray::number(s) + "}");
        server.script(script);
        RetryHttpClient client(fastPolicy());
        QSignalSpy retries(&client, &RetryHttpClient::retrying);
        const QByteArray body =
            c.method == QByteArray("POST") ? QByteArray("{\"a\":1}") : QByteArray();
        const HttpResponse r = await(client.send(request(c.method, server.url("/x"), body)));
        EXPECT_EQ(r.status, c.expectedStatus);
        // An answer to HEAD carries no body, so only its status is compared. Wrapping the literal
        // in QByteArray compares text; two plain char pointers would compare addresses.
        if (c.method != QByteArray("HEAD")) {
            EXPECT_EQ(r.body, "{\"status\":" + QByteArray::number(c.expectedStatus) + "}");
        }
        EXPECT_EQ(server.received().size(), c.expectedAttempts);
        // There is one retry fewer than there are attempts. The test stops here on a mismatch
        // because the loop pairs retry i with requests i and i + 1.
        ASSERT_EQ(retries.size(), c.expectedAttempts - 1);
        for (int i = 0; i < retries.size(); ++i) {
            const auto delay = retries.at(i).at(1).value<std::chrono::milliseconds>();
            // The signal's second argument is the wait about to begin. For i = 0, 1, 2 it is 20,
            // 30 and 45 ms, and the arrival times may fall short of it by at most 2 ms.
            EXPECT_EQ(delay, fastPolicy().delayBefore(i));
            // The wait really happened before the next attempt.
            EXPECT_GE(server.received().at(i + 1).atMs - server.received().at(i).atMs,
                      delay.count() - 2);
        }
    }
}

TEST(RetryHttpClient, ReplaysTheSameRequestOnEveryAttempt) {
    FaultHttpServer server;
    ASSERT_TRUE(server.listen());
    // Both 503 and 429 let even a POST go again, so three copies of the same request reach the
    // server.
    server.script({Action::respond(503), Action::respond(429), Action::respond(200, "[1]")});
    RetryHttpClient client(fastPolicy());
    HttpRequest r = request("POST", server.url("/rest/v1/rpc/f"), "{\"p_id\":\"é\",\"n\":[1,2]}");
    r.setHeader("X-Test", "same");
    // The encoded comma has to arrive as %2C; decoding and rebuilding the query on the way would
    // change the target.
    r.url.setQuery(QStringLiteral("a=b&c=%2C"));
    const HttpResponse reply = await(client.send(r));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "[1]");
    const auto &got = server.received();
    ASSERT_EQ(got.size(), 3);
    for (const auto &g : got) {
        EXPECT_EQ(g.method, "POST");
        // The loop only shows that the three targets agree with each other; the check after it
        // pins the first to the exact text.
        EXPECT_EQ(g.target, got.first().target);
        EXPECT_EQ(g.body, r.body);
        EXPECT_EQ(g.headers.value("x-test"), "same");
        EXPECT_EQ(g.headers.value("content-type"), "application/json");
        EXPECT_EQ(g.headers.value("user-agent"), "Kelmar/1.0");
    }
    EXPECT_EQ(got.first().target, "/rest/v1/rpc/f?a=b&c=%2C");
}

TEST(RetryHttpClient, AClientClosedDuringARetryWaitEndsTheRequestAsAborted) {
    FaultHttpServer server;
    ASSERT_TRUE(server.listen());
    server.script({Action::respond(503)});
    RetryPolicy slow = fastPolicy();
    slow.firstDelay = 1s; // long enough to close the client before the next attempt
    // Held by pointer so that the test can destroy the client while its request is still
    // suspended.
    auto client = std::make_unique<RetryHttpClient>(slow);
    QSignalSpy retrying(client.get(), &RetryHttpClient::retrying);
    // Declared before the coroutine that writes through its address, so it outlives that task.
    std::optional<NetworkException::Kind> ended;
    // The task and the result pointer are parameters, not captures, so the coroutine's own frame
    // holds them while it is suspended.
    auto pending = [](QCoro::Task<HttpResponse> task,
                      std::optional<NetworkException::Kind> *kind) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const NetworkException &e) {
            *kind = e.kind();
        }
    };
    auto running = pending(client->send(request("GET", server.url("/rest/v1/t"))), &ended);
    // The signal shows that the 503 was handled and a repeat is planned, so the reset below falls
    // inside the one-second wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !retrying.isEmpty(); }, 5000));
    client.reset();
    // Only a NetworkException fills the value. A normal reply would leave it empty and fail here
    // after five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.has_value(); }, 5000));
    EXPECT_EQ(*ended, NetworkException::Kind::Aborted);
    EXPECT_EQ(server.received().size(), 1) << "nothing is sent again once the client is gone";
}

TEST(RetryHttpClient, ClosedConnectionRetriesGetButNotAPostThatWasSent) {
    {
        FaultHttpServer server;
        ASSERT_TRUE(server.listen());
        server.script({Action::close(), Action::close(), Action::respond(200)});
        RetryHttpClient client(fastPolicy());
        const HttpResponse r = await(client.send(request("GET", server.url("/x"))));
        EXPECT_EQ(r.status, 200);
        // The 200 is the third scripted action, so at least three requests must arrive before it
        // can be answered.
        EXPECT_GE(server.received().size(), 3);
    }
    {
        FaultHttpServer server;
        ASSERT_TRUE(server.listen());
        // The spare 200 would answer a wrongly repeated POST, and the test would then reach FAIL
        // instead of the catch.
        server.script({Action::close(), Action::respond(200)});
        RetryHttpClient client(fastPolicy());
        QSignalSpy retries(&client, &RetryHttpClient::retrying);
        try {
            await(client.send(request("POST", server.url("/x"), "{\"row\":1}")));
            FAIL() << "expected a NetworkException";
        } catch (const NetworkException &e) {
            EXPECT_EQ(e.kind(), NetworkException::Kind::Connection);
            // The request had already gone out, so the server may have acted on it. That is why
            // the POST is raised to the caller and not repeated.
            EXPECT_TRUE(e.requestSent());
        }
        EXPECT_EQ(retries.size(), 0);
        // Neither the policy nor Qt's own resend of a request on a closed connection sent it twice.
        EXPECT_EQ(server.received().size(), 1);
    }
}

TEST(RetryHttpClient, TimeOutAfterSendingRepeatsGetButNeverAPost) {
    for (const QByteArray &method : {QByteArray("POST"), QByteArray("GET")}) {
        SCOPED_TRACE(method.toStdString());
        FaultHttpServer server;
        ASSERT_TRUE(server.listen());
        // One hanging action for each attempt the policy allows: the first and three retries.
        server.script({Action::hang(), Action::hang(), Action::hang(), Action::hang()});
        RetryHttpClient client(fastPolicy());
        HttpRequest r = request(method, server.url("/functions/v1/f"),
                                method == "POST" ? QByteArray("{\"x\":1}") : QByteArray());
        // The limit has to hold per attempt. A single 150 ms for the whole call would leave no
        // time for four GETs that each hang. The GET case therefore takes about 4 × 150 + 95 = 695
        // ms.
        r.timeout = 150ms;
        try {
            await(client.send(r));
            FAIL() << "expected a time-out";
        } catch (const NetworkException &e) {
            EXPECT_TRUE(e.isTimeout());
            EXPECT_TRUE(e.requestSent());
        }
        EXPECT_EQ(server.received().size(), method == "POST" ? 1 : 4);
    }
}

TEST(RetryHttpClient, PostIsRetriedWhenTheConnectionWasRefused) {
    quint16 port = 0;
    {
        QTcpServer probe;
        // Port 0 lets the system choose a free port. The number is kept after the probe closes, so
        // connecting to it is refused.
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    } // closed: nothing listens there now
    RetryHttpClient client(fastPolicy());
    QSignalSpy retries(&client, &RetryHttpClient::retrying);
    QUrl url(QStringLiteral("http://127.0.0.1/x"));
    url.setPort(port);
    try {
        await(client.send(request("POST", url, "{}")));
        FAIL() << "expected a NetworkException";
    } catch (const NetworkException &e) {
        EXPECT_EQ(e.kind(), NetworkException::Kind::Connection);
        // Nothing was sent, which is what allows the POST to be repeated.
        EXPECT_FALSE(e.requestSent());
    }
    // No server is there to count arrivals, so the signal stands in: three retries after the first
    // attempt.
    EXPECT_EQ(retries.size(), 3);
}

TEST(RetryHttpClient, TlsHandshakeThatNeverEndsIsAConnectTimeOutAndRetried) {
    FaultHttpServer server;
    ASSERT_TRUE(server.listen());
    // The server accepts the connection but never answers the handshake, so the connect limit has
    // to end each attempt.
    server.setConnectMode(FaultHttpServer::ConnectMode::Silent);
    RetryPolicy p = fastPolicy();
    p.connectTimeout = 150ms;
    RetryHttpClient client(p);
    try {
        await(client.send(request("POST", server.url("/x", QStringLiteral("https")), "{}")));
        FAIL() << "expected a time-out";
    } catch (const NetworkException &e) {
        EXPECT_TRUE(e.isTimeout());
        EXPECT_FALSE(e.requestSent());
    }
    // Connections are counted because no HTTP request gets through an unfinished handshake: one
    // attempt plus three retries.
    EXPECT_EQ(server.connections(), 4);
}

TEST(RetryHttpClient, FailedTlsHandshakeIsRetriedForPost) {
    FaultHttpServer server;
    ASSERT_TRUE(server.listen());
    server.setConnectMode(FaultHttpServer::ConnectMode::Garbage);
    RetryHttpClient client(fastPolicy());
    try {
        await(client.send(request("POST", server.url("/x", QStringLiteral("https")), "{}")));
        FAIL() << "expected a NetworkException";
    } catch (const NetworkException &e) {
        EXPECT_FALSE(e.requestSent());
        // Broken handshake bytes may surface as a TLS error or as a lost connection; both are
        // accepted as long as nothing was sent.
        EXPECT_TRUE(e.kind() == NetworkException::Kind::Tls ||
                    e.kind() == NetworkException::Kind::Connection)
            << e.what();
    }
    EXPECT_EQ(server.connections(), 4);
}

// An answer that announces 100 bytes and closes after 20 is a transport failure after sending:
// a GET (or a request marked repeatable) goes again under the policy, a POST raises it. Never
// a status with part of its body.
TEST(RetryHttpClient, CutAnswersAreTransportFailuresNeverShortBodies) {
    // The ones are replaced by spaces, which makes the body an empty JSON array padded to 100
    // bytes.
    const QByteArray full = "[" + QByteArray(98, '1').replace('1', ' ') + "]"; // 100 bytes
    ASSERT_EQ(full.size(), 100);
    struct CutCase {
        const char *method;
        // Set by a caller who accepts that the request may run twice; it gives a POST the same
        // retries as a GET after a cut answer.
        bool repeatable;
        QList<bool> cut; // per attempt: the answer closes after 20 bytes
        int expectedAttempts;
        bool answered; // else a NetworkException
    };
    const QList<CutCase> cases = {
        {"GET", false, {false}, 1, true},
        {"GET", false, {true, false}, 2, true},
        {"GET", false, {true, true, true, true}, 4, false},
        {"POST", false, {false}, 1, true},
        {"POST", false, {true, false}, 1, false},
        {"POST", true, {true, false}, 2, true},
    };
    for (const CutCase &c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.repeatable ? " repeatable" : "") + " cut " +
                     std::to_string(c.cut.count(true)) + " of " + std::to_string(c.cut.size()));
        FaultHttpServer server;
        ASSERT_TRUE(server.listen());
        QList<Action> script;
        for (bool cut : c.cut)
            script << (cut ? Action::cut(200, full, 20) : Action::respond(200, full));
        server.script(script);
        RetryHttpClient client(fastPolicy());
        HttpRequest r = request(c.method, server.url("/rest/v1/t"),
                                c.method == QByteArray("POST") ? QByteArray("{\"a\":1}") : "");
        r.repeatable = c.repeatable;
        try {
            const HttpResponse reply = await(client.send(r));
            // Reached only when an answer came back, so a row that expects an exception fails here
            // and reports the size it got.
            EXPECT_TRUE(c.answered)
                << "answered " << reply.status << " with " << reply.body.size() << " bytes";
            EXPECT_EQ(reply.status, 200);
            EXPECT_EQ(reply.body.size(), full.size());
            EXPECT_TRUE(reply.body == full);
        } catch (const NetworkException &e) {
            EXPECT_FALSE(c.answered) << e.what();
            EXPECT_TRUE(e.requestSent());
            EXPECT_EQ(e.kind(), NetworkException::Kind::Connection) << e.what();
        }
        EXPECT_EQ(server.received().size(), c.expectedAttempts);
    }
}

// A 2xx answer whose body is not JSON is an error, not a read of no rows.
TEST(RetryHttpClient, AGarbledRestAnswerIsAnErrorNotNoRows) {
    FaultHttpServer server;
    ASSERT_TRUE(server.listen());
    // The first body breaks off in the middle of a row, under a status that is not retried. Were
    // the garbled answer repeated, the first read would take the second action's empty list and
    // hit FAIL.
    server.script({Action::respond(200, "[{\"id\":1},{\"id\""), Action::respond(200, "[]")});
    RetryHttpClient client(fastPolicy());
    RestEnvironment env;
    // The environment holds a plain pointer to the client, and the query is given a pointer to the
    // environment, so both are declared before the query and outlive it.
    env.http = &client;
    env.baseUrl = server.url("/rest/v1");
    env.apiKey = "key";
    env.bearer = []() -> QCoro::Task<QString> {
        co_return QStringLiteral("key");
    };
    const PostgrestQuery query = PostgrestQuery(&env, QStringLiteral("messages")).select();
    try {
        const QJsonArray rows = await(query.rows());
        FAIL() << "read as " << rows.size() << " rows";
    } catch (const NetworkException &e) {
        EXPECT_EQ(e.kind(), NetworkException::Kind::Protocol);
    }
    // The same query is run again and sends a new request, which takes the second scripted answer.
    EXPECT_TRUE(await(query.rows()).isEmpty()) << "a real empty list still reads as none";
}

// A server that takes the request and never answers runs into the answer's deadline; a GET is
// tried again, a POST raises the time-out for its caller.
TEST(RetryHttpClient, AServerThatNeverAnswersRunsIntoTheAnswerDeadline) {
    for (const QByteArray &method : {QByteArray("GET"), QByteArray("POST")}) {
        SCOPED_TRACE(method.toStdString());
        FaultHttpServer server;
        ASSERT_TRUE(server.listen());
        server.script({Action::hang(), Action::hang()});
        RetryPolicy p = fastPolicy();
        // One retry matches the two hanging actions, so the GET ends after about 2 × 200 + 20 =
        // 420 ms.
        p.maxRetries = 1;
        // This limit comes from the policy; unlike the earlier time-out test, the request sets
        // none of its own.
        p.answerTimeout = 200ms;
        RetryHttpClient client(p);
        try {
            await(client.send(request(method, server.url("/rest/v1/t"),
                                      method == "POST" ? QByteArray("{}") : QByteArray())));
            FAIL() << "expected a time-out";
        } catch (const NetworkException &e) {
            EXPECT_TRUE(e.isTimeout()) << e.what();
            EXPECT_TRUE(e.requestSent());
        }
        EXPECT_EQ(server.received().size(), method == "POST" ? 1 : 2);
    }
}

// The one HTTP client under the backend client: time-outs, user agent and the retry policy that
// apply to every backend request except the realtime socket.
//
// Retries: a failed attempt is sent again after 500 ms × 1.5^n (500, 750, 1125 ms), at most three
// times, when it answered 408, 425, 429 or 5xx or failed in transport (connection, TLS, protocol,
// time-out). A request that is not idempotent (POST: inserts, remote procedures, functions) is
// repeated only when it provably was not processed: a transport failure before the request left
// the client, or the answers 408, 425, 429 and 503. Sending a POST again after a time-out on the
// way back, or after another 5xx, could write its rows twice. A request marked `repeatable` is
// treated as idempotent whatever its method.
//
// An answer counts only when it arrived whole: one that broke off after its status line (the
// connection closed before the body announced by Content-Length, or failed part-way) is a
// transport failure after sending, never a status with part of its body.
//
// Deadlines: connecting may take `connectTimeout`; once connected, the server must send
// something (its answer, or the next part of an answer or upload under way) within
// `answerTimeout`, else the attempt fails as a time-out after sending. A request may add a
// deadline for the whole attempt (`HttpRequest::timeout`).
//
// Connections per host: Qt 6.4's HTTP/1 pool is fixed at 6 per host (not configurable before
// Qt 6.8), so a page's dozen reads at once would wait for one another, a round trip per six. The
// client keeps several access managers (pools) and sends each request through the one with the
// fewest requests under way to its host: five, as a dashboard's first screen sends about forty
// reads at once, and with fewer its last ones waited a round trip for a free connection. Requests
// use HTTP/1.1, whose `requestSent` the policy needs. Every pool's `finished` is also emitted by
// the first one, which `networkAccessManager()` returns, so a watcher of that one sees every reply.
#pragma once

#include "core/backend/http_types.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>

class QNetworkAccessManager;

namespace kelmar::core {

struct RetryPolicy {
    int maxRetries = 3;
    std::chrono::milliseconds firstDelay{500};
    double delayFactor = 1.5;
    // Opening a connection (TCP and TLS) may take this long before the attempt fails.
    std::chrono::milliseconds connectTimeout{20000};
    // A kept-alive connection with nothing to do is closed after this long.
    std::chrono::milliseconds idleTimeout{15000};
    // Once connected, the longest silence of the server (before its answer or inside it).
    std::chrono::milliseconds answerTimeout{30000};

    // The wait before retry n (n = 0 first).
    std::chrono::milliseconds delayBefore(int retry) const;

    static bool isRetryableStatus(int status);   // 408, 425, 429, 5xx
    static bool isUnprocessedStatus(int status); // 408, 425, 429, 503
    static bool isIdempotentMethod(const QByteArray &method);
};

class RetryHttpClient : public QObject {
    Q_OBJECT
public:
    static constexpr const char *userAgent = "Kelmar/1.0";
    // What Qt 6.4's HTTP/1 pool allows per host, and how many pools the client keeps.
    static constexpr int connectionsPerHost = 6;
    static constexpr int pools = 5;

    explicit RetryHttpClient(RetryPolicy policy = {}, QObject *parent = nullptr);
    ~RetryHttpClient() override;

    const RetryPolicy &policy() const { return m_policy; }
    void setPolicy(const RetryPolicy &policy) { m_policy = policy; }

    // Sends the request under the retry policy. Returns the final answer (possibly a retryable
    // status after the last retry) or throws the last NetworkException.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    // The first pool, for other uses of the network (pictures, downloads).
    QNetworkAccessManager *networkAccessManager() const { return m_nams.first(); }
    const QList<QNetworkAccessManager *> &networkAccessManagers() const { return m_nams; }

signals:
    // Before waiting for retry `retry` (1-based); reports the wait.
    void retrying(int retry, std::chrono::milliseconds delay);

private:
    struct Outcome;
    QCoro::Task<Outcome> attempt(HttpRequest request);
    // The pool with the fewest requests under way to `host`, and that number once this one
    // counts. (A value, not an out-parameter: GCC 12 may hand a coroutine's local to such a call
    // as a stack copy.)
    struct PoolSlot {
        int pool = 0;
        int underWay = 0;
    };
    PoolSlot requestStarted(const QString &host);
    void requestEnded(const QString &host, int pool);
    void clearConnections();

    RetryPolicy m_policy;
    QList<QNetworkAccessManager *> m_nams;
    QTimer m_idleTimer;
    int m_inFlight = 0;
    QHash<QString, QList<int>> m_inFlightByHost; // per pool
};

// The process-wide instance, created on first use.
RetryHttpClient &buildSupabaseHttpClient();

} // namespace kelmar::core

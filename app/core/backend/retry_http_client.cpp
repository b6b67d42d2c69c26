#include "core/backend/retry_http_client.h"

#include "core/backend/backend_exception.h"

#include <QDebug>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace kelmar::core {

std::chrono::milliseconds RetryPolicy::delayBefore(int retry) const {
    return std::chrono::milliseconds(
        std::llround(double(firstDelay.count()) * std::pow(delayFactor, retry)));
}

bool RetryPolicy::isRetryableStatus(int status) {
    return status == 408 || status == 425 || status == 429 || status >= 500;
}

bool RetryPolicy::isUnprocessedStatus(int status) {
    return status == 408 || status == 425 || status == 429 || status == 503;
}

bool RetryPolicy::isIdempotentMethod(const QByteArray &method) {
    const QByteArray m = method.toUpper();
    return m == "GET" || m == "HEAD" || m == "PUT" || m == "PATCH" || m == "DELETE" ||
           m == "OPTIONS";
}

struct RetryHttpClient::Outcome {
    std::optional<HttpResponse> response;
    NetworkException::Kind kind = NetworkException::Kind::Other;
    QString message;
    bool sent = false;
};

namespace {

NetworkException::Kind classify(QNetworkReply::NetworkError error) {
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::ConnectionRefusedError:
    case E::RemoteHostClosedError:
    case E::ContentReSendError:
    case E::HostNotFoundError:
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::UnknownNetworkError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
        return NetworkException::Kind::Connection;
    case E::SslHandshakeFailedError:
        return NetworkException::Kind::Tls;
    case E::ProtocolFailure:
    case E::TooManyRedirectsError:
    case E::InsecureRedirectError:
    case E::ProtocolInvalidOperationError:
        return NetworkException::Kind::Protocol;
    case E::TimeoutError:
    case E::ProxyTimeoutError:
        return NetworkException::Kind::Timeout;
    case E::OperationCanceledError:
        return NetworkException::Kind::Aborted;
    default:
        return NetworkException::Kind::Other;
    }
}

// The body of a request that must not be sent twice. Qt 6.4 quietly sends a request again when a
// kept-alive connection closes before the answer, POSTs included; a body that cannot be rewound
// turns that resend into ContentReSendError, which the retry policy then judges.
class OneShotBody : public QIODevice {
public:
    explicit OneShotBody(QByteArray data, QObject *parent)
        : QIODevice(parent)
        , m_data(std::move(data)) {
        open(QIODevice::ReadOnly);
    }
    // Reads the body from `source` (owned) as it is sent.
    OneShotBody(QIODevice *source, qint64 size, QObject *parent)
        : QIODevice(parent)
        , m_source(source)
        , m_size(size) {
        source->setParent(this);
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    bool atEnd() const override { return m_pos >= total() && QIODevice::atEnd(); }
    qint64 bytesAvailable() const override { return total() - m_pos + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *out, qint64 max) override {
        const qint64 n = std::min<qint64>(max, total() - m_pos);
        if (n <= 0)
            return m_pos >= total() ? -1 : 0;
        if (m_source) {
            const qint64 got = m_source->read(out, n);
            if (got <= 0)
                return -1; // the file shrank or failed: the request fails instead of hanging
            m_pos += got;
            return got;
        }
        memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 total() const { return m_source ? m_size : m_data.size(); }

    QByteArray m_data;
    QIODevice *m_source = nullptr;
    qint64 m_size = 0;
    qint64 m_pos = 0;
};

QString hostKey(const QUrl &url) {
    return url.scheme() + QLatin1Char('/') + url.host() + QLatin1Char(':') +
           QString::number(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
}

bool isTransportFailure(NetworkException::Kind kind) {
    return kind != NetworkException::Kind::Aborted && kind != NetworkException::Kind::Other;
}

// Whether the reply failed on the way (the answer broke off), as opposed to the error Qt
// derives from an HTTP error status, which comes with a whole answer.
bool brokeOff(QNetworkReply::NetworkError error) {
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::ConnectionRefusedError:
    case E::RemoteHostClosedError:
    case E::HostNotFoundError:
    case E::TimeoutError:
    case E::OperationCanceledError:
    case E::SslHandshakeFailedError:
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::UnknownNetworkError:
    case E::ProxyConnectionClosedError:
    case E::ProxyTimeoutError:
    case E::ProtocolFailure:
        return true;
    default:
        return false;
    }
}

} // namespace

RetryHttpClient::RetryHttpClient(RetryPolicy policy, QObject *parent)
    : QObject(parent)
    , m_policy(policy) {
    for (int i = 0; i < pools; ++i) {
        m_nams << new QNetworkAccessManager(this);
        if (i > 0)
            connect(m_nams[i], &QNetworkAccessManager::finished, m_nams.first(),
                    &QNetworkAccessManager::finished);
    }
    // QNAM keeps finished connections for reuse; close them once nothing has been sent for the
    // idle time-out.
    m_idleTimer.setSingleShot(true);
    connect(&m_idleTimer, &QTimer::timeout, this, [this] {
        if (m_inFlight == 0)
            clearConnections();
    });
}

void RetryHttpClient::clearConnections() {
    for (QNetworkAccessManager *nam : std::as_const(m_nams))
        nam->clearConnectionCache();
}

RetryHttpClient::~RetryHttpClient() = default;

RetryHttpClient::PoolSlot RetryHttpClient::requestStarted(const QString &host) {
    ++m_inFlight;
    m_idleTimer.stop();
    QList<int> &counts = m_inFlightByHost[host];
    if (counts.isEmpty())
        counts = QList<int>(pools, 0);
    PoolSlot slot;
    slot.pool = int(std::min_element(counts.cbegin(), counts.cend()) - counts.cbegin());
    slot.underWay = ++counts[slot.pool];
    return slot;
}

void RetryHttpClient::requestEnded(const QString &host, int pool) {
    QList<int> &counts = m_inFlightByHost[host];
    if (pool < counts.size())
        --counts[pool];
    if (std::all_of(counts.cbegin(), counts.cend(), [](int n) { return n <= 0; }))
        m_inFlightByHost.remove(host);
    if (--m_inFlight == 0)
        m_idleTimer.start(m_policy.idleTimeout);
}

QCoro::Task<RetryHttpClient::Outcome> RetryHttpClient::attempt(HttpRequest request) {
    QNetworkRequest nr(request.url);
    for (const auto &h : request.headers)
        nr.setRawHeader(h.first, h.second);
    nr.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(userAgent));
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                    QNetworkRequest::NoLessSafeRedirectPolicy);
    // HTTP/1.1 only: the retry policy relies on `requestSent` to tell whether a request left,
    // and on one request per connection for the connect timer.
    nr.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    const QByteArray method = request.method.toUpper();
    const bool idempotent = request.repeatable || RetryPolicy::isIdempotentMethod(method);
    const QString host = hostKey(request.url);
    const PoolSlot slot = requestStarted(host);
    const int pool = slot.pool;
    const int underWay = slot.underWay;
    QNetworkAccessManager *const nam = m_nams[pool];
    QNetworkReply *reply = nullptr;
    if (!request.bodyFile.isEmpty()) {
        auto *file = new QFile(request.bodyFile);
        if (!file->open(QIODevice::ReadOnly)) {
            delete file;
            requestEnded(host, pool);
            Outcome failed;
            failed.kind = NetworkException::Kind::Other;
            failed.message = QStringLiteral("Cannot read file: ") + request.bodyFile;
            co_return failed;
        }
        nr.setHeader(QNetworkRequest::ContentLengthHeader, file->size());
        nr.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *body = new OneShotBody(file, file->size(), nullptr);
        reply = nam->sendCustomRequest(nr, method, body);
        body->setParent(reply);
    } else if (request.body.isEmpty() && method == "GET") {
        reply = nam->get(nr);
    } else if (request.body.isEmpty() && method == "HEAD") {
        reply = nam->head(nr);
    } else if (request.body.isEmpty() && method == "DELETE") {
        reply = nam->deleteResource(nr);
    } else if (idempotent) {
        reply = nam->sendCustomRequest(nr, method, request.body);
    } else {
        nr.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
        nr.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *body = new OneShotBody(request.body, nullptr);
        reply = nam->sendCustomRequest(nr, method, body);
        body->setParent(reply);
    }
    // Deleted later: the coroutine resumes inside the reply's finished signal.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(
        reply, [](QNetworkReply *r) { r->deleteLater(); });

    bool sent = false;
    bool timedOut = false;
    bool connectTimedOut = false;

    // QNAM 6.4 has no connect-only time-out. The connect timer runs until the connection is
    // usable (the request written, TLS done or the upload under way). It starts when the socket
    // starts connecting, or at once when this request cannot be waiting for a free connection
    // (fewer requests to the host than the pool holds): a reused connection that hangs in its
    // handshake emits no new start.
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    // Runs from the moment the connection is usable and starts again at every sign of the
    // server: the answer's deadline.
    QTimer answerTimer;
    answerTimer.setSingleShot(true);
    answerTimer.setInterval(m_policy.answerTimeout);
    // Aborts are queued so that the coroutine never resumes inside a timer's own signal.
    connect(&connectTimer, &QTimer::timeout, reply, [&] {
        timedOut = true;
        connectTimedOut = true;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    connect(&answerTimer, &QTimer::timeout, reply, [&] {
        timedOut = true;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    });
    const auto heard = [&] {
        connectTimer.stop();
        answerTimer.start();
    };
    if (underWay <= connectionsPerHost)
        connectTimer.start(m_policy.connectTimeout);
    connect(reply, &QNetworkReply::socketStartedConnecting, &connectTimer,
            [&] { connectTimer.start(m_policy.connectTimeout); });
    connect(reply, &QNetworkReply::requestSent, &connectTimer, [&] {
        sent = true;
        heard();
    });
    connect(reply, &QNetworkReply::encrypted, &connectTimer, heard);
    connect(reply, &QNetworkReply::metaDataChanged, &connectTimer, heard);
    connect(reply, &QNetworkReply::readyRead, &connectTimer, heard);
    connect(reply, &QNetworkReply::uploadProgress, &connectTimer, [&](qint64 done, qint64) {
        if (done > 0)
            heard();
    });

    QTimer deadline;
    deadline.setSingleShot(true);
    if (request.timeout.count() > 0) {
        connect(&deadline, &QTimer::timeout, reply, [&] {
            timedOut = true;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        });
        deadline.start(request.timeout);
    }

    if (!reply->isFinished()) {
        auto watched = qCoro(reply);
        auto finished = watched.waitForFinished();
        co_await finished;
    }
    connectTimer.stop();
    answerTimer.stop();
    deadline.stop();
    requestEnded(host, pool);
    // A connection stuck in its handshake would take the next attempt too: drop the pools when
    // nothing else uses them.
    if (connectTimedOut && m_inFlight == 0)
        clearConnections();

    Outcome out;
    out.sent = sent;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (timedOut && reply->error() == QNetworkReply::OperationCanceledError) {
        out.kind = NetworkException::Kind::Timeout;
        out.message = sent ? QStringLiteral("The request timed out after it was sent")
                           : QStringLiteral("Connection timed out");
    } else if (status.isValid() && status.toInt() > 0 && brokeOff(reply->error())) {
        // The status line came, so the request was processed; its answer did not arrive whole.
        out.sent = true;
        out.kind = classify(reply->error());
        out.message = QStringLiteral("The answer broke off: ") + reply->errorString();
        qWarning().noquote() << "The answer to" << method << request.url.path()
                             << "broke off:" << reply->errorString();
    } else if (status.isValid() && status.toInt() > 0) {
        HttpResponse r;
        r.status = status.toInt();
        r.reasonPhrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        for (const auto &pair : reply->rawHeaderPairs())
            r.headers.append(pair);
        r.body = reply->readAll();
        out.response = std::move(r);
    } else {
        out.kind = classify(reply->error());
        out.message = reply->errorString();
    }
    co_return out;
}

QCoro::Task<HttpResponse> RetryHttpClient::send(HttpRequest request) {
    const bool idempotent = request.repeatable || RetryPolicy::isIdempotentMethod(request.method);
    for (int retry = 0;; ++retry) {
        Outcome out = co_await attempt(request);
        const bool last = retry >= m_policy.maxRetries;
        if (out.response) {
            const int status = out.response->status;
            const bool again = idempotent ? RetryPolicy::isRetryableStatus(status)
                                          : RetryPolicy::isUnprocessedStatus(status);
            if (last || !again)
                co_return std::move(*out.response);
        } else {
            // A request that is not idempotent goes again only when it never left the client.
            const bool again = isTransportFailure(out.kind) && (idempotent || !out.sent);
            if (out.kind == NetworkException::Kind::Aborted || last || !again)
                throw NetworkException(out.kind, out.message, out.sent);
        }
        const auto delay = m_policy.delayBefore(retry);
        emit retrying(retry + 1, delay);
        // The client may be closed during the wait (a session's own client, say): the request
        // then ends as aborted instead of starting again on a client that is gone.
        const QPointer<RetryHttpClient> self(this);
        co_await QCoro::sleepFor(delay);
        if (!self)
            throw NetworkException(NetworkException::Kind::Aborted,
                                   QStringLiteral("The HTTP client was closed"), false);
    }
}

RetryHttpClient &buildSupabaseHttpClient() {
    static RetryHttpClient *client = new RetryHttpClient();
    return *client;
}

} // namespace kelmar::core

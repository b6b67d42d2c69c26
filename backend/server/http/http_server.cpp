/*
 * Accepts TCP connections, gives each one to an HttpConnection within a cap per peer address, and
 * holds the route tables that requests and WebSocket upgrades are matched against. m_perPeer and
 * m_connectionCount are filled in acceptPending and emptied in connectionEnded, so the two must
 * stay in step. An upgraded socket goes from upgrade to m_ws, which completes the handshake and
 * signals back to the constructor's lambda, where the handler is chosen by path. A pause in
 * accepting after an error ends through the event loop, the retry timer or the end of a
 * connection. The free functions at the end turn a response into wire bytes and build the JSON
 * error body.
 */
#include "http/http_server.h"

#include "http/http_connection.h"

#include <QTcpSocket>

namespace kelmar::backend {

HttpServer::HttpServer(QObject *parent)
    : QObject(parent)
    , m_ws(QStringLiteral("kelmar-backend"), QWebSocketServer::NonSecureMode) {
    m_acceptRetry.setSingleShot(true);
    connect(&m_acceptRetry, &QTimer::timeout, this, [this] { m_tcp.resumeAccepting(); });
    connect(&m_tcp, &QTcpServer::newConnection, this, &HttpServer::acceptPending);
    connect(&m_tcp, &QTcpServer::acceptError, this, &HttpServer::onAcceptError);
    // m_ws never listens itself; its connections come from upgrade(). An exact path in m_wsRoutes
    // wins over the general handler, and either one receives ownership of the socket.
    connect(&m_ws, &QWebSocketServer::newConnection, this, [this] {
        while (m_ws.hasPendingConnections()) {
            std::unique_ptr<QWebSocket> socket(m_ws.nextPendingConnection());
            const auto route = m_wsRoutes.constFind(socket->requestUrl().path());
            if (route != m_wsRoutes.constEnd())
                (*route)(std::move(socket));
            else if (m_wsHandler)
                m_wsHandler(std::move(socket));
            else
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        }
    });
}

// The children are deleted here and not left to ~QObject, which runs after the members are gone.
// m_closing comes first so that connectionEnded leaves the counters and lists alone meanwhile.
// Connections go before workers because route handlers hold plain pointers to the workers.
HttpServer::~HttpServer() {
    m_closing = true;
    const auto connections = findChildren<HttpConnection *>(Qt::FindDirectChildrenOnly);
    qDeleteAll(connections);
    const auto workers = findChildren<HttpWorkers *>(Qt::FindDirectChildrenOnly);
    qDeleteAll(workers);
}

quint16 HttpServer::listen(const QHostAddress &address, quint16 port) {
    if (!m_tcp.listen(address, port))
        return 0;
    // Asking for port 0 lets the system choose one, so the port is read back from the socket and
    // not taken from the argument.
    return m_tcp.serverPort();
}

void HttpServer::route(const QList<QByteArray> &methods, const QString &prefix, HttpHandler handler,
                       RouteOptions options) {
    m_routes.append({methods, prefix, std::move(handler), std::move(options)});
}

void HttpServer::routeOnThreads(const QList<QByteArray> &methods, const QString &prefix,
                                int threads, std::function<HttpHandler()> make,
                                RouteOptions options) {
    if (threads <= 0) {
        route(methods, prefix, make(), std::move(options));
        return;
    }
    // A child: stopped with the server, after its connections.
    auto *workers = new HttpWorkers(threads, std::move(make), this);
    route(
        methods, prefix, [workers](HttpRequest r) { return workers->handle(std::move(r)); },
        std::move(options));
}

void HttpServer::setWebSocketHandler(WebSocketHandler handler) {
    m_wsHandler = std::move(handler);
}

void HttpServer::webSocketRoute(const QString &path, WebSocketHandler handler) {
    m_wsRoutes.insert(path, std::move(handler));
}

// Returns a copy, so a request keeps its handler and options even if a later route() call
// reallocates m_routes.
std::optional<HttpServer::Route> HttpServer::findRoute(const QByteArray &method,
                                                       const QString &path) const {
    const Route *best = nullptr;
    for (const auto &r : m_routes) {
        // A preflight is answered by the route whose methods it asks about.
        if (!r.methods.isEmpty() && !r.methods.contains(method) && method != "OPTIONS")
            continue;
        // With the prefix "/a/", both "/a/x" and "/a" match but "/ab" does not. A prefix without
        // the final slash is compared as plain text, so "/a" matches "/ab" too.
        QString bare = r.prefix.endsWith('/') ? r.prefix.chopped(1) : r.prefix;
        bool matches = path.startsWith(r.prefix) || path == bare;
        // The comparison is strict: between prefixes of equal length the route registered first
        // wins.
        if (matches && (!best || r.prefix.size() > best->prefix.size()))
            best = &r;
    }
    if (!best)
        return std::nullopt;
    return *best;
}

// With port 8080, "LocalHost:8080" passes and a bare "localhost" does not; the port may be left
// out only when it is 80. An empty host is refused.
bool HttpServer::isOwnHost(const QByteArray &host) const {
    const QByteArray port = QByteArray::number(m_tcp.serverPort());
    const QByteArray h = host.trimmed().toLower();
    for (const char *name : {"127.0.0.1", "localhost"}) {
        if (h == QByteArray(name) + ':' + port || (m_tcp.serverPort() == 80 && h == name))
            return true;
    }
    return false;
}

void HttpServer::acceptPending() {
    while (QTcpSocket *socket = m_tcp.nextPendingConnection()) {
        const QHostAddress address = socket->peerAddress();
        const QString peer = address.toString();
        const int cap = address.isLoopback() ? m_limits.maxConnectionsPerLoopbackPeer
                                             : m_limits.maxConnectionsPerPeer;
        // An idle keep-alive connection costs its client only a new connection later.
        while (m_perPeer.value(peer).size() >= cap && closeOldestIdle(peer)) {
        }
        if (m_perPeer.value(peer).size() >= cap) {
            // No request has been read yet. serializeResponse looks only at the method, to decide
            // whether the body is sent, so an empty request will do.
            HttpRequest none;
            socket->write(serializeResponse(
                none,
                restError(503, QStringLiteral("PGRST000"),
                          QStringLiteral("Too many connections from this address")),
                true, true));
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // disconnectFromHost still sends what is buffered before it closes. The timer aborts a
            // peer that never reads the answer, and as the socket is its context it does not fire
            // once the socket is deleted.
            socket->disconnectFromHost();
            QTimer::singleShot(m_limits.headerTimeoutMs, socket, [socket] { socket->abort(); });
            continue;
        }
        // Refused sockets never get here, so each count is matched by one decrement in
        // connectionEnded.
        ++m_connectionCount;
        // Replies and realtime frames are small and wanted at once: without no-delay, one that
        // follows another not yet acknowledged waits for the peer's (possibly delayed) ACK.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_perPeer[peer].append(new HttpConnection(socket, this, peer));
    }
}

// The lowest idleSince is the oldest. Nothing is taken off the peer's list here; connectionEnded
// does that. A false result ends the loop in acceptPending when all the peer's connections are
// busy.
bool HttpServer::closeOldestIdle(const QString &peer) {
    HttpConnection *oldest = nullptr;
    for (HttpConnection *c : m_perPeer.value(peer)) {
        if (c->isIdle() && (!oldest || c->idleSince() < oldest->idleSince()))
            oldest = c;
    }
    if (!oldest)
        return false;
    oldest->closeIdle();
    return true;
}

void HttpServer::onAcceptError(QAbstractSocket::SocketError error) {
    // QTcpServer stops accepting for good after any failed accept. A client that hung up
    // before it was accepted is no reason to stop; out of descriptors (EMFILE) the listening
    // socket stays readable and accept would fail again at once, so wait until a connection
    // closes or a short time has passed.
    m_tcp.pauseAccepting();
    if (error != QAbstractSocket::SocketResourceError) {
        // Queued, so that accepting resumes from the event loop and not inside the signal that
        // reports the failure.
        QMetaObject::invokeMethod(
            this, [this] { m_tcp.resumeAccepting(); }, Qt::QueuedConnection);
        return;
    }
    // A further error during the pause neither repeats the warning nor prolongs the wait.
    if (!m_acceptRetry.isActive()) {
        qWarning("kelmar-backend: out of file descriptors, pausing new connections");
        m_acceptRetry.start(m_limits.acceptRetryMs);
    }
}

// Peer address, peer port and local port together identify the connection. The entry is removed
// when found, so a second call for the same socket returns null.
QTcpSocket *HttpServer::takeConnectionOf(const QWebSocket *socket) {
    for (qsizetype i = 0; i < m_upgraded.size(); ++i) {
        QTcpSocket *tcp = m_upgraded[i];
        if (tcp && tcp->peerPort() == socket->peerPort() &&
            tcp->localPort() == socket->localPort() &&
            tcp->peerAddress() == socket->peerAddress()) {
            m_upgraded.removeAt(i);
            return tcp;
        }
    }
    return nullptr;
}

void HttpServer::connectionEnded(HttpConnection *connection, const QString &peer) {
    if (m_closing)
        return;
    --m_connectionCount;
    auto it = m_perPeer.find(peer);
    if (it != m_perPeer.end()) {
        it->removeOne(connection);
        // Empty lists are dropped, or the hash would keep an entry for every address ever seen.
        if (it->isEmpty())
            m_perPeer.erase(it);
    }
    // The ended connection may have freed a descriptor, so accepting resumes without waiting for
    // the timer.
    if (m_acceptRetry.isActive()) {
        m_acceptRetry.stop();
        m_tcp.resumeAccepting();
    }
}

void HttpServer::upgrade(QTcpSocket *socket) {
    if (!m_wsHandler && m_wsRoutes.isEmpty()) {
        socket->deleteLater();
        return;
    }
    // Detached so that deleting its former parent does not delete the socket too.
    socket->setParent(nullptr);
    m_upgraded.removeAll(nullptr);
    // Must come before the handover: the handshake can complete inside the readyRead below, and
    // the handler it reaches may already call takeConnectionOf.
    m_upgraded.append(socket);
    m_ws.handleConnection(socket);
    // QWebSocketServer reads the handshake on readyRead; it is already buffered.
    Q_EMIT socket->readyRead();
}

bool responseCarriesBody(const HttpRequest &request, const HttpResponse &response) {
    // HEAD answers carry the length of the body a GET would have sent, and no body.
    return request.method != "HEAD" && response.status != 204 && response.status != 304;
}

QByteArray serializeResponseHead(const HttpResponse &response, bool crossOrigin, bool close) {
    QByteArray out;
    out.reserve(256);
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) +
           "\r\n";
    bool hasType = false;
    for (const auto &h : response.headers) {
        // Both are written below from the real body size and the close flag; a handler's own copy
        // could contradict them.
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            h.first.compare("Connection", Qt::CaseInsensitive) == 0)
            continue;
        // A same-origin route stays so even if its handler sets this header.
        if (h.first.compare("Access-Control-Allow-Origin", Qt::CaseInsensitive) == 0 &&
            !crossOrigin)
            continue;
        if (h.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            hasType = true;
        out += h.first + ": " + h.second + "\r\n";
    }
    if (!hasType && !response.body.isEmpty())
        out += "Content-Type: application/octet-stream\r\n";
    if (crossOrigin && response.headerValue("Access-Control-Allow-Origin").isEmpty())
        out += "Access-Control-Allow-Origin: *\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    // HTTP/1.1 connections persist by default, so only closing has to be announced.
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    return out;
}

QByteArray serializeResponse(const HttpRequest &request, const HttpResponse &response,
                             bool crossOrigin, bool close) {
    QByteArray out = serializeResponseHead(response, crossOrigin, close);
    if (responseCarriesBody(request, response))
        out += response.body;
    return out;
}

HttpResponse restError(int status, const QString &code, const QString &message,
                       const QString &details, const QString &hint) {
    QJsonObject o;
    o.insert("code", code);
    o.insert("message", message);
    // A null string, the default argument, becomes JSON null, while an empty but non-null one
    // stays "". Both keys are present either way.
    o.insert("details", details.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(details));
    o.insert("hint", hint.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(hint));
    return HttpResponse::json(status, o);
}

} // namespace kelmar::backend

// The one HTTP and WebSocket front of the backend. Routes are matched by method and path
// prefix; every handler is a coroutine that receives its own copy of the request. The HTTP/1.1
// reading is our own (see HttpConnection) so that every resource a client can hold is bounded:
// header block, body (refused by its Content-Length before it is read), unsent output, time
// spent on a request head, idle connections and connections per peer. WebSocket upgrades are
// handed to QWebSocketServer with the handshake still unread.
#pragma once

#include "http/http_types.h"
#include "http/http_workers.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kelmar::backend {

class HttpConnection;

using WebSocketHandler = std::function<void(std::unique_ptr<QWebSocket>)>;
// The largest body a request may send, decided from its head (the request has no body yet).
using BodyLimit = std::function<QCoro::Task<qint64>(HttpRequest)>;

// Every bound the front keeps, as settings that tests shorten.
struct HttpLimits {
    qint64 maxHeaderBytes = 64 * 1024;
    qint64 maxBody = 4 * 1024 * 1024;          // routes without a limit of their own
    qint64 maxPendingOutput = 4 * 1024 * 1024; // unsent bytes past which a connection is not read
    int headerTimeoutMs = 10'000;              // from a head's first byte to its end
    int idleTimeoutMs = 60'000;                // no byte read or written while one is awaited
    // HTTP connections per peer (WebSockets count elsewhere). At the cap the peer's oldest idle
    // connection is closed to make room; only a peer whose every connection is busy is refused.
    int maxConnectionsPerPeer = 256;
    // The same for loopback peers, as every local process is one of them: room for many app
    // instances with their connection pools (each holds about thirty).
    int maxConnectionsPerLoopbackPeer = 4096;
    int acceptRetryMs = 250; // pause after the process ran out of descriptors
    int lingerMs = 2000;     // after a closing answer, for the client to read it
};

struct RouteOptions {
    // Answers carry `Access-Control-Allow-Origin: *` and preflights are answered. Pages of the
    // backend itself (the outbox, the site) are same-origin only.
    bool crossOrigin = true;
    // Empty: HttpLimits::maxBody.
    BodyLimit bodyLimit;
    // Whether the body is text to check for NUL escapes; empty: always. Binary uploads say no.
    std::function<bool(const HttpRequest &)> textBody;
    // The front's own refusals (too large, NUL in the text) in the route's error shape;
    // empty: the REST shape they are made in.
    std::function<HttpResponse(const HttpRequest &, const HttpResponse &)> errorShape;
};

// The options of a page the backend serves to a browser for itself alone.
inline RouteOptions sameOrigin() {
    RouteOptions options;
    options.crossOrigin = false;
    return options;
}

class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    // Returns the port listened on, 0 on failure.
    quint16 listen(const QHostAddress &address, quint16 port);
    quint16 serverPort() const { return m_tcp.serverPort(); }

    // `methods` empty matches every method. The longest matching prefix wins; a prefix ending
    // in '/' also matches the path without that slash.
    void route(const QList<QByteArray> &methods, const QString &prefix, HttpHandler handler,
               RouteOptions options = {});
    // The same, with the handler run on `threads` worker threads of the route's own (see
    // HttpWorkers for the threading model): `make` is called once on each of them and returns
    // that thread's handler. With no threads, `make` is called here and the route is an
    // ordinary one.
    void routeOnThreads(const QList<QByteArray> &methods, const QString &prefix, int threads,
                        std::function<HttpHandler()> make, RouteOptions options = {});
    // The handler of upgrades to paths that no WebSocket route names.
    void setWebSocketHandler(WebSocketHandler handler);
    // Upgrades to exactly `path` (the host check, limits and NUL refusal come first, as for
    // every request).
    void webSocketRoute(const QString &path, WebSocketHandler handler);
    // The TCP connection under a WebSocket handed to a handler (QWebSocket keeps it but does not
    // show it): a handler that moves the socket to another thread moves both. Null when unknown.
    QTcpSocket *takeConnectionOf(const QWebSocket *socket);

    // Whether the database is down now: meanwhile a handler's 500 goes out as 503 in the route's
    // error shape, as routes that map a failed statement themselves answer it (the client may
    // send the request again).
    void setDatabaseDown(std::function<bool()> check) { m_databaseDown = std::move(check); }

    void setLimits(const HttpLimits &limits) { m_limits = limits; }
    const HttpLimits &limits() const { return m_limits; }

    // Requests handled so far (for tests and logs).
    quint64 handledCount() const { return m_handled; }
    // Open HTTP connections (not counting upgraded ones).
    int connectionCount() const { return m_connectionCount; }

    // A DNS-rebinding page reaches the loopback port under a name of its own: only the
    // loopback address and `localhost`, with the listening port, are answered.
    bool isOwnHost(const QByteArray &host) const;

private:
    friend class HttpConnection;
    struct Route {
        QList<QByteArray> methods;
        QString prefix;
        HttpHandler handler;
        RouteOptions options;
    };
    std::optional<Route> findRoute(const QByteArray &method, const QString &path) const;
    void acceptPending();
    void onAcceptError(QAbstractSocket::SocketError error);
    void connectionEnded(HttpConnection *connection, const QString &peer);
    // Closes the oldest idle connection of `peer`; false when none is idle.
    bool closeOldestIdle(const QString &peer);
    void upgrade(class QTcpSocket *socket);
    void countHandled() { ++m_handled; }

    QTcpServer m_tcp;
    QWebSocketServer m_ws;
    QTimer m_acceptRetry;
    QList<Route> m_routes;
    WebSocketHandler m_wsHandler;
    QHash<QString, WebSocketHandler> m_wsRoutes;
    QList<QPointer<QTcpSocket>> m_upgraded; // handed to m_ws; gone ones are dropped
    HttpLimits m_limits;
    std::function<bool()> m_databaseDown;
    QHash<QString, QList<HttpConnection *>> m_perPeer;
    quint64 m_idleCounter = 0; // orders connections by when they last became idle
    int m_connectionCount = 0;
    quint64 m_handled = 0;
    bool m_closing = false;
};

// A JSON error body in the shape the REST layer uses ({code, message, details, hint}).
HttpResponse restError(int status, const QString &code, const QString &message,
                       const QString &details = {}, const QString &hint = {});

// The bytes of an answer on the wire: status line, headers (CORS when `crossOrigin`), body.
QByteArray serializeResponse(const HttpRequest &request, const HttpResponse &response,
                             bool crossOrigin, bool close);
// The same answer in two parts, so that a large body goes to the socket as it is, uncopied.
QByteArray serializeResponseHead(const HttpResponse &response, bool crossOrigin, bool close);
bool responseCarriesBody(const HttpRequest &request, const HttpResponse &response);

} // namespace kelmar::backend

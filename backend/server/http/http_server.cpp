#include "http/http_server.h"

#include <QHttpServerRequest>
#include <QTcpSocket>
#include <QUrl>

namespace kelmar::backend {

HttpServer::HttpServer(QObject *parent)
    : QAbstractHttpServer(parent)
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
        while (hasPendingWebSocketConnections()) {
            auto socket = nextPendingWebSocketConnection();
            if (m_wsHandler)
                m_wsHandler(std::move(socket));
            else
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        }
    });
}

void HttpServer::route(const QList<QByteArray> &methods, const QString &prefix,
                       HttpHandler handler)
{
    m_routes.append({methods, prefix, std::move(handler)});
}

void HttpServer::setWebSocketHandler(WebSocketHandler handler)
{
    m_wsHandler = std::move(handler);
}

const HttpServer::Route *HttpServer::findRoute(const QByteArray &method, const QString &path) const
{
    const Route *best = nullptr;
    for (const auto &r : m_routes) {
        if (!r.methods.isEmpty() && !r.methods.contains(method))
            continue;
        QString bare = r.prefix.endsWith('/') ? r.prefix.chopped(1) : r.prefix;
        bool matches = path.startsWith(r.prefix) || path == bare;
        if (matches && (!best || r.prefix.size() > best->prefix.size()))
            best = &r;
    }
    return best;
}

static QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

bool HttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Qt hands a WebSocket upgrade over to newWebSocketConnection only when the request counts
    // as handled here; the WebSocket handler checks path and key itself.
    if (m_wsHandler &&
        request.value(QByteArrayLiteral("upgrade")).compare("websocket", Qt::CaseInsensitive) == 0)
        return true;
    HttpRequest req;
    req.method = methodName(request.method());
    const QUrl url = request.url();
    req.path = url.path(QUrl::FullyDecoded);
    // '+' is a space, as browsers' URLSearchParams (and so the official JavaScript client)
    // encode one and as the hosted REST, auth and storage layers read it; a literal plus comes
    // as %2B. Percent escapes are decoded once.
    const QUrlQuery query(url.query(QUrl::FullyEncoded));
    const auto decoded = [](QString s) {
        s.replace(QLatin1Char('+'), QLatin1String("%20"));
        return QUrl::fromPercentEncoding(s.toUtf8());
    };
    for (const auto &item : query.queryItems(QUrl::FullyEncoded))
        req.query.append({decoded(item.first), decoded(item.second)});
    for (const auto &h : request.headers())
        req.headers.insert(h.first.toLower(), h.second);
    req.peer = request.remoteAddress().toString();

    QPointer<QTcpSocket> guard(socket);
    ++m_handled;
    if (request.body().size() > m_maxBody) {
        write(socket, req, restError(413, "PGRST413", "Request body too large"));
        return true;
    }
    req.body = request.body();

    if (req.method == "OPTIONS") {
        HttpResponse r = HttpResponse::empty(204);
        r.setHeader("Access-Control-Allow-Origin", "*");
        r.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, PATCH, DELETE, HEAD, OPTIONS");
        r.setHeader("Access-Control-Allow-Headers",
                    "authorization, apikey, content-type, prefer, range, accept, x-upsert, "
                    "x-client-info, accept-profile, content-profile, cache-control");
        write(socket, req, r);
        return true;
    }

    const Route *r = findRoute(req.method, req.path);
    if (!r)
        return false;
    dispatch(std::move(req), guard, r->handler);
    return true;
}

QCoro::Task<void> HttpServer::dispatch(HttpRequest request, QPointer<QTcpSocket> socket,
                                       HttpHandler handler)
{
    HttpResponse response;
    try {
        auto task = handler(request);
        response = co_await task;
    } catch (const std::exception &e) {
        qWarning("kelmar-backend: handler for %s failed: %s", qPrintable(request.path), e.what());
        response = restError(500, "XX000", QStringLiteral("Internal server error"));
    }
    if (socket)
        write(socket, request, std::move(response));
}

void HttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    HttpRequest req;
    req.method = methodName(request.method());
    write(socket, req,
          restError(404, "PGRST000", QStringLiteral("Not found: %1").arg(request.url().path())));
}

void HttpServer::write(QTcpSocket *socket, const HttpRequest &request, HttpResponse response)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray out;
    out.reserve(response.body.size() + 256);
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
           reasonPhrase(response.status) + "\r\n";
    bool hasType = false;
    for (const auto &h : response.headers) {
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            continue;
        if (h.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            hasType = true;
        out += h.first + ": " + h.second + "\r\n";
    }
    if (!hasType && !response.body.isEmpty())
        out += "Content-Type: application/octet-stream\r\n";
    if (response.headerValue("Access-Control-Allow-Origin").isEmpty())
        out += "Access-Control-Allow-Origin: *\r\n";
    // HEAD answers carry the length of the body a GET would have sent, and no body.
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    const bool close = request.header("connection").compare("close", Qt::CaseInsensitive) == 0;
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (request.method != "HEAD" && response.status != 204 && response.status != 304)
        out += response.body;
    socket->write(out);
    if (close)
        socket->disconnectFromHost();
}

HttpResponse restError(int status, const QString &code, const QString &message,
                       const QString &details, const QString &hint)
{
    QJsonObject o;
    o.insert("code", code);
    o.insert("message", message);
    o.insert("details", details.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(details));
    o.insert("hint", hint.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(hint));
    return HttpResponse::json(status, o);
}

} // namespace kelmar::backend

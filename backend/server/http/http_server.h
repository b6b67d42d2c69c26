// The one HTTP and WebSocket front of the backend. Routes are matched by method and path
// prefix; every handler is a coroutine that receives its own copy of the request. The socket is
// held through a QPointer and a reply is written only while the connection still lives, because
// Qt HttpServer 6.4 itself would write through a dangling pointer after an await.
#pragma once

#include "http/http_types.h"

#include <QAbstractHttpServer>
#include <QList>
#include <QPointer>
#include <QWebSocket>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QTcpSocket;

namespace kelmar::backend {

using HttpHandler = std::function<QCoro::Task<HttpResponse>(HttpRequest)>;
using WebSocketHandler = std::function<void(std::unique_ptr<QWebSocket>)>;

class HttpServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit HttpServer(QObject *parent = nullptr);

    // `methods` empty matches every method. The longest matching prefix wins; a prefix ending
    // in '/' also matches the path without that slash.
    void route(const QList<QByteArray> &methods, const QString &prefix, HttpHandler handler);
    void setWebSocketHandler(WebSocketHandler handler);

    // Largest request body accepted; larger ones are answered with 413.
    void setMaxBodySize(qint64 bytes) { m_maxBody = bytes; }

    // Requests handled so far (for tests and logs).
    quint64 handledCount() const { return m_handled; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Route {
        QList<QByteArray> methods;
        QString prefix;
        HttpHandler handler;
    };
    const Route *findRoute(const QByteArray &method, const QString &path) const;
    QCoro::Task<void> dispatch(HttpRequest request, QPointer<QTcpSocket> socket,
                               HttpHandler handler);
    static void write(QTcpSocket *socket, const HttpRequest &request, HttpResponse response);

    QList<Route> m_routes;
    WebSocketHandler m_wsHandler;
    qint64 m_maxBody = 64 * 1024 * 1024;
    quint64 m_handled = 0;
};

// A JSON error body in the shape the REST layer uses ({code, message, details, hint}).
HttpResponse restError(int status, const QString &code, const QString &message,
                       const QString &details = {}, const QString &hint = {});

} // namespace kelmar::backend

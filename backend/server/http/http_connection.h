// One client connection of the HTTP front: reads request heads and bodies within the server's
// limits, runs one request at a time and writes its answer. While a request is handled, or
// while the unsent output is over its limit, the socket is not read, so that the kernel's
// buffers push back on the client instead of our memory growing.
#pragma once

#include "http/http_server.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

namespace kelmar::backend {

class HttpConnection : public QObject {
    Q_OBJECT
public:
    HttpConnection(QTcpSocket *socket, HttpServer *server, QString peer);
    ~HttpConnection() override;

    // Waiting for a request with nothing of one read, nothing unsent.
    bool isIdle() const;
    // When it last became idle, in the server's order.
    quint64 idleSince() const { return m_idleSince; }
    // Closes an idle connection as a keep-alive time-out does.
    void closeIdle();

private:
    enum class Phase { Idle, Head, Limit, Body, Handling, Closing };
    enum class BodyFraming { None, Length, Chunked };
    enum class ChunkStep { Size, Data, DataEnd, Trailers };

    void onReadyRead();
    void onBytesWritten();
    void onTimeout();
    void advance();
    bool readHead(); // false: more input is needed, or the connection is closing
    bool readBody(); // false: more input is needed, or the connection is closing
    bool readChunked();
    void startBody(qint64 limit);
    void finishRequest();
    HttpResponse shaped(const HttpResponse &refusal) const;
    HttpResponse tooLarge() const;
    void answerAndClose(const HttpResponse &response);
    void send(const HttpResponse &response, bool close);
    void close();
    void shutdownWhenSent();
    void armTimer(int ms);
    void becomeIdle();
    const HttpLimits &limits() const { return m_server->limits(); }

    static QCoro::Task<void> resolveLimit(QPointer<HttpConnection> self, BodyLimit limit,
                                          HttpRequest head);
    static QCoro::Task<void> dispatch(QPointer<HttpConnection> self, HttpHandler handler,
                                      HttpRequest request);

    QPointer<QTcpSocket> m_socket;
    QPointer<HttpServer> m_server;
    QString m_peer;
    QTimer m_timer;
    Phase m_phase = Phase::Idle;
    QByteArray m_in; // read but not yet used
    bool m_inTransaction = false;
    HttpRequest m_request;
    std::optional<HttpServer::Route> m_route;
    bool m_keepAlive = true;
    BodyFraming m_framing = BodyFraming::None;
    qint64 m_expected = 0; // Content-Length, or what is left of the current chunk
    qint64 m_limit = 0;
    ChunkStep m_chunkStep = ChunkStep::Size;
    qint64 m_trailerBytes = 0;
    bool m_ended = false;
    bool m_writeShut = false;
    bool m_sending = false; // inside send(), whose flush may report bytes written
    quint64 m_idleSince = 0;
};

} // namespace kelmar::backend

// A small local HTTP server for the retry tests: it records every request it reads and answers
// each one with the next scripted action (a status, closing the connection, or never answering).
// At connection level it can also stay silent or write garbage, which a TLS client sees as a
// handshake that never ends or fails.
#pragma once

#include <chrono>
#include <functional>

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace kelmar::test {

class FaultHttpServer : public QObject {
    Q_OBJECT
public:
    struct Action {
        enum class Kind { Respond, Close, Hang };
        Kind kind = Kind::Respond;
        int status = 200;
        QByteArray body = "{}";
        QByteArray contentType = "application/json";
        // Written after this long.
        std::chrono::milliseconds delay{0};
        // Only this many bytes of the body are written (its whole length is announced), then
        // the connection closes; -1 writes it all.
        int bodyBytesSent = -1;

        static Action respond(int status, QByteArray body = "{}") {
            return {Kind::Respond, status, body};
        }
        static Action respondAfter(std::chrono::milliseconds delay, int status, QByteArray body) {
            Action a = respond(status, std::move(body));
            a.delay = delay;
            return a;
        }
        // Announces the whole body and closes after `sent` bytes of it.
        static Action cut(int status, QByteArray body, int sent) {
            Action a = respond(status, std::move(body));
            a.bodyBytesSent = sent;
            return a;
        }
        static Action close() { return {Kind::Close}; }
        static Action hang() { return {Kind::Hang}; }
    };
    enum class ConnectMode { Http, Silent, Garbage };

    struct Received {
        QByteArray method;
        QByteArray target;
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
        qint64 atMs = 0; // since the server started
    };

    explicit FaultHttpServer(QObject *parent = nullptr);

    bool listen();
    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString &path = QStringLiteral("/"),
             const QString &scheme = QStringLiteral("http")) const;

    // Actions for the next requests, in order; once used up every request gets 200 "{}".
    void script(QList<Action> actions) { m_script = std::move(actions); }
    // Answers every request after the script is used up, by what was asked (order-free).
    void setResponder(std::function<Action(const Received &)> responder) {
        m_responder = std::move(responder);
    }
    void setConnectMode(ConnectMode mode) { m_mode = mode; }

    // Drops every connection left waiting by a "hang" action, as a failing network would.
    void abortHanging();

    const QList<Received> &received() const { return m_received; }
    int connections() const { return m_connections; }

private:
    void onConnection();
    void onReadable(QTcpSocket *socket);

    QTcpServer m_server;
    QList<Action> m_script;
    std::function<Action(const Received &)> m_responder;
    ConnectMode m_mode = ConnectMode::Http;
    QList<Received> m_received;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_hanging;
    int m_connections = 0;
    QElapsedTimer m_clock;
};

} // namespace kelmar::test

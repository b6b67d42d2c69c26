// A stand-in realtime server for the client's protocol tests: it records every frame the client
// sends, answers heartbeats (unless told not to), and sends whatever frames a test gives it.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <optional>

namespace kelmar::clienttest {

class FakeRealtimeServer : public QObject {
    Q_OBJECT
public:
    explicit FakeRealtimeServer(QObject *parent = nullptr);

    bool listen();
    // The backend address to configure the client with (http://127.0.0.1:<port>).
    QUrl baseUrl() const;

    bool answerHeartbeats = true;

    // Sends a frame to the newest connection.
    void send(const QJsonObject &frame);
    // Closes every connection from the server's side.
    void dropConnections();

    int connections() const { return m_connections; }
    QString lastRequestPath() const { return m_lastPath; }
    const QList<QJsonObject> &frames() const { return m_frames; }
    // The next frame with `event` not taken yet (waiting up to `timeoutMs`).
    std::optional<QJsonObject> take(const QString &event, int timeoutMs = 3000);
    // True when no frame with `event` arrives (untaken) within `ms`.
    bool none(const QString &event, int ms = 300);

private:
    QWebSocketServer m_server;
    QList<QPointer<QWebSocket>> m_sockets;
    QList<QJsonObject> m_frames;
    QList<bool> m_taken;
    int m_connections = 0;
    QString m_lastPath;
};

} // namespace kelmar::clienttest

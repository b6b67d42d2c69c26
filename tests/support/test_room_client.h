// A headless client of the room service, for tests: it connects with a room token to the
// address the token function gave, keeps every frame in arrival order and waits for the one a
// test looks for. Frames are JSON objects keyed by "type".
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

class QWebSocket;

namespace kelmar::test {

class RoomClient {
public:
    RoomClient();
    ~RoomClient();

    // Connects to `serverUrl` + "/rtc" with `token`; true once the handshake completed (the
    // service may still refuse and close it: wait for "joined" or "error").
    bool connect(const QString &serverUrl, const QByteArray &token, int timeoutMs = 10000);
    // Messages longer than `bytes` leave in frames of that size (Qt's default is 512 KiB).
    void setOutgoingFrameSize(quint64 bytes);
    void send(const QJsonObject &frame);
    void sendText(const QString &text);
    // The next frame of `type` (others before it stay), or an empty object after the time-out.
    QJsonObject waitFor(const QString &type, int timeoutMs = 10000);
    // True once the service has closed the socket (within the time-out).
    bool waitClosed(int timeoutMs = 10000);
    // Drops the connection without a "leave" (as a lost network would).
    void drop();
    bool isOpen() const;
    // The close code the service sent, once closed (QWebSocketProtocol::CloseCode as int).
    int closeCode() const;

private:
    std::unique_ptr<QWebSocket> m_socket;
    QList<QJsonObject> m_inbox;
    bool m_connected = false; // the handshake completed (the service may have closed since)
};

} // namespace kelmar::test

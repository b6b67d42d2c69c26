// One WebSocket of the realtime server: reads Phoenix messages in order, owns the channels
// joined on it and writes frames back in the socket's protocol version. Messages are handled
// one at a time, so that a join (or a token change) that waits for the database is complete
// before the next message of the same socket is looked at.
#pragma once

#include "realtime/phoenix_message.h"
#include "realtime/realtime_channel.h"
#include "realtime/socket_threads.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QWebSocket>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>

namespace kelmar::backend {

class Realtime;

class RealtimeConnection : public QObject {
    Q_OBJECT
public:
    // `apikey` is the key the socket was opened with; it is the identity of joins that bring
    // no access_token. `connection` is the TCP socket under `socket`: both go to one of the
    // socket threads (without it the socket stays on this thread).
    RealtimeConnection(Realtime &realtime, std::unique_ptr<QWebSocket> socket,
                       QTcpSocket *connection, QByteArray apikey,
                       ProtocolVersion version = ProtocolVersion::V1);
    ~RealtimeConnection() override;

    ProtocolVersion version() const { return m_version; }
    void send(const PhoenixMessage &message);
    // A frame already encoded in the 1.0.0 object form; a 2.0.0 socket gets it as an array.
    void sendText(const QByteArray &frame);
    // A push of `event` whose payload is JSON text, in this socket's form.
    void sendPushText(const QString &topic, const QString &event, const QByteArray &payload,
                      const QString &joinRef);
    void sendBinary(const QByteArray &frame);
    // Asks the database again what the private channel `serial` may do (its rights changed,
    // e.g. by a block): updates them, or closes the channel when it may no longer join.
    QCoro::Task<void> recheckRights(quint64 serial);

Q_SIGNALS:
    void closed();

private:
    void onText(const QString &text);
    void onBinary(const QByteArray &frame);
    void enqueue(PhoenixMessage message, std::optional<BroadcastMessage> binary = {});
    void onDisconnected();
    // Hands the socket back to its thread to be deleted there.
    void releaseSocket();
    QCoro::Task<void> drain();
    void handle(const PhoenixMessage &m);
    QCoro::Task<void> join(PhoenixMessage m);
    void leave(const PhoenixMessage &m, RealtimeChannel *channel);
    void handleBroadcast(const PhoenixMessage &m, RealtimeChannel *channel,
                         std::optional<BroadcastMessage> binary);
    void handlePresence(const PhoenixMessage &m, RealtimeChannel *channel);
    QCoro::Task<void> handleAccessToken(PhoenixMessage m);
    // The error reply of a push that is refused; the channel stays.
    void refusePush(const PhoenixMessage &m, const QString &reason);
    // Counts one broadcast or presence push against the per-second budget of the socket.
    bool withinRate();
    // Sets role, claims and the expiry timer of `channel` from a verified token.
    void applyClaims(RealtimeChannel *channel, const QJsonObject &claims);
    // Sends a system error on the channel and closes it, as the service does for bad tokens.
    void closeWithSystemError(RealtimeChannel *channel, const QString &message);
    // Closes the channel: presence leaves, phx_close to the client, gone from every index.
    void closeChannel(const QString &topic, bool notifyClient);

    Realtime &m_realtime;
    SocketThreads::Handle m_socket; // the object lives on its thread
    QByteArray m_apikey;
    ProtocolVersion m_version;
    struct Queued {
        PhoenixMessage message;
        std::optional<BroadcastMessage> binary; // a kind 3 frame's broadcast
    };
    QList<Queued> m_queue;
    QElapsedTimer m_rateWindow;
    int m_rateCount = 0;
    bool m_draining = false;
    bool m_closed = false;
    QTimer m_idle;
    std::map<QString, std::unique_ptr<RealtimeChannel>> m_channels; // by topic
};

} // namespace kelmar::backend

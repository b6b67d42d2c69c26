// One WebSocket of the realtime server: reads Phoenix messages in order, owns the channels
// joined on it and writes frames back. Messages are handled one at a time, so that a join that
// waits for the database is complete before the next message of the same socket is looked at.
#pragma once

#include "realtime/phoenix_message.h"
#include "realtime/realtime_channel.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QTimer>
#include <QWebSocket>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>

namespace kelmar::backend {

class Realtime;

class RealtimeConnection : public QObject {
    Q_OBJECT
public:
    // `apikey` is the key the socket was opened with; it is the identity of joins that bring
    // no access_token.
    RealtimeConnection(Realtime &realtime, std::unique_ptr<QWebSocket> socket, QByteArray apikey);
    ~RealtimeConnection() override;

    void send(const PhoenixMessage &message);
    void sendText(const QByteArray &frame);

Q_SIGNALS:
    void closed();

private:
    void onText(const QString &text);
    void onDisconnected();
    QCoro::Task<void> drain();
    void handle(const PhoenixMessage &m);
    QCoro::Task<void> join(PhoenixMessage m);
    void leave(const PhoenixMessage &m, RealtimeChannel *channel);
    void handleBroadcast(const PhoenixMessage &m, RealtimeChannel *channel);
    void handlePresence(const PhoenixMessage &m, RealtimeChannel *channel);
    void handleAccessToken(const PhoenixMessage &m, RealtimeChannel *channel);
    // Sets role, claims and the expiry timer of `channel` from a verified token.
    void applyClaims(RealtimeChannel *channel, const QJsonObject &claims);
    // Sends a system error on the channel and closes it, as the service does for bad tokens.
    void closeWithSystemError(RealtimeChannel *channel, const QString &message);
    // Closes the channel: presence leaves, phx_close to the client, gone from every index.
    void closeChannel(const QString &topic, bool notifyClient);

    Realtime &m_realtime;
    std::unique_ptr<QWebSocket> m_socket;
    QByteArray m_apikey;
    QList<PhoenixMessage> m_queue;
    bool m_draining = false;
    bool m_closed = false;
    QTimer m_idle;
    std::map<QString, std::unique_ptr<RealtimeChannel>> m_channels; // by topic
};

} // namespace kelmar::backend

// The realtime connection: one WebSocket to /realtime/v1/websocket for the whole run, Phoenix
// channel messages on it, heartbeats, reconnection with backoff and the rejoin of every joined
// channel name after a dropped socket. A channel name is joined once per socket with the union
// of the change bindings of all its handles; events fan out to every handle of the name, and
// the name is left when its last handle is removed. The access token follows the auth session.
#pragma once

#include "core/backend/realtime_channel.h"
#include "core/backend/realtime_message.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

class QWebSocket;

namespace kelmar::core {

class RealtimeClient : public QObject {
    Q_OBJECT
public:
    // Named intervals, shortened by tests.
    struct Timing {
        std::chrono::milliseconds heartbeatInterval{25000};
        std::chrono::milliseconds pushTimeout{10000}; // join, leave, presence replies
        QList<std::chrono::milliseconds> reconnectDelays{
            std::chrono::milliseconds(1000), std::chrono::milliseconds(2000),
            std::chrono::milliseconds(5000), std::chrono::milliseconds(10000)};
        std::chrono::milliseconds rejoinDelay{1000};
    };

    // `baseUrl` is the backend address (http or https); the key goes into the socket address.
    RealtimeClient(QUrl baseUrl, QString apiKey, QObject *parent = nullptr);
    ~RealtimeClient() override;

    Timing timing;

    // A new handle for the channel name (see RealtimeChannel).
    RealtimeChannel *channel(const QString &name, RealtimeChannelOptions options = {});
    // Unsubscribes the handle and deletes it later; leaves the name when it was the last one.
    void removeChannel(RealtimeChannel *channel);
    void removeAllChannels();
    // Leaves every channel name while the token it was joined with still holds (a session that
    // ends): every handle stops wanting its channel, stays valid for its owner to remove, and
    // joins again only when subscribed again.
    void leaveAllChannels();
    QList<RealtimeChannel *> channels() const;

    // The token sent with joins and pushed to joined channels when it changes.
    void setAuth(const QString &accessToken);
    const QString &accessToken() const { return m_accessToken; }

    bool isConnected() const;
    QUrl socketUrl() const;
    // Closes the socket; it is opened again only by a new subscription (or `connectSocket`).
    void disconnectSocket();
    void connectSocket();
    // Drops the socket as a failing network would: the client reconnects and joins again.
    void abortConnection();

signals:
    void connected();
    void disconnected();
    // Every frame that arrives (diagnostics and tests).
    void messageReceived(const kelmar::core::RealtimeMessage &message);
    // A reply to a push other than a join (awaited by `push`).
    void replyReceived(const QString &ref, const QString &status, const QJsonObject &response);

private:
    friend class RealtimeChannel;
    struct Topic;

    void subscribeHandle(RealtimeChannel *handle);
    QCoro::Task<bool> push(QString name, QString event, QJsonObject payload, bool awaitReply);
    QCoro::Task<bool> trackPresence(QString name, std::optional<QJsonObject> payload);
    Topic *topicFor(const QString &name) const;
    QList<RealtimeChannel *> handlesOf(const QString &name) const;
    QJsonArray changeUnion(const QString &name) const;
    QJsonObject joinConfig(const Topic &topic) const;
    void join(Topic &topic);
    void leave(Topic &topic);
    void notify(Topic &topic, RealtimeSubscribeStatus status, const QString &error);
    void onJoinReply(Topic &topic, const QJsonObject &payload);
    void onJoinTimeout(const QString &name);
    void ensureSocket();
    void sendFrame(const RealtimeMessage &message);
    void onTextMessage(const QString &text);
    void onSocketConnected();
    void onSocketClosed();
    void sendHeartbeat();
    void scheduleReconnect();
    void scheduleRejoin(Topic &topic);
    void dispatch(const RealtimeMessage &message);
    void dispatchChange(const Topic &topic, const QJsonObject &payload);
    void dispatchBroadcast(const Topic &topic, const QJsonObject &payload);
    void dispatchPresenceState(Topic &topic, const QJsonObject &state);
    void dispatchPresenceDiff(Topic &topic, const QJsonObject &diff);
    QString nextRef();

    QUrl m_baseUrl;
    QString m_apiKey;
    QString m_accessToken;
    QWebSocket *m_socket;
    bool m_socketOpen = false;
    QTimer m_heartbeatTimer;
    QTimer m_reconnectTimer;
    QString m_pendingHeartbeatRef;
    int m_reconnectAttempt = 0;
    quint64 m_ref = 0;
    QList<QPointer<RealtimeChannel>> m_handles;
    QHash<QString, std::shared_ptr<Topic>> m_topics; // by channel name
};

} // namespace kelmar::core

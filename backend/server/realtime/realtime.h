// The realtime server: Phoenix channels over the WebSocket at /realtime/v1/websocket, database
// changes fanned out after commit, broadcast and presence in memory.
//
// Realtime owns the connections and the index of joined channels (by topic for broadcast and
// presence, by table for database changes); each RealtimeConnection owns its channels and
// registers them here. The WebSockets themselves are read and written on a few socket threads
// (SocketThreads); everything else runs on the main thread. Channels are referred to by serial
// number across awaits, because a socket may close while a database round trip is under way.
#pragma once

#include "realtime/phoenix_message.h"
#include "realtime/presence_registry.h"
#include "realtime/realtime_channel.h"
#include "realtime/socket_threads.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWebSocket;

namespace kelmar::backend {

class Backend;
class ChangeFanout;
class RealtimeConnection;

class Realtime : public QObject {
    Q_OBJECT
public:
    explicit Realtime(Backend &backend, QObject *parent = nullptr);
    ~Realtime() override;

    // Opens the LISTEN connection and takes over WebSocket connections. Error text or empty.
    QString start();

    Backend &backend() { return m_backend; }
    // The threads the sockets are read and written on.
    SocketThreads &sockets() { return *m_sockets; }

    // Verifies a token the way REST does (HS256, expiry) and keeps only the request roles.
    std::optional<QJsonObject> verifyToken(const QByteArray &token, QString *error) const;

    // Columns (name -> type name) of a table that has realtime enabled, or of a relation that
    // a table's changes are published under; nothing when the table is unknown or not enabled.
    // `fresh` skips the cache.
    QCoro::Task<std::optional<QHash<QString, QString>>> tableColumns(QString schema, QString table,
                                                                     bool fresh);

    void registerChannel(RealtimeChannel *channel);
    // Removes the channel from every index and tells the topic that its presence left.
    void unregisterChannel(RealtimeChannel *channel);

    RealtimeChannel *channel(quint64 serial) const { return m_bySerial.value(serial); }
    // Channels with a postgres_changes binding on schema.table (or on the whole schema).
    QList<RealtimeChannel *> channelsForTable(const QString &schema, const QString &table) const;

    // What `role` with `claims` may do on the private topic `name` (without realtime:), under
    // the row security of realtime.messages. Nothing is allowed when the database cannot say.
    QCoro::Task<TopicRights> topicRights(QString name, QString role, QJsonObject claims);
    // Checks the rights of every open private channel of topic `name` (without realtime:) again.
    void recheckPrivateTopic(const QString &name);

    // Delivers to every channel of the sender's route (itself only with broadcast.self) that
    // may receive broadcasts; raw-bytes payloads reach vsn 2.0.0 sockets only.
    void broadcast(RealtimeChannel *from, const BroadcastMessage &message);
    void track(RealtimeChannel *channel, const QJsonObject &meta);
    void untrack(RealtimeChannel *channel);
    QJsonObject presenceState(const RealtimeChannel *channel) const {
        return m_presence.state(channel->routeKey());
    }

    quint64 nextSerial() { return ++m_serial; }
    int connectionCount() const { return int(m_connections.size()); }

private:
    void accept(std::unique_ptr<QWebSocket> socket);
    void sendPresenceDiff(const QString &route, const PresenceRegistry::Diff &diff);
    QList<quint64> serialsOnRoute(const QString &route) const;
    static QString tableKey(const QString &schema, const QString &table);

    Backend &m_backend;
    std::unique_ptr<SocketThreads> m_sockets; // outlives the connections (see ~Realtime)
    std::unique_ptr<ChangeFanout> m_fanout;
    QSet<RealtimeConnection *> m_connections;
    QHash<quint64, RealtimeChannel *> m_bySerial;
    QHash<QString, QList<RealtimeChannel *>> m_byRoute; // RealtimeChannel::routeKey()
    QHash<QString, QList<RealtimeChannel *>> m_byTable; // "schema.table", "schema.*"
    QHash<QString, QHash<QString, QString>> m_columnCache;
    PresenceRegistry m_presence;
    quint64 m_serial = 0;
};

} // namespace kelmar::backend

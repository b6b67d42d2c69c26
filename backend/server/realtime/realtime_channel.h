// One joined topic on one socket: its postgres_changes bindings, broadcast and presence options
// and the identity (role and claims) the database uses to decide which changes it may see.
#pragma once

#include "realtime/change_filter.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

namespace kelmar::backend {

class RealtimeConnection;

struct PostgresBinding {
    int id = 0;
    QString event;     // *, INSERT, UPDATE or DELETE
    QString eventText; // as the client wrote it: the reply echoes it for the client to match
    QString schema;
    QString table;     // "*": every table of the schema
    QString tableText; // as the client wrote it ("" and "*" both mean every table)
    QString filterText;
    std::optional<ChangeFilter> filter;
    QHash<QString, QString> columnTypes; // of the table, for comparing filter values

    bool acceptsEvent(const QString &type) const { return event == "*" || event == type; }
    QJsonObject toJson() const;
};

// What the caller's role may do on a private topic, as row security on realtime.messages
// decides: select to receive, insert to send, for each of broadcast and presence.
struct TopicRights {
    bool readBroadcast = false;
    bool readPresence = false;
    bool writeBroadcast = false;
    bool writePresence = false;

    bool canJoin() const { return readBroadcast || readPresence; }
    static TopicRights all() { return {true, true, true, true}; }
};

struct RealtimeChannel {
    quint64 serial = 0; // unique for the server's life; survives as a handle across awaits
    RealtimeConnection *connection = nullptr;
    QString topic; // realtime:<name>
    QString joinRef;
    QList<PostgresBinding> bindings;
    bool broadcastSelf = false;
    bool broadcastAck = false;
    bool presenceEnabled = false;
    QString presenceKey;
    // A private channel never meets a public one of the same name: broadcast and presence are
    // routed by routeKey().
    bool isPrivate = false;
    TopicRights rights = TopicRights::all();
    QString role;
    QJsonObject claims;
    // Role and claims as the database's visibility check takes them ({role, claims} as JSON
    // text), with its hash: equal identities see the same rows.
    QByteArray identity;
    size_t identityHash = 0;
    std::unique_ptr<QTimer> expiry;

    QString name() const { return topic.mid(int(qstrlen("realtime:"))); }
    QString routeKey() const { return isPrivate ? topic + QStringLiteral("\x1fprivate") : topic; }
};

} // namespace kelmar::backend

// Values delivered on realtime channels: database changes, subscription states and presence.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>

namespace kelmar::core {

enum class PostgresChangeEvent { All, Insert, Update, Delete };

// "*", "INSERT", "UPDATE", "DELETE".
QString postgresChangeEventName(PostgresChangeEvent event);
PostgresChangeEvent postgresChangeEventFromName(const QString &name);

struct PostgresChangePayload {
    PostgresChangeEvent eventType = PostgresChangeEvent::Insert;
    QString schema;
    QString table;
    QString commitTimestamp;
    QJsonObject newRecord; // empty for deletes
    // For updates the old row where the table keeps it; for deletes the primary key only, as
    // the hosted service sends it for tables under row security.
    QJsonObject oldRecord;
    QJsonValue errors;

    // From the `data` object of a `postgres_changes` message.
    static PostgresChangePayload fromJson(const QJsonObject &data);
};

enum class RealtimeSubscribeStatus { Subscribed, ChannelError, TimedOut, Closed };
QString realtimeSubscribeStatusName(RealtimeSubscribeStatus status); // "SUBSCRIBED", ...

// Presence: the metas of each key (a key is one client; a client may be present several times).
using PresenceState = QHash<QString, QList<QJsonObject>>;

} // namespace kelmar::core

Q_DECLARE_METATYPE(kelmar::core::RealtimeSubscribeStatus)

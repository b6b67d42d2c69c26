// One listener's handle on a realtime channel: `backend.channel("chat_" + id)` gives a new
// handle, the handlers are registered on it, then `subscribe()`. Several handles may carry the
// same name at once; the realtime client joins the name once per socket and hands each event to
// every handle of that name. `removeChannel(handle)` leaves the name when its last handle goes.
// Handlers run on the UI thread; a handle is owned by the realtime client.
#pragma once

#include "core/backend/realtime_types.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelmar::core {

class RealtimeClient;

struct RealtimeChannelOptions {
    // A private channel: the server admits it only when the user's role may read the topic
    // (row security on realtime.messages) and keys its presence by the user's id. A name is
    // joined as private when any of its handles asks for it.
    bool isPrivate = false;
};

class RealtimeChannel : public QObject {
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(const PostgresChangePayload &)>;
    // Receives the broadcast object: {"type": "broadcast", "event": ..., "payload": {...}}.
    using BroadcastHandler = std::function<void(const QJsonObject &)>;
    using PresenceHandler = std::function<void()>;
    using PresenceChangeHandler =
        std::function<void(const QString &key, const QList<QJsonObject> &presences)>;
    using StatusHandler = std::function<void(RealtimeSubscribeStatus, const QString &error)>;

    struct ChangeBinding {
        PostgresChangeEvent event;
        QString schema;
        QString table;
        QString filter; // REST filter form, e.g. "association_id=eq.<id>"; empty for none
        ChangeHandler handler;
    };
    struct BroadcastBinding {
        QString event; // "*" for every event
        BroadcastHandler handler;
    };

    const QString &name() const { return m_name; }
    bool isPrivate() const { return m_options.isPrivate; }
    QString topic() const { return QStringLiteral("realtime:") + m_name; }

    RealtimeChannel &onPostgresChanges(PostgresChangeEvent event, const QString &schema,
                                       const QString &table, const QString &filter,
                                       ChangeHandler handler);
    RealtimeChannel &onPostgresChanges(PostgresChangeEvent event, const QString &schema,
                                       const QString &table, ChangeHandler handler) {
        return onPostgresChanges(event, schema, table, QString(), std::move(handler));
    }
    RealtimeChannel &onBroadcast(const QString &event, BroadcastHandler handler);
    RealtimeChannel &onPresenceSync(PresenceHandler handler);
    RealtimeChannel &onPresenceJoin(PresenceChangeHandler handler);
    RealtimeChannel &onPresenceLeave(PresenceChangeHandler handler);

    // Joins (or shares the join of) the channel name; `handler` and statusChanged report
    // SUBSCRIBED, CHANNEL_ERROR, TIMED_OUT and CLOSED, and SUBSCRIBED again after a rejoin.
    RealtimeChannel &subscribe(StatusHandler handler = {});
    std::optional<RealtimeSubscribeStatus> status() const { return m_status; }
    bool isSubscribed() const { return m_status == RealtimeSubscribeStatus::Subscribed; }

    // Presence of this client on the channel; kept and sent again after a rejoin. False when
    // the server refused the push or did not answer in time.
    QCoro::Task<bool> track(QJsonObject payload);
    QCoro::Task<bool> untrack();
    PresenceState presenceState() const;

    // A broadcast message to the other clients of the channel name.
    QCoro::Task<bool> sendBroadcast(QString event, QJsonObject payload);

    const QList<ChangeBinding> &changeBindings() const { return m_changes; }
    const QList<BroadcastBinding> &broadcastBindings() const { return m_broadcasts; }

signals:
    void statusChanged(kelmar::core::RealtimeSubscribeStatus status, const QString &error);

private:
    friend class RealtimeClient;
    RealtimeChannel(RealtimeClient *client, QString name, RealtimeChannelOptions options);
    void deliverStatus(RealtimeSubscribeStatus status, const QString &error);

    RealtimeClient *m_client;
    QString m_name;
    RealtimeChannelOptions m_options;
    QList<ChangeBinding> m_changes;
    QList<BroadcastBinding> m_broadcasts;
    QList<PresenceHandler> m_presenceSync;
    QList<PresenceChangeHandler> m_presenceJoin;
    QList<PresenceChangeHandler> m_presenceLeave;
    StatusHandler m_statusHandler;
    bool m_wantsSubscription = false;
    std::optional<RealtimeSubscribeStatus> m_status;
};

} // namespace kelmar::core

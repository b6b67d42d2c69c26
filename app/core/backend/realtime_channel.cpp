/*
 * Keeps one listener's handlers in lists and passes all network work to the realtime client,
 * addressed by channel name. The registration calls only append and return the handle for
 * chaining; the name is joined no earlier than subscribe. After that the client, a friend class,
 * reads the lists directly and reports through deliverStatus.
 */
#include "core/backend/realtime_channel.h"

#include "core/backend/realtime_client.h"

namespace kelmar::core {

RealtimeChannel::RealtimeChannel(RealtimeClient *client, QString name,
                                 RealtimeChannelOptions options)
    : QObject(client)
    , m_client(client)
    , m_name(std::move(name))
    , m_options(options) {}

RealtimeChannel &RealtimeChannel::onPostgresChanges(PostgresChangeEvent event,
                                                    const QString &schema, const QString &table,
                                                    const QString &filter, ChangeHandler handler) {
    // The server learns of a binding only from a join message, so one added after subscribe waits
    // for the next join of the name.
    m_changes.append({event, schema, table, filter, std::move(handler)});
    return *this;
}

RealtimeChannel &RealtimeChannel::onBroadcast(const QString &event, BroadcastHandler handler) {
    m_broadcasts.append({event, std::move(handler)});
    return *this;
}

RealtimeChannel &RealtimeChannel::onPresenceSync(PresenceHandler handler) {
    m_presenceSync.append(std::move(handler));
    return *this;
}

RealtimeChannel &RealtimeChannel::onPresenceJoin(PresenceChangeHandler handler) {
    m_presenceJoin.append(std::move(handler));
    return *this;
}

RealtimeChannel &RealtimeChannel::onPresenceLeave(PresenceChangeHandler handler) {
    m_presenceLeave.append(std::move(handler));
    return *this;
}

RealtimeChannel &RealtimeChannel::subscribe(StatusHandler handler) {
    m_statusHandler = std::move(handler);
    // Must be set before the call below: the client counts only handles with this flag and would
    // otherwise find nobody to join for.
    m_wantsSubscription = true;
    m_client->subscribeHandle(this);
    return *this;
}

void RealtimeChannel::deliverStatus(RealtimeSubscribeStatus status, const QString &error) {
    // Stored before anyone is told, so status() and isSubscribed() already give the new value
    // inside the handler.
    m_status = status;
    if (m_statusHandler) {
        // A copy: the handler may replace itself by subscribing again.
        const StatusHandler handler = m_statusHandler;
        handler(status, error);
    }
    emit statusChanged(status, error);
}

QCoro::Task<bool> RealtimeChannel::track(QJsonObject payload) {
    return m_client->trackPresence(m_name, payload);
}

QCoro::Task<bool> RealtimeChannel::untrack() {
    // The empty payload also erases the remembered one, so a later rejoin does not announce this
    // client again.
    return m_client->trackPresence(m_name, std::nullopt);
}

QCoro::Task<bool> RealtimeChannel::sendBroadcast(QString event, QJsonObject payload) {
    const QJsonObject message{{QStringLiteral("type"), QStringLiteral("broadcast")},
                              {QStringLiteral("event"), event},
                              {QStringLiteral("payload"), payload}};
    // True means only that the frame was handed to the socket: the join config turns
    // acknowledgements off, so no reply is awaited.
    return m_client->push(m_name, QStringLiteral("broadcast"), message, false);
}

} // namespace kelmar::core

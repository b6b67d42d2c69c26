/*
 * Starting to track writes `last_seen`, sets up a repeating heartbeat that writes it again, and
 * joins the presence channel once the user's association is known. The writes and the join are
 * coroutines that may finish after tracking has stopped, so each compares the generation it
 * started with to the current one before it changes the service. Separately, static helpers turn a
 * stored `last_seen` into a label or a yes/no answer.
 */
#include "core/services/presence_service.h"

#include "core/backend/backend_client.h"
#include "core/platform/clock.h"
#include "core/services/own_user_row.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"

#include <QJsonObject>

namespace kelmar {

namespace {
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kGreen(0x10, 0xB9, 0x81);
} // namespace

PresenceService &PresenceService::instance() {
    // Allocated and never deleted, so its destructor does not run while other statics are being
    // torn down at exit.
    static PresenceService *service = new PresenceService();
    return *service;
}

PresenceService::PresenceService(core::BackendClient *client, QObject *parent)
    : QObject(parent)
    , m_client(client) {}

PresenceService::~PresenceService() {
    delete m_heartbeat.data();
    // The channel lives as long as its client, so a live channel means a live client.
    if (core::RealtimeChannel *channel = m_channel.data())
        service_support::resolveClient(m_client).removeChannel(channel);
}

void PresenceService::startTracking(const QString &userId) {
    if (m_tracking)
        return;
    m_tracking = true;

    // The first write goes out at once rather than a full interval later. With the default values
    // the 90-second heartbeat is longer than the 60-second throttle, so it is not held back by the
    // write before it.
    _updateLastSeen(userId);
    m_heartbeat = platform::clock().every(heartbeatInterval, this,
                                          [this, userId] { _updateLastSeen(userId); });

    joinPresence(userId, m_generation);
}

QCoro::Task<> PresenceService::joinPresence(QString userId, quint64 generation) {
    QPointer<PresenceService> self(this);
    try {
        core::BackendClient &client = service_support::resolveClient(m_client);
        auto readOwnUserRowTask =
            core::readOwnUserRow(client, userId, QStringLiteral("association_id"));
        const std::optional<QJsonObject> row = co_await readOwnUserRowTask;
        // While the row was being read, the service may have been destroyed, stopped, or stopped
        // and started again. `self` is tested first because the other checks read members.
        if (!self || !m_tracking || m_generation != generation || m_channel)
            co_return;
        const QString associationId =
            row ? row->value(QStringLiteral("association_id")).toString() : QString();
        if (associationId.isEmpty())
            co_return;
        core::RealtimeChannel *channel =
            client.channel(channelName(associationId), core::RealtimeChannelOptions{true});
        // Set before subscribing, because the callback below ignores a channel that is not the
        // current one.
        m_channel = channel;
        channel->onPresenceSync([] {});
        channel->subscribe(
            [this, channel, userId](core::RealtimeSubscribeStatus status, const QString &) {
                // Each Subscribed status of the current channel announces the user again, with a
                // fresh `online_at`.
                if (status != core::RealtimeSubscribeStatus::Subscribed || m_channel != channel)
                    return;
                channel->track({{QStringLiteral("user_id"), userId},
                                {QStringLiteral("online_at"), nowTimestampText()}});
            });
    } catch (...) {
        // The failure ends here, and the heartbeat goes on without a channel. The join is tried
        // again only after tracking has been stopped and restarted.
        service_support::printFailure(QStringLiteral("Error joining presence: "),
                                      std::current_exception());
    }
}

void PresenceService::stopTracking() {
    m_tracking = false;
    delete m_heartbeat.data();
    m_heartbeat = nullptr;
    if (core::RealtimeChannel *channel = m_channel.data()) {
        // Cleared before the removal, so a status reported during it no longer matches the current
        // channel.
        m_channel = nullptr;
        try {
            service_support::resolveClient(m_client).removeChannel(channel);
        } catch (...) {
        }
    }
    // Forgetting the last write lets the next start stamp `last_seen` at once, even within the
    // throttle.
    m_lastWrite.reset();
    ++m_generation;
}

QCoro::Task<> PresenceService::_updateLastSeen(QString userId) {
    // The same instant serves the throttle, the written value and m_lastWrite, so the throttle
    // counts from the start of a write, not its end.
    const QDateTime now = platform::clock().now();
    if (m_lastWrite && m_lastWrite->msecsTo(now) < writeThrottle.count())
        co_return;
    QPointer<PresenceService> self(this);
    const quint64 generation = m_generation;
    try {
        auto query = service_support::resolveClient(m_client)
                         .from(QStringLiteral("users"))
                         .update({{QStringLiteral("last_seen"), localTimestampText(now)}})
                         .eq(QStringLiteral("id"), userId);
        co_await query.execute();
        // Recorded only on success, so after a failure the next heartbeat is not throttled by it.
        if (self && self->m_generation == generation)
            self->m_lastWrite = now;
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error updating last_seen: "),
                                      std::current_exception());
    }
}

// Each division drops the remainder and each limit is inclusive. 120.9 seconds still count as 120
// and read "Online"; 121 seconds read "Active 2m ago", 61 minutes "Active 1h ago" and 25 hours
// "Active 1 day ago". A time ahead of the clock gives a negative span and reads "Online".
OnlineStatus PresenceService::getOnlineStatus(const std::optional<QDateTime> &lastSeen) {
    if (!lastSeen || !lastSeen->isValid())
        return {kGrey, QStringLiteral("Offline")};
    const qint64 secs = lastSeen->msecsTo(platform::clock().now()) / 1000;
    if (secs <= onlineWithin.count())
        return {kGreen, QStringLiteral("Online")};
    const qint64 minutes = secs / 60;
    if (minutes <= 60)
        return {kGrey, QStringLiteral("Active %1m ago").arg(minutes)};
    const qint64 hours = minutes / 60;
    if (hours <= 24)
        return {kGrey, QStringLiteral("Active %1h ago").arg(hours)};
    const qint64 days = hours / 24;
    return {kGrey, QStringLiteral("Active %1 day%2 ago").arg(days).arg(days == 1 ? "" : "s")};
}

bool PresenceService::isUserOnline(const std::optional<QDateTime> &lastSeen) {
    if (!lastSeen || !lastSeen->isValid())
        return false;
    // Whole seconds, as in getOnlineStatus, so the two agree at the limit.
    return lastSeen->msecsTo(platform::clock().now()) / 1000 <= onlineWithin.count();
}

OnlineStatus PresenceService::getOnlineStatus(const QString &lastSeen) {
    return getOnlineStatus(parseTimestamp(lastSeen));
}

bool PresenceService::isUserOnline(const QString &lastSeen) {
    return isUserOnline(parseTimestamp(lastSeen));
}

} // namespace kelmar

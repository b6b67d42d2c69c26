// Presence of the signed-in user: announced on the private realtime channel
// "online_users:<association id>" of the user's association (users without one announce
// nothing) and stamped in `users.last_seen` at start and on every heartbeat. Other users' online
// labels come from `last_seen` only (getOnlineStatus, isUserOnline). Process-wide: navigation does
// not end it, and any caller's stopTracking ends it for everyone.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace kelmar {

namespace core {
class BackendClient;
class RealtimeChannel;
} // namespace core

struct OnlineStatus {
    QColor color;
    QString label;
};

class PresenceService : public QObject {
    Q_OBJECT
public:
    // The association's presence channel; only its users and the staff may join it.
    static QString channelName(const QString &associationId) {
        return QStringLiteral("online_users:") + associationId;
    }
    static constexpr std::chrono::seconds onlineWithin{120};

    // Named intervals, shortened by tests.
    std::chrono::milliseconds heartbeatInterval{std::chrono::seconds(90)};
    std::chrono::milliseconds writeThrottle{std::chrono::seconds(60)};

    // Over the process-wide backend client (looked up at each call).
    static PresenceService &instance();
    explicit PresenceService(core::BackendClient *client = nullptr, QObject *parent = nullptr);
    ~PresenceService() override;

    // Starts once; later calls while tracking do nothing.
    void startTracking(const QString &userId);
    // Ends tracking; safe when it never started.
    void stopTracking();
    bool isTracking() const { return m_tracking; }
    // The time of the last successful `last_seen` write while tracking.
    const std::optional<QDateTime> &lastWriteTime() const { return m_lastWrite; }

    // Heartbeat write of `last_seen`, skipped within the throttle of the last successful one.
    QCoro::Task<> _updateLastSeen(QString userId);

    static OnlineStatus getOnlineStatus(const std::optional<QDateTime> &lastSeen);
    static bool isUserOnline(const std::optional<QDateTime> &lastSeen);
    // The same for a stored `last_seen` text; empty or unreadable counts as none.
    static OnlineStatus getOnlineStatus(const QString &lastSeen);
    static bool isUserOnline(const QString &lastSeen);

private:
    // Finds the user's association and joins its channel, unless tracking stopped meanwhile.
    QCoro::Task<> joinPresence(QString userId, quint64 generation);

    core::BackendClient *m_client;
    QPointer<core::RealtimeChannel> m_channel;
    QPointer<QObject> m_heartbeat;
    bool m_tracking = false;
    std::optional<QDateTime> m_lastWrite;
    // Bumped by stopTracking, so that a write still running from before does not count as
    // the first write of the next tracking.
    quint64 m_generation = 0;
};

} // namespace kelmar

#include "features/dashboards/dashboard_channels.h"

#include "core/backend/backend_client.h"

namespace kelmar::dashboards {

core::RealtimeChannel *openTableChannel(const QString &name, const QString &table,
                                        core::RealtimeChannel::ChangeHandler onChange) {
    core::RealtimeChannel *channel = core::BackendClient::instance().channel(name);
    channel
        ->onPostgresChanges(core::PostgresChangeEvent::All, QStringLiteral("public"), table,
                            std::move(onChange))
        .subscribe();
    return channel;
}

void closeChannel(QPointer<core::RealtimeChannel> &channel) {
    if (channel && core::BackendClient::hasInstance())
        core::BackendClient::instance().removeChannel(channel);
    channel = nullptr;
}

} // namespace kelmar::dashboards

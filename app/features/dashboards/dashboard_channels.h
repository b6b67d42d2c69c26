// The realtime channels of the dashboard parts: one name, every change event of one table of
// the schema "public" without a server-side filter, subscribed at once; and their release.
#pragma once

#include "core/backend/realtime_channel.h"

#include <QPointer>
#include <QString>

namespace kelmar::dashboards {

core::RealtimeChannel *openTableChannel(const QString &name, const QString &table,
                                        core::RealtimeChannel::ChangeHandler onChange);
// Unsubscribes the channel when it is still open.
void closeChannel(QPointer<core::RealtimeChannel> &channel);

} // namespace kelmar::dashboards

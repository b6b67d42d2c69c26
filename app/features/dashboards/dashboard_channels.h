// The realtime channels of the dashboard parts: one name, every change event of one table of
// the schema "public" without a server-side filter, subscribed at once; and their release.
#pragma once

#include "core/backend/realtime_channel.h"

#include <QPointer>
#include <QString>

#include <optional>

namespace kelmar::dashboards {

core::RealtimeChannel *openTableChannel(const QString &name, const QString &table,
                                        core::RealtimeChannel::ChangeHandler onChange);
// Unsubscribes the channel when it is still open.
void closeChannel(QPointer<core::RealtimeChannel> &channel);

} // namespace kelmar::dashboards

namespace kelmar::dashboards {

// Whether a change may concern the association: its row's association (the new row's, else the
// old one's) is it, or it is a delete, whose key-only old row cannot tell.
bool mayConcernAssociation(const core::PostgresChangePayload &change,
                           const std::optional<QString> &associationId);

} // namespace kelmar::dashboards

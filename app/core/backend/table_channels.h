// Realtime channels on one table, as the cards that follow a table open them: one name, every
// change event of one table of the schema "public" without a server-side filter (or kept to one
// association), subscribed at once; and their release.
#pragma once

#include "core/backend/realtime_channel.h"

#include <QPointer>

#include <QString>
#include <functional>

#include <optional>

namespace kelmar::core {

RealtimeChannel *openTableChannel(const QString &name, const QString &table,
                                  RealtimeChannel::ChangeHandler onChange);
// Every change event of `table` whose row belongs to the association, filtered on the server.
RealtimeChannel *openAssociationChannel(const QString &name, const QString &table,
                                        const QString &associationId,
                                        RealtimeChannel::ChangeHandler onChange);
// The finance charts' channel "<prefix><association id>": every ledger change of the association
// runs `reload` while `context` lives.
RealtimeChannel *openLedgerChannel(const QString &prefix, const QString &associationId,
                                   QObject *context, std::function<void()> reload);
// Unsubscribes the channel when it is still open.
void closeChannel(QPointer<RealtimeChannel> &channel);

// Whether a change may concern the association: its row's association (the new row's, else the
// old one's) is it, or it is a delete, whose key-only old row cannot tell.
bool mayConcernAssociation(const PostgresChangePayload &change,
                           const std::optional<QString> &associationId);

} // namespace kelmar::core

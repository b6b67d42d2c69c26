/*
 * Opens realtime channels on the shared backend client, closes them, and judges by its row whether
 * a change matters to an association. The handler is attached before subscribing, so it is in
 * place when the first event arrives. The opened channel is returned for the caller to keep in a
 * QPointer and hand to closeChannel.
 */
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

// Filters by association on the server: for an id of 42 the filter reads "association_id=eq.42".
core::RealtimeChannel *openAssociationChannel(const QString &name, const QString &table,
                                              const QString &associationId,
                                              core::RealtimeChannel::ChangeHandler onChange) {
    core::RealtimeChannel *channel = core::BackendClient::instance().channel(name);
    channel
        ->onPostgresChanges(core::PostgresChangeEvent::All, QStringLiteral("public"), table,
                            QStringLiteral("association_id=eq.") + associationId,
                            std::move(onChange))
        .subscribe();
    return channel;
}

core::RealtimeChannel *openLedgerChannel(const QString &prefix, const QString &associationId,
                                         QObject *context, std::function<void()> reload) {
    return openAssociationChannel(
        prefix + associationId, QStringLiteral("finance_ledger_entries"), associationId,
        [alive = QPointer<QObject>(context), reload](const core::PostgresChangePayload &) {
            if (alive)
                reload();
        });
}

void closeChannel(QPointer<core::RealtimeChannel> &channel) {
    // Asks for the instance first, so that a part closed after the client is gone does not reach
    // for it. The caller's pointer is cleared either way, which makes a second close do nothing.
    if (channel && core::BackendClient::hasInstance())
        core::BackendClient::instance().removeChannel(channel);
    channel = nullptr;
}

} // namespace kelmar::dashboards

namespace kelmar::dashboards {

bool mayConcernAssociation(const core::PostgresChangePayload &change,
                           const std::optional<QString> &associationId) {
    // Comes before the look at `associationId`, so deletes count even while no association is
    // known; other changes then do not.
    if (change.eventType == core::PostgresChangeEvent::Delete)
        return true;
    QJsonValue id = change.newRecord.value("association_id");
    if (id.isNull() || id.isUndefined())
        id = change.oldRecord.value("association_id");
    return associationId && id.isString() && id.toString() == *associationId;
}

} // namespace kelmar::dashboards

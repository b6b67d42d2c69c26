/*
 * Opens channels through the shared BackendClient and subscribes them before returning, so the
 * change handler is always registered ahead of the subscription. Callers keep the returned pointer
 * and give it back through closeChannel().
 */
#include "core/backend/table_channels.h"

#include "core/backend/backend_client.h"

namespace kelmar::core {

RealtimeChannel *openTableChannel(const QString &name, const QString &table,
                                  RealtimeChannel::ChangeHandler onChange) {
    RealtimeChannel *channel = BackendClient::instance().channel(name);
    channel
        ->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), table,
                            std::move(onChange))
        .subscribe();
    return channel;
}

RealtimeChannel *openAssociationChannel(const QString &name, const QString &table,
                                        const QString &associationId,
                                        RealtimeChannel::ChangeHandler onChange) {
    RealtimeChannel *channel = BackendClient::instance().channel(name);
    channel
        ->onPostgresChanges(PostgresChangeEvent::All, QStringLiteral("public"), table,
                            QStringLiteral("association_id=eq.") + associationId,
                            std::move(onChange))
        .subscribe();
    return channel;
}

RealtimeChannel *openLedgerChannel(const QString &prefix, const QString &associationId,
                                   QObject *context, std::function<void()> reload) {
    return openAssociationChannel(
        prefix + associationId, QStringLiteral("finance_ledger_entries"), associationId,
        [alive = QPointer<QObject>(context), reload](const PostgresChangePayload &) {
            if (alive)
                reload();
        });
}

void closeChannel(QPointer<RealtimeChannel> &channel) {
    // A channel can outlast the client at shutdown; then only the caller's pointer is cleared.
    if (channel && BackendClient::hasInstance())
        BackendClient::instance().removeChannel(channel);
    channel = nullptr;
}

bool mayConcernAssociation(const PostgresChangePayload &change,
                           const std::optional<QString> &associationId) {
    if (change.eventType == PostgresChangeEvent::Delete)
        return true;
    // A missing key reads as undefined and an SQL null as null; both fall back to the old row.
    QJsonValue id = change.newRecord.value("association_id");
    if (id.isNull() || id.isUndefined())
        id = change.oldRecord.value("association_id");
    // Without an association, only deletes count as a possible match.
    return associationId && id.isString() && id.toString() == *associationId;
}

} // namespace kelmar::core

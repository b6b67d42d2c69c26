#include "core/backend/realtime_types.h"

namespace kelmar::core {

QString postgresChangeEventName(PostgresChangeEvent event) {
    switch (event) {
    case PostgresChangeEvent::All:
        return QStringLiteral("*");
    case PostgresChangeEvent::Insert:
        return QStringLiteral("INSERT");
    case PostgresChangeEvent::Update:
        return QStringLiteral("UPDATE");
    case PostgresChangeEvent::Delete:
        return QStringLiteral("DELETE");
    }
    return QStringLiteral("*");
}

PostgresChangeEvent postgresChangeEventFromName(const QString &name) {
    const QString n = name.toUpper();
    if (n == QLatin1String("INSERT"))
        return PostgresChangeEvent::Insert;
    if (n == QLatin1String("UPDATE"))
        return PostgresChangeEvent::Update;
    if (n == QLatin1String("DELETE"))
        return PostgresChangeEvent::Delete;
    return PostgresChangeEvent::All;
}

PostgresChangePayload PostgresChangePayload::fromJson(const QJsonObject &data) {
    PostgresChangePayload p;
    QString type = data.value(QStringLiteral("type")).toString();
    if (type.isEmpty())
        type = data.value(QStringLiteral("eventType")).toString();
    p.eventType = postgresChangeEventFromName(type);
    p.schema = data.value(QStringLiteral("schema")).toString();
    p.table = data.value(QStringLiteral("table")).toString();
    p.commitTimestamp = data.value(QStringLiteral("commit_timestamp")).toString();
    p.newRecord = data.value(QStringLiteral("record")).toObject();
    p.oldRecord = data.value(QStringLiteral("old_record")).toObject();
    p.errors = data.value(QStringLiteral("errors"));
    return p;
}

QString realtimeSubscribeStatusName(RealtimeSubscribeStatus status) {
    switch (status) {
    case RealtimeSubscribeStatus::Subscribed:
        return QStringLiteral("SUBSCRIBED");
    case RealtimeSubscribeStatus::ChannelError:
        return QStringLiteral("CHANNEL_ERROR");
    case RealtimeSubscribeStatus::TimedOut:
        return QStringLiteral("TIMED_OUT");
    case RealtimeSubscribeStatus::Closed:
        return QStringLiteral("CLOSED");
    }
    return {};
}

} // namespace kelmar::core

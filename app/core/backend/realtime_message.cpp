#include "core/backend/realtime_message.h"

#include <QJsonDocument>

namespace kelmar::core {

static QJsonValue refValue(const QString &ref) {
    return ref.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ref);
}

static QString refText(const QJsonValue &v) {
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toInteger());
    return {};
}

QJsonObject RealtimeMessage::toJson() const {
    return QJsonObject{{QStringLiteral("topic"), topic},
                       {QStringLiteral("event"), event},
                       {QStringLiteral("payload"), payload},
                       {QStringLiteral("ref"), refValue(ref)},
                       {QStringLiteral("join_ref"), refValue(joinRef)}};
}

QByteArray RealtimeMessage::encode() const {
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

RealtimeMessage RealtimeMessage::fromJson(const QJsonObject &json) {
    RealtimeMessage m;
    m.topic = json.value(QStringLiteral("topic")).toString();
    m.event = json.value(QStringLiteral("event")).toString();
    m.payload = json.value(QStringLiteral("payload")).toObject();
    m.ref = refText(json.value(QStringLiteral("ref")));
    m.joinRef = refText(json.value(QStringLiteral("join_ref")));
    return m;
}

std::optional<RealtimeMessage> RealtimeMessage::decode(const QByteArray &text) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (!o.value(QStringLiteral("topic")).isString() ||
        !o.value(QStringLiteral("event")).isString())
        return std::nullopt;
    return fromJson(o);
}

} // namespace kelmar::core

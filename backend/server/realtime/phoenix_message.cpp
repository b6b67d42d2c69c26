#include "realtime/phoenix_message.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kelmar::backend {

std::optional<PhoenixMessage> PhoenixMessage::parse(const QByteArray &text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    if (!o.value("topic").isString() || !o.value("event").isString())
        return std::nullopt;
    PhoenixMessage m;
    m.topic = o.value("topic").toString();
    m.event = o.value("event").toString();
    m.payload = o.value("payload").isUndefined() ? QJsonValue(QJsonObject()) : o.value("payload");
    m.ref = o.value("ref").isUndefined() ? QJsonValue(QJsonValue::Null) : o.value("ref");
    m.joinRef =
        o.value("join_ref").isUndefined() ? QJsonValue(QJsonValue::Null) : o.value("join_ref");
    return m;
}

QByteArray PhoenixMessage::encode() const {
    QJsonObject o{{"topic", topic},
                  {"event", event},
                  {"payload", payload},
                  {"ref", ref},
                  {"join_ref", joinRef}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

PhoenixMessage PhoenixMessage::reply(const PhoenixMessage &request, const QString &status,
                                     const QJsonObject &response, const QJsonValue &joinRef) {
    PhoenixMessage m;
    m.topic = request.topic;
    m.event = QStringLiteral("phx_reply");
    m.payload = QJsonObject{{"status", status}, {"response", response}};
    m.ref = request.ref;
    m.joinRef = joinRef;
    return m;
}

PhoenixMessage PhoenixMessage::push(const QString &topic, const QString &event,
                                    const QJsonObject &payload, const QJsonValue &joinRef) {
    PhoenixMessage m;
    m.topic = topic;
    m.event = event;
    m.payload = payload;
    m.joinRef = joinRef;
    return m;
}

QByteArray jsonString(const QString &text) {
    const QByteArray a = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);
}

} // namespace kelmar::backend

// One Phoenix channel message in the JSON form of protocol vsn 1.0.0:
// {"topic", "event", "payload", "ref", "join_ref"}.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kelmar::backend {

struct PhoenixMessage {
    QString topic;
    QString event;
    QJsonValue payload = QJsonObject();
    QJsonValue ref = QJsonValue::Null;     // as the client sent it (text), or null for pushes
    QJsonValue joinRef = QJsonValue::Null; // the join this message belongs to

    static std::optional<PhoenixMessage> parse(const QByteArray &text);
    QByteArray encode() const;

    // {"status", "response"} answer to `request` on the same topic and ref.
    static PhoenixMessage reply(const PhoenixMessage &request, const QString &status,
                                const QJsonObject &response, const QJsonValue &joinRef);
    static PhoenixMessage push(const QString &topic, const QString &event,
                               const QJsonObject &payload, const QJsonValue &joinRef);
};

// A JSON string literal (with quotes) for splicing into frames built as text.
QByteArray jsonString(const QString &text);

} // namespace kelmar::backend

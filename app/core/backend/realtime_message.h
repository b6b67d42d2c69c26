// One frame of the realtime socket (Phoenix channels, serializer vsn 1.0.0: a JSON object with
// topic, event, payload, ref and join_ref).
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelmar::core {

struct RealtimeMessage {
    QString topic;
    QString event;
    QJsonObject payload;
    QString ref;     // empty: null
    QString joinRef; // empty: null

    QJsonObject toJson() const;
    QByteArray encode() const;
    // None when the text is not a frame (not a JSON object or without topic and event).
    static std::optional<RealtimeMessage> decode(const QByteArray &text);
    static RealtimeMessage fromJson(const QJsonObject &json);
};

} // namespace kelmar::core

// One Phoenix channel message and its two wire forms. Protocol vsn 1.0.0 sends every message
// as a JSON object {"topic", "event", "payload", "ref", "join_ref"}; vsn 2.0.0 sends the same
// five values as an array [join_ref, ref, topic, event, payload] and adds binary frames for
// broadcasts (kind 3 from the client, kind 4 to the client) whose payload may be raw bytes.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kelmar::backend {

enum class ProtocolVersion { V1, V2 };

struct PhoenixMessage {
    QString topic;
    QString event;
    QJsonValue payload = QJsonObject();
    QJsonValue ref = QJsonValue::Null;     // as the client sent it (text), or null for pushes
    QJsonValue joinRef = QJsonValue::Null; // the join this message belongs to

    // A frame that was readable enough to answer (topic and ref known) but must not be acted
    // on: `error` says why. An unreadable frame yields nothing at all.
    QString error;

    static std::optional<PhoenixMessage> parse(const QByteArray &text,
                                               ProtocolVersion version = ProtocolVersion::V1);
    QByteArray encode(ProtocolVersion version = ProtocolVersion::V1) const;

    // {"status", "response"} answer to `request` on the same topic and ref.
    static PhoenixMessage reply(const PhoenixMessage &request, const QString &status,
                                const QJsonObject &response, const QJsonValue &joinRef);
    static PhoenixMessage push(const QString &topic, const QString &event,
                               const QJsonObject &payload, const QJsonValue &joinRef);
};

// A user broadcast as it travels between sockets: the event name, the payload (JSON, or raw
// bytes that only vsn 2.0.0 sockets can receive) and optional metadata (a JSON object).
struct BroadcastMessage {
    QString event;
    bool isJson = true;
    QJsonValue json;    // the payload when isJson
    QByteArray bytes;   // the payload when raw; the compact JSON text when isJson
    QJsonObject meta;   // empty when none
    QJsonObject extras; // other keys of a text broadcast's payload, passed on as sent

    // The `payload` object of a "broadcast" push: {type, event, payload, meta?, ...extras}.
    // Only meaningful for JSON payloads.
    QJsonObject toPushPayload() const;
    // The kind 4 binary frame for `topic`.
    QByteArray encodeBinary(const QString &topic) const;
};

// A client's binary frame. Only kind 3 (broadcast push) exists; `message` carries the refs,
// topic and event name "broadcast" so that a reply can be addressed.
struct BinaryPush {
    PhoenixMessage message;
    BroadcastMessage broadcast;
};
// Nothing when the frame cannot be attributed to a topic and ref (too short, unknown kind,
// lengths past the end); otherwise the push, with message.error set when its metadata or JSON
// payload is not valid.
std::optional<BinaryPush> parseBinaryPush(const QByteArray &frame);

// True when some string of `value` (object keys included) holds U+0000.
bool containsNul(const QJsonValue &value);

// The compact JSON text of any value (a string keeps its quotes).
QByteArray compactJson(const QJsonValue &value);
// A JSON string literal (with quotes) for splicing into frames built as text.
QByteArray jsonString(const QString &text);

} // namespace kelmar::backend

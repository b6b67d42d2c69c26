/*
 * Converts channel messages between their wire forms and structs, keeping no state between calls.
 * Both parsers have three outcomes: nothing when no reply could be addressed, a message with
 * `error` set when it can be answered but not acted on, and a usable message. Callers therefore
 * have to look at `error` before using the rest. Text holding U+0000 is refused in both forms,
 * while a raw binary payload is passed on unexamined.
 */
#include "realtime/phoenix_message.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kelmar::backend {

namespace {

const QString kNulRefused = QStringLiteral("text values must not contain U+0000");

constexpr int kBinaryHeader = 7; // kind, five lengths, payload encoding
constexpr quint8 kKindBroadcastPush = 3;
constexpr quint8 kKindBroadcast = 4;
constexpr quint8 kEncodingRaw = 0;
constexpr quint8 kEncodingJson = 1;

// Any JSON value, not only the objects and arrays QJsonDocument takes at the top level.
std::optional<QJsonValue> parseJsonValue(const QByteArray &text) {
    QJsonParseError error;
    // The brackets make any value a legal document. The size check then refuses empty text, which
    // parses as `[]`, and `1,2`, which parses as two elements.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

// The text of `bytes` when it is valid UTF-8.
std::optional<QString> utf8Text(const QByteArray &bytes) {
    QString text = QString::fromUtf8(bytes);
    // Invalid bytes decode to replacement characters, so encoding the text again does not give the
    // same bytes.
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

bool textHasNul(const QString &s) {
    return s.contains(QChar(u'\0'));
}

// An error found earlier is kept, so the reply names the first problem.
void refuseNul(PhoenixMessage &m) {
    if (m.error.isEmpty() && (textHasNul(m.topic) || textHasNul(m.event) || containsNul(m.ref) ||
                              containsNul(m.joinRef) || containsNul(m.payload)))
        m.error = kNulRefused;
}

} // namespace

// Walks arrays and objects recursively and stops at the first hit; numbers, booleans and null hold
// no text and give false.
bool containsNul(const QJsonValue &value) {
    if (value.isString())
        return textHasNul(value.toString());
    if (value.isArray()) {
        for (const QJsonValue &v : value.toArray()) {
            if (containsNul(v))
                return true;
        }
    } else if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (textHasNul(it.key()) || containsNul(it.value()))
                return true;
        }
    }
    return false;
}

std::optional<PhoenixMessage> PhoenixMessage::parse(const QByteArray &text,
                                                    ProtocolVersion version) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    PhoenixMessage m;
    if (version == ProtocolVersion::V1) {
        if (!doc.isObject())
            return std::nullopt;
        const QJsonObject o = doc.object();
        // Without a topic no reply could be addressed, so the message is dropped instead of being
        // marked with an error.
        if (!o.value("topic").isString())
            return std::nullopt;
        m.topic = o.value("topic").toString();
        m.event = o.value("event").toString();
        // Only an absent key gets the default; an explicit null payload stays null.
        m.payload =
            o.value("payload").isUndefined() ? QJsonValue(QJsonObject()) : o.value("payload");
        m.ref = o.value("ref").isUndefined() ? QJsonValue(QJsonValue::Null) : o.value("ref");
        m.joinRef =
            o.value("join_ref").isUndefined() ? QJsonValue(QJsonValue::Null) : o.value("join_ref");
        if (!o.value("event").isString())
            m.error = QStringLiteral("malformed message: event must be a string");
    } else {
        if (!doc.isArray())
            return std::nullopt;
        const QJsonArray a = doc.array();
        // The topic is the third element, so a shorter array cannot be answered.
        if (a.size() < 3 || !a.at(2).isString())
            return std::nullopt;
        m.joinRef = a.at(0);
        m.ref = a.at(1);
        m.topic = a.at(2).toString();
        // Reading past the end of the array gives an undefined value and so an empty event. A
        // message of three or four elements thus still comes back with its refs and topic, and
        // with the error set below.
        m.event = a.at(3).toString();
        m.payload = a.size() > 4 ? a.at(4) : QJsonValue(QJsonObject());
        if (a.size() != 5 || !a.at(3).isString())
            m.error = QStringLiteral("malformed message: expected [join_ref, ref, topic, "
                                     "event, payload]");
    }
    refuseNul(m);
    return m;
}

QByteArray PhoenixMessage::encode(ProtocolVersion version) const {
    // `error` is not part of either form.
    if (version == ProtocolVersion::V2)
        return QJsonDocument(QJsonArray{joinRef, ref, topic, event, payload})
            .toJson(QJsonDocument::Compact);
    QJsonObject o{{"topic", topic},
                  {"event", event},
                  {"payload", payload},
                  {"ref", ref},
                  {"join_ref", joinRef}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The ref is copied from the request so that the client can pair the answer with it; the join ref
// is the caller's choice, not the request's.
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

QJsonObject BroadcastMessage::toPushPayload() const {
    // The extras go in first so that the keys set below replace any of the same name.
    QJsonObject o = extras;
    o.insert("type", "broadcast");
    o.insert("event", event);
    if (!json.isUndefined())
        o.insert("payload", json);
    if (!meta.isEmpty())
        o.insert("meta", meta);
    return o;
}

QByteArray BroadcastMessage::encodeBinary(const QString &topic) const {
    const QByteArray t = topic.toUtf8();
    const QByteArray e = event.toUtf8();
    const QByteArray m =
        meta.isEmpty() ? QByteArray() : QJsonDocument(meta).toJson(QJsonDocument::Compact);
    // Each length travels in a single byte and counts UTF-8 bytes, not characters: 128 two-byte
    // letters are already too long. The empty result means that no frame can be built.
    if (t.size() > 255 || e.size() > 255 || m.size() > 255)
        return {};
    QByteArray out;
    out.reserve(5 + t.size() + e.size() + m.size() + bytes.size());
    out.append(char(kKindBroadcast));
    out.append(char(t.size()));
    out.append(char(e.size()));
    out.append(char(m.size()));
    out.append(char(isJson ? kEncodingJson : kEncodingRaw));
    out += t;
    out += e;
    out += m;
    // The payload is taken from `bytes` for JSON too, so `bytes` must hold the compact text even
    // when `json` is set.
    out += bytes;
    return out;
}

std::optional<BinaryPush> parseBinaryPush(const QByteArray &frame) {
    if (frame.size() < kBinaryHeader || quint8(frame.at(0)) != kKindBroadcastPush)
        return std::nullopt;
    int lengths[5];
    // Without the cast, a length of 200 would turn negative where char is signed.
    for (int i = 0; i < 5; ++i)
        lengths[i] = quint8(frame.at(1 + i));
    const quint8 encoding = quint8(frame.at(6));
    // The refs and the topic must be readable to address even an error reply.
    const int addressEnd = kBinaryHeader + lengths[0] + lengths[1] + lengths[2];
    if (addressEnd > frame.size())
        return std::nullopt;
    BinaryPush push;
    PhoenixMessage &m = push.message;
    m.event = QStringLiteral("broadcast");
    int offset = kBinaryHeader;
    std::optional<QString> strings[5];
    // With lengths 1, 2, 5, 3, 0 the strings start at 7, 8, 10, 15 and 18, and the payload at 18.
    // If a string runs past the end, it and those after it stay unset.
    for (int i = 0; i < 5; ++i) {
        if (offset + lengths[i] > frame.size())
            break;
        strings[i] = utf8Text(frame.mid(offset, lengths[i]));
        offset += lengths[i];
    }
    // An empty ref means none and becomes null. One that is not UTF-8 leaves the default null, and
    // the check of all strings below reports it.
    if (strings[0])
        m.joinRef = strings[0]->isEmpty() ? QJsonValue(QJsonValue::Null) : *strings[0];
    if (strings[1])
        m.ref = strings[1]->isEmpty() ? QJsonValue(QJsonValue::Null) : *strings[1];
    if (!strings[2])
        return std::nullopt;
    m.topic = *strings[2];
    auto fail = [&push](const QString &why) {
        push.message.error = why;
        return push;
    };
    // Has to precede the loop below, which would otherwise report a string that was cut off as bad
    // UTF-8.
    if (kBinaryHeader + lengths[0] + lengths[1] + lengths[2] + lengths[3] + lengths[4] >
        frame.size())
        return fail(QStringLiteral("malformed binary frame: lengths past the end"));
    for (const auto &s : strings) {
        if (!s)
            return fail(QStringLiteral("malformed binary frame: text is not UTF-8"));
        if (textHasNul(*s))
            return fail(kNulRefused);
    }
    if (encoding != kEncodingRaw && encoding != kEncodingJson)
        return fail(QStringLiteral("malformed binary frame: unknown payload encoding"));
    BroadcastMessage &b = push.broadcast;
    b.event = *strings[3];
    if (!strings[4]->isEmpty()) {
        const auto meta = parseJsonValue(strings[4]->toUtf8());
        if (!meta || !meta->isObject())
            return fail(QStringLiteral("malformed binary frame: metadata must be a JSON object"));
        if (containsNul(*meta))
            return fail(kNulRefused);
        b.meta = meta->toObject();
    }
    b.isJson = encoding == kEncodingJson;
    b.bytes = frame.mid(offset);
    if (b.isJson) {
        const auto value = parseJsonValue(b.bytes);
        if (!value)
            return fail(QStringLiteral("malformed binary frame: payload is not valid JSON"));
        if (containsNul(*value))
            return fail(kNulRefused);
        b.json = *value;
        // Written anew from the parsed value, so `json` and `bytes` agree and the sender's
        // whitespace is gone.
        b.bytes = compactJson(*value);
    }
    return push;
}

QByteArray compactJson(const QJsonValue &value) {
    const QByteArray a = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Serializes inside an array and cuts off the two brackets: `["a"]` becomes `"a"`.
    return a.mid(1, a.size() - 2);
}

QByteArray jsonString(const QString &text) {
    return compactJson(text);
}

} // namespace kelmar::backend

/*
 * Mints and checks the signed tokens that admit one identity to one room. Both directions share
 * the room key and the issuer id, and the caller passes in the current time. Checking runs from
 * signature to algorithm and issuer, then to the validity window and the join grant; a failure at
 * any step gives the same empty result, so a caller cannot tell which check refused the token.
 */
#include "rooms/room_tokens.h"

#include "auth/jwt.h"

#include <QJsonDocument>

namespace kelmar::backend {

// Unset, non-numeric, zero, negative or too large for an int all fall back to 600. The variable is
// read on each call, so a change affects the next token minted.
qint64 roomTokenLifetimeSecs() {
    bool ok = false;
    const qint64 configured = qEnvironmentVariableIntValue("KELMAR_ROOM_TOKEN_TTL", &ok);
    return ok && configured > 0 ? configured : 600;
}

QByteArray mintRoomToken(const RoomGrant &grant, const QByteArray &roomKey, qint64 nowSecs) {
    const QJsonObject video{{"room", grant.room},
                            {"roomJoin", true},
                            {"canPublish", grant.canPublish},
                            {"canSubscribe", true}};
    const QJsonObject payload{{"iss", QString::fromLatin1(kRoomKeyId)},
                              {"sub", grant.identity},
                              {"name", grant.name},
                              {"nbf", nowSecs},
                              {"exp", nowSecs + roomTokenLifetimeSecs()},
                              {"video", video}};
    return signJwt(payload, roomKey);
}

std::optional<RoomGrant> verifyRoomToken(const QByteArray &token, const QByteArray &roomKey,
                                         qint64 nowSecs) {
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return std::nullopt;
    // The signature covers the encoded text exactly as received; serialising the parsed JSON again
    // could change the bytes and break the match.
    const QByteArray expected = base64Url(hmacSha256(roomKey, parts[0] + '.' + parts[1]));
    if (!constantTimeEquals(expected, parts[2]))
        return std::nullopt;
    const QJsonObject header =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[0], QByteArray::Base64UrlEncoding))
            .object();
    const QJsonObject payload =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding))
            .object();
    if (header.value("alg").toString() != QLatin1String("HS256") ||
        payload.value("iss").toString() != QLatin1String(kRoomKeyId))
        return std::nullopt;
    // A missing or non-numeric time reads as -1, which the range check below refuses.
    const qint64 nbf = qint64(payload.value("nbf").toDouble(-1));
    const qint64 exp = qint64(payload.value("exp").toDouble(-1));
    // The window includes its start and excludes its end: minted at 1000 with 600 seconds, a token
    // passes from 1000 to 1599 and fails at 1600.
    if (nbf < 0 || exp < 0 || nowSecs < nbf || nowSecs >= exp)
        return std::nullopt;
    const QJsonObject video = payload.value("video").toObject();
    if (!video.value("roomJoin").toBool())
        return std::nullopt;
    RoomGrant grant;
    grant.room = video.value("room").toString();
    grant.identity = payload.value("sub").toString();
    grant.name = payload.value("name").toString();
    grant.canPublish = video.value("canPublish").toBool();
    return grant;
}

} // namespace kelmar::backend

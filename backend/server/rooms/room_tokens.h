// Live-meeting room tokens in the video provider's shape: HS256, issued by the room key id,
// the subject "<liveMeetingId>:<userId>", a short life and one room's grant. Signed with the
// data folder's own room key (secrets.json), never the auth key; never logged or stored.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelmar::backend {

struct RoomGrant {
    QString room;
    QString identity; // "<liveMeetingId>:<userId>"
    QString name;
    bool canPublish = false;
};

// The issuer every room token names: the id of the room key.
inline constexpr char kRoomKeyId[] = "kelmar-rooms";
// How long a room token is valid, in seconds (KELMAR_ROOM_TOKEN_TTL overrides it).
qint64 roomTokenLifetimeSecs();

QByteArray mintRoomToken(const RoomGrant &grant, const QByteArray &roomKey, qint64 nowSecs);
// The grant of a valid token (signature, issuer, not before, expiry); none otherwise.
std::optional<RoomGrant> verifyRoomToken(const QByteArray &token, const QByteArray &roomKey,
                                         qint64 nowSecs);

} // namespace kelmar::backend

// HS256 JSON Web Tokens: the only algorithm the backend signs or accepts.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kelmar::backend {

QByteArray signJwt(const QJsonObject &payload, const QByteArray &secret);

// Verifies signature (constant time), algorithm (HS256 only), expiry and role. On failure
// returns nothing and sets `error` to the text the service answers with.
std::optional<QJsonObject> verifyJwt(const QByteArray &token, const QByteArray &secret,
                                     QString *error, qint64 nowSecs = -1);

bool constantTimeEquals(const QByteArray &a, const QByteArray &b);
QByteArray base64Url(const QByteArray &data);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
QByteArray randomToken(int bytes); // url-safe base64 of random bytes

} // namespace kelmar::backend

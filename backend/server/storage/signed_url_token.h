// Tokens of signed object URLs: an HS256 JWT {url: "<bucket>/<key>", iat, exp}. The signing
// key is derived from the backend's JWT secret for this one use, so that a signed-URL token can
// never pass as an access token and an access token never opens an object.
#pragma once

#include <QByteArray>
#include <QString>

namespace kelmar::backend::storage {

class SignedUrlToken {
public:
    enum class Check { Valid, Malformed, BadSignature, Expired, OtherObject };

    static QByteArray signingKey(const QByteArray &jwtSecret);

    static QByteArray sign(const QByteArray &key, const QString &bucket, const QString &objectKey,
                           qint64 issuedAt, qint64 expiresAt);

    // Signature first (constant time), then expiry, then the object the token names.
    static Check verify(const QByteArray &key, const QByteArray &token, const QString &bucket,
                        const QString &objectKey, qint64 now);

    // The message of the 400 InvalidJWT answer for a failed check.
    static QString message(Check check);
};

} // namespace kelmar::backend::storage

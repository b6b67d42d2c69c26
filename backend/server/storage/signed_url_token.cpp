/*
 * Builds and checks the three-part tokens that signed object URLs carry, keeping no state: what a
 * token opens, and until when, stands in its own payload. sign joins the encoded header and
 * payload with a dot and appends an HMAC of that text; verify computes the HMAC again over the
 * parts it received and parses the claims only once the two match. Both must be given the same
 * key, the one signingKey returns.
 */
#include "storage/signed_url_token.h"

#include "auth/jwt.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kelmar::backend::storage {

QByteArray SignedUrlToken::signingKey(const QByteArray &jwtSecret) {
    return hmacSha256(jwtSecret, QByteArrayLiteral("kelmar-storage-signed-url-v1"));
}

QByteArray SignedUrlToken::sign(const QByteArray &key, const QString &bucket,
                                const QString &objectKey, qint64 issuedAt, qint64 expiresAt) {
    QJsonObject payload;
    payload.insert("url", bucket + QLatin1Char('/') + objectKey);
    payload.insert("iat", double(issuedAt));
    payload.insert("exp", double(expiresAt));
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray body = base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    const QByteArray input = header + '.' + body;
    return input + '.' + base64Url(hmacSha256(key, input));
}

SignedUrlToken::Check SignedUrlToken::verify(const QByteArray &key, const QByteArray &token,
                                             const QString &bucket, const QString &objectKey,
                                             qint64 now) {
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return Check::Malformed;
    // Without the abort flag Qt skips characters outside the alphabet, and several spellings of
    // one token would decode alike.
    const auto options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                         QByteArray::AbortOnBase64DecodingErrors;
    const auto header = QByteArray::fromBase64Encoding(parts[0], options);
    const auto payload = QByteArray::fromBase64Encoding(parts[1], options);
    const auto signature = QByteArray::fromBase64Encoding(parts[2], options);
    if (!header || !payload || !signature)
        return Check::Malformed;
    if (QJsonDocument::fromJson(*header).object().value("alg").toString() != QLatin1String("HS256"))
        return Check::Malformed;
    // The HMAC covers the parts as received; JSON written anew could differ in its bytes.
    const QByteArray input = parts[0] + '.' + parts[1];
    if (!constantTimeEquals(hmacSha256(key, input), *signature))
        return Check::BadSignature;
    const QJsonObject claims = QJsonDocument::fromJson(*payload).object();
    const QJsonValue exp = claims.value("exp");
    // A missing or non-numeric exp counts as expired. With exp 1000 the token passes at 999 and
    // fails at 1000.
    if (!exp.isDouble() || exp.toDouble() <= double(now))
        return Check::Expired;
    if (claims.value("url").toString() != bucket + QLatin1Char('/') + objectKey)
        return Check::OtherObject;
    return Check::Valid;
}

QString SignedUrlToken::message(Check check) {
    switch (check) {
    case Check::Valid:
        return {};
    case Check::Malformed:
        return QStringLiteral("jwt malformed");
    case Check::BadSignature:
        return QStringLiteral("invalid signature");
    case Check::Expired:
        return QStringLiteral("jwt expired");
    case Check::OtherObject:
        return QStringLiteral("url mismatch");
    }
    return {};
}

} // namespace kelmar::backend::storage

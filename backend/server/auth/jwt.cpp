/*
 * Builds and checks compact tokens of three dot-separated base64url parts: header, payload and
 * signature. signJwt encodes the first two and signs their joined text; verifyJwt splits a token,
 * recomputes the HMAC over the text as received and reads the claims only once that matches. Both
 * go through hmacSha256 with the caller's secret, and the functions keep no state between calls.
 */
#include "auth/jwt.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace kelmar::backend {

QByteArray base64Url(const QByteArray &data) {
    return data.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Gives the raw 32-byte digest, not hex. Qt takes the message before the key, the reverse of this
// function's order.
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data) {
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

// Folds every byte difference into diff instead of stopping at the first, so the time taken does
// not tell how many leading bytes matched. Only a length mismatch returns early.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b) {
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// `bytes` counts random bytes before encoding: 24 give 32 characters, 32 give 43.
QByteArray randomToken(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator *g = QRandomGenerator::system();
    for (int i = 0; i < bytes; ++i)
        raw[i] = char(g->bounded(256));
    return base64Url(raw);
}

QByteArray signJwt(const QJsonObject &payload, const QByteArray &secret) {
    const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    const QByteArray body = base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    const QByteArray input = header + '.' + body;
    return input + '.' + base64Url(hmacSha256(secret, input));
}

std::optional<QJsonObject> verifyJwt(const QByteArray &token, const QByteArray &secret,
                                     QString *error, qint64 nowSecs) {
    auto fail = [error](const QString &text) -> std::optional<QJsonObject> {
        if (error)
            *error = text;
        return std::nullopt;
    };
    const QList<QByteArray> parts = token.split('.');
    if (parts.size() != 3)
        return fail(QStringLiteral("invalid JWT: unable to parse or verify signature, token is "
                                   "malformed: token contains an invalid number of segments"));
    // Without the abort flag Qt skips characters outside the alphabet, and differently spelled
    // tokens would decode to the same bytes.
    const auto decodeOptions = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                               QByteArray::AbortOnBase64DecodingErrors;
    const auto header = QByteArray::fromBase64Encoding(parts[0], decodeOptions);
    const auto payload = QByteArray::fromBase64Encoding(parts[1], decodeOptions);
    const auto signature = QByteArray::fromBase64Encoding(parts[2], decodeOptions);
    if (!header || !payload || !signature)
        return fail(QStringLiteral("invalid JWT: unable to parse or verify signature, token is "
                                   "malformed"));
    const QJsonDocument h = QJsonDocument::fromJson(*header);
    if (!h.isObject() || h.object().value("alg").toString() != QLatin1String("HS256"))
        return fail(QStringLiteral("invalid JWT: unable to parse or verify signature, signing "
                                   "method is not HS256"));
    // Hashes the received text itself; re-serialised JSON could differ in key order or spacing and
    // give another digest.
    const QByteArray input = parts[0] + '.' + parts[1];
    if (!constantTimeEquals(hmacSha256(secret, input), *signature))
        return fail(QStringLiteral("invalid JWT: unable to parse or verify signature, "
                                   "signature is invalid"));
    const QJsonDocument p = QJsonDocument::fromJson(*payload);
    if (!p.isObject())
        return fail(QStringLiteral("invalid JWT: payload is not an object"));
    const QJsonObject claims = p.object();
    // A negative nowSecs, the default, means the system clock.
    const qint64 now = nowSecs >= 0 ? nowSecs : QDateTime::currentSecsSinceEpoch();
    // The second named by exp is already too late: exp 1000 passes at 999 and fails at 1000. An
    // exp that is not a number reads as 0 and fails too.
    if (claims.contains("exp") && claims.value("exp").toDouble() <= double(now))
        return fail(QStringLiteral("JWT expired"));
    // A missing role reads as an empty string and is refused below.
    const QString role = claims.value("role").toString();
    if (role != QLatin1String("anon") && role != QLatin1String("authenticated") &&
        role != QLatin1String("service_role"))
        return fail(QStringLiteral("invalid JWT: unknown role"));
    return claims;
}

} // namespace kelmar::backend

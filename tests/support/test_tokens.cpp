/*
 * Signs JWTs locally with the secret from the backend's data directory, so a token needs no
 * request. mintUserToken joins the encoded header and claims with a dot and appends the HMAC of
 * exactly that text, keyed by jwtSecret().
 */
#include "test_tokens.h"

#include "test_backend.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QUuid>

namespace kelmar::test {

QByteArray jwtSecret()
{
    QFile f(backend().dataDir + "/secrets.json");
    f.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(f.readAll()).object().value("jwt_secret").toString().toUtf8();
}

// JWT parts use the URL alphabet without padding; the '+', '/' and '=' of plain base64 are not
// allowed in them.
static QByteArray b64(const QByteArray &d)
{
    return d.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray mintUserToken(const QString &userId, const QString &email, const QJsonObject &extra)
{
    QJsonObject claims{{"sub", userId},
                       {"role", "authenticated"},
                       {"aud", "authenticated"},
                       {"email", email},
                       {"iat", double(QDateTime::currentSecsSinceEpoch())},
                       {"exp", double(QDateTime::currentSecsSinceEpoch() + 3600)}};
    // Extra claims go in last and replace a default of the same name, so an `exp` in the past
    // makes an expired token.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        claims.insert(it.key(), it.value());
    const QByteArray input = b64(R"({"alg":"HS256","typ":"JWT"})") + '.' +
                             b64(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return input + '.' +
           b64(QMessageAuthenticationCode::hash(input, jwtSecret(), QCryptographicHash::Sha256));
}

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace kelmar::test

/*
 * Checks that verifyJwt accepts a token made by signJwt and refuses altered, expired or wrongly
 * signed ones. Tokens that signJwt would not produce are put together by hand from base64url
 * segments. Each refusal must also give the expected error text, so a token that is refused for
 * the wrong reason fails the test.
 */
#include "auth/jwt.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kelmar::backend;

namespace {

const QByteArray kSecret = "test-secret-test-secret-test-secret";

// The signature is HMAC-SHA256 whatever the header says. The HS512 case therefore carries a
// signature that matches its content, and only the algorithm name can get it refused.
QByteArray forge(const QByteArray &header, const QJsonObject &payload, const QByteArray &secret) {
    const QByteArray input =
        base64Url(header) + '.' + base64Url(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    return input + '.' + base64Url(hmacSha256(secret, input));
}

} // namespace

TEST(Jwt, SignedTokenVerifies) {
    const QJsonObject claims{{"sub", "u1"}, {"role", "authenticated"}, {"exp", 4102444800.0}};
    QString error;
    const auto out = verifyJwt(signJwt(claims, kSecret), kSecret, &error);
    ASSERT_TRUE(out.has_value()) << error.toStdString();
    EXPECT_EQ(out->value("sub").toString(), "u1");
}

TEST(Jwt, RefusesForgedTokens) {
    const QJsonObject claims{{"sub", "u1"}, {"role", "authenticated"}, {"exp", 4102444800.0}};
    const QByteArray good = signJwt(claims, kSecret);
    // The trailing dot leaves an empty third segment, so the token has the right number of parts
    // and is not refused as malformed.
    const QByteArray unsignedNone =
        base64Url(R"({"alg":"none","typ":"JWT"})") + '.' +
        base64Url(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + '.';
    // The error field is a fragment to be found in the message, not the whole of it.
    struct Case {
        const char *name;
        QByteArray token;
        const char *error;
    } cases[] = {
        {"wrong secret", signJwt(claims, "another-secret"), "signature is invalid"},
        {"alg none", unsignedNone, "HS256"},
        {"alg HS512", forge(R"({"alg":"HS512"})", claims, kSecret), "HS256"},
        {"expired", signJwt(QJsonObject{{"role", "anon"}, {"exp", 1000.0}}, kSecret),
         "JWT expired"},
        {"unknown role", signJwt(QJsonObject{{"role", "postgres"}}, kSecret), "unknown role"},
        {"tampered payload",
         good.left(good.indexOf('.') + 1) + base64Url(R"({"sub":"u2","role":"service_role"})") +
             good.mid(good.lastIndexOf('.')),
         "signature is invalid"},
        {"malformed", "abc.def", "segments"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(verifyJwt(c.token, kSecret, &error).has_value()) << c.name;
        EXPECT_TRUE(error.contains(QLatin1String(c.error)))
            << c.name << ": " << error.toStdString();
    }
}

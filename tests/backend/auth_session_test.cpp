// Refresh-token rotation, reuse detection, sign-out and the refusal of bad access tokens.
#include "auth/jwt.h"
#include "auth_fixtures.h"
#include "support/test_backend.h"
#include "support/test_tokens.h"
#include "support/test_users.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

HttpResult refreshGrant(const QByteArray &token) {
    return api("POST", "/auth/v1/token?grant_type=refresh_token",
               toJson(QJsonObject{{"refresh_token", QString::fromUtf8(token)}}));
}

QByteArray b64(const QByteArray &d) {
    return kelmar::backend::base64Url(d);
}

QByteArray tokenWith(const QByteArray &header, const QJsonObject &claims, const QByteArray &key) {
    const QByteArray input =
        b64(header) + '.' + b64(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return input + '.' + b64(kelmar::backend::hmacSha256(key, input));
}

} // namespace

TEST(AuthSession, RefreshRotatesAndReuseEndsTheSession) {
    const TestUser user = createUser();
    const HttpResult first = refreshGrant(user.refreshToken);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const QByteArray second = first.object().value("refresh_token").toString().toUtf8();
    const QByteArray access = first.object().value("access_token").toString().toUtf8();
    EXPECT_NE(second, user.refreshToken);
    EXPECT_EQ(first.object().value("user").toObject().value("id").toString(), user.id);
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, access).status, 200);

    // The rotated token comes back: refused, and the whole session is gone with it.
    const HttpResult reuse = refreshGrant(user.refreshToken);
    EXPECT_EQ(reuse.status, 400);
    EXPECT_EQ(reuse.object(), authFixture("refresh_token_already_used"));
    EXPECT_EQ(refreshGrant(second).object(), authFixture("refresh_token_not_found"));
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, access).object(), authFixture("session_not_found"));

    // Other sessions of the same user live on.
    const TestUser again = signIn(user.email, user.password);
    EXPECT_EQ(refreshGrant(again.refreshToken).status, 200);
}

TEST(AuthSession, UnknownRefreshTokensAreRefused) {
    EXPECT_EQ(refreshGrant("no-such-token").object(), authFixture("refresh_token_not_found"));
    EXPECT_EQ(refreshGrant("").object(), authFixture("refresh_token_not_found"));
}

TEST(AuthSession, LogoutRevokesTheRefreshToken) {
    const TestUser user = createUser();
    const TestUser other = signIn(user.email, user.password);
    EXPECT_EQ(api("POST", "/auth/v1/logout", {}, user.accessToken).status, 204);
    EXPECT_EQ(refreshGrant(user.refreshToken).object(), authFixture("refresh_token_not_found"));
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, user.accessToken).status, 403);
    // scope=local leaves the other session alone; global ends it.
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, other.accessToken).status, 200);
    EXPECT_EQ(api("POST", "/auth/v1/logout?scope=global", {}, other.accessToken).status, 204);
    EXPECT_EQ(refreshGrant(other.refreshToken).object(), authFixture("refresh_token_not_found"));

    const HttpResult anonymous = api("POST", "/auth/v1/logout");
    EXPECT_EQ(anonymous.status, 401);
    EXPECT_EQ(anonymous.object(), authFixture("no_authorization"));
}

TEST(AuthSession, BadAccessTokensGet401OnUser) {
    const TestUser user = createUser();
    const QList<QByteArray> parts = user.accessToken.split('.');
    ASSERT_EQ(parts.size(), 3);
    QJsonObject claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding))
            .object();
    const QByteArray hs256 = R"({"alg":"HS256","typ":"JWT"})";
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    QJsonObject elevated = claims;
    elevated.insert("role", "service_role");
    QJsonObject expired = claims;
    expired.insert("exp", now - 10);
    QJsonObject unknownRole = claims;
    unknownRole.insert("role", "postgres");

    struct Case {
        const char *name;
        QByteArray token;
    };
    const Case cases[] = {
        {"forged claims, old signature",
         parts[0] + '.' + b64(QJsonDocument(elevated).toJson(QJsonDocument::Compact)) + '.' +
             parts[2]},
        {"alg none, no signature", b64(R"({"alg":"none","typ":"JWT"})") + '.' + parts[1] + '.'},
        {"alg none with the old signature",
         b64(R"({"alg":"none","typ":"JWT"})") + '.' + parts[1] + '.' + parts[2]},
        {"alg HS512", tokenWith(R"({"alg":"HS512","typ":"JWT"})", claims, jwtSecret())},
        {"expired", tokenWith(hs256, expired, jwtSecret())},
        {"wrong key", tokenWith(hs256, claims, "some-other-secret-of-enough-length-1234")},
        {"unknown role", tokenWith(hs256, unknownRole, jwtSecret())},
        {"truncated signature", user.accessToken.chopped(4)},
        {"not a token", "garbage"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResult r = api("GET", "/auth/v1/user", {}, c.token);
        EXPECT_EQ(r.status, 401) << r.body.toStdString();
        EXPECT_EQ(r.object().value("code").toInt(), 401);
        EXPECT_EQ(r.object().value("error_code").toString(), "bad_jwt");
        EXPECT_FALSE(r.object().value("msg").toString().isEmpty());
        EXPECT_EQ(api("PUT", "/auth/v1/user", toJson(QJsonObject{{"data", QJsonObject{}}}), c.token)
                      .status,
                  401);
    }
    EXPECT_EQ(api("GET", "/auth/v1/user").object(), authFixture("no_authorization"));
    // The publishable key is a valid token, but not a user's.
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, backend().anonKey).status, 401);
    // The untouched token still works.
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, user.accessToken).status, 200);
}

TEST(AuthSession, UserUpdateMergesMetadataAndChecksThePassword) {
    const TestUser user = createUser(QJsonObject{{"first_name", "Ada"}, {"phone", "123"}});
    const HttpResult merged = api(
        "PUT", "/auth/v1/user",
        toJson(QJsonObject{{"data", QJsonObject{{"last_name", "King"}, {"phone", QJsonValue()}}}}),
        user.accessToken);
    ASSERT_EQ(merged.status, 200) << merged.body.toStdString();
    EXPECT_EQ(merged.object().value("user_metadata").toObject(),
              (QJsonObject{{"first_name", "Ada"}, {"last_name", "King"}}));

    const auto put = [&](const QJsonObject &body) {
        return api("PUT", "/auth/v1/user", toJson(body), user.accessToken);
    };
    EXPECT_EQ(put({{"password", "short"}}).object(), authFixture("weak_password"));
    EXPECT_EQ(put({{"password", user.password}}).object(), authFixture("same_password"));
    EXPECT_EQ(put({{"password", QString(73, 'x')}}).status, 422);
    // The same address again is a no-op.
    const HttpResult same = put({{"email", user.email.toUpper()}});
    EXPECT_EQ(same.status, 200);
    EXPECT_EQ(same.object().value("email").toString(), user.email);
    EXPECT_FALSE(same.object().contains("new_email"));

    ASSERT_EQ(put({{"password", "a-new-password"}}).status, 200);
    EXPECT_EQ(signIn(user.email, "a-new-password").id, user.id);
}

TEST(AuthSession, AddressChangeWaitsForTheLinkToTheNewAddress) {
    const TestUser user = createUser();
    const TestUser taken = createUser();
    const auto put = [&](const QJsonObject &body) {
        return api("PUT", "/auth/v1/user", toJson(body), user.accessToken);
    };
    EXPECT_EQ(put({{"email", taken.email}}).object().value("error_code").toString(),
              "email_exists");

    const QString fresh = uniqueEmail("moved");
    const HttpResult r = put({{"email", fresh}});
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.object().value("email").toString(), user.email);
    EXPECT_EQ(r.object().value("new_email").toString(), fresh);
    const QString link = latestMailLink(fresh);
    ASSERT_FALSE(link.isEmpty());
    ASSERT_EQ(http("GET", backendTarget(link)).status, 303);
    EXPECT_EQ(signIn(fresh, user.password).id, user.id);
}

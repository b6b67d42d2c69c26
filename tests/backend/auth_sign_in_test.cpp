// Sign-up, password sign-in and the confirmation link, through /auth/v1.
#include "auth_fixtures.h"
#include "support/test_backend.h"
#include "support/test_users.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

HttpResult passwordGrant(const QString &email, const QString &password) {
    return api("POST", "/auth/v1/token?grant_type=password",
               toJson(QJsonObject{{"email", email}, {"password", password}}));
}

HttpResult signUp(const QString &email, const QString &password, const QJsonObject &data = {}) {
    return api("POST", "/auth/v1/signup",
               toJson(QJsonObject{{"email", email}, {"password", password}, {"data", data}}));
}

QUrlQuery fragmentOf(const QByteArray &location) {
    return QUrlQuery(QUrl::fromEncoded(location).fragment(QUrl::FullyEncoded));
}

} // namespace

TEST(AuthSignIn, RefusalsCarryTheServiceErrorBodies) {
    const TestUser confirmed = createUser();
    const QString unconfirmed = uniqueEmail("unconfirmed");
    ASSERT_EQ(signUp(unconfirmed, "right-password").status, 200);

    struct Case {
        const char *name;
        HttpResult reply;
        int status;
        const char *fixture;
    };
    const Case cases[] = {
        {"wrong password", passwordGrant(confirmed.email, "wrong-password"), 400,
         "invalid_credentials"},
        {"unknown address", passwordGrant(uniqueEmail("nobody"), "whatever1"), 400,
         "invalid_credentials"},
        {"unconfirmed, right password", passwordGrant(unconfirmed, "right-password"), 400,
         "email_not_confirmed"},
        {"unconfirmed, wrong password", passwordGrant(unconfirmed, "wrong-password"), 400,
         "invalid_credentials"},
        {"address taken (other case, spaces)",
         signUp("  " + confirmed.email.toUpper() + " ", "another-password"), 422,
         "user_already_exists"},
        {"seven characters", signUp(uniqueEmail("weak"), "Abc1234"), 422, "weak_password"},
        {"seven characters outside ASCII", signUp(uniqueEmail("weak"), "ääääääé"), 422,
         "weak_password"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reply.status, c.status) << c.reply.body.toStdString();
        EXPECT_EQ(c.reply.object(), authFixture(c.fixture)) << c.reply.body.toStdString();
    }

    const HttpResult badAddress = signUp("not-an-address", "long-enough");
    EXPECT_EQ(badAddress.status, 400);
    EXPECT_EQ(badAddress.object().value("error_code").toString(), "validation_failed");
    // The password is taken exactly as typed: a trailing space makes it another password.
    EXPECT_EQ(passwordGrant(confirmed.email, confirmed.password + " ").status, 400);
    EXPECT_EQ(passwordGrant("  " + confirmed.email.toUpper(), confirmed.password).status, 200);
}

TEST(AuthSignIn, SessionReplyHasTheServiceShapeAndClaims) {
    const TestUser user = createUser(QJsonObject{{"first_name", "Ada"}});
    const HttpResult r = passwordGrant(user.email, user.password);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const QJsonObject o = r.object();
    EXPECT_EQ(o.value("token_type").toString(), "bearer");
    EXPECT_EQ(o.value("expires_in").toInt(), 3600);
    EXPECT_GT(o.value("expires_at").toInteger(), QDateTime::currentSecsSinceEpoch() + 3500);
    EXPECT_FALSE(o.value("refresh_token").toString().isEmpty());
    const QJsonObject u = o.value("user").toObject();
    for (const char *key : {"id", "aud", "role", "email", "email_confirmed_at", "confirmed_at",
                            "phone", "last_sign_in_at", "app_metadata", "user_metadata",
                            "identities", "created_at", "updated_at"})
        EXPECT_TRUE(u.contains(key)) << key;
    EXPECT_EQ(u.value("user_metadata").toObject().value("first_name").toString(), "Ada");
    EXPECT_FALSE(u.value("email_confirmed_at").toString().isEmpty());

    const QList<QByteArray> parts = o.value("access_token").toString().toUtf8().split('.');
    ASSERT_EQ(parts.size(), 3);
    const QJsonObject claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding))
            .object();
    EXPECT_EQ(claims.value("sub").toString(), user.id);
    EXPECT_EQ(claims.value("role").toString(), "authenticated");
    EXPECT_EQ(claims.value("aud").toString(), "authenticated");
    EXPECT_EQ(claims.value("email").toString(), user.email);
    EXPECT_EQ(claims.value("iss").toString(), backend().url + "/auth/v1");
    EXPECT_EQ(claims.value("aal").toString(), "aal1");
    EXPECT_FALSE(claims.value("session_id").toString().isEmpty());
    EXPECT_EQ(claims.value("exp").toInteger() - claims.value("iat").toInteger(), 3600);
    EXPECT_EQ(claims.value("user_metadata").toObject().value("first_name").toString(), "Ada");
}

TEST(AuthSignIn, SignUpConfirmationLinkConfirmsOnceThenSignInWorks) {
    const QString email = uniqueEmail("signup");
    const QJsonObject data{{"first_name", "Grace"}, {"role_slug", "assoc_admin"}};
    const HttpResult r = signUp(email, "first-password", data);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    // Confirmation is required: the reply is the user, without a session.
    EXPECT_FALSE(r.object().contains("access_token"));
    EXPECT_TRUE(r.object().value("email_confirmed_at").isNull());
    EXPECT_EQ(r.object().value("user_metadata").toObject(), data);

    const QString link = latestMailLink(email);
    ASSERT_FALSE(link.isEmpty());
    ASSERT_TRUE(link.startsWith(backend().url + "/auth/v1/verify?"));
    EXPECT_EQ(QUrlQuery(QUrl(link)).queryItemValue("type"), "signup");

    // The link is opened by a browser: no key.
    const HttpResult opened = http("GET", backendTarget(link));
    ASSERT_EQ(opened.status, 303);
    const QByteArray location = opened.header("location");
    EXPECT_TRUE(location.startsWith((backend().siteUrl + "/").toUtf8())) << location.data();
    const QUrlQuery fragment = fragmentOf(location);
    EXPECT_EQ(fragment.queryItemValue("type"), "signup");
    EXPECT_EQ(fragment.queryItemValue("token_type"), "bearer");
    EXPECT_FALSE(fragment.queryItemValue("access_token").isEmpty());
    EXPECT_FALSE(opened.body.contains(fragment.queryItemValue("access_token").toUtf8()));

    const TestUser user = signIn(email, "first-password");
    EXPECT_FALSE(user.accessToken.isEmpty());

    // Single use: the second opening lands on the site with the expiry error.
    const HttpResult again = http("GET", backendTarget(link));
    ASSERT_EQ(again.status, 303);
    const QUrlQuery err = fragmentOf(again.header("location"));
    EXPECT_EQ(err.queryItemValue("error"), "access_denied");
    EXPECT_EQ(err.queryItemValue("error_code"), "otp_expired");
    EXPECT_FALSE(err.queryItemValue("error_description").isEmpty());

    // Signing up again with a confirmed address is refused.
    EXPECT_EQ(signUp(email, "other-password").object(), authFixture("user_already_exists"));
}

TEST(AuthSignIn, UnconfirmedSignUpAgainResendsWithoutChangingThePassword) {
    const QString email = uniqueEmail("again");
    ASSERT_EQ(signUp(email, "first-password").status, 200);
    const QString first = latestMailLink(email);
    ASSERT_EQ(signUp(email, "second-password").status, 200);
    const QString second = latestMailLink(email);
    ASSERT_NE(first, second);
    // The newer link replaces the older one.
    EXPECT_EQ(fragmentOf(http("GET", backendTarget(first)).header("location"))
                  .queryItemValue("error_code"),
              "otp_expired");
    EXPECT_EQ(http("GET", backendTarget(second)).status, 303);
    EXPECT_EQ(passwordGrant(email, "second-password").status, 400);
    EXPECT_EQ(passwordGrant(email, "first-password").status, 200);
}

TEST(AuthSignIn, RepeatedFailuresOfOneAddressAreThrottled) {
    const TestUser user = createUser();
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(passwordGrant(user.email, "wrong-password").status, 400) << i;
    const HttpResult limited = passwordGrant(user.email, user.password);
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.object(), authFixture("over_request_rate_limit"));
    // Other addresses are not affected.
    const TestUser other = createUser();
    EXPECT_EQ(passwordGrant(other.email, other.password).status, 200);
}

TEST(AuthSignIn, ParallelGuessesAreThrottledToo) {
    const TestUser user = createUser();
    QNetworkAccessManager manager;
    QList<QNetworkReply *> replies;
    const QByteArray body =
        toJson(QJsonObject{{"email", user.email}, {"password", "wrong-password"}});
    for (int i = 0; i < 16; ++i) {
        QNetworkRequest req(QUrl(backend().url + "/auth/v1/token?grant_type=password"));
        req.setRawHeader("apikey", backend().anonKey);
        req.setRawHeader("Content-Type", "application/json");
        replies.append(manager.post(req, body));
    }
    QEventLoop loop;
    int pending = int(replies.size());
    for (QNetworkReply *reply : replies)
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            if (--pending == 0)
                loop.quit();
        });
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    int refused = 0, limited = 0;
    for (QNetworkReply *reply : replies) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        refused += status == 400;
        limited += status == 429;
        reply->deleteLater();
    }
    EXPECT_EQ(refused, 10);
    EXPECT_EQ(limited, 6);
}

TEST(AuthSignIn, EndpointsNeedTheKey) {
    const HttpResult r = http("POST", "/auth/v1/token?grant_type=password",
                              toJson(QJsonObject{{"email", "a@b.test"}, {"password", "x"}}));
    EXPECT_EQ(r.status, 401);
    const HttpResult wrong = http("GET", "/auth/v1/settings", {}, {{"apikey", "not-a-key"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(api("GET", "/auth/v1/settings").status, 200);
}

// Refresh-token rotation, reuse detection, sign-out and the refusal of bad access tokens.
#include "auth/jwt.h"
#include "auth_fixtures.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tokens.h"
#include "support/test_users.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Returns the raw reply, so the tests can look at refusals as well as new tokens. An empty token
// is sent as an empty string and not left out.
HttpResult refreshGrant(const QByteArray &token) {
    return api("POST", "/auth/v1/token?grant_type=refresh_token",
               toJson(QJsonObject{{"refresh_token", QString::fromUtf8(token)}}));
}

QByteArray b64(const QByteArray &d) {
    return kelmar::backend::base64Url(d);
}

// Builds a JWT as header, claims and signature, joined by dots. The signature is HMAC-SHA256 over
// the two encoded parts whatever algorithm the header names, so a header saying HS512 gets a
// signature that a verifier ignoring "alg" would accept.
QByteArray tokenWith(const QByteArray &header, const QJsonObject &claims, const QByteArray &key) {
    const QByteArray input =
        b64(header) + '.' + b64(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    return input + '.' + b64(kelmar::backend::hmacSha256(key, input));
}

} // namespace

// The plain case: a refresh token is exchanged once, the reply holds a different one, and the new
// access token works at once.
TEST(AuthSession, RefreshRotates) {
    const TestUser user = createUser();
    const HttpResult first = refreshGrant(user.refreshToken);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    const QByteArray second = first.object().value("refresh_token").toString().toUtf8();
    EXPECT_NE(second, user.refreshToken);
    EXPECT_EQ(first.object().value("user").toObject().value("id").toString(), user.id);
    const QByteArray access = first.object().value("access_token").toString().toUtf8();
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, access).status, 200);
}

// Which revoked token may come back: only the one whose rotation's reply was lost.
TEST(AuthSession, RevokedTokensComingBack) {
    // Redeems a token and returns its successor. The check is an EXPECT because ASSERT returns
    // without a value, which does not compile in a lambda that returns one.
    const auto next = [](const QByteArray &token) {
        const HttpResult r = refreshGrant(token);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        return r.object().value("refresh_token").toString().toUtf8();
    };
    // Describes a token family by how often it is rotated and which member is shown again. Rows
    // with answered set must keep repeatedAfter at -1, since their checks expect the last token of
    // the first loop to be active still.
    struct Case {
        const char *name;
        int rotations;     // t0 -> t1 -> ... -> t<rotations>
        int presented;     // index of the token presented again
        int repeatedAfter; // further rotations after a first, answered repeat (-1: none)
        bool answered;
    };
    // Traced through: the first row makes t0 -> t1 and shows t0, which is answered with t1. The
    // third makes t0 -> t1 -> t2 and shows t0, two steps back, which is refused. The last makes t0
    // -> t1, repeats t0 successfully, rotates t1 to t2 and shows t0 again. By then t1 has been
    // used, so its holder did receive it and t0 is refused.
    const Case cases[] = {
        {"the parent of the active token", 1, 0, -1, true},
        {"the parent, deep in the family", 3, 2, -1, true},
        {"an older token", 2, 0, -1, false},
        {"the parent after the active token rotated again", 1, 0, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A user for each case, because a refused repeat ends the whole session.
        const TestUser user = createUser();
        QList<QByteArray> tokens{user.refreshToken};
        for (int i = 0; i < c.rotations; ++i)
            tokens.append(next(tokens.last()));
        // Taken before the further rotations below, so it is the newest token only in rows without
        // them.
        const QByteArray active = tokens.last();
        const QByteArray presented = tokens[c.presented];
        // The first repeat is answered without rotating, so the list's last token is still the one
        // to redeem next.
        if (c.repeatedAfter >= 0) {
            ASSERT_EQ(refreshGrant(presented).status, 200);
            for (int i = 0; i < c.repeatedAfter; ++i)
                tokens.append(next(tokens.last()));
        }
        const HttpResult again = refreshGrant(presented);
        if (c.answered) {
            // The active session again: a fresh access token, the same refresh token, no
            // rotation (the active token still rotates normally afterwards).
            ASSERT_EQ(again.status, 200) << again.body.toStdString();
            EXPECT_EQ(again.object().value("refresh_token").toString().toUtf8(), active);
            const QByteArray access = again.object().value("access_token").toString().toUtf8();
            EXPECT_EQ(api("GET", "/auth/v1/user", {}, access).status, 200);
            EXPECT_EQ(again.object().value("user").toObject().value("id").toString(), user.id);
            // A second repeat gets the same answer, so the lost reply may be asked for more than
            // once as long as the active token has not been used.
            EXPECT_EQ(refreshGrant(presented).object().value("refresh_token").toString().toUtf8(),
                      active);
            const QByteArray rotated = next(active);
            EXPECT_NE(rotated, active);
            EXPECT_EQ(refreshGrant(rotated).status, 200);
        } else {
            // Someone holds a copy: the whole family goes, active token and access tokens
            // checked against the session included.
            EXPECT_EQ(again.status, 400);
            EXPECT_EQ(again.object(), authFixture("refresh_token_already_used"));
            // The last token was never redeemed. It is refused because its family was revoked,
            // hence "not found" and not "already used".
            EXPECT_EQ(refreshGrant(tokens.last()).object(), authFixture("refresh_token_not_found"));
            // The access token is correctly signed and has not run out, so this refusal comes from
            // looking up its session.
            EXPECT_EQ(api("GET", "/auth/v1/user", {}, user.accessToken).object(),
                      authFixture("session_not_found"));
            // Other sessions of the same user live on.
            const TestUser again2 = signIn(user.email, user.password);
            EXPECT_EQ(refreshGrant(again2.refreshToken).status, 200);
        }
    }
}

TEST(AuthSession, UnknownRefreshTokensAreRefused) {
    EXPECT_EQ(refreshGrant("no-such-token").object(), authFixture("refresh_token_not_found"));
    // An empty token is treated like an unknown one, with no validation error of its own.
    EXPECT_EQ(refreshGrant("").object(), authFixture("refresh_token_not_found"));
}

// Two sessions of one user are needed to tell the scopes apart: the first is ended without a
// scope, and the second must survive that.
TEST(AuthSession, LogoutRevokesTheRefreshToken) {
    const TestUser user = createUser();
    const TestUser other = signIn(user.email, user.password);
    EXPECT_EQ(api("POST", "/auth/v1/logout", {}, user.accessToken).status, 204);
    EXPECT_EQ(refreshGrant(user.refreshToken).object(), authFixture("refresh_token_not_found"));
    // The access token stops working right away, not just when it expires.
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, user.accessToken).status, 403);
    // scope=local leaves the other session alone; global ends it.
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, other.accessToken).status, 200);
    EXPECT_EQ(api("POST", "/auth/v1/logout?scope=global", {}, other.accessToken).status, 204);
    EXPECT_EQ(refreshGrant(other.refreshToken).object(), authFixture("refresh_token_not_found"));

    // Signing out needs a user's token, so the API key alone gets 401.
    const HttpResult anonymous = api("POST", "/auth/v1/logout");
    EXPECT_EQ(anonymous.status, 401);
    EXPECT_EQ(anonymous.object(), authFixture("no_authorization"));
}

// Starts from a token that works and spoils one thing at a time, so each refusal can be put down
// to that one change. The untouched token is tried last, to show that the failures did not end its
// session.
TEST(AuthSession, BadAccessTokensGet401OnUser) {
    const TestUser user = createUser();
    const QList<QByteArray> parts = user.accessToken.split('.');
    ASSERT_EQ(parts.size(), 3);
    // The real claims are reused so that the tokens built from them name an existing user and
    // session.
    QJsonObject claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding))
            .object();
    const QByteArray hs256 = R"({"alg":"HS256","typ":"JWT"})";
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    // Each variant is a copy, so changing it leaves the original claims as they were for the other
    // cases.
    QJsonObject elevated = claims;
    elevated.insert("role", "service_role");
    QJsonObject expired = claims;
    expired.insert("exp", now - 10);
    QJsonObject unknownRole = claims;
    // This token is signed with the right key and has not expired, so only the role can get it
    // refused.
    unknownRole.insert("role", "postgres");

    struct Case {
        const char *name;
        QByteArray token;
    };
    // The forged token keeps the old signature over changed claims. The two "none" cases test that
    // the header cannot switch the signature check off, with an empty signature and with a
    // leftover one. An HS256 signature is 32 bytes, or 43 base64url characters, so chopping four
    // leaves 39.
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
        // Writing is tried as well as reading. The empty data object would change nothing even if
        // the call went through.
        EXPECT_EQ(api("PUT", "/auth/v1/user", toJson(QJsonObject{{"data", QJsonObject{}}}), c.token)
                      .status,
                  401);
    }
    // No token at all is a different error from a bad one: no_authorization here, bad_jwt above.
    EXPECT_EQ(api("GET", "/auth/v1/user").object(), authFixture("no_authorization"));
    // The publishable key is a valid token, but not a user's.
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, backend().anonKey).status, 401);
    // The untouched token still works.
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, user.accessToken).status, 200);
}

TEST(AuthSession, UserUpdateMergesMetadataAndChecksThePassword) {
    const TestUser user = createUser(QJsonObject{{"first_name", "Ada"}, {"phone", "123"}});
    // Shows all three effects of a merge: last_name is added, phone is removed because its new
    // value is null, and first_name, which is not mentioned, stays.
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
    // No current_password is sent, yet the reply is about the length of the new one.
    EXPECT_EQ(put({{"password", "short"}}).object(), authFixture("weak_password"));
    EXPECT_EQ(put({{"password", user.password}, {"current_password", user.password}}).object(),
              authFixture("same_password"));
    // 73 characters of one byte each: a password this long is refused, not silently shortened.
    EXPECT_EQ(put({{"password", QString(73, 'x')}}).status, 422);
    // The same address again is a no-op.
    const HttpResult same = put({{"email", user.email.toUpper()}});
    EXPECT_EQ(same.status, 200);
    EXPECT_EQ(same.object().value("email").toString(), user.email);
    // Without new_email no change is pending, so the upper-case spelling was recognised as the
    // address already in use.
    EXPECT_FALSE(same.object().contains("new_email"));

    ASSERT_EQ(put({{"password", "a-new-password"}, {"current_password", user.password}}).status,
              200);
    EXPECT_EQ(signIn(user.email, "a-new-password").id, user.id);
}

// The account keeps its old address until the link mailed to the new one is opened, which proves
// that the user can read mail there.
TEST(AuthSession, AddressChangeWaitsForTheLinkToTheNewAddress) {
    const TestUser user = createUser();
    const TestUser taken = createUser();
    const auto put = [&](const QJsonObject &body) {
        return api("PUT", "/auth/v1/user", toJson(body), user.accessToken);
    };
    EXPECT_EQ(put({{"email", taken.email}, {"current_password", user.password}})
                  .object()
                  .value("error_code")
                  .toString(),
              "email_exists");

    const QString fresh = uniqueEmail("moved");
    const HttpResult r = put({{"email", fresh}, {"current_password", user.password}});
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    // The reply shows both states side by side: the address still valid and the one waiting.
    EXPECT_EQ(r.object().value("email").toString(), user.email);
    EXPECT_EQ(r.object().value("new_email").toString(), fresh);
    const QString link = latestMailLink(fresh);
    ASSERT_FALSE(link.isEmpty());
    // Opening the link is what makes the switch, so the sign-in below depends on it.
    ASSERT_EQ(http("GET", backendTarget(link)).status, 303);
    // The password is unchanged and the id is the same: only the address of the account has moved.
    EXPECT_EQ(signIn(fresh, user.password).id, user.id);
}

// The throttles, waiting sign-ups and the claim and recovery steps are the server's own.
TEST(AuthSession, ServerTablesAndFunctionsStayClosedToRequestRoles) {
    const char *tables[] = {"auth.sign_in_throttle", "auth.client_throttle", "auth.pending_signups",
                            "kelmar.association_registrations"};
    // PostgreSQL finds a function by its name and argument types, and has_function_privilege
    // raises an error for a signature that does not exist. A change to a function's parameters
    // therefore has to be made here too. The last two literals join into one entry.
    const char *functions[] = {
        "auth.take_sign_in_attempt(text, text)",
        "auth.sign_in_succeeded(text, text)",
        "auth.take_client_slot(text, text, integer, double precision)",
        "auth.take_signup_mail(text, text)",
        "auth.request_recovery(text, text, text, text, bigint, text, text, text)",
        "auth.open_signup_link(uuid)",
        "kelmar.signup_grant(uuid, jsonb, jsonb, text)",
        "kelmar.register_association(text, text, timestamptz, text, text, text, text, text, "
        "integer, interval, text)",
    };
    for (const char *role : {"anon", "authenticated"}) {
        for (const char *table : tables) {
            SCOPED_TRACE(std::string(role) + " on " + table);
            // Given a list, has_table_privilege is true if the role holds any one of the
            // privileges, so "false" rules out all four. The cast to text yields the words "true"
            // and "false".
            EXPECT_EQ(adminSql("select has_table_privilege($1, $2, 'select, insert, update, "
                               "delete')::text",
                               {role, table})
                          .value(),
                      "false");
        }
        for (const char *function : functions) {
            SCOPED_TRACE(std::string(role) + " on " + function);
            EXPECT_EQ(
                adminSql("select has_function_privilege($1, $2, 'execute')::text", {role, function})
                    .value(),
                "false");
        }
        // The one function here that both roles may call. It also shows that the privilege query
        // can answer "true" for these roles.
        EXPECT_EQ(adminSql("select has_function_privilege($1, 'public.check_email_exists(text)', "
                           "'execute')::text",
                           {role})
                      .value(),
                  "true");
    }
}

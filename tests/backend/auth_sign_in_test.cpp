// Sign-up, password sign-in and the confirmation link, through /auth/v1.
#include "auth_fixtures.h"
#include "onboarding_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_users.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <vector>

using namespace kelmar::test;

namespace {

// Hands back the raw reply, for tests that expect a refusal or look at the status. signIn is used
// where a working session is wanted.
HttpResult passwordGrant(const QString &email, const QString &password) {
    return api("POST", "/auth/v1/token?grant_type=password",
               toJson(QJsonObject{{"email", email}, {"password", password}}));
}

// Shorthand for a sign-up without metadata. The call has to be qualified: inside this namespace
// the plain name finds only this two-argument function, which hides the one brought in by the
// using directive.
HttpResult signUp(const QString &email, const QString &password) {
    return kelmar::test::signUp(email, password, QJsonObject{});
}

// The fragment is parsed while still percent-encoded, so escaped separators inside a token or an
// error text do not split it.
QUrlQuery fragmentOf(const QByteArray &location) {
    return QUrlQuery(QUrl::fromEncoded(location).fragment(QUrl::FullyEncoded));
}

// `count` requests sent at once on parallel connections; their statuses (0: no answer).
QList<int> sendAtOnce(int count, const QByteArray &method, const QString &target,
                      const QByteArray &body, const QByteArray &token) {
    // Owns the replies and so has to outlive them. Requests run asynchronously: all are handed
    // over before the event loop starts. Over HTTP/1.1 Qt opens up to six connections to a host
    // and queues the rest, so a larger count is not fully simultaneous.
    QNetworkAccessManager manager;
    QList<QNetworkReply *> replies;
    for (int i = 0; i < count; ++i) {
        QNetworkRequest req(QUrl(backend().url + target));
        req.setRawHeader("apikey", backend().anonKey);
        req.setRawHeader("Content-Type", "application/json");
        // An empty token means no Authorization header, which is what sign-in requests need.
        if (!token.isEmpty())
            req.setRawHeader("Authorization", "Bearer " + token);
        replies.append(manager.sendCustomRequest(req, method, body));
    }
    QEventLoop loop;
    // Counts the replies still open; the last one to finish ends the loop. The count of requests
    // has to be at least one, since with none nothing would ever bring this to zero and the loop
    // would wait for the timeout.
    int pending = int(replies.size());
    // Connecting after sending loses nothing, because finished is signalled from the event loop,
    // which is not running yet. With loop as the context object the connections go away with it,
    // so the lambda is not called for replies that are still open when the function returns.
    for (QNetworkReply *reply : replies)
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            if (--pending == 0)
                loop.quit();
        });
    // Keeps a request that gets no answer from hanging the test.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    QList<int> statuses;
    for (QNetworkReply *reply : replies) {
        // A reply without an HTTP status has an invalid attribute, which toInt turns into 0.
        // Callers notice it because their status counts no longer add up.
        statuses.append(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        reply->deleteLater();
    }
    return statuses;
}

} // namespace

TEST(AuthSignIn, RefusalsCarryTheServiceErrorBodies) {
    const TestUser confirmed = createUser();
    const QString unconfirmed = uniqueEmail("unconfirmed");
    ASSERT_EQ(signUp(unconfirmed, "right-password").status, 200);

    // The reply is stored in the case itself, so all requests are sent in order while the array is
    // built, and the loop below only compares.
    struct Case {
        const char *name;
        HttpResult reply;
        int status;
        const char *fixture;
    };
    // An unconfirmed account is only revealed to someone who knows its password; a wrong one gets
    // the same answer as an unknown address. The seven letters outside ASCII take 14 bytes in
    // UTF-8, so a minimum counted in bytes would let them through, while one counted in characters
    // refuses them.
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
        // The whole body is compared, so an additional or missing field fails too.
        EXPECT_EQ(c.reply.object(), authFixture(c.fixture)) << c.reply.body.toStdString();
    }

    const HttpResult badAddress = signUp("not-an-address", "long-enough");
    EXPECT_EQ(badAddress.status, 400);
    EXPECT_EQ(badAddress.object().value("error_code").toString(), "validation_failed");
    // The password is taken exactly as typed: a trailing space makes it another password.
    EXPECT_EQ(passwordGrant(confirmed.email, confirmed.password + " ").status, 400);
    // The address is matched without regard to case or surrounding spaces, unlike the password.
    EXPECT_EQ(passwordGrant("  " + confirmed.email.toUpper(), confirmed.password).status, 200);
}

TEST(AuthSignIn, SessionReplyHasTheServiceShapeAndClaims) {
    const TestUser user = createUser(QJsonObject{{"first_name", "Ada"}});
    const HttpResult r = passwordGrant(user.email, user.password);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const QJsonObject o = r.object();
    EXPECT_EQ(o.value("token_type").toString(), "bearer");
    EXPECT_EQ(o.value("expires_in").toInt(), 3600);
    // Expected about 3600 seconds ahead; the margin of 100 leaves room for a slow run.
    EXPECT_GT(o.value("expires_at").toInteger(), QDateTime::currentSecsSinceEpoch() + 3500);
    EXPECT_FALSE(o.value("refresh_token").toString().isEmpty());
    const QJsonObject u = o.value("user").toObject();
    // Only the presence of the keys is checked, so a field may be null and still pass.
    for (const char *key : {"id", "aud", "role", "email", "email_confirmed_at", "confirmed_at",
                            "phone", "last_sign_in_at", "app_metadata", "user_metadata",
                            "identities", "created_at", "updated_at"})
        EXPECT_TRUE(u.contains(key)) << key;
    EXPECT_EQ(u.value("user_metadata").toObject().value("first_name").toString(), "Ada");
    EXPECT_FALSE(u.value("email_confirmed_at").toString().isEmpty());

    const QList<QByteArray> parts = o.value("access_token").toString().toUtf8().split('.');
    // The claims are read from the middle part, so the split must have given three before parts[1]
    // is used.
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
    // Both times come from the token itself, so the difference is exact and needs no margin for
    // the clock.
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
    // A missing key gives an undefined value, for which isNull is false. The field therefore has
    // to be present and null.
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
    // The slash after the site's address keeps a longer host name that begins the same way from
    // passing.
    EXPECT_TRUE(location.startsWith((backend().siteUrl + "/").toUtf8())) << location.data();
    const QUrlQuery fragment = fragmentOf(location);
    EXPECT_EQ(fragment.queryItemValue("type"), "signup");
    EXPECT_EQ(fragment.queryItemValue("token_type"), "bearer");
    EXPECT_FALSE(fragment.queryItemValue("access_token").isEmpty());
    // The token may appear in the Location header only, not in the page text that comes with the
    // redirect.
    EXPECT_FALSE(opened.body.contains(fragment.queryItemValue("access_token").toUtf8()));

    const TestUser user = signIn(email, "first-password");
    EXPECT_FALSE(user.accessToken.isEmpty());

    // Single use: the second opening lands on the site with the expiry error.
    const HttpResult again = http("GET", backendTarget(link));
    // Even a failed opening is a redirect, so the person lands on a page of the site and the error
    // is passed in the fragment.
    ASSERT_EQ(again.status, 303);
    const QUrlQuery err = fragmentOf(again.header("location"));
    EXPECT_EQ(err.queryItemValue("error"), "access_denied");
    EXPECT_EQ(err.queryItemValue("error_code"), "otp_expired");
    EXPECT_FALSE(err.queryItemValue("error_description").isEmpty());

    // Signing up again with a confirmed address is refused.
    EXPECT_EQ(signUp(email, "other-password").object(), authFixture("user_already_exists"));
}

// Someone else may sign up with an address before its owner does: each sign-up keeps its own
// password and metadata until its own link is opened, and the reply tells nothing about the
// account.
TEST(AuthSignIn, RepeatedSignUpWaitsForItsOwnLink) {
    struct Case {
        const char *name;
        int opened; // the sign-up whose link is opened
    };
    // Both orders are tried, to show that neither the first nor the latest sign-up has precedence:
    // what counts is whose link is opened.
    const Case cases[] = {{"the repeated sign-up's link", 1}, {"the first sign-up's link", 0}};
    const QString passwords[] = {"first-password", "second-password"};
    const QString names[] = {"First", "Second"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString email = uniqueEmail("again");
        const HttpResult first = signUp(email, passwords[0], {{"first_name", names[0]}});
        ASSERT_EQ(first.status, 200) << first.body.toStdString();
        // The first sign-up creates the account, so its id is the real one that later checks
        // compare with.
        const QString accountId = first.object().value("id").toString();
        // Has to be read before the second sign-up, after which latestMailLink returns the newer
        // link.
        const QString firstLink = latestMailLink(email);
        const HttpResult second = signUp(email, passwords[1], {{"first_name", names[1]}});
        ASSERT_EQ(second.status, 200) << second.body.toStdString();
        // Not the account: another id, the caller's own metadata, no session.
        EXPECT_NE(second.object().value("id").toString(), accountId);
        EXPECT_EQ(second.object().value("email").toString(), email);
        EXPECT_EQ(second.object().value("user_metadata").toObject(),
                  (QJsonObject{{"first_name", names[1]}}));
        EXPECT_FALSE(second.object().contains("access_token"));
        const QString secondLink = latestMailLink(email);
        ASSERT_NE(firstLink, secondLink);
        // In the same order as passwords and names, so a single index picks the link, password and
        // name of one sign-up.
        const QString links[] = {firstLink, secondLink};

        // Before either link: only the first password is on the account, unconfirmed.
        EXPECT_EQ(passwordGrant(email, passwords[0]).object(), authFixture("email_not_confirmed"));
        // The second password is not on the account yet, so it is refused as wrong and not as
        // unconfirmed.
        EXPECT_EQ(passwordGrant(email, passwords[1]).object(), authFixture("invalid_credentials"));

        const HttpResult opened = http("GET", backendTarget(links[c.opened]));
        ASSERT_EQ(opened.status, 303);
        EXPECT_FALSE(
            fragmentOf(opened.header("location")).queryItemValue("access_token").isEmpty());
        // Swaps the two indexes: 1 gives 0, and 0 gives 1.
        const int other = 1 - c.opened;
        // Run once after the first link and again after the other one, so the second run proves
        // that the void link left password and name alone.
        const auto check = [&] {
            EXPECT_EQ(passwordGrant(email, passwords[c.opened]).status, 200);
            EXPECT_EQ(passwordGrant(email, passwords[other]).object(),
                      authFixture("invalid_credentials"));
            // Reads the name from the users table through the service role, to show that the
            // metadata of the opened sign-up arrived there along with its password.
            const HttpResult row =
                service("GET", "/rest/v1/users?select=first_name&id=eq." + accountId);
            EXPECT_EQ(row.array().first().toObject().value("first_name").toString(),
                      names[c.opened]);
        };
        check();
        // The other link is void once one was opened, and changes nothing.
        EXPECT_EQ(fragmentOf(http("GET", backendTarget(links[other])).header("location"))
                      .queryItemValue("error_code"),
                  "otp_expired");
        check();
        EXPECT_EQ(signUp(email, "third-password").object(), authFixture("user_already_exists"));
    }
}

TEST(AuthSignIn, WrongGuessesDelayTheNextAttemptButNeverLockTheOwnerOut) {
    const TestUser user = createUser();
    // Spellings the database compares as the same address share one throttle.
    const QString spellings[] = {user.email, user.email.toUpper(), "  " + user.email + " "};
    int refused = 0;
    HttpResult limited;
    // The spellings take turns. If each had a throttle of its own, none would reach five failures
    // in ten tries; sharing one, they get five refusals with 400 and the sixth attempt gets 429.
    // The bound of ten ends the loop if no throttle applies.
    for (int i = 0; i < 10 && limited.status != 429; ++i) {
        limited = passwordGrant(spellings[i % 3], "wrong-password");
        refused += limited.status == 400;
    }
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(limited.object(), authFixture("over_request_rate_limit"));
    // While the wait lasts even the right password waits.
    EXPECT_EQ(passwordGrant(user.email, user.password).status, 429);

    // Each further failure waits longer.
    const auto waitSecs = [&] {
        // Measures the wait as it was set, from the row's update to its end, so time spent by the
        // test in between does not shorten it.
        return adminSql("select extract(epoch from blocked_until - updated_at)::int::text "
                        "from auth.sign_in_throttle where address = lower($1)",
                        {user.email.toUtf8()})
            .value()
            .toInt();
    };
    // Ends the wait by moving the stored times back instead of sleeping. The row itself stays, and
    // the failures recorded so far still make the next wait longer.
    const auto waitPasses = [&] {
        adminSql("update auth.sign_in_throttle set blocked_until = now() - interval '1 second', "
                 "updated_at = updated_at - interval '1 minute' where address = lower($1)",
                 {user.email.toUtf8()});
    };
    // Starts with the wait left by the loop above, then adds one for each further failure. The
    // three values have to grow strictly.
    QList<int> waits{waitSecs()};
    for (int i = 0; i < 2; ++i) {
        waitPasses();
        EXPECT_EQ(passwordGrant(user.email, "wrong-password").status, 400);
        waits.append(waitSecs());
    }
    EXPECT_LT(waits[0], waits[1]);
    EXPECT_LT(waits[1], waits[2]);

    // Once the wait is over, the right password goes through and clears the count.
    waitPasses();
    EXPECT_EQ(passwordGrant(user.email, user.password).status, 200);
    // After the success a wrong password gets 400 and the right one passes directly. With the old
    // count still in place, this failure would have started another wait.
    EXPECT_EQ(passwordGrant(user.email, "wrong-password").status, 400);
    EXPECT_EQ(passwordGrant(user.email, user.password).status, 200);
}

TEST(AuthSignIn, GuessesFromAnotherClientDoNotDelayTheOwner) {
    const TestUser user = createUser();
    const QString attacker = uniqueLoopback();
    const QJsonObject guess{{"email", user.email}, {"password", "wrong-password"}};
    int status = 0;
    // Stops at the first 429, so the other client is certainly blocked before the owner tries.
    for (int i = 0; i < 10 && status != 429; ++i)
        status = postFrom(attacker, "/auth/v1/token?grant_type=password", guess).status;
    EXPECT_EQ(status, 429);
    // Sent from the usual client address: the throttle belongs to the address together with the
    // client, not to the address alone.
    EXPECT_EQ(passwordGrant(user.email, user.password).status, 200);
    // The blocked client stays blocked even with the right password, so it cannot learn that it
    // has found it.
    EXPECT_EQ(postFrom(attacker, "/auth/v1/token?grant_type=password",
                       {{"email", user.email}, {"password", user.password}})
                  .status,
              429);
}

TEST(AuthSignIn, ParallelGuessesAreThrottledToo) {
    const TestUser user = createUser();
    const QByteArray body =
        toJson(QJsonObject{{"email", user.email}, {"password", "wrong-password"}});
    // The requests overlap, so attempts have to be counted before the password check finishes;
    // otherwise many could pass before the first failure is recorded.
    const QList<int> statuses =
        sendAtOnce(16, "POST", "/auth/v1/token?grant_type=password", body, {});
    // No more password checks than sequential guesses would get (the waits of the later ones
    // may pass while the requests queue).
    EXPECT_GE(statuses.count(400), 5);
    EXPECT_LE(statuses.count(400), 7);
    // Every request must be either checked or throttled. A lost answer, reported as 0, or any
    // other status breaks the sum.
    EXPECT_EQ(statuses.count(400) + statuses.count(429), 16);
}

// A held session guesses the current password no faster than a sign-in guesses the password:
// wrong ones take attempts of the address's throttle, and past it even the right one is refused
// and changes nothing.
TEST(AuthSignIn, WrongCurrentPasswordsCountInTheSignInThrottle) {
    const TestUser user = createUser();
    // The new password is acceptable in itself, so a 422 is about the wrong current one.
    const QByteArray guess =
        toJson(QJsonObject{{"password", "Taken-over-42"}, {"current_password", "wrong-password"}});
    const QList<int> statuses = sendAtOnce(40, "PUT", "/auth/v1/user", guess, user.accessToken);
    // The same bounds as for parallel sign-ins, though more than twice as many requests are sent.
    EXPECT_GE(statuses.count(422), 5);
    EXPECT_LE(statuses.count(422), 7);
    EXPECT_EQ(statuses.count(422) + statuses.count(429), 40);

    const HttpResult right =
        api("PUT", "/auth/v1/user",
            toJson(QJsonObject{{"password", "Taken-over-42"}, {"current_password", user.password}}),
            user.accessToken);
    EXPECT_EQ(right.status, 429);
    EXPECT_EQ(right.object(), authFixture("over_request_rate_limit"));
    // The throttle works in both directions: failures on the user endpoint also hold up the
    // sign-in. A 429 here does not yet tell which password is valid.
    EXPECT_EQ(passwordGrant(user.email, "Taken-over-42").status, 429) << "the sign-in waits too";
    // Once the wait is over, the password is still the old one.
    adminSql("update auth.sign_in_throttle set blocked_until = now() - interval '1 second' "
             "where address = lower($1)",
             {user.email.toUtf8()});
    // Proves that the correct request refused above did not store the new password.
    EXPECT_EQ(passwordGrant(user.email, user.password).status, 200);
}

// Sign-ups mail a confirmation link: at most a few to one address whoever asks, and a limited
// number from one client whatever the addresses. A refused sign-up mails nothing and makes no
// account.
TEST(AuthSignIn, SignUpMailsAreLimitedPerAddressAndPerClient) {
    // Lets each call choose its client address, which the two limits below have to be told apart
    // by.
    const auto signUpFrom = [](const QString &client, const QString &email) {
        return postFrom(client, "/auth/v1/signup",
                        {{"email", email}, {"password", "Harbour-Light-42"}});
    };
    // Counts the rows of the outbox, so refused sign-ups can be shown to have queued nothing.
    const auto mails = [](const QString &email) {
        return adminSql("select count(*)::text from kelmar_meta.mail_outbox where to_email = $1",
                        {email.toUtf8()})
            .value()
            .toInt();
    };
    // Only the stored address is lowered by the query, so the argument has to be in lower case
    // already.
    const auto accounts = [](const QString &email) {
        return adminSql("select count(*)::text from auth.users where lower(email) = $1",
                        {email.toUtf8()})
            .value()
            .toInt();
    };

    const QString flooded = uniqueEmail("flooded");
    const QString first = uniqueLoopback();
    std::vector<int> statuses;
    for (int i = 0; i < 8; ++i)
        statuses.push_back(signUpFrom(first, flooded).status);
    // Five sign-ups for one address pass and the remaining three are refused. Eight requests are
    // far below what one client may send, so it is the address's limit that applies.
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 200, 200, 429, 429, 429}));
    EXPECT_EQ(mails(flooded), 5);
    // A client that has not sent anything yet, which leaves the address as the only reason for a
    // refusal.
    const HttpResult elsewhere = signUpFrom(uniqueLoopback(), flooded);
    EXPECT_EQ(elsewhere.status, 429) << "the address's limit holds for every client";
    EXPECT_EQ(elsewhere.object().value("error_code").toString(), "over_email_send_rate_limit");
    EXPECT_EQ(mails(flooded), 5);

    // Another new client, so the requests already made by the first do not reduce the number
    // counted here.
    const QString second = uniqueLoopback();
    int answered = 0;
    QString refused;
    // Each turn uses a new address, so the limit per address cannot come into play. The loop ends
    // at the first refusal and keeps that address for the checks below; 40 is only an upper bound.
    for (int i = 0; i < 40 && refused.isEmpty(); ++i) {
        const QString email = uniqueEmail("many");
        const HttpResult r = signUpFrom(second, email);
        if (r.status == 200)
            ++answered;
        else if (r.status == 429)
            refused = email;
        else
            ADD_FAILURE() << r.status << r.body.toStdString();
    }
    // A slow machine may refill a slot or two meanwhile.
    EXPECT_GE(answered, 30);
    EXPECT_LE(answered, 32);
    ASSERT_FALSE(refused.isEmpty());
    // The refusal has to come before anything is stored: neither a mail nor an account may exist
    // for this address.
    EXPECT_EQ(mails(refused), 0);
    EXPECT_EQ(accounts(refused), 0);
    EXPECT_EQ(signUpFrom(uniqueLoopback(), refused).status, 200) << "another client goes on";
    // Just one mail, from the sign-up that was accepted; the refused one was not kept for later
    // delivery.
    EXPECT_EQ(mails(refused), 1);
}

// Covers a missing key and an unknown one, both answered with 401. The account named in the body
// does not have to exist, because the key is what the request is refused for.
TEST(AuthSignIn, EndpointsNeedTheKey) {
    const HttpResult r = http("POST", "/auth/v1/token?grant_type=password",
                              toJson(QJsonObject{{"email", "a@b.test"}, {"password", "x"}}));
    EXPECT_EQ(r.status, 401);
    const HttpResult wrong = http("GET", "/auth/v1/settings", {}, {{"apikey", "not-a-key"}});
    EXPECT_EQ(wrong.status, 401);
    // The same path with the right key works, so the 401 above was due to the key and not to the
    // endpoint.
    EXPECT_EQ(api("GET", "/auth/v1/settings").status, 200);
}

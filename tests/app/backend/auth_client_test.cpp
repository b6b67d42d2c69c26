// The client's auth against the backend: sign-in, refresh, session restore, user updates,
// sign-up and sign-out, and the error texts pages match on.
#include "client_fixture.h"
#include "fault_http_server.h"

#include "core/backend/backend_exception.h"

#include <QSignalSpy>

using namespace kelmar::clienttest;

namespace {

// Each spy entry holds the arguments of one emission in order, so the list shows the number and
// the order of the events; an untouched spy gives an empty list.
QList<AuthChangeEvent> events(const QSignalSpy &spy) {
    QList<AuthChangeEvent> out;
    for (const auto &args : spy)
        out << args.at(0).value<AuthChangeEvent>();
    return out;
}

// The token endpoint's answer of a refresh that rotated "refresh-1" to "refresh-2".
QByteArray rotatedSession() {
    // Taken when the reply is built, so `expires_at` agrees with `expires_in` and the new session
    // starts well outside the window in which a request refreshes first.
    const qint64 later = QDateTime::currentSecsSinceEpoch() + 3600;
    return toJson(QJsonObject{{"access_token", "access-2"},
                              {"token_type", "bearer"},
                              {"expires_in", 3600},
                              {"expires_at", later},
                              {"refresh_token", "refresh-2"},
                              {"user", QJsonObject{{"id", "u-1"}, {"email", "a@b.test"}}}});
}

// An auth client of a service at `url`, holding the session "access-1"/"refresh-1" that
// expires at `expiresAt`.
struct ScriptedAuth {
    // Builds the client without signing in: the session is put in directly, so the server a test
    // scripts sees nothing but the requests that test causes.
    ScriptedAuth(const QUrl &url, qint64 expiresAt) {
        config.url = url;
        config.publishableKey = QStringLiteral("anon-key");
        RetryPolicy policy;
        // A short first delay keeps a test that goes through a retry quick.
        policy.firstDelay = std::chrono::milliseconds(20);
        http.setPolicy(policy);
        auth = std::make_unique<AuthClient>(config, &http, std::make_shared<MemorySecretStore>());
        // No user is set here, so a user found on the session later must have come from a token
        // reply.
        Session old;
        old.accessToken = QStringLiteral("access-1");
        old.refreshToken = QStringLiteral("refresh-1");
        old.expiresAt = expiresAt;
        auth->setSessionForTesting(old);
    }
    BackendConfig config;
    // Declared before `auth`, which is given its address: members are destroyed in reverse order,
    // so the HTTP client outlives the auth client.
    RetryHttpClient http;
    std::unique_ptr<AuthClient> auth;
};

} // namespace

TEST(AuthClient, SignInKeepsOnlyTheRefreshTokenInTheSecretStore) {
    TestClient c;
    // Made before the sign-in, so that the comparison with a one-element list below also rules out
    // a second event.
    QSignalSpy spy(&c->auth(), &AuthClient::authStateChanged);
    const TestUser u = createUser({{"first_name", "Ann"}});
    const AuthResponse r = await(c->auth().signInWithPassword(u.email, u.password));
    ASSERT_TRUE(r.session && r.user);
    EXPECT_EQ(r.user->id, u.id);
    EXPECT_EQ(r.user->email, u.email);
    EXPECT_TRUE(r.user->emailConfirmedAt.has_value());
    EXPECT_EQ(r.user->userMetadata.value("first_name").toString(), "Ann");
    EXPECT_GT(r.session->expiresAt, QDateTime::currentSecsSinceEpoch());
    ASSERT_TRUE(c->auth().currentUser());
    EXPECT_EQ(c->auth().currentUser()->id, u.id);
    EXPECT_EQ(c->auth().bearerToken(), r.session->accessToken);
    EXPECT_EQ(events(spy), QList<AuthChangeEvent>{AuthChangeEvent::SignedIn});
    // The secret may be written after the sign-in has returned, so the test waits for it instead
    // of reading at once.
    ASSERT_TRUE(waitUntil([&] { return !c.store->values().isEmpty(); }));
    EXPECT_EQ(c.store->values().value(AuthClient::sessionKey), r.session->refreshToken);
    // One entry in all: with the refresh token found above, there is no room for the access token
    // under another key.
    EXPECT_EQ(c.store->values().size(), 1);
}

TEST(AuthClient, RefusalsCarryTheServiceMessageAndStatus) {
    TestClient c;
    const TestUser u = createUser();
    try {
        await(c->auth().signInWithPassword(u.email, QStringLiteral("wrong-password-1")));
        // Reached only when no exception came; an exception of another type leaves the test body
        // and fails the test as well.
        FAIL() << "sign-in should be refused";
    } catch (const AuthException &e) {
        EXPECT_EQ(e.message(), "Invalid login credentials");
        EXPECT_EQ(e.status(), 400);
        EXPECT_EQ(e.code(), "invalid_credentials");
        // The whole text is compared, labels and order included, because callers see it as one
        // string.
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  "AuthException(message: Invalid login credentials, statusCode: 400, code: "
                  "invalid_credentials)");
    }
    EXPECT_FALSE(c->auth().currentSession());

    // A second sign-up of a confirmed address.
    try {
        await(c->auth().signUp(u.email, QStringLiteral("Another-pass-1")));
        FAIL() << "sign-up should be refused";
    } catch (const AuthException &e) {
        // Lower-cased first, so the check depends on the words and not on how the service
        // capitalises them.
        EXPECT_TRUE(QString::fromUtf8(e.what()).toLower().contains("already registered"))
            << e.what();
    }
}

TEST(AuthClient, SignUpWithMetadataWaitsForConfirmation) {
    TestClient c;
    const QString email = uniqueEmail(QStringLiteral("signup"));
    const AuthResponse r = await(c->auth().signUp(email, QStringLiteral("Signup-pass-1"),
                                                  {{"first_name", "Zoe"}, {"role_slug", "member"}},
                                                  backend().siteUrl + QStringLiteral("/welcome")));
    ASSERT_TRUE(r.user);
    // A user without a session is how the client reports an account that still has to be
    // confirmed; callers must not take a returned user for a sign-in.
    EXPECT_FALSE(r.session);
    EXPECT_EQ(r.user->email, email);
    EXPECT_FALSE(r.user->emailConfirmedAt.has_value());
    EXPECT_EQ(r.user->userMetadata.value("first_name").toString(), "Zoe");
    EXPECT_FALSE(c->auth().currentSession());
    try {
        // The password is the one just signed up with, so the refusal can only be put down to the
        // missing confirmation.
        await(c->auth().signInWithPassword(email, QStringLiteral("Signup-pass-1")));
        FAIL() << "an unconfirmed address cannot sign in";
    } catch (const AuthException &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).toLower().contains("email not confirmed"))
            << e.what();
    }
}

TEST(AuthClient, PasswordResetMailCarriesTheRedirect) {
    TestClient c;
    const TestUser u = createUser();
    const QString redirect = backend().siteUrl + QStringLiteral("/reset-password/");
    await(c->auth().resetPasswordForEmail(u.email, redirect));
    const QString link = latestMailLink(u.email);
    EXPECT_FALSE(link.isEmpty());
    // The redirect is a parameter inside the link, so it may appear percent-encoded or as it was
    // given; either form passes.
    EXPECT_TRUE(link.contains(QUrl::toPercentEncoding(redirect)) || link.contains(redirect))
        << link.toStdString();
}

TEST(AuthClient, RefreshTimerRenewsTheTokensBeforeExpiry) {
    TestClient c;
    const TestUser u = signInFresh(c);
    // A copy, because the refresh replaces the client's current session and the old tokens are
    // needed for the comparison.
    const Session first = *c->auth().currentSession();
    // Created after the sign-in, so its event is not in the list.
    QSignalSpy spy(&c->auth(), &AuthClient::authStateChanged);
    // Due at once: the margin is longer than the token's life.
    c->auth().refreshMargin = std::chrono::seconds(first.expiresIn + 60);
    c->auth().setSessionForTesting(first); // re-arms the timer with the new margin
    ASSERT_TRUE(waitUntil([&] { return events(spy).contains(AuthChangeEvent::TokenRefreshed); }));
    const Session renewed = *c->auth().currentSession();
    EXPECT_NE(renewed.refreshToken, first.refreshToken);
    EXPECT_EQ(renewed.user.id, u.id);
    // The event can come before the secret is written. Until the store holds the renewed token, a
    // restart would restore from the one already replaced.
    ASSERT_TRUE(waitUntil(
        [&] { return c.store->values().value(AuthClient::sessionKey) == renewed.refreshToken; }));
    // The realtime client follows the session's token.
    EXPECT_EQ(c->realtime().accessToken(), renewed.accessToken);
}

// Restores through a second client that shares nothing with the first but the secret store, then
// repeats the start with a token the service does not know.
TEST(AuthClient, StoredSessionIsRestoredAtStart) {
    auto store = std::make_shared<MemorySecretStore>();
    QString userId;
    {
        // The scope ends the first client before the second one starts; the store survives because
        // the test holds its own reference.
        TestClient first;
        first.store = store;
        // The fixture's constructor has already built a client over its own store, so changing
        // `store` alone would not reach it; the client is rebuilt over the shared one.
        first.client = std::make_unique<BackendClient>(testConfig(), store, first.http.get());
        userId = signInFresh(first).id;
        ASSERT_TRUE(waitUntil([&] { return !store->values().isEmpty(); }));
    }
    TestClient second;
    second.client = std::make_unique<BackendClient>(testConfig(), store, second.http.get());
    // Has to exist before `initialize()`, which is what emits the restored session.
    QSignalSpy spy(&second->auth(), &AuthClient::authStateChanged);
    await(second->initialize());
    ASSERT_TRUE(second->auth().currentUser());
    EXPECT_EQ(second->auth().currentUser()->id, userId);
    EXPECT_EQ(events(spy).value(0), AuthChangeEvent::InitialSession);

    // A refresh token the service no longer knows is dropped, and start-up goes on signed out.
    auto stale = std::make_shared<MemorySecretStore>();
    stale->setValue(AuthClient::sessionKey, QStringLiteral("not-a-refresh-token"));
    TestClient third;
    third.client = std::make_unique<BackendClient>(testConfig(), stale, third.http.get());
    // The rejected token must not surface as an exception here, since that would stop the
    // start-up.
    await(third->initialize());
    EXPECT_FALSE(third->auth().currentSession());
    EXPECT_TRUE(stale->values().isEmpty());
}

TEST(AuthClient, GetAndUpdateUserThenSignOut) {
    TestClient c;
    const TestUser u = signInFresh(c, {{"first_name", "Old"}});
    const User fetched = await(c->auth().getUser());
    EXPECT_EQ(fetched.id, u.id);
    UserAttributes attrs;
    attrs.data = QJsonObject{{"first_name", "New"}};
    const User updated = await(c->auth().updateUser(attrs));
    EXPECT_EQ(updated.userMetadata.value("first_name").toString(), "New");
    // The update has to reach the session the client holds as well as the returned user, or
    // `currentUser()` would go on showing "Old".
    EXPECT_EQ(c->auth().currentUser()->userMetadata.value("first_name").toString(), "New");

    // Changing the password sends the current one along; the check on `toJson()` pins the key it
    // travels under.
    UserAttributes pw;
    pw.password = QStringLiteral("Changed-pass-2");
    pw.currentPassword = u.password;
    EXPECT_EQ(pw.toJson().value("current_password").toString(), u.password);
    await(c->auth().updateUser(pw));

    QSignalSpy spy(&c->auth(), &AuthClient::authStateChanged);
    // Read before signing out, as there is no session to take it from afterwards.
    const QString oldRefresh = c->auth().currentSession()->refreshToken;
    await(c->auth().signOut());
    EXPECT_FALSE(c->auth().currentSession());
    // Signed out, requests fall back to the publishable key as their bearer, so the token is not
    // empty.
    EXPECT_EQ(c->auth().bearerToken(), testConfig().publishableKey);
    EXPECT_TRUE(c.store->values().isEmpty());
    EXPECT_EQ(events(spy), QList<AuthChangeEvent>{AuthChangeEvent::SignedOut});
    // The session is over on the service too.
    const HttpResult r = api("POST", "/auth/v1/token?grant_type=refresh_token",
                             toJson(QJsonObject{{"refresh_token", oldRefresh}}));
    EXPECT_NE(r.status, 200);
    // The new password works.
    await(c->auth().signInWithPassword(u.email, pw.password.value()));
    EXPECT_TRUE(c->auth().currentSession());
}

// A refresh that finishes after the sign-out must not bring the session back, neither in memory
// nor in the store.
TEST(AuthClient, SignOutDuringARefreshStaysSignedOut) {
    TestClient c;
    signInFresh(c);
    // QCoro tasks run at once up to their first suspension, so the refresh has started before
    // `signOut()` is called, although nothing awaits it yet.
    QCoro::Task<Session> refreshing = c->auth().refreshSession(); // under way
    await(c->auth().signOut());
    EXPECT_THROW(await(std::move(refreshing)), AuthException);
    EXPECT_FALSE(c->auth().currentSession());
    // Leaves time for a late write to the store to show up before the store is checked.
    kelmar::test::pump(100);
    EXPECT_TRUE(c.store->values().isEmpty());
}

// A refresh whose reply is lost is sent again with the same token, and its answer installs the
// session; a refusal still ends it.
TEST(AuthClient, RefreshWhoseReplyWasLostIsRepeatedWithTheSameToken) {
    kelmar::test::FaultHttpServer server;
    ASSERT_TRUE(server.listen());
    ScriptedAuth scripted(server.url(), QDateTime::currentSecsSinceEpoch() + 3600);
    AuthClient &auth = *scripted.auth;

    // One action per request, in order: the first request loses its connection without an answer,
    // the second gets the rotated session.
    server.script({FaultHttpServer::Action::close(),
                   FaultHttpServer::Action::respond(200, rotatedSession())});
    const Session fresh = await(auth.refreshSession());
    EXPECT_EQ(fresh.refreshToken, "refresh-2");
    EXPECT_EQ(auth.bearerToken(), "access-2");
    // Exactly two: the lost request and one repeat. The loop then shows that both carried
    // "refresh-1", since no reply had yet given the client another token.
    ASSERT_EQ(server.received().size(), 2);
    for (const auto &r : server.received())
        EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value("refresh_token").toString(),
                  "refresh-1");

    // Refused: no retry, the session ends.
    server.script({FaultHttpServer::Action::respond(
        400,
        R"({"code":400,"error_code":"refresh_token_already_used","msg":"Invalid Refresh Token: Already Used"})")});
    EXPECT_THROW(await(auth.refreshSession()), AuthException);
    // The server's list keeps growing: the two requests from above plus one refused request make
    // 3, so the refusal was not retried.
    EXPECT_EQ(server.received().size(), 3);
    EXPECT_FALSE(auth.currentSession());
}

// Two requests that find the token about to expire wait for one refresh; both go out with the
// new token and the client keeps the whole new session.
TEST(AuthClient, TwoRequestsNearExpiryShareOneRefreshAndKeepTheSession) {
    kelmar::test::FaultHttpServer server;
    ASSERT_TRUE(server.listen());
    // Within the 10 s in which a request refreshes first.
    ScriptedAuth scripted(server.url(), QDateTime::currentSecsSinceEpoch() + 5);
    AuthClient &auth = *scripted.auth;

    // The token endpoint answers late, so that the second request finds the refresh under way.
    server.script({FaultHttpServer::Action::respondAfter(std::chrono::milliseconds(300), 200,
                                                         rotatedSession())});
    // Both tasks are started before either is awaited. The first runs until it waits for the
    // network, and the second then meets the refresh in progress; awaiting the first straight away
    // would test two requests in turn instead.
    QCoro::Task<QString> first = auth.bearerForRequest();
    QCoro::Task<QString> second = auth.bearerForRequest();
    EXPECT_EQ(await(std::move(first)), "access-2");
    EXPECT_EQ(await(std::move(second)), "access-2");
    // A second refresh would have sent "refresh-1" again after it was rotated, so the single
    // request matters as much as the matching tokens.
    EXPECT_EQ(server.received().size(), 1);
    ASSERT_TRUE(auth.currentSession());
    EXPECT_EQ(auth.currentSession()->accessToken, "access-2");
    EXPECT_EQ(auth.currentSession()->refreshToken, "refresh-2");
    // The session put in at the start had no user, so these values show that the reply was
    // installed whole and not just its tokens.
    EXPECT_EQ(auth.currentSession()->user.id, "u-1");
    EXPECT_EQ(auth.currentSession()->user.email, "a@b.test");
    EXPECT_EQ(auth.bearerToken(), "access-2");
}

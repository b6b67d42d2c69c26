// Password recovery through the mailed link, the limits on where links may lead, invitations
// and the admin API.
#include "auth_fixtures.h"
#include "onboarding_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_users.h"

#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Leaves redirect_to out of the body altogether when none is given, so calls with one argument
// test the server's own fallback rather than its handling of an empty value.
HttpResult recover(const QString &email, const QString &redirectTo = {}) {
    QJsonObject body{{"email", email}};
    if (!redirectTo.isEmpty())
        body.insert("redirect_to", redirectTo);
    return api("POST", "/auth/v1/recover", toJson(body));
}

// The session or the error comes back behind the '#' of the Location header, written like a query
// string, so QUrlQuery can read it. FullyEncoded keeps the percent escapes, so that an escaped '&'
// or '=' inside a value is not taken for a separator.
QUrlQuery fragmentOf(const QByteArray &location) {
    return QUrlQuery(QUrl::fromEncoded(location).fragment(QUrl::FullyEncoded));
}

// The fragment carries fresh tokens on each opening, so it is cut off to let the landing page be
// compared as an exact string.
QString withoutFragment(const QByteArray &location) {
    return QUrl::fromEncoded(location).adjusted(QUrl::RemoveFragment).toString();
}

// Where a recovery link is expected to land when redirect_to was missing or refused.
QString resetPage() {
    return backend().siteUrl + "/reset-password/";
}

} // namespace

// Follows the whole path of a forgotten password: request, mailed link, redirect with a session in
// its fragment, new password, sign-in. Each step uses what the one before returned, hence the
// ASSERTs on the values that are passed on.
TEST(AuthRecovery, MailedLinkLeadsToTheResetPageWhereThePasswordIsSet) {
    const TestUser user = createUser();
    const HttpResult r = recover(user.email);
    ASSERT_EQ(r.status, 200);
    // The same empty object is expected for an address without an account, so the body does not
    // tell the two apart.
    EXPECT_EQ(r.object(), QJsonObject{});

    const QString link = latestMailLink(user.email);
    ASSERT_FALSE(link.isEmpty());
    EXPECT_EQ(QUrlQuery(QUrl(link)).queryItemValue("type"), "recovery");
    // http sends no API key, unlike api, since a link opened from a mail is a plain GET. The
    // redirect is not followed, because its status and Location are what is checked.
    const HttpResult opened = http("GET", backendTarget(link));
    ASSERT_EQ(opened.status, 303);
    EXPECT_EQ(withoutFragment(opened.header("location")), resetPage());
    const QUrlQuery fragment = fragmentOf(opened.header("location"));
    EXPECT_EQ(fragment.queryItemValue("type"), "recovery");
    // This token stands in for a sign-in: the password change below is authorised by it alone,
    // with no current_password in the body.
    const QByteArray access = fragment.queryItemValue("access_token").toUtf8();
    ASSERT_FALSE(access.isEmpty());

    // What the reset page does with the session of the fragment.
    const HttpResult changed = api("PUT", "/auth/v1/user",
                                   toJson(QJsonObject{{"password", "recovered-password"}}), access);
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    // The id shows that the new password opens the same account. The old password is tried
    // afterwards, to show that it was replaced and does not work beside the new one.
    EXPECT_EQ(signIn(user.email, "recovered-password").id, user.id);
    const HttpResult old =
        api("POST", "/auth/v1/token?grant_type=password",
            toJson(QJsonObject{{"email", user.email}, {"password", user.password}}));
    EXPECT_EQ(old.object(), authFixture("invalid_credentials"));
}

TEST(AuthRecovery, UnknownAddressesGetTheSameAnswerAndNoMail) {
    // A new address that no test has registered, so a mail found for it could only come from this
    // request.
    const QString nobody = uniqueEmail("nobody");
    const HttpResult r = recover(nobody);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.object(), QJsonObject{});
    EXPECT_TRUE(latestMailLink(nobody).isEmpty());
}

// Checks the redirect target at three points: when the link is requested, when a mailed link is
// opened after being edited, and when verification fails. In each of them the browser has to end
// up on the site, because the fragment may hold a session.
TEST(AuthRecovery, RedirectsOnlyToTheSite) {
    const TestUser user = createUser();
    // The closing slash matters for the prefix checks below. Without it, a host or path that
    // merely begins with the site's address, such as the address followed by "x", would pass them.
    const QString siteRoot = backend().siteUrl + "/";
    const QUrl base(backend().url);

    // A permitted redirect_to is kept, others fall back to the reset page.
    struct Asked {
        QString redirect;
        // The Location without its fragment, compared in full.
        QString expected;
    };
    const Asked asked[] = {
        {backend().siteUrl + "/welcome/?x=1", backend().siteUrl + "/welcome/?x=1"},
        {"http://evil.example/reset-password/", resetPage()},
        {QStringLiteral("http://%1:%2.evil.example/").arg(base.host()).arg(base.port()),
         resetPage()},
        {QStringLiteral("http://user@%1:%2/site/").arg(base.host()).arg(base.port()), resetPage()},
        // The backend's own origin outside the site: a public object would read the session.
        {backend().url + "/storage/v1/object/public/associations/page.html", resetPage()},
        {backend().url + "/site/../storage/v1/object/public/associations/page.html", resetPage()},
        {backend().url + "/_mail", resetPage()},
        {"javascript:alert(1)", resetPage()},
    };
    // Each case requests its own link and opens it straight away, so latestMailLink returns the
    // one made for this redirect.
    for (const Asked &a : asked) {
        SCOPED_TRACE(a.redirect.toStdString());
        // A refused redirect_to is no error for the caller: the request is answered with 200 as
        // usual and only the landing page differs.
        ASSERT_EQ(recover(user.email, a.redirect).status, 200);
        const QString link = latestMailLink(user.email);
        const HttpResult opened = http("GET", backendTarget(link));
        ASSERT_EQ(opened.status, 303);
        EXPECT_EQ(withoutFragment(opened.header("location")), a.expected);
    }

    // A link whose redirect_to was changed after it was mailed lands on the site instead.
    ASSERT_EQ(recover(user.email).status, 200);
    QUrl link(latestMailLink(user.email));
    QUrlQuery q(link);
    // The old value has to go first, because addQueryItem appends and would leave two redirect_to
    // items in the link.
    q.removeAllQueryItems("redirect_to");
    // QUrlQuery expects values that are already percent-encoded, so the address is escaped here
    // and travels as a single parameter.
    q.addQueryItem("redirect_to",
                   QString::fromLatin1(QUrl::toPercentEncoding("https://evil.example/steal")));
    link.setQuery(q);
    const HttpResult tampered = http("GET", backendTarget(link.toString(QUrl::FullyEncoded)));
    ASSERT_EQ(tampered.status, 303);
    // Only the site prefix is required here, not a particular page.
    EXPECT_TRUE(tampered.header("location").startsWith(siteRoot.toUtf8()))
        << tampered.header("location").data();
    // Error redirects are held to the same rule.
    const HttpResult bogus = http("GET", "/auth/v1/verify?type=recovery&token=nope&redirect_to=" +
                                             QUrl::toPercentEncoding("http://evil.example/"));
    ASSERT_EQ(bogus.status, 303);
    EXPECT_TRUE(bogus.header("location").startsWith(siteRoot.toUtf8()));
    // A token that never existed reports the same code as one that has run out, as LinksExpire
    // shows.
    EXPECT_EQ(fragmentOf(bogus.header("location")).queryItemValue("error_code"), "otp_expired");
}

// Gives one user two tokens of different kinds and ages only the recovery one. The magic link then
// has to work still, which shows that expiry belongs to the single token and not to the user.
TEST(AuthRecovery, LinksExpire) {
    const TestUser user = createUser();
    ASSERT_EQ(recover(user.email).status, 200);
    const QString link = latestMailLink(user.email);
    // The admin call returns the token hash in its reply, so the second token can be exchanged
    // below without a mail.
    const HttpResult gen =
        service("POST", "/auth/v1/admin/generate_link",
                toJson(QJsonObject{{"type", "magiclink"}, {"email", user.email}}));
    ASSERT_EQ(gen.status, 200) << gen.body.toStdString();
    // Set-up: the recovery link's hour has passed; the magic link is still fresh.
    const SqlResult aged = adminSql("update auth.one_time_tokens set expires_at = now() - "
                                    "interval '1 second' where user_id = $1::uuid and "
                                    "token_type = 'recovery'",
                                    {user.id.toUtf8()});
    // If the ageing failed, the link would still be live and the next check would fail for a
    // misleading reason.
    ASSERT_TRUE(aged.ok) << aged.error.toStdString();
    const HttpResult opened = http("GET", backendTarget(link));
    // An expired link opened by GET reports its error in the redirect's fragment, while the POST
    // below answers with JSON directly.
    EXPECT_EQ(fragmentOf(opened.header("location")).queryItemValue("error_code"), "otp_expired");
    const HttpResult magic =
        api("POST", "/auth/v1/verify",
            toJson(QJsonObject{{"type", "magiclink"},
                               {"token_hash", gen.object().value("hashed_token").toString()}}));
    EXPECT_EQ(magic.status, 200) << magic.body.toStdString();
    EXPECT_EQ(magic.object().value("user").toObject().value("id").toString(), user.id);
}

// Separates two refusals: 403 when a valid token has the wrong role, and 401 when the request
// carries the key but no bearer token.
TEST(AuthAdmin, NeedsTheServiceRole) {
    const TestUser user = createUser();
    // The body would be acceptable from the service role, so the refusals below can only come from
    // who is asking.
    const QByteArray body =
        toJson(QJsonObject{{"email", uniqueEmail()}, {"password", "long-enough"}});
    EXPECT_EQ(api("POST", "/auth/v1/admin/users", body, user.accessToken).status, 403);
    EXPECT_EQ(api("POST", "/auth/v1/admin/users", body, backend().anonKey).status, 403);
    EXPECT_EQ(api("POST", "/auth/v1/admin/users", body).status, 401);
    // Users may not even delete their own account through the admin path.
    EXPECT_EQ(api("DELETE", "/auth/v1/admin/users/" + user.id, {}, user.accessToken).status, 403);
}

// One account is taken through its whole life, so the order counts: the later calls use the id
// from the creation, and the session opened before the deletion is needed after it.
TEST(AuthAdmin, CreatesReadsUpdatesAndDeletesUsers) {
    const QString email = uniqueEmail("admin");
    // With email_confirm set the account can sign in without a mailed link, which the signIn
    // further down relies on.
    const HttpResult created =
        service("POST", "/auth/v1/admin/users",
                toJson(QJsonObject{{"email", email},
                                   {"password", "long-enough"},
                                   {"email_confirm", true},
                                   {"user_metadata", QJsonObject{{"a", 1}}},
                                   {"app_metadata", QJsonObject{{"staff", true}}}}));
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    const QString id = created.object().value("id").toString();
    EXPECT_TRUE(created.object().value("app_metadata").toObject().value("staff").toBool());
    EXPECT_EQ(service("POST", "/auth/v1/admin/users",
                      toJson(QJsonObject{{"email", email}, {"password", "long-enough"}}))
                  .object()
                  .value("error_code")
                  .toString(),
              "email_exists");
    // "short" has five characters. The admin path applies the password rule too, and gives the
    // same error body as sign-up.
    EXPECT_EQ(service("POST", "/auth/v1/admin/users",
                      toJson(QJsonObject{{"email", uniqueEmail()}, {"password", "short"}}))
                  .object(),
              authFixture("weak_password"));

    EXPECT_EQ(service("GET", "/auth/v1/admin/users/" + id).object().value("email").toString(),
              email);
    const HttpResult updated =
        service("PUT", "/auth/v1/admin/users/" + id,
                toJson(QJsonObject{{"password", "changed-by-admin"},
                                   {"user_metadata", QJsonObject{{"b", 2}}}}));
    ASSERT_EQ(updated.status, 200) << updated.body.toStdString();
    // The update sent only "b", and "a" from the creation is still there, so metadata is merged
    // and not replaced. The extra parentheses keep the preprocessor from splitting the macro's
    // argument at the commas inside the braces.
    EXPECT_EQ(updated.object().value("user_metadata").toObject(),
              (QJsonObject{{"a", 1}, {"b", 2}}));
    const TestUser signedIn = signIn(email, "changed-by-admin");
    EXPECT_EQ(signedIn.id, id);

    EXPECT_EQ(service("DELETE", "/auth/v1/admin/users/" + id).status, 200);
    EXPECT_EQ(service("GET", "/auth/v1/admin/users/" + id).status, 404);
    // Deleting twice is reported as 404, not as a repeated success.
    EXPECT_EQ(service("DELETE", "/auth/v1/admin/users/" + id).status, 404);
    // An id that is not a UUID is answered like a missing user, so it must not surface as a
    // database error.
    EXPECT_EQ(service("GET", "/auth/v1/admin/users/not-a-uuid").status, 404);
    // A deleted user's session is over.
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, signedIn.accessToken).status, 403);
}

// An invited person has no password at first. Opening the link confirms the address and gives a
// session, and that session sets the first password.
TEST(AuthAdmin, InvitationLinkConfirmsAndOpensASession) {
    const QString email = uniqueEmail("invited");
    const HttpResult invited = service(
        "POST", "/auth/v1/invite",
        toJson(QJsonObject{{"email", email}, {"data", QJsonObject{{"first_name", "Mae"}}}}));
    ASSERT_EQ(invited.status, 200) << invited.body.toStdString();
    EXPECT_FALSE(invited.object().value("invited_at").toString().isEmpty());
    const QString link = latestMailLink(email);
    ASSERT_FALSE(link.isEmpty());
    EXPECT_EQ(QUrlQuery(QUrl(link)).queryItemValue("type"), "invite");

    const HttpResult opened = http("GET", backendTarget(link));
    ASSERT_EQ(opened.status, 303);
    const QUrlQuery fragment = fragmentOf(opened.header("location"));
    EXPECT_EQ(fragment.queryItemValue("type"), "invite");
    const QByteArray access = fragment.queryItemValue("access_token").toUtf8();
    // Also covers an empty token: without one this call would get 401 and the ASSERT below would
    // stop the test.
    const HttpResult me = api("GET", "/auth/v1/user", {}, access);
    ASSERT_EQ(me.status, 200);
    EXPECT_FALSE(me.object().value("email_confirmed_at").toString().isEmpty());
    // The "data" of the invitation has become the user's metadata.
    EXPECT_EQ(me.object().value("user_metadata").toObject().value("first_name").toString(), "Mae");
    ASSERT_EQ(
        api("PUT", "/auth/v1/user", toJson(QJsonObject{{"password", "invited-password"}}), access)
            .status,
        200);
    EXPECT_EQ(signIn(email, "invited-password").email, email);

    // A confirmed address cannot be invited again.
    EXPECT_EQ(service("POST", "/auth/v1/invite", toJson(QJsonObject{{"email", email}}))
                  .object()
                  .value("error_code")
                  .toString(),
              "email_exists");
}

// Exchanges the hash through POST instead of opening the action link. The same body is sent twice,
// so the second refusal can only be due to the first use.
TEST(AuthAdmin, GeneratedInviteLinkIsExchangedOnceByPostVerify) {
    const QString email = uniqueEmail("staff");
    const HttpResult gen = service("POST", "/auth/v1/admin/generate_link",
                                   toJson(QJsonObject{{"type", "invite"}, {"email", email}}));
    ASSERT_EQ(gen.status, 200) << gen.body.toStdString();
    const QString hash = gen.object().value("hashed_token").toString();
    EXPECT_TRUE(gen.object().value("action_link").toString().startsWith(backend().url));
    EXPECT_EQ(gen.object().value("verification_type").toString(), "invite");
    // generate_link mails nothing.
    EXPECT_TRUE(latestMailLink(email).isEmpty());

    const QByteArray body = toJson(QJsonObject{{"type", "invite"}, {"token_hash", hash}});
    const HttpResult first = api("POST", "/auth/v1/verify", body);
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    EXPECT_EQ(first.object().value("user").toObject().value("email").toString(), email);
    EXPECT_EQ(api("POST", "/auth/v1/verify", body).object(), authFixture("otp_expired"));
    // A token of one kind is not accepted as another.
    const HttpResult rec = service("POST", "/auth/v1/admin/generate_link",
                                   toJson(QJsonObject{{"type", "recovery"}, {"email", email}}));
    // The recovery hash is fresh and unused, so what is wrong with it is the type it is presented
    // under.
    EXPECT_EQ(api("POST", "/auth/v1/verify",
                  toJson(QJsonObject{{"type", "invite"},
                                     {"token_hash", rec.object().value("hashed_token")}}))
                  .status,
              403);
}

// Recovery answers alike for every address, and each client gets a limited number of requests,
// unknown addresses counted like known ones.
TEST(AuthRecovery, RequestsArePerClientLimitedAndAlikeForUnknownAddresses) {
    const TestUser user = createUser();
    // A loopback address of its own keeps these requests out of the count of the client address
    // that the other helpers use.
    const QString client = uniqueLoopback();
    const QString nobody = uniqueEmail("nobody");
    HttpResult known, unknown;
    int answered = 0;
    // The two addresses alternate, even turns for the unknown one and odd turns for the known one.
    // Thirty answers are therefore fifteen of each, and the request with i = 30, to the unknown
    // address, is the first refused. The bound of 40 ends the loop if no limit applies.
    for (int i = 0; i < 40; ++i) {
        const HttpResult r =
            postFrom(client, "/auth/v1/recover", {{"email", i % 2 ? user.email : nobody}});
        if (r.status != 200) {
            EXPECT_EQ(r.status, 429);
            EXPECT_EQ(r.object(), authFixture("over_request_rate_limit"));
            break;
        }
        (i % 2 ? known : unknown) = r;
        ++answered;
    }
    EXPECT_EQ(answered, 30);
    // Compared byte for byte, so a difference in wording or spacing would show as well.
    EXPECT_EQ(known.body, unknown.body);
    EXPECT_EQ(known.header("content-type"), unknown.header("content-type"));
    EXPECT_TRUE(latestMailLink(nobody).isEmpty());
    EXPECT_FALSE(latestMailLink(user.email).isEmpty());
    // Both kinds are refused now, and other clients are not affected.
    EXPECT_EQ(postFrom(client, "/auth/v1/recover", {{"email", user.email}}).status, 429);
    // recover does not go through postFrom, so this request comes from a different client address
    // and has its own allowance.
    EXPECT_EQ(recover(user.email).status, 200);
}

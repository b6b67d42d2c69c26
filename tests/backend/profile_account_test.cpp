// The member's own account on the server: a password change shows the current password and ends
// the other sessions; a new address needs it too, is limited in its mails, is told to the old
// address and ends the sessions once confirmed, and reaches the membership row; the avatar bucket's
// rights and the addresses `avatar_url` may hold, and the deletion of one's own account next to
// the administrators' deletion of a member.
#include "lifecycle_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"
#include "support/test_users.h"

#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kelmar::test;
using namespace kelmar::test::lifecycle;

namespace {

// The query must use exactly one parameter, `$1`, and select a single count.
int count(const QByteArray &sql, const QString &arg) {
    return adminSql(sql, {arg.toUtf8()}).value().toInt();
}

HttpResult putUser(const QJsonObject &body, const QByteArray &token) {
    return api("PUT", "/auth/v1/user", toJson(body), token);
}

HttpResult refresh(const QByteArray &refreshToken) {
    return api("POST", "/auth/v1/token?grant_type=refresh_token",
               toJson(QJsonObject{{"refresh_token", QString::fromUtf8(refreshToken)}}));
}

// `key` is the path inside the bucket. The keys used here mostly begin with "avatars/" themselves,
// so the address then holds that word twice, once as the bucket and once as the folder. The body
// is the same few bytes in every call, so only the declared type varies.
HttpResult uploadAvatar(const QByteArray &token, const QString &key,
                        const QByteArray &type = "image/jpeg", const QByteArray &upsert = "false") {
    return api("POST", "/storage/v1/object/avatars/" + key, "jpeg-bytes", token,
               {{"Content-Type", type}, {"x-upsert", upsert}});
}

QString publicAvatarUrl(const QString &key) {
    return backend().url + "/storage/v1/object/public/avatars/" + key;
}

// Returns how many rows the update changed: the Prefer header asks the server to send the changed
// rows back, and the array's size is their number. The status is not looked at, so callers see a
// refused write only as 0.
int setAvatarUrl(const QString &userId, const QJsonValue &url, const QByteArray &token) {
    return api("PATCH", "/rest/v1/users?id=eq." + userId, toJson(QJsonObject{{"avatar_url", url}}),
               token, {{"Prefer", "return=representation"}})
        .array()
        .size();
}

} // namespace

// Password -----------------------------------------------------------------------------------

TEST(ProfilePassword, APasswordSessionShowsTheCurrentPasswordAndTheOtherSessionsEnd) {
    // Two separate sessions of one user: `user` makes the change, and `second` is the one that has
    // to end.
    const TestUser user = createUser();
    const TestUser second = signIn(user.email, user.password);
    ASSERT_FALSE(second.refreshToken.isEmpty());

    struct Refused {
        const char *why;
        QJsonObject body;
    };
    // A missing, a wrong and a non-text current password all end in the same 422 and error code;
    // the number is treated as a mismatch rather than as a malformed request.
    const QList<Refused> refused{
        {"no current password", {{"password", "Fresh-pass-123"}}},
        {"a wrong one", {{"password", "Fresh-pass-123"}, {"current_password", "not-it-at-all"}}},
        {"not a text", {{"password", "Fresh-pass-123"}, {"current_password", 12345678}}},
    };
    for (const Refused &c : refused) {
        SCOPED_TRACE(c.why);
        const HttpResult r = putUser(c.body, user.accessToken);
        EXPECT_EQ(r.status, 422) << r.body.toStdString();
        EXPECT_EQ(r.object().value("error_code").toString(), "current_password_mismatch");
    }
    // Nothing changed: the old password still signs in, the second session still refreshes.
    EXPECT_EQ(signIn(user.email, user.password).id, user.id);
    const HttpResult stillThere = refresh(second.refreshToken);
    ASSERT_EQ(stillThere.status, 200);
    // The refresh hands out a new refresh token, and the later check has to use that one. With the
    // token already spent, a 400 could come from its reuse instead of from the ended session.
    const QByteArray secondRefresh = stillThere.object().value("refresh_token").toString().toUtf8();

    const HttpResult changed = putUser(
        {{"password", "Fresh-pass-123"}, {"current_password", user.password}}, user.accessToken);
    ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
    EXPECT_EQ(refresh(secondRefresh).status, 400) << "the other session is signed out";
    // The access token is refused at once, before it would expire, so the server looks up the
    // session and does not rely on the token alone.
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, second.accessToken).status, 403);
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, user.accessToken).status, 200)
        << "the changing session stays";
    // This refresh token has not been used before, so the check shows that the changing session
    // can also be renewed, not just that its current access token still works.
    EXPECT_EQ(refresh(user.refreshToken).status, 200);
    const HttpResult old =
        api("POST", "/auth/v1/token?grant_type=password",
            toJson(QJsonObject{{"email", user.email}, {"password", user.password}}));
    EXPECT_EQ(old.status, 400);
    EXPECT_EQ(signIn(user.email, "Fresh-pass-123").id, user.id);
}

// Someone who follows a reset link cannot know the old password, so a session that began with the
// link may set a new one without it. That right has to belong to the session: the test refreshes
// first and changes the password with the second access token.
TEST(ProfilePassword, AResetLinksSessionSetsOneWithoutTheCurrentEvenAfterARefresh) {
    const TestUser user = createUser();
    ASSERT_EQ(api("POST", "/auth/v1/recover", toJson(QJsonObject{{"email", user.email}})).status,
              200);
    const QString link = latestMailLink(user.email);
    ASSERT_FALSE(link.isEmpty());
    const HttpResult opened = http("GET", backendTarget(link));
    ASSERT_EQ(opened.status, 303);
    // The link answers with a redirect that carries the session in the fragment of its location.
    // The fragment is taken still encoded, so that it is split at "&" and "=" before any value is
    // decoded; decoding first could cut a token that contains such a character.
    const QUrlQuery fragment(
        QUrl::fromEncoded(opened.header("location")).fragment(QUrl::FullyEncoded));
    const HttpResult refreshed =
        refresh(fragment.queryItemValue("refresh_token", QUrl::FullyDecoded).toUtf8());
    ASSERT_EQ(refreshed.status, 200) << refreshed.body.toStdString();
    const QByteArray access = refreshed.object().value("access_token").toString().toUtf8();

    // The same body without `current_password` is a 422 for a session that began with a password.
    const HttpResult set = putUser({{"password", "Reset-pass-123"}}, access);
    ASSERT_EQ(set.status, 200) << set.body.toStdString();
    EXPECT_EQ(signIn(user.email, "Reset-pass-123").id, user.id);
    // `user.accessToken` dates from the creation of the account, so a reset ends the sessions of
    // whoever was signed in before it.
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, user.accessToken).status, 403)
        << "the session from before the reset is signed out";
}

// The login's address and the membership row are two copies. The row keeps the old address while
// the change is pending and follows once the link is opened. Both comparisons use `toLower()`
// because the row holds the address in lower case.
TEST(ProfileAddress, ANewAddressWaitsForItsLinkThenReachesTheMembershipRow) {
    const TestTenant t = createTenant();
    const TestUser user = signIn(t.member.email, t.member.password);
    const QString fresh = uniqueEmail("moved");
    ASSERT_EQ(putUser({{"email", fresh}, {"current_password", t.member.password}}, user.accessToken)
                  .status,
              200);
    EXPECT_EQ(
        adminSql("select email from public.users where id = $1", {t.member.id.toUtf8()}).value(),
        t.member.email.toLower())
        << "pending until the link is opened";
    const QString link = latestMailLink(fresh);
    ASSERT_FALSE(link.isEmpty());
    // Opened without a token: holding the link is enough to confirm.
    ASSERT_EQ(http("GET", backendTarget(link)).status, 303);
    EXPECT_EQ(
        adminSql("select email from public.users where id = $1", {t.member.id.toUtf8()}).value(),
        fresh.toLower());
}

// Follows one address change through its stages: refused without the password, pending after the
// request, and complete once the link is opened. The checks for mails and sessions sit between the
// stages, so their order matters.
TEST(ProfileAddress, APasswordSessionShowsTheCurrentPasswordTheOldAddressHearsAndSessionsEnd) {
    const TestUser user = createUser();
    const TestUser second = signIn(user.email, user.password);
    const QString fresh = uniqueEmail("taken-over");
    struct Refused {
        const char *why;
        QJsonObject body;
    };
    const QList<Refused> refused{
        {"no current password", {{"email", fresh}}},
        {"a wrong one", {{"email", fresh}, {"current_password", "not-it-at-all"}}},
        {"not a text", {{"email", fresh}, {"current_password", 12345678}}},
    };
    for (const Refused &c : refused) {
        SCOPED_TRACE(c.why);
        const HttpResult r = putUser(c.body, user.accessToken);
        EXPECT_EQ(r.status, 422) << r.body.toStdString();
        EXPECT_EQ(r.object().value("error_code").toString(), "current_password_mismatch");
    }
    // Taken after all three refusals, and together with the empty `email_change` below it shows
    // that a refusal neither mails the new address nor leaves a change pending.
    EXPECT_EQ(mailsTo(fresh), 0) << "no confirmation went out";
    EXPECT_EQ(adminSql("select coalesce(email_change, '') from auth.users where id = $1",
                       {user.id.toUtf8()})
                  .value(),
              "");
    // The same address needs nothing: it changes nothing.
    EXPECT_EQ(putUser({{"email", user.email}}, user.accessToken).status, 200);

    // The same session and address as in the refusals; only the right current password is new.
    const HttpResult asked =
        putUser({{"email", fresh}, {"current_password", user.password}}, user.accessToken);
    ASSERT_EQ(asked.status, 200) << asked.body.toStdString();
    // Only mails with this subject count, and there must be exactly one, sent to the new address.
    EXPECT_EQ(mailsTo(fresh, "Confirm Email Change"), 1);
    // A request alone must not sign anyone out, since the new address may never be confirmed.
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, second.accessToken).status, 200)
        << "nothing ends before the confirmation";

    const QString link = latestMailLink(fresh);
    ASSERT_FALSE(link.isEmpty());
    const HttpResult opened = http("GET", backendTarget(link));
    ASSERT_EQ(opened.status, 303);
    // Counted after the link is opened; the notice goes to the address that is being replaced, so
    // its owner learns of a change they did not make.
    EXPECT_EQ(mailsTo(user.email, "Email Address Changed"), 1) << "the old address is told";
    // Even the session that asked for the change ends here, unlike after a password change, where
    // the asking session stays.
    for (const QByteArray &token : {user.accessToken, second.accessToken})
        EXPECT_EQ(api("GET", "/auth/v1/user", {}, token).status, 403) << "signed out";
    // This refresh token is used here for the first time, so the 400 comes from the ended session
    // and not from reuse.
    EXPECT_EQ(refresh(second.refreshToken).status, 400);
    // Opening the link starts a session of its own, handed over in the redirect's fragment as with
    // a reset link. It is the one that survives the confirmation.
    const QUrlQuery fragment(
        QUrl::fromEncoded(opened.header("location")).fragment(QUrl::FullyEncoded));
    const QByteArray linkSession =
        fragment.queryItemValue("access_token", QUrl::FullyDecoded).toUtf8();
    EXPECT_EQ(api("GET", "/auth/v1/user", {}, linkSession).status, 200)
        << "the confirming session stays";
    // The password is untouched by the change, and the new address leads to the same account.
    EXPECT_EQ(signIn(fresh, user.password).id, user.id);
}

TEST(ProfileAddress, AddressChangeMailsCountAgainstTheUsersLimit) {
    const TestUser user = createUser();
    // Made before the flood but used only after it, to show that the first user's spent allowance
    // does not touch another user.
    const TestUser other = createUser();
    int sent = 0;
    int refused = 0;
    QStringList addresses;
    // Each request names a new address and carries the right password, so neither a limit per
    // recipient nor a password mismatch can explain a refusal. What remains is the limit of the
    // user who asks.
    for (int i = 0; i < 12; ++i) {
        const QString to = uniqueEmail("flood");
        addresses << to;
        const HttpResult r =
            putUser({{"email", to}, {"current_password", user.password}}, user.accessToken);
        if (r.status == 200) {
            ++sent;
        } else {
            EXPECT_EQ(r.status, 429) << r.body.toStdString();
            EXPECT_EQ(r.object().value("error_code").toString(), "over_email_send_rate_limit");
            ++refused;
        }
    }
    // The two bounds fit together: of 12 requests, 5 sent leaves 7 refused, and with one refill 6
    // sent leaves 6 refused.
    EXPECT_LE(sent, 6) << "a burst of 5 (one more may have refilled)";
    EXPECT_GE(refused, 6);
    int mailed = 0;
    for (const QString &to : addresses)
        mailed += mailsTo(to);
    // The sum runs over all twelve addresses, refused ones included, so it equals `sent` only if
    // each accepted change mailed once and no refused one did.
    EXPECT_EQ(mailed, sent) << "a refused change mails nobody";
    // Another user's budget is their own.
    EXPECT_EQ(putUser({{"email", uniqueEmail("own")}, {"current_password", other.password}},
                      other.accessToken)
                  .status,
              200);
}

// Avatars ------------------------------------------------------------------------------------

TEST(ProfileAvatars, EachAddsJpegsUnderTheirOwnFolderOnlyAndNoneReplacesOrRemoves) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    // The accepted key of the member, used again below for the public read, the overwrite and the
    // removal.
    const QString own = "avatars/" + a.member.id + "/1700000000000.jpg";
    struct Case {
        const char *why;
        QByteArray token;
        QString key;
        QByteArray type;
        int status;
    };
    // An accepted key is "avatars/", the uploader's own id and a .jpg name directly below it;
    // staff have "super_admin/" in front of their id. Most of the refused rows break one of these
    // rules while the rest stays right, so each rule is tried by itself.
    const QList<Case> cases{
        {"a member, own folder", a.member.token, own, "image/jpeg", 200},
        {"an administrator, own folder", a.admin.token, "avatars/" + a.admin.id + "/1.jpg",
         "image/jpeg", 200},
        {"another member's folder", a.treasurer.token, "avatars/" + a.member.id + "/2.jpg",
         "image/jpeg", 403},
        {"another association's member", b.member.token, "avatars/" + a.member.id + "/3.jpg",
         "image/jpeg", 403},
        {"not a JPEG", a.member.token, "avatars/" + a.member.id + "/4.jpg", "image/png", 415},
        {"not a .jpg name", a.member.token, "avatars/" + a.member.id + "/5.png", "image/jpeg", 403},
        {"outside the avatars folder", a.member.token, a.member.id + "/6.jpg", "image/jpeg", 403},
        {"a nested folder", a.member.token, "avatars/" + a.member.id + "/x/7.jpg", "image/jpeg",
         403},
        {"a member in the staff folder", a.member.token,
         "avatars/super_admin/" + a.member.id + "/8.jpg", "image/jpeg", 403},
        {"staff, own staff folder", staff.token, "avatars/super_admin/" + staff.id + "/9.jpg",
         "image/jpeg", 200},
        {"staff, another's staff folder", staff.token,
         "avatars/super_admin/" + a.member.id + "/10.jpg", "image/jpeg", 403},
        {"anonymous", {}, "avatars/" + a.member.id + "/11.jpg", "image/jpeg", 403},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const HttpResult r = uploadAvatar(c.token, c.key, c.type);
        // Only accepted against refused is compared, not the exact number: a row marked 403 also
        // passes with another status of 400 or more, as long as it is not 200.
        EXPECT_EQ(r.status == 200, c.status == 200) << r.status << " " << r.body.toStdString();
        if (c.status != 200) {
            EXPECT_GE(r.status, 400);
        }
    }
    // Seven of the uploads above aim at this member's folder, counting the nested one, and only
    // the first is accepted. A count of 1 shows that the refused ones left no object row behind.
    EXPECT_EQ(count("select count(*) from storage.objects where bucket_id = 'avatars' and "
                    "name like 'avatars/' || $1 || '/%'",
                    a.member.id),
              1);
    // Readable by its address without signing in.
    EXPECT_EQ(http("GET", "/storage/v1/object/public/avatars/" + own).status, 200);
    // No overwrite and no removal, not even by the owner.
    EXPECT_GE(uploadAvatar(a.member.token, own, "image/jpeg", "true").status, 400);
    // The answer to the removal is not looked at; the public read after it decides whether the
    // file is still there.
    api("DELETE", "/storage/v1/object/avatars", toJson(QJsonObject{{"prefixes", QJsonArray{own}}}),
        a.member.token);
    EXPECT_EQ(http("GET", "/storage/v1/object/public/avatars/" + own).status, 200);
}

TEST(ProfileAvatars, AvatarUrlNamesOnlyTheWritersOwnUploadedAvatar) {
    const TestTenant a = createTenant();
    const QString mine = "avatars/" + a.member.id + "/1700000000001.jpg";
    const QString theirs = "avatars/" + a.treasurer.id + "/1700000000002.jpg";
    // Both files really exist before the table runs, so the other member's avatar is refused for
    // its owner and not for being absent.
    ASSERT_EQ(uploadAvatar(a.member.token, mine).status, 200);
    ASSERT_EQ(uploadAvatar(a.treasurer.token, theirs).status, 200);
    // The same port and path under the other name of the loopback host, which must be accepted
    // like the original.
    const QString localhost = publicAvatarUrl(mine).replace("://127.0.0.1:", "://localhost:");
    struct Case {
        const char *why;
        // A JSON value rather than a string, so that the last row can send null, which clears the
        // avatar.
        QJsonValue url;
        int rows;
    };
    // `rows` is 1 where the write goes through and 0 where it is refused. The address has to match
    // as a whole: the right path on an outside host fails, and so does the member's own avatar
    // with "?x=1" behind it.
    const QList<Case> cases{
        {"an outside address", "https://tracker.example.com/a.jpg", 0},
        {"an outside host with the same path",
         "https://tracker.example.com/storage/v1/object/public/avatars/" + mine, 0},
        {"another member's avatar", publicAvatarUrl(theirs), 0},
        {"an object that was never uploaded",
         publicAvatarUrl("avatars/" + a.member.id + "/404.jpg"), 0},
        {"a query string after it", publicAvatarUrl(mine) + "?x=1", 0},
        {"the own upload", publicAvatarUrl(mine), 1},
        {"the own upload by the other loopback name", localhost, 1},
        {"none", QJsonValue(), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(setAvatarUrl(a.member.id, c.url, a.member.token), c.rows);
    }
    // An administrator cannot set it on a member's row either.
    EXPECT_EQ(setAvatarUrl(a.member.id, publicAvatarUrl(mine), a.admin.token), 0);
}

// Deleting an account --------------------------------------------------------------------------

TEST(ProfileAccountDeletion, RefusalsDeleteNothing) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    struct Case {
        const char *why;
        QByteArray token;
        QJsonObject body;
        int status;
        // The account that must still exist after the refusal. It is the one the request aimed at,
        // which is not always the caller: for the member naming the treasurer it is the treasurer.
        QString survivor;
    };
    // 401 means no caller, 403 a caller without the right, 409 the last active administrator and
    // 400 an id that is not a UUID. A body without `userId` means the caller's own account, so the
    // administrator is stopped in both forms.
    const QList<Case> cases{
        {"anonymous", {}, {{"userId", a.member.id}}, 401, a.member.id},
        {"a member naming another member",
         a.member.token,
         {{"userId", a.treasurer.id}},
         403,
         a.treasurer.id},
        {"another association's administrator",
         b.admin.token,
         {{"userId", a.member.id}},
         403,
         a.member.id},
        {"staff, their own", staff.token, {}, 403, staff.id},
        {"staff naming a member", staff.token, {{"userId", a.member.id}}, 403, a.member.id},
        {"the last active administrator, by id",
         a.admin.token,
         {{"userId", a.admin.id}},
         409,
         a.admin.id},
        {"the last active administrator, without id", a.admin.token, {}, 409, a.admin.id},
        {"a malformed id", a.member.token, {{"userId", "not-a-uuid"}}, 400, a.member.id},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const HttpResult r = callFunction("delete-user-account", c.body, c.token);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        EXPECT_FALSE(r.object().value("error").toString().isEmpty());
        EXPECT_EQ(count("select count(*) from auth.users where id = $1", c.survivor), 1);
    }
    // The same refusal as in the table, repeated to pin its wording, which tells the administrator
    // what to do first.
    const HttpResult last = callFunction("delete-user-account", {}, a.admin.token);
    EXPECT_EQ(last.object().value("error").toString(),
              "Appoint another administrator before deleting this account.");
    // With a second active administrator the first may go.
    const TestMember second = addMember(a.associationId, "assoc_admin");
    // The very call that was a 409 above now succeeds; only the second administrator has changed.
    EXPECT_EQ(callFunction("delete-user-account", {}, a.admin.token).status, 200);
    // Exactly one active administrator remains, the one just added.
    EXPECT_EQ(count("select count(*) from public.users where association_id = $1 and "
                    "role_slug = 'assoc_admin' and is_active",
                    a.associationId),
              1);
    // An inactive administrator does not count as the one who stays.
    const TestMember inactive = addMember(a.associationId, "assoc_admin", false);
    // The association now has two administrator rows but only one active, so `second` counts as
    // the last and is refused.
    EXPECT_EQ(callFunction("delete-user-account", {}, second.token).status, 409);
    EXPECT_EQ(count("select count(*) from auth.users where id = $1", inactive.id), 1);
}

// Rows are planted in each place that holds the leaver's id or address, next to a neighbour's rows
// of the same kind. After the deletion the leaver's are gone and the neighbour's remain, so a
// deletion that reached too far would show as well as one that missed a table.
TEST(ProfileAccountDeletion, OwnDeletionTakesTheAccountAndWhatIsKeyedToIt) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    struct Case {
        const char *why;
        bool sendId;
    };
    // Both rounds share the two associations but make a new leaver and neighbour. The activity
    // entries outlive their users, so the first round finds 1 and the second 2; the expected count
    // below depends on this order of the cases.
    for (const Case &c : {Case{"with the caller's id", true}, Case{"without an id", false}}) {
        SCOPED_TRACE(c.why);
        const TestMember leaver = addMember(a.associationId);
        const TestMember neighbour = addMember(a.associationId);
        const QByteArray email = leaver.email.toUtf8();
        // One request at the leaver's own association and one at a foreign one, both with the
        // address in upper case: the deletion has to ignore case and reach beyond the own
        // association.
        for (const QString &association : {a.associationId, b.associationId})
            ASSERT_TRUE(adminSql("insert into public.association_join_requests (association_id, "
                                 "  first_name, last_name, email) values ($1, 'L', 'M', upper($2))",
                                 {association.toUtf8(), email})
                            .ok);
        ASSERT_TRUE(
            adminSql("insert into public.email_logs (to_email, subject) values ($1, 'Hi')", {email})
                .ok);
        // The same subject for the neighbour, so only the address tells the two log rows apart.
        ASSERT_TRUE(adminSql("insert into public.email_logs (to_email, subject) values ($1, 'Hi')",
                             {neighbour.email.toUtf8()})
                        .ok);
        // The entry holds the name in its text and the user only as a reference, so the text can
        // stay once `user_id` is set to null.
        ASSERT_TRUE(adminSql("insert into public.activity_logs (association_id, user_id, "
                             "  user_name, action, entity_type, description, icon_type) values "
                             "  ($1, $2, 'Leo M', 'leave', 'member', "
                             "  'Leo M left the association', 'member_leave')",
                             {a.associationId.toUtf8(), leaver.id.toUtf8()})
                        .ok);
        const QString avatar = "avatars/" + leaver.id + "/1700000000003.jpg";
        ASSERT_EQ(uploadAvatar(leaver.token, avatar).status, 200);
        const QString neighbourAvatar = "avatars/" + neighbour.id + "/1700000000004.jpg";
        ASSERT_EQ(uploadAvatar(neighbour.token, neighbourAvatar).status, 200);

        const QJsonObject body = c.sendId ? QJsonObject{{"userId", leaver.id}} : QJsonObject{};
        const HttpResult r = callFunction("delete-user-account", body, leaver.token);
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        // The whole object is compared, so any extra field in the answer fails the test.
        EXPECT_EQ(r.object(), (QJsonObject{{"ok", true}}));

        // Gone: the login, the row, the join requests everywhere, the mail log, the avatars.
        EXPECT_EQ(count("select count(*) from auth.users where id = $1", leaver.id), 0);
        EXPECT_EQ(count("select count(*) from public.users where id = $1", leaver.id), 0);
        EXPECT_EQ(count("select count(*) from public.association_join_requests where "
                        "lower(email) = lower($1)",
                        leaver.email),
                  0);
        EXPECT_EQ(count("select count(*) from public.email_logs where lower(to_email) = "
                        "lower($1)",
                        leaver.email),
                  0);
        // The object row and the public address are checked separately: the row must be gone from
        // the table, and the file must no longer be served.
        EXPECT_EQ(count("select count(*) from storage.objects where name = $1", avatar), 0);
        EXPECT_EQ(http("GET", "/storage/v1/object/public/avatars/" + avatar).status, 404);
        // Kept: the activity entry's text without the user, and everyone else's rows.
        EXPECT_EQ(count("select count(*) from public.activity_logs where description = "
                        "'Leo M left the association' and user_id is null and "
                        "association_id = $1",
                        a.associationId),
                  c.sendId ? 1 : 2);
        EXPECT_EQ(
            count("select count(*) from public.email_logs where to_email = $1", neighbour.email),
            1);
        // The neighbour's avatar lies in the same bucket under another id, so the removal has to
        // stop at the leaver's folder.
        EXPECT_EQ(http("GET", "/storage/v1/object/public/avatars/" + neighbourAvatar).status, 200);
        EXPECT_EQ(count("select count(*) from auth.users where id = $1", neighbour.id), 1);
    }
}

// An administrator deletes another member by id. The login and the avatars go as with one's own
// deletion, but join requests go only at the administrator's own association, since their rights
// end there.
TEST(ProfileAccountDeletion, TheAdministratorsPathStaysAsTheBulkDeletionUsesIt) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember target = addMember(a.associationId);
    const QByteArray email = target.email.toUtf8();
    // One request in each association under the same address: after a deletion by the
    // administrator one of the two must be left, where the member's own deletion clears both.
    for (const QString &association : {a.associationId, b.associationId})
        ASSERT_TRUE(adminSql("insert into public.association_join_requests (association_id, "
                             "  first_name, last_name, email) values ($1, 'A', 'B', $2)",
                             {association.toUtf8(), email})
                        .ok);
    const QString avatar = "avatars/" + target.id + "/1700000000005.jpg";
    ASSERT_EQ(uploadAvatar(target.token, avatar).status, 200);
    const HttpResult r =
        callFunction("delete-user-account", QJsonObject{{"userId", target.id}}, a.admin.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(count("select count(*) from auth.users where id = $1", target.id), 0);
    EXPECT_EQ(count("select count(*) from storage.objects where name = $1", avatar), 0);
    // Only the request at the administrator's association goes.
    EXPECT_EQ(count("select count(*) from public.association_join_requests where email = $1",
                    target.email),
              1);
    // The id in the body picks the account, not the token: the administrator who made the call is
    // still there.
    EXPECT_EQ(count("select count(*) from auth.users where id = $1", a.admin.id), 1);
}

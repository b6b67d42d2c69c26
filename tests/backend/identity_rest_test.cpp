// Tenant isolation of the identity tables as the client meets it: through the REST layer with
// user tokens.
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"
#include "support/test_users.h"

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// In PostgREST's convention this header asks a write to return the rows it changed. The tests need
// that because an update that matches no row also answers 200: an empty array then shows that
// nothing was touched.
const Headers kReturnRows{{"Prefer", "return=representation"}};

QByteArray body(const QJsonObject &o) {
    return toJson(o);
}

} // namespace

// Each probe runs over REST with a token from tenant a, and the state of b is checked at the end
// through adminSql. A write that went through but hid its result from the caller would still be
// caught there.
TEST(IdentityRest, AUserCannotReadOrChangeAnotherAssociationsRows) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // b must not be discoverable, so that nothing of it is readable from a.
    adminSql("update public.associations set status = 'inactive' where id = $1::uuid",
             {b.associationId.toUtf8()});

    // The administrator and the plain member make the same requests with the same expectations, so
    // an administrator's role must give no reach beyond its own association.
    for (const TestMember &m : {a.admin, a.member}) {
        // This read is the control. Without it, the empty results below could just as well come
        // from a token that can read nothing at all.
        const HttpResult own =
            api("GET", "/rest/v1/users?select=id,email&association_id=eq." + a.associationId, {},
                m.token);
        ASSERT_EQ(own.status, 200) << own.body.toStdString();
        EXPECT_EQ(own.array().size(), 4);

        // Reading foreign rows is not an error: the rows are filtered out, so the reply is 200
        // with an empty array and not 403.
        const HttpResult users = api(
            "GET", "/rest/v1/users?select=id&association_id=eq." + b.associationId, {}, m.token);
        ASSERT_EQ(users.status, 200) << users.body.toStdString();
        EXPECT_TRUE(users.array().isEmpty()) << users.body.toStdString();
        const HttpResult assoc =
            api("GET", "/rest/v1/associations?select=*&id=eq." + b.associationId, {}, m.token);
        ASSERT_EQ(assoc.status, 200);
        EXPECT_TRUE(assoc.array().isEmpty()) << assoc.body.toStdString();

        // The filter selects only rows that the caller cannot see, so the update matches none and
        // still answers 200. Both columns sent here are looked at again in the final count.
        const HttpResult patchUsers =
            api("PATCH", "/rest/v1/users?association_id=eq." + b.associationId,
                body({{"first_name", "Taken"}, {"is_active", false}}), m.token, kReturnRows);
        EXPECT_EQ(patchUsers.status, 200) << patchUsers.body.toStdString();
        EXPECT_TRUE(patchUsers.array().isEmpty());
        const HttpResult patchAssoc = api("PATCH", "/rest/v1/associations?id=eq." + b.associationId,
                                          body({{"name", "Taken"}}), m.token, kReturnRows);
        EXPECT_EQ(patchAssoc.status, 200) << patchAssoc.body.toStdString();
        EXPECT_TRUE(patchAssoc.array().isEmpty());
        // Unlike the two updates, a delete is expected to be refused outright with 403 and not to
        // succeed on zero rows.
        const HttpResult del = api("DELETE", "/rest/v1/users?id=eq." + b.member.id, {}, m.token);
        EXPECT_EQ(del.status, 403) << del.body.toStdString();
    }
    // The count takes only rows that still have the first name 'Test' and are active. If either
    // half of the PATCH, or the DELETE, had reached a row of b, the result would fall below 4.
    const SqlResult after = adminSql("select count(*) from public.users where association_id = "
                                     "$1::uuid and first_name = 'Test' and is_active",
                                     {b.associationId.toUtf8()});
    EXPECT_EQ(after.value(), "4");
    EXPECT_EQ(adminSql("select name from public.associations where id = $1::uuid",
                       {b.associationId.toUtf8()})
                  .value(),
              b.name);
}

TEST(IdentityRest, TheOwnRowTakesOnlyTheSelfColumns) {
    const TestTenant t = createTenant();
    const QString own = "/rest/v1/users?id=eq." + t.member.id;
    // A permitted change comes first. It shows that the member can write this row, so the refusals
    // that follow are about the columns and not about the row or the token.
    const HttpResult ok =
        api("PATCH", own, body({{"theme_preference", "dark"}, {"language", "fr"}}), t.member.token,
            kReturnRows);
    ASSERT_EQ(ok.status, 200) << ok.body.toStdString();
    ASSERT_EQ(ok.array().size(), 1);
    EXPECT_EQ(ok.array().at(0).toObject().value("theme_preference").toString(), "dark");

    // Each column goes in a request of its own. Sent together, one forbidden column would be
    // enough to refuse the request and would hide that another one is accepted.
    for (const QJsonObject &change :
         {QJsonObject{{"role_slug", "assoc_admin"}},
          QJsonObject{{"association_id", QJsonValue::Null}}, QJsonObject{{"is_active", false}}}) {
        const HttpResult refused = api("PATCH", own, body(change), t.member.token, kReturnRows);
        EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
        // 42501 is PostgreSQL's code for insufficient privilege. Checking it ties the 403 to a
        // missing right and not to some other cause.
        EXPECT_EQ(refused.object().value("code").toString(), "42501");
    }
    EXPECT_EQ(
        adminSql("select role_slug from public.users where id = $1::uuid", {t.member.id.toUtf8()})
            .value(),
        "member");
}

TEST(IdentityRest, StaffReadEveryTenantAndAnonymousCallersOnlyCount) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    // The filter names one user from each of two tenants, so getting both rows back is possible
    // only for a caller who reads across tenants.
    const QString both =
        "/rest/v1/users?select=id,email&id=in.(" + a.member.id + "," + b.member.id + ")";
    const HttpResult all = api("GET", both, {}, staff.token);
    ASSERT_EQ(all.status, 200) << all.body.toStdString();
    EXPECT_EQ(all.array().size(), 2);

    // No token is passed here, which makes this an anonymous call. The view gives the number of
    // members, while the rows behind that number stay closed to the same caller in the next check.
    const HttpResult counted =
        api("GET", "/rest/v1/association_member_counts?select=member_count&association_id=eq." +
                       a.associationId);
    ASSERT_EQ(counted.status, 200) << counted.body.toStdString();
    EXPECT_EQ(counted.array().at(0)["member_count"].toInt(), 4);
    // An anonymous caller gets 401 and not the empty array that a signed-in user gets for rows
    // that are out of reach.
    EXPECT_EQ(api("GET", "/rest/v1/users?select=id&association_id=eq." + a.associationId).status,
              401);
    EXPECT_EQ(api("GET", "/rest/v1/super_admins?select=id").status, 401);
}

TEST(IdentityRest, UsersEmbedTheirAssociation) {
    const TestTenant t = createTenant();
    // The second form names the foreign key after the exclamation mark, which is how PostgREST is
    // told which relationship to follow. Both forms must give the same embedded association.
    for (const QString &select :
         {QStringLiteral("id,associations(currency,name)"),
          QStringLiteral("id,associations!users_association_id_fkey(currency,name)")}) {
        const HttpResult r =
            api("GET", "/rest/v1/users?select=" + select + "&id=eq." + t.treasurer.id, {},
                t.treasurer.token);
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        ASSERT_EQ(r.array().size(), 1);
        // A user belongs to one association, so the embedded value must be an object. If it came
        // as an array, toObject() would return an empty object and the two checks below would
        // fail.
        const QJsonObject assoc = r.array().at(0).toObject().value("associations").toObject();
        EXPECT_EQ(assoc.value("currency").toString(), "USD") << r.body.toStdString();
        EXPECT_EQ(assoc.value("name").toString(), t.name);
    }
}

TEST(IdentityRest, TenantAccountsSignInWithTheirPassword) {
    const TestTenant t = createTenant();
    // The test signs in with the password and does not use the token that came with the tenant.
    // The new session must carry the same user id and be accepted by the REST layer.
    const TestUser session = signIn(t.secretary.email, t.secretary.password);
    ASSERT_FALSE(session.accessToken.isEmpty());
    EXPECT_EQ(session.id, t.secretary.id);
    const HttpResult r = api("GET", "/rest/v1/users?select=role_slug&id=eq." + t.secretary.id, {},
                             session.accessToken);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    ASSERT_EQ(r.array().size(), 1);
    EXPECT_EQ(r.array().at(0).toObject().value("role_slug").toString(), "secretary");
}

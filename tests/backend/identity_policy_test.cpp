// Row security and column guards of associations, users and super_admins, checked with the
// request roles and claims the REST layer sets for each request.
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Reads a count as the given user. toInt turns text that is not a number into 0, so without the
// check on r.ok a refused query could pass for "no rows visible", which many cases here expect.
int count(const QString &userId, const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = sqlAs(userId, sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value().toInt();
}

// Rows changed by an update, or -1 when the update was refused.
int updated(const QString &userId, const QByteArray &sql, const QList<QByteArray> &params = {}) {
    // The statement becomes a CTE whose 'returning 1' yields one row per changed row, so sql must
    // be a bare update or delete without a returning clause of its own. Three results matter to
    // the tests: 1 or more means the write went through, 0 means row security left no row to
    // change, and -1 means the database raised an error, as the column guards do.
    const SqlResult r =
        sqlAs(userId, "with u as (" + sql + " returning 1) select count(*) from u", params);
    return r.ok ? r.value().toInt() : -1;
}

// Reads the stored value through adminSql rather than as one of the test's users, so a check after
// a refused write does not depend on what that user may see. The cast makes booleans read 'true'
// or 'false'. Table and column names are spliced into the text, and the row is looked up by its id
// column.
QString column(const QByteArray &table, const QByteArray &col, const QString &id) {
    return adminSql("select " + col + "::text from public." + table + " where id = $1::uuid",
                    {id.toUtf8()})
        .value();
}

} // namespace

TEST(IdentityPolicy, UsersSeeTheirOwnAssociationOnly) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember inactive = addMember(a.associationId, QStringLiteral("member"), false);
    const QByteArray byAssoc = "select count(*) from public.users where association_id = $1::uuid";

    // createTenant makes four users (administrator, treasurer, secretary, member) and the
    // deactivated one is the fifth. A deactivated user must see the same five rows as the others.
    for (const TestMember &m : {a.admin, a.member, inactive}) {
        EXPECT_EQ(count(m.id, byAssoc, {a.associationId.toUtf8()}), 5) << m.email.toStdString();
        // Rows of the other association are filtered out, not refused: the query succeeds and
        // counts 0.
        EXPECT_EQ(count(m.id, byAssoc, {b.associationId.toUtf8()}), 0) << m.email.toStdString();
        EXPECT_EQ(count(m.id, "select count(*) from public.users where id = $1::uuid",
                        {b.member.id.toUtf8()}),
                  0);
    }
    // A user without an association sees only their own row.
    const TestMember lone = createLoneUser();
    // The condition also matches the four users of the first tenant, so a result of 1 shows that
    // row security, not the where clause, limits the answer to the caller's own row.
    EXPECT_EQ(count(lone.id,
                    "select count(*) from public.users where id = $1::uuid or "
                    "association_id = $2::uuid",
                    {lone.id.toUtf8(), a.associationId.toUtf8()}),
              1);
}

TEST(IdentityPolicy, UsersCannotChangeAnotherAssociationsRows) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    for (const TestMember &m : {a.admin, a.member}) {
        // An update on rows the caller may not touch matches nothing and returns 0. The delete
        // further down must raise an error instead, hence -1.
        EXPECT_EQ(updated(m.id,
                          "update public.users set first_name = 'X', is_active = false "
                          "where association_id = $1::uuid",
                          {b.associationId.toUtf8()}),
                  0);
        EXPECT_EQ(updated(m.id, "update public.associations set name = 'Taken' where id = $1::uuid",
                          {b.associationId.toUtf8()}),
                  0);
        EXPECT_EQ(
            updated(m.id, "delete from public.users where id = $1::uuid", {b.member.id.toUtf8()}),
            -1);
    }
    // Read back as administrator of the database, since a count of 0 alone says what the writer
    // was told and not what the rows now hold.
    EXPECT_EQ(column("users", "first_name", b.member.id), "Test");
    EXPECT_EQ(column("users", "is_active", b.admin.id), "true");
    EXPECT_EQ(column("associations", "name", b.associationId), b.name);
}

TEST(IdentityPolicy, SelfMayWriteOnlyTheSelfColumns) {
    const TestTenant t = createTenant();
    const QByteArray self = t.member.id.toUtf8();
    // Each entry is the set clause of one update of the member's own row. They run in order and
    // their effects stay, so theme_preference is still 'dark' when it is read at the end of the
    // test.
    const QList<QByteArray> allowed{
        "last_seen = now()",
        "theme_preference = 'dark'",
        "survey_completed = true",
        "first_name = 'Mina', last_name = 'Lee'",
        "phone = '+1 555 0100'",
        "city = 'Oslo', country = 'Norway', country_code = 'NO'",
        // Only an address of the writer's own uploaded avatar (ProfileAvatars tests it).
        "avatar_url = null",
        "language = 'fr'",
        "email_notifications = false, sms_notifications = true, app_notifications = false, "
        "event_reminders = false, payment_alerts = false, newsletter_updates = true",
        "date_of_birth = '1990-04-01', gender = 'female'",
        "is_email_verified = true",
        "updated_at = now()",
    };
    for (const QByteArray &set : allowed)
        EXPECT_EQ(
            updated(t.member.id, "update public.users set " + set + " where id = $1::uuid", {self}),
            1)
            << set.toStdString();

    // The row is the writer's own, so row security lets it through and the refusal must come from
    // the column: -1, not 0. The status entry differs from the stored 'active' by a trailing
    // blank, so even a change that small is refused.
    const QList<QByteArray> refused{
        "role_slug = 'assoc_admin'", "role_slug = 'treasurer'", "association_id = null",
        "is_active = false",         "status = 'active '",      "email = 'someone@else.test'",
        "created_at = now()",
    };
    for (const QByteArray &set : refused)
        EXPECT_EQ(
            updated(t.member.id, "update public.users set " + set + " where id = $1::uuid", {self}),
            -1)
            << set.toStdString();
    // A refused column sinks the whole update, allowed columns included.
    EXPECT_EQ(
        updated(t.member.id,
                "update public.users set theme_preference = 'light', role_slug = 'assoc_admin' "
                "where id = $1::uuid",
                {self}),
        -1);
    // Had the mixed update been applied in part, the theme would now read 'light' instead of the
    // 'dark' left by the allowed list.
    EXPECT_EQ(column("users", "role_slug", t.member.id), "member");
    EXPECT_EQ(column("users", "theme_preference", t.member.id), "dark");
    // Members cannot edit each other.
    EXPECT_EQ(updated(t.member.id, "update public.users set first_name = 'X' where id = $1::uuid",
                      {t.treasurer.id.toUtf8()}),
              0);
}

TEST(IdentityPolicy, SelfVerificationNeedsAConfirmedLogin) {
    const TestTenant t = createTenant();
    // With email_confirmed_at cleared, the login no longer counts as confirmed. The same write of
    // is_email_verified succeeds in the test of the self columns, where this field is left as the
    // tenant was created.
    adminSql("update auth.users set email_confirmed_at = null where id = $1::uuid",
             {t.member.id.toUtf8()});
    // The flag is put to false first, so the refused write would be a real change and the final
    // read can tell whether it got through.
    adminSql("update public.users set is_email_verified = false where id = $1::uuid",
             {t.member.id.toUtf8()});
    EXPECT_EQ(updated(t.member.id,
                      "update public.users set is_email_verified = true where id = $1::uuid",
                      {t.member.id.toUtf8()}),
              -1);
    EXPECT_EQ(column("users", "is_email_verified", t.member.id), "false");
}

TEST(IdentityPolicy, AdministratorsManageTheirMembers) {
    const TestTenant t = createTenant();
    const QByteArray member = t.member.id.toUtf8();
    // These columns, apart from first_name and date_of_birth, are ones a member may not write on
    // their own row, or may not write at all without being an administrator.
    EXPECT_EQ(updated(t.admin.id,
                      "update public.users set first_name = 'Ann', status = 'suspended', "
                      "is_active = false, role_slug = 'Public Relations Officer', "
                      "date_of_birth = '1980-01-02' where id = $1::uuid",
                      {member}),
              1);
    // a written role is stored as its slug
    EXPECT_EQ(column("users", "role_slug", t.member.id), "public_relations_officer");
    // The ids travel as one array literal, '{id1,id2}', cast to uuid[]. The result must be 2, one
    // for each member named, and the update also lifts the suspension written above.
    EXPECT_EQ(
        updated(t.admin.id,
                "update public.users set is_active = true, status = 'active', "
                "updated_at = now() where id = any($1::uuid[]) and association_id = $2::uuid",
                {"{" + member + "," + t.treasurer.id.toUtf8() + "}", t.associationId.toUtf8()}),
        2);
    // Promotion to administrator by an administrator of the same association.
    EXPECT_EQ(updated(t.admin.id,
                      "update public.users set role_slug = 'assoc_admin' where id = $1::uuid",
                      {t.secretary.id.toUtf8()}),
              1);

    // The administrator has just updated this same row, so -1 here speaks about the column or the
    // value, not the row. 'SuperAdmin' stands beside 'super_admin' to show that another spelling
    // of the staff role is refused as well.
    const QList<QByteArray> refused{
        "theme_preference = 'dark'", "last_seen = now()",         "survey_completed = true",
        "email = 'x@y.test'",        "association_id = null",     "role_slug = 'super_admin'",
        "role_slug = 'SuperAdmin'",  "is_email_verified = false",
    };
    for (const QByteArray &set : refused)
        EXPECT_EQ(updated(t.admin.id, "update public.users set " + set + " where id = $1::uuid",
                          {member}),
                  -1)
            << set.toStdString();
    // Non-administrators manage nobody.
    EXPECT_EQ(updated(t.treasurer.id,
                      "update public.users set is_active = false where id = $1::uuid", {member}),
              0);
}

TEST(IdentityPolicy, AnAssociationKeepsOneActiveAdministrator) {
    const TestTenant t = createTenant();
    const QByteArray admin = t.admin.id.toUtf8();
    // Each attempt would leave the association without an active administrator, by a change of
    // role or by deactivation. As each one is refused, the next starts from the same state with
    // one administrator.
    for (const QByteArray &set :
         {QByteArray("role_slug = 'member'"), QByteArray("role_slug = 'Treasurer'"),
          QByteArray("is_active = false")})
        EXPECT_EQ(
            updated(t.admin.id, "update public.users set " + set + " where id = $1::uuid", {admin}),
            -1)
            << set.toStdString();

    // With a second active administrator (stored as a label), the first may step down.
    const TestMember second =
        addMember(t.associationId, QStringLiteral("Association Administrator"));
    // The same write was refused above. It passes now because the second administrator counts,
    // although the role was handed over as a label and not as the slug.
    EXPECT_EQ(updated(t.admin.id,
                      "update public.users set role_slug = 'member' where id = $1::uuid", {admin}),
              1);
    // The remaining administrator cannot step down in turn.
    EXPECT_EQ(updated(second.id, "update public.users set is_active = false where id = $1::uuid",
                      {second.id.toUtf8()}),
              -1);
    EXPECT_EQ(column("users", "is_active", second.id), "true");
}

TEST(IdentityPolicy, StaffReadEveryoneAndChangeUsersOnlyThroughTheConsoleProcedures) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    // Two tenants of four users each make 8, although the staff member belongs to neither.
    EXPECT_EQ(count(staff.id,
                    "select count(*) from public.users where association_id in "
                    "($1::uuid, $2::uuid)",
                    {a.associationId.toUtf8(), b.associationId.toUtf8()}),
              8);
    // Status, activity and verification go through the audited procedures; no other column
    // is the staff's to change.
    for (const QByteArray &set :
         {QByteArray("status = 'banned', is_active = false, is_email_verified = false, "
                     "updated_at = now()"),
          QByteArray("is_active = false"), QByteArray("role_slug = 'assoc_admin'"),
          QByteArray("first_name = 'X'"), QByteArray("association_id = null")})
        EXPECT_LE(updated(staff.id, "update public.users set " + set + " where id = $1::uuid",
                          {b.member.id.toUtf8()}),
                  0)
            << set.toStdString();
    // The loop accepts both 0 and -1, since it does not matter whether the row is out of reach or
    // the column is refused. These reads settle that the member's row still holds its first status
    // and activity.
    EXPECT_EQ(column("users", "status", b.member.id), "active");
    EXPECT_EQ(column("users", "is_active", b.member.id), "true");
}

TEST(IdentityPolicy, AnonymousCallersSeeOnlyDiscoveryColumns) {
    const TestTenant t = createTenant();
    // This makes five users, four of them active, so the expected count of 4 shows that the view
    // leaves the deactivated one out.
    addMember(t.associationId, QStringLiteral("member"), false);
    EXPECT_EQ(count({},
                    "select member_count from public.association_member_counts "
                    "where association_id = $1::uuid",
                    {t.associationId.toUtf8()}),
              4)
        << "active members are counted, the deactivated one is not";
    // An anonymous caller gets an error, not an empty result, even when asking for nothing but the
    // id. A policy that merely filtered rows would leave r.ok true and fail these checks.
    EXPECT_FALSE(sqlAs({}, "select id from public.users limit 1").ok);
    EXPECT_FALSE(sqlAs({}, "select email from public.users limit 1").ok);
    EXPECT_FALSE(sqlAs({}, "select * from public.users limit 1").ok);
    EXPECT_FALSE(sqlAs({}, "select id from public.super_admins limit 1").ok);
    EXPECT_FALSE(sqlAs({}, "update public.users set first_name = 'X' where id = $1::uuid",
                       {t.member.id.toUtf8()})
                     .ok);
    EXPECT_FALSE(sqlAs({}, "update public.associations set name = 'X' where id = $1::uuid",
                       {t.associationId.toUtf8()})
                     .ok);
}

TEST(IdentityPolicy, AssociationsAreListedWhenActiveAndReadByTheirUsers) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember lone = createLoneUser();
    // The two queries differ in their source: 'one' reads the table under row security, 'listed'
    // reads the discovery view. The test compares what the same caller gets from each.
    const QByteArray one = "select count(*) from public.associations where id = $1::uuid";
    const QByteArray listed = "select count(*) from public.public_associations where id = $1::uuid";
    // Anonymous callers read an active association straight from the table. A signed-in user of
    // another association does not, and needs the view for the same row.
    EXPECT_EQ(count({}, one, {b.associationId.toUtf8()}), 1);
    // Signed-in outsiders find it through the discovery view only.
    EXPECT_EQ(count(lone.id, one, {b.associationId.toUtf8()}), 0);
    EXPECT_EQ(count(a.admin.id, one, {b.associationId.toUtf8()}), 0);
    EXPECT_EQ(count(lone.id, listed, {b.associationId.toUtf8()}), 1);
    EXPECT_EQ(count(a.admin.id, listed, {b.associationId.toUtf8()}), 1);

    // An inactive status takes the association out of the table for anonymous callers and out of
    // the view for both callers tried here.
    adminSql("update public.associations set status = 'inactive' where id = $1::uuid",
             {b.associationId.toUtf8()});
    EXPECT_EQ(count({}, one, {b.associationId.toUtf8()}), 0);
    EXPECT_EQ(count({}, listed, {b.associationId.toUtf8()}), 0);
    EXPECT_EQ(count(a.admin.id, listed, {b.associationId.toUtf8()}), 0);
    // Its own users still read it (recovery center, inactive-user page), deactivated ones too.
    const TestMember inactive = addMember(b.associationId, QStringLiteral("member"), false);
    for (const TestMember &m : {b.admin, b.member, inactive})
        EXPECT_EQ(count(m.id, one, {b.associationId.toUtf8()}), 1) << m.email.toStdString();
    // Staff read the inactive association from the table too, without belonging to it.
    EXPECT_EQ(count(createStaff().id, one, {b.associationId.toUtf8()}), 1);
}

TEST(IdentityPolicy, AssociationWritesFollowTheWritersColumns) {
    const TestTenant t = createTenant();
    const QByteArray id = t.associationId.toUtf8();
    // The date is moved back a day because a row created moments ago would pass the one-minute
    // check below without a new stamp. The administrator's update does not name updated_at, so a
    // fresh value has to come from the database.
    adminSql("update public.associations set updated_at = now() - interval '1 day' "
             "where id = $1::uuid",
             {id});
    EXPECT_EQ(updated(t.admin.id,
                      "update public.associations set name = 'Renamed', type = 'Church', "
                      "timezone = 'Europe/Oslo', dues_frequency = 'weekly', website = null, "
                      "open_for_registration = false, banner_url = 'https://b' where id = $1::uuid",
                      {id}),
              1);
    // This boolean is not cast to text, so it arrives as 't', unlike the 'true' that column()
    // returns.
    EXPECT_EQ(adminSql("select updated_at > now() - interval '1 minute' from public.associations "
                       "where id = $1::uuid",
                       {id})
                  .value(),
              "t")
        << "updated_at is stamped by the backend";
    // Kept for comparison after the refused writes, one of which tries to set the slug.
    const QString slug = column("associations", "slug", t.associationId);
    EXPECT_FALSE(slug.isEmpty());

    // The administrator could write other columns of this row just before, so -1 shows a refusal
    // by column. Platform state, the pause, the slug, country and currency are all closed to them.
    const QList<QByteArray> notForAdmins{
        "status = 'inactive'",
        "is_paused = true",
        "pause_started_at = now()",
        "is_active = false",
        "platform_status = 'flagged'",
        "suspended_at = now()",
        "slug = 'mine'",
        "country = 'FR'",
        "currency = 'EUR'",
        "created_at = now()",
    };
    for (const QByteArray &set : notForAdmins)
        EXPECT_EQ(updated(t.admin.id,
                          "update public.associations set " + set + " where id = $1::uuid", {id}),
                  -1)
            << set.toStdString();
    EXPECT_EQ(column("associations", "slug", t.associationId), slug);

    // The column is one an administrator may write, so here the role decides: the row is out of
    // reach and the update changes 0 rows without an error.
    for (const TestMember &m : {t.treasurer, t.secretary, t.member})
        EXPECT_EQ(
            updated(m.id, "update public.associations set name = 'Mine' where id = $1::uuid", {id}),
            0)
            << m.email.toStdString();

    // Staff change the platform columns only through the audited procedures.
    const TestMember staff = createStaff();
    // Exactly 0 is expected, so the statement has to run without an error and find no row it may
    // change. A refusal with -1 would fail this check.
    EXPECT_EQ(
        updated(staff.id,
                "update public.associations set platform_status = 'suspended', "
                "is_active = false, suspended_at = now(), last_super_admin_action_at = now(), "
                "platform_review_reason = 'Review' where id = $1::uuid",
                {id}),
        0);
    EXPECT_EQ(
        updated(staff.id, "update public.associations set name = 'X' where id = $1::uuid", {id}),
        0);
    // Creating or deleting an association directly is an error even for an administrator, and even
    // for their own association.
    EXPECT_FALSE(
        sqlAs(t.admin.id, "insert into public.associations (name, type) values ('N', 'Church')")
            .ok);
    EXPECT_FALSE(sqlAs(t.admin.id, "delete from public.associations where id = $1::uuid", {id}).ok);
}

TEST(IdentityPolicy, SlugsAreDerivedFromTheNameAndUnique) {
    // The umlaut, the double blank and ' & ' each become one hyphen, which gives
    // 'z-rich-runners-friends-'. The part from unique() follows it, so the test checks the prefix
    // and not the full slug.
    const QString name = QStringLiteral("Zürich  Runners & Friends ") + unique({});
    const SqlResult first = adminSql("insert into public.associations (name, type) values ($1, "
                                     "'Sports Club') returning slug",
                                     {name.toUtf8()});
    const SqlResult second = adminSql("insert into public.associations (name, type) values ($1, "
                                      "'Sports Club') returning slug",
                                      {name.toUtf8()});
    ASSERT_TRUE(first.ok && second.ok) << first.error.toStdString() << second.error.toStdString();
    EXPECT_TRUE(first.value().startsWith("z-rich-runners-friends-")) << first.value().toStdString();
    EXPECT_NE(first.value(), second.value());
    // The second insert has the same name and must still succeed: its slug is the first one with
    // something added at the end.
    EXPECT_TRUE(second.value().startsWith(first.value())) << second.value().toStdString();
}

TEST(IdentityPolicy, StaffRowsAreReadByStaffAndTheirOwner) {
    const TestMember staff = createStaff();
    const TestMember other = createStaff();
    const TestTenant t = createTenant();
    const QByteArray all = "select count(*) from public.super_admins where auth_user_id in "
                           "($1::uuid, $2::uuid)";
    // Every count below asks for the same two rows, so the result tells how many of them the
    // caller sees: 2 for active staff, 0 for an association's administrator, 1 for the suspended
    // one.
    const QList<QByteArray> pair{staff.id.toUtf8(), other.id.toUtf8()};
    EXPECT_EQ(count(staff.id, all, pair), 2);
    EXPECT_EQ(count(t.admin.id, all, pair), 0);

    // A suspended staff member still reads their own row (the sign-in checks it), nobody else's.
    adminSql("update public.super_admins set status = 'suspended' where auth_user_id = $1::uuid",
             {other.id.toUtf8()});
    EXPECT_EQ(count(other.id, all, pair), 1);

    // Staff may write these columns on their own row, among them must_change_password, which goes
    // to false together with the new password date.
    EXPECT_EQ(updated(staff.id,
                      "update public.super_admins set last_login_at = now(), first_name = 'P', "
                      "display_name = 'P S', must_change_password = false, "
                      "password_changed_at = now() where auth_user_id = $1::uuid",
                      {staff.id.toUtf8()}),
              1);
    // The writer is the suspended staff member, so "status = 'active'" would lift their own
    // suspension. They can read this row, as counted above, and the writes must be refused with an
    // error rather than match nothing.
    for (const QByteArray &set :
         {QByteArray("access_level = 'owner'"), QByteArray("is_platform_owner = true"),
          QByteArray("status = 'active'"), QByteArray("email = 'a@b.test'")})
        EXPECT_EQ(
            updated(other.id,
                    "update public.super_admins set " + set + " where auth_user_id = $1::uuid",
                    {other.id.toUtf8()}),
            -1)
            << set.toStdString();
    // Staff cannot edit another staff row from the client.
    EXPECT_EQ(
        updated(staff.id,
                "update public.super_admins set first_name = 'X' where auth_user_id = $1::uuid",
                {other.id.toUtf8()}),
        0);
}

TEST(IdentityPolicy, RowsGoWithTheLoginAccount) {
    const TestTenant t = createTenant();
    const TestMember staff = createStaff();
    // Deleting from auth.users alone must also remove the profile and the staff row. The two
    // tables point to the login by different columns, id and auth_user_id, so both kinds of
    // account are tried.
    ASSERT_TRUE(adminSql("delete from auth.users where id in ($1::uuid, $2::uuid)",
                         {t.member.id.toUtf8(), staff.id.toUtf8()})
                    .ok);
    EXPECT_EQ(
        adminSql("select count(*) from public.users where id = $1::uuid", {t.member.id.toUtf8()})
            .value(),
        "0");
    EXPECT_EQ(adminSql("select count(*) from public.super_admins where auth_user_id = $1::uuid",
                       {staff.id.toUtf8()})
                  .value(),
              "0");
    // Deleting an association leaves its users without one.
    ASSERT_TRUE(
        adminSql("delete from public.associations where id = $1::uuid", {t.associationId.toUtf8()})
            .ok);
    // The user's row stays and its association_id becomes null. Qt treats a null and an empty
    // QString as equal, so the comparison holds for either.
    EXPECT_EQ(column("users", "association_id", t.admin.id), QString());
}

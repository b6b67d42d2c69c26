// The profile pages' demo rows, run after the demo seed inside a transaction that is rolled back,
// and the demo roads they serve: the unverified member, the leaver and Northfield's hand-over.
#include "support/admin_sql.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Reads a script from the Qt resources under :/seed/. A failed open is recorded without stopping
// the test, and the returned script is then empty.
QByteArray seedFile(const QString &name) {
    QFile f(QStringLiteral(":/seed/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

// EXPECT is used because ASSERT cannot stand in a function that returns a value, so a failed query
// marks the test as failed and the run goes on.
QString value(const QByteArray &sql) {
    const SqlResult r = adminSql(sql);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

} // namespace

TEST(ProfileSeed, TheDemoRowsServeVerificationDeletionAndTheHandOver) {
    const QByteArray demo = seedFile("demo.sql");
    const QByteArray profile = seedFile("demo_profile.sql");
    ASSERT_TRUE(adminSql("begin").ok);
    // The last argument, true, makes the setting local to the transaction, so this has to come
    // after begin and before the demo script.
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    ASSERT_TRUE(adminSql(demo).ok);
    // The second run shows that the script can be repeated; the counts of 1 below would turn into
    // 2 if it added its rows again.
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE(adminSql(profile).ok) << "run " << run;

    // concat_ws leaves nulls out, so coalesce puts a dash in their place and keeps the positions
    // fixed. The member is confirmed in auth.users while the application's own flag is still
    // false.
    EXPECT_EQ(value("select concat_ws(',', u.is_email_verified, coalesce(u.city, '-'), "
                    "coalesce(u.country, '-'), coalesce(u.date_of_birth::text, '-'), "
                    "a.email_confirmed_at is not null, u.role_slug, u.association_id) "
                    "from public.users u join auth.users a on a.id = u.id "
                    "where u.email = 'unverified@demo.kelmar.test'"),
              "f,-,-,-,t,member,d0000000-0000-4000-8000-000000000001");
    EXPECT_EQ(value("select concat_ws(',', (select count(*) from public.association_join_requests "
                    "where email = 'leaver@demo.kelmar.test'), (select count(*) from "
                    "public.email_logs where to_email = 'leaver@demo.kelmar.test'))"),
              "1,1");
    EXPECT_EQ(value("select string_agg(email, ',') from public.users where association_id = "
                    "'d0000000-0000-4000-8000-000000000002' and role_slug = 'assoc_admin' and "
                    "is_active"),
              "other-admin@other.kelmar.test");

    // The leaver's own deletion takes their request at Northfield and their mail log.
    const QByteArray leaver = "d0000000-0000-4000-8000-000000000108";
    ASSERT_TRUE(adminSql("select kelmar.delete_member_account($1, $1)", {leaver}).ok);
    EXPECT_EQ(value("select count(*) from public.association_join_requests where email = "
                    "'leaver@demo.kelmar.test'"),
              "0");
    // Northfield's only administrator goes only once another one is appointed.
    const QByteArray otherAdmin = "d0000000-0000-4000-8000-000000000201";
    // PostgreSQL refuses further statements after an error in a transaction. Rolling back to this
    // savepoint clears the expected failure and keeps the seeded rows.
    ASSERT_TRUE(adminSql("savepoint refused").ok);
    const SqlResult refused = adminSql("select kelmar.delete_member_account($1, $1)", {otherAdmin});
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.contains("Appoint another administrator"))
        << refused.error.toStdString();
    ASSERT_TRUE(adminSql("rollback to savepoint refused").ok);
    ASSERT_TRUE(adminSql("update public.users set role_slug = 'assoc_admin' where email = "
                         "'other-member@other.kelmar.test'")
                    .ok);
    EXPECT_TRUE(adminSql("select kelmar.delete_member_account($1, $1)", {otherAdmin}).ok);
    // Two administrators after the promotion, less the deleted one, leave 1.
    EXPECT_EQ(value("select count(*) from public.users where association_id = "
                    "'d0000000-0000-4000-8000-000000000002' and role_slug = 'assoc_admin' and "
                    "is_active"),
              "1");
    adminSql("rollback");
}

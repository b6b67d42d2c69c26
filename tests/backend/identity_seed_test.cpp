// The demo seed, run inside a transaction that is rolled back so the shared test database keeps
// none of it.
#include "support/admin_sql.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// SetUp opens the transaction and TearDown rolls it back, so all adminSql calls of a test have to
// run on the same connection. On separate ones, the savepoints and the rollback would not reach
// the seed's changes.
class DemoSeed : public ::testing::Test {
protected:
    void SetUp() override {
        QFile f(QStringLiteral(":/seed/demo.sql"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the seed is compiled into the backend";
        m_sql = f.readAll();
        ASSERT_TRUE(adminSql("begin").ok);
        ASSERT_TRUE(
            adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    }
    // GoogleTest calls this even when an assertion in SetUp or in the test has failed, and
    // PostgreSQL accepts a rollback in a transaction that an error has aborted.
    void TearDown() override { adminSql("rollback"); }

    QString value(const QByteArray &sql) {
        const SqlResult r = adminSql(sql);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return r.value();
    }

    // Evaluates `sql` with the row security of the demo user `email`.
    QString valueAs(const QByteArray &email, const QByteArray &sql) {
        // The savepoint bounds the change of identity. Rolling back to it restores the earlier
        // role and claims but keeps the seeded rows, and it also makes the transaction usable
        // again if the statement under test fails.
        adminSql("savepoint as_user");
        // The id for the sub claim is looked up by email, and this happens before the role is
        // switched, so the lookup itself does not run under the demo user's rights.
        adminSql("select set_config('request.jwt.claims', jsonb_build_object('role', "
                 "'authenticated', 'sub', (select id from auth.users where email = $1))::text, "
                 "true)",
                 {email});
        adminSql("set local role authenticated");
        const SqlResult r = adminSql(sql);
        adminSql("rollback to savepoint as_user");
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return r.value();
    }

    // SetUp only loads the script. Each test runs it itself, because one of them has to run it
    // twice.
    QByteArray m_sql;
};

} // namespace

TEST_F(DemoSeed, CreatesEveryDemoAccountAndIsIdempotent) {
    ASSERT_TRUE(adminSql(m_sql).ok) << adminSql(m_sql).error.toStdString();
    // Only this seed's own addresses: other seeds (the console's staff) may share the database.
    const QByteArray own =
        "(select unnest(array['admin@demo.kelmar.test', 'admin2@demo.kelmar.test', "
        "'contact@demo.kelmar.test', 'inactive@demo.kelmar.test', "
        "'member@demo.kelmar.test', 'secretary@demo.kelmar.test', "
        "'staff@demo.kelmar.test', 'treasurer@demo.kelmar.test', "
        "'office@other.kelmar.test', 'other-admin@other.kelmar.test', "
        "'other-member@other.kelmar.test']))";
    // Four counts are joined into one string so that a single comparison covers them all. The
    // eleven addresses give "9,8,1,2": nine logins, eight of them with a row in public.users and
    // one in super_admins, and two associations.
    const QByteArray counts = "select concat_ws(',', (select count(*) from auth.users where email "
                              "in " +
                              own + "), (select count(*) from public.users where email in " + own +
                              "), (select count(*) from public.super_admins where email in " + own +
                              "), (select count(*) from public.associations where id::text "
                              "like 'd0000000-%'))";
    const QString first = value(counts);
    EXPECT_EQ(first, "9,8,1,2");
    // The counts alone would not notice a second run that overwrites existing rows. Changing one
    // column between the runs makes that visible.
    adminSql("update public.users set theme_preference = 'dark' where email = "
             "'member@demo.kelmar.test'");
    ASSERT_TRUE(adminSql(m_sql).ok);
    EXPECT_EQ(value(counts), first);
    EXPECT_EQ(value("select theme_preference from public.users where email = "
                    "'member@demo.kelmar.test'"),
              "dark")
        << "a second run keeps what the demo user changed";

    // Every login is confirmed and takes the demo password, hashed with bcrypt cost 10.
    EXPECT_EQ(value("select count(*) from auth.users where email like '%.kelmar.test' and "
                    "email_confirmed_at is not null and encrypted_password like '$2_$10$%' and "
                    "encrypted_password = extensions.crypt('Demo-test-pw-1', encrypted_password)"),
              "9");
}

TEST_F(DemoSeed, GivesEachAccountItsRole) {
    ASSERT_TRUE(adminSql(m_sql).ok);
    struct Case {
        QByteArray email;
        QString expected; // my_role, is_active, survey_completed, is_staff
    };
    // concat_ws leaves out null values, which is why the staff case expects just "true". That
    // account has no row in public.users, so the role and both flags are null and only is_staff
    // remains. The inactive member still reports its role, with is_active false.
    const QList<Case> cases{
        {"admin@demo.kelmar.test", "assoc_admin,true,true,false"},
        {"admin2@demo.kelmar.test", "assoc_admin,true,false,false"},
        {"treasurer@demo.kelmar.test", "treasurer,true,false,false"},
        {"secretary@demo.kelmar.test", "secretary,true,false,false"},
        {"member@demo.kelmar.test", "member,true,false,false"},
        {"inactive@demo.kelmar.test", "member,false,false,false"},
        {"other-admin@other.kelmar.test", "assoc_admin,true,true,false"},
        {"staff@demo.kelmar.test", "true"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(valueAs(c.email, "select concat_ws(',', kelmar.my_role(), (select "
                                   "is_active::text || ',' || survey_completed::text from "
                                   "public.users where id = auth.uid()), kelmar.is_staff()::text)")
                      .toStdString(),
                  c.expected.toStdString())
            << c.email.toStdString();

    // The two associations do not see each other's members.
    EXPECT_EQ(valueAs("member@demo.kelmar.test", "select count(*) from public.users"), "6");
    // Filtering on the demo domain leaves out the caller's own association, so any row counted
    // here would be a leak between the two.
    EXPECT_EQ(valueAs("other-member@other.kelmar.test",
                      "select count(*) from public.users where email like '%@demo.kelmar.test'"),
              "0");
    // Staff see every tenant, so the filter is needed to leave out rows that others put in the
    // shared database. The result is the six demo members plus the two of the other association.
    EXPECT_EQ(valueAs("staff@demo.kelmar.test",
                      "select count(*) from public.users where email like '%.kelmar.test'"),
              "8");
}

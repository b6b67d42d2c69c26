// The console's association demo rows, run twice after the demo seed inside a transaction that
// is rolled back: Northfield under compliance review with its two actions, Harbourview's flag.
#include "support/admin_sql.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

QByteArray seedFile(const QString &name) {
    QFile f(QStringLiteral(":/seed/") + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

} // namespace

TEST(ConsoleAssociationsSeed, NorthfieldUnderReviewAndAnOpenFlag) {
    const QByteArray demo = seedFile("demo.sql");
    const QByteArray console = seedFile("demo_associations_console.sql");
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    ASSERT_TRUE(adminSql(demo).ok);
    for (int run = 0; run < 2; ++run)
        ASSERT_TRUE(adminSql(console).ok) << "run " << run;
    const SqlResult r = adminSql(
        "select (select platform_status || '/' || status from public.associations where id = "
        "'d0000000-0000-4000-8000-000000000002'), (select count(*) from "
        "public.super_admin_association_actions where association_id = "
        "'d0000000-0000-4000-8000-000000000002' and actor_super_admin_id is not null), (select "
        "count(*) from public.super_admin_association_flags where association_id = "
        "'d0000000-0000-4000-8000-000000000001' and status = 'open')");
    adminSql("rollback");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.rows.value(0), (QStringList{"compliance_review/active", "2", "1"}));
}

// The publisher's part of the demo seed, run in name order after demo.sql and before the
// community seed, in a transaction that is rolled back.
#include "support/admin_sql.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Reads a seed script from the Qt resources compiled into the test binary. A file that cannot be
// opened gives an empty array, the same as an empty file.
QByteArray seedFile(const QString &name) {
    QFile f(QStringLiteral(":/seed/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(BroadcastsSeed, LoadsTwiceWithEveryAuditEntryNamingTheDemoStaff) {
    const QByteArray demo = seedFile("demo.sql");
    const QByteArray broadcasts = seedFile("demo_broadcasts.sql");
    const QByteArray community = seedFile("demo_community.sql");
    ASSERT_FALSE(broadcasts.isEmpty());
    // The scripts, the setting and the counts below all belong to this one transaction, which
    // needs every adminSql call to run on the same database session.
    ASSERT_TRUE(adminSql("begin").ok);
    // The last argument, true, makes the setting local to the transaction, so it ends with the
    // rollback.
    adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)");
    // Other tests publish meanwhile: only the seed's own rows are counted.
    const QByteArray state =
        "select concat_ws(',', "
        "(select count(*) from public.platform_broadcast_posts where deleted_at is null and "
        "id::text "
        "similar to '(d0|db)000000-%'), "
        "(select count(*) from public.platform_broadcast_media m join storage.objects o on "
        "o.bucket_id = 'platform-broadcast-media' and o.name = m.storage_path where m.id::text "
        "like 'd0000000-%'), "
        "(select count(*) from public.platform_broadcast_audit_log l join public.super_admins s on "
        "s.id = l.actor_super_admin_id where l.id::text like 'db000000-%' and s.auth_user_id = "
        "'d0000000-0000-4000-8000-000000000901' and (l.broadcast_id is null or exists (select 1 "
        "from public.platform_broadcast_posts p where p.id = l.broadcast_id))), "
        "(select count(distinct d.association_id) from public.platform_broadcast_comments c join "
        "public.platform_broadcast_deliveries d on d.id = c.delivery_id where c.id::text like "
        "'db000000-%'), "
        "(select count(*) from public.platform_broadcast_comments where parent_comment_id is not "
        "null and id::text like 'db000000-%'), "
        "(select count(*) from public.platform_broadcast_profile p join storage.objects o on "
        "o.bucket_id = 'platform-broadcast-media' and o.name = p.logo_path))";
    // The second pass runs over the rows of the first. A script that inserted again without
    // allowing for them would either fail on a duplicate key or raise the counts.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        for (const QByteArray *script : {&demo, &broadcasts, &community}) {
            const SqlResult r = adminSql(*script);
            ASSERT_TRUE(r.ok) << r.error.toStdString();
        }
        // In order: 3 posts not deleted, 1 medium with its stored object, 4 audit entries by the
        // named staff user, comments in 2 associations, 1 reply and 1 profile with a stored logo.
        // The joins to storage.objects drop rows whose object is absent.
        EXPECT_EQ(adminSql(state).value(), "3,1,4,2,1,1");
    }
    adminSql("rollback");
}

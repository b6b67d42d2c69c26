// The community part of the demo seed, run after demo.sql in a transaction that is rolled back,
// and the pictures the seed program draws for it.
#include "seed/demo_community_images.h"
#include "support/admin_sql.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

QByteArray seedFile(const QString &name) {
    QFile f(QStringLiteral(":/seed/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(CommunitySeed, LoadsTwiceIntoBothAssociationsAndKeepsThemApart) {
    const QByteArray demo = seedFile("demo.sql");
    const QByteArray community = seedFile("demo_community.sql");
    ASSERT_FALSE(community.isEmpty());
    ASSERT_TRUE(adminSql("begin").ok);
    adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)");
    const QByteArray state =
        "select concat_ws(',', "
        "(select count(*) from public.community_posts where association_id = "
        "'d0000000-0000-4000-8000-000000000001' and deleted_at is null), "
        "(select count(*) from public.community_posts where association_id = "
        "'d0000000-0000-4000-8000-000000000002'), "
        "(select count(*) from public.community_posts where post_kind = 'share' and "
        "association_id = 'd0000000-0000-4000-8000-000000000001'), "
        // (Other tests add media of their own associations meanwhile.)
        "(select count(*) from public.community_post_media where id::text like 'd0000000-%'), "
        "(select count(*) from public.platform_broadcast_deliveries where id::text like "
        "'d0000000-%'), "
        "(select count(*) from public.community_post_comments where parent_comment_id is not null "
        "and id::text like 'd0000000-%'), "
        // Every picture of a post lies in its author's own folder of the post's association.
        "(select count(*) from public.community_post_media m join public.community_posts p on "
        "p.id = m.post_id where m.id::text like 'd0000000-%' and m.storage_path not like "
        "p.association_id || '/' || p.author_user_id || '/%'))";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const SqlResult a = adminSql(demo);
        ASSERT_TRUE(a.ok) << a.error.toStdString();
        const SqlResult b = adminSql(community);
        ASSERT_TRUE(b.ok) << b.error.toStdString();
        EXPECT_EQ(adminSql(state).value(), "42,2,2,5,4,2,0");
    }
    adminSql("rollback");
}

TEST(CommunitySeed, DrawsAWellFormedPng) {
    const QByteArray png = kelmar::backend::gradientPng(8, 4, "#7C3AED");
    EXPECT_TRUE(png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)));
    // IHDR: 8 x 4, 8-bit truecolour; the file ends with the fixed IEND chunk.
    EXPECT_EQ(png.mid(12, 4), "IHDR");
    EXPECT_EQ(png.mid(16, 8), QByteArray::fromHex("0000000800000004"));
    EXPECT_TRUE(png.endsWith(QByteArray::fromHex("0000000049454e44ae426082")));
}

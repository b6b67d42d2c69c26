// The `associations` bucket: public reads; banners and logos written and removed only by the
// association's own administrators, and only under its own folders.
#include "lifecycle_fixture.h"
#include "storage_fixture.h"

#include "support/admin_sql.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Counts the stored object rows directly, so a check does not depend on what the HTTP answer
// claimed.
int objectCount(const QString &key) {
    return adminSql("select count(*) from storage.objects where bucket_id = 'associations' "
                    "and name = $1",
                    {key.toUtf8()})
        .value()
        .toInt();
}

// The content type is image/png for every upload, so the .svg case differs from an accepted one in
// its file name alone.
HttpResult upload(const QByteArray &token, const QString &key, const QByteArray &bytes = "img") {
    return storage::uploadAs(token, "associations", key, bytes, {{"content-type", "image/png"}});
}

} // namespace

TEST(LifecycleStorage, AdministratorsWriteOnlyTheirOwnFolders) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const QString banner = QStringLiteral("banners/%1/banner_1.png").arg(t.associationId);
    const QString avatar = QStringLiteral("avatars/%1/avatar_1.webp").arg(t.associationId);
    // Both uploads must succeed, since the banner is the object that the removals at the end work
    // on.
    ASSERT_EQ(upload(t.admin.token, banner).status, 200);
    ASSERT_EQ(upload(t.admin.token, avatar).status, 200);
    // Read without a token, as a visitor would.
    EXPECT_EQ(http("GET", "/storage/v1/object/public/associations/" + banner).status, 200);

    struct Case {
        const char *what;
        QByteArray token;
        QString key;
        QByteArray bytes;
    };
    const QString a = t.associationId;
    // Each case has a file name of its own, so objectCount() cannot pick up another case's object.
    // The logo is 2097153 bytes, one more than 2 MiB, and goes to the administrator's own folder,
    // so its size is what gets it refused.
    const Case refused[] = {
        {"a member", t.member.token, "banners/" + a + "/banner_2.png", "img"},
        {"anonymous", {}, "banners/" + a + "/banner_3.png", "img"},
        {"another association's administrator", other.admin.token, "banners/" + a + "/b_4.png",
         "img"},
        {"another folder kind", t.admin.token, "documents/" + a + "/x.png", "img"},
        {"a deeper folder", t.admin.token, "banners/" + a + "/x/banner_5.png", "img"},
        {"not a picture", t.admin.token, "banners/" + a + "/banner_6.svg", "img"},
        {"a logo above 2 MiB", t.admin.token, "avatars/" + a + "/avatar_7.png",
         QByteArray(2 * 1024 * 1024 + 1, 'x')},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        // The exact refusal status is left open; what matters is that no object was stored.
        EXPECT_NE(upload(c.token, c.key, c.bytes).status, 200);
        EXPECT_EQ(objectCount(c.key), 0);
    }

    // Removing a replaced image reaches only the caller's own association's folder.
    const QByteArray prefixes = toJson(QJsonObject{{"prefixes", QJsonArray{banner}}});
    for (const QByteArray &token : {other.admin.token, t.member.token}) {
        // The answer is ignored on purpose, because the banner still being there is the proof.
        api("DELETE", "/storage/v1/object/associations", prefixes, token);
        EXPECT_EQ(objectCount(banner), 1);
    }
    // Runs last, so the earlier attempts had something to remove and this one shows that the same
    // request works for the right caller.
    const HttpResult removed =
        api("DELETE", "/storage/v1/object/associations", prefixes, t.admin.token);
    EXPECT_EQ(removed.status, 200) << removed.body.toStdString();
    EXPECT_EQ(objectCount(banner), 0);
}

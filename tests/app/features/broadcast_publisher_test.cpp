// The broadcast publisher's rules (which picked images it takes, what an edit saves) and its
// service against the shared backend: publishing with an image, the load a page shows, the
// profile and deactivation, as staff and as the members who receive the broadcast.
#include <algorithm>

#include "app/backend/client_fixture.h"
#include "support/test_tenants.h"

#include "features/community/services/community_service.h"
#include "features/super_admin/broadcasts/broadcast_publisher_service.h"

using namespace kelmar;
using namespace kelmar::clienttest;
using namespace kelmar::super_admin;

namespace {

// Runs a statement through the admin connection and returns its value. A failed statement fails
// the test with the database's own message, but EXPECT does not stop the run, so the caller still
// gets whatever value the result holds.
QString sqlValue(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// The publisher is built on a raw pointer into the client, so the order here matters: members are
// destroyed last to first, and the publisher is gone before the client it points into.
struct Signed {
    TestClient client;
    std::unique_ptr<BroadcastPublisherService> publisher;
};

// The sign-in is awaited before the publisher is built, so its calls run as the given member. The
// pair lives on the heap, so returning it moves only the owning pointer and the publisher's
// pointer stays valid.
std::unique_ptr<Signed> signIn(const TestMember &m) {
    auto s = std::make_unique<Signed>();
    await(s->client->auth().signInWithPassword(m.email, m.password));
    s->publisher = std::make_unique<BroadcastPublisherService>(s->client.client.get());
    return s;
}

} // namespace

TEST(BroadcastPublisherRules, PickedImagesNeedAListedExtensionAndAtMostTenMebibytes) {
    struct Case {
        const char *name;
        qint64 size;
        // No value means the image must be refused.
        std::optional<QString> extension, type;
    };
    // Ten mebibytes are 10 * 1024 * 1024 = 10485760 bytes: that size still passes and one byte
    // more is refused. The extension is what follows the last dot, in lower case, so
    // "logo.final.PNG" gives "png". An empty file is refused even under a listed extension.
    const QList<Case> cases{
        {"Photo.JPG", 10, "jpg", "image/jpeg"},
        {"scan.jpeg", 10, "jpeg", "image/jpeg"},
        {"logo.final.PNG", 10, "png", "image/png"},
        {"cover.webp", 10485760, "webp", "image/webp"},
        {"cover.webp", 10485761, std::nullopt, std::nullopt},
        {"anim.gif", 10, std::nullopt, std::nullopt},
        {"photo", 10, std::nullopt, std::nullopt},
        {"empty.png", 0, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<PickedImage> image =
            acceptPickedImage(QString::fromUtf8(c.name), QByteArray(c.size, 'x'));
        ASSERT_EQ(image.has_value(), c.extension.has_value()) << c.name << ' ' << c.size;
        if (image) {
            EXPECT_EQ(image->extension, *c.extension) << c.name;
            EXPECT_EQ(image->contentType, *c.type) << c.name;
        }
    }
}

TEST(BroadcastPublisherRules, AnEditSavesTheNewImageOrTheKeptItemsOrNothing) {
    // The row as a load returns it, with the id and sort order that the kept form below no longer
    // carries.
    const QJsonArray current{QJsonObject{{"id", "m1"},
                                         {"storage_path", "broadcasts/1.png"},
                                         {"mime_type", "image/png"},
                                         {"byte_size", 3},
                                         {"sort_order", 0}}};
    const QJsonObject fresh{
        {"storage_path", "broadcasts/2.jpg"}, {"mime_type", "image/jpeg"}, {"byte_size", 9}};
    const QJsonArray kept{QJsonObject{
        {"storage_path", "broadcasts/1.png"}, {"mime_type", "image/png"}, {"byte_size", 3}}};
    struct Case {
        const char *name;
        QString text;
        QJsonArray media;
        bool removed;
        std::optional<QJsonObject> newItem;
        // No value means there is nothing to save. An empty array is a valid edit that leaves the
        // broadcast with text alone.
        std::optional<QJsonArray> saved;
    };
    // Blank text needs an image beside it: "  " with the image removed gives no value, while
    // "words" gives an empty array. A new image wins over the removed flag and replaces the old
    // item instead of joining it.
    const QList<Case> cases{
        {"removed with blank text", "  ", current, true, std::nullopt, std::nullopt},
        {"removed with text", "words", current, true, std::nullopt, QJsonArray()},
        {"kept", "", current, false, std::nullopt, kept},
        {"new image", "", current, true, fresh, QJsonArray{fresh}},
        {"no image ever, blank", "", QJsonArray(), false, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(editedMedia(c.text, c.media, c.removed, c.newItem), c.saved) << c.name;
}

TEST(BroadcastPublisherBackend,
     StaffPublishAnImageThatMembersOfEveryAssociationSeeUntilDeactivated) {
    // Two associations, because one broadcast has to reach the members of both.
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staffMember = createStaff();
    const auto staff = signIn(staffMember);

    // Blank text without an image is answered with false.
    EXPECT_FALSE(await(staff->publisher->publish("   ", std::nullopt)));
    // "jpeg-bytes" is ten bytes long, which is the byte_size expected of the stored media row
    // further down.
    const std::optional<PickedImage> image =
        acceptPickedImage(QStringLiteral("Photo.JPG"), QByteArray("jpeg-bytes"));
    ASSERT_TRUE(image);
    // Other tests publish into the same platform feed at the same time: this broadcast is found
    // by its own text, never taken to be the newest.
    const QString body = unique(QStringLiteral("From the platform "));
    EXPECT_TRUE(await(staff->publisher->publish("  " + body + "  ", image)));

    const PublisherState state = await(staff->publisher->load());
    const auto withBody = [&](const QJsonValue &v) {
        return v.toObject().value("body").toString() == body;
    };
    const auto found = std::find_if(state.broadcasts.begin(), state.broadcasts.end(), withBody);
    // This has to be an ASSERT, since the next line dereferences the iterator.
    ASSERT_NE(found, state.broadcasts.end()) << "the trimmed text is stored";
    const QJsonObject newest = found->toObject();
    const QJsonObject media = newest.value("platform_broadcast_media").toArray().at(0).toObject();
    EXPECT_TRUE(media.value("storage_path").toString().startsWith("broadcasts/"));
    EXPECT_TRUE(media.value("storage_path").toString().endsWith(".jpg"));
    EXPECT_EQ(media.value("mime_type").toString(), "image/jpeg");
    EXPECT_EQ(media.value("byte_size").toInt(), 10);
    // Its picture comes signed with the load; a path with no object behind it gets no address.
    const QString path = media.value("storage_path").toString();
    EXPECT_TRUE(state.pictureUrls.value(path).contains("/object/sign/"));
    // Of the two paths asked for, only the one with a stored object may come back as a key.
    const QHash<QString, QString> signedTogether = await(staff->publisher->signedUrls(
        QStringList{QStringLiteral("broadcasts/none-such.jpg"), path}));
    EXPECT_EQ(signedTogether.keys(), QList<QString>{path});
    // No answer yet: the summary's figures are there and zero.
    EXPECT_EQ(newest.value("reaction_count").toInt(-1), 0);
    EXPECT_LE(state.audit.size(), BroadcastPublisherService::auditLimit);
    const QString id = newest.value("id").toString();
    EXPECT_TRUE(std::any_of(state.audit.begin(), state.audit.end(), [&](const QJsonValue &v) {
        return v.toObject().value("broadcast_id").toString() == id &&
               v.toObject().value("action").toString() == "created";
    }));

    // Signs in anew on each call and reads the feed as that member, so the same check serves
    // before and after the deactivation. Feed rows name the broadcast in broadcast_id, where the
    // publisher's own load uses id.
    const auto feedHolds = [&](const TestMember &m) {
        TestClient client;
        await(client->auth().signInWithPassword(m.email, m.password));
        const QJsonArray rows = await(
            client->rpc("platform_broadcast_feed", {{"p_offset", 0}, {"p_limit", 200}}).rows());
        for (const QJsonValue &r : rows)
            if (r.toObject().value("broadcast_id").toString() == id)
                return true;
        return false;
    };
    EXPECT_TRUE(feedHolds(a.member));
    EXPECT_TRUE(feedHolds(b.member));

    // The empty array drops the image, which is allowed because text remains.
    await(staff->publisher->update(id, QStringLiteral(" Edited "), QJsonArray()));
    // Text and number of media rows are joined into one value, so "Edited:0" shows both the
    // trimming and the removed image.
    EXPECT_EQ(sqlValue("select body || ':' || (select count(*) from "
                       "public.platform_broadcast_media where broadcast_id = $1) from "
                       "public.platform_broadcast_posts where id = $1",
                       {id.toUtf8()}),
              "Edited:0");
    await(staff->publisher->deactivate(id));
    EXPECT_FALSE(feedHolds(a.member));
    EXPECT_FALSE(feedHolds(b.member));
    // The publisher's own list drops a deactivated broadcast as well.
    for (const QJsonValue &v : await(staff->publisher->load()).broadcasts)
        EXPECT_NE(v.toObject().value("id").toString(), id);
}

TEST(BroadcastPublisherBackend, TheProfileKeepsWhatItIsGivenAndMembersCannotLoadThePublisher) {
    const TestTenant a = createTenant();
    const auto staff = signIn(createStaff());
    // The profile is shared by the whole platform, so its values are noted here and put back
    // below. concat_ws skips nulls, and without coalesce a missing name would shift the paths one
    // place forward; with it, a name alone reads "name||" and still splits into three parts.
    const QString before =
        sqlValue("select concat_ws('|', coalesce(display_name, ''), coalesce(logo_path, ''), "
                 "coalesce(banner_path, '')) from public.platform_broadcast_profile");
    // Three bytes under a .png name pass the picking rules, so the optional can be dereferenced
    // directly. The path that upload returns is what the profile stores.
    const QString logo =
        await(staff->publisher->upload(*acceptPickedImage("l.png", "png"), "profile/logo"));
    // A banner without a value is saved as none, so the load below must show neither a path nor an
    // address for it.
    await(staff->publisher->updateProfile(QStringLiteral("Kelmar HQ"), logo, std::nullopt));
    const PublisherState state = await(staff->publisher->load());
    EXPECT_EQ(state.displayName, "Kelmar HQ");
    EXPECT_EQ(state.logoPath, std::optional<QString>(logo));
    EXPECT_TRUE(state.logoUrl.has_value());
    EXPECT_FALSE(state.bannerPath.has_value());
    EXPECT_FALSE(state.bannerUrl.has_value());
    const QStringList parts = before.split('|');
    // nullif turns the empty strings back into the nulls that coalesce replaced. The checks above
    // are EXPECTs, so a failed one does not keep the old profile from being restored.
    adminSql("update public.platform_broadcast_profile set display_name = nullif($1, ''), "
             "logo_path = nullif($2, ''), banner_path = nullif($3, '')",
             {parts.value(0).toUtf8(), parts.value(1).toUtf8(), parts.value(2).toUtf8()});

    // A member reads no profile row, so the load fails as a whole.
    const auto member = signIn(a.member);
    EXPECT_ANY_THROW(await(member->publisher->load()));
}

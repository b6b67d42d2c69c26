// The community records' readers, and the community service against the shared backend: paging
// that reaches every post once, broadcasts merged by time, completion of posts and originals,
// and the order of the upload checks.
#include "app/backend/client_fixture.h"
#include "support/test_tenants.h"

#include "features/community/models/community_models.h"
#include "features/community/services/community_service.h"

#include <QJsonDocument>
#include <QSet>

using namespace kelmar;
using namespace kelmar::clienttest;
using namespace kelmar::community;

namespace {

// Text that does not parse, or whose top level is not an object, becomes an empty QJsonObject
// instead of an error, so a slip in a literal shows up only in what the reader makes of it.
QJsonObject map(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

// Runs a statement through adminSql, apart from the signed-in client, and returns its value. A
// failure is recorded with the database's message, but EXPECT does not stop the test: the caller
// goes on with whatever value the failed result gives.
QString sqlValue(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// `count` posts by `author`, one minute apart, the newest `newestMinutesAgo` minutes old.
void insertPosts(const TestTenant &t, const QString &author, int count, int newestMinutesAgo = 0) {
    // Row g is `newestMinutesAgo + g` minutes old: with the default 0, "post 1" is one minute old
    // and "post 16" sixteen, so a higher number stands further down the timeline.
    sqlValue(
        "insert into public.community_posts (association_id, author_user_id, body, created_at) "
        "select $1, $2, 'post ' || g, now() - make_interval(mins => $4::int + g) "
        "from generate_series(1, $3::int) g returning 1",
        {t.associationId.toUtf8(), author.toUtf8(), QByteArray::number(count),
         QByteArray::number(newestMinutesAgo)});
}

QString insertPost(const TestTenant &t, const QString &author, const QString &body,
                   const QString &age = QStringLiteral("0 minutes"), const QString &original = {}) {
    // The original's id decides the kind: without one the row is a 'post' with a null
    // original_post_id, with one it is a 'share' pointing at it. The age is text that PostgreSQL
    // casts to an interval.
    return sqlValue(
        "insert into public.community_posts (association_id, author_user_id, body, "
        "created_at, original_post_id, post_kind) values ($1, $2, $3, now() - $4::interval, "
        "nullif($5, '')::uuid, case when $5 = '' then 'post' else 'share' end) returning id",
        {t.associationId.toUtf8(), author.toUtf8(), body.toUtf8(), age.toUtf8(),
         original.toUtf8()});
}

// A broadcast delivered to `t`, `age` old; returns the delivery id.
QString deliverBroadcast(const TestTenant &t, const QString &body, const QString &age) {
    // The age goes on the broadcast row and not on the delivery made next. The merge test relies
    // on this: its deliveries are made within moments, yet the entries must fall minutes and days
    // apart.
    const QString b = sqlValue("insert into public.platform_broadcast_posts (body, created_at) "
                               "values ($1, now() - $2::interval) returning id",
                               {body.toUtf8(), age.toUtf8()});
    return sqlValue(
        "insert into public.platform_broadcast_deliveries (broadcast_id, association_id) "
        "values ($1, $2) returning id",
        {b.toUtf8(), t.associationId.toUtf8()});
}

// The service works through a raw pointer to the client's inner object. Members are destroyed in
// reverse order of declaration, so `client` has to stay first for the service to go before it.
struct Signed {
    TestClient client;
    std::unique_ptr<CommunityService> service;
};

std::unique_ptr<Signed> signIn(const TestMember &m) {
    auto s = std::make_unique<Signed>();
    await(s->client->auth().signInWithPassword(m.email, m.password));
    s->service = std::make_unique<CommunityService>(s->client.client.get());
    return s;
}

// Walks the timeline page by page: the last post of one page gives the cursor for the next.
// `pages`, if given, ends as the number of pages read.
QList<CommunityPost> readAll(const CommunityService &service, int *pages = nullptr,
                             std::optional<QString> profile = std::nullopt) {
    QList<CommunityPost> all;
    std::optional<TimelineCursor> cursor;
    // The bound turns a cursor that never advances into wrong counts after 100 pages, where an
    // open loop would hang the run.
    for (int n = 0; n < 100; ++n) {
        const CommunityPage page = await(service.loadTimeline(cursor, profile));
        all += page.posts;
        if (pages)
            *pages = n + 1;
        // The empty check also protects the cursor step below: last() must not be called on an
        // empty list, whatever hasMore says.
        if (!page.hasMore || page.posts.isEmpty())
            break;
        cursor = TimelineCursor::after(page.posts.last());
    }
    return all;
}

} // namespace

TEST(CommunityRecords, PostReaderDefaultsSortsAndRefuses) {
    const CommunityPost p = CommunityPost::fromJson(map(R"({
        "id": 7, "author_user_id": "u", "post_kind": "post", "created_at": "2026-03-05T10:00:00Z",
        "deleted_at": null, "author": {"id": "u"},
        "media": [{"id": "b", "storage_path": "x/2", "mime_type": "image/png", "byte_size": 5, "sort_order": 2},
                  {"id": "a", "storage_path": "x/1", "mime_type": "image/png", "byte_size": 4.9}]})"));
    EXPECT_EQ(p.id, "7");
    EXPECT_EQ(p.body, "");
    EXPECT_EQ(p.author.name, "");
    EXPECT_FALSE(p.deletedAt.has_value());
    ASSERT_EQ(p.media.size(), 2);
    // Image "a" has no sort_order and still comes ahead of "b" with 2, so the reader sorts instead
    // of keeping the list's order. Its fractional size is cut, not rounded: 4.9 becomes 4.
    EXPECT_EQ(p.media[0].id, "a");
    EXPECT_EQ(p.media[0].byteSize, 4);
    EXPECT_EQ(p.reactionCount, 0);
    EXPECT_EQ(p.commentCount, 0);
    EXPECT_FALSE(p.reactedByMe);
    EXPECT_FALSE(p.isPlatformBroadcast);
    EXPECT_TRUE(CommunityPost::fromJson(map(R"({"id":"1","created_at":"2026-03-05T10:00:00Z"})"))
                    .media.isEmpty());

    // Each text breaks one rule: no created_at, an image without byte_size, a count sent as text,
    // a flag sent as a number, media as an object instead of a list, and an unreadable time. A
    // missing count is accepted above; one of the wrong type is not.
    for (
        const char *bad : {
            R"({"id":"1"})",
            R"({"id":"1","created_at":"2026-03-05T10:00:00Z","media":[{"id":"m","storage_path":"p","mime_type":"image/png"}]})",
            R"({"id":"1","created_at":"2026-03-05T10:00:00Z","reaction_count":"3"})",
            R"({"id":"1","created_at":"2026-03-05T10:00:00Z","reacted_by_me":1})",
            R"({"id":"1","created_at":"2026-03-05T10:00:00Z","media":{}})",
            R"({"id":"1","created_at":"not a time"})",
        })
        EXPECT_THROW(CommunityPost::fromJson(map(bad)), CommunityFormatError) << bad;
}

TEST(CommunityRecords, CopyWithKeepsWhatIsLeftOutAndCommentsAndPresenceRead) {
    CommunityPost p = CommunityPost::fromJson(map(
        R"({"id":"1","body":"b","created_at":"2026-03-05T10:00:00Z","reaction_count":3,"reacted_by_me":true})"));
    p.setOriginalPost(
        CommunityPost::fromJson(map(R"({"id":"o","created_at":"2026-03-05T09:00:00Z"})")));
    // An empty argument means "keep": the first is skipped, and the comment count alone changes,
    // from 0 to 4.
    const CommunityPost c = p.copyWith(std::nullopt, 4);
    EXPECT_EQ(c.commentCount, 4);
    EXPECT_EQ(c.reactionCount, 3);
    EXPECT_TRUE(c.reactedByMe);
    EXPECT_EQ(c.body, "b");
    ASSERT_NE(c.originalPost(), nullptr);
    EXPECT_EQ(c.originalPost()->id, "o");

    const CommunityComment top = CommunityComment::fromJson(map(
        R"({"id":"c","post_id":"p","created_at":"2026-03-05T10:00:00Z","parent_comment_id":null})"));
    EXPECT_FALSE(top.parentCommentId.has_value());
    EXPECT_EQ((CommunityUpload{"a/b/1.png", "image/png", 12}.toJson()),
              map(R"({"storage_path":"a/b/1.png","mime_type":"image/png","byte_size":12})"));

    // Unlike a post's created_at, a last_seen that cannot be read is no error: "yesterday" and a
    // missing field both give no value.
    EXPECT_FALSE(CommunityMemberPresence::fromJson(map(R"({"id":"u","last_seen":"yesterday"})"))
                     .lastSeen.has_value());
    EXPECT_FALSE(CommunityMemberPresence::fromJson(map(R"({"id":"u"})")).lastSeen.has_value());
    // The first name is trimmed and the null last name adds nothing, not even a blank. The offset
    // is honoured: 10:00 at +02:00 is 08:00 UTC.
    const CommunityMemberPresence m = CommunityMemberPresence::fromJson(map(
        R"({"id":"u","first_name":" Ada ","last_name":null,"last_seen":"2026-03-05T10:00:00+02:00"})"));
    EXPECT_EQ(m.name, "Ada");
    EXPECT_EQ(m.lastSeen->toUTC(), QDateTime(QDate(2026, 3, 5), QTime(8, 0), Qt::UTC));
}

TEST(CommunityServiceBackend, PagesReachEveryPostOnceEvenWithANewPostBetweenPages) {
    const TestTenant t = createTenant();
    // Sixteen is one more than a page of 15, so the first page must report more and the second
    // holds the single post left.
    insertPosts(t, t.member.id, 16);
    const auto s = signIn(t.member);
    const CommunityPage first = await(s->service->loadTimeline());
    EXPECT_EQ(first.posts.size(), 15);
    EXPECT_TRUE(first.hasMore);

    // A post published between two pages repeats nothing on the next page.
    insertPost(t, t.admin.id, "fresh");
    // The cursor marks the place after "post 15", not a number of posts already read. With "fresh"
    // now on top, skipping 15 rows would give "post 15" a second time.
    const CommunityPage second =
        await(s->service->loadTimeline(TimelineCursor::after(first.posts.last())));
    ASSERT_EQ(second.posts.size(), 1);
    EXPECT_EQ(second.posts[0].body, "post 16");
    EXPECT_FALSE(second.hasMore);

    // Expected order: posts 1 to 100, the 20 ties at 100.5 minutes, then posts 101 to 200. Page 7
    // holds entries 91 to 105 and so ends after five ties; the cursor must tell the other 15 from
    // those five although their times are equal.
    const TestTenant big = createTenant();
    insertPosts(big, big.member.id, 200);
    // Posts with one and the same time are told apart by id.
    sqlValue(
        "insert into public.community_posts (association_id, author_user_id, body, created_at) "
        "select $1, $2, 'tie ' || g, now() - interval '100 minutes 30 seconds' "
        "from generate_series(1, 20) g returning 1",
        {big.associationId.toUtf8(), big.admin.id.toUtf8()});
    const auto b = signIn(big.member);
    int pages = 0;
    const QList<CommunityPost> all = readAll(*b->service, &pages);
    QSet<QString> ids;
    for (const CommunityPost &p : all)
        ids.insert(p.id);
    // 200 + 20 entries show that none is missing, and as many distinct ids that none came twice.
    // At 15 a page they make 14 full pages and a last one of 10.
    EXPECT_EQ(all.size(), 220);
    EXPECT_EQ(ids.size(), 220);
    EXPECT_EQ(pages, 15);
    EXPECT_EQ(all.last().body, "post 200");
}

TEST(CommunityServiceBackend, BroadcastsFallAmongPostsByTimeAndNotIntoProfiles) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    insertPosts(t, t.member.id, 30); // 1 to 30 minutes old
    // 150 seconds lies between "post 2" at 120 and "post 3" at 180; the half minute on either side
    // absorbs the time the inserts take.
    const QString recent = deliverBroadcast(t, "recent news", "150 seconds");
    deliverBroadcast(t, "older news", "25 minutes 30 seconds");
    deliverBroadcast(t, "oldest news", "3 days");
    deliverBroadcast(other, "elsewhere", "1 second");
    insertPost(other, other.member.id, "elsewhere");

    const auto s = signIn(t.member);
    const CommunityPage first = await(s->service->loadTimeline());
    QStringList bodies;
    for (const CommunityPost &p : first.posts)
        bodies << p.body;
    // A page is 15 posts plus the broadcasts that fall between them, here one: broadcasts use up
    // no places. "older news", at 25.5 minutes, waits for the second page.
    ASSERT_EQ(first.posts.size(), 16);
    EXPECT_EQ(bodies.mid(0, 4), (QStringList{"post 1", "post 2", "recent news", "post 3"}));
    const CommunityPost &broadcast = first.posts[2];
    EXPECT_TRUE(broadcast.isPlatformBroadcast);
    EXPECT_EQ(broadcast.platformDeliveryId, std::optional<QString>(recent));
    EXPECT_EQ(broadcast.author.name, "Kelmar");
    EXPECT_EQ(broadcast.author.roleSlug, std::optional<QString>("Official Kelmar update"));

    int pages = 0;
    const QList<CommunityPost> all = readAll(*s->service, &pages);
    QStringList order;
    for (const CommunityPost &p : all)
        order << p.body;
    // 30 posts and three broadcasts. "oldest news" is older than the last post, so the walk must
    // not end before broadcasts beyond that post are delivered.
    EXPECT_EQ(all.size(), 33);
    EXPECT_EQ(order.indexOf("older news"), order.indexOf("post 25") + 1);
    EXPECT_EQ(order.last(), "oldest news");
    EXPECT_FALSE(order.contains("elsewhere"));

    const QList<CommunityPost> profile = readAll(*s->service, nullptr, t.member.id);
    EXPECT_EQ(profile.size(), 30);
    for (const CommunityPost &p : profile)
        EXPECT_FALSE(p.isPlatformBroadcast);
}

TEST(CommunityServiceBackend, PostsCarryCountsImagesAndTheirOriginalOneLevelDeep) {
    const TestTenant t = createTenant();
    const QString original = insertPost(t, t.admin.id, "original", "2 hours");
    const QString share = insertPost(t, t.member.id, "look", "1 hour", original);
    // Shared while it still stands and marked deleted afterwards, so the share points at a row
    // that exists but is hidden from the member.
    const QString removed = insertPost(t, t.admin.id, "gone", "3 hours");
    const QString shareOfRemoved = insertPost(t, t.member.id, "was this", "30 minutes", removed);
    sqlValue("update public.community_posts set deleted_at = now() where id = $1 returning 1",
             {removed.toUtf8()});
    // One live and one deleted comment: the expected count of 1 shows that deleted ones are left
    // out.
    sqlValue(
        "insert into public.community_post_comments (post_id, association_id, author_user_id, "
        "body, deleted_at) values ($1, $2, $3, 'a', null), ($1, $2, $3, 'b', now()) returning 1",
        {share.toUtf8(), t.associationId.toUtf8(), t.admin.id.toUtf8()});
    // The share gets two reactions, one of them from the member who signs in, hence the count of 2
    // and reactedByMe. The original gets one too, yet as a nested original it is expected with 0:
    // its counts are not filled in.
    sqlValue("insert into public.community_post_reactions (post_id, user_id) values ($1, $2), "
             "($1, $3), ($4, $2) returning 1",
             {share.toUtf8(), t.admin.id.toUtf8(), t.member.id.toUtf8(), original.toUtf8()});

    const auto s = signIn(t.member);
    // An image of the original, stored in the bucket so it can be signed.
    const QString path = t.associationId + "/" + t.admin.id + "/1.png";
    adminSql(
        "insert into storage.objects (bucket_id, name, metadata) values ('community-media', $1, "
        "'{\"size\":3,\"mimetype\":\"image/png\"}')",
        {path.toUtf8()});
    sqlValue(
        "insert into public.community_post_media (post_id, storage_path, mime_type, byte_size) "
        "values ($1, $2, 'image/png', 3) returning 1",
        {original.toUtf8(), path.toUtf8()});

    const std::optional<CommunityPost> got = await(s->service->getPost(share));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->commentCount, 1);
    EXPECT_EQ(got->reactionCount, 2);
    EXPECT_TRUE(got->reactedByMe);
    ASSERT_NE(got->originalPost(), nullptr);
    const CommunityPost &o = *got->originalPost();
    EXPECT_EQ(o.body, "original");
    EXPECT_EQ(o.reactionCount, 0);
    EXPECT_EQ(o.originalPost(), nullptr);
    ASSERT_EQ(o.media.size(), 1);
    EXPECT_TRUE(o.media[0].signedUrl.has_value());
    EXPECT_TRUE(o.media[0].signedUrl->startsWith(backend().url));

    const std::optional<CommunityPost> ofRemoved = await(s->service->getPost(shareOfRemoved));
    // A removed original is its author's alone to read: the share comes without it (and shows
    // that the original is no longer available).
    ASSERT_TRUE(ofRemoved.has_value());
    EXPECT_EQ(ofRemoved->originalPost(), nullptr);
    EXPECT_FALSE(await(s->service->getPost(QStringLiteral("00000000-0000-4000-8000-000000000000")))
                     .has_value());
}

TEST(CommunityServiceBackend, UploadChecksSizeThenMembershipThenExtension) {
    const TestTenant t = createTenant();
    TestClient anonymous;
    const CommunityService nobody(anonymous.client.get());
    // The first two cases break two rules at once, so the message tells which check ran first:
    // size before sign-in, and sign-in before extension. The third breaks the extension rule
    // alone.
    struct Case {
        const char *name;
        const CommunityService *service;
        qint64 bytes;
        const char *extension;
        const char *message;
    };
    const auto s = signIn(t.member);
    const QList<Case> cases{
        {"too large, nobody signed in", &nobody, CommunityService::maxImageBytes + 1, "png",
         "Images must be 10 MB or smaller."},
        {"unsupported, nobody signed in", &nobody, 10, "gif", "Sign in to use the community."},
        {"unsupported, signed in", s->service.get(), 10, "gif",
         "Choose a JPG, PNG, or WebP image."},
    };
    for (const Case &c : cases) {
        try {
            await(c.service->uploadImage(QByteArray(c.bytes, 'x'), c.extension, "image/png"));
            ADD_FAILURE() << c.name;
        } catch (const std::exception &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.message) << c.name;
        }
    }

    // Exactly the limit is accepted, while one byte more was refused above. The extension is
    // cleaned before it is judged: "J-P-G" ends as jpg and ".PNG" as png.
    const QString exact = await(s->service->uploadImage(
        QByteArray(CommunityService::maxImageBytes, 'x'), "J-P-G", "image/jpeg"));
    EXPECT_TRUE(exact.startsWith(t.associationId + "/" + t.member.id + "/")) << exact.toStdString();
    EXPECT_TRUE(exact.endsWith(".jpg"));
    const QString second = await(s->service->uploadImage("png", ".PNG", "image/png"));
    EXPECT_TRUE(second.endsWith(".png"));

    // The first upload claims image/png and 1 byte, but the post must show what was really
    // uploaded, image/jpeg and the full size. The caller's claims do not count.
    const QString post = await(s->service->createPost(
        "two", {CommunityUpload{exact, "image/png", 1}, CommunityUpload{second, "image/png", 3}}));
    const CommunityPost created = *await(s->service->getPost(post));
    ASSERT_EQ(created.media.size(), 2);
    EXPECT_EQ(created.media[0].byteSize, CommunityService::maxImageBytes);
    EXPECT_EQ(created.media[0].mimeType, "image/jpeg");

    // Clean-up removes each path once, and only the caller's own.
    await(s->service->deleteUploads({second, second}));
    EXPECT_EQ(sqlValue("select count(*) from storage.objects where name = $1", {second.toUtf8()}),
              "0");
}

TEST(CommunityServiceBackend, AdministratorTestWantsAnActiveExactSlug) {
    struct Case {
        const char *slug;
        bool active;
        bool admin;
    };
    const TestTenant t = createTenant();
    // Letter case is ignored, so "ASSOC_ADMIN" counts. Blanks are not trimmed, so " assoc_admin"
    // does not, although communityRoleLabel trims for display. The right slug on an inactive user
    // is refused too.
    for (const Case &c : {Case{"ASSOC_ADMIN", true, true}, Case{"assoc_admin", false, false},
                          Case{" assoc_admin", true, false}, Case{"treasurer", true, false}}) {
        const TestMember m = addMember(t.associationId, c.slug, c.active);
        const auto s = signIn(m);
        EXPECT_EQ(await(s->service->isAssociationAdmin()), c.admin) << c.slug;
    }
    TestClient anonymous;
    // Without a sign-in the answer is a plain false, where uploadImage throws.
    EXPECT_FALSE(await(CommunityService(anonymous.client.get()).isAssociationAdmin()));

    // The member rail lists the association's active users only, the caller included.
    const auto s = signIn(t.member);
    QStringList ids;
    for (const CommunityMemberPresence &m : await(s->service->loadAssociationMembers()))
        ids << m.id;
    EXPECT_TRUE(ids.contains(t.member.id));
    EXPECT_TRUE(ids.contains(t.admin.id));
    // Three of the four members added above are active; with the four that createTenant brings
    // this makes 7, and the inactive administrator is missing.
    EXPECT_EQ(ids.size(), 7);
}

// The community tables, procedures and buckets across two associations and the roles: who reads
// which rows and columns, what every procedure accepts of ids from elsewhere, who may edit or
// remove a post, which stored images a post or cover may name, and the members' side of
// platform broadcasts.
#include "realtime_fixture.h"
#include "storage_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"
#include "support/test_tokens.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kelmar::test;
using kelmar::test::storage::uploadAs;

namespace {

// Names the members' bucket in the upload, sign and delete routes and in the SQL that counts
// stored objects. The publisher's bucket is a different one and is spelled out where it is used.
const QString kBucket = QStringLiteral("community-media");

// Runs one statement through adminSql and hands back its value as text, which is why callers
// compare with "1", "t" or "f" and why the inserts end in a returning clause. A failed statement
// is recorded without stopping the test, so the caller goes on with whatever value the result
// holds.
QString sqlValue(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// Writes the row by SQL instead of calling community_create_post, so a test can pick the author
// freely and needs no token. Nothing is returned but the new id, which most tests then pass to a
// procedure.
QString insertPost(const TestTenant &t, const QString &author, const QString &body = "hello") {
    return sqlValue("insert into public.community_posts (association_id, author_user_id, body) "
                    "values ($1, $2, $3) returning id",
                    {t.associationId.toUtf8(), author.toUtf8(), body.toUtf8()});
}

// Makes a top-level comment, as no parent is given. The post and the association are passed
// separately, so `t` has to be the tenant that owns `post` for the row to be consistent.
QString insertComment(const TestTenant &t, const QString &post, const QString &author) {
    return sqlValue("insert into public.community_post_comments (post_id, association_id, "
                    "author_user_id, body) values ($1, $2, $3, 'c') returning id",
                    {post.toUtf8(), t.associationId.toUtf8(), author.toUtf8()});
}

// Returns the raw answer without checking it, for calls whose refusal is the thing under test. Use
// rpcValue when the call has to succeed and its result matters.
HttpResult rpc(const QString &name, const QJsonObject &args, const QByteArray &token) {
    return api("POST", "/rest/v1/rpc/" + name, toJson(args), token);
}

// Accepts status 200 alone, so a procedure that answers 204 without a body, such as
// community_update_post, has to go through rpc instead.
QJsonValue rpcValue(const QString &name, const QJsonObject &args, const QByteArray &token) {
    const HttpResult r = rpc(name, args, token);
    EXPECT_EQ(r.status, 200) << name.toStdString() << ' ' << r.body.toStdString();
    // A procedure may answer with a bare scalar, while a JSON document is read here as an array.
    // The brackets bridge that: the body `true` becomes `[true]` and element 0 is the boolean. An
    // empty body becomes `[]`, and at(0) then gives an undefined value.
    return QJsonDocument::fromJson("[" + r.body + "]").array().at(0);
}

// Keeps two outcomes apart that both mean "sees nothing": 0 is a request that was answered with an
// empty list, -1 is a request answered with anything but 200. `filter` is the raw query string and
// is not escaped here.
int rowsSeen(const QString &table, const QString &filter, const QByteArray &token,
             int *status = nullptr) {
    const HttpResult r = api("GET", "/rest/v1/" + table + "?" + filter, {}, token);
    if (status)
        *status = r.status;
    return r.status == 200 ? int(r.array().size()) : -1;
}

// A stored image of `member` in their own folder; returns its path.
QString uploadImage(const TestTenant &t, const TestMember &member,
                    const QByteArray &type = "image/png", const QByteArray &bytes = "png-bytes",
                    const QString &ext = "png") {
    // The folder order, association first and member second, is what the bucket test below probes.
    // The unique file name lets one member upload several images without a clash.
    const QString path = t.associationId + "/" + member.id + "/" + unique("img") + "." + ext;
    const HttpResult r = uploadAs(member.token, kBucket, path, bytes, {{"Content-Type", type}});
    // A failed upload is noted but the path is still returned, so later checks on that path may
    // fail as a consequence of this one.
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return path;
}

// Ids of one broadcast and its deliveries, plus the image's object name in the publisher's bucket.
// `deliveryB` stays empty unless a second tenant was passed.
struct Delivered {
    QString broadcast, deliveryA, deliveryB, mediaPath;
};

// A live broadcast with one image, delivered to `a` (and `b` when given).
Delivered deliverBroadcast(const TestTenant &a, const TestTenant *b = nullptr) {
    Delivered d;
    d.broadcast = sqlValue(
        "insert into public.platform_broadcast_posts (body) values ('Platform news') returning id");
    d.mediaPath = "broadcasts/" + unique("b") + ".png";
    // Only the object's row is written, with no bytes behind it, which is enough for signing and
    // for rows that refer to it. The size of 3 agrees with the byte_size of the media row below,
    // and the feed test reads that 3 back.
    const SqlResult up =
        adminSql("insert into storage.objects (bucket_id, name, metadata) values "
                 "('platform-broadcast-media', $1, '{\"size\":3,\"mimetype\":\"image/png\"}')",
                 {d.mediaPath.toUtf8()});
    EXPECT_TRUE(up.ok) << up.error.toStdString();
    sqlValue("insert into public.platform_broadcast_media (broadcast_id, storage_path, mime_type, "
             "byte_size) values ($1, $2, 'image/png', 3) returning id",
             {d.broadcast.toUtf8(), d.mediaPath.toUtf8()});
    // Each association gets its own delivery row of the one broadcast. Reactions, comments and
    // shares are addressed by delivery id, so the two associations stay apart although the content
    // is common.
    const auto deliver = [&](const TestTenant &t) {
        return sqlValue("insert into public.platform_broadcast_deliveries (broadcast_id, "
                        "association_id) values ($1, $2) returning id",
                        {d.broadcast.toUtf8(), t.associationId.toUtf8()});
    };
    d.deliveryA = deliver(a);
    if (b)
        d.deliveryB = deliver(*b);
    return d;
}

} // namespace

// Puts one row in each of five tables and reads each of them as seven callers. The filters name
// the exact row, so a permitted caller counts exactly 1 and a filtered one 0, whatever else the
// database holds.
TEST(CommunityRights, RowsReachOnlyActiveUsersOfTheSameAssociation) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // Belongs to the same association as the readers who succeed, so the deactivation is what has
    // to keep this member out, not the association.
    const TestMember inactive = addMember(a.associationId, "member", false);
    const TestMember staff = createStaff();
    const QString post = insertPost(a, a.member.id);
    insertComment(a, post, a.admin.id);
    sqlValue("insert into public.community_post_reactions (post_id, user_id) values ($1, $2) "
             "returning post_id",
             {post.toUtf8(), a.admin.id.toUtf8()});
    // The path names no stored image. That does not matter here, because the insert bypasses the
    // procedure that checks images and only the visibility of the row is tested.
    sqlValue("insert into public.community_post_media (post_id, storage_path, mime_type, "
             "byte_size) values ($1, 'x/y/z.png', 'image/png', 4) returning id",
             {post.toUtf8()});
    sqlValue("insert into public.community_profiles (user_id, bio) values ($1, 'Hi') "
             "returning user_id",
             {a.member.id.toUtf8()});

    struct Read {
        const char *table;
        QString filter;
    };
    const QList<Read> reads{
        {"community_posts", "select=id,body&id=eq." + post},
        {"community_post_comments", "select=id,body&post_id=eq." + post},
        {"community_post_reactions", "select=post_id&post_id=eq." + post},
        {"community_post_media", "select=id&post_id=eq." + post},
        {"community_profiles", "select=user_id,bio&user_id=eq." + a.member.id},
    };
    struct Caller {
        const char *name;
        QByteArray token;
        int expected;
    };
    // Signed-in outsiders expect 0, an answered request with no rows, while the anonymous caller
    // expects -1, a request that is not answered with 200 at all. Swapping the two would hide a
    // table that had been opened to anonymous callers.
    const QList<Caller> callers{{"member of the association", a.member.token, 1},
                                {"treasurer of the association", a.treasurer.token, 1},
                                {"member of another association", b.member.token, 0},
                                {"administrator of another association", b.admin.token, 0},
                                {"deactivated member", inactive.token, 0},
                                {"staff", staff.token, 0},
                                {"anonymous", QByteArray(), -1}};
    // The status is printed with a failure because -1 alone does not say which refusal came back.
    for (const Read &read : reads) {
        for (const Caller &caller : callers) {
            int status = 0;
            const int seen = rowsSeen(read.table, read.filter, caller.token, &status);
            EXPECT_EQ(seen, caller.expected) << read.table << " / " << caller.name << " " << status;
        }
    }

    // A moderator's note on a removal is not for members.
    EXPECT_EQ(rowsSeen("community_posts", "select=id,deleted_reason&id=eq." + post, a.admin.token),
              -1);
    // The posts' association filter is the backend's: nothing of another association shows even
    // when asked for by its id.
    EXPECT_EQ(rowsSeen("community_posts", "select=id&association_id=eq." + a.associationId,
                       b.member.token),
              0);
}

// Tries table writes that go round the procedures, as an administrator and as a plain member. The
// member is the author of the post, so this also shows that authorship opens no direct edit or
// deletion.
TEST(CommunityRights, ClientsWriteNothingDirectlyAndReadNoBroadcastTable) {
    const TestTenant a = createTenant();
    const QString post = insertPost(a, a.member.id);
    // Gives the broadcast tables something to leak. Without a delivered broadcast, the empty reads
    // at the end would hold for posts, media and deliveries even if members could read them.
    deliverBroadcast(a);

    struct Write {
        const char *what;
        QByteArray method;
        QString target;
        QJsonObject body;
    };
    const QList<Write> writes{
        {"insert a post",
         "POST",
         "/rest/v1/community_posts",
         {{"association_id", a.associationId}, {"author_user_id", a.admin.id}, {"body", "x"}}},
        {"edit a post", "PATCH", "/rest/v1/community_posts?id=eq." + post, {{"body", "edited"}}},
        {"delete a post", "DELETE", "/rest/v1/community_posts?id=eq." + post, {}},
        {"insert a reaction",
         "POST",
         "/rest/v1/community_post_reactions",
         {{"post_id", post}, {"user_id", a.admin.id}}},
        {"insert a comment",
         "POST",
         "/rest/v1/community_post_comments",
         {{"post_id", post},
          {"association_id", a.associationId},
          {"author_user_id", a.admin.id},
          {"body", "x"}}},
        {"insert a profile",
         "POST",
         "/rest/v1/community_profiles",
         {{"user_id", a.admin.id}, {"bio", "x"}}},
    };
    for (const Write &w : writes) {
        for (const QByteArray &token : {a.admin.token, a.member.token}) {
            const HttpResult r = api(w.method, w.target, toJson(w.body), token);
            // Demands an outright refusal. A row filter alone would let a PATCH or DELETE succeed
            // with no row touched, and that would not satisfy this check.
            EXPECT_TRUE(r.status == 401 || r.status == 403) << w.what << ' ' << r.status;
        }
    }
    // "hello" is insertPost's default text, so it shows that neither PATCH got through and that
    // the row is still there after both DELETE attempts.
    EXPECT_EQ(sqlValue("select body from public.community_posts where id = $1", {post.toUtf8()}),
              "hello");

    for (const char *table :
         {"platform_broadcast_profile", "platform_broadcast_posts", "platform_broadcast_media",
          "platform_broadcast_deliveries", "platform_broadcast_reactions",
          "platform_broadcast_comments", "platform_broadcast_shares"}) {
        for (const QByteArray &token : {a.member.token, a.admin.token}) {
            int status = 0;
            // At most 0 covers both acceptable outcomes, an empty list (0) and a refused request
            // (-1). One visible row makes it 1 and fails.
            EXPECT_LE(rowsSeen(table, "select=id", token, &status), 0) << table;
            // 400 is allowed because every table is asked for a column `id`, and PostgREST answers
            // 400 for a column that a table does not have. Other statuses, such as a server error,
            // still fail although rowsSeen reports them as -1 too.
            EXPECT_TRUE(status == 200 || status == 401 || status == 403 || status == 400)
                << table << ' ' << status;
        }
    }
}

// Calls procedures as users of `a` with ids that belong to `b`, and expects 404 rather than 403,
// so the answer does not reveal that the row exists elsewhere.
TEST(CommunityRights, EveryProcedureRefusesIdsOfAnotherAssociation) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString postB = insertPost(b, b.member.id);
    const QString commentB = insertComment(b, postB, b.member.id);
    const QString postA = insertPost(a, a.member.id);
    // Lies in the caller's own association but under a different post. It separates the check "the
    // parent is in this association" from the stricter "the parent is under this very post".
    const QString commentOtherPostA = insertComment(a, insertPost(a, a.admin.id), a.admin.id);
    // Delivered to `b` alone, which is why the feed of `a` must come out empty further down.
    const Delivered onlyB = deliverBroadcast(b);

    struct Call {
        const char *name;
        QString procedure;
        QJsonObject args;
    };
    const QList<Call> calls{
        {"edit", "community_update_post", {{"p_post_id", postB}, {"p_body", "x"}}},
        {"remove", "community_delete_post", {{"p_post_id", postB}, {"p_reason", QJsonValue()}}},
        {"share", "community_share_post", {{"p_original_post_id", postB}, {"p_body", ""}}},
        {"react", "community_toggle_reaction", {{"p_post_id", postB}, {"p_reaction_type", "like"}}},
        {"comment",
         "community_add_comment",
         {{"p_post_id", postB}, {"p_body", "x"}, {"p_parent_comment_id", QJsonValue()}}},
        {"answer a comment of another association",
         "community_add_comment",
         {{"p_post_id", postA}, {"p_body", "x"}, {"p_parent_comment_id", commentB}}},
        {"answer a comment of another post",
         "community_add_comment",
         {{"p_post_id", postA}, {"p_body", "x"}, {"p_parent_comment_id", commentOtherPostA}}},
    };
    // Uses the administrator of `a`, who may remove other members' posts at home, so the refusals
    // cannot be put down to a weak role.
    for (const Call &c : calls) {
        const HttpResult r = rpc(c.procedure, c.args, a.admin.token);
        EXPECT_EQ(r.status, 404) << c.name << ' ' << r.body.toStdString();
    }
    // deliverBroadcast received `b` as its first tenant, so this is the same id as
    // `onlyB.deliveryA`, while `onlyB.deliveryB` is empty. Looking it up by broadcast finds
    // exactly one row, because there was one delivery.
    const QString deliveryB =
        sqlValue("select id from public.platform_broadcast_deliveries where broadcast_id = $1",
                 {onlyB.broadcast.toUtf8()});
    // Reading the comments is in the list beside the writes: a foreign delivery id gives 404 there
    // as well, not an empty list.
    for (const auto &[procedure, args] : QList<QPair<QString, QJsonObject>>{
             {"platform_broadcast_share", {{"p_delivery_id", deliveryB}, {"p_body", ""}}},
             {"platform_broadcast_toggle_reaction", {{"p_delivery_id", deliveryB}}},
             {"platform_broadcast_comments", {{"p_delivery_id", deliveryB}}},
             {"platform_broadcast_add_comment",
              {{"p_delivery_id", deliveryB},
               {"p_body", "x"},
               {"p_parent_comment_id", QJsonValue()}}}}) {
        const HttpResult r = rpc(procedure, args, a.member.token);
        EXPECT_EQ(r.status, 404) << procedure.toStdString() << ' ' << r.body.toStdString();
    }
    // The 1 is `postB` itself. A higher count would mean that one of the calls above had written
    // into the other association.
    EXPECT_EQ(sqlValue("select count(*) from public.community_posts where association_id = $1",
                       {b.associationId.toUtf8()}),
              "1");
    EXPECT_EQ(
        rpcValue("platform_broadcast_feed", {{"p_offset", 0}, {"p_limit", 50}}, a.member.token),
        QJsonArray());

    // Anonymous callers and users without an association reach no procedure.
    const TestMember lone = createLoneUser();
    // The first caller has no token and the second is a valid user without an association. Either
    // refusal status is accepted for both.
    for (const QByteArray &token : {QByteArray(), lone.token}) {
        const HttpResult r =
            rpc("community_create_post", {{"p_body", "x"}, {"p_media", QJsonArray()}}, token);
        EXPECT_TRUE(r.status == 401 || r.status == 403) << r.status;
    }
}

// Each case edits first and removes second, on the same post. The order matters, because a removal
// first would leave the edit facing a removed post and its status would no longer speak about the
// caller's rights.
TEST(CommunityRights, OnlyTheAuthorEditsAndTheAuthorOrAnAdministratorRemoves) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    struct Case {
        const char *who;
        QByteArray token;
        int edit;
        int remove;
    };
    // Read the statuses as: 204 done, 403 the post is visible but not yours to change, 404 no such
    // post for you. The administrator's row holds both 403 and 204, since moderating allows taking
    // a post down but not rewriting its words.
    const QList<Case> cases{{"the author", a.member.token, 204, 204},
                            {"another member", a.secretary.token, 403, 403},
                            {"the administrator", a.admin.token, 403, 204},
                            {"another association's administrator", b.admin.token, 404, 404}};
    for (const Case &c : cases) {
        // A fresh post for each case, as the successful removal in the first one would spoil the
        // next.
        const QString post = insertPost(a, a.member.id);
        EXPECT_EQ(rpc("community_update_post", {{"p_post_id", post}, {"p_body", "edited"}}, c.token)
                      .status,
                  c.edit)
            << c.who;
        EXPECT_EQ(
            rpc("community_delete_post", {{"p_post_id", post}, {"p_reason", QJsonValue()}}, c.token)
                .status,
            c.remove)
            << c.who;
        // Removal only sets deleted_at, so the row can still be queried. PostgreSQL gives the
        // boolean as "t" or "f", and a refused caller must have left it at "f".
        EXPECT_EQ(
            sqlValue("select deleted_at is not null from public.community_posts where id = $1",
                     {post.toUtf8()}),
            c.remove == 204 ? "t" : "f")
            << c.who;
    }
    // A removed post takes no more edits, reactions, comments or shares.
    const QString removed = insertPost(a, a.member.id);
    // Marks the post removed by SQL, so the calls below do not depend on community_delete_post
    // working.
    adminSql("update public.community_posts set deleted_at = now() where id = $1",
             {removed.toUtf8()});
    // The caller is the post's author, who can still read a removed post, as the last test of the
    // file shows. Being able to read it is therefore not enough to react to it.
    EXPECT_EQ(rpc("community_toggle_reaction",
                  {{"p_post_id", removed}, {"p_reaction_type", "like"}}, a.member.token)
                  .status,
              404);
    EXPECT_EQ(rpc("community_share_post", {{"p_original_post_id", removed}, {"p_body", ""}},
                  a.member.token)
                  .status,
              404);
}

// Covers two places where a client hands in a storage path, the media of a new post and the cover
// of a profile. Both must tie the path to an object that the caller stored.
TEST(CommunityRights, PostsAndCoversNameOnlyTheCallersOwnStoredImagesWithTheirRealTypeAndSize) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // Type and size are chosen to differ from what the call claims later: webp with 1234 bytes
    // against "image/png" with 1 byte. With equal values, the test could not tell where the stored
    // figures came from.
    const QString own = uploadImage(a, a.member, "image/webp", QByteArray(1234, 'w'), "webp");
    // Same association, other folder. Members may view this image, so its refusal below shows that
    // being able to read an image does not allow posting it.
    const QString colleagues = uploadImage(a, a.secretary);
    const QString elsewhere = uploadImage(b, b.member);
    // Has the right folder but no object behind it, so a check of the path's prefix alone would
    // let it through.
    const QString missing = a.associationId + "/" + a.member.id + "/none.png";

    const auto create = [&](const QJsonArray &media) {
        return rpc("community_create_post", {{"p_body", "pics"}, {"p_media", media}},
                   a.member.token);
    };
    // Malformed items must end in a 400 like the forbidden ones, not in a server error. The list
    // of eleven repeats the caller's own valid image, so ownership cannot be the reason for that
    // refusal.
    for (const auto &[what, media] : QList<QPair<const char *, QJsonArray>>{
             {"another member's image", {QJsonObject{{"storage_path", colleagues}}}},
             {"another association's image", {QJsonObject{{"storage_path", elsewhere}}}},
             {"a path with nothing stored", {QJsonObject{{"storage_path", missing}}}},
             {"a path that is not text", {QJsonObject{{"storage_path", 7}}}},
             {"an item that is not a map", {QJsonValue("x")}},
             {"eleven images",
              QJsonArray{own, own, own, own, own, own, own, own, own, own, own}}}) {
        EXPECT_EQ(create(media).status, 400) << what;
    }
    EXPECT_EQ(
        rpc("community_create_post", {{"p_body", "x"}, {"p_media", QJsonObject()}}, a.member.token)
            .status,
        400);

    // The call's type and size are not believed.
    const QJsonValue id = rpcValue(
        "community_create_post",
        {{"p_body", "pics"},
         {"p_media", QJsonArray{QJsonObject{
                         {"storage_path", own}, {"mime_type", "image/png"}, {"byte_size", 1}}}}},
        a.member.token);
    // Joins three columns into one text so a single comparison covers them. For the upload above
    // it gives "image/webp 1234 0": the stored object's type and size, then position 0 for the
    // first image. In SQL a null in any column makes the whole text null, which would fail too.
    EXPECT_EQ(sqlValue("select mime_type || ' ' || byte_size || ' ' || sort_order from "
                       "public.community_post_media where post_id = $1",
                       {id.toString().toUtf8()}),
              "image/webp 1234 0");

    // Returns only the status, with bio and location held constant, so the cover path is the one
    // thing that varies between the calls.
    const auto cover = [&](const QJsonValue &path) {
        return rpc("community_update_my_profile",
                   {{"p_bio", "Hi"}, {"p_show_location", false}, {"p_cover_image_path", path}},
                   a.member.token)
            .status;
    };
    EXPECT_EQ(cover(colleagues), 400);
    EXPECT_EQ(cover(elsewhere), 400);
    EXPECT_EQ(cover(own), 204);
    // A null path is valid input and not a missing image. The call after this one relies on that:
    // it passes null again, with a bio of 501 characters to be refused.
    EXPECT_EQ(cover(QJsonValue()), 204);
    EXPECT_EQ(rpc("community_update_my_profile",
                  {{"p_bio", QString(501, 'x')},
                   {"p_show_location", true},
                   {"p_cover_image_path", QJsonValue()}},
                  a.member.token)
                  .status,
              400);
}

// Checks the bucket in three steps: who may store under which path, who may sign an image for
// viewing, and who may delete it. Writing and deleting depend on the member, signing on the
// association.
TEST(CommunityRights, TheBucketKeepsWritesToOwnFoldersAndReadsToTheAssociation) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // The trailing slash is part of the prefix, so the file names are appended directly.
    const QString mine = a.associationId + "/" + a.member.id + "/";
    struct Upload {
        const char *what;
        QString path;
        QByteArray type;
        bool stored;
    };
    // Each refused row breaks one rule while keeping the rest right. In the second folder case the
    // member's own id sits under the other association, so a check of the member folder alone
    // would wrongly accept it. The last three rows show that the extension and the content type
    // both have to be acceptable.
    const QList<Upload> uploads{
        {"own folder, png", mine + unique("p") + ".png", "image/png", true},
        {"own folder, jpeg", mine + unique("p") + ".jpeg", "image/jpeg", true},
        {"another member's folder", a.associationId + "/" + a.admin.id + "/x.png", "image/png",
         false},
        {"another association's folder", b.associationId + "/" + a.member.id + "/x.png",
         "image/png", false},
        {"the association's root", a.associationId + "/x.png", "image/png", false},
        {"a listed extension with another type", mine + "x.png", "text/html", false},
        {"an unlisted extension", mine + "x.gif", "image/gif", false},
        {"an image type under an unlisted extension", mine + "x.svg", "image/png", false},
    };
    for (const Upload &u : uploads) {
        const HttpResult r =
            uploadAs(a.member.token, kBucket, u.path, "bytes", {{"Content-Type", u.type}});
        // Compares stored or not stored, leaving the exact refusal status open. For a refused row,
        // any status but 200 passes.
        EXPECT_EQ(r.status == 200, u.stored) << u.what << ' ' << r.status;
    }
    // Larger than 10 MiB: the bucket's own limit.
    EXPECT_NE(uploadAs(a.member.token, kBucket, mine + "big.jpg", QByteArray(10485761, 'j'),
                       {{"Content-Type", "image/jpeg"}})
                  .status,
              200);

    const QString imageA = uploadImage(a, a.member);
    const QString imageB = uploadImage(b, b.member);
    // Asks for both associations' images in one request and returns the paths that were signed.
    // The request as a whole answers 200 even when some paths are refused, so the status alone
    // says nothing about rights.
    const auto signMany = [&](const QByteArray &token) {
        const HttpResult r = api(
            "POST", "/storage/v1/object/sign/" + kBucket,
            toJson(QJsonObject{{"expiresIn", 1800}, {"paths", QJsonArray{imageA, imageB}}}), token);
        EXPECT_EQ(r.status, 200) << r.body.toStdString();
        QStringList signedPaths;
        // A refused path still has an entry in the answer, with a JSON null as its signedURL.
        // Entries are therefore picked by that field, not counted.
        for (const QJsonValue &v : r.array())
            if (!v.toObject().value("signedURL").isNull())
                signedPaths << v.toObject().value("path").toString();
        return signedPaths;
    };
    // The secretary did not upload the image, so this shows that viewing reaches the whole
    // association. Staff belong to neither association and get no path signed.
    EXPECT_EQ(signMany(a.secretary.token), QStringList{imageA});
    EXPECT_EQ(signMany(b.admin.token), QStringList{imageB});
    EXPECT_EQ(signMany(createStaff().token), QStringList());

    // Removal reaches one's own objects only; the others stay silently.
    api("DELETE", "/storage/v1/object/" + kBucket,
        toJson(QJsonObject{{"prefixes", QJsonArray{imageA}}}), a.admin.token);
    api("DELETE", "/storage/v1/object/" + kBucket,
        toJson(QJsonObject{{"prefixes", QJsonArray{imageA}}}), b.member.token);
    // The status of a delete is not looked at, since objects one may not remove are passed over
    // without an error. Counting the stored rows is what shows the effect: still 1 after the
    // administrator of `a` and a member of `b` have tried.
    EXPECT_EQ(sqlValue("select count(*) from storage.objects where bucket_id = $1 and name = $2",
                       {kBucket.toUtf8(), imageA.toUtf8()}),
              "1");
    // The same request with the uploader's token. It comes last because it really removes the
    // object, and it proves that the two attempts before failed for lack of rights and not because
    // the request was malformed.
    api("DELETE", "/storage/v1/object/" + kBucket,
        toJson(QJsonObject{{"prefixes", QJsonArray{imageA}}}), a.member.token);
    EXPECT_EQ(sqlValue("select count(*) from storage.objects where bucket_id = $1 and name = $2",
                       {kBucket.toUtf8(), imageA.toUtf8()}),
              "0");
}

// Signing in the publisher's bucket follows the delivery: `a` received the broadcast, `b` did not,
// and the same path gives them different answers.
TEST(CommunityRights, MembersSignOnlyTheBroadcastImagesAndLogoDeliveredToThem) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const Delivered d = deliverBroadcast(a);
    const QString logo = "profile/logo/" + unique("l") + ".png";
    adminSql("insert into storage.objects (bucket_id, name, metadata) values "
             "('platform-broadcast-media', $1, '{\"size\":3,\"mimetype\":\"image/png\"}')",
             {logo.toUtf8()});
    // The profile is shared by the whole database, so its logo has to be put back at the end.
    // coalesce turns a null into '', which can travel as text, and nullif turns it back: null
    // becomes '' here and null again on restoring.
    const QString previousLogo =
        sqlValue("select coalesce(logo_path, '') from public.platform_broadcast_profile");
    // Has no where clause, so it touches every row of the profile table. The code treats that
    // table as holding one row.
    adminSql("update public.platform_broadcast_profile set logo_path = $1", {logo.toUtf8()});

    // Gives the status only. The checks that use it are EXPECTs on purpose of the flow: an ASSERT
    // would leave the test at once and skip the statement that restores the logo.
    const auto sign = [&](const QString &path, const QByteArray &token) {
        return api("POST", "/storage/v1/object/sign/platform-broadcast-media/" + path,
                   toJson(QJsonObject{{"expiresIn", 1800}}), token)
            .status;
    };
    EXPECT_EQ(sign(d.mediaPath, a.member.token), 200);
    // The logo is not part of a broadcast's media; it is reachable because the profile names it.
    // Without the update above, the new object would be linked to nothing.
    EXPECT_EQ(sign(logo, a.member.token), 200);
    EXPECT_NE(sign(d.mediaPath, b.member.token), 200);
    EXPECT_NE(sign(d.mediaPath, QByteArray()), 200);
    // Members never write to the publisher's bucket.
    EXPECT_NE(uploadAs(a.admin.token, "platform-broadcast-media", "broadcasts/x.png", "x",
                       {{"Content-Type", "image/png"}})
                  .status,
              200);
    // Must stay the last step, after every check that signs the logo.
    adminSql("update public.platform_broadcast_profile set logo_path = nullif($1, '')",
             {previousLogo.toUtf8()});
}

// Builds one delivery with a reaction, a comment, a reply and a re-share, then reads the feed from
// both associations. The steps depend on each other: the counts read from the feed are the sum of
// the calls before it.
TEST(CommunityRights, TheBroadcastFeedHoldsDeliveriesAndResharesWithCountsOfTheCaller) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // The same broadcast goes to both associations, so counts kept per broadcast instead of per
    // delivery would show up in the feed of `b`.
    const Delivered d = deliverBroadcast(a, &b);
    // A second broadcast, delivered to `a` and then marked removed. It must not appear, and the
    // feed size of 2 further down depends on that.
    const QString removed = deliverBroadcast(a).broadcast;
    adminSql("update public.platform_broadcast_posts set deleted_at = now() where id = $1",
             {removed.toUtf8()});

    // The answer is the state after the call: true means that the reaction is now set.
    EXPECT_EQ(rpcValue("platform_broadcast_toggle_reaction", {{"p_delivery_id", d.deliveryA}},
                       a.member.token),
              QJsonValue(true));
    // The returned id serves twice as a parent, once for a valid reply and once for an attempt
    // from the other association.
    const QJsonValue comment = rpcValue("platform_broadcast_add_comment",
                                        {{"p_delivery_id", d.deliveryA},
                                         {"p_body", "Great"},
                                         {"p_parent_comment_id", QJsonValue()}},
                                        a.admin.token);
    rpcValue(
        "platform_broadcast_add_comment",
        {{"p_delivery_id", d.deliveryA}, {"p_body", "Agreed"}, {"p_parent_comment_id", comment}},
        a.member.token);
    // A parent of the other association's delivery of the same broadcast is not this thread's.
    EXPECT_EQ(
        rpc("platform_broadcast_add_comment",
            {{"p_delivery_id", d.deliveryB}, {"p_body", "x"}, {"p_parent_comment_id", comment}},
            b.member.token)
            .status,
        404);
    // Shared by the secretary while the feed is read by the member, so the sharer's id can be told
    // apart from the reader's. The returned value is the share's id, compared with `share_id`
    // below.
    const QJsonValue share =
        rpcValue("platform_broadcast_share",
                 {{"p_delivery_id", d.deliveryA}, {"p_body", "Read this"}}, a.secretary.token);

    const QJsonArray feed =
        rpcValue("platform_broadcast_feed", {{"p_offset", 0}, {"p_limit", 50}}, a.member.token)
            .toArray();
    // Two entries: the re-share and the delivery itself. This is an ASSERT because the elements
    // are read by index next. The re-share, made last, is expected first.
    ASSERT_EQ(feed.size(), 2);
    const QJsonObject repost = feed.at(0).toObject();
    const QJsonObject plain = feed.at(1).toObject();
    EXPECT_TRUE(repost.value("is_repost").toBool());
    EXPECT_EQ(repost.value("share_id"), share);
    EXPECT_EQ(repost.value("share_body").toString(), "Read this");
    EXPECT_EQ(repost.value("sharer_id").toString(), a.secretary.id);
    // A re-share carries the broadcast's own text in `body` and the sharer's words in
    // `share_body`, so neither replaces the other.
    EXPECT_EQ(repost.value("body").toString(), "Platform news");
    EXPECT_FALSE(plain.value("is_repost").toBool());
    EXPECT_EQ(plain.value("delivery_id").toString(), d.deliveryA);
    EXPECT_EQ(plain.value("reaction_count"), QJsonValue(1));
    // The comment by the administrator and the member's reply make 2, so replies are counted along
    // with top-level comments.
    EXPECT_EQ(plain.value("comment_count"), QJsonValue(2));
    // Belongs to the caller, not to the delivery: it is true because the feed is read with the
    // token that reacted above.
    EXPECT_EQ(plain.value("reacted_by_me"), QJsonValue(true));
    EXPECT_EQ(plain.value("media").toArray().at(0).toObject().value("byte_size"), QJsonValue(3));

    // The other association's delivery has its own counts, and no re-share of ours.
    const QJsonArray feedB =
        rpcValue("platform_broadcast_feed", {{"p_offset", 0}, {"p_limit", 50}}, b.member.token)
            .toArray();
    // One entry only, because the removed broadcast was never delivered to `b` and the secretary's
    // re-share stays in `a`.
    ASSERT_EQ(feedB.size(), 1);
    EXPECT_EQ(feedB.at(0).toObject().value("reaction_count"), QJsonValue(0));
    EXPECT_EQ(feedB.at(0).toObject().value("reacted_by_me"), QJsonValue(false));

    // Gives the reply as an entry of its own beside its parent, so the list has as many entries as
    // comment_count says.
    EXPECT_EQ(
        rpcValue("platform_broadcast_comments", {{"p_delivery_id", d.deliveryA}}, a.member.token)
            .toArray()
            .size(),
        2);
    // The second toggle takes the reaction back and answers false. It has to come after the feed
    // was read, where a reaction_count of 1 is expected.
    EXPECT_EQ(rpcValue("platform_broadcast_toggle_reaction", {{"p_delivery_id", d.deliveryA}},
                       a.member.token),
              QJsonValue(false));
}

// Checks the return values of the reaction toggle, then the limits that community_add_comment puts
// on its text and its ids.
TEST(CommunityRights, ReactionsToggleAsBooleansAndCommentsCheckTheirText) {
    const TestTenant a = createTenant();
    const QString post = insertPost(a, a.admin.id);
    const QJsonObject like{{"p_post_id", post}, {"p_reaction_type", "like"}};
    EXPECT_EQ(rpcValue("community_toggle_reaction", like, a.member.token), QJsonValue(true));
    EXPECT_EQ(rpcValue("community_toggle_reaction", like, a.member.token), QJsonValue(false));
    // A reaction type that is not accepted counts as bad input, hence 400 and not the 404 of an
    // unknown post.
    EXPECT_EQ(rpc("community_toggle_reaction", {{"p_post_id", post}, {"p_reaction_type", "love"}},
                  a.member.token)
                  .status,
              400);
    // Text of blanks only counts as empty, and 5001 characters are too many. Both are refused
    // although neither string is empty in the strict sense.
    for (const QString &body : {QString("   "), QString(5001, 'x')}) {
        EXPECT_EQ(
            rpc("community_add_comment",
                {{"p_post_id", post}, {"p_body", body}, {"p_parent_comment_id", QJsonValue()}},
                a.member.token)
                .status,
            400);
    }
    // An id that is no UUID fails on conversion and gives 400, whereas a well-formed id that the
    // caller cannot reach gives 404, as in the tests above.
    EXPECT_EQ(
        rpc("community_add_comment",
            {{"p_post_id", "not-a-uuid"}, {"p_body", "x"}, {"p_parent_comment_id", QJsonValue()}},
            a.member.token)
            .status,
        400);
    const QJsonValue top = rpcValue(
        "community_add_comment",
        {{"p_post_id", post}, {"p_body", " spaced "}, {"p_parent_comment_id", QJsonValue()}},
        a.member.token);
    // The blanks around the text survive, so trimming serves only to decide whether a comment is
    // empty and does not alter what is stored.
    EXPECT_EQ(sqlValue("select body from public.community_post_comments where id = $1",
                       {top.toString().toUtf8()}),
              " spaced ");
}

// Follows one block from being set to being lifted, asking from both sides, and then tries the
// same across associations.
TEST(CommunityRights, ABlockEitherWayClosesChatAndStaysWithinOneAssociation) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // Goes through rpcValue, so the question itself must answer 200 even when the result is false,
    // as it is for a member of another association.
    const auto allowed = [](const TestMember &from, const TestMember &to) {
        return rpcValue("community_chat_allowed", {{"p_target_user_id", to.id}}, from.token);
    };
    // Returns the raw result because the attempt across associations is meant to fail.
    const auto block = [](const TestMember &from, const TestMember &to, bool blocked) {
        return rpc("community_set_member_block",
                   {{"p_target_user_id", to.id}, {"p_blocked", blocked}}, from.token);
    };
    // The starting point. Without it, the false answers below could come from chat being closed
    // for some other reason.
    EXPECT_EQ(allowed(a.member, a.secretary), QJsonValue(true));
    EXPECT_EQ(block(a.member, a.secretary, true).status, 200);
    EXPECT_EQ(allowed(a.member, a.secretary), QJsonValue(false));
    // The secretary blocked nobody, yet is closed out as well: one row in one direction is enough
    // to stop both.
    EXPECT_EQ(allowed(a.secretary, a.member), QJsonValue(false));
    // Only the blocker sees the block.
    const QString filter = "select=blocked_user_id&blocked_user_id=eq." + a.secretary.id;
    // The filter names the blocked person, so the row would match for each of the three readers.
    // The 1, 0 and 0 therefore come from who is asking: neither the blocked person nor the
    // administrator sees it.
    EXPECT_EQ(rowsSeen("community_member_blocks", filter, a.member.token), 1);
    EXPECT_EQ(rowsSeen("community_member_blocks", filter, a.secretary.token), 0);
    EXPECT_EQ(rowsSeen("community_member_blocks", filter, a.admin.token), 0);
    EXPECT_EQ(block(a.member, a.secretary, false).status, 200);
    EXPECT_EQ(allowed(a.secretary, a.member), QJsonValue(true));

    // Members of another association can be neither blocked nor written to.
    EXPECT_NE(block(a.member, b.member, true).status, 200);
    EXPECT_EQ(allowed(a.member, b.member), QJsonValue(false));
    // Covers two things at once: lifting the block deleted the row instead of marking it, and the
    // refused block across associations left none behind.
    EXPECT_EQ(
        sqlValue("select count(*) from public.community_member_blocks where blocker_user_id = $1",
                 {a.member.id.toUtf8()}),
        "0");
}

// Proves an absence, so it first has to make sure that the listening works. It joins with a
// wildcard, performs the writes, then waits for a marker change that must arrive, and only then
// looks at what else came in.
TEST(CommunityRights, NoCommunityRowTravelsOverRealtime) {
    const TestTenant a = createTenant();
    // The feed has no live channel: its tables are not captured, so none can be subscribed to
    // by name, and an administrator of the writing association listening to every public table
    // (the one who could read the rows) receives none of them.
    const QStringList feedTables{"community_posts", "community_post_comments",
                                 "community_post_reactions", "platform_broadcast_posts"};
    auto socket = std::make_shared<TestSocket>();
    // The phrase looked for is part of the answer to a refused join, so finding it means that the
    // table cannot be listened to by name.
    for (const QString &table : feedTables) {
        EXPECT_TRUE(
            joinAnswer(*socket, tableChangesJoin(unique("community_rt"), table, a.admin.token))
                .contains("Realtime is enabled"))
            << table.toStdString();
    }
    QString error;
    // The subscription has to be in place before the writes begin; otherwise silence would prove
    // nothing. A result that is not positive stops the test, with the reason in `error`.
    ASSERT_GT(joinAndSettle(*socket, tableChangesJoin(unique("community_all"), "*", a.admin.token),
                            &error),
              0)
        << error.toStdString();
    // A captured table on the same socket marks when the writes below have been fanned out:
    // changes go out in the order they were logged.
    RealtimeFixture fence;
    const RealtimeUser watcher = fence.user(newUuid());
    const QString fenceTopic = unique("fence");
    // Joins on the same socket as the wildcard listener, since the marker can only speak for the
    // order of messages within one connection.
    ASSERT_GT(joinAndSettle(*socket, fence.join(fenceTopic, "9", "*", {}, watcher.token), &error),
              0)
        << error.toStdString();

    // Writes through the procedures instead of the SQL helpers, so the post, comment and reaction
    // come about the way a client makes them.
    const QJsonValue post = rpcValue(
        "community_create_post", {{"p_body", "live?"}, {"p_media", QJsonArray()}}, a.member.token);
    // An empty id would mean that no post was written. The rest would then pass without having
    // tested a single change.
    ASSERT_FALSE(post.toString().isEmpty());
    rpcValue("community_add_comment",
             {{"p_post_id", post}, {"p_body", "x"}, {"p_parent_comment_id", QJsonValue()}},
             a.member.token);
    rpcValue("community_toggle_reaction", {{"p_post_id", post}, {"p_reaction_type", "like"}},
             a.member.token);
    // Has to be the last write. Changes go out in the order they were logged, so by the time this
    // one arrives, changes from the three writes above would have been sent before it.
    fence.insert(watcher.associationId, watcher.id, "fence");

    // Generous: the fan-out may lag far behind on a loaded machine.
    ASSERT_FALSE(socket->waitFor("postgres_changes", "realtime:" + fenceTopic, 30000).isEmpty())
        << "the captured table's change never arrived";
    // Reads on until next gives an empty message, so a change that arrives close behind the marker
    // is looked at too.
    for (QJsonObject m = socket->next(200); !m.isEmpty(); m = socket->next(200)) {
        // The socket carries other events besides table changes, and these have no table to check.
        if (m.value("event").toString() != "postgres_changes")
            continue;
        const QString table =
            m.value("payload").toObject().value("data").toObject().value("table").toString();
        // Only the feed's tables are forbidden. A change of another table may arrive on this
        // socket and is no failure.
        EXPECT_FALSE(feedTables.contains(table)) << toJson(m).toStdString();
    }
}

// Sets a removed post beside a live one that has a removed comment, and compares what four members
// of the association can read of each. Everything hangs on who wrote the removed item.
TEST(CommunityRights, ARemovedPostOrCommentIsReadByItsAuthorAlone) {
    const TestTenant a = createTenant();
    // The wording occurs nowhere else in the test, so it can be searched for in a raw answer at
    // the end.
    const QString post = insertPost(a, a.member.id, "removed words");
    // This comment is never removed itself. Where it cannot be read, that follows from the state
    // of the post it belongs to.
    const QString comment = insertComment(a, post, a.secretary.id);
    const QString live = insertPost(a, a.treasurer.id, "still here");
    // The reverse case: the post stays live and its comment goes. The post belongs to the
    // treasurer, so the removed comment's author and the post's author are different people.
    const QString removedComment = insertComment(a, live, a.member.id);
    const QString liveComment = insertComment(a, live, a.secretary.id);
    // The reaction is the administrator's own, and still the administrator is expected not to see
    // it once the post is removed.
    sqlValue("insert into public.community_post_reactions (post_id, user_id) values ($1, $2) "
             "returning post_id",
             {post.toUtf8(), a.admin.id.toUtf8()});
    // Removed by the administrator through the procedure, the comment by the superuser.
    ASSERT_EQ(rpc("community_delete_post", {{"p_post_id", post}, {"p_reason", "off topic"}},
                  a.admin.token)
                      .status /
                  100,
              2);
    // Marks the comment by SQL. The returning clause gives sqlValue a value to read.
    sqlValue("update public.community_post_comments set deleted_at = now() where id = $1 "
             "returning id",
             {removedComment.toUtf8()});
    struct Reader {
        const char *who;
        QByteArray token;
        // the removed post, its comment, its reaction (all three its author's to read); the
        // removed comment of the live post;
        // the live post and its live comment
        QList<int> seen;
    };
    // The member wrote both the removed post and the removed comment, hence 1 in every column. The
    // secretary gets 0 even for their own comment under the removed post, and the treasurer gets 0
    // for a removed comment under their own live post.
    const Reader readers[] = {
        {"the post's author", a.member.token, {1, 1, 1, 1, 1, 1}},
        {"the administrator who removed it", a.admin.token, {0, 0, 0, 0, 1, 1}},
        {"the author of a comment under it", a.secretary.token, {0, 0, 0, 0, 1, 1}},
        {"another member", a.treasurer.token, {0, 0, 0, 0, 1, 1}},
    };
    for (const Reader &r : readers) {
        // The order of these reads has to match the columns of `Reader::seen`, because the two
        // lists are compared position by position.
        const QList<int> seen{
            rowsSeen("community_posts", "select=id,body&id=eq." + post, r.token),
            rowsSeen("community_post_comments", "select=id,body&id=eq." + comment, r.token),
            rowsSeen("community_post_reactions", "select=post_id&post_id=eq." + post, r.token),
            rowsSeen("community_post_comments", "select=id,body&id=eq." + removedComment, r.token),
            rowsSeen("community_posts", "select=id&id=eq." + live, r.token),
            rowsSeen("community_post_comments", "select=id&id=eq." + liveComment, r.token)};
        // The expected zeros are strict: a read answered with an error gives -1 and fails, so the
        // rows must be filtered out of an answered request. The last two columns make sure that
        // each reader can read at all.
        EXPECT_EQ(seen, r.seen) << r.who;
    }
    // Read in one list with a live post, the removed post's words stay away.
    const HttpResult embedded =
        api("GET", "/rest/v1/community_posts?select=id,body&id=in.(" + post + "," + live + ")", {},
            a.treasurer.token);
    // Searches the raw body instead of counting rows, so the words are found wherever in the
    // answer they might appear.
    EXPECT_FALSE(embedded.body.contains("removed words")) << embedded.body.toStdString();
}

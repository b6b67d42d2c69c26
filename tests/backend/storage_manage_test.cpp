// Listing, removal, move and copy of objects, and the bucket routes.
#include "backend/storage_fixture.h"

#include "support/admin_sql.h"
#include "support/test_tokens.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kelmar::test;
using namespace kelmar::test::storage;

namespace {

// Keeps the order of the reply, so comparing the result also checks the sorting. An entry without
// a name shows up as an empty string and is not dropped.
QStringList namesOf(const QJsonArray &entries) {
    QStringList names;
    for (const QJsonValue &v : entries)
        names.append(v.toObject().value("name").toString());
    return names;
}

HttpResult listAs(const QByteArray &token, const QString &bucket, const QJsonObject &body) {
    return api("POST", "/storage/v1/object/list/" + bucket, toJson(body), token);
}

} // namespace

// Six objects make four entries: the three keys below "sub" fold into one.
TEST(StorageManage, ListShowsOneFolderLevelWithFoldersAsEntries) {
    const StorageWorld w = makeWorld();
    const QString f = w.a.folder;
    for (const QString &k : {f + "/b.txt", f + "/a.txt", f + "/sub/c.txt", f + "/sub/d.txt",
                             f + "/sub/deeper/e.txt", f + "/Bravo.txt"})
        ASSERT_EQ(
            uploadAs(w.a.token, w.privateBucket, k, "x", {{"Content-Type", "text/plain"}}).status,
            200);

    const HttpResult top = listAs(w.a.token, w.privateBucket, {{"prefix", f}});
    ASSERT_EQ(top.status, 200) << top.body.toStdString();
    // Upper case sorts before lower case here, so "Bravo.txt" precedes "a.txt"; a sort that
    // ignores case would put it last of the three files.
    EXPECT_EQ(namesOf(top.array()), QStringList({"Bravo.txt", "a.txt", "b.txt", "sub"}));
    // Entries carry the keys of the golden reply; folders have a null id and metadata.
    const QJsonObject shape = golden("list_reply.json").array()[0].toObject();
    for (const QJsonValue &v : top.array()) {
        const QJsonObject e = v.toObject();
        // QJsonObject returns its keys sorted, so this compares the set of names and not the order
        // in the reply text.
        EXPECT_EQ(e.keys(), shape.keys());
        // Serves as the expected value of both null checks: null for "sub", not null for a file.
        const bool folder = e.value("name").toString() == "sub";
        EXPECT_EQ(e.value("id").isNull(), folder);
        EXPECT_EQ(e.value("metadata").isNull(), folder);
        if (!folder) {
            EXPECT_EQ(e.value("metadata").toObject().value("mimetype").toString(), "text/plain");
        }
    }

    // The prefix may end in a slash. "deeper" is listed as a folder, and its e.txt does not
    // appear.
    EXPECT_EQ(namesOf(listAs(w.a.token, w.privateBucket, {{"prefix", f + "/sub/"}}).array()),
              QStringList({"c.txt", "d.txt", "deeper"}));
    // "Bravo.txt" matches, so case is ignored. "sub" contains a b as well but is not expected, so
    // the search is no plain substring match over the entries.
    EXPECT_EQ(namesOf(listAs(w.a.token, w.privateBucket, {{"prefix", f}, {"search", "b"}}).array()),
              QStringList({"Bravo.txt", "b.txt"}));
    // In descending order the entries are sub, b.txt, a.txt, Bravo.txt. Offset 1 skips "sub" and
    // limit 2 keeps the next two, so paging has to happen after sorting and has to count folders.
    EXPECT_EQ(namesOf(listAs(w.a.token, w.privateBucket,
                             {{"prefix", f},
                              {"limit", 2},
                              {"offset", 1},
                              {"sortBy", QJsonObject{{"column", "name"}, {"order", "desc"}}}})
                          .array()),
              QStringList({"b.txt", "a.txt"}));
    // A sort column outside the list falls back to the name, never into the SQL.
    const HttpResult odd =
        listAs(w.a.token, w.privateBucket,
               {{"prefix", f},
                {"sortBy", QJsonObject{{"column", "name; drop table x"}, {"order", "asc"}}}});
    EXPECT_EQ(odd.status, 200);
    // The four entries of the first listing: the odd column costs the caller neither an error nor
    // a result.
    EXPECT_EQ(odd.array().size(), 4);
    // Wildcards in the search are plain characters.
    EXPECT_EQ(listAs(w.a.token, w.privateBucket, {{"prefix", f}, {"search", "%"}}).array(),
              QJsonArray());
}

TEST(StorageManage, RemoveDeletesListedObjectsAndTheirFiles) {
    const StorageWorld w = makeWorld();
    const QString one = w.a.folder + "/1.jpg";
    const QString two = w.a.folder + "/2.jpg";
    const QString three = w.a.folder + "/3.jpg";
    // Collected at upload, because the files are found by id and the rows that hold the ids are
    // about to go.
    QStringList ids;
    for (const QString &k : {one, two, three}) {
        const HttpResult up = uploadAs(w.a.token, w.privateBucket, k, "x");
        ASSERT_EQ(up.status, 200);
        ids.append(up.object().value("Id").toString());
    }

    // The third path was never uploaded. It must neither fail the request nor appear among the
    // removed names.
    const HttpResult r =
        api("DELETE", "/storage/v1/object/" + w.privateBucket,
            toJson(QJsonObject{{"prefixes", QJsonArray{one, two, w.a.folder + "/never.jpg"}}}),
            w.a.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    QStringList removed = namesOf(r.array());
    // Sorted first, so the test does not depend on the order in which the removals are reported.
    removed.sort();
    EXPECT_EQ(removed, QStringList({one, two}));
    EXPECT_EQ(r.array()[0].toObject().value("bucket_id").toString(), w.privateBucket);
    EXPECT_FALSE(QFile::exists(objectFilePath(ids[0])));
    EXPECT_FALSE(QFile::exists(objectFilePath(ids[1])));
    EXPECT_EQ(downloadAs(w.a.token, w.privateBucket, one).status, 404);

    // The other form of removal: the key stands in the target and there is no body.
    const HttpResult single = api(
        "DELETE", "/storage/v1/object/" + w.privateBucket + "/" + encoded(three), {}, w.a.token);
    EXPECT_EQ(single.status, 200);
    EXPECT_FALSE(QFile::exists(objectFilePath(ids[2])));

    // A body without "prefixes" is an error, not a request to remove nothing or everything.
    EXPECT_EQ(api("DELETE", "/storage/v1/object/" + w.privateBucket, "{}", w.a.token).status, 400);
}

TEST(StorageManage, MoveRenamesAndCopyDuplicatesTheBytes) {
    const StorageWorld w = makeWorld();
    const QString from = w.a.folder + "/draft.txt";
    const QString to = w.a.folder + "/final/report.txt";
    const HttpResult up = uploadAs(w.a.token, w.privateBucket, from, "report");
    ASSERT_EQ(up.status, 200);
    // The id taken before the move is used afterwards to show that the file on disk stayed where
    // it was.
    const QString id = up.object().value("Id").toString();

    const HttpResult moved =
        api("POST", "/storage/v1/object/move",
            toJson(QJsonObject{
                {"bucketId", w.privateBucket}, {"sourceKey", from}, {"destinationKey", to}}),
            w.a.token);
    ASSERT_EQ(moved.status, 200) << moved.body.toStdString();
    EXPECT_EQ(downloadAs(w.a.token, w.privateBucket, from).status, 404);
    EXPECT_EQ(downloadAs(w.a.token, w.privateBucket, to).body, "report");
    // Files are named by id and not by key, so a move leaves the file in place under the same
    // name.
    EXPECT_TRUE(QFile::exists(objectFilePath(id)));

    const QString copyKey = w.a.folder + "/copy.txt";
    const HttpResult copied =
        api("POST", "/storage/v1/object/copy",
            toJson(QJsonObject{
                {"bucketId", w.privateBucket}, {"sourceKey", to}, {"destinationKey", copyKey}}),
            w.a.token);
    ASSERT_EQ(copied.status, 200) << copied.body.toStdString();
    EXPECT_EQ(copied.object().value("Key").toString(), w.privateBucket + "/" + copyKey);
    const QString copyId = copied.object().value("Id").toString();
    // A copy needs an id and a file of its own; with a shared file, deleting one object would take
    // the bytes of the other.
    EXPECT_NE(copyId, id);
    EXPECT_TRUE(QFile::exists(objectFilePath(copyId)));
    EXPECT_EQ(downloadAs(w.a.token, w.privateBucket, copyKey).body, "report");

    // Onto an existing name: conflict, nothing changes.
    const HttpResult clash =
        api("POST", "/storage/v1/object/move",
            toJson(QJsonObject{
                {"bucketId", w.privateBucket}, {"sourceKey", to}, {"destinationKey", copyKey}}),
            w.a.token);
    EXPECT_EQ(clash.status, 409);
    // The user may read the source, so the refusal is due to the destination key.
    const HttpResult traversal = api("POST", "/storage/v1/object/copy",
                                     toJson(QJsonObject{{"bucketId", w.privateBucket},
                                                        {"sourceKey", to},
                                                        {"destinationKey", "../etc/passwd"}}),
                                     w.a.token);
    EXPECT_EQ(traversal.status, 400);
}

TEST(StorageManage, BucketsAreManagedByTheServiceRole) {
    const QString id = unique(QStringLiteral("sttest-bucket-"));
    // Only a name is sent, and the bucket is later fetched by that same string as its id. The
    // limit is given as text, and "1MB" is read back as 1024 * 1024 = 1048576 bytes.
    const HttpResult created =
        service("POST", "/storage/v1/bucket",
                toJson(QJsonObject{{"name", id}, {"public", false}, {"file_size_limit", "1MB"}}));
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    EXPECT_EQ(created.object().value("name").toString(), id);
    EXPECT_EQ(service("POST", "/storage/v1/bucket", toJson(QJsonObject{{"name", id}})).json(),
              golden("duplicate.json"));

    const QJsonObject bucket = service("GET", "/storage/v1/bucket/" + id).object();
    EXPECT_EQ(bucket.value("id").toString(), id);
    EXPECT_FALSE(bucket.value("public").toBool());
    EXPECT_EQ(bucket.value("file_size_limit").toInteger(), 1048576);
    // Searched for instead of compared as a list, because the database also holds the fixed
    // buckets and those of other tests.
    bool listed = false;
    for (const QJsonValue &v : service("GET", "/storage/v1/bucket").array())
        listed = listed || v.toObject().value("id").toString() == id;
    EXPECT_TRUE(listed);

    const HttpResult changed =
        service("PUT", "/storage/v1/bucket/" + id, toJson(QJsonObject{{"public", true}}));
    EXPECT_EQ(changed.status, 200) << changed.body.toStdString();
    const QJsonObject after = service("GET", "/storage/v1/bucket/" + id).object();
    EXPECT_TRUE(after.value("public").toBool());
    // The PUT named only "public", so the size limit has to survive a partial change.
    EXPECT_EQ(after.value("file_size_limit").toInteger(), 1048576);

    // A user without bucket policies may neither create nor change buckets.
    const QByteArray user = mintUserToken(newUuid());
    EXPECT_EQ(api("POST", "/storage/v1/bucket",
                  toJson(QJsonObject{{"name", unique(QStringLiteral("sttest-bucket-"))}}), user)
                  .status,
              403);
    // The status differs from the refused creation. Under row level security a forbidden insert
    // raises an error, while an update of a hidden row just finds nothing to change, which fits an
    // answer like the one for an unknown bucket.
    EXPECT_EQ(
        api("PUT", "/storage/v1/bucket/" + id, toJson(QJsonObject{{"public", false}}), user).status,
        400);

    // Puts one object into the bucket so that the first delete meets a bucket in use: 409, then
    // 200 once it has been emptied.
    ASSERT_EQ(service("POST", "/storage/v1/object/" + id + "/x/file.txt", "bytes",
                      {{"Content-Type", "text/plain"}})
                  .status,
              200);
    EXPECT_EQ(service("DELETE", "/storage/v1/bucket/" + id).status, 409);
    EXPECT_EQ(service("POST", "/storage/v1/bucket/" + id + "/empty").status, 200);
    EXPECT_EQ(service("DELETE", "/storage/v1/bucket/" + id).status, 200);
    const HttpResult gone = service("GET", "/storage/v1/bucket/" + id);
    // An unknown bucket answers 400, not 404; the golden body fixes the rest of the reply.
    EXPECT_EQ(gone.status, 400);
    EXPECT_EQ(gone.json(), golden("bucket_not_found.json"));
}

TEST(StorageManage, TheClientsBucketsExistWithTheirVisibility) {
    const QJsonArray all = service("GET", "/storage/v1/bucket").array();
    QHash<QString, bool> visibility;
    for (const QJsonValue &v : all)
        visibility.insert(v.toObject().value("id").toString(),
                          v.toObject().value("public").toBool());
    // A missing bucket reads as false, so this one check covers both existence and visibility.
    for (const char *open : {"associations", "avatars", "projects"})
        EXPECT_TRUE(visibility.value(open, false)) << open;
    for (const char *closed : {"chat-media", "community-media", "documents", "finance-proofs",
                               "financial-governance-documents", "platform-broadcast-media",
                               "support-ticket-attachments"}) {
        // Needed before the next line: value() gives false for an absent bucket too, so a missing
        // one would pass as private.
        ASSERT_TRUE(visibility.contains(closed)) << closed;
        EXPECT_FALSE(visibility.value(closed)) << closed;
    }
}

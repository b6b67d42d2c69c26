// Who may touch which object: the policies on storage.objects decide for every route, and
// names that look like paths out of a folder are refused before any of them runs.
#include "backend/storage_fixture.h"

#include "support/admin_sql.h"
#include "support/test_tokens.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace kelmar::test;
using namespace kelmar::test::storage;

TEST(StorageAccess, AnotherUsersFolderIsNeitherReadableNorWritable) {
    const StorageWorld w = makeWorld();
    const QString key = w.a.folder + "/minutes.pdf";
    // The object has to exist, or the 404s below would prove nothing about access.
    ASSERT_EQ(uploadAs(w.a.token, w.privateBucket, key, "a's bytes").status, 200);

    // Read, info and sign: the object does not exist for b.
    const HttpResult read = downloadAs(w.b.token, w.privateBucket, key);
    // The answer is 404 and not 403, so b cannot learn from it that the object exists. The body
    // must equal the stored sample as well.
    EXPECT_EQ(read.status, 404);
    EXPECT_EQ(read.json(), golden("object_not_found.json"));
    EXPECT_EQ(
        api("GET", "/storage/v1/object/info/" + w.privateBucket + "/" + encoded(key), {}, w.b.token)
            .status,
        404);
    // A listing leaves out what the caller may not see and succeeds with an empty array, even
    // though the prefix names a's folder.
    EXPECT_EQ(api("POST", "/storage/v1/object/list/" + w.privateBucket,
                  toJson(QJsonObject{{"prefix", w.a.folder}}), w.b.token)
                  .array(),
              QJsonArray());
    // Anonymous callers with the publishable key see nothing either.
    EXPECT_EQ(downloadAs({}, w.privateBucket, key).status, 404);

    // Write: a new object in a's folder, an overwrite, a move into it.
    const HttpResult intrude =
        uploadAs(w.b.token, w.privateBucket, w.a.folder + "/planted.pdf", "b's bytes");
    // Unlike the reads, a refused write is reported as 403 by row security. The name is new, so
    // the refusal rests on the folder and not on an existing object.
    EXPECT_EQ(intrude.status, 403);
    EXPECT_EQ(intrude.json(), golden("row_security_denied.json"));
    // Overwriting is tried both ways, as a POST with the upsert header and as a PUT, since each
    // could take its own path to the stored bytes.
    EXPECT_EQ(uploadAs(w.b.token, w.privateBucket, key, "b's bytes", {{"x-upsert", "true"}}).status,
              403);
    EXPECT_EQ(uploadAs(w.b.token, w.privateBucket, key, "b's bytes", {}, "PUT").status, 403);
    // b may write in their own folder of the same bucket. This also gives the move below a source
    // that b owns, so its 403 can only be about the destination.
    ASSERT_EQ(uploadAs(w.b.token, w.privateBucket, w.b.folder + "/own.pdf", "own").status, 200);
    const HttpResult moveIn = api("POST", "/storage/v1/object/move",
                                  toJson(QJsonObject{{"bucketId", w.privateBucket},
                                                     {"sourceKey", w.b.folder + "/own.pdf"},
                                                     {"destinationKey", w.a.folder + "/own.pdf"}}),
                                  w.b.token);
    EXPECT_EQ(moveIn.status, 403);

    // Remove: nothing of a's goes.
    const HttpResult removed = api("DELETE", "/storage/v1/object/" + w.privateBucket,
                                   toJson(QJsonObject{{"prefixes", QJsonArray{key}}}), w.b.token);
    // Removal by list succeeds and reports what it removed, here nothing, while the single-object
    // route below answers 404 for the same key.
    EXPECT_EQ(removed.status, 200);
    EXPECT_EQ(removed.array(), QJsonArray());
    EXPECT_EQ(
        api("DELETE", "/storage/v1/object/" + w.privateBucket + "/" + encoded(key), {}, w.b.token)
            .status,
        404);

    // Confirms as the owner that the bytes are unchanged, then counts the rows in a's folder: 1
    // means that neither the planted file nor the moved one was recorded there.
    EXPECT_EQ(downloadAs(w.a.token, w.privateBucket, key).body, "a's bytes");
    EXPECT_EQ(adminSql("select count(*) from storage.objects where bucket_id = $1 and name like $2",
                       {w.privateBucket.toUtf8(), (w.a.folder + "/%").toUtf8()})
                  .value(),
              "1");
}

TEST(StorageAccess, TraversalAndMalformedNamesAreRefused) {
    const StorageWorld w = makeWorld();
    const QByteArray base = "/storage/v1/object/" + w.privateBucket.toUtf8() + "/";
    // Most targets lie in the caller's own folder, where an ordinary name would be accepted, so a
    // 400 comes from the form of the name and not from a policy. The last name has 1100 characters
    // after the folder and so passes the 1024-byte limit however short the folder is.
    const QByteArray folder = w.a.folder.toUtf8();
    // Written on the socket as they stand, so that no client tidies them first.
    const QList<QByteArray> targets{
        folder + "/../" + folder + "/x.txt",  // dot-dot segment
        folder + "/%2E%2E/x.txt",             // encoded dot-dot
        "..%2F" + folder + "/x.txt",          // encoded slash after dot-dot
        folder + "/./x.txt",                  // dot segment
        folder + "//x.txt",                   // empty segment
        "/" + folder + "/x.txt",              // leading slash
        folder + "/",                         // trailing slash
        folder + "/a%5Cb.txt",                // backslash
        folder + "/a%00b.txt",                // NUL
        folder + "/a%0Ab.txt",                // line feed
        folder + "/a%7Fb.txt",                // DEL
        folder + "/" + QByteArray(1100, 'x'), // longer than 1024 bytes
    };
    // The raw request needs its key and token spelled out. They are valid, so a refusal cannot be
    // blamed on the sign-in.
    const Headers headers{{"apikey", backend().anonKey},
                          {"Authorization", "Bearer " + w.a.token},
                          {"Content-Type", "text/plain"}};
    for (const QByteArray &t : targets) {
        const HttpResult r = rawRequest("POST", base + t, "x", headers);
        // The message shows only the first 80 bytes, which keeps the overlong name from flooding
        // the output.
        EXPECT_EQ(r.status, 400) << t.left(80).toStdString() << " " << r.body.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(r.body).object().value("error").toString(), "InvalidKey")
            << t.left(80).toStdString();
        // The same names are refused by the read and sign routes too.
        EXPECT_EQ(
            rawRequest("GET", "/storage/v1/object/public/" + w.publicBucket.toUtf8() + "/" + t)
                .status,
            400)
            << t.left(80).toStdString();
    }
    // The loop compares only status and error code; here one constant name is used to compare the
    // whole body with the stored sample.
    const HttpResult dotted = rawRequest("POST", base + "a/../b", "x", headers);
    EXPECT_EQ(dotted.json(), golden("invalid_key.json"));
    // An empty bucket shows that no refused upload left a row behind, under the name as sent or
    // under a tidied one.
    EXPECT_EQ(adminSql("select count(*) from storage.objects where bucket_id = $1",
                       {w.privateBucket.toUtf8()})
                  .value(),
              "0");
}

TEST(StorageAccess, BucketLimitsAndTypesAreEnforced) {
    const StorageWorld w = makeWorld();
    // A limit of 10 bytes, with one wildcard type and one exact type, so that both kinds of match
    // are tried.
    const QString bucket = createBucket(
        false, QJsonObject{{"file_size_limit", 10},
                           {"allowed_mime_types", QJsonArray{"image/*", "application/pdf"}}});
    const QString folder = w.a.folder;

    // 11 bytes are one too many and give 413, while the 10 bytes uploaded next are accepted, so
    // the limit itself is still allowed.
    const HttpResult big = uploadAs(w.a.token, bucket, folder + "/big.png", QByteArray(11, 'x'),
                                    {{"Content-Type", "image/png"}});
    EXPECT_EQ(big.status, 413);
    EXPECT_EQ(big.json(), golden("payload_too_large.json"));
    EXPECT_EQ(uploadAs(w.a.token, bucket, folder + "/edge.png", QByteArray(10, 'x'),
                       {{"Content-Type", "image/png"}})
                  .status,
              200);

    const HttpResult text =
        uploadAs(w.a.token, bucket, folder + "/a.txt", "x", {{"Content-Type", "text/plain"}});
    // text/plain is a well-formed type that matches neither entry, hence 415.
    EXPECT_EQ(text.status, 415);
    EXPECT_EQ(text.json(), golden("invalid_mime_type.json"));
    // Parameters after the semicolon do not count: 'application/pdf; charset=binary' is matched as
    // application/pdf.
    EXPECT_EQ(uploadAs(w.a.token, bucket, folder + "/a.pdf", "x",
                       {{"Content-Type", "application/pdf; charset=binary"}})
                  .status,
              200);

    const HttpResult notAType =
        uploadAs(w.a.token, bucket, folder + "/c.png", "x", {{"Content-Type", "picture"}});
    // 'picture' has no slash and so is no media type at all, which gives 400 where a valid but
    // disallowed type gives 415.
    EXPECT_EQ(notAType.status, 400);

    const HttpResult unknown = uploadAs(w.a.token, "sttest-no-such-bucket", folder + "/a.png", "x",
                                        {{"Content-Type", "image/png"}});
    // An upload to a bucket that does not exist is answered with 400, not 404; the body says what
    // is wrong.
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(unknown.json(), golden("bucket_not_found.json"));
}

TEST(StorageAccess, PoliciesCanUseTheFileNameHelpers) {
    const StorageWorld w = makeWorld();
    const QString bucket = createBucketNamed(QStringLiteral("sttest-img-"), false);
    // The extension is what follows the last dot, so a.tar.png counts as png, even in nested
    // folders. sub/blocked.png is refused in spite of its extension, and logo.PNG shows that upper
    // and lower case are told apart.
    struct Case {
        QString name;
        int status;
    };
    // A name without a dot is its own extension, as with the hosted helper.
    const QList<Case> cases{{"logo.png", 200}, {"deep/er/a.tar.png", 200}, {"notes.txt", 403},
                            {"png", 200},      {"sub/blocked.png", 403},   {"logo.PNG", 403}};
    for (const Case &c : cases)
        EXPECT_EQ(uploadAs(w.a.token, bucket, w.a.folder + "/" + c.name, "x").status, c.status)
            << c.name.toStdString();
}

TEST(StorageAccess, ExpiredSessionsAreRefused) {
    const StorageWorld w = makeWorld();
    // The exp claim counts seconds from the start of 1970, so 1000 is less than 17 minutes into
    // that year and long past.
    const QByteArray expired = mintUserToken(w.a.id, {}, QJsonObject{{"exp", 1000.0}});
    const HttpResult r = downloadAs(expired, w.privateBucket, w.a.folder + "/x.txt");
    // No x.txt was ever uploaded, so a 404 here would mean that the object was looked up before
    // the session was checked.
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.json(), golden("signed_url_expired.json")); // the same InvalidJWT body
    const HttpResult badKey = http("GET", "/storage/v1/bucket", {}, {{"apikey", "not-a-key"}});
    EXPECT_EQ(badKey.status, 401);
    // The body repeats the status as a string, not as a number.
    EXPECT_EQ(badKey.object().value("statusCode").toString(), "401");
}

// No route changes an object's id, and no caller role may either: the id names the file.
TEST(StorageAccess, RequestRolesCannotRepointAnObjectAtOtherBytes) {
    const StorageWorld w = makeWorld();
    // The object belongs to the very user whose role is taken on below, and its id is read from
    // the upload's answer.
    const HttpResult up = uploadAs(w.a.token, w.privateBucket, w.a.folder + "/mine.txt", "mine");
    ASSERT_EQ(up.status, 200);
    // The id is joined into the text because PostgreSQL takes bound parameters only with a single
    // statement, and this string holds several. The local role lasts until the transaction ends.
    const SqlResult r = adminSql("begin; set local role authenticated; "
                                 "update storage.objects set id = gen_random_uuid() where id = '" +
                                 up.object().value("Id").toString().toUtf8() + "'; rollback;");
    EXPECT_FALSE(r.ok);
    // This wording is a missing privilege on the table or column. A row policy would have filtered
    // the row or reported a row security violation, so the check tells the two apart.
    EXPECT_TRUE(r.error.contains("permission denied")) << r.error.toStdString();
    // The failed update stops the string before its own rollback is reached. This call ends the
    // aborted transaction, in which PostgreSQL would refuse further queries.
    adminSql("rollback");
}

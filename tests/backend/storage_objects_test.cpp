// Upload, download, public and signed reads of the storage API, driven over HTTP.
#include "backend/storage_fixture.h"

#include "storage/signed_url_token.h"
#include "support/admin_sql.h"
#include "support/test_tokens.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kelmar::test;
using namespace kelmar::test::storage;

namespace {

// A file that cannot be opened and an empty file both give empty bytes, so the result proves
// something only when compared with content that is not empty.
QByteArray fileBytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// One key goes through four uploads: created, refused, replaced by header and replaced by PUT.
// Each step reads the object back, since the status alone would not show which bytes were kept.
TEST(StorageObjects, UploadConflictsUnlessUpsertAndKeepsOneId) {
    const StorageWorld w = makeWorld();
    const QString key = w.a.folder + "/notes/plan.txt";

    const HttpResult first =
        uploadAs(w.a.token, w.privateBucket, key, "first", {{"Content-Type", "text/plain"}});
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    EXPECT_EQ(first.object().value("Key").toString(), w.privateBucket + "/" + key);
    const QString id = first.object().value("Id").toString();
    // A UUID in text form: 32 hex digits and 4 hyphens.
    EXPECT_EQ(id.size(), 36);

    const HttpResult again =
        uploadAs(w.a.token, w.privateBucket, key, "second", {{"Content-Type", "text/plain"}});
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.json(), golden("duplicate.json"));
    // The refused upload must not have touched the stored bytes.
    EXPECT_EQ(downloadAs(w.a.token, w.privateBucket, key).body, "first");

    const HttpResult upsert = uploadAs(w.a.token, w.privateBucket, key, "third",
                                       {{"Content-Type", "text/plain"}, {"x-upsert", "true"}});
    ASSERT_EQ(upsert.status, 200) << upsert.body.toStdString();
    // A replacement keeps the id, and with it the file name on disk.
    EXPECT_EQ(upsert.object().value("Id").toString(), id);
    EXPECT_EQ(downloadAs(w.a.token, w.privateBucket, key).body, "third");

    // PUT replaces without the x-upsert header that POST needs.
    const HttpResult put = uploadAs(w.a.token, w.privateBucket, key, "fourth",
                                    {{"Content-Type", "text/plain"}}, "PUT");
    ASSERT_EQ(put.status, 200) << put.body.toStdString();
    EXPECT_EQ(put.object().value("Id").toString(), id);
    EXPECT_EQ(downloadAs(w.a.token, w.privateBucket, key).body, "fourth");
    // The plain object route reads like the authenticated one.
    EXPECT_EQ(
        api("GET", "/storage/v1/object/" + w.privateBucket + "/" + encoded(key), {}, w.a.token)
            .body,
        "fourth");
}

TEST(StorageObjects, BytesLiveInAFileNamedByTheObjectId) {
    const StorageWorld w = makeWorld();
    const QString key = w.a.folder + "/unusual name.bin";
    // The length is passed because the data starts with a zero byte; without it the array would
    // end there and be empty. Three control bytes, a space and "binary" make 10.
    const QByteArray bytes("\x00\x01\xff binary", 10);
    const HttpResult up = uploadAs(w.a.token, w.privateBucket, key, bytes);
    ASSERT_EQ(up.status, 200) << up.body.toStdString();
    const QString id = up.object().value("Id").toString();
    EXPECT_EQ(fileBytes(objectFilePath(id)), bytes);
    // Nothing on disk is named after the path.
    const QStringList names = QDir(backend().dataDir + "/storage")
                                  .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_FALSE(names.contains("unusual name.bin"));
    // The folder part of the key must not turn into a directory either.
    EXPECT_FALSE(QFile::exists(backend().dataDir + "/storage/" + w.a.folder));

    ASSERT_EQ(uploadAs(w.a.token, w.privateBucket, key, "replaced", {{"x-upsert", "true"}}).status,
              200);
    // Still read through the first id: the new bytes take the place of the old ones under the same
    // file name.
    EXPECT_EQ(fileBytes(objectFilePath(id)), "replaced");

    const HttpResult gone = api("DELETE", "/storage/v1/object/" + w.privateBucket,
                                toJson(QJsonObject{{"prefixes", QJsonArray{key}}}), w.a.token);
    ASSERT_EQ(gone.status, 200) << gone.body.toStdString();
    EXPECT_FALSE(QFile::exists(objectFilePath(id)));
}

TEST(StorageObjects, ContentTypeCacheControlAndETagAreKept) {
    const StorageWorld w = makeWorld();
    // 8 signature bytes and "fake" make 12, the total that the range reply below has to name.
    const QByteArray png("\x89PNG\r\n\x1a\nfake", 12);

    // A multipart body as the storage clients send it: a cacheControl field and the file.
    const QByteArray boundary = "kelmarBoundary42";
    // The file is the part with the empty name, and its own Content-Type is the one that counts.
    // cacheControl is a bare number of seconds, which the download reports as "max-age=120".
    QByteArray form = "--" + boundary +
                      "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n120\r\n"
                      "--" +
                      boundary +
                      "\r\nContent-Disposition: form-data; name=\"\"; filename=\"logo.png\"\r\n"
                      "Content-Type: image/png\r\n\r\n" +
                      png + "\r\n--" + boundary + "--\r\n";
    const QString key = w.a.folder + "/logo.png";
    const HttpResult up = uploadAs(w.a.token, w.privateBucket, key, form,
                                   {{"Content-Type", "multipart/form-data; boundary=" + boundary}});
    ASSERT_EQ(up.status, 200) << up.body.toStdString();

    const HttpResult got = downloadAs(w.a.token, w.privateBucket, key);
    ASSERT_EQ(got.status, 200);
    EXPECT_EQ(got.body, png);
    EXPECT_EQ(got.header("content-type"), "image/png");
    EXPECT_EQ(got.header("cache-control"), "max-age=120");
    // The tag is the MD5 of the content in hex, and the quotes are part of it; If-None-Match has
    // to send them back for the 304.
    const QByteArray etag =
        '"' + QCryptographicHash::hash(png, QCryptographicHash::Md5).toHex() + '"';
    EXPECT_EQ(got.header("etag"), etag);
    EXPECT_EQ(got.header("x-content-type-options"), "nosniff");
    EXPECT_TRUE(got.header("content-security-policy").isEmpty());
    EXPECT_EQ(downloadAs(w.a.token, w.privateBucket, key, {{"If-None-Match", etag}}).status, 304);

    // Both ends of a range are included and counting starts at 0, so 1-3 skips the byte 0x89 and
    // returns the three letters "PNG".
    const HttpResult part = downloadAs(w.a.token, w.privateBucket, key, {{"Range", "bytes=1-3"}});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body, "PNG");
    EXPECT_EQ(part.header("content-range"), "bytes 1-3/12");

    // %22 decodes to a double quote, which would end the quoted file name early. The plain
    // filename therefore gets an underscore in its place, while filename* keeps the real name
    // percent-encoded.
    const HttpResult attachment = api("GET",
                                      "/storage/v1/object/authenticated/" + w.privateBucket + "/" +
                                          encoded(key) + "?download=my%22logo.png",
                                      {}, w.a.token);
    EXPECT_EQ(attachment.header("content-disposition"),
              "attachment; filename=\"my_logo.png\"; filename*=UTF-8''my%22logo.png");

    // Raw bytes with a cache-control header; no content type: the extension decides.
    const QString jsonKey = w.a.folder + "/data.json";
    // An empty Content-Type counts as none, so ".json" gives application/json. The bare 3600 in
    // the header is turned into a max-age just like the form field.
    const HttpResult raw =
        api("POST", "/storage/v1/object/" + w.privateBucket + "/" + encoded(jsonKey), "{}",
            w.a.token, {{"Content-Type", ""}, {"cache-control", "3600"}});
    ASSERT_EQ(raw.status, 200) << raw.body.toStdString();
    const HttpResult json = downloadAs(w.a.token, w.privateBucket, jsonKey);
    EXPECT_EQ(json.header("content-type"), "application/json");
    EXPECT_EQ(json.header("cache-control"), "max-age=3600");

    // Markup that a browser would run is served sandboxed.
    const QString pageKey = w.a.folder + "/page.html";
    ASSERT_EQ(uploadAs(w.a.token, w.privateBucket, pageKey, "<script>alert(1)</script>",
                       {{"Content-Type", "text/html"}})
                  .status,
              200);
    const HttpResult page = downloadAs(w.a.token, w.privateBucket, pageKey);
    EXPECT_EQ(page.header("content-type"), "text/html");
    // Looks for the sandbox word only; the exact policy text is pinned by the content type tests.
    EXPECT_TRUE(page.header("content-security-policy").contains("sandbox"));
}

TEST(StorageObjects, PublicBucketsAreReadableWithoutAKey) {
    const StorageWorld w = makeWorld();
    const QString key = w.a.folder + "/avatar 1.jpg";
    ASSERT_EQ(
        uploadAs(w.a.token, w.publicBucket, key, "jpeg", {{"Content-Type", "image/jpeg"}}).status,
        200);
    // The same key exists in both buckets, so the different answers below can only come from the
    // bucket's visibility.
    ASSERT_EQ(uploadAs(w.a.token, w.privateBucket, key, "secret").status, 200);

    const HttpResult open =
        http("GET", "/storage/v1/object/public/" + w.publicBucket + "/" + encoded(key));
    EXPECT_EQ(open.status, 200);
    EXPECT_EQ(open.body, "jpeg");
    EXPECT_EQ(open.header("content-type"), "image/jpeg");
    // HEAD through a plain socket: the test client waits for a body after a custom HEAD.
    const HttpResult head = rawRequest(
        "HEAD", ("/storage/v1/object/public/" + w.publicBucket + "/" + encoded(key)).toUtf8());
    EXPECT_EQ(head.status, 200);
    // A HEAD reply states the length the GET would have, 4 for "jpeg", and sends no body.
    EXPECT_EQ(head.header("content-length"), "4");
    EXPECT_TRUE(head.body.isEmpty());

    const HttpResult closed =
        http("GET", "/storage/v1/object/public/" + w.privateBucket + "/" + encoded(key));
    // A private bucket gets the same answer as one that does not exist, so the public route does
    // not reveal that it is there.
    EXPECT_EQ(closed.status, 400);
    EXPECT_EQ(closed.json(), golden("bucket_not_found.json"));
    EXPECT_NE(closed.body, "secret");

    const HttpResult missing =
        http("GET", "/storage/v1/object/public/" + w.publicBucket + "/" + w.a.folder + "/none");
    // Here the bucket is public and only the object is missing, so the reply names the object and
    // is a 404.
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.json(), golden("object_not_found.json"));

    // Every other route needs the key.
    const HttpResult keyless =
        http("GET", "/storage/v1/object/authenticated/" + w.privateBucket + "/" + encoded(key));
    EXPECT_EQ(keyless.status, 401);
    EXPECT_EQ(keyless.json(), golden("missing_api_key.json"));
}

TEST(StorageObjects, SignedUrlsOpenOneObjectUntilTheyExpire) {
    const StorageWorld w = makeWorld();
    // The name holds a two-byte UTF-8 letter, a space and a "#". Left unencoded, the "#" would
    // start a fragment and cut the key short.
    const QString key = w.a.folder + QString::fromUtf8("/proofs/re\xc3\xa7u #1.pdf");
    const QString other = w.a.folder + "/proofs/other.pdf";
    ASSERT_EQ(
        uploadAs(w.a.token, w.privateBucket, key, "%PDF-1", {{"Content-Type", "application/pdf"}})
            .status,
        200);
    // Belongs to the same user and is readable with their own token, so when the signed link fails
    // on it the token's scope is the cause.
    ASSERT_EQ(uploadAs(w.a.token, w.privateBucket, other, "%PDF-2").status, 200);

    const HttpResult signedReply =
        api("POST", "/storage/v1/object/sign/" + w.privateBucket + "/" + encoded(key),
            toJson(QJsonObject{{"expiresIn", 300}}), w.a.token);
    ASSERT_EQ(signedReply.status, 200) << signedReply.body.toStdString();
    const QString url = signedReply.object().value("signedURL").toString();
    // The returned address is relative to /storage/v1, hence the prefix without it and the
    // "/storage/v1" put in front of each request.
    const QString prefix = "/object/sign/" + w.privateBucket + "/" + encoded(key) + "?token=";
    // Must hold before the token is cut out by the prefix's length; otherwise the later requests
    // would carry a meaningless string.
    ASSERT_TRUE(url.startsWith(prefix)) << url.toStdString();
    const QString token = url.mid(prefix.size());

    const HttpResult opened = http("GET", "/storage/v1" + url);
    EXPECT_EQ(opened.status, 200);
    EXPECT_EQ(opened.body, "%PDF-1");
    EXPECT_EQ(opened.header("content-type"), "application/pdf");

    // The token names one object.
    const HttpResult elsewhere = http("GET", "/storage/v1/object/sign/" + w.privateBucket + "/" +
                                                 encoded(other) + "?token=" + token);
    EXPECT_EQ(elsewhere.status, 400);
    EXPECT_EQ(elsewhere.object().value("error").toString(), "InvalidJWT");

    // A changed signature.
    QString tampered = token;
    // Swapping to A or B always gives a different character. In unpadded base64url the last
    // character can hold unused bits, so changing that one might decode to the same bytes; the one
    // before it is used in full.
    tampered[tampered.size() - 2] = tampered[tampered.size() - 2] == 'A' ? 'B' : 'A';
    const HttpResult forged = http("GET", "/storage/v1" + prefix + tampered);
    EXPECT_EQ(forged.status, 400);
    EXPECT_EQ(forged.json(), golden("signed_url_invalid_signature.json"));

    // A user access token is no signed-URL token.
    const HttpResult accessToken =
        http("GET", "/storage/v1" + prefix + QString::fromUtf8(w.a.token));
    EXPECT_EQ(accessToken.status, 400);

    // An expired token, made with the backend's own signer.
    const QByteArray signingKey = kelmar::backend::storage::SignedUrlToken::signingKey(jwtSecret());
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Issued 120 seconds ago and expired 60 seconds ago. Signature, bucket and key are right, so
    // the expiry is the one thing left to refuse.
    const QByteArray expired = kelmar::backend::storage::SignedUrlToken::sign(
        signingKey, w.privateBucket, key, now - 120, now - 60);
    const HttpResult late = http("GET", "/storage/v1" + prefix + QString::fromLatin1(expired));
    EXPECT_EQ(late.status, 400);
    EXPECT_EQ(late.json(), golden("signed_url_expired.json"));

    // Only what the caller may read can be signed.
    const HttpResult stranger =
        api("POST", "/storage/v1/object/sign/" + w.privateBucket + "/" + encoded(key),
            toJson(QJsonObject{{"expiresIn", 300}}), w.b.token);
    // The second user learns no more than that the object was not found, the same body a missing
    // object gets.
    EXPECT_EQ(stranger.status, 404);
    EXPECT_EQ(stranger.json(), golden("object_not_found.json"));

    // Asked by the owner for a readable object, so the negative lifetime alone causes the 400.
    const HttpResult badExpiry =
        api("POST", "/storage/v1/object/sign/" + w.privateBucket + "/" + encoded(key),
            toJson(QJsonObject{{"expiresIn", -5}}), w.a.token);
    EXPECT_EQ(badExpiry.status, 400);
}

TEST(StorageObjects, BatchSigningMarksPathsTheCallerCannotRead) {
    const StorageWorld w = makeWorld();
    const QString mine = w.a.folder + "/1.jpg";
    const QString theirs = w.b.folder + "/2.jpg";
    ASSERT_EQ(uploadAs(w.a.token, w.privateBucket, mine, "one").status, 200);
    // Uploaded with the second user's token, because the policies do not let the first user write
    // into that folder.
    ASSERT_EQ(uploadAs(w.b.token, w.privateBucket, theirs, "two").status, 200);

    // One unreadable path must not fail the batch: the reply is 200 and each path has its own
    // entry.
    const HttpResult r =
        api("POST", "/storage/v1/object/sign/" + w.privateBucket,
            toJson(QJsonObject{{"expiresIn", 1800},
                               {"paths", QJsonArray{mine, theirs, w.a.folder + "/missing.jpg"}}}),
            w.a.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const QJsonArray items = r.array();
    // The entries are read by index below, so a shorter reply has to stop the test here.
    ASSERT_EQ(items.size(), 3);
    // Replies come in the order of the requested paths.
    EXPECT_EQ(items[0].toObject().value("path").toString(), mine);
    EXPECT_TRUE(items[0].toObject().value("error").isNull());
    const QString url = items[0].toObject().value("signedURL").toString();
    EXPECT_EQ(http("GET", "/storage/v1" + url).body, "one");
    // Entry 1 exists but belongs to the other user, entry 2 does not exist. Both must show the
    // same error text, so the caller cannot tell them apart.
    for (int i : {1, 2}) {
        EXPECT_TRUE(items[i].toObject().value("signedURL").isNull());
        EXPECT_EQ(items[i].toObject().value("error").toString(),
                  golden("sign_batch_reply.json").array()[1].toObject().value("error").toString());
    }
}

// The deferred trigger lets the insert or update succeed and fails the commit, so the failure
// comes at the last moment of the upload. The test then looks for leftover bytes on disk as well
// as for the row.
TEST(StorageObjects, AFailedCommitLeavesNoNewBytesBehind) {
    const StorageWorld w = makeWorld();
    // The test trigger refuses, at commit, objects named "fail-at-commit" of 13 bytes.
    const QString key = w.a.folder + "/fail-at-commit.txt";
    // The trigger fires on a size of exactly 13, so the text is cut or padded to that length.
    // "doomed-" takes 7 of the bytes and leaves 6 to tell this run's content from that of earlier
    // ones.
    const QByteArray doomed = unique("doomed-").toUtf8().left(13).leftJustified(13, 'x');
    // Searches by content because a failed upload returns no id to build a path from. Hidden files
    // are included, so a temporary file with a leading dot would be counted too.
    auto filesHolding = [](const QByteArray &bytes) {
        int n = 0;
        const QDir dir(backend().dataDir + "/storage");
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
            n += fileBytes(dir.filePath(name)) == bytes ? 1 : 0;
        return n;
    };

    const HttpResult fresh = uploadAs(w.a.token, w.privateBucket, key, doomed);
    EXPECT_EQ(fresh.status, 500);
    EXPECT_EQ(filesHolding(doomed), 0);
    // The row was rolled back together with the bytes, so the key is free again.
    EXPECT_EQ(downloadAs(w.a.token, w.privateBucket, key).status, 404);

    // A replacement that fails at commit keeps the old bytes.
    ASSERT_EQ(uploadAs(w.a.token, w.privateBucket, key, "kept").status, 200);
    // "kept" has 4 bytes and so got past the trigger under the same name; now the 13-byte body
    // makes the update fail.
    const HttpResult replace =
        uploadAs(w.a.token, w.privateBucket, key, doomed, {{"x-upsert", "true"}});
    EXPECT_EQ(replace.status, 500);
    EXPECT_EQ(filesHolding(doomed), 0);
    // The old content must still be readable under the key, so a replacement may not destroy the
    // existing file before the commit has succeeded.
    EXPECT_EQ(downloadAs(w.a.token, w.privateBucket, key).body, "kept");
}

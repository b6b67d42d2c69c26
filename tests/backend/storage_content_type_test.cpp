// Content types of stored objects and the headers a browser sees. The backend's origin also
// serves the outbox and the API, so no uploaded object may run as a page of it: a type list
// such as "text/plain;,text/html" passed the old check while browsers took the last type.
#include "backend/storage_fixture.h"
#include "support/admin_sql.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kelmar::test;
using namespace kelmar::test::storage;

namespace {

// The tests compare this with the whole header value, so any change to the policy text the backend
// sends fails them. Under it a browser loads no subresources and treats the document as a foreign
// origin that may not run scripts.
constexpr char kSandbox[] = "default-src 'none'; sandbox";

// Sends neither key nor token, so it sees what a browser sees that follows a bare public link.
HttpResult publicRead(const QString &bucket, const QString &key) {
    return http("GET", "/storage/v1/object/public/" + bucket + "/" + encoded(key));
}

} // namespace

// The same script body goes up under each type, so an accepted case shows that the declared type
// decides the reply, whatever the bytes look like. Three ways of sending a type are covered: a
// header, no header at all, and the header of a form part.
TEST(StorageContentType, OneParsedTypeDecidesTheBrowserVisibleHeaders) {
    const StorageWorld w = makeWorld();
    struct Case {
        QByteArray sent;
        const char *name;  // object name
        QByteArray served; // empty: refused at upload
        bool sandboxed = true;
    };
    // The first six must be refused: lists, a quoted parameter value, a parameter without a value
    // and a type without a slash. Of the accepted ones, images, video, audio and PDF go out
    // without the sandbox and the others with it, plain text and JSON included. Two rows also pin
    // the normal form: "text/html;charset=utf-8" gains a space after the semicolon and "TEXT/HTML"
    // comes back in lower case.
    const QList<Case> cases{
        {"text/plain;,text/html", "list.txt", {}},
        {"image/png;a=b,text/html", "list.png", {}},
        {"text/html, image/png", "comma.png", {}},
        {"text/html; charset=\"utf-8\"", "quoted.html", {}},
        {"text/html;charset", "bare.html", {}},
        {"text", "notype", {}},
        {"image/png", "a.png", "image/png", false},
        {"image/webp", "a.webp", "image/webp", false},
        {"video/mp4", "a.mp4", "video/mp4", false},
        {"audio/mpeg", "a.mp3", "audio/mpeg", false},
        {"application/pdf", "a.pdf", "application/pdf", false},
        {"image/svg+xml", "a.svg", "image/svg+xml"},
        {"text/html;charset=utf-8", "a.html", "text/html; charset=utf-8"},
        {"TEXT/HTML", "b.html", "text/html"},
        {"text/plain", "a.txt", "text/plain"},
        {"application/json", "a.json", "application/json"},
        {"application/octet-stream", "a.bin", "application/octet-stream"},
    };
    for (const Case &c : cases) {
        const QString key = w.a.folder + "/" + c.name;
        const HttpResult up = uploadAs(w.a.token, w.publicBucket, key,
                                       "<script>parent.x=1</script>", {{"Content-Type", c.sent}});
        // A refused case stored nothing to read back, so it ends here. The status is an EXPECT, so
        // one wrong answer does not hide the remaining cases.
        if (c.served.isEmpty()) {
            EXPECT_EQ(up.status, 400) << c.sent.toStdString() << " " << up.body.toStdString();
            continue;
        }
        ASSERT_EQ(up.status, 200) << c.sent.toStdString() << " " << up.body.toStdString();
        const HttpResult down = publicRead(w.publicBucket, key);
        ASSERT_EQ(down.status, 200) << c.name;
        EXPECT_EQ(down.header("content-type"), c.served) << c.name;
        EXPECT_EQ(down.header("x-content-type-options"), "nosniff") << c.name;
        // For a type without a sandbox the expected value is the empty string, so a weaker policy
        // in its place would fail too.
        EXPECT_EQ(down.header("content-security-policy"), c.sandboxed ? kSandbox : "") << c.name;
    }

    // With no type sent, the one derived from the name is sandboxed the same way.
    const QString derived = w.a.folder + "/derived.html";
    // uploadAs cannot be used here: it fills in application/octet-stream when the caller names no
    // type, and the name would then decide nothing. The raw request leaves the header out and so
    // has to carry the key and the token itself.
    const HttpResult raw = rawRequest(
        "POST", "/storage/v1/object/" + w.publicBucket.toUtf8() + "/" + encoded(derived).toUtf8(),
        "<script></script>",
        {{"apikey", backend().anonKey}, {"Authorization", "Bearer " + w.a.token}});
    ASSERT_EQ(raw.status, 200) << raw.body.toStdString();
    const HttpResult down = publicRead(w.publicBucket, derived);
    EXPECT_EQ(down.header("content-type"), "text/html");
    EXPECT_EQ(down.header("content-security-policy"), kSandbox);

    // The same rule for the file part of a form.
    const QByteArray form =
        "--b\r\nContent-Disposition: form-data; name=\"\"; filename=\"f\"\r\n"
        "Content-Type: text/plain;,text/html\r\n\r\n<script></script>\r\n--b--\r\n";
    // The outer type is well formed, so the 400 has to come from the type list inside the part.
    const HttpResult multipart =
        uploadAs(w.a.token, w.publicBucket, w.a.folder + "/form.html", form,
                 {{"Content-Type", "multipart/form-data; boundary=b"}});
    EXPECT_EQ(multipart.status, 400) << multipart.body.toStdString();
}

TEST(StorageContentType, AStoredTypeThatNoLongerParsesIsServedSandboxed) {
    const StorageWorld w = makeWorld();
    const QString key = w.a.folder + "/old.png";
    // The upload must use a type that passes the check; the bad one is then written straight into
    // the row, a way round the upload route.
    ASSERT_EQ(uploadAs(w.a.token, w.publicBucket, key, "x", {{"Content-Type", "image/png"}}).status,
              200);
    // As an object stored before the rule might have it.
    ASSERT_TRUE(adminSql("update storage.objects set metadata = jsonb_set(metadata, '{mimetype}', "
                         "'\"image/png;a=b,text/html\"') where bucket_id = $1 and name = $2",
                         {w.publicBucket.toUtf8(), key.toUtf8()})
                    .ok);
    // The stored string is not echoed when it fails to parse: the reply falls back to a type that
    // browsers download, and the sandbox stays on although the name ends in .png.
    const HttpResult down = publicRead(w.publicBucket, key);
    EXPECT_EQ(down.header("content-type"), "application/octet-stream");
    EXPECT_EQ(down.header("content-security-policy"), kSandbox);
}

TEST(StorageContentType, AssociationPicturesMustBeJpegPngOrWebp) {
    const QString folder = unique(QStringLiteral("types"));
    struct Case {
        QByteArray type;
        int status;
    };
    for (const Case &c : QList<Case>{{"image/jpeg", 200},
                                     {"image/png", 200},
                                     {"image/webp", 200},
                                     {"image/svg+xml", 415},
                                     {"text/html", 415},
                                     {"application/pdf", 415}}) {
        // The slash of the type becomes a dash, as in "image-png", so the name stays one path
        // segment and has no extension that could hint at a type. The unique folder keeps repeated
        // runs from colliding in this shared bucket.
        const HttpResult r = service("POST",
                                     "/storage/v1/object/associations/" + folder + "/" +
                                         QString::fromLatin1(c.type).replace('/', '-'),
                                     "bytes", {{"Content-Type", c.type}});
        EXPECT_EQ(r.status, c.status) << c.type.toStdString() << " " << r.body.toStdString();
    }
}

TEST(StorageContentType, ObjectBytesAreReadableByTheBackendAlone) {
    const StorageWorld w = makeWorld();
    const HttpResult up = uploadAs(w.a.token, w.privateBucket, w.a.folder + "/private.txt",
                                   "secret", {{"Content-Type", "text/plain"}});
    ASSERT_EQ(up.status, 200) << up.body.toStdString();
    // The upload reply carries the object id, and the path on disk follows from it alone.
    const QString file = objectFilePath(up.object().value("Id").toString());
    struct stat fileInfo {};
    struct stat folderInfo {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &fileInfo), 0) << file.toStdString();
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(file).path()).constData(), &folderInfo), 0);
    // The mask keeps the nine permission bits and drops the file type bits of st_mode. 0600 lets
    // the owner read and write; the folder needs 0700 because entering a directory takes the
    // execute bit.
    EXPECT_EQ(fileInfo.st_mode & 0777, 0600u);
    EXPECT_EQ(folderInfo.st_mode & 0777, 0700u);
}

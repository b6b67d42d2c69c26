// The storage service's pure parts: key checks, signed-URL tokens, upload bodies, ranges and
// bucket size limits, and staging files on a full disk. No backend involved.
#include "storage/bucket_api.h"
#include "storage/byte_range.h"
#include "storage/object_files.h"
#include "storage/object_key.h"
#include "storage/signed_url_token.h"
#include "storage/upload_body.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelmar::backend;
using namespace kelmar::backend::storage;

// A key is a path of segments split at slashes. An empty segment, a single dot or a double dot
// refuses the whole key, while dots within a longer name, as in ..b, pass.
TEST(StorageUnits, ObjectKeys) {
    struct Case {
        QString key;
        bool valid;
    };
    // The length limit counts UTF-8 bytes, not characters: 1024 letters x fit, while 513 times
    // U+00E9 at two bytes apiece make 1026 and fail. The NUL is added as a QChar because a C
    // string literal would end there.
    const QList<Case> cases{
        {"documents/assoc/1700000000000-Annual report 2024.pdf", true},
        {"avatars/super_admin/uid/1.jpg", true},
        {QString::fromUtf8("assoc/r\xc3\xa9sum\xc3\xa9.pdf"), true},
        {"a/..b/c..", true},
        {"...", true},
        {"", false},
        {"a/../b", false},
        {"..", false},
        {"a/.", false},
        {"./a", false},
        {"a//b", false},
        {"/a", false},
        {"a/", false},
        {"a\\b", false},
        {QString("a") + QChar(0) + "b", false},
        {"a\nb", false},
        {"a\tb", false},
        {QString("a") + QChar(0x7f), false},
        {QString("a") + QChar(0x85), false},
        {QString(1024, 'x'), true},
        {QString(1025, 'x'), false},
        {QString(513, QChar(0xe9)), false}, // 1026 bytes in UTF-8
    };
    for (const Case &c : cases)
        EXPECT_EQ(isValidObjectKey(c.key), c.valid) << c.key.left(60).toStdString();
    EXPECT_TRUE(isValidBucketId("financial-governance-documents"));
    EXPECT_FALSE(isValidBucketId("a/b"));
    EXPECT_FALSE(isValidBucketId(".."));
    EXPECT_FALSE(isValidBucketId("public"));
    EXPECT_FALSE(isValidBucketId("sign"));
    EXPECT_FALSE(isValidBucketId(""));
    // The slash between segments stays, while the space, # and ? inside a segment are
    // percent-encoded.
    EXPECT_EQ(encodeKey("a b/#1?.pdf"), "a%20b/%231%3F.pdf");
}

TEST(StorageUnits, SignedUrlTokens) {
    const QByteArray key = SignedUrlToken::signingKey("secret");
    EXPECT_NE(key, QByteArray("secret"));
    // Signed at 1000 to run out at 1300. The expiry second itself is already too late, so 1299
    // passes and 1300 does not.
    const QByteArray token = SignedUrlToken::sign(key, "proofs", "a/b.pdf", 1000, 1300);
    using Check = SignedUrlToken::Check;
    EXPECT_EQ(SignedUrlToken::verify(key, token, "proofs", "a/b.pdf", 1299), Check::Valid);
    EXPECT_EQ(SignedUrlToken::verify(key, token, "proofs", "a/b.pdf", 1300), Check::Expired);
    EXPECT_EQ(SignedUrlToken::verify(key, token, "proofs", "a/c.pdf", 1100), Check::OtherObject);
    // The same key in another bucket.
    EXPECT_EQ(SignedUrlToken::verify(key, token, "other", "a/b.pdf", 1100), Check::OtherObject);
    EXPECT_EQ(SignedUrlToken::verify(SignedUrlToken::signingKey("other"), token, "proofs",
                                     "a/b.pdf", 1100),
              Check::BadSignature);
    // A payload changed to a later expiry fails the signature, not the expiry.
    QList<QByteArray> parts = token.split('.');
    // The second of the dot-separated parts is the payload in base64url. It is decoded, edited and
    // encoded again without padding, so it stays well formed and the signature is what no longer
    // fits.
    const QByteArray later =
        QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding).replace("1300", "9999");
    parts[1] = later.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    EXPECT_EQ(SignedUrlToken::verify(key, parts.join('.'), "proofs", "a/b.pdf", 1100),
              Check::BadSignature);
    EXPECT_EQ(SignedUrlToken::verify(key, "abc", "proofs", "a/b.pdf", 1100), Check::Malformed);
    // Three parts as expected, but ! is outside the base64url alphabet, so the answer is Malformed
    // rather than BadSignature.
    EXPECT_EQ(SignedUrlToken::verify(key, "a.b!.c", "proofs", "a/b.pdf", 1100), Check::Malformed);
}

TEST(StorageUnits, UploadBodies) {
    HttpRequest raw;
    raw.headers.insert("content-type", "image/jpeg");
    // A bare number of seconds becomes a max-age; text that is already a directive, such as
    // no-cache below, is kept as sent.
    raw.headers.insert("cache-control", "3600");
    raw.body = "jpeg";
    QString error;
    auto body = UploadBody::fromRequest(raw, &error);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->bytes, "jpeg");
    EXPECT_EQ(body->contentType, "image/jpeg");
    EXPECT_EQ(body->cacheControl, "max-age=3600");

    HttpRequest form;
    form.headers.insert("content-type", "multipart/form-data; boundary=\"XyZ\"");
    // The length of 31 takes in the literal's closing NUL after its 30 characters, so the part
    // holds a zero byte. It also has a line starting with --Xy and a CRLF of its own near the end:
    // the parser must wait for the full boundary and strip just the CRLF before it.
    const QByteArray file("line1\r\n--Xy not the boundary\r\n", 31);
    form.body = "--XyZ\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\nno-cache\r\n"
                "--XyZ\r\nContent-Disposition: form-data; name=\"\"; filename=\"a.txt\"\r\n"
                "Content-Type: text/plain\r\n\r\n" +
                file + "\r\n--XyZ--\r\n";
    body = UploadBody::fromRequest(form, &error);
    ASSERT_TRUE(body) << error.toStdString();
    EXPECT_EQ(body->bytes, file);
    EXPECT_EQ(body->contentType, "text/plain");
    EXPECT_EQ(body->cacheControl, "no-cache");

    HttpRequest broken = form;
    // A body cut off before its closing boundary is refused rather than taken short. The one after
    // it is complete but has no file part.
    broken.body = "--XyZ\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nno end";
    EXPECT_FALSE(UploadBody::fromRequest(broken, &error));
    HttpRequest noFile = form;
    noFile.body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n1\r\n--XyZ--";
    EXPECT_FALSE(UploadBody::fromRequest(noFile, &error));

    EXPECT_EQ(UploadBody::normaliseCacheControl(""), "max-age=3600");
    EXPECT_EQ(UploadBody::normaliseCacheControl("public, max-age=60"), "public, max-age=60");
    EXPECT_TRUE(UploadBody::isMimeType(
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document"));
    EXPECT_TRUE(UploadBody::isMimeType("text/plain;charset=UTF-8"));
    EXPECT_FALSE(UploadBody::isMimeType("picture"));
    // A type containing CR LF would start a second header line if it were written into a response.
    EXPECT_FALSE(UploadBody::isMimeType("image/png\r\nSet-Cookie: a=b"));
    EXPECT_FALSE(UploadBody::isHeaderSafe(QByteArray(256, 'a')));
}

TEST(StorageUnits, ByteRanges) {
    using Kind = ByteRange::Kind;
    struct Case {
        QByteArray header;
        Kind kind;
        qint64 first, last;
    };
    // The object is 10 bytes long, so positions run from 0 to 9 and both ends are inclusive. A
    // suffix of 3 starts at 10 - 3 = 7; a suffix of 30 is cut to the whole length but is still a
    // part. A header that is malformed, in another unit or lists several ranges is ignored and
    // gives the whole object.
    const QList<Case> cases{
        {"", Kind::Whole, 0, 0},
        {"bytes=0-0", Kind::Part, 0, 0},
        {"bytes=2-", Kind::Part, 2, 9},
        {"bytes=-3", Kind::Part, 7, 9},
        {"bytes=-30", Kind::Part, 0, 9},
        {"bytes=5-100", Kind::Part, 5, 9},
        {"bytes=10-", Kind::Unsatisfiable, 0, 0},
        {"bytes=-0", Kind::Unsatisfiable, 0, 0},
        {"bytes=4-2", Kind::Whole, 0, 0},
        {"bytes=0-1,4-5", Kind::Whole, 0, 0},
        {"items=0-1", Kind::Whole, 0, 0},
        {"bytes=x-1", Kind::Whole, 0, 0},
    };
    for (const Case &c : cases) {
        const ByteRange r = ByteRange::parse(c.header, 10);
        EXPECT_EQ(r.kind, c.kind) << c.header.toStdString();
        if (c.kind == Kind::Part) {
            EXPECT_EQ(r.first, c.first) << c.header.toStdString();
            EXPECT_EQ(r.last, c.last) << c.header.toStdString();
        }
    }
}

TEST(StorageUnits, BucketSizeLimits) {
    // Units are powers of 1024 and may follow a space in either case: 10MB is 10 * 1024 * 1024 =
    // 10485760, and 512 kb is 524288.
    EXPECT_EQ(*BucketApi::parseSizeLimit(QJsonValue(52428800)), 52428800);
    EXPECT_EQ(*BucketApi::parseSizeLimit(QJsonValue("10MB")), 10485760);
    EXPECT_EQ(*BucketApi::parseSizeLimit(QJsonValue("512 kb")), 524288);
    EXPECT_EQ(*BucketApi::parseSizeLimit(QJsonValue("2048")), 2048);
    // The result is an optional within an optional: the outer one is empty for a refused value,
    // the inner one for an accepted null, which sets no limit.
    EXPECT_FALSE(BucketApi::parseSizeLimit(QJsonValue()).value().has_value());
    EXPECT_FALSE(BucketApi::parseSizeLimit(QJsonValue("ten")).has_value());
    EXPECT_FALSE(BucketApi::parseSizeLimit(QJsonValue(0)).has_value());
    EXPECT_FALSE(BucketApi::parseSizeLimit(QJsonValue(1.5)).has_value());
}

namespace {

// Writes the text in one call, as the kernel demands for the id map files, and counts a short
// write as a failure.
bool writeProcFile(const char *path, const QByteArray &text) {
    const int fd = ::open(path, O_WRONLY);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

} // namespace

// An upload staged on a disk without room fails and says so (the route answers that storage is
// full); one that fits is staged as ever. The disk is a 64 KiB tmpfs in a mount namespace of a
// child process of its own, where an unprivileged user may mount one.
TEST(StorageUnits, StagingOnAFullDiskSaysSo) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray path = QFile::encodeName(folder.path());
    constexpr int kSkipped = 77;
    // Read before unshare, since inside the new user namespace the process has no mapped id until
    // uid_map is written.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit throughout, so that the destructor of QTemporaryDir and the
    // test framework's shutdown run in the parent alone.
    if (child == 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            ::_exit(kSkipped);
        // The kernel lets an unprivileged process write gid_map only after setgroups is denied, so
        // this comes first.
        writeProcFile("/proc/self/setgroups", "deny");
        // The caller becomes root inside the namespace, which gives it the right to mount. Making
        // the whole tree private before mounting keeps the tmpfs from spreading to the parent's
        // namespace.
        if (!writeProcFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
            !writeProcFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1") ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", path.constData(), "tmpfs", 0, "size=64k") != 0)
            ::_exit(kSkipped);
        const ObjectFiles files(folder.path(), true);
        // The flag starts at the opposite of the expected answer before both calls, so stage has
        // to set it itself.
        bool noSpace = true;
        const auto small = files.stage(QByteArray(1000, 's'), &noSpace);
        if (!small || noSpace)
            ::_exit(1);
        noSpace = false;
        // 256 KiB is four times the size of the whole disk.
        const auto large = files.stage(QByteArray(256 * 1024, 'l'), &noSpace);
        if (large || !noSpace)
            ::_exit(2);
        // Nothing of the failed one is left behind.
        if (QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size() != 1)
            ::_exit(3);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to read, so this is checked before WEXITSTATUS.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kSkipped)
        GTEST_SKIP() << "no mount namespace for a small disk here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a small file failed, 2: the full disk was not told, "
                                         "3: the failed file stayed";
}

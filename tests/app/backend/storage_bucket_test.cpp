// Storage through the client against the backend: upload with type, cache control and upsert,
// download, list, remove, public and signed addresses, and the service's errors.
#include "client_fixture.h"

#include "core/backend/backend_exception.h"

#include <QTemporaryDir>

using namespace kelmar::clienttest;

namespace {

// Buckets "cltest-..." whose objects every signed-in user may read and write.
void ensurePolicies() {
    // The advisory lock makes test processes running at the same time take turns. Without it two
    // could both find no policy, and the second create would fail on the duplicate name. The lock
    // ends with the transaction. The using clause governs the rows that can be read or changed,
    // and with check those that can be written.
    const SqlResult r = adminSql(R"sql(
begin;
select pg_advisory_xact_lock(80405);
do $$
begin
  if not exists (select 1 from pg_policies where schemaname = 'storage'
                 and tablename = 'objects' and policyname = 'client_test_all') then
    create policy client_test_all on storage.objects for all to authenticated
      using (bucket_id like 'cltest-%') with check (bucket_id like 'cltest-%');
  end if;
end
$$;
commit;
)sql");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

// The prefix matters: the policy matches bucket ids that begin with cltest-, so objects in a
// bucket named otherwise would not be covered by it. The unique id keeps runs from meeting each
// other's objects.
QString createBucket(bool isPublic) {
    const QString id = unique(QStringLiteral("cltest-"));
    const HttpResult r =
        service("POST", "/storage/v1/bucket",
                toJson(QJsonObject{{"id", id}, {"name", id}, {"public", isPublic}}));
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return id;
}

} // namespace

TEST(StorageBucket, UploadDownloadListRemove) {
    ensurePolicies();
    TestClient c;
    // The policy applies to the authenticated role only, so a session has to exist before the
    // first upload.
    signInFresh(c);
    const QString bucket = createBucket(false);
    auto files = c->storage().from(bucket);

    const QByteArray bytes("hello, storage \xc3\xa9");
    FileOptions options;
    options.contentType = QStringLiteral("text/plain");
    options.cacheControl = QStringLiteral("60");
    // The path has a space and a non-ASCII letter, which must be encoded for the request yet come
    // back unencoded in the key. The key starts with the bucket, while the calls on files take
    // paths inside it.
    const QString key = await(files.uploadBinary("folder/a b/é.txt", bytes, options));
    EXPECT_EQ(key, bucket + "/folder/a b/é.txt");
    EXPECT_EQ(await(files.download("folder/a b/é.txt")), bytes);

    // A second upload of the same path: refused unless upsert.
    try {
        // No options are passed, so upsert keeps its default and the existing object must stay as
        // it is.
        await(files.uploadBinary("folder/a b/é.txt", "other"));
        FAIL() << "duplicate upload must be refused";
    } catch (const StorageException &e) {
        EXPECT_GE(e.status(), 400);
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("StorageException(message: "));
    }
    options.upsert = true;
    await(files.uploadBinary("folder/a b/é.txt", "other", options));
    EXPECT_EQ(await(files.download("folder/a b/é.txt")), "other");

    // A file from disk, its type guessed from the name.
    QTemporaryDir dir;
    const QString local = dir.filePath("pic.png");
    QFile f(local);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Just the PNG signature, not a whole picture: the type is expected to follow from the .png
    // name.
    f.write("\x89PNG\r\n\x1a\n");
    // Closing flushes the buffered bytes to disk before upload reads the path.
    f.close();
    await(files.upload("folder/pic.png", local));

    const QJsonArray listed = await(files.list("folder"));
    QStringList names;
    for (const QJsonValue &v : listed)
        names << v.toObject().value("name").toString();
    names.sort();
    // The listing covers one level, so the text file shows up only through its folder, "a b".
    EXPECT_EQ(names, (QStringList{"a b", "pic.png"}));
    const QJsonObject pic = listed.at(names.indexOf("pic.png")).toObject();
    EXPECT_EQ(pic.value("metadata").toObject().value("mimetype").toString(), "image/png");

    const QJsonArray removed = await(files.remove({"folder/pic.png", "folder/a b/é.txt"}));
    EXPECT_EQ(removed.size(), 2);
    try {
        await(files.download("folder/pic.png"));
        FAIL() << "removed object must be gone";
    } catch (const StorageException &e) {
        EXPECT_EQ(e.status(), 404);
        EXPECT_EQ(e.message(), "Object not found");
    }
}

TEST(StorageBucket, PublicAndSignedAddressesServeTheBytes) {
    ensurePolicies();
    TestClient c;
    signInFresh(c);
    const QString pub = createBucket(true);
    const QString priv = createBucket(false);
    await(c->storage().from(pub).uploadBinary("logo 1.svg", "<svg/>"));
    await(c->storage().from(priv).uploadBinary("p/proof.pdf", "%PDF-1.4"));

    const QString publicUrl = c->storage().from(pub).getPublicUrl("logo 1.svg");
    // The space becomes %20 in the address, although the upload used the plain name.
    EXPECT_EQ(publicUrl, backend().url + "/storage/v1/object/public/" + pub + "/logo%201.svg");
    const HttpResult anonymous = http("GET", backendTarget(publicUrl));
    EXPECT_EQ(anonymous.status, 200);
    EXPECT_EQ(anonymous.body, "<svg/>");

    const QString signedUrl = await(c->storage().from(priv).createSignedUrl("p/proof.pdf", 60));
    // The token is not known beforehand, so only the part up to it is compared.
    EXPECT_TRUE(signedUrl.startsWith(backend().url + "/storage/v1/object/sign/" + priv +
                                     "/p/proof.pdf?token="))
        << signedUrl.toStdString();
    // The request carries no session; the token in the address is all that opens the private
    // object.
    const HttpResult viaSigned = http("GET", backendTarget(signedUrl));
    EXPECT_EQ(viaSigned.status, 200);
    EXPECT_EQ(viaSigned.body, "%PDF-1.4");
    // Without the token the private object stays private.
    EXPECT_NE(
        http("GET", backendTarget(c->storage().from(priv).getPublicUrl("p/proof.pdf"))).status,
        200);
}

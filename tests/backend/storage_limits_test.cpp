// Upload sizes are refused from the request head: the body a client announces over its
// bucket's limit is never read (the old front read up to 64 MiB before it looked).
#include "backend/storage_fixture.h"

#include <gtest/gtest.h>

using namespace kelmar::test;
using namespace kelmar::test::storage;

TEST(StorageLimits, AnnouncedBodiesOverTheLimitAreRefusedBeforeTheyAreSent) {
    const QString bucket = createBucket(false, {{"file_size_limit", 100}});
    struct Case {
        const char *name;
        QByteArray target;
        qint64 length;
        QByteArray key; // apikey header, empty: none
        int status;
    };
    const QByteArray anon = backend().anonKey;
    const QList<Case> cases{
        {"over the bucket's limit", "/storage/v1/object/" + bucket.toUtf8() + "/a.txt", 101,
         backend().serviceKey, 413},
        {"over the API's limit, for a caller without a key",
         "/storage/v1/object/" + bucket.toUtf8() + "/a.txt",
         5 * 1024 * 1024,
         {},
         413},
        {"over the API's limit on a JSON route", "/rest/v1/anything", 5 * 1024 * 1024, anon, 413},
    };
    for (const Case &c : cases) {
        QByteArray head =
            "POST " + c.target + " HTTP/1.1\r\n" + hostHeader() +
            "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(c.length) +
            "\r\n";
        if (!c.key.isEmpty())
            head += "apikey: " + c.key + "\r\nAuthorization: Bearer " + c.key + "\r\n";
        // Only the head goes out; waiting for the body would run into the time-out.
        const HttpResult r = rawHttp(head + "\r\n", 5000);
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body.toStdString();
    }
    // The storage answer keeps the storage error shape.
    const HttpResult r = rawHttp(
        "POST /storage/v1/object/" + bucket.toUtf8() + "/a.txt HTTP/1.1\r\n" + hostHeader() +
        "\r\nContent-Length: 1000\r\napikey: " + backend().serviceKey + "\r\n\r\n");
    EXPECT_EQ(r.object().value("statusCode").toString(), "413") << r.body.toStdString();

    // Within the limit the upload goes through.
    EXPECT_EQ(service("POST", "/storage/v1/object/" + bucket + "/b.txt", QByteArray(100, 'x'),
                      {{"Content-Type", "text/plain"}})
                  .status,
              200);
}

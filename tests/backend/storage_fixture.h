// Set-up shared by the storage tests: object policies for test buckets (ids "sttest-..."),
// a tiny table mapping users to the folders they own (standing in for an association), and
// two users with folders of their own. Everything else goes through /storage/v1.
#pragma once

#include "support/test_backend.h"

#include <QByteArray>
#include <QString>

namespace kelmar::test::storage {

struct StorageUser {
    QString id;
    QByteArray token;
    QString folder; // first path segment this user may read and write
};

struct StorageWorld {
    QString privateBucket;
    QString publicBucket;
    StorageUser a;
    StorageUser b;
};

// Creates the policies once per cluster, two fresh buckets and two users.
StorageWorld makeWorld();
// A bucket created through the API with the service key; `extra` adds limits and types.
QString createBucket(bool isPublic, const QJsonObject &extra = {});
// The same with the id "<prefix><random>".
QString createBucketNamed(const QString &prefix, bool isPublic, const QJsonObject &extra = {});

// Uploads raw bytes as `token` (POST; `headers` adds content type, cache control, x-upsert).
HttpResult uploadAs(const QByteArray &token, const QString &bucket, const QString &key,
                    const QByteArray &bytes, const Headers &headers = {},
                    const QByteArray &method = "POST");
HttpResult downloadAs(const QByteArray &token, const QString &bucket, const QString &key,
                      const Headers &headers = {});

// The key percent-encoded per segment, for request targets.
QString encoded(const QString &key);

// A request written byte for byte on a socket, so that no client library tidies the target.
HttpResult rawRequest(const QByteArray &method, const QByteArray &target,
                      const QByteArray &body = {}, const Headers &headers = {});

// The golden body tests/fixtures/storage/<name>.
QJsonDocument golden(const QString &name);

// Where the backend keeps the bytes of object `id`.
QString objectFilePath(const QString &id);

} // namespace kelmar::test::storage

#include "storage/bucket_transaction.h"

#include "storage/storage_error.h"

#include <QJsonDocument>

namespace kelmar::backend::storage {

QCoro::Task<BucketTransaction> openBucketTransaction(PgPool *pool, DbIdentity identity,
                                                     QByteArray lookup, QString bucket) {
    BucketTransaction t;
    {
        auto leasing = pool->acquire();
        t.lease = co_await leasing;
    }
    {
        auto beginning = t.lease.begin(identity);
        t.bucket = co_await beginning;
    }
    if (!t.bucket.ok()) {
        t.failure = fromDbError(*t.bucket.error);
        co_return t;
    }
    {
        auto query = t.lease.exec(lookup, {bucket});
        t.bucket = co_await query;
    }
    if (!t.bucket.ok())
        t.failure = fromDbError(*t.bucket.error);
    else if (t.bucket.rowCount() == 0)
        t.failure = bucketNotFound();
    co_return t;
}

std::optional<QJsonObject> jsonObjectBody(const HttpRequest &request) {
    if (request.body.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace kelmar::backend::storage

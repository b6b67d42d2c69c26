/*
 * Runs a statement on a bucket's data after confirming, in the same transaction, that the caller
 * can see the bucket. Opening leases a connection, begins under the given identity and does the
 * look-up; running adds the statement and, if asked, the commit. Any step that fails fills the
 * failure response and ends the sequence, so callers test that before using rows. Request body
 * parsing for the bucket routes is here as well.
 */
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
        // The result of begin is held in the bucket field just long enough to be checked; the
        // look-up's rows then replace it.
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
    // The lease travels inside the result, so the transaction stays open on the same connection
    // for the next statement.
    co_return t;
}

QCoro::Task<BucketStatement> runInBucket(PgPool *pool, DbIdentity identity, QByteArray lookup,
                                         QString bucket, QByteArray sql, QList<PgParam> params,
                                         bool commit) {
    BucketStatement s;
    auto opening = openBucketTransaction(pool, identity, lookup, bucket);
    BucketTransaction t = co_await opening;
    if (t.failure) {
        s.failure = std::move(t.failure);
        co_return s;
    }
    {
        auto query = t.lease.exec(sql, params);
        s.rows = co_await query;
    }
    if (!s.rows.ok()) {
        s.failure = fromDbError(*s.rows.error);
        co_return s;
    }
    if (commit) {
        auto committing = t.lease.commit();
        const PgResult c = co_await committing;
        // After a failed commit the rows are still filled in, though nothing was stored; only the
        // failure tells.
        if (!c.ok())
            s.failure = fromDbError(*c.error);
    }
    co_return s;
}

std::optional<QJsonObject> jsonObjectBody(const HttpRequest &request) {
    // A body of nothing but white space also counts as empty, whereas "[]" or "3" parses without
    // being an object and gives nothing.
    if (request.body.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace kelmar::backend::storage

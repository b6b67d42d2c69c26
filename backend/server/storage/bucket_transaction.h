// The opening every bucket-scoped write shares: a transaction under the caller's identity in
// which the bucket has been looked up first, so that an unknown (or hidden) bucket is answered
// as "Bucket not found" before anything is changed.
#pragma once

#include "db/pg_pool.h"
#include "http/http_types.h"

#include <optional>

#include <qcoro/qcorotask.h>

namespace kelmar::backend::storage {

struct BucketTransaction {
    PgLease lease;
    PgResult bucket;                     // the rows of the look-up, at least one
    std::optional<HttpResponse> failure; // set when the transaction is not to be used
};

// `lookup` is a statement with the bucket id as $1; no row means the bucket is not there.
QCoro::Task<BucketTransaction> openBucketTransaction(PgPool *pool, DbIdentity identity,
                                                     QByteArray lookup, QString bucket);

struct BucketStatement {
    PgResult rows;                       // of `sql`
    std::optional<HttpResponse> failure; // set when the rows are not to be used
};

// One statement in a bucket transaction (see openBucketTransaction); committed when `commit`,
// else rolled back (a read).
QCoro::Task<BucketStatement> runInBucket(PgPool *pool, DbIdentity identity, QByteArray lookup,
                                         QString bucket, QByteArray sql, QList<PgParam> params,
                                         bool commit);

// A request body as a JSON object; an empty body is an empty object, anything else nothing.
std::optional<QJsonObject> jsonObjectBody(const HttpRequest &request);

} // namespace kelmar::backend::storage

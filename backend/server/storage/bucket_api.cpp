/*
 * Turns bucket requests into SQL on storage.buckets and the results into JSON answers. The
 * dispatcher picks a handler by method and remaining path; the handler checks the body, runs its
 * statement under the caller's identity and maps database errors to responses. Because row
 * security acts inside the statement, a row the caller may not see looks the same as a missing
 * one. Emptying a bucket is the one operation that also touches the object files, and it does so
 * after its transaction has committed.
 */
#include "storage/bucket_api.h"

#include "core/backend.h"
#include "storage/bucket_transaction.h"
#include "storage/object_key.h"
#include "storage/storage_error.h"
#include "storage/upload_body.h"

#include <QRegularExpression>

namespace kelmar::backend::storage {

namespace {

// PostgreSQL builds the JSON itself, so the handlers pass the text through unparsed, and a single
// bucket has the same shape as an entry of the list.
const QByteArray kBucketColumns =
    "json_build_object('id', id, 'name', name, 'owner', owner, 'public', public, "
    "'file_size_limit', file_size_limit, 'allowed_mime_types', allowed_mime_types, "
    "'created_at', created_at, 'updated_at', updated_at)";

// The allowed types as a JSON array text, or nothing when an entry is not a MIME type.
std::optional<QByteArray> mimeTypesJson(const QJsonValue &value) {
    // Null or absent gives an empty byte array, which is distinct from the nullopt of a bad value.
    // An empty JSON array gives the text "[]", over which array_agg in the statements yields NULL,
    // so it is stored just like null.
    if (value.isNull() || value.isUndefined())
        return QByteArray();
    if (!value.isArray())
        return std::nullopt;
    for (const QJsonValue &v : value.toArray()) {
        if (!v.isString() || !UploadBody::isMimeType(v.toString().toLatin1()))
            return std::nullopt;
    }
    return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
}

// Empty text has to become SQL NULL, since an empty string is not valid jsonb and the cast would
// fail.
PgParam optionalText(const QByteArray &value) {
    return value.isEmpty() ? PgParam::nullValue() : PgParam(value);
}

} // namespace

// Both references are kept and used by handlers after they resume, so the backend and the files
// must outlive this object and its running tasks.
BucketApi::BucketApi(Backend &backend, const ObjectFiles &files)
    : m_backend(backend)
    , m_files(files) {}

// The outer optional says whether the value is acceptable, the inner one whether there is a limit.
// Callers must test the outer one before they look at the inner.
std::optional<std::optional<qint64>> BucketApi::parseSizeLimit(const QJsonValue &value) {
    if (value.isNull() || value.isUndefined())
        return std::optional<qint64>();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // The range is tested before the cast, because converting a double that does not fit into
        // qint64 is undefined. Below 9e15, which is under 2^53, whole numbers are exact in a
        // double, so the round trip fails just for fractions: 1.5 becomes 1 and is refused.
        if (d < 1 || d > 9e15 || d != double(qint64(d)))
            return std::nullopt;
        return std::optional<qint64>(qint64(d));
    }
    if (!value.isString())
        return std::nullopt;
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d+)\\s*(B|KB|MB|GB)?\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(value.toString());
    if (!m.hasMatch() || m.captured(1).size() > 12)
        return std::nullopt;
    qint64 n = m.captured(1).toLongLong();
    // Units are powers of 1024 and may be in either case: "10mb" gives 10 * 1048576 = 10485760.
    // "B" or no unit leaves the number as it is.
    const QString unit = m.captured(2).toUpper();
    if (unit == QLatin1String("KB"))
        n *= 1024;
    else if (unit == QLatin1String("MB"))
        n *= 1024 * 1024;
    else if (unit == QLatin1String("GB"))
        n *= 1024LL * 1024 * 1024;
    // "0" and "0KB" are refused just like the number 0; null is the way to say that there is no
    // limit.
    if (n < 1)
        return std::nullopt;
    return std::optional<qint64>(n);
}

// This is a plain function that returns the task of the chosen handler. The handlers take request,
// caller and id by value, so these live in the coroutine's own frame after this call has returned.
QCoro::Task<HttpResponse> BucketApi::handle(HttpRequest request, Caller caller, QString rest) {
    const QByteArray method = request.method;
    if (rest.isEmpty()) {
        if (method == "GET")
            return listBuckets(std::move(caller));
        if (method == "POST")
            return createBucket(std::move(request), std::move(caller));
    } else if (rest.endsWith(QLatin1String("/empty")) && method == "POST") {
        // "/empty" has six characters, so "avatars/empty" leaves "avatars". With another method
        // the path still contains a slash, fails the next test too and ends as an unknown route.
        return emptyBucket(std::move(caller), rest.chopped(6));
    } else if (!rest.contains('/')) {
        if (method == "GET")
            return getBucket(std::move(caller), rest);
        if (method == "PUT")
            return updateBucket(std::move(request), std::move(caller), rest);
        if (method == "DELETE")
            return deleteBucket(std::move(caller), rest);
    }
    return ready(routeNotFound());
}

QCoro::Task<HttpResponse> BucketApi::listBuckets(Caller caller) {
    // json_agg over no rows is NULL, so coalesce supplies an empty array. The aggregate always
    // returns exactly one row, which is why no row count is checked here.
    auto query = m_backend.pool().run(caller.identity,
                                      "select coalesce(json_agg(" + kBucketColumns +
                                          " order by name), '[]')::text from storage.buckets");
    PgResult r = co_await query;
    if (!r.ok())
        co_return fromDbError(*r.error);
    co_return HttpResponse::rawJson(200, r.value(0, 0));
}

QCoro::Task<HttpResponse> BucketApi::getBucket(Caller caller, QString id) {
    auto query = m_backend.pool().run(
        caller.identity, "select " + kBucketColumns + "::text from storage.buckets where id = $1",
        {id});
    PgResult r = co_await query;
    if (!r.ok())
        co_return fromDbError(*r.error);
    if (r.rowCount() == 0)
        co_return bucketNotFound();
    co_return HttpResponse::rawJson(200, r.value(0, 0));
}

QCoro::Task<HttpResponse> BucketApi::createBucket(HttpRequest request, Caller caller) {
    const auto body = jsonObjectBody(request);
    if (!body)
        co_return invalidRequest(QStringLiteral("body must be a JSON object"));
    const QString name = body->value("name").toString();
    // A missing id, or one that is not a string, falls back to the name. A missing name becomes an
    // empty string, which the check below refuses.
    const QString id = body->value("id").toString(name);
    if (!isValidBucketId(id) || !isValidBucketId(name))
        co_return invalidRequest(QStringLiteral("Bucket name invalid"));
    const auto limit = parseSizeLimit(body->value("file_size_limit"));
    if (!limit)
        co_return invalidRequest(QStringLiteral("file_size_limit is not a size"));
    const auto types = mimeTypesJson(body->value("allowed_mime_types"));
    if (!types)
        co_return invalidRequest(QStringLiteral("allowed_mime_types must be MIME types"));
    // Anything but a JSON true leaves the bucket private.
    const bool isPublic = body->value("public").toBool(false);
    // The owner is taken from auth.uid() in the database; an owner in the body is not read.
    auto query = m_backend.pool().run(
        caller.identity,
        "insert into storage.buckets (id, name, owner, public, file_size_limit, "
        "allowed_mime_types) values ($1, $2, auth.uid(), $3::boolean, $4::bigint, "
        "(select array_agg(t) from jsonb_array_elements_text($5::jsonb) t))",
        {id, name, isPublic, *limit ? PgParam(**limit) : PgParam::nullValue(),
         optionalText(*types)});
    PgResult r = co_await query;
    if (!r.ok())
        co_return fromDbError(*r.error);
    co_return HttpResponse::json(200, QJsonObject{{"name", id}});
}

QCoro::Task<HttpResponse> BucketApi::updateBucket(HttpRequest request, Caller caller, QString id) {
    const auto body = jsonObjectBody(request);
    if (!body)
        co_return invalidRequest(QStringLiteral("body must be a JSON object"));
    // parseSizeLimit answers the same for null and for an absent key, so presence is noted
    // separately. {"file_size_limit": null} clears the limit, while {} makes the statement keep
    // the stored one. The allowed types work the same way.
    const bool setLimit = body->contains("file_size_limit");
    const auto limit = parseSizeLimit(body->value("file_size_limit"));
    if (!limit)
        co_return invalidRequest(QStringLiteral("file_size_limit is not a size"));
    const bool setTypes = body->contains("allowed_mime_types");
    const auto types = mimeTypesJson(body->value("allowed_mime_types"));
    if (!types)
        co_return invalidRequest(QStringLiteral("allowed_mime_types must be MIME types"));
    // A value that is missing or not a boolean is bound as NULL, and coalesce then keeps the
    // stored flag.
    const QJsonValue isPublic = body->value("public");
    auto query = m_backend.pool().run(
        caller.identity,
        "update storage.buckets set "
        "public = coalesce($2::boolean, public), "
        "file_size_limit = case when $3::boolean then $4::bigint else file_size_limit end, "
        "allowed_mime_types = case when $5::boolean then "
        "(select array_agg(t) from jsonb_array_elements_text($6::jsonb) t) "
        "else allowed_mime_types end, updated_at = now() where id = $1",
        {id, isPublic.isBool() ? PgParam(isPublic.toBool()) : PgParam::nullValue(), setLimit,
         *limit ? PgParam(**limit) : PgParam::nullValue(), setTypes, optionalText(*types)});
    PgResult r = co_await query;
    if (!r.ok())
        co_return fromDbError(*r.error);
    // An update that matches no row is not an SQL error, so the affected count is what reveals an
    // unknown or hidden bucket.
    if (r.affected == 0)
        co_return bucketNotFound();
    co_return HttpResponse::json(200, QJsonObject{{"message", "Successfully updated"}});
}

QCoro::Task<HttpResponse> BucketApi::deleteBucket(Caller caller, QString id) {
    auto query =
        m_backend.pool().run(caller.identity, "delete from storage.buckets where id = $1", {id});
    PgResult r = co_await query;
    // 23503 is PostgreSQL's foreign key violation: other rows still refer to the bucket. It must
    // be tested before the general error branch, which would otherwise answer first.
    if (!r.ok() && r.error->sqlState == QLatin1String("23503"))
        co_return storageError(409, QStringLiteral("InvalidRequest"),
                               QStringLiteral("The bucket you tried to delete is not empty"));
    if (!r.ok())
        co_return fromDbError(*r.error);
    if (r.affected == 0)
        co_return bucketNotFound();
    co_return HttpResponse::json(200, QJsonObject{{"message", "Successfully deleted"}});
}

QCoro::Task<HttpResponse> BucketApi::emptyBucket(Caller caller, QString id) {
    // The delete returns the ids of the rows it really removed, so files of objects that row
    // security kept back are not touched.
    auto emptying = runInBucket(
        &m_backend.pool(), caller.identity, "select 1 from storage.buckets where id = $1", id,
        "delete from storage.objects where bucket_id = $1 returning id::text", {id}, true);
    const BucketStatement s = co_await emptying;
    if (s.failure)
        co_return *s.failure;
    const PgResult &r = s.rows;
    // The rows are committed by now. In the reverse order, a failed commit would leave rows whose
    // bytes are gone; this way an interruption leaves at most files without rows.
    for (int i = 0; i < r.rowCount(); ++i)
        m_files.remove(r.text(i, 0));
    co_return HttpResponse::json(200, QJsonObject{{"message", "Successfully emptied"}});
}

} // namespace kelmar::backend::storage

/*
 * Serves the /storage/v1/ routes: the bytes of an object lie in a file named by its id, while its
 * bucket, name and metadata are a row of storage.objects. A request goes from handle to
 * handleObject, which authenticates the caller where the route asks for it and picks the coroutine
 * that answers. The coroutines query under the caller's database identity, so that row policies
 * decide what is allowed; the public and signed routes use the service identity with a check of
 * their own. A new file is put in place before its row is committed, and files left without a row
 * are swept at the next start.
 */
#include "storage/storage_api.h"

#include "core/backend.h"
#include "storage/bucket_transaction.h"
#include "storage/byte_range.h"
#include "storage/media_type.h"
#include "storage/object_key.h"
#include "storage/signed_url_token.h"
#include "storage/storage_error.h"
#include "storage/upload_body.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QLocale>
#include <QMimeDatabase>
#include <QUrl>
#include <QUuid>

namespace kelmar::backend {

// The api object becomes a child of the backend through its constructor, so nothing here deletes
// it and the lambdas can hold the raw pointer. The three options tell the HTTP layer how large a
// body may be, whether it is text, and how its own refusals are to look.
void installStorage(Backend &backend) {
    auto *api = new storage::StorageApi(backend);
    RouteOptions options;
    options.bodyLimit = [api](HttpRequest head) {
        return api->bodyLimit(std::move(head));
    };
    // An upload carries arbitrary bytes, so only requests that uploadBucket does not recognise are
    // declared as text.
    options.textBody = [](const HttpRequest &request) {
        return !storage::uploadBucket(request).has_value();
    };
    // Refusals of the HTTP layer are rebuilt in the shape of this module's errors, so that a
    // client has one form to parse. 413 and 503 get fixed answers; the others keep their status
    // and the message of their JSON body, which is empty when that body does not parse.
    options.errorShape = [](const HttpRequest &request, const HttpResponse &refusal) {
        if (refusal.status == 413)
            return storage::payloadTooLarge();
        if (refusal.status == 503)
            return storage::databaseUnavailable();
        const QString message =
            QJsonDocument::fromJson(refusal.body).object().value("message").toString();
        // A NUL in the path is reported as a bad key. Sections count from the empty one before the
        // first slash: in "/storage/v1/object/photos/a/b" the bucket is section 4, and everything
        // from section 5 on is "a/b".
        if (request.path.contains(QChar(0)))
            return storage::invalidKey(request.path.section('/', 5));
        return storage::storageError(refusal.status, QStringLiteral("InvalidRequest"), message);
    };
    backend.http().route(
        {}, QStringLiteral("/storage/v1/"),
        [api](HttpRequest request) { return api->handle(std::move(request)); }, options);
}

namespace storage {

namespace {

// No upload is larger, whatever its bucket allows.
constexpr qint64 kMaxUpload = 64LL * 1024 * 1024;
// What a form adds around its file: boundaries, part headers, a cacheControl field.
constexpr qint64 kFormOverhead = 64 * 1024;
// Ten years of 365 days, or 315360000 seconds. The bound also keeps the conversion from double to
// qint64 in range.
constexpr qint64 kMaxExpiresIn = 10LL * 365 * 24 * 3600;
// Bounds the paths of one signMany call and the keys of one batch delete.
constexpr int kMaxBatch = 1000;
// Shared by upload and copy. It has no "on conflict" clause, so a taken name comes back as an
// error, which upload recognises by its code.
const QByteArray kInsertObject = "insert into storage.objects (id, bucket_id, name, metadata) "
                                 "values ($1::uuid, $2, $3, $4::jsonb)";
const QByteArray kBucketLookup = "select 1 from storage.bucket_settings($1)";
const QString kNoAccess =
    QStringLiteral("Either the object does not exist or you do not have access to it");

// "bucket/a/b.png" -> ("bucket", "a/b.png"); the key is empty when there is none.
std::pair<QString, QString> splitBucketKey(const QString &rest) {
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0)
        return {rest, QString()};
    return {rest.left(slash), rest.mid(slash + 1)};
}

// expiresIn as a positive whole number of seconds (the clients send a number, some a string).
std::optional<qint64> expiresInOf(const QJsonObject &body) {
    const QJsonValue v = body.value("expiresIn");
    double seconds = 0;
    if (v.isDouble()) {
        seconds = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        seconds = v.toString().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!(seconds >= 1) || seconds > double(kMaxExpiresIn))
        return std::nullopt;
    return qint64(seconds);
}

HttpResponse invalidExpiresIn() {
    return invalidRequest(
        QStringLiteral("expiresIn must be a whole number of seconds between 1 and %1")
            .arg(kMaxExpiresIn));
}

bool isTrue(const QByteArray &value) {
    return value.trimmed().compare("true", Qt::CaseInsensitive) == 0;
}

// Finds a type for an upload that names none, from the key alone: MatchExtension keeps Qt from
// looking at a file of that name on disk. "a/b.png" gives image/png, an unknown ending the general
// binary type.
QByteArray derivedContentType(const QString &key) {
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(key, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QByteArrayLiteral("application/octet-stream");
    return type.name().toLatin1();
}

bool mimeAllowed(const MediaType &type, const QJsonArray &allowed) {
    if (allowed.isEmpty())
        return true;
    const QString essence = QString::fromLatin1(type.essence());
    for (const QJsonValue &v : allowed) {
        const QString entry = v.toString().trimmed().toLower();
        if (entry == essence)
            return true;
        if (entry.endsWith(QLatin1String("/*")) && essence.startsWith(entry.chopped(1)))
            return true;
    }
    return false;
}

// Gives the form HTTP uses, such as "Sun, 06 Nov 1994 08:49:37 GMT". The C locale keeps day and
// month names English on any system, and the time must be turned into UTC first, because GMT is
// mere literal text in the pattern.
QByteArray httpDate(const QDateTime &when) {
    return QLocale::c()
        .toString(when.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

// Content-Disposition for `?download`: an ASCII fallback plus the exact UTF-8 name, so that no
// character of the name can break out of the header.
QByteArray attachmentHeader(const QString &name) {
    QByteArray ascii;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // A quote, backslash or semicolon could end or split the quoted name, so these become '_'
        // like control and non-ASCII characters. "Größe;1.pdf" turns into "Gr__e_1.pdf" here,
        // while filename* keeps the exact name.
        ascii += (u >= 0x20 && u < 0x7f && u != '"' && u != '\\' && u != ';') ? char(u) : '_';
    }
    return "attachment; filename=\"" + ascii + "\"; filename*=UTF-8''" +
           QUrl::toPercentEncoding(name);
}

} // namespace

// Tells an upload from other object requests and names its bucket. The body limit and the text
// flag both depend on it, so the words it leaves out for POST must stay in step with the branches
// handleObject takes before upload: a POST to "sign/photos/a.png" is no upload, one to
// "photos/a.png" is an upload into "photos".
std::optional<QString> uploadBucket(const HttpRequest &request) {
    static const QString prefix = QStringLiteral("/storage/v1/object/");
    if ((request.method != "POST" && request.method != "PUT") || !request.path.startsWith(prefix))
        return std::nullopt;
    const QString rest = request.path.mid(prefix.size());
    if (request.method == "POST" &&
        (rest.startsWith(QLatin1String("sign/")) || rest.startsWith(QLatin1String("list/")) ||
         rest == QLatin1String("move") || rest == QLatin1String("copy")))
        return std::nullopt;
    return splitBucketKey(rest).first;
}

// Works from the request's head alone. The bucket's own limit counts only for an upload by a
// caller who authenticates; anything else, a failed query and an unknown bucket included, gets the
// server's general limit.
QCoro::Task<qint64> StorageApi::bodyLimit(HttpRequest head) {
    const qint64 fallback = m_backend.http().limits().maxBody;
    const auto bucket = uploadBucket(head);
    if (!bucket || !std::holds_alternative<Caller>(authenticate(m_backend, head)))
        co_return fallback;
    auto query = m_backend.pool().run(
        serviceIdentity(), "select file_size_limit from storage.bucket_settings($1)", {*bucket});
    const PgResult r = co_await query;
    if (!r.ok() || r.rowCount() == 0)
        co_return fallback;
    // NULL means the bucket sets no limit, which leaves kMaxUpload. For a bucket limit of 1048576
    // a form may bring 1048576 + 65536 = 1114112 bytes in all.
    qint64 limit = r.isNull(0, 0) ? kMaxUpload : qMin(kMaxUpload, r.value(0, 0).toLongLong());
    if (head.header("content-type").trimmed().toLower().startsWith("multipart/"))
        limit += kFormOverhead;
    co_return limit;
}

// The signing key is derived once and kept, so that signedPath and downloadSigned work with the
// same one. A storage folder that cannot be prepared is logged and does not stop the backend from
// starting.
StorageApi::StorageApi(Backend &backend)
    : QObject(&backend)
    , m_backend(backend)
    , m_files(backend.dataDir().filePath(QStringLiteral("storage")), !backend.config().noFsync)
    , m_signingKey(SignedUrlToken::signingKey(backend.secrets().jwtSecret))
    , m_buckets(backend, m_files) {
    if (!m_files.prepare())
        qWarning("kelmar-backend: cannot prepare the storage folder %s",
                 qPrintable(m_files.folder()));
    // Listed now, before the event loop hands this module a single request.
    QStringList existing = m_files.objectIds();
    // The task is not awaited: a QCoro task starts at once and goes on by itself after its first
    // suspension, so the constructor does not wait for the database. A file that a later upload
    // places before its row is committed cannot be in this list, and so is not mistaken for an
    // orphan.
    if (!existing.isEmpty())
        sweepOrphans(std::move(existing));
}

// Deletes files whose id no row has, such as one placed just before a stop that kept its row from
// being committed. The ids come by value because the coroutine outlives the call that started it.
QCoro::Task<void> StorageApi::sweepOrphans(QStringList ids) {
    // All ids travel as one JSON parameter and are unpacked in SQL. A single name that is no uuid
    // makes the cast fail and the query with it, and then nothing is removed.
    const QByteArray idsJson =
        QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact);
    auto query = m_backend.pool().run(serviceIdentity(),
                                      "select id::text from storage.objects where id in "
                                      "(select jsonb_array_elements_text($1::jsonb)::uuid)",
                                      {idsJson});
    PgResult r = co_await query;
    // A failed query has no rows to offer, which would otherwise read as if no file had an object.
    if (!r.ok())
        co_return; // keep everything when in doubt
    QSet<QString> known;
    for (int i = 0; i < r.rowCount(); ++i)
        known.insert(r.text(i, 0));
    int removed = 0;
    // The ids are compared as text: PostgreSQL prints a uuid in lower case with hyphens, just as
    // QUuid writes the ids that upload and copy create.
    for (const QString &id : ids) {
        if (!known.contains(id)) {
            m_files.remove(id);
            ++removed;
        }
    }
    if (removed > 0)
        qInfo("kelmar-backend: removed %d storage files without an object", removed);
}

// Routing is plain code: it picks the coroutine that answers and hands back its task.
QCoro::Task<HttpResponse> StorageApi::handle(HttpRequest request) {
    // The slash in front stays: "/storage/v1/object/photos/a.png" becomes "/object/photos/a.png".
    // The 8 and 7 characters skipped below are the lengths of "/object/" and "/bucket".
    const QString path = request.path.mid(int(strlen("/storage/v1")));
    if (path.startsWith(QLatin1String("/object/")))
        return handleObject(std::move(request), path.mid(8));
    if (path == QLatin1String("/bucket") || path.startsWith(QLatin1String("/bucket/"))) {
        auto who = authenticate(m_backend, request, KeyRule::Required);
        if (auto *answer = std::get_if<HttpResponse>(&who))
            return ready(fromAuthFailure(*answer));
        // "/bucket" and "/bucket/" both leave an empty rest, "/bucket/photos" leaves "photos".
        QString rest = path.mid(7);
        if (rest.startsWith('/'))
            rest = rest.mid(1);
        return m_buckets.handle(std::move(request), std::get<Caller>(who), rest);
    }
    return ready(routeNotFound());
}

// The order of the tests matters: route words such as "public/" are tried before the plain
// "bucket/key" form, so a bucket of that name would be out of reach, and isValidBucketId refuses
// such names. A key taken from the URL is checked before a coroutine gets it; names that come in a
// body are handled further on.
QCoro::Task<HttpResponse> StorageApi::handleObject(HttpRequest request, QString rest) {
    const QByteArray method = request.method;
    const bool read = method == "GET" || method == "HEAD";

    // Addresses a browser or the web view opens carry no key.
    if (read && rest.startsWith(QLatin1String("public/"))) {
        auto [bucket, key] = splitBucketKey(rest.mid(7));
        if (!isValidObjectKey(key))
            return ready(invalidKey(key));
        return downloadPublic(std::move(request), bucket, key);
    }
    // The GET form of sign/ opens a link, the POST form below creates one. Access hangs on the
    // token in the query string, which downloadSigned checks.
    if (read && rest.startsWith(QLatin1String("sign/"))) {
        auto [bucket, key] = splitBucketKey(rest.mid(5));
        if (!isValidObjectKey(key))
            return ready(invalidKey(key));
        return downloadSigned(std::move(request), bucket, key);
    }

    // From here on a route needs an authenticated caller, and a failure is answered before the
    // rest of the path is looked at.
    auto who = authenticate(m_backend, request, KeyRule::Required);
    if (auto *answer = std::get_if<HttpResponse>(&who))
        return ready(fromAuthFailure(*answer));
    Caller caller = std::get<Caller>(who);

    if (read) {
        bool isInfo = false;
        // "info/" may be followed by "authenticated/", "public/" or the bucket itself, so
        // "info/public/photos/a.png" and "info/photos/a.png" ask for the same object. The word
        // "public/" is merely skipped here: info still queries as the caller.
        if (rest.startsWith(QLatin1String("info/"))) {
            isInfo = true;
            rest = rest.mid(5);
        }
        if (rest.startsWith(QLatin1String("authenticated/")))
            rest = rest.mid(14);
        else if (isInfo && rest.startsWith(QLatin1String("public/")))
            rest = rest.mid(7);
        auto [bucket, key] = splitBucketKey(rest);
        if (!isValidObjectKey(key))
            return ready(invalidKey(key));
        if (isInfo)
            return info(std::move(caller), bucket, key);
        return download(std::move(request), std::move(caller), bucket, key);
    }

    if (method == "POST") {
        if (rest.startsWith(QLatin1String("sign/"))) {
            auto [bucket, key] = splitBucketKey(rest.mid(5));
            // Without a key, as in "sign/photos" or "sign/photos/", the paths are expected in the
            // body.
            if (key.isEmpty())
                return signMany(std::move(request), std::move(caller), bucket);
            if (!isValidObjectKey(key))
                return ready(invalidKey(key));
            return signOne(std::move(request), std::move(caller), bucket, key);
        }
        if (rest.startsWith(QLatin1String("list/")))
            return list(std::move(request), std::move(caller), rest.mid(5));
        if (rest == QLatin1String("move") || rest == QLatin1String("copy")) {
            const bool copy = rest == QLatin1String("copy");
            return moveOrCopy(std::move(request), std::move(caller), copy);
        }
    }

    if (method == "POST" || method == "PUT") {
        auto [bucket, key] = splitBucketKey(rest);
        if (!isValidObjectKey(key))
            return ready(invalidKey(key));
        // PUT may replace an existing object; POST may do so only when x-upsert is "true" in any
        // letter case. Otherwise a taken name is an error.
        const bool upsert = method == "PUT" || isTrue(request.header("x-upsert"));
        return upload(std::move(request), std::move(caller), bucket, key, upsert);
    }

    if (method == "DELETE") {
        auto [bucket, key] = splitBucketKey(rest);
        if (!key.isEmpty()) {
            if (!isValidObjectKey(key))
                return ready(invalidKey(key));
            return remove(std::move(caller), bucket, QStringList{key}, true);
        }
        // Without a key in the URL this is a batch. Despite its name, prefixes holds whole keys:
        // remove compares them for equality, so "a" does not delete "a/b.png".
        const auto body = jsonObjectBody(request);
        if (!body || !body->value("prefixes").isArray())
            return ready(
                invalidRequest(QStringLiteral("body must have required property 'prefixes'")));
        const QJsonArray prefixes = body->value("prefixes").toArray();
        if (prefixes.isEmpty() || prefixes.size() > kMaxBatch)
            return ready(invalidRequest(
                QStringLiteral("prefixes must hold between 1 and %1 paths").arg(kMaxBatch)));
        QStringList keys;
        for (const QJsonValue &v : prefixes) {
            if (!v.isString())
                return ready(invalidRequest(QStringLiteral("prefixes must be strings")));
            keys.append(v.toString());
        }
        return remove(std::move(caller), bucket, keys, false);
    }

    return ready(routeNotFound());
}

// Checks the bucket's rules, stages the bytes, writes the row and then gives the file its final
// name. Once the bytes are staged, each way out has to place the staged file or discard it, or it
// would be left lying. The transaction runs under the caller's identity, so the policies of
// storage.objects apply to the insert and the update.
QCoro::Task<HttpResponse> StorageApi::upload(HttpRequest request, Caller caller, QString bucket,
                                             QString key, bool upsert) {
    QString problem;
    auto body = UploadBody::fromRequest(request, &problem);
    if (!body)
        co_return invalidRequest(problem);
    if (body->contentType.isEmpty())
        body->contentType = derivedContentType(key);

    auto opening = openBucketTransaction(&m_backend.pool(), caller.identity,
                                         "select public, file_size_limit, "
                                         "coalesce(array_to_json(allowed_mime_types), '[]')::text "
                                         "from storage.bucket_settings($1)",
                                         bucket);
    // The settings arrive with the open transaction in which the row is written later. Column 1 is
    // the size limit, NULL for none; column 2 is the list of allowed types, where '[]' replaces
    // NULL so that mimeAllowed sees an empty list.
    BucketTransaction t = co_await opening;
    if (t.failure)
        co_return *t.failure;
    // A reference into t, which lives in the coroutine's frame and so lasts across the awaits
    // below.
    PgLease &lease = t.lease;
    PgResult r = t.bucket;
    // bodyLimit measured the whole request with the form around the file; this measures the file
    // alone.
    if (!r.isNull(0, 1) && qint64(body->bytes.size()) > r.value(0, 1).toLongLong())
        co_return payloadTooLarge();
    const QJsonArray allowed = QJsonDocument::fromJson(r.value(0, 2)).array();
    // A type that does not parse is refused even when the bucket allows every type, so that
    // objectResponse can parse the stored one again.
    const auto mediaType = MediaType::parse(body->contentType);
    if (!mediaType || !mimeAllowed(*mediaType, allowed))
        co_return invalidMimeType(QString::fromLatin1(body->contentType));

    bool noSpace = false;
    const auto staged = m_files.stage(body->bytes, &noSpace);
    if (!staged)
        co_return noSpace ? storageFull() : internalError();
    const QString stagedPath = *staged;

    // objectResponse and the SQL in info read these fields by name, so a renamed one must change
    // there too. The tag is the MD5 of the bytes with its quotes already around it: equal bytes
    // give equal tags, and objectResponse can send and compare the text as it stands.
    QJsonObject metadata;
    metadata.insert("eTag",
                    QStringLiteral("\"%1\"").arg(QString::fromLatin1(
                        QCryptographicHash::hash(body->bytes, QCryptographicHash::Md5).toHex())));
    metadata.insert("size", double(body->bytes.size()));
    metadata.insert("mimetype", QString::fromLatin1(body->contentType));
    metadata.insert("cacheControl", QString::fromLatin1(body->cacheControl));
    metadata.insert("lastModified", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    metadata.insert("contentLength", double(body->bytes.size()));
    metadata.insert("httpStatusCode", 200);
    const QByteArray metadataJson = QJsonDocument(metadata).toJson(QJsonDocument::Compact);
    const QString newId = QUuid::createUuid().toString(QUuid::WithoutBraces);

    // A plain insert needs only the insert policy; an upsert of an existing name also needs the
    // object's select and update policies, like the hosted service.
    if (upsert) {
        {
            // In PostgreSQL a failed statement blocks the rest of its transaction. The savepoint
            // lets an upsert return to the point before the insert and update the row instead.
            auto query2 = lease.exec("savepoint upload");
            r = co_await query2;
        }
        if (!r.ok()) {
            m_files.discard(stagedPath);
            co_return fromDbError(*r.error);
        }
    }
    {
        auto query3 = lease.exec(kInsertObject, {newId, bucket, key, metadataJson});
        r = co_await query3;
    }
    QString id = newId;
    bool replaced = false;
    // 23505 is PostgreSQL's unique violation: the name is taken. Any other error, or this one
    // without upsert, goes on to the common failure exit below.
    if (!r.ok() && upsert && r.error->sqlState == QLatin1String("23505")) {
        {
            auto query4 = lease.exec("rollback to savepoint upload");
            r = co_await query4;
        }
        if (r.ok()) {
            auto query5 = lease.exec("update storage.objects set metadata = $3::jsonb, "
                                     "updated_at = now(), last_accessed_at = now() "
                                     "where bucket_id = $1 and name = $2 returning id",
                                     {bucket, key, metadataJson});
            r = co_await query5;
        }
        // The insert found the name taken, yet the update reached no row. That is answered as a
        // refusal by row security, not as a missing object.
        if (r.ok() && r.rowCount() == 0) {
            m_files.discard(stagedPath);
            co_return rowSecurityDenied();
        }
        if (r.ok()) {
            // The row keeps its id, so the new bytes go under the old id and newId is dropped.
            id = r.text(0, 0);
            replaced = true;
        }
    }
    if (!r.ok()) {
        m_files.discard(stagedPath);
        co_return fromDbError(*r.error);
    }

    if (!replaced) {
        auto placing = placeAndCommit(&lease, stagedPath, id);
        const std::optional<HttpResponse> failed = co_await placing;
        if (failed)
            co_return *failed;
    } else {
        // The old bytes stay until the new row is committed. The file is renamed right after
        // the commit returns, with no await in between, so that replacements of one object
        // by several uploads land in the order of their commits.
        {
            auto committing2 = lease.commit();
            r = co_await committing2;
        }
        // Only the staged copy has to go, as the object's present file has not been touched yet.
        if (!r.ok()) {
            m_files.discard(stagedPath);
            co_return fromDbError(*r.error);
        }
        if (!m_files.place(stagedPath, id)) {
            m_files.discard(stagedPath);
            co_return internalError();
        }
    }

    QJsonObject reply;
    reply.insert("Key", bucket + QLatin1Char('/') + key);
    reply.insert("Id", id);
    co_return HttpResponse::json(200, reply);
}

// Finishes a new object for upload and copy; nullopt means success, anything else is the answer to
// send. On failure no file is left to clean up, so the callers just return. The lease is a pointer
// into the caller's frame, so the caller must await this task before it ends.
QCoro::Task<std::optional<HttpResponse>>
StorageApi::placeAndCommit(PgLease *lease, QString stagedPath, QString id) {
    // A new object's file is in place before its row becomes visible.
    if (!m_files.place(stagedPath, id)) {
        m_files.discard(stagedPath);
        co_return internalError();
    }
    auto committing = lease->commit();
    const PgResult r = co_await committing;
    if (!r.ok()) {
        // Removing by id is right only because the id is new. For a replaced object this would
        // delete the bytes its old row still needs, which is why upload commits that case itself.
        m_files.remove(id);
        co_return fromDbError(*r.error);
    }
    co_return std::nullopt;
}

// Turns a row and its file into the HTTP answer for all download routes; whether the object may be
// read is settled before the call. The headers are set ahead of the early returns so that 304 and
// 206 carry them too, while the 416 answer is built afresh without them.
HttpResponse StorageApi::objectResponse(const HttpRequest &request, const QString &key,
                                        const QString &id, const QByteArray &metadataJson) const {
    const auto bytes = m_files.read(id);
    // The client gets the same answer as for an absent row; only the log line tells the two apart.
    if (!bytes) {
        qWarning("kelmar-backend: the bytes of storage object %s are missing", qPrintable(id));
        return objectNotFound();
    }
    // The metadata is a table column, so its form is not taken for granted: a type that does not
    // parse becomes general binary, an empty or unfit cache value becomes one hour, and an unfit
    // tag or date is left out.
    const QJsonObject metadata = QJsonDocument::fromJson(metadataJson).object();
    const MediaType type = MediaType::parse(metadata.value("mimetype").toString().toLatin1())
                               .value_or(MediaType{"application", "octet-stream", {}});
    QByteArray cache = metadata.value("cacheControl").toString().toLatin1();
    if (cache.isEmpty() || !UploadBody::isHeaderSafe(cache))
        cache = QByteArrayLiteral("max-age=3600");
    const QByteArray etag = metadata.value("eTag").toString().toLatin1();
    const QDateTime modified =
        QDateTime::fromString(metadata.value("lastModified").toString(), Qt::ISODateWithMs);

    HttpResponse response;
    response.setHeader("Content-Type", type.text());
    response.setHeader("Cache-Control", cache);
    if (UploadBody::isHeaderSafe(etag) && !etag.isEmpty())
        response.setHeader("ETag", etag);
    if (modified.isValid())
        response.setHeader("Last-Modified", httpDate(modified));
    response.setHeader("Accept-Ranges", "bytes");
    // An uploaded object must never run as a page of the backend's origin, which also serves
    // the outbox and the API: everything but media a browser only shows is sandboxed. Media
    // get no policy, as a sandbox would stop a browser's PDF viewer, for one.
    response.setHeader("X-Content-Type-Options", "nosniff");
    if (!type.isPassive())
        response.setHeader("Content-Security-Policy", "default-src 'none'; sandbox");
    // The parameter counts even without a value: for "a/b.png", "?download" offers the name b.png
    // and "?download=x.png" the name x.png.
    if (request.hasQuery(QStringLiteral("download"))) {
        QString name = request.queryValue(QStringLiteral("download"));
        if (name.isEmpty())
            name = key.section('/', -1);
        response.setHeader("Content-Disposition", attachmentHeader(name));
    }

    // The header must consist of exactly this tag, quotes included, or of "*". The test stands
    // before the range, so a request for a part of an unchanged object gets 304 as well.
    const QByteArray ifNoneMatch = request.header("if-none-match");
    if (!etag.isEmpty() && !ifNoneMatch.isEmpty() &&
        (ifNoneMatch.trimmed() == etag || ifNoneMatch.trimmed() == "*")) {
        response.status = 304;
        return response;
    }

    const ByteRange range = ByteRange::parse(request.header("range"), bytes->size());
    if (range.kind == ByteRange::Kind::Unsatisfiable) {
        HttpResponse refused = storageError(416, QStringLiteral("InvalidRange"),
                                            QStringLiteral("The requested range is not "
                                                           "satisfiable"));
        refused.setHeader("Content-Range", "bytes */" + QByteArray::number(bytes->size()));
        return refused;
    }
    if (range.kind == ByteRange::Kind::Part) {
        response.status = 206;
        response.setHeader("Content-Range", "bytes " + QByteArray::number(range.first) + '-' +
                                                QByteArray::number(range.last) + '/' +
                                                QByteArray::number(bytes->size()));
        // The last position is inclusive, hence the + 1: first 0 and last 99 of 1000 bytes send
        // 100 bytes, labelled "bytes 0-99/1000".
        response.body = bytes->mid(range.first, range.last - range.first + 1);
        return response;
    }
    response.status = 200;
    response.body = *bytes;
    return response;
}

QCoro::Task<HttpResponse> StorageApi::download(HttpRequest request, Caller caller, QString bucket,
                                               QString key) {
    // Which objects a caller may read is the select policy of storage.objects.
    return serveObject(std::move(request), caller.identity, bucket, key);
}

// Looks the object up under the given identity and sends it. With a caller's identity, an object
// that the policies hide gives the same 404 as one that does not exist.
QCoro::Task<HttpResponse> StorageApi::serveObject(HttpRequest request, DbIdentity identity,
                                                  QString bucket, QString key) {
    auto query = m_backend.pool().run(
        identity,
        "select id::text, metadata::text from storage.objects where bucket_id = $1 and name = $2",
        {bucket, key});
    PgResult r = co_await query;
    if (!r.ok())
        co_return fromDbError(*r.error);
    if (r.rowCount() == 0)
        co_return objectNotFound();
    co_return objectResponse(request, key, r.text(0, 0), r.value(0, 1));
}

// One left join tells the cases apart: no row means no such bucket, and a row with a NULL id means
// a bucket without this object. The service identity sees past the policies, so the public flag
// ("t" is PostgreSQL's text for true) is the gate and must be tested before the object's columns.
// A private bucket is answered like an absent one.
QCoro::Task<HttpResponse> StorageApi::downloadPublic(HttpRequest request, QString bucket,
                                                     QString key) {
    auto query = m_backend.pool().run(
        serviceIdentity(),
        "select b.public, o.id::text, o.metadata::text from storage.buckets b "
        "left join storage.objects o on o.bucket_id = b.id and o.name = $2 where b.id = $1",
        {bucket, key});
    PgResult r = co_await query;
    if (!r.ok())
        co_return fromDbError(*r.error);
    if (r.rowCount() == 0 || r.value(0, 0) != "t")
        co_return bucketNotFound();
    if (r.isNull(0, 1))
        co_return objectNotFound();
    co_return objectResponse(request, key, r.text(0, 1), r.value(0, 2));
}

// Opens an object on its token alone. The right to read was checked when signOne or signMany
// issued the token, so the lookup can run under the service identity.
QCoro::Task<HttpResponse> StorageApi::downloadSigned(HttpRequest request, QString bucket,
                                                     QString key) {
    const QByteArray token = request.queryValue(QStringLiteral("token")).toUtf8();
    if (token.isEmpty())
        co_return invalidSignature(QStringLiteral("querystring must have required property "
                                                  "'token'"));
    // Bucket and key come from the URL, so a token for "photos/a.png" does not open
    // "photos/b.png".
    const auto check = SignedUrlToken::verify(m_signingKey, token, bucket, key,
                                              QDateTime::currentSecsSinceEpoch());
    if (check != SignedUrlToken::Check::Valid)
        co_return invalidSignature(SignedUrlToken::message(check));
    auto serving = serveObject(std::move(request), serviceIdentity(), bucket, key);
    co_return co_await serving;
}

// The database builds the whole JSON object, which is passed on unparsed. The cast makes size a
// number, since ->> yields text. The query runs as the caller, so hidden and missing objects look
// alike.
QCoro::Task<HttpResponse> StorageApi::info(Caller caller, QString bucket, QString key) {
    auto query = m_backend.pool().run(
        caller.identity,
        "select json_build_object('id', id, 'name', name, 'bucket_id', bucket_id, "
        "'owner', owner, 'metadata', metadata, 'created_at', created_at, "
        "'updated_at', updated_at, 'last_accessed_at', last_accessed_at, "
        "'size', (metadata->>'size')::bigint, 'content_type', metadata->>'mimetype', "
        "'cache_control', metadata->>'cacheControl', 'etag', metadata->>'eTag', "
        "'last_modified', metadata->>'lastModified')::text "
        "from storage.objects where bucket_id = $1 and name = $2",
        {bucket, key});
    PgResult r = co_await query;
    if (!r.ok())
        co_return fromDbError(*r.error);
    if (r.rowCount() == 0)
        co_return objectNotFound();
    co_return HttpResponse::rawJson(200, r.value(0, 0));
}

// The path is relative to /storage/v1: bucket "photos" and key "a b/c.png" give
// "/object/sign/photos/a%20b/c.png?token=...". The token itself holds the key unencoded. With
// expiresIn 3600, a token issued at 1000 expires at 4600.
QByteArray StorageApi::signedPath(const QString &bucket, const QString &key,
                                  qint64 expiresIn) const {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const QByteArray token = SignedUrlToken::sign(m_signingKey, bucket, key, now, now + expiresIn);
    return "/object/sign/" + QUrl::toPercentEncoding(bucket) + '/' + encodeKey(key).toUtf8() +
           "?token=" + token;
}

QCoro::Task<HttpResponse> StorageApi::signOne(HttpRequest request, Caller caller, QString bucket,
                                              QString key) {
    const auto body = jsonObjectBody(request);
    if (!body)
        co_return invalidRequest(QStringLiteral("body must be a JSON object"));
    const auto expiresIn = expiresInOf(*body);
    if (!expiresIn)
        co_return invalidExpiresIn();
    // Only an object the caller may read can be signed.
    auto query = m_backend.pool().run(
        caller.identity, "select 1 from storage.objects where bucket_id = $1 and name = $2",
        {bucket, key});
    PgResult r = co_await query;
    if (!r.ok())
        co_return fromDbError(*r.error);
    if (r.rowCount() == 0)
        co_return objectNotFound();
    QJsonObject reply;
    reply.insert("signedURL", QString::fromUtf8(signedPath(bucket, key, *expiresIn)));
    co_return HttpResponse::json(200, reply);
}

// Replies with one item per path, in the order asked and with duplicates kept. A path that cannot
// be signed gets an error inside its own item and the others still succeed, while a malformed body
// refuses the whole call.
QCoro::Task<HttpResponse> StorageApi::signMany(HttpRequest request, Caller caller, QString bucket) {
    const auto body = jsonObjectBody(request);
    if (!body || !body->value("paths").isArray())
        co_return invalidRequest(QStringLiteral("body must have required property 'paths'"));
    const auto expiresIn = expiresInOf(*body);
    if (!expiresIn)
        co_return invalidExpiresIn();
    const QJsonArray paths = body->value("paths").toArray();
    if (paths.size() > kMaxBatch)
        co_return invalidRequest(QStringLiteral("at most %1 paths").arg(kMaxBatch));
    for (const QJsonValue &v : paths) {
        if (!v.isString())
            co_return invalidRequest(QStringLiteral("paths must be strings"));
    }
    // One query serves the whole batch and runs as the caller, so it returns just the names this
    // caller may read.
    const QByteArray pathsJson = QJsonDocument(paths).toJson(QJsonDocument::Compact);
    auto query = m_backend.pool().run(caller.identity,
                                      "select name from storage.objects where bucket_id = $1 "
                                      "and name in (select jsonb_array_elements_text($2::jsonb))",
                                      {bucket, pathsJson});
    PgResult r = co_await query;
    if (!r.ok())
        co_return fromDbError(*r.error);
    QSet<QString> visible;
    for (int i = 0; i < r.rowCount(); ++i)
        visible.insert(r.text(i, 0));
    QJsonArray reply;
    for (const QJsonValue &v : paths) {
        const QString path = v.toString();
        QJsonObject item;
        item.insert("path", path);
        // A visible row is not enough: the name must also pass the key check, because handleObject
        // would refuse the signed URL otherwise.
        if (isValidObjectKey(path) && visible.contains(path)) {
            item.insert("error", QJsonValue::Null);
            item.insert("signedURL", QString::fromUtf8(signedPath(bucket, path, *expiresIn)));
        } else {
            item.insert("error", kNoAccess);
            item.insert("signedURL", QJsonValue::Null);
        }
        reply.append(item);
    }
    co_return HttpResponse::json(200, reply);
}

// The flag single decides the answer: one key that deleted nothing is a 404, while a batch returns
// the records of what went, which may be an empty list.
QCoro::Task<HttpResponse> StorageApi::remove(Caller caller, QString bucket, QStringList keys,
                                             bool single) {
    // Only the objects the delete policy lets this caller remove go; the others stay silently,
    // as with the hosted service.
    const QByteArray keysJson =
        QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact);
    // Deleting and returning the rows is one statement: the id names the file to remove, and the
    // JSON goes into the reply. A key listed twice still matches its row once.
    auto removing =
        runInBucket(&m_backend.pool(), caller.identity, kBucketLookup, bucket,
                    "with gone as (delete from storage.objects where bucket_id = $1 "
                    "and name in (select jsonb_array_elements_text($2::jsonb)) "
                    "returning id, bucket_id, name, owner, metadata, created_at, updated_at, "
                    "last_accessed_at) "
                    "select id::text, row_to_json(gone)::text from gone",
                    {bucket, keysJson}, true);
    const BucketStatement s = co_await removing;
    if (s.failure)
        co_return *s.failure;
    const PgResult &r = s.rows;
    QJsonArray removed;
    for (int i = 0; i < r.rowCount(); ++i) {
        // Files go after the rows. A stop in between leaves files without a row, which the next
        // start sweeps away; the other order could leave rows without bytes.
        m_files.remove(r.text(i, 0));
        removed.append(QJsonDocument::fromJson(r.value(i, 1)).object());
    }
    if (single) {
        if (removed.isEmpty())
            co_return objectNotFound();
        co_return HttpResponse::json(200, QJsonObject{{"message", "Successfully deleted"}});
    }
    co_return HttpResponse::json(200, removed);
}

QCoro::Task<HttpResponse> StorageApi::list(HttpRequest request, Caller caller, QString bucket) {
    const auto body = jsonObjectBody(request);
    if (!body)
        co_return invalidRequest(QStringLiteral("body must be a JSON object"));
    // Null texts would be bound as SQL NULL; an absent prefix or search means "".
    QString prefix = body->value("prefix").toString(QStringLiteral(""));
    // "a", "a/" and "a//" all become "a/", while "" stays empty and means the top level. The
    // closing slash keeps "a" from also listing "ab.png".
    while (prefix.endsWith('/'))
        prefix.chop(1);
    if (!prefix.isEmpty())
        prefix += QLatin1Char('/');
    // A missing limit gives 100, 0 gives 1 and 5000 gives 1000; a negative offset gives 0.
    const int limit = qBound(1, body->value("limit").toInt(100), 1000);
    const int offset = qMax(0, body->value("offset").toInt(0));
    const QString search = body->value("search").toString(QStringLiteral(""));
    const QJsonObject sortBy = body->value("sortBy").toObject();
    // The sort column and direction come from fixed lists, never from the request's text.
    static const QStringList columns{QStringLiteral("name"), QStringLiteral("created_at"),
                                     QStringLiteral("updated_at"),
                                     QStringLiteral("last_accessed_at")};
    // An unknown column falls back to name and is not an error.
    QString column = sortBy.value("column").toString(QStringLiteral("name"));
    if (!columns.contains(column))
        column = QStringLiteral("name");
    // The direction serves the chosen column and the name that breaks ties. For created_at and
    // desc the clause reads e.created_at desc, e.name collate "C" desc; the tie-breaker keeps
    // pages steady when dates are equal. Folders have NULL dates, which PostgreSQL puts last for
    // asc and first for desc.
    const QString order =
        sortBy.value("order").toString().compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0
            ? QStringLiteral("desc")
            : QStringLiteral("asc");
    // Names sort byte-wise whatever the cluster's locale, as keys do in the hosted service.
    const QByteArray orderBy =
        QStringLiteral("e.%1 %2, e.name collate \"C\" %2")
            .arg(column == QLatin1String("name") ? QStringLiteral("name collate \"C\"") : column,
                 order)
            .toLatin1();

    // Shows one folder level. With prefix "a/", the names a/x.png, a/b/1.png and a/b/2.png leave
    // x.png, b/1.png and b/2.png: the first is a file entry, the other two merge into one folder b
    // with a NULL id. The search matches the start of an entry's name in any letter case, and ""
    // matches all. The order stands twice because json_agg does not promise the order of the
    // subquery; both places need the alias e that orderBy uses.
    const QByteArray sql =
        "with objs as ("
        "  select o.id, o.metadata, o.created_at, o.updated_at, o.last_accessed_at,"
        "         substr(o.name, length($2::text) + 1) as rest"
        "  from storage.objects o where o.bucket_id = $1 and starts_with(o.name, $2::text)"
        "), entries as ("
        "  select split_part(rest, '/', 1) as name, null::uuid as id,"
        "         null::timestamptz as updated_at, null::timestamptz as created_at,"
        "         null::timestamptz as last_accessed_at, null::jsonb as metadata"
        "  from objs where position('/' in rest) > 0 group by split_part(rest, '/', 1)"
        "  union all"
        "  select rest, id, updated_at, created_at, last_accessed_at, metadata"
        "  from objs where position('/' in rest) = 0"
        "), page as ("
        "  select * from entries e"
        "  where lower(left(e.name, length($3::text))) = lower($3::text)"
        "  order by " +
        orderBy +
        "  limit $4::int offset $5::int"
        ") select coalesce(json_agg(json_build_object('name', e.name, 'id', e.id,"
        "  'updated_at', e.updated_at, 'created_at', e.created_at,"
        "  'last_accessed_at', e.last_accessed_at, 'metadata', e.metadata) order by " +
        orderBy + "), '[]')::text from page e";
    auto listing = runInBucket(&m_backend.pool(), caller.identity, kBucketLookup, bucket, sql,
                               {bucket, prefix, search, limit, offset}, false);
    const BucketStatement s = co_await listing;
    if (s.failure)
        co_return *s.failure;
    // An aggregate without "group by" yields a row even for an empty folder, and coalesce turns
    // its NULL into '[]'.
    co_return HttpResponse::rawJson(200, s.rows.value(0, 0));
}

// Move and copy each run in one transaction as the caller, so row policies judge both the source
// and the destination. The keys come from the body, so they are checked here and not in
// handleObject. Without a destinationBucket the object stays in its bucket.
QCoro::Task<HttpResponse> StorageApi::moveOrCopy(HttpRequest request, Caller caller, bool copy) {
    const auto body = jsonObjectBody(request);
    if (!body)
        co_return invalidRequest(QStringLiteral("body must be a JSON object"));
    const QString bucket = body->value("bucketId").toString();
    const QString source = body->value("sourceKey").toString();
    const QString destination = body->value("destinationKey").toString();
    const QString destinationBucket = body->value("destinationBucket").toString(bucket);
    if (bucket.isEmpty())
        co_return invalidRequest(QStringLiteral("body must have required property 'bucketId'"));
    if (!isValidObjectKey(source))
        co_return invalidKey(source);
    if (!isValidObjectKey(destination))
        co_return invalidKey(destination);

    auto leasing = m_backend.pool().acquire();
    PgLease lease = co_await leasing;
    auto beginning = lease.begin(caller.identity);
    PgResult r = co_await beginning;
    if (!r.ok())
        co_return fromDbError(*r.error);

    if (!copy) {
        // The bytes are named by id, so a move is a rename in the table only.
        {
            auto query = lease.exec("update storage.objects set bucket_id = $3, name = $4, "
                                    "updated_at = now() where bucket_id = $1 and name = $2",
                                    {bucket, source, destinationBucket, destination});
            r = co_await query;
        }
        if (!r.ok())
            co_return fromDbError(*r.error);
        // No changed row means the source is missing or closed to this caller. A taken destination
        // has already left as a database error.
        if (r.affected == 0)
            co_return objectNotFound();
        {
            auto committing = lease.commit();
            r = co_await committing;
        }
        if (!r.ok())
            co_return fromDbError(*r.error);
        co_return HttpResponse::json(200, QJsonObject{{"message", "Successfully moved"}});
    }

    {
        // A copy gets a file of its own under a new id, so that deleting or replacing one object
        // later leaves the bytes of the other alone.
        auto query2 = lease.exec("select id::text, metadata::text from storage.objects "
                                 "where bucket_id = $1 and name = $2",
                                 {bucket, source});
        r = co_await query2;
    }
    if (!r.ok())
        co_return fromDbError(*r.error);
    if (r.rowCount() == 0)
        co_return objectNotFound();
    const QString sourceId = r.text(0, 0);
    // Carried over unchanged, so the copy keeps the tag, type and lastModified of its source.
    const QByteArray metadata = r.value(0, 1);
    bool noSpace = false;
    const auto staged = m_files.stageCopy(sourceId, &noSpace);
    // Any failure other than lack of space is answered as if the source did not exist.
    if (!staged)
        co_return noSpace ? storageFull() : objectNotFound();
    const QString stagedPath = *staged;
    const QString newId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        auto query3 = lease.exec(kInsertObject, {newId, destinationBucket, destination, metadata});
        r = co_await query3;
    }
    // A copy has no upsert, so a taken destination ends here.
    if (!r.ok()) {
        m_files.discard(stagedPath);
        co_return fromDbError(*r.error);
    }
    auto placing = placeAndCommit(&lease, stagedPath, newId);
    const std::optional<HttpResponse> failed = co_await placing;
    if (failed)
        co_return *failed;
    QJsonObject reply;
    reply.insert("Key", destinationBucket + QLatin1Char('/') + destination);
    reply.insert("Id", newId);
    co_return HttpResponse::json(200, reply);
}

} // namespace storage
} // namespace kelmar::backend

/*
 * Turns operations on a bucket of stored objects into HTTP requests to the storage service and
 * decodes the answers. Members of StorageBucket hand the environment pointer, the bucket name and
 * their arguments to static coroutines, which build a request whose address comes from storageUrl.
 * Those requests pass through sendStorage, which adds the key and bearer token and throws a
 * StorageException on an unsuccessful answer. fetchSigned differs: it obtains a signed address
 * that way, then streams the object straight from the network access manager into a device.
 * Building a public address and parsing one back need no request.
 */
#include "core/backend/storage_bucket.h"

#include "core/backend/backend_exception.h"
#include "core/backend/retry_http_client.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace kelmar::core {

namespace {

// The text is taken from `message`, then `msg`, then the raw body, then the HTTP reason phrase. A
// body that is not JSON parses to an empty object, so a plain "Bad gateway" page ends up as the
// message itself.
StorageException storageError(const HttpResponse &r) {
    const QJsonObject o = QJsonDocument::fromJson(r.body).object();
    QString message = o.value(QStringLiteral("message")).toString();
    if (message.isEmpty())
        message = o.value(QStringLiteral("msg")).toString();
    if (message.isEmpty())
        message = r.body.isEmpty() ? QString::fromUtf8(r.reasonPhrase) : QString::fromUtf8(r.body);
    const QString error = o.value(QStringLiteral("error")).toString();
    return StorageException(message, r.status, error);
}

// 262144 bytes: the read buffer limit of a streamed download, not a limit on the object's size.
constexpr qint64 kFetchBufferBytes = 256 * 1024;

// Drops leading slashes only, so "//a/b.txt" becomes "a/b.txt" while inner and trailing slashes
// stay. Address building and JSON bodies both go through this, so one object has the same name in
// either.
QString objectPath(const QString &path) {
    QString p = path;
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    return p;
}

} // namespace

// Keeps the pointer without taking ownership. Running calls use the environment after they
// suspend, so it must outlive them as well as the bucket.
StorageBucket::StorageBucket(const StorageEnvironment *env, QString bucket)
    : m_env(env)
    , m_bucket(std::move(bucket)) {}

// Encodes segment by segment so that the separating slashes survive: "/a b/c#1.png" becomes
// "a%20b/c%231.png". Encoding the whole path at once would turn its slashes into %2F.
QString StorageBucket::encodePath(const QString &path) {
    const QStringList segments = objectPath(path).split(QLatin1Char('/'));
    QStringList out;
    for (const QString &s : segments)
        out << QString::fromLatin1(QUrl::toPercentEncoding(s));
    return out.join(QLatin1Char('/'));
}

static QUrl storageUrl(const StorageEnvironment *env, const QString &tail) {
    // `tail` is already percent-encoded.
    QUrl u = env->config.endpoint(QStringLiteral("/storage/v1"));
    // The base path is read in encoded form to match the tail. TolerantMode keeps existing
    // escapes; DecodedMode would encode the percent signs again and turn %20 into %2520.
    u.setPath(u.path(QUrl::FullyEncoded) + tail, QUrl::TolerantMode);
    return u;
}

// The bearer is asked for on each call rather than stored here. Retries happen inside send, so
// they repeat the headers set at this point. Callers get a reply only when isSuccess() holds and
// need no status check of their own.
static QCoro::Task<HttpResponse> sendStorage(const StorageEnvironment *env, HttpRequest request) {
    request.setHeader("apikey", env->config.publishableKey.toUtf8());
    const QString bearer = co_await env->bearer();
    request.setHeader("Authorization", "Bearer " + bearer.toUtf8());
    HttpResponse r = co_await env->http->send(request);
    if (!r.isSuccess())
        throw storageError(r);
    co_return r;
}

// Sends one upload of `data`, or of the file `localPath` when it is not empty.
static QCoro::Task<QString> uploadImpl(const StorageEnvironment *env, QString bucket, QString path,
                                       QByteArray data, QString localPath, FileOptions options) {
    HttpRequest r;
    r.method = "POST";
    r.url = storageUrl(env, QStringLiteral("/object/") + StorageBucket::encodePath(bucket) +
                                QLatin1Char('/') + StorageBucket::encodePath(path));
    QString type = options.contentType;
    if (type.isEmpty()) {
        // Goes by the object name's extension alone, without reading content, because the path
        // names a remote object. "photo.png" gives image/png; an unknown extension gives the
        // generic binary type.
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
        type = mime.isDefault() ? QStringLiteral("application/octet-stream") : mime.name();
    }
    r.setHeader("Content-Type", type.toUtf8());
    r.setHeader("cache-control", "max-age=" + options.cacheControl.toUtf8());
    r.setHeader("x-upsert", options.upsert ? "true" : "false");
    r.body = data;
    // When this is set, the HTTP client sends the file and ignores `body`. It opens the file anew
    // for each attempt, so a retry starts from the first byte.
    r.bodyFile = localPath;
    const HttpResponse reply = co_await sendStorage(env, r);
    const QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    QString key = o.value(QStringLiteral("Key")).toString();
    // An answer without a key still yields one of the form bucket/path: bucket "docs" and path
    // "/a/b.txt" give "docs/a/b.txt".
    if (key.isEmpty())
        key = bucket + QLatin1Char('/') + objectPath(path);
    co_return key;
}

static QCoro::Task<QString> uploadFileImpl(const StorageEnvironment *env, QString bucket,
                                           QString path, QString localPath, FileOptions options) {
    const QFileInfo info(localPath);
    // Checked before anything is sent; a directory fails here too.
    if (!info.isFile() || !info.isReadable())
        throw StorageException(QStringLiteral("Cannot read file: ") + localPath);
    if (options.contentType.isEmpty()) {
        // Unlike the lookup in uploadImpl, this one may inspect the local file's content. If the
        // type stays unknown, contentType is left empty and uploadImpl tries the object name's
        // extension. A type given by the caller wins over both.
        const QMimeType mime = QMimeDatabase().mimeTypeForFile(localPath);
        if (!mime.isDefault())
            options.contentType = mime.name();
    }
    auto uploadImplTask = uploadImpl(env, bucket, path, {}, localPath, options);
    const QString key = co_await uploadImplTask;
    co_return key;
}

// Returns the whole object in memory; fetchSignedImpl is the route for large ones.
static QCoro::Task<QByteArray> downloadImpl(const StorageEnvironment *env, QString bucket,
                                            QString path) {
    HttpRequest r;
    r.method = "GET";
    r.url = storageUrl(env, QStringLiteral("/object/") + StorageBucket::encodePath(bucket) +
                                QLatin1Char('/') + StorageBucket::encodePath(path));
    const HttpResponse reply = co_await sendStorage(env, r);
    co_return reply.body;
}

static QCoro::Task<QJsonArray> removeImpl(const StorageEnvironment *env, QString bucket,
                                          QStringList paths) {
    HttpRequest r;
    r.method = "DELETE";
    r.url = storageUrl(env, QStringLiteral("/object/") + StorageBucket::encodePath(bucket));
    QJsonArray prefixes;
    // These names travel in JSON, so they are stripped of leading slashes but not percent-encoded,
    // unlike the bucket in the address.
    for (const QString &p : paths)
        prefixes.append(objectPath(p));
    r.setHeader("Content-Type", "application/json");
    // The non-empty body makes the HTTP client use a custom DELETE request, since its plain DELETE
    // call carries no body. As an idempotent method, it may be repeated after any 5xx answer.
    r.body = QJsonDocument(QJsonObject{{QStringLiteral("prefixes"), prefixes}})
                 .toJson(QJsonDocument::Compact);
    const HttpResponse reply = co_await sendStorage(env, r);
    co_return jsonAnswer(reply).toArray();
}

static QCoro::Task<QJsonArray> listImpl(const StorageEnvironment *env, QString bucket, QString path,
                                        SearchOptions options) {
    HttpRequest r;
    r.method = "POST";
    r.url = storageUrl(env, QStringLiteral("/object/list/") + StorageBucket::encodePath(bucket));
    // A path of "/" becomes an empty prefix. Limit and offset together select one page; this
    // function does not fetch further pages itself.
    QJsonObject body{
        {QStringLiteral("prefix"), objectPath(path)},
        {QStringLiteral("limit"), options.limit},
        {QStringLiteral("offset"), options.offset},
        {QStringLiteral("sortBy"),
         QJsonObject{{QStringLiteral("column"), options.sortColumn},
                     {QStringLiteral("order"),
                      options.ascending ? QStringLiteral("asc") : QStringLiteral("desc")}}},
    };
    if (!options.search.isEmpty())
        body.insert(QStringLiteral("search"), options.search);
    r.setHeader("Content-Type", "application/json");
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const HttpResponse reply = co_await sendStorage(env, r);
    co_return jsonAnswer(reply).toArray();
}

// Pure string building: it does not check that the object exists or that the bucket is public.
// Bucket "docs" and path "a b.txt" give an address ending in /object/public/docs/a%20b.txt.
QString StorageBucket::getPublicUrl(const QString &path) const {
    return storageUrl(m_env, QStringLiteral("/object/public/") +
                                 StorageBucket::encodePath(m_bucket) + QLatin1Char('/') +
                                 StorageBucket::encodePath(path))
        .toString(QUrl::FullyEncoded);
}

// The service answers with a path under /storage/v1 (or, hosted, sometimes a full address).
static QString absoluteSignedUrl(const StorageEnvironment *env, const QString &signedPath) {
    if (signedPath.startsWith(QLatin1String("http://")) ||
        signedPath.startsWith(QLatin1String("https://")))
        return signedPath;
    const QString base =
        env->config.endpoint(QStringLiteral("/storage/v1")).toString(QUrl::FullyEncoded);
    // Adds a slash only where the answer lacks one, so "/object/x" and "object/x" give the same
    // address.
    return base + (signedPath.startsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
           signedPath;
}

static QCoro::Task<QString> createSignedUrlImpl(const StorageEnvironment *env, QString bucket,
                                                QString path, int expiresIn) {
    HttpRequest r;
    r.method = "POST";
    r.url = storageUrl(env, QStringLiteral("/object/sign/") + StorageBucket::encodePath(bucket) +
                                QLatin1Char('/') + StorageBucket::encodePath(path));
    r.setHeader("Content-Type", "application/json");
    r.body = QJsonDocument(QJsonObject{{QStringLiteral("expiresIn"), expiresIn}})
                 .toJson(QJsonDocument::Compact);
    const HttpResponse reply = co_await sendStorage(env, r);
    const QJsonObject o = QJsonDocument::fromJson(reply.body).object();
    QString signedPath = o.value(QStringLiteral("signedURL")).toString();
    if (signedPath.isEmpty())
        signedPath = o.value(QStringLiteral("signedUrl")).toString();
    // Without this check, an empty path would be turned into the bare storage address and look
    // like a usable link.
    if (signedPath.isEmpty())
        throw StorageException(QStringLiteral("The service returned no signed address"),
                               reply.status);
    co_return absoluteSignedUrl(env, signedPath);
}

// Signs many paths with one request. A path that fails does not throw: its entry carries the error
// text and no address, so callers must look at each entry. Entries follow the order of the
// service's answer; match them by `path`.
static QCoro::Task<QList<SignedUrlEntry>> createSignedUrlsImpl(const StorageEnvironment *env,
                                                               QString bucket, QStringList paths,
                                                               int expiresIn) {
    HttpRequest r;
    r.method = "POST";
    r.url = storageUrl(env, QStringLiteral("/object/sign/") + StorageBucket::encodePath(bucket));
    QJsonArray list;
    for (const QString &p : paths)
        list.append(objectPath(p));
    r.setHeader("Content-Type", "application/json");
    r.body = QJsonDocument(QJsonObject{{QStringLiteral("expiresIn"), expiresIn},
                                       {QStringLiteral("paths"), list}})
                 .toJson(QJsonDocument::Compact);
    const HttpResponse reply = co_await sendStorage(env, r);
    QList<SignedUrlEntry> entries;
    for (const QJsonValue &v : jsonAnswer(reply).toArray()) {
        const QJsonObject o = v.toObject();
        SignedUrlEntry e;
        e.path = o.value(QStringLiteral("path")).toString();
        QString signedPath = o.value(QStringLiteral("signedURL")).toString();
        if (signedPath.isEmpty())
            signedPath = o.value(QStringLiteral("signedUrl")).toString();
        if (!signedPath.isEmpty())
            e.signedUrl = absoluteSignedUrl(env, signedPath);
        e.error = o.value(QStringLiteral("error")).toString();
        entries.append(e);
    }
    co_return entries;
}

// The download bypasses RetryHttpClient::send, which would collect the body in memory, so the
// retry policy and its time-outs do not apply to it. `out` must stay open and alive until the task
// ends.
static QCoro::Task<int> fetchSignedImpl(const StorageEnvironment *env, QString bucket, QString path,
                                        int expiresIn, QIODevice *out) {
    QString address;
    try {
        address = co_await createSignedUrlImpl(env, bucket, path, expiresIn);
    } catch (const StorageException &e) {
        if (e.status() > 0)
            co_return e.status();
        throw;
    }
    QNetworkRequest request{QUrl(address, QUrl::StrictMode)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(RetryHttpClient::userAgent));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owner(
        env->http->networkAccessManager()->get(request),
        [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *reply = owner.get();
    // Held back at the socket beyond this, so that a large file never sits in memory whole.
    reply->setReadBufferSize(kFetchBufferBytes);
    bool writeFailed = false;
    // Only a 200 body reaches `out`. Other bodies are read and dropped, so an error page never
    // lands in the file and the limited read buffer keeps emptying.
    const auto drain = [reply, out, &writeFailed] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            reply->readAll();
            return;
        }
        const QByteArray chunk = reply->readAll();
        // After the first short write nothing more is written, but reading goes on so the reply
        // can finish; the failure is thrown afterwards.
        if (!writeFailed && out->write(chunk) != chunk.size())
            writeFailed = true;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    if (!reply->isFinished()) {
        auto watched = qCoro(reply);
        auto finished = watched.waitForFinished();
        co_await finished;
    }
    // The reply is deleted later and can outlive this coroutine, whose local `writeFailed` the
    // handler refers to. The direct call that follows collects bytes still buffered when the reply
    // finished.
    QObject::disconnect(reply, &QNetworkReply::readyRead, reply, nullptr);
    drain();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP answer came at all, so there is no number to return.
    if (!status.isValid() || status.toInt() <= 0)
        throw NetworkException(NetworkException::Kind::Other, reply->errorString(), true);
    if (writeFailed)
        throw StorageException(QStringLiteral("Cannot write the downloaded file"));
    // Statuses such as 404 are returned, not thrown, so callers must compare with 200 before using
    // what `out` holds.
    co_return status.toInt();
}

std::optional<StorageObjectAddress> StorageBucket::objectFromPublicUrl(const QString &address) {
    const QUrl url(address);
    if (!url.isValid())
        return std::nullopt;
    // Split while still encoded, so that a %2F inside a name is not taken for a separator.
    const QStringList raw =
        url.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList segments;
    for (const QString &s : raw)
        segments << QUrl::fromPercentEncoding(s.toUtf8());
    const qsizetype at = segments.indexOf(QStringLiteral("public"));
    // Needs the marker, a bucket and at least one path segment. For
    // /storage/v1/object/public/docs/a%20b/c.txt the marker is at 3 of 7 segments, 7 - 3 = 4
    // passes, and the result is bucket "docs" with path "a b/c.txt".
    if (at < 0 || segments.size() - at < 3)
        return std::nullopt;
    return StorageObjectAddress{segments.at(at + 1), segments.mid(at + 2).join(QLatin1Char('/'))};
}

// The members copy the bucket into the call, so a temporary bucket is safe to await.
QCoro::Task<QString> StorageBucket::uploadBinary(QString path, QByteArray data,
                                                 FileOptions options) const {
    // The empty local path is what makes uploadImpl send `data`.
    return uploadImpl(m_env, m_bucket, path, data, {}, options);
}

QCoro::Task<QString> StorageBucket::upload(QString path, QString localPath,
                                           FileOptions options) const {
    return uploadFileImpl(m_env, m_bucket, path, localPath, options);
}

QCoro::Task<QByteArray> StorageBucket::download(QString path) const {
    return downloadImpl(m_env, m_bucket, path);
}

QCoro::Task<QJsonArray> StorageBucket::remove(QStringList paths) const {
    return removeImpl(m_env, m_bucket, paths);
}

QCoro::Task<QJsonArray> StorageBucket::list(QString path, SearchOptions options) const {
    return listImpl(m_env, m_bucket, path, options);
}

QCoro::Task<QString> StorageBucket::createSignedUrl(QString path, int expiresIn) const {
    return createSignedUrlImpl(m_env, m_bucket, path, expiresIn);
}

QCoro::Task<int> StorageBucket::fetchSigned(QString path, int expiresIn, QIODevice *out) const {
    return fetchSignedImpl(m_env, m_bucket, path, expiresIn, out);
}

QCoro::Task<QList<SignedUrlEntry>> StorageBucket::createSignedUrls(QStringList paths,
                                                                   int expiresIn) const {
    return createSignedUrlsImpl(m_env, m_bucket, paths, expiresIn);
}

} // namespace kelmar::core

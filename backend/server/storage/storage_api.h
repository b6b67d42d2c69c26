// The storage API under /storage/v1: buckets, object upload and download under the object
// policies, public reads of public buckets and signed URLs. Object metadata lives in
// storage.objects and every decision about who may do what is left to its row security;
// the bytes live in files named by object id (ObjectFiles).
#pragma once

#include "core/caller.h"
#include "storage/bucket_api.h"
#include "storage/object_files.h"

#include <QObject>

#include <qcoro/qcorotask.h>

namespace kelmar::backend {

class Backend;

// Installs the /storage routes on the backend's HTTP front.
void installStorage(Backend &backend);

namespace storage {

// The bucket an upload request writes to; nothing for every other storage request.
std::optional<QString> uploadBucket(const HttpRequest &request);

class StorageApi : public QObject {
    Q_OBJECT
public:
    explicit StorageApi(Backend &backend);

    QCoro::Task<HttpResponse> handle(HttpRequest request);
    // The largest body `head` may send: its bucket's file size limit for an upload.
    QCoro::Task<qint64> bodyLimit(HttpRequest head);

private:
    QCoro::Task<HttpResponse> handleObject(HttpRequest request, QString rest);

    QCoro::Task<HttpResponse> upload(HttpRequest request, Caller caller, QString bucket,
                                     QString key, bool upsert);
    QCoro::Task<HttpResponse> download(HttpRequest request, Caller caller, QString bucket,
                                       QString key);
    QCoro::Task<HttpResponse> downloadPublic(HttpRequest request, QString bucket, QString key);
    QCoro::Task<HttpResponse> downloadSigned(HttpRequest request, QString bucket, QString key);
    // The object's bytes as the answer, when `identity` may see the object.
    QCoro::Task<HttpResponse> serveObject(HttpRequest request, DbIdentity identity, QString bucket,
                                          QString key);
    QCoro::Task<HttpResponse> info(Caller caller, QString bucket, QString key);
    QCoro::Task<HttpResponse> signOne(HttpRequest request, Caller caller, QString bucket,
                                      QString key);
    QCoro::Task<HttpResponse> signMany(HttpRequest request, Caller caller, QString bucket);
    QCoro::Task<HttpResponse> remove(Caller caller, QString bucket, QStringList keys, bool single);
    QCoro::Task<HttpResponse> list(HttpRequest request, Caller caller, QString bucket);
    QCoro::Task<HttpResponse> moveOrCopy(HttpRequest request, Caller caller, bool copy);

    // Removes files whose object row is gone (a crash between placing a file and committing
    // its row, or rows deleted by SQL). `ids` must be listed before any request runs, so that
    // no file of an upload of this process can be among them.
    QCoro::Task<void> sweepOrphans(QStringList ids);

    // Puts a staged file in place under `id` and commits its row; on failure nothing of it
    // stays and the answer to send is returned.
    QCoro::Task<std::optional<HttpResponse>> placeAndCommit(PgLease *lease, QString stagedPath,
                                                            QString id);

    // The answer with the object's bytes and the headers kept in its metadata.
    HttpResponse objectResponse(const HttpRequest &request, const QString &key, const QString &id,
                                const QByteArray &metadataJson) const;
    QByteArray signedPath(const QString &bucket, const QString &key, qint64 expiresIn) const;

    Backend &m_backend;
    ObjectFiles m_files;
    QByteArray m_signingKey;
    BucketApi m_buckets;
};

} // namespace storage
} // namespace kelmar::backend

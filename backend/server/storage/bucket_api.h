// The bucket routes of the storage API (/storage/v1/bucket...): list, read, create, change,
// delete and empty buckets. Who may do so is row security on storage.buckets (none but the
// service role until a migration adds policies).
#pragma once

#include "core/caller.h"
#include "storage/object_files.h"

#include <qcoro/qcorotask.h>

namespace kelmar::backend {

class Backend;

namespace storage {

class BucketApi {
public:
    BucketApi(Backend &backend, const ObjectFiles &files);

    // `rest` is the path after /bucket/ ("", "<id>" or "<id>/empty").
    QCoro::Task<HttpResponse> handle(HttpRequest request, Caller caller, QString rest);

    // "10MB", "512KB", "1GB", "1048576" or a number -> bytes; null/absent -> no limit.
    static std::optional<std::optional<qint64>> parseSizeLimit(const QJsonValue &value);

private:
    QCoro::Task<HttpResponse> listBuckets(Caller caller);
    QCoro::Task<HttpResponse> getBucket(Caller caller, QString id);
    QCoro::Task<HttpResponse> createBucket(HttpRequest request, Caller caller);
    QCoro::Task<HttpResponse> updateBucket(HttpRequest request, Caller caller, QString id);
    QCoro::Task<HttpResponse> deleteBucket(Caller caller, QString id);
    QCoro::Task<HttpResponse> emptyBucket(Caller caller, QString id);

    Backend &m_backend;
    const ObjectFiles &m_files;
};

} // namespace storage
} // namespace kelmar::backend

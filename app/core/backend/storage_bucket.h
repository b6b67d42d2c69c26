// One storage bucket under /storage/v1: uploads, downloads, listing, removal, public and signed
// addresses. Object paths are percent-encoded segment by segment; failures throw
// StorageException with the service's message and status.
#pragma once

#include "core/backend/backend_config.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QIODevice;

namespace kelmar::core {

class RetryHttpClient;

struct FileOptions {
    QString contentType; // empty: guessed from the path, else application/octet-stream
    QString cacheControl = QStringLiteral("3600"); // seconds
    bool upsert = false;
};

struct SearchOptions {
    int limit = 100;
    int offset = 0;
    QString sortColumn = QStringLiteral("name");
    bool ascending = true;
    QString search;
};

// A bucket and an object path inside it, as a stored public address names them.
struct StorageObjectAddress {
    QString bucket;
    QString path;
};

struct StorageEnvironment {
    BackendConfig config;
    RetryHttpClient *http = nullptr;
    std::function<QCoro::Task<QString>()> bearer;
};

class StorageBucket {
public:
    StorageBucket(const StorageEnvironment *env, QString bucket);

    const QString &id() const { return m_bucket; }

    // Uploads the file at `localPath`, streamed from disk (a retry reads it again); returns the
    // object's key ("bucket/path").
    // Coroutines take their options explicitly (see FunctionsClient::invoke for why); the
    // short forms pass the defaults.
    QCoro::Task<QString> upload(QString path, QString localPath, FileOptions options) const;
    QCoro::Task<QString> upload(QString path, QString localPath) const {
        return upload(std::move(path), std::move(localPath), FileOptions{});
    }
    QCoro::Task<QString> uploadBinary(QString path, QByteArray data, FileOptions options) const;
    QCoro::Task<QString> uploadBinary(QString path, QByteArray data) const {
        return uploadBinary(std::move(path), std::move(data), FileOptions{});
    }
    QCoro::Task<QByteArray> download(QString path) const;
    // Removes the objects; returns the removed objects' records.
    QCoro::Task<QJsonArray> remove(QStringList paths) const;
    // The objects and folders under `path`.
    QCoro::Task<QJsonArray> list(QString path, SearchOptions options) const;
    QCoro::Task<QJsonArray> list(QString path = {}) const {
        return list(std::move(path), SearchOptions{});
    }
    QString getPublicUrl(const QString &path) const;
    // A full address that grants access for `expiresIn` seconds.
    QCoro::Task<QString> createSignedUrl(QString path, int expiresIn) const;

    // Fetches the object through an address signed for `expiresIn` seconds, sent with a plain
    // GET outside the retry policy and written into `out` as it arrives. Returns the status:
    // a refused signing answers with the signing's status, and only a 200 writes anything.
    // Transport failures throw NetworkException.
    QCoro::Task<int> fetchSigned(QString path, int expiresIn, QIODevice *out) const;

    static QString encodePath(const QString &path);

    // The bucket and object path a public address names: its path segments, percent-decoded;
    // after the first segment "public" at least two more, the bucket and the path. None
    // otherwise (no "public", or only a bucket after it).
    static std::optional<StorageObjectAddress> objectFromPublicUrl(const QString &address);

private:
    const StorageEnvironment *m_env;
    QString m_bucket;
};

} // namespace kelmar::core

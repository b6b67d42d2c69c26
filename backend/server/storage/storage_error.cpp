/*
 * Builds the failure answers of the storage API as complete HTTP responses. The fixed helpers
 * choose a status, an error name and a message and hand them to storageError, which alone writes
 * the JSON body. Two translators sit on top: one picks an answer for a failed SQL statement by its
 * SQLSTATE, the other rewrites an authentication failure given in the REST form.
 */
#include "storage/storage_error.h"

namespace kelmar::backend::storage {

HttpResponse storageError(int status, const QString &error, const QString &message) {
    QJsonObject o;
    o.insert("statusCode", QString::number(status));
    o.insert("error", error);
    o.insert("message", message);
    return HttpResponse::json(status, o);
}

HttpResponse objectNotFound() {
    return storageError(404, QStringLiteral("not_found"), QStringLiteral("Object not found"));
}

// A missing bucket answers 400, unlike a missing object or route, which answer 404.
HttpResponse bucketNotFound() {
    return storageError(400, QStringLiteral("Bucket not found"),
                        QStringLiteral("Bucket not found"));
}

HttpResponse duplicateResource() {
    return storageError(409, QStringLiteral("Duplicate"),
                        QStringLiteral("The resource already exists"));
}

HttpResponse rowSecurityDenied() {
    return storageError(403, QStringLiteral("Unauthorized"),
                        QStringLiteral("new row violates row-level security policy"));
}

HttpResponse invalidKey(const QString &key) {
    return storageError(400, QStringLiteral("InvalidKey"), QStringLiteral("Invalid key: ") + key);
}

HttpResponse invalidRequest(const QString &message) {
    return storageError(400, QStringLiteral("InvalidRequest"), message);
}

HttpResponse invalidSignature(const QString &message) {
    return storageError(400, QStringLiteral("InvalidJWT"), message);
}

HttpResponse payloadTooLarge() {
    return storageError(413, QStringLiteral("Payload too large"),
                        QStringLiteral("The object exceeded the maximum allowed size"));
}

HttpResponse invalidMimeType(const QString &mimeType) {
    return storageError(415, QStringLiteral("invalid_mime_type"),
                        QStringLiteral("mime type %1 is not supported").arg(mimeType));
}

HttpResponse internalError() {
    return storageError(500, QStringLiteral("Internal"), QStringLiteral("Internal server error"));
}

HttpResponse databaseUnavailable() {
    return storageError(503, QStringLiteral("DatabaseUnavailable"),
                        QString::fromLatin1(kDatabaseUnavailableText));
}

HttpResponse storageFull() {
    return storageError(507, QStringLiteral("InsufficientStorage"),
                        QString::fromLatin1(kStorageFullText));
}

HttpResponse routeNotFound() {
    return storageError(404, QStringLiteral("not_found"), QStringLiteral("Route not found"));
}

// Nothing is awaited here. The response is taken by value so that the coroutine holds its own copy
// and does not depend on the caller's object.
QCoro::Task<HttpResponse> ready(HttpResponse response) {
    co_return response;
}

HttpResponse fromDbError(const PgError &error) {
    if (error.sqlState == QLatin1String("23505"))
        return duplicateResource();
    // PostgreSQL raises 42501 (insufficient_privilege) for a missing grant as well as for a row
    // security check, so both end in this 403.
    if (error.sqlState == QLatin1String("42501"))
        return rowSecurityDenied();
    if (error.sqlState == QLatin1String("23503"))
        return bucketNotFound();
    // Any fault whose status is not 503 is answered as 507.
    if (const auto fault = databaseFault(error))
        return fault->status == 503 ? databaseUnavailable() : storageFull();
    qWarning("kelmar-backend: storage statement failed: %s %s", qPrintable(error.sqlState),
             qPrintable(error.message));
    return internalError();
}

// The message text decides the answer, so rewording it in authenticate() changes what clients get.
// "API key" in the text keeps the incoming status; everything else becomes 400, including a body
// that is not a JSON object, which gives an empty message.
HttpResponse fromAuthFailure(const HttpResponse &restAnswer) {
    const QJsonObject rest = QJsonDocument::fromJson(restAnswer.body).object();
    QString message = rest.value("message").toString();
    const bool keyProblem = message.contains(QLatin1String("API key"));
    if (keyProblem)
        return storageError(restAnswer.status, QStringLiteral("Unauthorized"), message);
    // Token problems are answered as the hosted storage service does: 400 InvalidJWT.
    if (message == QLatin1String("JWT expired"))
        message = QStringLiteral("jwt expired");
    return storageError(400, QStringLiteral("InvalidJWT"), message);
}

} // namespace kelmar::backend::storage

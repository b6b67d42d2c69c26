// Error answers of the storage API. Every failure carries the body the hosted service sends:
// {"statusCode": "<status as text>", "error": "<Name>", "message": "..."}.
#pragma once

#include "db/pg_result.h"
#include "http/http_types.h"

#include <qcoro/qcorotask.h>

namespace kelmar::backend::storage {

HttpResponse storageError(int status, const QString &error, const QString &message);

HttpResponse objectNotFound();
HttpResponse bucketNotFound();
HttpResponse duplicateResource();
HttpResponse rowSecurityDenied();
HttpResponse invalidKey(const QString &key);
HttpResponse invalidRequest(const QString &message);
HttpResponse invalidSignature(const QString &message);
HttpResponse payloadTooLarge();
HttpResponse invalidMimeType(const QString &mimeType);
HttpResponse internalError();
// 503 while the database cannot be reached; 507 when the disk has no room for a write.
HttpResponse databaseUnavailable();
HttpResponse storageFull();
HttpResponse routeNotFound();

// An answer that is known at once, as the task a route returns.
QCoro::Task<HttpResponse> ready(HttpResponse response);

// A failed statement: unique violation -> 409 Duplicate, refused by row security -> 403,
// unknown bucket -> Bucket not found, the database unreachable -> 503, its disk full -> 507,
// anything else -> 500 (logged, not shown).
HttpResponse fromDbError(const PgError &error);

// The storage form of an authentication failure answered by authenticate() in the REST form.
HttpResponse fromAuthFailure(const HttpResponse &restAnswer);

} // namespace kelmar::backend::storage

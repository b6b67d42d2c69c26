// The file of an upload request: either the raw body with its Content-Type, or the file part
// of a multipart/form-data body (with an optional `cacheControl` field), as the storage
// clients send it. Content type and cache control are checked here because they are later
// sent back as response headers.
#pragma once

#include "http/http_types.h"

#include <optional>

namespace kelmar::backend::storage {

struct UploadBody {
    QByteArray bytes;
    QByteArray contentType;  // empty when the client named none
    QByteArray cacheControl; // normalised, never empty

    // Reads the request; on failure returns nothing and sets `error` to the message to answer.
    static std::optional<UploadBody> fromRequest(const HttpRequest &request, QString *error);

    // "3600" -> "max-age=3600"; empty -> the default "max-age=3600"; other values as sent.
    static QByteArray normaliseCacheControl(const QByteArray &value);
    // A header-safe value: printable ASCII only, at most 255 bytes.
    static bool isHeaderSafe(const QByteArray &value);
    // One "type/subtype" with optional token parameters (see MediaType).
    static bool isMimeType(const QByteArray &value);
};

} // namespace kelmar::backend::storage

/*
 * Turns an upload request into the file's bytes, its content type and a normalised cache control.
 * A multipart body is first cut into parts in memory, and one pass over them picks the file and
 * the cache control field; any other body is taken whole as the file. Both ways then meet in the
 * same checks, so a value from a form part is held to the same rules as one from a request header.
 */
#include "storage/upload_body.h"

#include "storage/media_type.h"

namespace kelmar::backend::storage {

namespace {

struct Part {
    QByteArray name;
    QByteArray filename;
    bool hasFilename = false;
    QByteArray contentType;
    QByteArray body;
};

// `key` must be given in lower case, since only the header's side is lowered. The value keeps its
// case, which matters for a multipart boundary. A missing parameter and an empty one both return
// an empty array; hasParameter tells them apart.
QByteArray headerParameter(const QByteArray &header, const QByteArray &key) {
    // key=value or key="value" inside a header such as Content-Disposition.
    const QList<QByteArray> items = header.split(';');
    for (const QByteArray &raw : items) {
        const QByteArray item = raw.trimmed();
        const qsizetype eq = item.indexOf('=');
        // Skips items without a name before "=": "form-data" gives -1 and "=x" gives 0.
        if (eq <= 0 || item.left(eq).trimmed().toLower() != key)
            continue;
        QByteArray v = item.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
            v = v.mid(1, v.size() - 2);
        return v;
    }
    return {};
}

bool hasParameter(const QByteArray &header, const QByteArray &key) {
    for (const QByteArray &raw : header.split(';')) {
        const QByteArray item = raw.trimmed();
        const qsizetype eq = item.indexOf('=');
        if (eq > 0 && item.left(eq).trimmed().toLower() == key)
            return true;
    }
    return false;
}

// Returns nothing for a malformed or cut-off body, but an empty list for a form that closes at
// once, such as "--b--" with boundary "b". Bytes before the first delimiter and after the closing
// one are ignored.
std::optional<QList<Part>> parseMultipart(const QByteArray &body, const QByteArray &boundary) {
    if (boundary.isEmpty() || boundary.size() > 200)
        return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    QList<Part> parts;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return std::nullopt;
    while (true) {
        // At the top of each round `pos` stands on the first dash of a delimiter. Past the end of
        // the body mid() returns nothing, so a truncated form fails the two tests below.
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return parts; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        if (headersEnd < 0)
            return std::nullopt;
        Part part;
        for (const QByteArray &line : body.mid(pos, headersEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const qsizetype colon = l.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = headerParameter(value, "name");
                part.hasFilename = hasParameter(value, "filename");
                part.filename = headerParameter(value, "filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        const qsizetype dataStart = headersEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the file, so a file's
        // own trailing line break survives.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0)
            return std::nullopt;
        part.body = body.mid(dataStart, next - dataStart);
        parts.append(part);
        // Steps over the "\r\n" only, so that `pos` is on the delimiter again.
        pos = next + 2;
    }
}

} // namespace

bool UploadBody::isHeaderSafe(const QByteArray &value) {
    if (value.size() > 255)
        return false;
    // Refusing bytes below 0x20 keeps out CR and LF, which would end the header line; tabs are
    // refused too. An empty value passes.
    for (const char c : value) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e)
            return false;
    }
    return true;
}

bool UploadBody::isMimeType(const QByteArray &value) {
    return MediaType::parse(value).has_value();
}

QByteArray UploadBody::normaliseCacheControl(const QByteArray &value) {
    const QByteArray v = value.trimmed();
    if (v.isEmpty())
        return QByteArrayLiteral("max-age=3600");
    // Only a value made wholly of digits gets the prefix: "60" becomes "max-age=60", while "60,
    // public" stays as it is.
    bool digits = true;
    for (const char c : v)
        digits = digits && c >= '0' && c <= '9';
    if (digits)
        return "max-age=" + v;
    return v;
}

std::optional<UploadBody> UploadBody::fromRequest(const HttpRequest &request, QString *error) {
    UploadBody out;
    const QByteArray contentType = request.header("content-type").trimmed();
    QByteArray cacheControl = request.header("cache-control");

    if (contentType.toLower().startsWith("multipart/form-data")) {
        const auto parts = parseMultipart(request.body, headerParameter(contentType, "boundary"));
        if (!parts) {
            *error = QStringLiteral("malformed multipart/form-data body");
            return std::nullopt;
        }
        const Part *file = nullptr;
        // The first matching part becomes the file and later ones are ignored, whereas the last
        // cacheControl field wins and replaces the request header. `file` points into `parts`,
        // which must stay unchanged until the bytes are copied out.
        for (const Part &p : *parts) {
            if (p.name == "cacheControl")
                cacheControl = p.body;
            else if (!file && (p.hasFilename || p.name.isEmpty() || p.name == "file"))
                file = &p;
        }
        if (!file) {
            *error = QStringLiteral("the form has no file part");
            return std::nullopt;
        }
        out.bytes = file->body;
        out.contentType = file->contentType;
    } else {
        out.bytes = request.body;
        out.contentType = contentType;
    }

    if (!out.contentType.isEmpty() && !isMimeType(out.contentType)) {
        *error = QStringLiteral("invalid content type");
        return std::nullopt;
    }
    out.cacheControl = normaliseCacheControl(cacheControl);
    // Checked after normalising, so the 8 bytes of "max-age=" count towards the limit of 255: at
    // most 247 digits pass.
    if (!isHeaderSafe(out.cacheControl)) {
        *error = QStringLiteral("invalid cache control");
        return std::nullopt;
    }
    return out;
}

} // namespace kelmar::backend::storage

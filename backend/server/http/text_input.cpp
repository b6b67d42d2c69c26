/*
 * Finds NUL characters in JSON text and in decoded request text, and builds the 400 answers that
 * refuse them.
 */
#include "http/text_input.h"

#include "http/http_server.h"

namespace kelmar::backend {

bool jsonHasNul(const QByteArray &json) {
    if (json.contains('\0'))
        return true;
    const qsizetype n = json.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (json[i] != '\\')
            continue;
        // Skip the escaped character; only a \u escape can spell a NUL.
        if (i + 1 < n && json[i + 1] == 'u' && i + 5 < n && json[i + 2] == '0' &&
            json[i + 3] == '0' && json[i + 4] == '0' && json[i + 5] == '0')
            return true;
        // Without this step the second backslash of an escaped pair would be taken for the start
        // of a new escape, and the plain text after it could be refused.
        ++i;
    }
    return false;
}

// Needs text that is already decoded, where %00 has become a real character. The body is not
// looked at here.
bool requestLineHasNul(const HttpRequest &request) {
    if (request.path.contains(QChar(0)))
        return true;
    for (const auto &item : request.query) {
        if (item.first.contains(QChar(0)) || item.second.contains(QChar(0)))
            return true;
    }
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it) {
        if (it.value().contains('\0'))
            return true;
    }
    return false;
}

// The codes and messages of both answers are those PostgreSQL itself uses for such input.
HttpResponse nulInJsonRefused() {
    return restError(400, QStringLiteral("22P05"),
                     QStringLiteral("unsupported Unicode escape sequence"),
                     QStringLiteral("\\u0000 cannot be converted to text."));
}

HttpResponse nulInTextRefused() {
    return restError(400, QStringLiteral("22021"),
                     QStringLiteral("invalid byte sequence for encoding \"UTF8\": 0x00"));
}

} // namespace kelmar::backend

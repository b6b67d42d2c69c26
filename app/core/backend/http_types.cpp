/*
 * Holds the header access and JSON decoding that the backend clients share. jsonAnswer builds on
 * parseJsonValue and turns its "not JSON" result into an exception.
 */
#include "core/backend/http_types.h"

#include "core/backend/backend_exception.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelmar::core {

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value) {
    // Replaces the first header of that name in any letter case, so setting `content-type` after
    // `Content-Type` leaves one entry, not two.
    for (auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
            h.second = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpResponse::header(const QByteArray &name) const {
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    // A header that is present but empty reads the same as an absent one.
    return {};
}

std::optional<QJsonValue> parseJsonValue(const QByteArray &text) {
    QJsonParseError err{};
    qsizetype first = 0;
    while (first < text.size() && (text[first] == ' ' || text[first] == '\t' ||
                                   text[first] == '\n' || text[first] == '\r'))
        ++first;
    if (first < text.size() && (text[first] == '[' || text[first] == '{')) {
        // An object or an array, as large answers are: parsed as they are, not copied into a
        // wrapper first.
        const QJsonDocument doc = QJsonDocument::fromJson(text, &err);
        if (err.error != QJsonParseError::NoError)
            return std::nullopt;
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    // QJsonDocument takes only objects and arrays at the top: wrap the text in an array.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &err);
    // The size check refuses what only the wrapper made valid: `1,2` becomes `[1,2]` with two
    // elements, and empty text becomes `[]` with none.
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().first();
}

QJsonValue jsonAnswer(const HttpResponse &response) {
    if (response.body.trimmed().isEmpty())
        return QJsonValue::Null;
    std::optional<QJsonValue> v = parseJsonValue(response.body);
    // The `true` marks the request as already sent, since an answer did arrive.
    if (!v)
        throw NetworkException(NetworkException::Kind::Protocol,
                               QStringLiteral("The answer could not be read"), true);
    return *std::move(v);
}

} // namespace kelmar::core

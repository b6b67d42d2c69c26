/*
 * Parses a content type strictly into lower-case type, subtype and parameters, and writes it back
 * in one form. Parsing gives nothing at the first part that does not fit, so a parsed value holds
 * only token characters. The decision whether a type is passive compares lower-case names and
 * therefore relies on a value that came from parsing.
 */
#include "storage/media_type.h"

namespace kelmar::backend::storage {

namespace {

constexpr qsizetype kMaxLength = 255;

// Spaces, quotes, commas and slashes are not token characters, so a list, a quoted value or a
// second slash as in "text/html/x" fails here.
bool isToken(const QByteArray &text) {
    static const QByteArray extra = "!#$%&'*+-.^_`|~";
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum && !extra.contains(c))
            return false;
    }
    return true;
}

} // namespace

std::optional<MediaType> MediaType::parse(const QByteArray &value) {
    if (value.size() > kMaxLength)
        return std::nullopt;
    const QList<QByteArray> parts = value.split(';');
    const QByteArray essence = parts.value(0).trimmed();
    const qsizetype slash = essence.indexOf('/');
    if (slash < 0)
        return std::nullopt;
    MediaType out;
    out.type = essence.left(slash).toLower();
    out.subtype = essence.mid(slash + 1).toLower();
    if (!isToken(out.type) || !isToken(out.subtype))
        return std::nullopt;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        // Space around a parameter is dropped, but space next to its "=" is refused. A trailing
        // semicolon leaves an empty item without "=", which is refused as well.
        const QByteArray item = parts[i].trimmed();
        const qsizetype eq = item.indexOf('=');
        if (eq < 0)
            return std::nullopt;
        const QByteArray name = item.left(eq).toLower();
        const QByteArray v = item.mid(eq + 1);
        if (!isToken(name) || !isToken(v))
            return std::nullopt;
        out.parameters.append({name, v});
    }
    return out;
}

QByteArray MediaType::text() const {
    // "Text/Plain;charset=UTF-8" comes back as "text/plain; charset=UTF-8".
    QByteArray out = essence();
    for (const auto &p : parameters)
        out += "; " + p.first + '=' + p.second;
    return out;
}

bool MediaType::isPassive() const {
    // The test is for a part of the name, so "svg+xml" and other XML-based image types are caught;
    // SVG can carry script.
    if (type == "image")
        return !subtype.contains("svg") && !subtype.contains("xml");
    if (type == "audio" || type == "video")
        return true;
    return type == "application" && subtype == "pdf";
}

} // namespace kelmar::backend::storage

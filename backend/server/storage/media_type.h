// A stored object's content type, parsed once so that the check on upload and the headers on
// download decide from the same value. Exactly one `type/subtype` with token parameters is
// accepted: a list ("text/plain;,text/html") or a quoted parameter would let a browser pick a
// different type than the one checked here.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace kelmar::backend::storage {

struct MediaType {
    QByteArray type;                                 // lower case
    QByteArray subtype;                              // lower case
    QList<QPair<QByteArray, QByteArray>> parameters; // names lower case, values as sent

    static std::optional<MediaType> parse(const QByteArray &value);

    QByteArray essence() const { return type + '/' + subtype; }
    // "type/subtype; name=value", the one form sent back as Content-Type.
    QByteArray text() const;
    // Images (other than SVG), audio, video and PDF: a browser shows them and runs nothing of
    // them. Everything else is served sandboxed.
    bool isPassive() const;
};

} // namespace kelmar::backend::storage

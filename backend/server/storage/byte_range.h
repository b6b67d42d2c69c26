// One byte range of a `Range: bytes=...` request header (media players ask for pieces of
// voice messages and videos). Several ranges in one header are answered with the whole body.
#pragma once

#include <QByteArray>

namespace kelmar::backend::storage {

struct ByteRange {
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind kind = Kind::Whole;
    qint64 first = 0; // inclusive
    qint64 last = 0;  // inclusive

    static ByteRange parse(const QByteArray &header, qint64 size);
};

} // namespace kelmar::backend::storage

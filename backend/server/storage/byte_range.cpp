/*
 * Works out which bytes of an object of known size a Range header asks for. A header that is
 * absent, malformed or names several ranges is ignored and means the whole object. A well-formed
 * range that selects no byte is reported as unsatisfiable instead.
 */
#include "storage/byte_range.h"

namespace kelmar::backend::storage {

namespace {

// Eighteen digits always fit into qint64, so the conversion cannot overflow. Signs and inner
// spaces are refused.
bool toNumber(const QByteArray &text, qint64 *out) {
    if (text.isEmpty() || text.size() > 18)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    *out = text.toLongLong();
    return true;
}

} // namespace

ByteRange ByteRange::parse(const QByteArray &header, qint64 size) {
    ByteRange whole;
    const QByteArray h = header.trimmed();
    if (!h.startsWith("bytes="))
        return whole;
    const QByteArray rangeText = h.mid(6).trimmed();
    if (rangeText.contains(','))
        return whole;
    const qsizetype dash = rangeText.indexOf('-');
    if (dash < 0)
        return whole;
    const QByteArray a = rangeText.left(dash).trimmed();
    const QByteArray b = rangeText.mid(dash + 1).trimmed();
    ByteRange r;
    r.kind = Kind::Part;
    qint64 first = 0;
    qint64 last = 0;
    // With no first number, the second counts from the end: "-500" of 2000 bytes is 1500 to 1999,
    // and of 300 bytes it is 0 to 299.
    if (a.isEmpty()) {
        qint64 suffix = 0;
        if (!toNumber(b, &suffix))
            return whole;
        if (suffix == 0 || size == 0)
            return {Kind::Unsatisfiable, 0, 0};
        r.first = qMax<qint64>(0, size - suffix);
        r.last = size - 1;
        return r;
    }
    if (!toNumber(a, &first))
        return whole;
    if (b.isEmpty())
        last = size - 1;
    else if (!toNumber(b, &last) || last < first)
        return whole;
    // An empty object ends here too: "0-" with size 0 has first equal to size.
    if (first >= size)
        return {Kind::Unsatisfiable, 0, 0};
    r.first = first;
    // The end may lie beyond the object: "900-5000" of 1000 bytes becomes 900 to 999.
    r.last = qMin(last, size - 1);
    return r;
}

} // namespace kelmar::backend::storage

/*
 * Decides which object keys and bucket ids are accepted, and encodes keys for use in URLs. Keys
 * may contain most Unicode text but must be clean slash-separated paths; bucket ids are limited to
 * a small ASCII set. The functions keep no state and do not change their input.
 */
#include "storage/object_key.h"

#include <QStringList>
#include <QUrl>

namespace kelmar::backend::storage {

bool isValidObjectKey(const QString &key) {
    // The limit counts UTF-8 bytes, not characters, so "é" uses two.
    if (key.isEmpty() || key.toUtf8().size() > kMaxKeyBytes)
        return false;
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        // Refuses control characters, the backslash and U+FFFD, which decoders put in place of
        // bytes they could not read.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == u'\\' || u == 0xfffd)
            return false;
    }
    if (key.startsWith('/') || key.endsWith('/'))
        return false;
    const QStringList segments = key.split('/');
    for (const QString &s : segments) {
        // "a//b" splits into "a", "" and "b" and is refused. Dot segments would be resolved by URL
        // and path handling and so name another key.
        if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."))
            return false;
    }
    return true;
}

bool isValidBucketId(const QString &id) {
    if (id.isEmpty() || id.size() > 100)
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    // Words that are route segments after /object/ cannot name a bucket.
    static const QStringList reserved{"public", "sign", "list",   "info", "authenticated",
                                      "move",   "copy", "upload", ".",    ".."};
    // The comparison is case-sensitive: "public" is refused, "Public" is not. The two dot names
    // pass the character test above, so this list is what stops them.
    return !reserved.contains(id);
}

QString encodeKey(const QString &key) {
    QStringList out;
    // Each segment is encoded by itself so that the slashes between them survive: "a b/c#.png"
    // becomes "a%20b/c%23.png".
    for (const QString &s : key.split('/'))
        out.append(QString::fromLatin1(QUrl::toPercentEncoding(s)));
    return out.join('/');
}

} // namespace kelmar::backend::storage

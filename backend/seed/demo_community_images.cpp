/*
 * Draws placeholder pictures as PNG bytes without an image library and stores them for the objects
 * the seed has marked. The lower helpers build the pieces of a PNG, a checksum, a big-endian
 * number and a framed chunk, and the gradient function joins them into one picture. The storing
 * pass asks the database for marked objects, writes a file for those that lack one, then records
 * the byte count in three tables. The first failure ends the pass with its text, and earlier
 * pictures stay in place.
 */
#include "seed/demo_community_images.h"

#include "core/backend.h"
#include "db/pg_connection.h"
#include "storage/object_files.h"

#include <QtEndian>

#include <array>

namespace kelmar::backend {

namespace {

// The lookup table is built on the first call and kept for later ones. Empty input gives 0,
// because the start value and the final inversion cancel out.
quint32 crc32(const QByteArray &data) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : data)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

QByteArray be32(quint32 v) {
    QByteArray out(4, '\0');
    qToBigEndian(v, out.data());
    return out;
}

QByteArray chunk(const char *type, const QByteArray &data) {
    // The length field counts the data alone, while the checksum covers type and data. IEND
    // therefore has length 0 but still a checksum over its four letters.
    const QByteArray body = QByteArray(type, 4) + data;
    return be32(quint32(data.size())) + body + be32(crc32(body));
}

} // namespace

QByteArray gradientPng(int width, int height, const QString &colour) {
    // Parsed by hand: the backend does not link Qt's GUI module.
    const auto hex = [&](int at) {
        // Skips the leading '#': "#3366cc" gives 51, 102 and 204. Digits that are missing or not
        // hexadecimal count as 0.
        return colour.mid(at, 2).toInt(nullptr, 16);
    };
    const int r = hex(1), g = hex(3), b = hex(5);
    QByteArray raw;
    raw.reserve((width * 3 + 1) * height);
    for (int y = 0; y < height; ++y) {
        raw.append('\0'); // no filter
        for (int x = 0; x < width; ++x) {
            // t is 0 at the top left and stays just under 0.75 at the bottom right, so a channel
            // of 100 rises to about 216.
            const double t = 0.75 * (double(x) / width + double(y) / height) / 2.0;
            raw.append(char(r + (255 - r) * t));
            raw.append(char(g + (255 - g) * t));
            raw.append(char(b + (255 - b) * t));
        }
    }
    QByteArray header = be32(quint32(width)) + be32(quint32(height));
    header.append(char(8)); // bit depth
    header.append(char(2)); // truecolour
    header.append(3, '\0'); // compression, filter, interlace
    // qCompress gives a zlib stream after a four-byte length.
    const QByteArray zlib = qCompress(raw, 9).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlib) +
           chunk("IEND", {});
}

QString drawDemoCommunityImages(Backend &backend, PgConnection &admin) {
    PgResult marked = admin.execBlocking(
        "select id::text, metadata ->> 'kelmar_seed_colour', name from storage.objects "
        "where metadata ? 'kelmar_seed_colour'");
    if (!marked.ok())
        return marked.error->message;
    storage::ObjectFiles files(backend.dataDir().filePath(QStringLiteral("storage")), false);
    if (!files.prepare())
        return QStringLiteral("cannot prepare the storage folder");
    for (int i = 0; i < marked.rowCount(); ++i) {
        const QString id = marked.text(i, 0);
        if (files.exists(id))
            continue;
        const QByteArray png = gradientPng(960, 640, marked.text(i, 1));
        const std::optional<QString> staged = files.stage(png);
        if (!staged || !files.place(*staged, id))
            return QStringLiteral("cannot write the picture %1").arg(id);
        const QByteArray size = QByteArray::number(png.size());
        PgResult r = admin.execBlocking(
            "update storage.objects set metadata = metadata || jsonb_build_object('size', $2::int, "
            "'contentLength', $2::int) where id = $1::uuid",
            {id.toUtf8(), size});
        // Each update runs only if the one before succeeded, so r still holds the first error at
        // the check below. A path found in neither media table is no error.
        if (r.ok())
            r = admin.execBlocking("update public.community_post_media set byte_size = $2::int "
                                   "where storage_path = $1",
                                   {marked.text(i, 2).toUtf8(), size});
        if (r.ok())
            r = admin.execBlocking("update public.platform_broadcast_media set byte_size = $2::int "
                                   "where storage_path = $1",
                                   {marked.text(i, 2).toUtf8(), size});
        if (!r.ok())
            return r.error->message;
    }
    return {};
}

} // namespace kelmar::backend

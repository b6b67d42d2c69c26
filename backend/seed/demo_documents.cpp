/*
 * Makes small PDF, PNG and text files in memory and stores them for the demo objects whose
 * metadata is still empty. The builders return complete file bytes, and the choice between them
 * rests on the name's extension alone. The storing pass takes the object list from the database,
 * derives a file name from each object name, writes the file if it is missing and then fills in
 * the metadata. That last update takes the object out of the next run's query, so it has to follow
 * the file.
 */
#include "seed/demo_documents.h"

#include "core/backend.h"
#include "db/pg_connection.h"
#include "storage/object_files.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace kelmar::backend {

namespace {

// A one-page PDF that shows `text`; the cross-reference offsets are counted as it is written.
QByteArray onePagePdf(const QString &text) {
    // Parentheses delimit a PDF string and the backslash escapes in it, so these three are dropped
    // rather than escaped. The text must end up as single bytes, hence Latin-1.
    QByteArray safe;
    for (const char c : text.toLatin1())
        if (c != '(' && c != ')' && c != '\\')
            safe += c;
    const QByteArray stream = "BT /F1 18 Tf 72 720 Td (" + safe + ") Tj ET";
    // The position in this list sets the object number: entry 0 is written as "1 0 obj".
    // References such as "4 0 R" count on this order, so a new object belongs at the end.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream +
            "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at the object's first byte. The first
        // offset is 9, the length of the "%PDF-1.4" line with its newline.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // The table has one entry more than there are objects, here 6, because entry 0 is the head of
    // the free list.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, hence the zero padding and the space before the
    // newline. Offset 9 becomes "0000000009 00000 n ".
    for (const qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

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

QByteArray bigEndian(quint32 v) {
    // The highest byte goes first whatever the machine's own order: 64 becomes 00 00 00 40.
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(bytes, 4);
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data) {
    return bigEndian(quint32(data.size())) + type + data + bigEndian(crc32(type + data));
}

// A 64×64 picture of diagonal colour bands.
QByteArray bandedPng() {
    constexpr int size = 64;
    QByteArray raw;
    for (int y = 0; y < size; ++y) {
        raw += char(0); // no filter
        for (int x = 0; x < size; ++x) {
            // A band is eight diagonals wide and the three colours repeat: x + y from 0 to 7 gives
            // band 0, 8 to 15 band 1, 16 to 23 band 2, and 24 is band 0 again.
            const int band = ((x + y) / 8) % 3;
            raw += char(band == 0 ? 124 : band == 1 ? 16 : 245);
            raw += char(band == 0 ? 58 : band == 1 ? 185 : 158);
            raw += char(band == 0 ? 237 : band == 1 ? 129 : 11);
        }
    }
    // After width and height come bit depth 8, colour type 2 (RGB) and three zero bytes. The
    // explicit length 5 keeps those zeros, which would otherwise end the string.
    const QByteArray header =
        bigEndian(size) + bigEndian(size) + QByteArray("\x08\x02\x00\x00\x00", 5);
    // qCompress puts the length in front of the zlib stream.
    const QByteArray zlib = qCompress(raw).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", zlib) +
           pngChunk("IEND", {});
}

} // namespace

QByteArray demoDocumentBytes(const QString &name) {
    // The extension is what follows the last dot, the title what precedes the first:
    // "floor-plan.v2.pdf" is a PDF titled "floor plan".
    const QString extension = name.section(QLatin1Char('.'), -1).toLower();
    const QString title = name.section(QLatin1Char('.'), 0, 0).replace(QLatin1Char('-'), ' ');
    if (extension == QLatin1String("pdf"))
        return onePagePdf(QStringLiteral("Harbourview demo document: ") + title);
    if (extension == QLatin1String("png"))
        return bandedPng();
    return (QStringLiteral("Demo document: ") + title +
            QStringLiteral("\n\nThis text belongs to the Kelmar demo data.\n"))
        .toUtf8();
}

QString storeDemoDocumentFiles(Backend &backend, PgConnection &admin) {
    storage::ObjectFiles files(backend.dataDir().filePath(QStringLiteral("storage")),
                               !backend.config().noFsync);
    if (!files.prepare())
        return QStringLiteral("cannot prepare the storage folder");
    // Empty metadata marks an object that is still to be done, so one completed by an earlier run
    // is not selected again.
    const PgResult objects = admin.execBlocking(
        "select id::text, name from storage.objects where bucket_id = 'documents' "
        "and id::text like 'd0000000-0000-4000-8000-0000000d%' and metadata = '{}'::jsonb");
    if (!objects.ok())
        return objects.error->message;
    for (int i = 0; i < objects.rowCount(); ++i) {
        const QString id = QString::fromLatin1(objects.value(i, 0));
        const QString name = QString::fromUtf8(objects.value(i, 1));
        // Keeps the last path part and cuts it after its first hyphen: "a/17-annual-report.pdf"
        // becomes "annual-report.pdf". Without a hyphen nothing is left, and the object is treated
        // as text.
        const QString fileName = name.section(QLatin1Char('/'), -1).section(QLatin1Char('-'), 1);
        // Built even when the file exists, since the tag and the size below are computed from
        // these bytes. They depend on the name alone, so they also describe a file that an
        // interrupted run left behind.
        const QByteArray bytes = demoDocumentBytes(fileName);
        if (!files.exists(id)) {
            const auto staged = files.stage(bytes);
            if (!staged || !files.place(*staged, id))
                return QStringLiteral("cannot write the demo file %1").arg(name);
        }
        const QString extension = fileName.section(QLatin1Char('.'), -1).toLower();
        const QString type = extension == QLatin1String("pdf")   ? QStringLiteral("application/pdf")
                             : extension == QLatin1String("png") ? QStringLiteral("image/png")
                                                                 : QStringLiteral("text/plain");
        const QJsonObject metadata{
            {"eTag", QStringLiteral("\"%1\"").arg(QString::fromLatin1(
                         QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()))},
            {"size", double(bytes.size())},
            {"mimetype", type},
            {"cacheControl", "max-age=3600"},
            {"lastModified", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
            {"contentLength", double(bytes.size())},
            {"httpStatusCode", 200}};
        // One statement changes both tables, so the object's metadata and the document's size are
        // set together or not at all. The document row is found by the object name at the end of
        // its URL; if there is none, the metadata is still written.
        const PgResult updated = admin.execBlocking(
            "with o as (update storage.objects set metadata = $2::jsonb where id = $1::uuid "
            "           returning name) "
            "update public.documents d set file_size = $3::bigint from o "
            "where d.file_url like '%/object/public/documents/' || o.name",
            {id.toUtf8(), QJsonDocument(metadata).toJson(QJsonDocument::Compact),
             QByteArray::number(bytes.size())});
        if (!updated.ok())
            return updated.error->message;
    }
    return {};
}

} // namespace kelmar::backend

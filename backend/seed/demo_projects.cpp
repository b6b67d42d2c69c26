/*
 * Gives the demo project objects with empty metadata one shared PNG and describes it in their
 * metadata. The picture and its JSON are prepared once, then each selected object gets the file if
 * it lacks one, followed by the database update. That update also removes the object from the next
 * run's selection, so a run that stopped halfway resumes with the objects that remain.
 */
#include "seed/demo_projects.h"

#include "core/backend.h"
#include "db/pg_connection.h"
#include "seed/demo_documents.h"
#include "storage/object_files.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelmar::backend {

QString storeDemoProjectPictures(Backend &backend, PgConnection &admin) {
    storage::ObjectFiles files(backend.dataDir().filePath(QStringLiteral("storage")),
                               !backend.config().noFsync);
    if (!files.prepare())
        return QStringLiteral("cannot prepare the storage folder");
    const PgResult objects = admin.execBlocking(
        "select id::text, name from storage.objects where bucket_id = 'projects' "
        "and id::text like 'd0000000-0000-4000-8000-0000000f%' and metadata = '{}'::jsonb");
    if (!objects.ok())
        return objects.error->message;
    // Only the ".png" ending matters here; the rest of the name does not affect the picture.
    const QByteArray bytes = demoDocumentBytes(QStringLiteral("picture.png"));
    const QJsonObject metadata{
        {"eTag", QStringLiteral("\"%1\"").arg(QString::fromLatin1(
                     QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()))},
        {"size", double(bytes.size())},
        {"mimetype", "image/png"},
        {"cacheControl", "max-age=3600"},
        {"lastModified", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {"contentLength", double(bytes.size())},
        {"httpStatusCode", 200}};
    // Serialised once outside the loop, so the objects of one run share the same tag, size and
    // modification time.
    const QByteArray metadataJson = QJsonDocument(metadata).toJson(QJsonDocument::Compact);
    for (int i = 0; i < objects.rowCount(); ++i) {
        const QString id = QString::fromLatin1(objects.value(i, 0));
        // A file left by an interrupted run is kept, and the object still gets its metadata below.
        if (!files.exists(id)) {
            const auto staged = files.stage(bytes);
            if (!staged || !files.place(*staged, id))
                return QStringLiteral("cannot write the demo picture %1")
                    .arg(QString::fromUtf8(objects.value(i, 1)));
        }
        const PgResult updated = admin.execBlocking(
            "update storage.objects set metadata = $2::jsonb where id = $1::uuid",
            {id.toUtf8(), metadataJson});
        if (!updated.ok())
            return updated.error->message;
    }
    return {};
}

} // namespace kelmar::backend

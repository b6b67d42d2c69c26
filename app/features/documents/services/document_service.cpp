/*
 * Reads document rows, keeps their download counter, and fetches a file to open it locally.
 * Queries and storage calls obtain the backend through client(). The two plural-style fetches pass
 * a failure on, while fetchDocumentsByType wraps one of them and turns it into an empty list.
 * downloadDocument checks the file name, counts the download, checks the stored address, and only
 * then writes and opens the file.
 */
#include "features/documents/services/document_service.h"

#include "core/backend/backend_client.h"
#include "core/platform/file_opener.h"
#include "core/services/service_support.h"
#include "features/documents/models/document_rules.h"

#include <QDebug>
#include <QDir>
#include <QJsonObject>
#include <QSaveFile>

namespace kelmar::documents {

// The client is resolved on each call: pages and cards may be built before it exists.
DocumentService::DocumentService(core::BackendClient *client)
    : m_client(client) {}

// Built once and shared by the queries below. The users part embeds the uploader's names through
// the uploaded_by relation. Columns that are only filtered on, such as association_id and
// is_active, are not selected, so the returned rows lack them.
const QString &DocumentService::listColumns() {
    static const QString columns =
        QStringLiteral("id, title, description, file_name, file_size, file_url, file_extension, "
                       "downloads_count, created_at, document_type, uploaded_by, "
                       "users!uploaded_by(first_name, last_name)");
    return columns;
}

core::BackendClient &DocumentService::client() const {
    return service_support::resolveClient(m_client);
}

// The arguments are taken by value because they must live in the coroutine, not with the caller,
// until the read ends. Nothing is caught here, so the awaiting code gets the failure.
QCoro::Task<QJsonArray> DocumentService::fetchDocumentsOfType(QString associationId,
                                                              QString documentType) {
    const auto query = client()
                           .from(QStringLiteral("documents"))
                           .select(listColumns())
                           .eq(QStringLiteral("association_id"), associationId)
                           .eq(QStringLiteral("document_type"), documentType)
                           .eq(QStringLiteral("is_active"), true)
                           .order(QStringLiteral("created_at"), false, false);
    co_return co_await query.rows();
}

QCoro::Task<QJsonArray> DocumentService::fetchDocumentsOfTypes(QString associationId,
                                                               QStringList documentTypes) {
    // An empty list can match nothing and is answered without a request.
    if (documentTypes.isEmpty())
        co_return QJsonArray();
    // A single type goes through the plain equality query, so both functions give the same result
    // for it.
    if (documentTypes.size() == 1) {
        auto fetchDocumentsOfTypeTask = fetchDocumentsOfType(associationId, documentTypes.first());
        co_return co_await fetchDocumentsOfTypeTask;
    }
    // One read for the whole set makes the order run across the types, newest first, instead of
    // within each type.
    const auto query = client()
                           .from(QStringLiteral("documents"))
                           .select(listColumns())
                           .eq(QStringLiteral("association_id"), associationId)
                           .in(QStringLiteral("document_type"), documentTypes)
                           .eq(QStringLiteral("is_active"), true)
                           .order(QStringLiteral("created_at"), false, false);
    co_return co_await query.rows();
}

QCoro::Task<QJsonArray> DocumentService::fetchDocumentsByType(QString associationId,
                                                              QString documentType) {
    try {
        // The co_await has to stay inside the try: the failure is rethrown at this point, and
        // returning the inner task unawaited would bypass the handler.
        co_return co_await fetchDocumentsOfType(associationId, documentType);
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error fetching documents for ") +
                                          documentType + QStringLiteral(": "),
                                      std::current_exception());
    }
    // An empty array can therefore mean no documents or a failed read. A caller that has to tell
    // them apart uses fetchDocumentsOfType.
    co_return QJsonArray();
}

// Reads the counter and then writes it raised by one; a failed read skips the write.
QCoro::Task<> DocumentService::incrementDownloadCount(QString documentId) {
    try {
        const auto read = client()
                              .from(QStringLiteral("documents"))
                              .select(QStringLiteral("downloads_count"))
                              .eq(QStringLiteral("id"), documentId);
        const QJsonObject row = co_await read.single();
        // The backend counts every write of the column as one download, whatever the value.
        const qint64 next = qint64(row.value(QStringLiteral("downloads_count")).toDouble(0)) + 1;
        // A stored 4 is written back as 5. A missing or null counter is read as 0 and becomes 1.
        const auto write =
            client()
                .from(QStringLiteral("documents"))
                .update(QJsonObject{{QStringLiteral("downloads_count"), double(next)}})
                .eq(QStringLiteral("id"), documentId);
        co_await write.execute();
    } catch (...) {
        // The failure ends here, so downloadDocument goes on even when the counter could not be
        // changed.
        service_support::printFailure(QStringLiteral("Error incrementing download count: "),
                                      std::current_exception());
    }
}

// Keeps "unknown" apart from zero: no row or a failed read gives nullopt, while a row whose
// counter is null gives 0.
QCoro::Task<std::optional<qint64>> DocumentService::downloadsCount(QString documentId) {
    try {
        const auto read = client()
                              .from(QStringLiteral("documents"))
                              .select(QStringLiteral("downloads_count"))
                              .eq(QStringLiteral("id"), documentId);
        const std::optional<QJsonObject> row = co_await read.maybeSingle();
        if (row)
            co_return qint64(row->value(QStringLiteral("downloads_count")).toDouble(0));
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error reading download count: "),
                                      std::current_exception());
    }
    co_return std::nullopt;
}

QCoro::Task<> DocumentService::downloadDocument(QString documentId, QString fileUrl,
                                                QString fileName) {
    // The extension is taken from the cleaned local name, not from the name passed in, so the
    // ending that is checked is the one the saved file has.
    const QString localName = document_rules::localFileName(fileName);
    const QString extension = document_rules::fileExtension(localName);
    // Thrown before the counter changes and outside the try, so a refused type is neither counted
    // nor printed here.
    if (!document_rules::isAcceptedExtension(extension))
        throw DocumentException(QStringLiteral("File type not allowed: ") + extension);
    // Counting comes before the transfer, so a download that fails further down has already been
    // counted.
    co_await incrementDownloadCount(documentId);
    try {
        // Only the bucket and the object path are taken from the stored address, and a foreign
        // bucket is refused. The request itself goes through the configured client.
        const auto address = core::StorageBucket::objectFromPublicUrl(fileUrl);
        if (!address || address->bucket != document_rules::bucket)
            throw DocumentException(QStringLiteral("Not a document address"));
        // The same local name gives the same path each time, so a later download replaces the
        // earlier file.
        const QString path = QDir(QDir::tempPath()).filePath(localName);
        // Written beside the target and renamed into place only when complete.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error(("Cannot write " + path).toStdString());
        const core::StorageBucket bucket = client().storage().from(document_rules::bucket);
        // The body is written into the file as it is fetched; the file object lives in this
        // coroutine and so outlasts the wait.
        auto fetchSignedTask = bucket.fetchSigned(address->path, signedUrlSeconds, &file);
        const int status = co_await fetchSignedTask;
        // Any status other than 200 is a failure. What was written is discarded, and a file
        // already at the path stays as it was.
        if (status != 200) {
            file.cancelWriting();
            throw DocumentException(QStringLiteral("Failed to download file: ") +
                                    QString::number(status));
        }
        // Must come before opening, since the path holds the new content only after the commit.
        if (!file.commit())
            throw std::runtime_error(("Cannot write " + path).toStdString());
        // The file is kept in this case and the exception carries its path. As the type derives
        // from DocumentException, a handler for it has to stand before one for the base.
        if (!platform::fileOpener().openWithDefaultApplication(path))
            throw DocumentNotOpenedException(QStringLiteral("Could not open file: ") +
                                                 QStringLiteral("no application opens ") +
                                                 localName,
                                             path);
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error downloading document: "),
                                      std::current_exception());
        // Rethrows the same exception object, so callers can still distinguish the types.
        throw;
    }
}

// Holds no rule of its own; the format is changed in document_rules.
QString DocumentService::formatFileSize(qint64 bytes) {
    return document_rules::formatFileSize(bytes);
}

} // namespace kelmar::documents

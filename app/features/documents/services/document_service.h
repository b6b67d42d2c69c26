// Reading side of the documents library over the backend client: the active documents of one
// type, the download counter, and download-and-open. Files live in a private bucket: a download
// asks the backend for an address signed for a minute (which only users of the file's
// association get) and fetches it from the configured backend, whatever host the stored address
// names. Pages and cards make their own instance; it holds no state but the client.
#pragma once

#include <QJsonArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <stdexcept>

namespace kelmar::core {
class BackendClient;
}

namespace kelmar::documents {

// A failed step of a download; its text form is "Exception: <message>".
class DocumentException : public std::runtime_error {
public:
    explicit DocumentException(const QString &message)
        : std::runtime_error((QStringLiteral("Exception: ") + message).toStdString()) {}
};

// The file was fetched and saved at `savedPath`, but nothing on this computer opens it.
class DocumentNotOpenedException : public DocumentException {
public:
    DocumentNotOpenedException(const QString &message, QString savedPath)
        : DocumentException(message)
        , m_savedPath(std::move(savedPath)) {}
    const QString &savedPath() const { return m_savedPath; }

private:
    QString m_savedPath;
};

class DocumentService {
public:
    static constexpr int signedUrlSeconds = 60;

    // `client` defaults to the process-wide backend client.
    explicit DocumentService(core::BackendClient *client = nullptr);

    // The association's active documents of `documentType`, newest first, with the uploader
    // embedded as `users`. Empty when the query fails (printed).
    QCoro::Task<QJsonArray> fetchDocumentsByType(QString associationId, QString documentType);
    // The same, but a failure passes to the caller.
    QCoro::Task<QJsonArray> fetchDocumentsOfType(QString associationId, QString documentType);
    // The active documents of any of `documentTypes`, newest first, in one read; a failure
    // passes to the caller.
    QCoro::Task<QJsonArray> fetchDocumentsOfTypes(QString associationId, QStringList documentTypes);
    // Counts one download of the row; failures are printed, never passed on.
    QCoro::Task<> incrementDownloadCount(QString documentId);
    // The row's download count as the backend holds it; none when it cannot be read.
    QCoro::Task<std::optional<qint64>> downloadsCount(QString documentId);
    // Counts the download, fetches the file of `fileUrl` into the temporary folder under the
    // local form of `fileName` and opens it with the default application. Throws the failed
    // step's error: DocumentException "File type not allowed: <ext>" (before counting),
    // "Failed to download file: <status>", DocumentNotOpenedException "Could not open file:
    // <reason>" (the file is saved), or the transport's and file system's own errors.
    QCoro::Task<> downloadDocument(QString documentId, QString fileUrl, QString fileName);
    static QString formatFileSize(qint64 bytes);

    // The select of the browse pages, the cards and the typed pages.
    static const QString &listColumns();

private:
    core::BackendClient &client() const;

    core::BackendClient *m_client; // null: the process-wide one
};

} // namespace kelmar::documents

// Exports an association's records before its deletion: the association row, fourteen of its
// tables, two CSV files and the document files the backend stores, packed into one ZIP archive
// that the administrator saves and that is then opened. It only reads; nothing changes in the
// backend. The archive is built in a temporary file as the files arrive and moved to the chosen
// path at the end.
//
// Archive entries, in this order: README.txt, association.json, members.csv, documents.csv and
// documents/<safe name> per downloaded file.
#pragma once

#include "features/associations/services/association_data_export_exception.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

namespace kelmar {

namespace core {
class BackendClient;
}

class ExportArchiveWriter;

// Table name and its rows, in the export's table order.
using ExportRecords = QList<QPair<QString, QJsonArray>>;

class AssociationDataExportService {
public:
    // How long the address a document file is fetched through stays valid.
    static constexpr int signedUrlSeconds = 60;

    // `client` defaults to the process-wide backend client.
    explicit AssociationDataExportService(core::BackendClient *client = nullptr);

    // The saved archive's path. Throws AssociationDataExportException with the page's message;
    // other failures (reading the user's or the association's row, writing) pass through.
    QCoro::Task<QString> exportAssociationData();

    // The tables read, in order.
    static const QStringList &exportedTables();

    // The pieces the archive is made of.
    // "2025-03-01T09:15:02.123Z": `now` in UTC with milliseconds.
    static QString generationTimeText(const QDateTime &now);
    static QString readmeText(const QString &generatedAt);
    // Two-space indented JSON {generated_at, association, records}, records in table order.
    static QString associationJson(const QString &generatedAt, const QJsonObject &association,
                                   const ExportRecords &records);
    static QString membersCsv(const QJsonArray &rows);
    static QString documentsCsv(const QJsonArray &rows);
    // Runs of characters outside [a-zA-Z0-9._-] become one underscore, runs of underscores one;
    // an empty result becomes "file".
    static QString safeFileName(const QString &name);
    // The entry name of a document row within documents/: the safe form of `file_name`, else of
    // `title`; "document" when that leaves nothing usable (empty, "." or "..").
    static QString documentFileName(const QJsonObject &row);
    // `name`, or `name` with " (2)", " (3)", ... before its extension when an earlier entry took
    // it (compared without letter case, as the file systems that unpack it may). Records the
    // name it returns in `taken`.
    static QString uniqueName(const QString &name, QSet<QString> &taken);
    // "kelmar_<safe name>_export_<epoch ms>.zip".
    static QString suggestedArchiveName(const QJsonObject &association, qint64 epochMs);
    // The path with ".zip" appended unless it already ends in it (any letter case).
    static QString withZipSuffix(const QString &path);
    // The README, association.json and the two CSV files, in order.
    static bool writeTextEntries(ExportArchiveWriter &writer, const QString &generatedAt,
                                 const QJsonObject &association, const ExportRecords &records);

    // Fetches each document row's file of the documents bucket through a signed address of
    // `client`'s backend into the archive as documents/<name>, in row order; files that do not
    // arrive (or that name another bucket) are left out. False when the archive could not be
    // written.
    static QCoro::Task<bool> addDocuments(ExportArchiveWriter *writer, QJsonArray documents,
                                          core::BackendClient *client);

private:
    QCoro::Task<QJsonArray> readTable(QString table, QString associationId) const;
    static QCoro::Task<QString> saveArchive(ExportArchiveWriter *writer, QString suggestedName);

    core::BackendClient *m_client;
};

} // namespace kelmar

/*
 * Builds a ZIP copy of one association's records and saves it where the user chooses.
 * exportAssociationData drives the run: it checks the session and role, reads the association row
 * and the tables into memory, writes the text entries, adds the document files, closes the
 * archive, and only then asks for a destination. ExportRecords carries the rows between these
 * steps in the order of exportedTables. A table read that fails stops the export, except for a
 * table the backend lacks, while a document that does not arrive is skipped and the rest continue.
 */
#include "features/associations/services/association_data_export_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/platform/clock.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/file_opener.h"
#include "core/services/csv.h"
#include "features/associations/services/export_archive_writer.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace kelmar {

namespace {

const QString kNotAdmin = QStringLiteral("Only the Association Admin can export association data.");

// The text of a JSON value as the CSV files write it: strings unchanged, numbers in decimal,
// booleans as true/false, absent values as null.
QString plainText(const QJsonValue &value) {
    // QJsonObject::value gives Undefined for an absent key, so a missing column and a stored null
    // both come out as the word null, not as an empty cell.
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::String:
        return value.toString();
    default: {
        // QJsonDocument takes an array or an object as its root, not a bare value, so the value is
        // wrapped and the two brackets are cut off again: 5 becomes [5], then 5. A nested object
        // or array ends up as compact JSON in one cell.
        const QByteArray compact = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(compact.mid(1, compact.size() - 2));
    }
    }
}

// Headers and columns are matched by position, so both lists need the same length and order.
// Without rows, only the header record remains. Row values pass through Csv::guardFormula; the
// fixed headers do not.
QString csvOf(const QStringList &headers, const QStringList &columns, const QJsonArray &rows) {
    QList<QStringList> records{headers};
    for (const QJsonValue &row : rows) {
        const QJsonObject object = row.toObject();
        QStringList fields;
        for (const QString &column : columns)
            fields << Csv::guardFormula(plainText(object.value(column)));
        records << fields;
    }
    return Csv::document(records);
}

// Declared ahead because writeMembers and writeJson call each other for nested values.
void writeJson(QString &out, const QJsonValue &value, int depth);

void writeIndent(QString &out, int depth) {
    out += QString(depth * 2, QLatin1Char(' '));
}

void writeScalar(QString &out, const QJsonValue &value) {
    // The same wrapping as in plainText, but strings keep their quotes and escapes here, which
    // makes the result a valid JSON token for keys as well as values.
    const QByteArray compact = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out += QString::fromUtf8(compact.mid(1, compact.size() - 2));
}

// Takes a list of pairs, not a QJsonObject, so that the caller decides the order. The opening
// brace goes on the current line, the members one level deeper than `depth`, and the closing brace
// back at `depth`.
void writeMembers(QString &out, const QList<QPair<QString, QJsonValue>> &members, int depth) {
    if (members.isEmpty()) {
        out += QStringLiteral("{}");
        return;
    }
    out += QStringLiteral("{\n");
    for (qsizetype i = 0; i < members.size(); ++i) {
        writeIndent(out, depth + 1);
        writeScalar(out, members[i].first);
        out += QStringLiteral(": ");
        writeJson(out, members[i].second, depth + 1);
        out += i + 1 < members.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
    }
    writeIndent(out, depth);
    out += QLatin1Char('}');
}

// `depth` is the level of the line the value starts on, not of its content: at depth 1 an array's
// items are indented by four spaces and its closing bracket by two. Object members come out in
// QJsonObject's own order, sorted by key.
void writeJson(QString &out, const QJsonValue &value, int depth) {
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QList<QPair<QString, QJsonValue>> members;
        for (auto it = object.begin(); it != object.end(); ++it)
            members.append({it.key(), it.value()});
        writeMembers(out, members, depth);
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (array.isEmpty()) {
            out += QStringLiteral("[]");
            return;
        }
        out += QStringLiteral("[\n");
        for (qsizetype i = 0; i < array.size(); ++i) {
            writeIndent(out, depth + 1);
            writeJson(out, array.at(i), depth + 1);
            out += i + 1 < array.size() ? QStringLiteral(",\n") : QStringLiteral("\n");
        }
        writeIndent(out, depth);
        out += QLatin1Char(']');
    } else {
        writeScalar(out, value);
    }
}

// A table of a later feature that this backend does not have yet reads as an empty list.
bool isMissingTable(const core::PostgrestException &error) {
    // PGRST205 is PostgREST's code for a table absent from its schema cache, 42P01 PostgreSQL's
    // for an undefined table. Other codes, such as a refused permission, must not match, or
    // readTable would pass a failed read off as an empty table.
    return error.code() == QLatin1String("PGRST205") || error.code() == QLatin1String("42P01");
}

} // namespace

// The default client is looked up once, here. The pointer is not owned, so the client has to
// outlive the service and its running exports.
AssociationDataExportService::AssociationDataExportService(core::BackendClient *client)
    : m_client(client ? client : &core::BackendClient::instance()) {}

// The order matters beyond the JSON layout: exportAssociationData takes the document rows from
// position 1, so `documents` must stay second. writeTextEntries finds `users` and `documents` by
// these names.
const QStringList &AssociationDataExportService::exportedTables() {
    static const QStringList tables{QStringLiteral("users"),
                                    QStringLiteral("documents"),
                                    QStringLiteral("projects"),
                                    QStringLiteral("meetings"),
                                    QStringLiteral("votes"),
                                    QStringLiteral("dues_rules"),
                                    QStringLiteral("dues_assignments"),
                                    QStringLiteral("contribution_campaigns"),
                                    QStringLiteral("member_invoices"),
                                    QStringLiteral("member_payments"),
                                    QStringLiteral("finance_ledger_entries"),
                                    QStringLiteral("expenses"),
                                    QStringLiteral("offline_payments"),
                                    QStringLiteral("financial_documents")};
    return tables;
}

QString AssociationDataExportService::generationTimeText(const QDateTime &now) {
    // The Z is appended as plain text, so the conversion to UTC has to come first: 10:15 at UTC+1
    // is written as 09:15:00.000Z.
    return now.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

QString AssociationDataExportService::readmeText(const QString &generatedAt) {
    return QStringLiteral("Kelmar association data export\nGenerated: ") + generatedAt +
           QStringLiteral("\n\nThis archive contains association records and available document "
                          "files.");
}

QString AssociationDataExportService::associationJson(const QString &generatedAt,
                                                      const QJsonObject &association,
                                                      const ExportRecords &records) {
    QString out;
    QList<QPair<QString, QJsonValue>> recordMembers;
    for (const auto &[table, rows] : records)
        recordMembers.append({table, rows});
    // The top level and the records keep their fixed order, which a JSON object would sort.
    out += QStringLiteral("{\n  \"generated_at\": ");
    // The outer braces and the three keys are written by hand at two spaces, so the nested values
    // start at depth 1 and their members line up at four.
    writeScalar(out, generatedAt);
    out += QStringLiteral(",\n  \"association\": ");
    writeJson(out, association, 1);
    out += QStringLiteral(",\n  \"records\": ");
    writeMembers(out, recordMembers, 1);
    out += QStringLiteral("\n}");
    return out;
}

QString AssociationDataExportService::membersCsv(const QJsonArray &rows) {
    return csvOf({QStringLiteral("First name"), QStringLiteral("Last name"),
                  QStringLiteral("Email"), QStringLiteral("Phone"), QStringLiteral("Role"),
                  QStringLiteral("Status"), QStringLiteral("Created at")},
                 {QStringLiteral("first_name"), QStringLiteral("last_name"),
                  QStringLiteral("email"), QStringLiteral("phone"), QStringLiteral("role_slug"),
                  QStringLiteral("status"), QStringLiteral("created_at")},
                 rows);
}

QString AssociationDataExportService::documentsCsv(const QJsonArray &rows) {
    // This list covers every document row, including those whose file addDocuments leaves out.
    return csvOf({QStringLiteral("Title"), QStringLiteral("File name"), QStringLiteral("Type"),
                  QStringLiteral("Size"), QStringLiteral("Created at"), QStringLiteral("File URL")},
                 {QStringLiteral("title"), QStringLiteral("file_name"),
                  QStringLiteral("document_type"), QStringLiteral("file_size"),
                  QStringLiteral("created_at"), QStringLiteral("file_url")},
                 rows);
}

// The second pass is needed because the first keeps existing underscores and may put a new one
// beside them: "a _b" becomes "a__b", then "a_b". Slashes and backslashes are replaced too, so a
// result cannot form a path with subfolders.
static QString cleanedName(const QString &name) {
    static const QRegularExpression unsafe(QStringLiteral("[^a-zA-Z0-9._-]+"));
    static const QRegularExpression underscores(QStringLiteral("_+"));
    QString result = name;
    result.replace(unsafe, QStringLiteral("_"));
    result.replace(underscores, QStringLiteral("_"));
    return result;
}

QString AssociationDataExportService::safeFileName(const QString &name) {
    const QString result = cleanedName(name);
    return result.trimmed().isEmpty() ? QStringLiteral("file") : result;
}

// Only a null or absent `file_name` gives way to `title`. An empty string counts as present and
// ends as "document". The result need not be unique; uniqueName settles that afterwards.
QString AssociationDataExportService::documentFileName(const QJsonObject &row) {
    const QJsonValue fileName = row.value(QStringLiteral("file_name"));
    const QJsonValue title = row.value(QStringLiteral("title"));
    QString source;
    if (!fileName.isNull() && !fileName.isUndefined())
        source = plainText(fileName);
    else if (!title.isNull() && !title.isUndefined())
        source = plainText(title);
    const QString result = cleanedName(source);
    // "." and ".." would name the folder itself or its parent when the archive is unpacked.
    if (result.isEmpty() || result == QLatin1String(".") || result == QLatin1String(".."))
        return QStringLiteral("document");
    return result;
}

// `taken` holds lower-case names, while the returned name keeps its own case: with "report.pdf"
// taken, "Report.pdf" becomes "Report (2).pdf". The caller has to pass the same set for all
// entries of one folder.
QString AssociationDataExportService::uniqueName(const QString &name, QSet<QString> &taken) {
    QString candidate = name;
    if (taken.contains(candidate.toLower())) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // A dot at position 0 starts a hidden file's name, not an extension, so ".notes" becomes
        // ".notes (2)". Only the last dot counts: "a.tar.gz" becomes "a.tar (2).gz".
        const bool hasExtension = dot > 0;
        const QString stem = hasExtension ? name.left(dot) : name;
        const QString extension = hasExtension ? name.mid(dot) : QString();
        for (int n = 2;; ++n) {
            candidate = stem + QStringLiteral(" (%1)").arg(n) + extension;
            if (!taken.contains(candidate.toLower()))
                break;
        }
    }
    taken.insert(candidate.toLower());
    return candidate;
}

// A null or absent name is replaced by "association", an empty one by safeFileName's "file".
// "Green Park" at 1700000000000 gives "kelmar_Green_Park_export_1700000000000.zip".
QString AssociationDataExportService::suggestedArchiveName(const QJsonObject &association,
                                                           qint64 epochMs) {
    const QJsonValue name = association.value(QStringLiteral("name"));
    const QString source =
        name.isNull() || name.isUndefined() ? QStringLiteral("association") : plainText(name);
    return QStringLiteral("kelmar_") + safeFileName(source) + QStringLiteral("_export_") +
           QString::number(epochMs) + QStringLiteral(".zip");
}

QString AssociationDataExportService::withZipSuffix(const QString &path) {
    // Only the comparison uses the lower-case copy, so "Data.ZIP" is returned unchanged, while
    // "data.txt" becomes "data.txt.zip".
    return path.toLower().endsWith(QLatin1String(".zip")) ? path : path + QStringLiteral(".zip");
}

bool AssociationDataExportService::writeTextEntries(ExportArchiveWriter &writer,
                                                    const QString &generatedAt,
                                                    const QJsonObject &association,
                                                    const ExportRecords &records) {
    QJsonArray users;
    QJsonArray documents;
    // Looked up by name, so a table missing from `records` leaves its array empty and its CSV file
    // with headers alone.
    for (const auto &[table, rows] : records) {
        if (table == QLatin1String("users"))
            users = rows;
        else if (table == QLatin1String("documents"))
            documents = rows;
    }
    // The && chain fixes the entry order and stops at the first entry that cannot be written.
    return writer.addText(QStringLiteral("README.txt"), readmeText(generatedAt)) &&
           writer.addText(QStringLiteral("association.json"),
                          associationJson(generatedAt, association, records)) &&
           writer.addText(QStringLiteral("members.csv"), membersCsv(users)) &&
           writer.addText(QStringLiteral("documents.csv"), documentsCsv(documents));
}

// The parameters are taken by value because the coroutine suspends during the request and
// references to a caller's temporaries could dangle by then. Both logged failures fall through to
// the one exception at the end.
QCoro::Task<QJsonArray> AssociationDataExportService::readTable(QString table,
                                                                QString associationId) const {
    try {
        const auto query =
            m_client->from(table).select().eq(QStringLiteral("association_id"), associationId);
        co_return co_await query.rows();
    } catch (const core::PostgrestException &error) {
        if (isMissingTable(error))
            co_return QJsonArray{};
        qWarning().noquote() << "Export: reading" << table << "failed:" << error.text();
    } catch (const core::BackendException &error) {
        qWarning().noquote() << "Export: reading" << table << "failed:" << error.text();
    }
    // An empty list here would look like a complete copy of data that was never read.
    throw AssociationDataExportException(QStringLiteral("Export failed while reading %1. Please "
                                                        "try again.")
                                             .arg(table));
}

// Returns false only for local trouble: no temporary file, or an entry the writer could not add.
// Missing addresses, failed downloads and replies other than 200 skip the row. `writer` is
// borrowed and has to stay alive and open until the task completes.
QCoro::Task<bool> AssociationDataExportService::addDocuments(ExportArchiveWriter *writer,
                                                             QJsonArray documents,
                                                             core::BackendClient *client) {
    // The bucket is private: each file is fetched through a short-lived signed address from the
    // configured backend. Only the stored address's path counts, never its host.
    const core::StorageBucket bucket = client->storage().from(QStringLiteral("documents"));
    QSet<QString> taken;
    for (const QJsonValue &value : documents) {
        const QJsonObject row = value.toObject();
        const QJsonValue urlValue = row.value(QStringLiteral("file_url"));
        const QString address = urlValue.isString() ? urlValue.toString().trimmed() : QString();
        if (address.isEmpty())
            continue;
        const auto object = core::StorageBucket::objectFromPublicUrl(address);
        if (!object || object->bucket != bucket.id()) {
            qWarning().noquote() << "Export: left out a document outside the documents bucket";
            continue;
        }
        // One temporary file per document, removed when the iteration ends; it therefore has to
        // live until addFile has been awaited.
        QTemporaryFile part;
        if (!part.open())
            co_return false;
        int status = 0;
        try {
            auto fetchSignedTask = bucket.fetchSigned(object->path, signedUrlSeconds, &part);
            status = co_await fetchSignedTask;
        } catch (const std::exception &e) {
            qWarning().noquote() << "Export: a document file did not arrive:" << e.what();
            continue;
        }
        // addFile reads the file by its path, so bytes still in this object's buffer have to reach
        // the disk first.
        if (status != 200 || !part.flush())
            continue;
        // The name is reserved only after the download succeeded, so a skipped file uses up no
        // number.
        const QString entry =
            QStringLiteral("documents/") + uniqueName(documentFileName(row), taken);
        const QString path = part.fileName();
        // Deflating is the heavy part; the archive is used by one thread at a time.
        QFuture<bool> added =
            QtConcurrent::run([writer, entry, path] { return writer->addFile(entry, path); });
        // Waiting here before the next iteration keeps two addFile calls from overlapping on the
        // writer.
        if (!co_await added)
            co_return false;
    }
    co_return true;
}

QCoro::Task<QString> AssociationDataExportService::saveArchive(ExportArchiveWriter *writer,
                                                               QString suggestedName) {
    platform::SaveFileRequest request;
    request.title = QStringLiteral("Save association data export");
    request.suggestedName = suggestedName;
    request.nameFilters = {QStringLiteral("ZIP archives (*.zip)")};
    auto saveFileTask = platform::fileDialogs().saveFile(request);
    const QString chosen = co_await saveFileTask;
    // A blank path means the dialog was dismissed. That ends the export with an exception, so no
    // file is moved or opened.
    if (chosen.trimmed().isEmpty())
        throw AssociationDataExportException(QStringLiteral("Export cancelled."));
    const QString path = withZipSuffix(chosen);
    // The writer must already be closed at this point; exportAssociationData closes it before
    // calling.
    if (!writer->moveTo(path))
        throw std::runtime_error("writing the export archive failed");
    co_return path;
}

// The association is taken from the signed-in user's own row, not from a parameter, so a caller
// cannot ask for another one. The steps depend on their order: access checks, reads, archive,
// dialog.
QCoro::Task<QString> AssociationDataExportService::exportAssociationData() {
    const auto user = m_client->auth().currentUser();
    if (!user || user->id.isEmpty())
        throw AssociationDataExportException(
            QStringLiteral("Please sign in again to export association data."));

    const auto userQuery = m_client->from(QStringLiteral("users"))
                               .select(QStringLiteral("association_id, role_slug"))
                               .eq(QStringLiteral("id"), user->id);
    const std::optional<QJsonObject> userRow = co_await userQuery.maybeSingle();
    const QJsonValue associationValue =
        userRow ? userRow->value(QStringLiteral("association_id")) : QJsonValue();
    const QString associationId =
        associationValue.isString() ? associationValue.toString() : QString();
    if (associationId.isEmpty())
        throw AssociationDataExportException(kNotAdmin);
    // `userRow` is certainly set here, since a non-empty association id came from it. Case and
    // surrounding spaces are ignored; a role that is not a string reads as empty and is refused.
    const QString role = userRow->value(QStringLiteral("role_slug")).toString().trimmed().toLower();
    if (role != QLatin1String("assoc_admin"))
        throw AssociationDataExportException(kNotAdmin);

    const auto associationQuery = m_client->from(QStringLiteral("associations"))
                                      .select()
                                      .eq(QStringLiteral("id"), associationId);
    const std::optional<QJsonObject> association = co_await associationQuery.maybeSingle();
    if (!association)
        throw AssociationDataExportException(
            QStringLiteral("Association data could not be found."));

    ExportRecords records;
    // The tables are read one after another before the archive exists, so a failed read leaves no
    // half-built file behind. A table the backend lacks still gets an empty entry, which keeps the
    // positions in `records` fixed.
    for (const QString &table : exportedTables()) {
        QJsonArray rows = co_await readTable(table, associationId);
        records.append({table, rows});
    }

    const QDateTime now = platform::clock().now();
    const QString generatedAt = generationTimeText(now);
    auto writer = std::make_unique<ExportArchiveWriter>(now);
    if (!writer->open() || !writeTextEntries(*writer, generatedAt, *association, records))
        throw std::runtime_error("writing the export archive failed");
    ExportArchiveWriter *archive = writer.get();
    // Position 1 is `documents` in exportedTables.
    const QJsonArray documents = records.at(1).second;
    const bool documentsAdded = co_await addDocuments(archive, documents, m_client);
    // Closing completes the archive, so it has to precede the move in saveArchive.
    if (!documentsAdded || !writer->close())
        throw std::runtime_error("writing the export archive failed");

    // The clock is read again, so the number in the file name marks the end of the build, while
    // generated_at marks its start.
    const QString suggested =
        suggestedArchiveName(*association, platform::clock().now().toMSecsSinceEpoch());
    auto saveArchiveTask = saveArchive(writer.get(), suggested);
    const QString path = co_await saveArchiveTask;
    platform::fileOpener().openWithDefaultApplication(path);
    co_return path;
}

} // namespace kelmar

// Data export benchmark. The demo association's administrator uploads 100 files of 1 MB
// (random bytes, so deflate cannot shrink them) to the documents bucket and records each as a
// `documents` row; the export then reads the association's tables, writes the text entries with
// 1,000 member rows and fetches every file of the real rows through a signed address into the
// archive, which is moved to its final path. Reported: wall time of
// the export and the process's peak resident memory before and after it.
//
//     build/bin/export_bench [--backend PATH]
#include "core/backend/backend_client.h"
#include "core/backend/memory_secret_store.h"
#include "features/associations/services/association_data_export_service.h"
#include "features/associations/services/export_archive_writer.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kelmar;
using namespace kelmar::core;

namespace {

// These members exist only in memory and are handed straight to the archive; they are not inserted
// into the database.
constexpr int kMembers = 1000;
constexpr int kDocuments = 100;
// One MiB, a multiple of 4, which the random fill in main relies on because it writes whole 32-bit
// words.
constexpr int kDocumentBytes = 1 << 20;

// The highest resident size the process has had so far. It does not fall when memory is freed, so
// a difference of two readings shows only growth beyond the earlier peak.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Stores the file and inserts its row, as the upload page does.
QCoro::Task<> upload(BackendClient *client, QString associationId, QString userId, int index,
                     QByteArray bytes) {
    // The strings and bytes are parameters by value, so the coroutine's frame keeps them across
    // each co_await. The client is a plain pointer and must outlive the task.
    const StorageBucket bucket = client->storage().from(QStringLiteral("documents"));
    const QString name = QStringLiteral("doc%1.pdf").arg(index);
    // The index in the name keeps the paths apart even if two uploads fall in the same
    // millisecond.
    const QString path = QStringLiteral("documents/%1/%2-%3")
                             .arg(associationId)
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(name);
    // The file goes first: if storing it throws, no row is inserted, and so no row points at a
    // file that was not stored.
    co_await bucket.uploadBinary(path, bytes);
    const QJsonObject row{{"association_id", associationId},
                          {"uploaded_by", userId},
                          {"document_type", "other"},
                          {"title", QStringLiteral("Document %1").arg(index)},
                          {"file_name", name},
                          {"file_size", double(bytes.size())},
                          {"file_url", bucket.getPublicUrl(path)},
                          {"file_extension", "pdf"},
                          {"mime_type", "application/pdf"},
                          {"downloads_count", 0},
                          {"is_active", true}};
    // The request is held in a local, so it lives in the coroutine's frame until execute has
    // finished.
    const auto insert = client->from(QStringLiteral("documents")).insert(row);
    co_await insert.execute();
}

// Returns every matching row the query gives, not just those added by this run, so the document
// count printed at the end can be higher than kDocuments.
QCoro::Task<QJsonArray> documentRows(BackendClient *client, QString associationId) {
    const auto query = client->from(QStringLiteral("documents"))
                           .select()
                           .eq(QStringLiteral("association_id"), associationId);
    co_return co_await query.rows();
}

// Needs a signed-in user, as it reads the current user's id without a check. A row without the
// field yields an empty string.
QCoro::Task<QString> associationOf(BackendClient *client) {
    const QString id = client->auth().currentUser()->id;
    const auto query = client->from(QStringLiteral("users"))
                           .select(QStringLiteral("association_id"))
                           .eq(QStringLiteral("id"), id);
    const QJsonObject row = co_await query.single();
    co_return row.value(QStringLiteral("association_id")).toString();
}

// Reads the tables for the time this takes and keeps only the row count; the rows themselves are
// dropped.
QCoro::Task<int> readTables(BackendClient *client, QString associationId) {
    int rows = 0;
    for (const QString &table : AssociationDataExportService::exportedTables()) {
        // The try stands inside the loop, so a table that cannot be read adds nothing and the next
        // one is still tried: 12 rows, a failure and 30 rows give 42.
        try {
            const auto query =
                client->from(table).select().eq(QStringLiteral("association_id"), associationId);
            const QJsonArray result = co_await query.rows();
            rows += int(result.size());
        } catch (const std::exception &) {
            // Tables of later features are not there yet.
        }
    }
    co_return rows;
}

} // namespace

// Returns 0 when the targets are met, 2 when they are missed, and 1 when the backend does not
// start or a step throws.
int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY), "export"))
        return 1;
    const QJsonObject info = backend.info();
    BackendConfig config;
    config.url = QUrl(info.value("url").toString());
    config.publishableKey = info.value("anon_key").toString();
    RetryHttpClient http;
    // Declared after the HTTP client it points to, and so destroyed before it.
    BackendClient client(config, std::make_shared<MemorySecretStore>(), &http);
    // Lives outside the try block, so that success and failure both reach backend.stop() and the
    // same return.
    int result = 0;
    try {
        const QString password = backend.password();
        // Has to come first, since the association lookup, the uploads and the export all act as
        // this user. waitFor rethrows what the coroutine throws, which takes a failed request to
        // the catch below.
        QCoro::waitFor(
            client.auth().signInWithPassword(QStringLiteral("admin@demo.kelmar.test"), password));
        const QString associationId = QCoro::waitFor(associationOf(&client));
        const QString userId = client.auth().currentUser()->id;
        for (int i = 0; i < kDocuments; ++i) {
            // Left uninitialized because the next call overwrites all of it: 1,048,576 / 4 =
            // 262,144 words of four bytes.
            QByteArray bytes(kDocumentBytes, Qt::Uninitialized);
            QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                                  kDocumentBytes / 4);
            // Each upload is finished before the next buffer is made, so the 100 files are not
            // held in memory together.
            QCoro::waitFor(upload(&client, associationId, userId, i, bytes));
        }
        QJsonArray members;
        for (int i = 0; i < kMembers; ++i)
            members.append(QJsonObject{{"first_name", QStringLiteral("Member%1").arg(i)},
                                       {"last_name", "Bench"},
                                       {"email", QStringLiteral("m%1@bench.example").arg(i)},
                                       {"phone", "+15550100"},
                                       {"role_slug", "member"},
                                       {"status", "active"},
                                       {"created_at", "2026-01-01T00:00:00"}});
        // Taken after the uploads and after the member rows are built, so that their memory is not
        // counted as growth caused by the export.
        const double peakBefore = peakMegabytes();

        QElapsedTimer timer;
        timer.start();
        const int tableRows = QCoro::waitFor(readTables(&client, associationId));
        // readTables keeps no rows, so the document rows are fetched on their own here; the
        // archive needs them for its text entries and for finding the files.
        const QJsonArray documents = QCoro::waitFor(documentRows(&client, associationId));
        // Every exported table gets an entry, in the order of exportedTables(): the made-up
        // members for users, the real rows for documents and an empty list for the others.
        ExportRecords records;
        for (const QString &table : AssociationDataExportService::exportedTables())
            records.append({table, table == "users"       ? members
                                   : table == "documents" ? documents
                                                          : QJsonArray{}});
        // One moment serves both the writer and the generation time in the text entries, so the
        // two cannot differ.
        const QDateTime now = QDateTime::currentDateTime();
        ExportArchiveWriter writer(now);
        // The steps are chained with &&, so a writer that does not open gets no entries, and after
        // the first failure the later steps are skipped.
        bool ok =
            writer.open() && AssociationDataExportService::writeTextEntries(
                                 writer, AssociationDataExportService::generationTimeText(now),
                                 QJsonObject{{"id", associationId}}, records);
        ok = ok && QCoro::waitFor(
                       AssociationDataExportService::addDocuments(&writer, documents, &client));
        // The archive is closed before it is moved, because a zip file's directory is written at
        // its end and the file is incomplete until then. The final path lies beside the backend's
        // data folder.
        ok = ok && writer.close() && writer.moveTo(backend.dataDir() + "/../export.zip");
        // Covers reading the tables, writing the entries, fetching the files and the move, but not
        // the uploads that prepared them.
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const double peakAfter = peakMegabytes();
        const qint64 size = QFileInfo(backend.dataDir() + "/../export.zip").size();

        std::printf("data export: %d member rows, %d documents of %d KiB (%d table rows read)\n",
                    kMembers, int(documents.size()), kDocumentBytes / 1024, tableRows);
        std::printf("archive written: %s, %.1f MB\n", ok ? "yes" : "NO", double(size) / 1e6);
        std::printf("wall time: %.2f s (target < 5 s)\n", seconds);
        std::printf("peak resident memory: %.1f MB before, %.1f MB after, growth %.1f MB "
                    "(target: largest file 1 MB + 50 MB)\n",
                    peakBefore, peakAfter, peakAfter - peakBefore);
        // The 51 is the largest file, 1 MB, plus the 50 MB allowance. An export that failed misses
        // the target however quick it was.
        const bool met = ok && seconds < 5.0 && peakAfter - peakBefore < 51.0;
        std::printf("targets: %s\n", met ? "met" : "NOT met");
        result = met ? 0 : 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "export bench failed: %s\n", e.what());
        result = 1;
    }
    // Reached after an exception as well, so the backend is stopped on both paths.
    backend.stop();
    return result;
}

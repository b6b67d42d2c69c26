// Documents over 5,000 active rows of the demo association (one title in ten says "Budget"):
// the all documents page opened without cache until its first 20 rows are drawn; a search for
// "budget" until its first screenful is drawn, after the 500 ms debounce; the other documents
// page's first slice (five whole-type fetches). Then a 50 MB file uploaded from disk and
// downloaded into the temporary folder, each measured as the growth of the process's peak
// resident memory. Targets: 150 ms, 150 ms, 500 ms (medians), 16 MB each.
//
//     build/bin/documents_bench [--runs N] [--backend PATH]
#include "bench_session.h"
#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/recording_file_opener.h"
#include "features/documents/pages/documents_pages.h"
#include "features/documents/pages/typed_document_pages.h"
#include "features/documents/services/document_service.h"
#include "load_average.h"
#include "support/demo/demo_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kelmar;
using namespace kelmar::core;
using namespace kelmar::documents;

namespace {

// Sets both the number of rows inserted and the number printed. With one title in ten matching,
// 5,000 rows give 500 search hits, far more than the 20 of a first screenful.
constexpr int kDocuments = 5000;
// Decimal megabytes, 50,000,000 bytes. The size of the downloaded file is compared with this exact
// number at the end.
constexpr qint64 kLargeFile = 50 * 1000 * 1000;
// Shared by the bulk rows, the storage path and the row of the large file, so that they all belong
// to the same association.
const char *kAssociation = "d0000000-0000-4000-8000-000000000001";

} // namespace

// Returns 0 when every target is met, 2 when one is missed and 1 when the backend or the test data
// cannot be set up.
int main(int argc, char **argv) {
    const kelmar::bench::LoadAverageReport loadAverage;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = kelmar::bench::runsArgument(argc, argv, 10);

    kelmar::support::DemoBackend backend;
    if (!backend.start(kelmar::support::backendBinary(argc, argv, KELMAR_BACKEND_BINARY),
                       "documents"))
        return 1;
    PGconn *admin = backend.superuserConnection();
    if (!admin)
        return 1;
    // Row g = 10 becomes "Budget 10" of type financial_report (1 + 10 % 7 = 4, as SQL arrays count
    // from 1), dated 10 seconds back. Each row has its own time, so newest first is a definite
    // order. QString::arg leaves "%%" alone, so the final replace turns it into the modulo sign
    // that SQL expects.
    const QByteArray grow =
        QStringLiteral(
            "insert into public.documents (association_id, uploaded_by, document_type, title, "
            "  file_name, file_size, file_url, file_extension, mime_type, created_at) "
            "select '%1', 'd0000000-0000-4000-8000-000000000101', "
            "  (array['meeting_minutes', 'membership_handbook', 'project', 'financial_report', "
            "         'bylaws', 'strategic_plan', 'other'])[1 + g %% 7], "
            "  case when g %% 10 = 0 then 'Budget ' else 'Note ' end || g, 'file' || g || '.pdf', "
            "  1000 + g, 'http://127.0.0.1/storage/v1/object/public/documents/documents/%1/' || g "
            "  || '-file.pdf', 'pdf', 'application/pdf', now() - make_interval(secs => g) "
            "from generate_series(1, %2) g; analyze public.documents;")
            .arg(QString::fromLatin1(kAssociation))
            .arg(kDocuments)
            .toUtf8()
            .replace("%%", "%");
    if (!kelmar::support::execSql(admin, grow.constData()))
        return 1;
    PQfinish(admin);

    kelmar::bench::DemoClient demo(backend);
    BackendClient &client = demo.client();
    // The session opened here also serves the upload, the insert and the download further down,
    // and the large file's row takes its uploader from it.
    demo.signIn(QStringLiteral("admin@demo.kelmar.test"));

    AppNavigator navigator;
    navigator.resize(1440, 900);
    navigator.show();
    navigator.setInitialRoute(new QWidget);
    std::vector<double> opens, searches, slices;
    // Runs one pass more than asked, since pass 0 is not recorded: with 10 runs there are 11
    // passes and 10 values in each list.
    for (int run = 0; run <= runs; ++run) {
        // Must come before the page is built; otherwise the page could fill itself from the
        // previous pass and no load would be measured.
        clearAllDocumentsPageCache();
        QElapsedTimer timer;
        timer.start();
        // Built after the timer starts, so construction is part of the figure. The pointer must
        // not be used once the page is popped.
        auto *page = new AllDocumentsPage;
        navigator.push(page);
        kelmar::bench::spinUntil([&] { return !page->isLoading() && page->rows().size() == 20; });
        // repaint() paints at once, which brings the drawing inside the measured time; update()
        // would only queue it.
        page->repaint();
        const double open = double(timer.nsecsElapsed()) / 1e6;

        page->_onSearchChanged(QStringLiteral("budget"));
        timer.restart();
        // The check on appliedSearch is what makes this wait work. During the debounce the page
        // still holds its 20 old rows and is not loading, so the other conditions could hold at
        // once. A result shorter than 20 rows is accepted when there are no more to fetch.
        kelmar::bench::spinUntil([&] {
            return !page->isLoading() && page->appliedSearch() == "budget" &&
                   (page->rows().size() >= 20 || !page->hasMore()) && !page->isLoadingMore();
        });
        page->repaint();
        // The clock started before the debounce, so its fixed delay is taken off: 590 ms measured
        // with a 500 ms debounce counts as 90 ms.
        const double search =
            double(timer.nsecsElapsed()) / 1e6 - double(PagedDocumentsPage::searchDebounce.count());
        navigator.pop();

        clearOtherDocumentsPageCache();
        timer.restart();
        auto *other = new OtherDocumentsPage;
        navigator.push(other);
        // Waits for the end of loading only, without a row count as on the first page.
        kelmar::bench::spinUntil([&] { return !other->isLoading(); });
        other->repaint();
        const double slice = double(timer.nsecsElapsed()) / 1e6;
        navigator.pop();
        // Carries out pending deleteLater calls now, because main runs no event loop of its own
        // that would do it. Pages waiting for deletion could otherwise pile up from pass to pass
        // and weigh on later timings.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (run > 0) { // the first run warms the connection and the server's caches
            opens.push_back(open);
            searches.push_back(search);
            slices.push_back(slice);
        }
    }
    const double open = kelmar::support::median(opens);
    const double search = kelmar::support::median(searches);
    const double slice = kelmar::support::median(slices);
    std::printf("all documents, %d rows, first 20 drawn without cache: median %.1f ms "
                "(target < 150 ms)\n",
                kDocuments, open);
    std::printf("search matching one title in ten, first screenful after the debounce: median "
                "%.1f ms (target < 150 ms)\n",
                search);
    std::printf("other documents, first slice of five whole-type fetches: median %.1f ms "
                "(target < 500 ms)\n",
                slice);

    // A 50 MB upload streamed from disk, then its download into the temporary folder.
    QTemporaryDir folder;
    // Has to be set before the download, so that the temporary folder resolves to this one.
    // QTemporaryDir removes it with its contents when main ends.
    qputenv("TMPDIR", folder.path().toUtf8());
    const QString local = folder.filePath("large.pdf");
    {
        QFile f(local);
        f.open(QIODevice::WriteOnly);
        // One block of 1 MiB is written again and again. Building all 50 MB in memory would raise
        // the peak before the measurement and hide what the upload itself needs.
        const QByteArray block(1 << 20, 'k');
        // The size is not a multiple of the block: 47 full blocks make 49,283,072 bytes, and the
        // last write is cut to the remaining 716,928.
        for (qint64 written = 0; written < kLargeFile; written += block.size())
            f.write(block.constData(), std::min<qint64>(block.size(), kLargeFile - written));
    }
    const QString path = QStringLiteral("documents/%1/1-large.pdf").arg(kAssociation);
    const StorageBucket bucket = client.storage().from(QStringLiteral("documents"));
    // Growth is the peak afterwards less this one, so 120 MB before and 131 MB after are reported
    // as 11 MB.
    double before = kelmar::bench::peakMegabytes();
    QCoro::waitFor(bucket.upload(path, local));
    const double uploadGrowth = kelmar::bench::peakMegabytes() - before;
    // The download is looked for in this folder under the same name. If the source stayed, the
    // size check at the end could pass on it without anything having been saved.
    QFile::remove(local);
    // The download is asked for by document id, so the file needs a row, and select with single
    // hands back the id of the one just inserted.
    const QJsonObject row =
        QCoro::waitFor(client.from(QStringLiteral("documents"))
                           .insert(QJsonObject{{"association_id", kAssociation},
                                               {"uploaded_by", client.auth().currentUser()->id},
                                               {"document_type", "other"},
                                               {"title", "Large"},
                                               {"file_name", "large.pdf"},
                                               {"file_size", double(kLargeFile)},
                                               {"file_url", bucket.getPublicUrl(path)},
                                               {"file_extension", "pdf"},
                                               {"mime_type", "application/pdf"},
                                               {"downloads_count", 0},
                                               {"is_active", true}})
                           .select(QStringLiteral("id"))
                           .single());
    // Put in place before the download, so that a file the service opens goes to this opener and
    // not to the desktop's. Ownership passes on with the move.
    auto opener = std::make_unique<platform::RecordingFileOpener>();
    platform::replaceFileOpener(std::move(opener));
    // A new starting point, so that the growth caused by the upload is not charged to the
    // download.
    before = kelmar::bench::peakMegabytes();
    DocumentService service(&client);
    QCoro::waitFor(service.downloadDocument(row.value("id").toString(), bucket.getPublicUrl(path),
                                            QStringLiteral("large.pdf")));
    const double downloadGrowth = kelmar::bench::peakMegabytes() - before;
    // QFileInfo gives 0 for a file that does not exist, so a download that saved nothing fails the
    // comparison with kLargeFile.
    const qint64 saved = QFileInfo(folder.filePath("large.pdf")).size();
    std::printf("50 MB upload: peak memory growth %.1f MB (target < 16 MB)\n", uploadGrowth);
    std::printf("50 MB download (%lld bytes saved): peak memory growth %.1f MB (target < 16 MB)\n",
                static_cast<long long>(saved), downloadGrowth);
    // Clears the global pointer while the client is still alive, so that nothing can reach it
    // through the instance during the teardown at the end of main.
    BackendClient::setInstance(nullptr);
    const bool met = open < 150 && search < 150 && slice < 500 && uploadGrowth < 16 &&
                     downloadGrowth < 16 && saved == kLargeFile;
    std::printf("targets: %s\n", met ? "met" : "NOT met");
    return met ? 0 : 2;
}

// The browsing pages on the local backend: the history's paging over every row with the
// uploader's own actions, deleting (row first, then only an object of the association's own
// folder), editing with a replaced file, the all documents page's search that reaches older
// matches, and its cached reopening.
#include "documents_fixture.h"

#include "features/documents/pages/documents_pages.h"
#include "features/documents/pages/edit_document_page.h"
#include "features/documents/pages/upload_history_page.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

using namespace kelmar;
using namespace kelmar::test;
using kelmar::documents::AllDocumentsPage;
using kelmar::documents::EditDocumentPage;
using kelmar::documents::UploadHistoryPage;

namespace {

// Drives the document pages as a signed-in user and checks the outcome in three places: the page's
// own rows, the database and the file storage. Each test seeds its association first, then signs
// in, opens a page in a DocumentsView and waits through loaded before it reads anything. The
// helpers rowWithId, objectsNamed and fileColumn look one document up in each of those places.
// Actions start either with a click on a named widget or with a direct call to the page's handler,
// and the cache test clears the list cache itself since it outlives the page.
QJsonObject rowWithId(const QJsonArray &rows, const QString &id) {
    for (const QJsonValue &v : rows)
        if (v.toObject().value("id").toString() == id)
            return v.toObject();
    return {};
}

// Asks the storage table itself, by full object path, so a file counts as gone only when its entry
// is gone.
int objectsNamed(const QString &path) {
    return adminSql("select count(*) from storage.objects where bucket_id = 'documents' "
                    "and name = $1",
                    {path.toUtf8()})
        .value()
        .toInt();
}

// A column name cannot be bound as a parameter, so it is joined into the statement; pass only
// fixed names from the code here. The id is bound.
QString fileColumn(const QString &id, const char *name) {
    return adminSql(QByteArray("select ") + name + " from public.documents where id = $1",
                    {id.toUtf8()})
        .value();
}

// True once neither the first page nor a further one is loading, false after 10 seconds. It
// returns at once if a load has not begun yet, so a caller that triggers one later must first wait
// for a sign of it.
template<class Page> bool loaded(Page *page) {
    return QTest::qWaitFor([&] { return !page->isLoading() && !page->isLoadingMore(); }, 10000);
}

} // namespace

TEST(DocumentHistory, PagesThroughEveryRowAndOffersTheUploadersActions) {
    const TestTenant t = createTenant();
    // Of the 45 rows, five (0, 9, 18, 27, 36) go to the secretary and five others (1, 10, 19, 28,
    // 37) are inactive. The history lists them all, but the edit and delete buttons appear on 45 -
    // 5 = 40.
    for (int i = 0; i < 45; ++i) {
        SeedDocument d;
        d.title = QStringLiteral("Doc %1").arg(i);
        // A higher number means an older row, so "Doc 0" must come first.
        d.ageSeconds = 60 * i;
        d.active = i % 9 != 1;
        if (i % 9 == 0)
            d.uploader = t.secretary.id;
        seedDocument(t, d);
    }
    ShellSession session;
    session.signIn(t.admin);
    auto *page = new UploadHistoryPage;
    DocumentsView view(page);
    ASSERT_TRUE(loaded(page));
    // Pages hold 20 rows: 20, then 40, then the last 5. The load after the third check runs with
    // nothing left to fetch, and the size is checked again below to show that it adds no rows.
    for (const int expected : {20, 40, 45}) {
        EXPECT_EQ(page->rows().size(), expected);
        EXPECT_EQ(page->hasMore(), expected < 45);
        await(page->_loadMoreDocuments());
    }
    EXPECT_EQ(page->rows().size(), 45);
    QTest::qWait(50); // rows added to a shown list are shown from the event loop
    EXPECT_EQ(page->rows().first().toObject().value("title").toString(), "Doc 0");
    EXPECT_EQ(view.allVisible(QStringLiteral("historyEdit")).size(), 40);
    EXPECT_EQ(view.allVisible(QStringLiteral("historyDelete")).size(), 40);

    // A search that matches nothing shows the empty texts.
    page->_onSearchChanged(QStringLiteral("no such title"));
    // The search is applied some time after the text changes. Without this wait, loaded could
    // return true on the old list before the new load starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->appliedSearch() == "no such title"; }, 3000));
    ASSERT_TRUE(loaded(page));
    EXPECT_EQ(view.text(QStringLiteral("documentsEmptyTitle")), "No documents uploaded yet");
}

TEST(DocumentHistory, DeletesTheRowThenOnlyTheAssociationsOwnFile) {
    DocumentSeams seams;
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString own = storeDocumentFile(a, a.admin, "own.pdf", "%PDF own");
    const QString foreign = storeDocumentFile(b, b.admin, "foreign.pdf", "%PDF foreign");
    SeedDocument d;
    d.path = own;
    d.title = QStringLiteral("Own");
    const QString ownId = seedDocument(a, d);
    // The second row belongs to association a, but its path names an object in b's folder.
    d.path = foreign;
    d.title = QStringLiteral("Points elsewhere");
    const QString foreignId = seedDocument(a, d);
    ShellSession session;
    session.signIn(a.admin);
    auto *page = new UploadHistoryPage;
    DocumentsView view(page);
    ASSERT_TRUE(loaded(page));

    // "Cancel" deletes nothing.
    page->_deleteDocument(rowWithId(page->rows(), ownId));
    ASSERT_TRUE(view.waitFor(QStringLiteral("deleteDocumentText")));
    EXPECT_EQ(view.text(QStringLiteral("deleteDocumentText")),
              "Are you sure you want to delete \"Own\"? This action cannot be undone.");
    view.click(QStringLiteral("deleteDocumentCancel"));
    // Leaves time for a deletion to arrive, so that the count of 2 means something.
    QTest::qWait(200);
    EXPECT_EQ(documentCount(a.associationId), 2);

    // Each round waits until the row has left the page and the reload is over, because the next
    // round looks its row up in the same list.
    for (const QString &id : {ownId, foreignId}) {
        page->_deleteDocument(rowWithId(page->rows(), id));
        ASSERT_TRUE(view.waitFor(QStringLiteral("deleteDocumentConfirm")));
        view.click(QStringLiteral("deleteDocumentConfirm"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return rowWithId(page->rows(), id).isEmpty(); }, 5000));
        ASSERT_TRUE(loaded(page));
    }
    EXPECT_TRUE(view.waitFor(QStringLiteral("documentsDeleted")));
    EXPECT_EQ(documentCount(a.associationId), 0);
    EXPECT_EQ(objectsNamed(own), 0);
    // The other association's file named by the row stays where it is.
    EXPECT_EQ(objectsNamed(foreign), 1);
}

// The order matters in both halves: the new file is stored first, then the row is updated, then
// the old file is removed. A failure at the first step thus leaves a row that still names an
// existing file.
TEST(DocumentEdit, ReplacesTheFileAndRemovesTheOldOneOnlyAfterTheUpdate) {
    DocumentSeams seams;
    const TestTenant t = createTenant();
    const QString old = storeDocumentFile(t, t.secretary, "old.pdf", "%PDF old");
    SeedDocument d;
    d.path = old;
    d.uploader = t.secretary.id;
    const QString id = seedDocument(t, d);
    ShellSession session;
    session.signIn(t.secretary);
    auto *history = new UploadHistoryPage;
    DocumentsView view(history);
    ASSERT_TRUE(loaded(history));
    QTemporaryDir files;

    // A replacement that storage refuses changes neither the row nor its file.
    const QString refused = files.filePath("run.exe");
    QFile refusedFile(refused);
    ASSERT_TRUE(refusedFile.open(QIODevice::WriteOnly));
    refusedFile.close();
    history->_showEditDialog(rowWithId(history->rows(), id));
    ASSERT_TRUE(view.waitFor(QStringLiteral("editTitle")));
    auto *edit = qobject_cast<EditDocumentPage *>(view.navigator->currentPage());
    ASSERT_NE(edit, nullptr);
    // The file dialog takes its answer from this queue, so the answer must be there before
    // _pickFile runs.
    seams.dialogs->openAnswers.enqueue({refused});
    await(edit->_pickFile());
    // The outer spaces are to be trimmed when the title is saved. The text stays in the field
    // after the refused save, and the second attempt stores it.
    view.visible<QLineEdit>(QStringLiteral("editTitle"))->setText(QStringLiteral("  New title "));
    await(edit->_saveChanges());
    ASSERT_TRUE(view.waitFor(QStringLiteral("editDocumentError")));
    EXPECT_TRUE(view.text(QStringLiteral("editDocumentError")).startsWith("Failed to update: "));
    // The typed title must not be saved on its own: the row keeps the seeded "Minutes" while the
    // upload fails.
    EXPECT_EQ(fileColumn(id, "title"), "Minutes");
    EXPECT_EQ(objectsNamed(old), 1);

    // A real replacement: stored under its cleaned name, the row names it, the old file goes.
    const QString name = QStringLiteral("Budget (Q1) 2025.PDF");
    QFile replacement(files.filePath(name));
    ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
    replacement.write("%PDF new");
    replacement.close();
    seams.dialogs->openAnswers.enqueue({files.filePath(name)});
    await(edit->_pickFile());
    await(edit->_saveChanges());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fileColumn(id, "file_name") == name; }, 5000));
    EXPECT_EQ(fileColumn(id, "title"), "New title");
    EXPECT_EQ(fileColumn(id, "file_extension"), "pdf");
    EXPECT_EQ(fileColumn(id, "mime_type"), "application/pdf");
    EXPECT_TRUE(fileColumn(id, "file_url").endsWith("-Budget%20Q1%202025.PDF"));
    EXPECT_EQ(objectsNamed(old), 0);
    // Exactly one object is left: the new file, with no trace of the refused one.
    EXPECT_EQ(objectCount(t.associationId), 1);
    // The page closed itself over the reloaded history.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.navigator->currentPage() == history; }, 3000));
    ASSERT_TRUE(loaded(history));
    EXPECT_EQ(rowWithId(history->rows(), id).value("title").toString(), "New title");
}

TEST(AllDocuments, ASearchFindsOlderMatchesAndInactiveRowsNeverShow) {
    const TestTenant t = createTenant();
    // The 25 notes are newer than the budgets, so the first page of 20 holds none of these. Of
    // budgets 25 to 29 the last is inactive, which leaves four to find.
    for (int i = 0; i < 30; ++i) {
        SeedDocument d;
        d.title = i < 25 ? QStringLiteral("Note %1").arg(i) : QStringLiteral("Budget %1").arg(i);
        d.ageSeconds = 60 * i;
        d.active = i != 29;
        seedDocument(t, d);
    }
    ShellSession session;
    session.signIn(t.member);
    auto *page = new AllDocumentsPage;
    DocumentsView view(page);
    ASSERT_TRUE(loaded(page));
    EXPECT_EQ(page->rows().size(), 20);

    // Upper case on both sides; the matches are past the first page.
    page->_onSearchChanged(QStringLiteral("BUDGET"));
    // Four rows can come only from a search over the whole table; filtering the 20 loaded rows
    // would give none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->rows().size() == 4; }, 10000));
    for (const QJsonValue &v : page->rows())
        EXPECT_TRUE(v.toObject().value("title").toString().startsWith("Budget"));
    EXPECT_FALSE(page->hasMore());
}

TEST(AllDocuments, AReopeningShowsTheCacheAtOnceThenRefreshesQuietly) {
    const TestTenant t = createTenant();
    for (int i = 0; i < 3; ++i) {
        SeedDocument d;
        d.title = QStringLiteral("Doc %1").arg(i);
        // At least ten minutes old, so the document added later sorts ahead of them.
        d.ageSeconds = 600 + i;
        seedDocument(t, d);
    }
    // Starts without rows that an earlier test may have left in the cache.
    documents::clearAllDocumentsPageCache();
    ShellSession session;
    session.signIn(t.member);
    {
        auto *page = new AllDocumentsPage;
        DocumentsView view(page);
        ASSERT_TRUE(loaded(page));
        EXPECT_EQ(page->rows().size(), 3);
    }
    SeedDocument newer;
    newer.title = QStringLiteral("Newest");
    // Added while no page is open, so the cache cannot know of it.
    seedDocument(t, newer);
    auto *page = new AllDocumentsPage;
    // Checked before the event loop runs: the constructor has filled the page from the cache,
    // still without the new document.
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->rows().size(), 3);
    DocumentsView view(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->rows().size() == 4; }, 5000));
    EXPECT_EQ(page->rows().first().toObject().value("title").toString(), "Newest");

    // After the cache is emptied the next opening waits for its first page again.
    documents::clearAllDocumentsPageCache();
    auto *fresh = new AllDocumentsPage;
    EXPECT_TRUE(fresh->isLoading());
    // Never shown in a view, so the test deletes it itself.
    delete fresh;
}

namespace {

// Presses the first row's download and confirms it in the dialog, which names `uploader`.
void confirmFirstDownload(const DocumentsView &view, const QString &uploader = {}) {
    view.click(QStringLiteral("documentRowDownload"));
    // A failed ASSERT leaves just this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    ASSERT_TRUE(view.waitFor(QStringLiteral("downloadConfirmDownload")));
    // Without an expected name the uploader line is not checked.
    if (!uploader.isEmpty()) {
        EXPECT_EQ(view.text(QStringLiteral("downloadConfirmUploader")), uploader);
    }
    view.click(QStringLiteral("downloadConfirmDownload"));
}

} // namespace

TEST(AllDocuments, AFetchedFileThatNothingOpensSaysSoAndWhereItIsSaved) {
    DocumentSeams seams;
    // The download itself works; it is the opening of the saved file that fails.
    seams.opener->succeeds = false;
    const TestTenant t = createTenant();
    SeedDocument withFile;
    withFile.path = storeDocumentFile(t, t.admin, "minutes.pdf", "%PDF");
    const QString id = seedDocument(t, withFile);
    ShellSession session;
    session.signIn(t.member);
    auto *page = new AllDocumentsPage;
    DocumentsView view(page);
    ASSERT_TRUE(loaded(page));
    ASSERT_NO_FATAL_FAILURE(confirmFirstDownload(view));
    ASSERT_TRUE(view.waitFor(QStringLiteral("documentsNotOpened")));
    const QString saved = QDir(seams.temp.path()).filePath("minutes.pdf");
    EXPECT_EQ(view.text(QStringLiteral("documentsNotOpened")),
              "Could not open file: no application opens minutes.pdf (saved as " +
                  QDir::toNativeSeparators(saved) + ")");
    // The fetch succeeded, so the message for a failed download must not appear beside the other
    // one.
    EXPECT_EQ(view.visible(QStringLiteral("documentsDownloadFailed")), nullptr);
    EXPECT_TRUE(QFile::exists(saved));
    // The download counts although nothing could open the file.
    EXPECT_EQ(fileColumn(id, "downloads_count"), "1");
}

TEST(AllDocuments, AMissingFileIsCountedAndSaysSoInRed) {
    DocumentSeams seams;
    const TestTenant t = createTenant();
    // Seeds a row without storing an object for it, so the download is answered with 404.
    const QString id = seedDocument(t, {});
    ShellSession session;
    session.signIn(t.member);
    auto *page = new AllDocumentsPage;
    DocumentsView view(page);
    ASSERT_TRUE(loaded(page));
    ASSERT_NO_FATAL_FAILURE(confirmFirstDownload(view, "Test assoc_admin"));
    ASSERT_TRUE(view.waitFor(QStringLiteral("documentsDownloadFailed")));
    EXPECT_EQ(view.text(QStringLiteral("documentsDownloadFailed")),
              "Failed to download: Exception: Failed to download file: 404");
    // The count goes up even though the fetch failed, so it stands for requested downloads and not
    // for files received.
    EXPECT_EQ(fileColumn(id, "downloads_count"), "1");
    // The error answer must not be left behind as a file in the download folder.
    EXPECT_TRUE(QDir(seams.temp.path()).entryList(QDir::Files).isEmpty());
    // The page keeps the count it loaded until its next load.
    EXPECT_EQ(page->rows().at(0).toObject().value("downloads_count").toInt(), 0);
}

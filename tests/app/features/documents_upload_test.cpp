// The upload page on the local backend: its checks in order, the 50 MiB boundary on sparse
// files, the stored object and the inserted row, the form after an upload, the recent uploads,
// and refusals (no association, a storage refusal) that insert nothing.
#include "documents_fixture.h"

#include "core/widgets/elided_label.h"
#include "features/documents/pages/documents_pages.h"
#include "features/documents/pages/upload_history_page.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace kelmar;
using namespace kelmar::test;
using kelmar::documents::UploadDocumentPage;

namespace {

// A file of `size` bytes that takes no room on disk.
QString sparseFile(const QTemporaryDir &dir, const QString &name, qint64 size) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_TRUE(f.resize(size));
    return path;
}

QString smallFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// The dialog's title and message, then closes it.
std::pair<QString, QString> takeDialog(const DocumentsView &view) {
    EXPECT_TRUE(view.waitFor(QStringLiteral("uploadDialogTitle")));
    const std::pair<QString, QString> shown{view.text(QStringLiteral("uploadDialogTitle")),
                                            view.text(QStringLiteral("uploadDialogMessage"))};
    view.click(QStringLiteral("uploadDialogButton"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !view.visible(QStringLiteral("uploadDialogTitle")); }, 2000));
    return shown;
}

void choose(DocumentSeams &seams, UploadDocumentPage *page, const QString &path) {
    seams.dialogs->openAnswers.enqueue({path});
    await(page->_pickFile());
}

} // namespace

TEST(DocumentUpload, ChecksStoresAndInsertsWhatTheFormHolds) {
    DocumentSeams seams;
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.secretary);
    auto *page = new UploadDocumentPage;
    DocumentsView view(page);
    // Until the association's uploads are read the history is loading, never "No documents".
    EXPECT_TRUE(view.visible(QStringLiteral("uploadHistoryLoading")));
    EXPECT_FALSE(view.visible(QStringLiteral("uploadHistoryEmpty")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->associationId().has_value(); }, 5000));
    EXPECT_TRUE(view.waitFor(QStringLiteral("uploadHistoryEmpty")));
    auto *title = view.visible<QLineEdit>(QStringLiteral("uploadTitle"));
    auto *submit = view.visible<QPushButton>(QStringLiteral("uploadSubmit"));
    ASSERT_TRUE(title && submit);

    // The checks, in their order.
    await(page->_uploadDocument());
    EXPECT_EQ(takeDialog(view), std::make_pair(QStringLiteral("Missing Title"),
                                               QStringLiteral("Please enter a document title")));
    title->setText(QStringLiteral("   "));
    await(page->_uploadDocument());
    EXPECT_EQ(takeDialog(view).first, "Missing Title");
    title->setText(QStringLiteral("  Annual plan  "));
    EXPECT_FALSE(submit->isEnabled());
    await(page->_uploadDocument());
    EXPECT_EQ(takeDialog(view), std::make_pair(QStringLiteral("No File"),
                                               QStringLiteral("Please select a file to upload")));

    // The size limit counts the file's length, 50 MiB inclusive; a refusal keeps the choice.
    QTemporaryDir files;
    choose(seams, page, sparseFile(files, "limit.pdf", 52428800));
    EXPECT_EQ(page->chosenFileSize(), 52428800);
    EXPECT_TRUE(submit->isEnabled());
    choose(seams, page, sparseFile(files, "over.pdf", 52428801));
    EXPECT_EQ(takeDialog(view), std::make_pair(QStringLiteral("File too large"),
                                               QStringLiteral("Maximum file size is 50MB")));
    EXPECT_EQ(page->chosenFileName(), "limit.pdf");

    // Type, then the real file.
    view.click(QStringLiteral("uploadTypeTile"));
    ASSERT_TRUE(view.waitFor(QStringLiteral("documentTypeOption_bylaws")));
    view.click(QStringLiteral("documentTypeOption_bylaws"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->selectedType().value == "bylaws"; }, 2000));
    const QString name = QString::fromUtf8("Résumé (final)#2.pdf");
    choose(seams, page, smallFile(files, name, "%PDF-1.4 plan"));
    view.visible<QPlainTextEdit>(QStringLiteral("uploadDescription"))->setPlainText("  ");
    await(page->_uploadDocument());
    EXPECT_EQ(takeDialog(view),
              std::make_pair(QStringLiteral("Upload Complete!"),
                             name + QStringLiteral(" has been uploaded successfully")));

    const SqlResult row = adminSql(
        "select association_id, uploaded_by, document_type, title, description is null, "
        "  file_name, file_size, file_url, file_extension, mime_type, downloads_count, is_active "
        "from public.documents where association_id = $1",
        {t.associationId.toUtf8()});
    ASSERT_EQ(row.rows.size(), 1);
    const QStringList r = row.rows.first();
    EXPECT_EQ(r.mid(0, 7), (QStringList{t.associationId, t.secretary.id, "bylaws", "Annual plan",
                                        "t", name, "13"}));
    const QString prefix =
        backend().url + "/storage/v1/object/public/documents/documents/" + t.associationId + "/";
    EXPECT_TRUE(r.at(7).startsWith(prefix)) << r.at(7).toStdString();
    EXPECT_TRUE(r.at(7).endsWith("-Rsum%20final2.pdf")) << r.at(7).toStdString();
    EXPECT_EQ(r.mid(8), (QStringList{"pdf", "application/pdf", "0", "t"}));
    const QString stamp = r.at(7).mid(prefix.size()).section('-', 0, 0);
    EXPECT_EQ(
        adminSql("select count(*) from storage.objects where bucket_id = 'documents' "
                 "and name = $1",
                 {("documents/" + t.associationId + "/" + stamp + "-Rsum final2.pdf").toUtf8()})
            .value(),
        "1");

    // The form is empty again but keeps the type; the new row heads the recent uploads.
    EXPECT_TRUE(title->text().isEmpty());
    EXPECT_TRUE(page->chosenFileName().isEmpty());
    EXPECT_EQ(page->selectedType().value, "bylaws");
    ASSERT_EQ(page->uploadHistory().size(), 1);
    EXPECT_EQ(page->uploadHistory().at(0).toObject().value("title").toString(), "Annual plan");

    // A second upload of the same name is a second row and a second object.
    title->setText(QStringLiteral("Annual plan again"));
    choose(seams, page, files.filePath(name));
    await(page->_uploadDocument());
    EXPECT_EQ(takeDialog(view).first, "Upload Complete!");
    EXPECT_EQ(documentCount(t.associationId), 2);
    EXPECT_EQ(objectCount(t.associationId), 2);
}

TEST(DocumentUpload, RefusalsInsertNothingAndKeepTheForm) {
    DocumentSeams seams;
    QTemporaryDir files;
    const QString file = smallFile(files, "notes.txt", "notes");
    {
        // Without a session nothing is known: the upload is refused before anything is sent.
        ShellSession anonymous;
        auto *page = new UploadDocumentPage;
        DocumentsView view(page);
        view.visible<QLineEdit>(QStringLiteral("uploadTitle"))->setText("Notes");
        choose(seams, page, file);
        await(page->_uploadDocument());
        EXPECT_EQ(takeDialog(view), std::make_pair(QStringLiteral("Error"),
                                                   QStringLiteral("Unable to upload. Please try "
                                                                  "again.")));
        EXPECT_TRUE(view.waitFor(QStringLiteral("uploadHistoryEmpty")));
    }
    // A plain member reaches the page by no road, but storage refuses the file anyway.
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.member);
    auto *page = new UploadDocumentPage;
    DocumentsView view(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->associationId().has_value(); }, 5000));
    view.visible<QLineEdit>(QStringLiteral("uploadTitle"))->setText("Notes");
    choose(seams, page, file);
    await(page->_uploadDocument());
    const auto [title, message] = takeDialog(view);
    EXPECT_EQ(title, "Upload Failed");
    EXPECT_TRUE(message.contains("StorageException")) << message.toStdString();
    EXPECT_EQ(documentCount(t.associationId), 0);
    EXPECT_EQ(objectCount(t.associationId), 0);
    EXPECT_EQ(view.visible<QLineEdit>(QStringLiteral("uploadTitle"))->text(), "Notes");
    EXPECT_EQ(page->chosenFileName(), "notes.txt");
}

TEST(DocumentUpload, RecentUploadsShowSixOfTheNewestAndLeadToTheHistory) {
    DocumentSeams seams;
    const TestTenant t = createTenant();
    for (int i = 0; i < 25; ++i) {
        SeedDocument d;
        d.title = QStringLiteral("Doc %1").arg(i);
        d.ageSeconds = 100 * i;
        d.active = i != 0; // the newest is inactive and still listed
        d.type = i == 1 ? QStringLiteral("minutes") : QStringLiteral("meeting_minutes");
        seedDocument(t, d);
    }
    ShellSession session;
    session.signIn(t.admin);
    auto *page = new UploadDocumentPage;
    DocumentsView view(page, 800);
    ASSERT_TRUE(view.waitFor(QStringLiteral("manageAllDocuments")));
    EXPECT_EQ(page->uploadHistory().size(), 20);
    const QList<QWidget *> rows = view.allVisible(QStringLiteral("uploadHistoryRow"));
    ASSERT_EQ(rows.size(), 6);
    const auto titleOf = [](QWidget *row) {
        return row->findChild<QLabel *>(QStringLiteral("documentRowTitle"))->text();
    };
    EXPECT_EQ(titleOf(rows.at(0)), "Doc 0");
    // A type outside the catalogue shows as "Other Documents".
    EXPECT_EQ(rows.at(1)->findChild<QLabel *>(QStringLiteral("documentRowPill"))->text(),
              "Other Documents");
    view.click(QStringLiteral("manageAllDocuments"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<documents::UploadHistoryPage *>(view.navigator->currentPage()); },
        2000));
}

// The file box holds its icon and every line of text at each width, and the submit button
// stands below it, before and after a file with a long name is chosen; a name too wide for the
// box ends in "…" with the whole name in its tooltip, never cut mid-word.
TEST(DocumentUpload, TheFileBoxHoldsItsLinesAtEveryWidth) {
    DocumentSeams seams;
    auto *page = new UploadDocumentPage;
    DocumentsView view(page);
    const QString longName =
        QStringLiteral("Annual_general_meeting_minutes_and_the_treasurer_report_2026.pdf");
    const auto check = [&](int width, const char *state) {
        view.navigator->resize(width, 900);
        // The page lays the box's lines out afresh on a resize; the old ones go on the next turn.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        auto *box = view.visible<QPushButton>(QStringLiteral("uploadFileArea"));
        auto *submit = view.visible<QPushButton>(QStringLiteral("uploadSubmit"));
        ASSERT_TRUE(box && submit) << width;
        const QRect inside = box->rect();
        const QList<QLabel *> lines = box->findChildren<QLabel *>();
        ASSERT_GE(lines.size(), 3) << width;
        for (QLabel *l : lines) {
            if (!l->isVisible())
                continue;
            const QString what =
                QStringLiteral("%1 px, %2: \"%3\"").arg(width).arg(state, l->text());
            EXPECT_TRUE(inside.contains(l->geometry())) << what.toStdString();
            const int needed =
                l->wordWrap() ? l->heightForWidth(l->width()) : l->sizeHint().height();
            EXPECT_GE(l->height(), needed) << what.toStdString();
            if (auto *cut = qobject_cast<ElidedLabel *>(l)) {
                const QString shown = cut->displayedText();
                EXPECT_TRUE(shown == l->text() || shown.endsWith(QChar(0x2026)))
                    << what.toStdString();
                EXPECT_LE(l->fontMetrics().horizontalAdvance(shown), l->contentsRect().width())
                    << what.toStdString();
            } else if (!l->wordWrap()) {
                EXPECT_LE(l->sizeHint().width(), l->width()) << what.toStdString();
            }
        }
        EXPECT_GE(submit->mapTo(page, QPoint(0, 0)).y(),
                  box->mapTo(page, QPoint(0, box->height())).y())
            << width << " px, " << state;
        EXPECT_LE(box->width(), width) << width;
    };
    const int widths[] = {1440, 899, 760, 420};
    for (int w : widths)
        check(w, "no file");
    const QString path = smallFile(seams.temp, longName, "minutes");
    choose(seams, page, path);
    ASSERT_EQ(page->chosenFileName(), longName);
    for (int w : widths)
        check(w, "a file chosen");
    // At the narrowest width the name is cut.
    auto *name = view.visible<ElidedLabel>(QStringLiteral("uploadFileName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), longName);
    EXPECT_NE(name->displayedText(), longName);
}

// The create-project page on the local backend: its checks in order, the pictures' limits, the
// stored objects and the inserted row (budgets and completions as typed), the activity entry,
// the form after a save, a budget JSON cannot hold, and the two layouts.
#include "documents_fixture.h"

#include "features/projects/pages/projects_pages.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>

using namespace kelmar;
using namespace kelmar::test;
using kelmar::documents::UploadProjectPage;

namespace {

// Gives a file of exactly size bytes and returns its path. The content is filler, not a real
// picture, so "cover.png" made with size 10 holds ten letters p, and a test using it cannot rely
// on decoding. A name used again in the same directory is truncated and rewritten, which lets a
// loop ask for "c.png" each time.
QString file(const QTemporaryDir &dir, const QString &name, qint64 size) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    if (size <= 64)
        f.write(QByteArray(size, 'p'));
    else
        EXPECT_TRUE(f.resize(size)); // takes no room on disk
    return path;
}

// The titles and messages of the dialogs on screen, closing each.
QList<std::pair<QString, QString>> takeDialogs(const DocumentsView &view) {
    QList<std::pair<QString, QString>> shown;
    // Fails the test when no dialog turns up at all; the loop below would just return an empty
    // list.
    EXPECT_TRUE(view.waitFor(QStringLiteral("projectDialogTitle")));
    // Ends once no OK button has been on screen for 300 ms, so each call waits at least that long
    // after the last dialog.
    while (QTest::qWaitFor([&] { return view.visible(QStringLiteral("projectDialogOk")); }, 300)) {
        QList<QLabel *> titles = view.allVisible<QLabel>(QStringLiteral("projectDialogTitle"));
        QList<QLabel *> messages = view.allVisible<QLabel>(QStringLiteral("projectDialogMessage"));
        // The last match is taken as the topmost dialog, so they are read newest first and
        // prepending restores the order they were opened in. For refusals of huge1, huge2 and
        // huge3 the reads go 3, 2, 1 and index 0 ends up as huge1.
        shown.prepend({titles.last()->text(), messages.last()->text()}); // the newest on top
        view.allVisible<QPushButton>(QStringLiteral("projectDialogOk")).last()->click();
        // Gives the closed dialog time to go before the next look, so that it is not read twice.
        QTest::qWait(50);
    }
    return shown;
}

int projectCount(const QString &associationId) {
    return adminSql("select count(*) from public.projects where association_id = $1",
                    {associationId.toUtf8()})
        .value()
        .toInt();
}

// The pattern takes in everything below the association's folder, covers and gallery pictures
// alike.
int pictureCount(const QString &associationId) {
    return adminSql("select count(*) from storage.objects where bucket_id = 'projects' "
                    "and name like 'projects/' || $1 || '/%'",
                    {associationId.toUtf8()})
        .value()
        .toInt();
}

// Returns the row with its column names as keys, or an empty object when the answer is no JSON
// object. With equal created_at values the choice between rows is open, so saves in quick
// succession need a pause between them.
QJsonObject newestProject(const QString &associationId) {
    return QJsonDocument::fromJson(
               adminSql("select to_jsonb(p) from public.projects p where association_id = $1 "
                        "order by created_at desc limit 1",
                        {associationId.toUtf8()})
                   .value()
                   .toUtf8())
        .object();
}

// Ties the page, its view and the seams together for one test. It owns none of them and must not
// outlive them. Fields are found by object name among the visible widgets, so a field has to be on
// screen when it is set.
struct Form {
    UploadProjectPage *page;
    DocumentsView &view;
    DocumentSeams &seams;
    void set(const char *name, const QString &text) {
        view.visible<QLineEdit>(QLatin1String(name))->setText(text);
    }
    void cover(const QString &path) {
        // The answer is queued before the picker is called, and the pick is awaited, so after
        // cover() the page has either taken the file or refused it.
        seams.dialogs->openAnswers.enqueue({path});
        await(page->_pickCoverImage());
    }
};

} // namespace

// All steps run on one page and build on each other: the cover picked first is the one a later
// refusal must leave in place, and the files picked on the way are those counted in the bucket at
// the end.
TEST(ProjectCreate, ChecksInOrderThenStoresPicturesRowAndActivity) {
    DocumentSeams seams;
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.secretary);
    auto *page = new UploadProjectPage;
    DocumentsView view(page);
    Form form{page, view, seams};
    QTemporaryDir files;

    // Before the user's row has loaded, a complete form still cannot be saved.
    form.set("projectName", "Garden");
    form.cover(file(files, "cover.png", 10));
    // The refusal below depends on this: with the association already known, the complete form
    // would be saved instead.
    ASSERT_FALSE(page->associationId().has_value());
    await(page->_uploadProject());
    // value(0) yields an empty pair when the list is empty, so a dialog that never came shows as a
    // mismatch and not as an access out of range.
    EXPECT_EQ(takeDialogs(view).value(0),
              std::make_pair(QStringLiteral("Error"),
                             QStringLiteral("Unable to upload. Please try again.")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->associationId().has_value(); }, 5000));
    EXPECT_EQ(view.text(QStringLiteral("projectBudgetLabel")), "Budget ($)");

    // Blanks enable the button but stop at the name check, which comes before the cover's.
    auto *create = view.visible<QPushButton>(QStringLiteral("projectCreate"));
    form.set("projectName", "   ");
    EXPECT_TRUE(create->isEnabled());
    await(page->_uploadProject());
    EXPECT_EQ(takeDialogs(view).value(0).first, "Missing Title");
    form.set("projectName", "");
    EXPECT_FALSE(create->isEnabled());

    // The 5 MiB limit, inclusive; a refusal keeps the earlier cover.
    form.cover(file(files, "big.jpg", 5242881));
    EXPECT_EQ(takeDialogs(view).value(0),
              std::make_pair(QStringLiteral("File too large"),
                             QStringLiteral("Cover image must be less than 5MB")));
    EXPECT_EQ(page->coverName(), "cover.png");
    // The capitals in the extension matter later: the stored path has to end in ".jpeg".
    form.cover(file(files, "Front.JPEG", 5242880));
    EXPECT_EQ(page->coverName(), "Front.JPEG");

    // Five gallery files, three too large: two added, one dialog each.
    seams.dialogs->openAnswers.enqueue(
        {file(files, "a.png", 20), file(files, "huge1.png", 6000000), file(files, "b.webp", 30),
         file(files, "huge2.png", 5242881), file(files, "huge3.tif", 9000000)});
    // One answer of the picker carries all five files. a.png (20 bytes) and b.webp (30 bytes)
    // pass, and a refusal in between does not stop the files after it.
    await(page->_pickGalleryImages());
    const auto refused = takeDialogs(view);
    ASSERT_EQ(refused.size(), 3);
    EXPECT_EQ(refused.at(0).second, "huge1.png exceeds 5MB limit");
    EXPECT_EQ(page->galleryNames(), (QStringList{"a.png", "b.webp"}));
    // Tiles show no picture; the close button removes one.
    EXPECT_EQ(view.allVisible(QStringLiteral("projectGalleryTile")).size(), 2);

    // The padding around name and location must be gone in the stored row, while the 150 for
    // completion must arrive without being cut to 100.
    form.set("projectName", "  Community Garden  ");
    form.set("projectLocation", " North park ");
    form.set("projectBudget", "2500.75");
    form.set("projectCompletion", "150");
    await(page->_uploadProject());
    // The dialog is left open here, not taken with takeDialogs, because its "Add Another" button
    // is needed at the end.
    ASSERT_TRUE(view.waitFor(QStringLiteral("projectSuccessDialog")));
    EXPECT_EQ(view.text(QStringLiteral("projectDialogMessage")),
              "Community Garden has been added successfully");

    const QJsonObject row = newestProject(t.associationId);
    EXPECT_EQ(row.value("project_name").toString(), "Community Garden");
    EXPECT_EQ(row.value("uploaded_by").toString(), t.secretary.id);
    EXPECT_EQ(row.value("location").toString(), "North park");
    // Fields left blank are stored as null, not as empty text.
    EXPECT_TRUE(row.value("description").isNull());
    EXPECT_TRUE(row.value("start_date").isNull());
    // Neither status nor type was touched, so these are the values of a form left alone; the type
    // does not come from the project's name.
    EXPECT_EQ(row.value("status").toString(), "ongoing");
    EXPECT_EQ(row.value("project_type").toString(), "community_garden");
    EXPECT_DOUBLE_EQ(row.value("budget").toDouble(), 2500.75);
    EXPECT_EQ(row.value("completion_percentage").toInt(), 150);
    // The path is relative to the bucket, which is itself called projects, so the public address
    // contains "projects/projects/" followed by the association's id.
    const QString cover = row.value("cover_image_path").toString();
    EXPECT_TRUE(cover.startsWith("projects/" + t.associationId + "/cover/")) << cover.toStdString();
    EXPECT_TRUE(cover.endsWith(".jpeg"));
    EXPECT_TRUE(
        row.value("cover_image_url").toString().endsWith("/object/public/projects/" + cover));
    const QJsonArray images = row.value("images").toArray();
    ASSERT_EQ(images.size(), 2);
    // The number before the extension is the picture's place in the gallery: the first path
    // contains "-0.", the second "-1.". It ties the stored order to the picked order.
    for (int i = 0; i < 2; ++i) {
        const QString path = images.at(i)["path"].toString();
        EXPECT_TRUE(path.contains(QStringLiteral("/gallery/")));
        EXPECT_TRUE(path.contains(QStringLiteral("-%1.").arg(i))) << path.toStdString();
    }
    EXPECT_EQ(images.at(1)["name"].toString(), "b.webp");
    // One cover and two gallery pictures. The replaced cover.png and the refused files have left
    // nothing in the bucket.
    EXPECT_EQ(pictureCount(t.associationId), 3);
    // The picture went up as picked: its bytes unchanged.
    EXPECT_EQ(adminSql("select coalesce(metadata->>'size', '') from storage.objects where "
                       "bucket_id = 'projects' and name = $1",
                       {images.at(0)["path"].toString().toUtf8()})
                  .value(),
              "20");
    // Joining with || gives null as soon as one part is null, so the check also needs entity_id
    // and severity to be set, although only the description is compared.
    EXPECT_EQ(adminSql("select description || '|' || entity_id || '|' || severity from "
                       "public.activity_logs where association_id = $1 and entity_type = 'project'",
                       {t.associationId.toUtf8()})
                  .value()
                  .section('|', 0, 0)
                  .endsWith(" created a new project: Community Garden"),
              true);

    // "Add Another": the form is empty but for type and status.
    view.click(QStringLiteral("projectDialogAddAnother"));
    EXPECT_TRUE(view.visible<QLineEdit>(QStringLiteral("projectName"))->text().isEmpty());
    EXPECT_TRUE(page->coverName().isEmpty());
    EXPECT_TRUE(page->galleryNames().isEmpty());
    EXPECT_EQ(page->selectedStatus().value, "ongoing");
    EXPECT_TRUE(view.waitFor(QStringLiteral("projectGalleryEmpty"), 2000));
}

// One page saves four projects in a row, going back to the empty form through "Add Another" each
// time, and then has two budgets refused.
TEST(ProjectCreate, BudgetAndCompletionAreStoredAsTyped) {
    DocumentSeams seams;
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.admin);
    auto *page = new UploadProjectPage;
    DocumentsView view(page);
    Form form{page, view, seams};
    QTemporaryDir files;
    // Without the association's id every save would end in the "Unable to upload" dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->associationId().has_value(); }, 5000));
    struct Case {
        const char *budget;
        const char *completion;
        QJsonValue storedBudget;
        int storedCompletion;
    };
    // Text that is not a number as a whole is dropped, not repaired: "1,000" fails on its comma
    // and gives null, and "50.5" is no whole number and gives 0. Negative numbers pass unchanged,
    // and spaces around a number do not matter.
    const Case cases[] = {
        {"1,000", "50.5", QJsonValue::Null, 0},
        {"", "", QJsonValue::Null, 0},
        {"-50", "-5", -50.0, -5},
        {" 2500.75 ", "40", 2500.75, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.budget);
        form.set("projectName", "Workshop");
        // Picked anew in each round, since "Add Another" empties the cover too.
        form.cover(file(files, "c.png", 10));
        form.set("projectBudget", c.budget);
        form.set("projectCompletion", c.completion);
        await(page->_uploadProject());
        ASSERT_TRUE(view.waitFor(QStringLiteral("projectDialogAddAnother")));
        view.click(QStringLiteral("projectDialogAddAnother"));
        const QJsonObject row = newestProject(t.associationId);
        // A missing key would read as Undefined, which does not equal Null, so the column has to
        // be there and hold null.
        EXPECT_EQ(row.value("budget"), c.storedBudget);
        EXPECT_EQ(row.value("completion_percentage").toInt(), c.storedCompletion);
        // A project without gallery pictures stores an empty array, not null.
        EXPECT_EQ(row.value("images"), QJsonArray());
        QTest::qWait(5); // distinct created_at
    }
    // A budget JSON cannot hold ends the save before any picture goes up.
    const int pictures = pictureCount(t.associationId);
    for (const char *budget : {"NaN", "Infinity"}) {
        form.set("projectName", "Workshop");
        form.cover(file(files, "c.png", 10));
        form.set("projectBudget", budget);
        await(page->_uploadProject());
        // After the error the page is ready for another try, with the typed budget still in its
        // field.
        EXPECT_EQ(takeDialogs(view).value(0).first, "Upload Failed");
        EXPECT_FALSE(page->isSaving());
        EXPECT_EQ(view.visible<QLineEdit>(QStringLiteral("projectBudget"))->text(), budget);
    }
    EXPECT_EQ(pictureCount(t.associationId), pictures);
    // The four rows come from the table of cases; the two refused budgets add none.
    EXPECT_EQ(projectCount(t.associationId), 4);
}

TEST(ProjectCreate, AMemberIsRefusedByTheBackend) {
    DocumentSeams seams;
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.member);
    auto *page = new UploadProjectPage;
    DocumentsView view(page);
    Form form{page, view, seams};
    QTemporaryDir files;
    // Makes sure the failure below is the backend's answer and not the page's own refusal for an
    // unknown association.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->associationId().has_value(); }, 5000));
    form.set("projectName", "Mine");
    form.cover(file(files, "c.png", 10));
    await(page->_uploadProject());
    EXPECT_EQ(takeDialogs(view).value(0).first, "Upload Failed");
    EXPECT_EQ(projectCount(t.associationId), 0);
    // A failed save keeps what was typed.
    EXPECT_EQ(view.visible<QLineEdit>(QStringLiteral("projectName"))->text(), "Mine");
}

TEST(ProjectCreate, TwoColumnsWithTheHeaderFrom900Pixels) {
    // The two widths sit on either side of the limit: 899 is still stacked, 900 has the columns
    // and the header.
    for (const auto &[width, header] : {std::pair{899, false}, std::pair{900, true}}) {
        auto *page = new UploadProjectPage;
        DocumentsView view(page, width);
        QTest::qWait(20);
        EXPECT_EQ(view.visible(QStringLiteral("projectDetailsHeader")) != nullptr, header) << width;
        auto *tips = view.visible(QStringLiteral("projectTipsCard"));
        auto *name = view.visible(QStringLiteral("projectName"));
        ASSERT_TRUE(tips && name);
        // Side by side, the tips stand right of the form; stacked, below it.
        const QPoint tipsAt = tips->mapTo(page, QPoint());
        const QPoint nameAt = name->mapTo(page, QPoint());
        // The 100 pixels of slack keep a small difference in indent between stacked cards from
        // counting as a second column.
        EXPECT_EQ(tipsAt.x() > nameAt.x() + 100, header) << width;
    }
}

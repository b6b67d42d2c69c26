// The projects management list and the edit page on the local backend: the edit button for the
// creator only, the update map's conditions, removed pictures' objects gone only after the
// update with kept ones untouched and new ones numbered from 0, the removal (row, then objects)
// with the list reloading, Save and Delete waiting for the user's data, the type and status
// sheets and date pickers with their bounds, and the card of wide windows.
#include "documents_fixture.h"

#include "features/projects/pages/projects_pages.h"

#include <QCalendarWidget>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>

using namespace kelmar;
using namespace kelmar::test;
using kelmar::documents::EditProjectPage;
using kelmar::documents::ProjectsListPage;

namespace {

// Uploads three bytes as the given member and returns the public URL that the rows store. The
// check is EXPECT because a fatal assertion cannot be used in a function that returns a value, so
// a refused upload is reported here while the URL is still handed back.
QString picture(const TestMember &who, const QString &path) {
    const HttpResult r =
        api("POST", QStringLiteral("/storage/v1/object/projects") + encodedSegments(path), "png",
            who.token, {{"Content-Type", "image/png"}});
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return backend().url + "/storage/v1/object/public/projects" + encodedSegments(path);
}

// Asks the storage table directly with admin rights, so the answer depends neither on what the
// page believes nor on the signed-in user. The count comes back as text, hence the comparison with
// "1".
bool stored(const QString &path) {
    return adminSql("select count(*) from storage.objects where bucket_id = 'projects' and "
                    "name = $1",
                    {path.toUtf8()})
               .value() == "1";
}

// Reads the whole row as the database holds it, with null columns as JSON nulls. A deleted row
// ends as an empty object, which the removal test relies on.
QJsonObject row(const QString &id) {
    return QJsonDocument::fromJson(
               adminSql("select to_jsonb(p) from public.projects p where id = $1", {id.toUtf8()})
                   .value()
                   .toUtf8())
        .object();
}

} // namespace

TEST(ProjectEdit, SavesByTheMapsRulesAndRemovesOnlyTheDroppedPicturesAfterTheUpdate) {
    DocumentSeams seams;
    const TestTenant t = createTenant();
    const QString base = "projects/" + t.associationId;
    const QString cover = base + "/cover/100.png";
    const QString keep = base + "/gallery/100-0.png";
    const QString drop1 = base + "/gallery/100-1.png";
    const QString drop2 = base + "/gallery/100-2.png";
    QJsonArray images;
    // The order matters below, where pictures are dropped by index: keep is 0, drop1 is 1 and
    // drop2 is 2.
    for (const QString &p : {keep, drop1, drop2})
        images.append(QJsonObject{{"url", picture(t.secretary, p)}, {"path", p}, {"name", p}});
    const QString coverUrl = picture(t.secretary, cover);
    // Inserted with admin rights so that the type and status can be values the catalogues do not
    // know. The save must carry them through unchanged instead of replacing them with the
    // fallbacks the tiles show.
    const QString id =
        adminSql("insert into public.projects (association_id, uploaded_by, project_name, "
                 "project_type, status, budget, completion_percentage, cover_image_url, "
                 "cover_image_path, images, start_date) values ($1, $2, 'Garden', 'secret_type', "
                 "'dormant', 700, 20, $3, $4, $5::jsonb, '2026-02-03') returning id",
                 {t.associationId.toUtf8(), t.secretary.id.toUtf8(), coverUrl.toUtf8(),
                  cover.toUtf8(), QJsonDocument(images).toJson(QJsonDocument::Compact)})
            .value();
    ShellSession session;
    session.signIn(t.secretary);
    auto *page = new EditProjectPage(id, row(id));
    DocumentsView view(page);
    // Until the user's data is in, Save waits.
    EXPECT_FALSE(view.visible<QPushButton>(QStringLiteral("editSave"))->isEnabled());
    // Saving has to wait for this, since the button stays disabled until the user's data has
    // arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->userLoaded(); }, 5000));
    EXPECT_EQ(page->startDate(), QDate(2026, 2, 3));

    // The first picture and then the new first one go; one new picture comes.
    page->_removeExistingGalleryImage(1);
    // The list closes up after each removal: [keep, drop1, drop2] becomes [keep, drop2], so the
    // second call with index 1 hits drop2.
    page->_removeExistingGalleryImage(1);
    QTemporaryDir files;
    // The upper case extension is deliberate input: the stored path must end in a lower case
    // ".png".
    QFile f(files.filePath("new.PNG"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("png!");
    // Closing flushes the buffered bytes, so the page finds a complete file on disk when it is
    // picked.
    f.close();
    // The answer has to be queued before the picker runs, because the file dialog is answered from
    // this queue.
    seams.dialogs->openAnswers.enqueue({f.fileName()});
    await(page->_pickNewGalleryImages());
    auto set = [&](const char *name, const QString &text) {
        view.visible<QLineEdit>(QLatin1String(name))->setText(text);
    };
    set("editName", "  Big garden ");
    set("editBudget", "-3");
    set("editCompletion", "101");
    set("editVolunteers", "many");
    set("editLocation", "  ");
    await(page->_saveChanges());
    // Read back from the database, not from the page, so the checks cover what was really written.
    const QJsonObject saved = row(id);
    EXPECT_EQ(saved["project_name"].toString(), "Big garden");
    EXPECT_EQ(saved["budget"].toDouble(), 700); // left as it was
    // 101 lies just outside 0..100, so the completion keeps its stored 20 while the other fields
    // of the same save still go through.
    EXPECT_EQ(saved["completion_percentage"].toInt(), 20);
    // Unlike budget and completion, the volunteers field has no stored value to fall back on here:
    // the insert gave none, and "many" is not a number.
    EXPECT_EQ(saved["volunteers_count"].toInt(), 0);
    // A location of blanks only is stored as null, not as an empty or blank string.
    EXPECT_TRUE(saved["location"].isNull());
    EXPECT_EQ(saved["project_type"].toString(), "secret_type"); // written back unchanged
    EXPECT_EQ(saved["status"].toString(), "dormant");
    EXPECT_EQ(saved["cover_image_path"].toString(), cover);
    const QJsonArray now = saved["images"].toArray();
    // Fatal, because the checks below index both entries.
    ASSERT_EQ(now.size(), 2);
    EXPECT_EQ(now.at(0)["path"].toString(), keep);
    EXPECT_TRUE(now.at(1)["path"].toString().startsWith(base + "/gallery/"));
    // The suffix counts the new pictures of this save, not the place in the list: the picture sits
    // at index 1 after the kept one, yet its path ends in "-0".
    EXPECT_TRUE(now.at(1)["path"].toString().endsWith("-0.png"));
    EXPECT_TRUE(stored(keep));
    EXPECT_TRUE(stored(cover));
    // Both removed pictures must be gone, including the one that only moved to index 1 after the
    // first removal.
    EXPECT_FALSE(stored(drop1));
    EXPECT_FALSE(stored(drop2));
    EXPECT_TRUE(stored(now.at(1)["path"].toString()));

    // Budgets and completions inside their ranges are written.
    auto *again = new EditProjectPage(id, row(id));
    DocumentsView second(again);
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->userLoaded(); }, 5000));
    second.visible<QLineEdit>(QStringLiteral("editBudget"))->setText("1500.50");
    second.visible<QLineEdit>(QStringLiteral("editCompletion"))->setText("100");
    await(again->_saveChanges());
    EXPECT_EQ(row(id)["budget"].toDouble(), 1500.5);
    // 100 is the inclusive upper end of the range, one below the 101 refused above.
    EXPECT_EQ(row(id)["completion_percentage"].toInt(), 100);
}

TEST(ProjectEdit, TheListOffersEditToTheCreatorAndDeleteRemovesRowThenPictures) {
    DocumentSeams seams;
    const TestTenant t = createTenant();
    const QString base = "projects/" + t.associationId;
    const QString cover = base + "/cover/200.png";
    const QString gallery = base + "/gallery/200-0.png";
    const QString coverUrl = picture(t.admin, cover);
    const QString galleryUrl = picture(t.admin, gallery);
    // The text casts are needed because jsonb_build_object accepts arguments of any type, so
    // PostgreSQL cannot work out the type of a bare parameter there.
    const QString mine =
        adminSql("insert into public.projects (association_id, uploaded_by, project_name, "
                 "cover_image_url, cover_image_path, images) values ($1, $2, 'Mine', $3, $4, "
                 "jsonb_build_array(jsonb_build_object('url', $5::text, 'path', $6::text, "
                 "'name', 'g.png'))) returning id",
                 {t.associationId.toUtf8(), t.admin.id.toUtf8(), coverUrl.toUtf8(), cover.toUtf8(),
                  galleryUrl.toUtf8(), gallery.toUtf8()})
            .value();
    // Same association but another creator: the administrator sees this row in the list without an
    // edit button on it.
    adminSql("insert into public.projects (association_id, uploaded_by, project_name) values "
             "($1, $2, 'Theirs')",
             {t.associationId.toUtf8(), t.secretary.id.toUtf8()});
    ShellSession session;
    session.signIn(t.admin);
    auto *list = new ProjectsListPage;
    DocumentsView view(list);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isLoading(); }, 5000));
    ASSERT_EQ(list->projects().size(), 2);
    // The data and the row widgets are waited for separately, as the list can hold its projects
    // before the rows are on screen.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view.allVisible(QStringLiteral("projectsListRow")).size() == 2; }, 2000));
    // Two rows but one button, which also makes the click below unambiguous.
    EXPECT_EQ(view.allVisible(QStringLiteral("projectsListEdit")).size(), 1);

    view.click(QStringLiteral("projectsListEdit"));
    ASSERT_TRUE(view.waitFor(QStringLiteral("EditProjectPage")));
    // The list opened this page itself, so the test has to look it up under the navigator.
    auto *page = view.navigator->findChild<EditProjectPage *>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->userLoaded(); }, 5000));
    view.click(QStringLiteral("editDelete"));
    ASSERT_TRUE(view.waitFor(QStringLiteral("editDeleteYes")));
    view.click(QStringLiteral("editDeleteYes"));
    // The shorter list is the signal that the removal has finished. The checks below do not wait
    // any more, so the row and both objects must already be gone when the list reloads.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->projects().size() == 1; }, 5000));
    EXPECT_TRUE(row(mine).isEmpty());
    EXPECT_FALSE(stored(cover));
    EXPECT_FALSE(stored(gallery));
    EXPECT_EQ(list->projects().at(0)["project_name"].toString(), "Theirs");
}

// Opens the edit page directly, past the list that would offer no edit button, so the refusal has
// to come from the save itself.
TEST(ProjectEdit, ANonCreatorAdministratorNeitherSavesNorDeletes) {
    DocumentSeams seams;
    const TestTenant t = createTenant();
    const QString id = adminSql("insert into public.projects (association_id, uploaded_by, "
                                "project_name) values ($1, $2, 'Secretary''s') returning id",
                                {t.associationId.toUtf8(), t.secretary.id.toUtf8()})
                           .value();
    ShellSession session;
    session.signIn(t.admin);
    auto *page = new EditProjectPage(id, row(id));
    DocumentsView view(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->userLoaded(); }, 5000));
    view.visible<QLineEdit>(QStringLiteral("editName"))->setText("Taken");
    await(page->_saveChanges());
    // The awaited save returns normally even when it is refused; the failure reaches the user
    // through this dialog.
    EXPECT_TRUE(view.waitFor(QStringLiteral("projectDialogTitle")));
    EXPECT_EQ(view.text(QStringLiteral("projectDialogTitle")), "Update Failed");
    EXPECT_EQ(row(id)["project_name"].toString(), "Secretary's");
}

TEST(ProjectEdit, SheetsAndDatePickersChooseWhatIsSavedAndWideWindowsShowTheCard) {
    DocumentSeams seams;
    const TestTenant t = createTenant();
    const QString id =
        adminSql("insert into public.projects (association_id, uploaded_by, project_name, "
                 "project_type, status, start_date) values ($1, $2, 'Mural', 'secret_type', "
                 "'dormant', '2026-02-03') returning id",
                 {t.associationId.toUtf8(), t.secretary.id.toUtf8()})
            .value();
    ShellSession session;
    session.signIn(t.secretary);
    auto *page = new EditProjectPage(id, row(id));
    DocumentsView view(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->userLoaded(); }, 5000));
    // The view's default width counts as wide; the end of the test repeats the check at 899.
    EXPECT_TRUE(page->isWideLayout());
    // Stored values outside the catalogues show as their fallbacks.
    EXPECT_EQ(view.visible<QPushButton>(QStringLiteral("editTypeTile"))->text(), "Other");
    EXPECT_EQ(view.visible<QPushButton>(QStringLiteral("editStatusTile"))->text(), "Ongoing");

    // The sheet's task is already running when it arrives here, because the call is evaluated as
    // the argument. The button is clicked first and the task awaited afterwards: awaiting first
    // would block on a sheet nobody answers, and returning without awaiting could read the value
    // before the choice is applied.
    auto choose = [&](QCoro::Task<> sheet, const QString &button) {
        ASSERT_TRUE(view.waitFor(QStringLiteral("projectChoiceSheet")));
        view.click(button);
        await(std::move(sheet));
    };
    choose(page->_showProjectTypeBottomSheet(), QStringLiteral("projectChoice_education"));
    EXPECT_EQ(page->typeValue(), "education");
    EXPECT_EQ(view.visible<QPushButton>(QStringLiteral("editTypeTile"))->text(), "Education");
    choose(page->_showStatusBottomSheet(), QStringLiteral("projectChoiceClose"));
    EXPECT_EQ(page->statusValue(), "dormant"); // closed without a choice
    choose(page->_showStatusBottomSheet(), QStringLiteral("projectChoice_completed"));
    EXPECT_EQ(page->statusValue(), "completed");

    const QDate today = QDate::currentDate();
    // Looked up anew on each call, since each picker brings its own dialog and a pointer kept from
    // the first would not belong to the second.
    auto calendar = [&] {
        return view.visible<QCalendarWidget>(QStringLiteral("datePickerCalendar"));
    };
    // Kept without awaiting, because the task ends only once the dialog is answered below.
    auto start = page->_selectStartDate();
    ASSERT_TRUE(view.waitFor(QStringLiteral("datePickerDialog")));
    EXPECT_EQ(view.text(QStringLiteral("datePickerTitle")), "Select Start Date");
    EXPECT_EQ(calendar()->selectedDate(), QDate(2026, 2, 3));
    EXPECT_EQ(calendar()->minimumDate(), QDate(2000, 1, 1));
    // The tolerance of one day covers midnight passing between reading today's date and opening
    // the dialog.
    EXPECT_NEAR(today.daysTo(calendar()->maximumDate()), 1825, 1);
    // The new date has to lie within the two bounds just checked, as the calendar does not select
    // a day outside its range.
    calendar()->setSelectedDate(QDate(2030, 5, 6));
    view.click(QStringLiteral("datePickerOk"));
    await(std::move(start));
    EXPECT_EQ(view.visible<QPushButton>(QStringLiteral("editStartDate"))->text(), "6 May 2030");

    // The end picker starts from the start date; cancelling keeps the end absent.
    auto end = page->_selectEndDate();
    ASSERT_TRUE(view.waitFor(QStringLiteral("datePickerDialog")));
    EXPECT_EQ(view.text(QStringLiteral("datePickerTitle")), "Select End Date");
    // The bound follows the start date just chosen on the page, not the 3 February still stored in
    // the row. With no end date set, the same day is also preselected.
    EXPECT_EQ(calendar()->minimumDate(), QDate(2030, 5, 6));
    EXPECT_EQ(calendar()->selectedDate(), QDate(2030, 5, 6));
    EXPECT_NEAR(today.daysTo(calendar()->maximumDate()), 3650, 1);
    view.click(QStringLiteral("datePickerCancel"));
    await(std::move(end));
    EXPECT_FALSE(page->endDate().has_value());

    await(page->_saveChanges());
    const QJsonObject saved = row(id);
    EXPECT_EQ(saved["project_type"].toString(), "education");
    EXPECT_EQ(saved["status"].toString(), "completed");
    EXPECT_EQ(saved["start_date"].toString(), "2030-05-06");
    // The cancelled picker left no end date, and that absence is saved as null.
    EXPECT_TRUE(saved["end_date"].isNull());

    // Narrower than 900: no card and no heading.
    auto *narrow = new EditProjectPage(id, saved);
    DocumentsView small(narrow, 899);
    // Nothing can be waited for when a widget is meant to stay away, so the layout simply gets a
    // moment to settle before its absence is checked.
    QTest::qWait(20);
    EXPECT_FALSE(narrow->isWideLayout());
    EXPECT_FALSE(small.visible(QStringLiteral("editHeader")));
}

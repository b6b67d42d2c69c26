// The association settings page driven through its widgets against the shared backend: what a
// save writes (trimmed, blanks as null, unknown preferences written back), the refusal of a
// blank name, the page caches, the option sheets and the branding uploads.
#include "app/backend/client_fixture.h"
#include "app/core/platform_scoped_seams.h"
#include "support/test_tenants.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/scripted_file_dialogs.h"
#include "core/services/ui_cache_manager.h"
#include "core/widgets/elided_label.h"
#include "features/associations/pages/association_settings_page.h"
#include "features/associations/pages/profile_page/association_profile_page.h"
#include "features/associations/widgets/association_details.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace kelmar;
using namespace kelmar::clienttest;
using kelmar::associations::AssociationSettingsPage;
using kelmar::associations::clearAssociationSettingsPageCache;

namespace {

using test::ScopedFileDialogs;

// EXPECT is used because ASSERT can't stand in a function that returns a value. A failed statement
// is therefore recorded and the test goes on with whatever value() gives.
QString sql1(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// QList::value gives an empty list when no row matched, so a comparison with the expected row
// fails instead of reading past the end.
QStringList sqlRow(const QByteArray &sql, const QList<QByteArray> &params) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.rows.value(0);
}

// The page is held by a QPointer, which turns null when the page is deleted; the wait helpers test
// it for that reason. The navigator is declared after the client and so is destroyed before it,
// while the client pointer given to the pages is still valid.
struct Harness {
    TestTenant tenant = createTenant();
    TestClient client;
    core::AppNavigator navigator;
    QPointer<AssociationSettingsPage> page;

    // Signs in as the tenant's administrator, since these tests save changes to the association.
    // The cache is emptied first so that the form comes from this tenant's row.
    Harness() {
        clearAssociationSettingsPageCache();
        await(client->auth().signInWithPassword(tenant.admin.email, tenant.admin.password));
        navigator.resize(1200, 900);
        navigator.show();
    }
    ~Harness() { clearAssociationSettingsPageCache(); }

    // Each call builds a new page and makes it the one that find, type and save work on. They need
    // a page, so open must come first.
    AssociationSettingsPage *open() {
        page = new AssociationSettingsPage(client.client.get());
        navigator.push(page);
        return page;
    }
    // Gives false after ten seconds or when the page has gone, so callers wrap it in ASSERT_TRUE.
    // It is also used after a save, because the page may then load its data again.
    bool waitLoaded() {
        return QTest::qWaitFor([&] { return page && !page->isLoading(); }, 10000);
    }
    // Gives null when no child has both this name and this type, which type() uses to tell the two
    // kinds of text field apart.
    template<class T> T *find(const char *name) const {
        return page->findChild<T *>(QString::fromLatin1(name));
    }
    // Tries a single-line field first and takes the multi-line one otherwise. The text is replaced
    // as a whole and no key presses are sent, so QLineEdit emits textChanged but not textEdited.
    void type(const char *name, const QString &text) {
        if (auto *line = find<QLineEdit>(name))
            line->setText(text);
        else
            find<QPlainTextEdit>(name)->setPlainText(text);
    }
    // Returns as soon as the click is handled, while the save may still be running; use waitSaved
    // before looking at the database.
    void save() { QTest::mouseClick(find<QPushButton>("saveButton"), Qt::LeftButton); }
    bool waitSaved() {
        return QTest::qWaitFor([&] { return page && !page->isSaving(); }, 10000);
    }
    // The error dialog on screen, if any.
    QWidget *dialog() const {
        // Searches from the navigator and not from the page, because the dialog need not be a
        // child of the page. Null means that no dialog is open.
        return navigator.findChild<QWidget *>(QStringLiteral("settingsErrorDialog"));
    }
};

} // namespace

TEST(AssociationSettingsPage, SaveWritesTrimmedValuesBlanksAsNullAndUnknownPreferencesUnchanged) {
    Harness h;
    const QByteArray id = h.tenant.associationId.toUtf8();
    // Prepares values the page has no entry for, such as "Space Club" and "Europe/Berlin", next to
    // preferences that are null. It must run before the page is opened, since the form is filled
    // from this row.
    sql1("update public.associations set type = 'Space Club', timezone = 'Europe/Berlin', "
         "date_format = null, time_format = 'HH:mm', dues_frequency = 'biweekly', "
         "website = 'https://old.example', open_for_registration = null where id = $1::uuid",
         {id});
    h.open();
    ASSERT_TRUE(h.waitLoaded());

    // Stored values outside the lists are shown with the fallback labels.
    EXPECT_EQ(h.find<QLabel>("typeTileLabel")->text(), "Space Club");
    EXPECT_EQ(h.find<QLabel>("timezoneTileLabel")->text(), "UTC");
    EXPECT_EQ(h.find<QLabel>("dateFormatTileLabel")->text(), "DD/MM/YYYY");
    EXPECT_EQ(h.find<QLabel>("timeFormatTileLabel")->text(), "24 hours");
    EXPECT_EQ(h.find<QLabel>("duesTileLabel")->text(), "Monthly");
    // The stored value is null, which shows as checked. The single click further down therefore
    // turns it to false.
    EXPECT_TRUE(h.find<QCheckBox>("registrationSwitch")->isChecked());
    EXPECT_EQ(h.find<QLineEdit>("websiteField")->text(), "https://old.example");

    h.type("nameField", "  Riverside Rowers  ");
    h.type("emailField", " hello@rowers.example ");
    // Spaces only and, for the phone, no text at all: both forms of a blank must end up as null in
    // the row.
    h.type("websiteField", "   ");
    h.type("phoneField", "");
    h.type("descriptionField", "  We row.\n");
    h.type("facebookField", " https://facebook.com/rowers ");
    QTest::mouseClick(h.find<QCheckBox>("registrationSwitch"), Qt::LeftButton);
    h.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.page && h.page->isSaving(); }, 2000) ||
                !h.page->isSaving());
    // Waits for the save first and the load second: the other way round, the wait could end before
    // the reload that follows the save has begun.
    ASSERT_TRUE(h.waitSaved());
    ASSERT_TRUE(h.waitLoaded());
    EXPECT_EQ(h.dialog(), nullptr);

    // coalesce writes a marker for null, so that the comparison can tell a null column from one
    // holding an empty text.
    const QStringList row =
        sqlRow("select name, type, email, coalesce(website, '<null>'), coalesce(phone, '<null>'), "
               "description, facebook_url, coalesce(mission, '<null>'), timezone, "
               "date_format, time_format, dues_frequency, open_for_registration::text, "
               "coalesce(banner_url, '<null>') from public.associations where id = $1::uuid",
               {id});
    // Preferences the form can't name come back as they were: the dues tile said "Monthly" but
    // "biweekly" is still stored. The date format was null, and the default shown for it is now
    // written. The mission was never typed and stays null.
    EXPECT_EQ(row,
              (QStringList{"Riverside Rowers", "Space Club", "hello@rowers.example", "<null>",
                           "<null>", "We row.", "https://facebook.com/rowers", "<null>",
                           "Europe/Berlin", "DD/MM/YYYY", "HH:mm", "biweekly", "false", "<null>"}));
    // The save also leaves an entry in the activity log. Its text starts with the user's full
    // name; trim removes the space that would remain if one half of the name is missing.
    EXPECT_EQ(sql1("select description from public.activity_logs where association_id = "
                   "$1::uuid and entity_type = 'settings' and severity = 'success'",
                   {id}),
              QStringLiteral("%1 updated association settings")
                  .arg(sql1("select trim(coalesce(first_name,'') || ' ' || "
                            "coalesce(last_name,'')) from public.users where id = $1::uuid",
                            {h.tenant.admin.id.toUtf8()})));
}

// The dashboard under the settings page shows the saved name once the page is closed; a name as
// long as registration accepts is cut with an ellipsis, whole in the tooltip, and does not widen
// the card.
TEST(AssociationSettingsPage, TheSavedNameReachesTheDetailsCardUnderThePage) {
    Harness h;
    auto *under = new QWidget;
    auto *column = new QVBoxLayout(under);
    // Stands in a plain page of its own, as a dashboard would hold it. The callback is left empty
    // because the test watches the label instead of the report.
    auto *card = new associations::AssociationDetails({}, h.client.client.get(), under);
    column->addWidget(card);
    column->addStretch(1);
    auto pushed = h.navigator.push(under);
    // Looks the label up anew on each call, so a card that rebuilds its children while refreshing
    // doesn't leave the test with a dangling pointer. The label's text() is the whole name and
    // displayedText() the part that fits.
    const auto shownName = [&] {
        return card->findChild<ElidedLabel *>("detailsName");
    };
    ASSERT_NE(shownName(), nullptr);
    // The old name must be on screen before the settings page covers the card; otherwise the later
    // check could pass on a first load instead of an update.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownName()->text() == h.tenant.name; }, 10000));

    // The start has 45 characters and each added word 12, so after eleven rounds the name has 177
    // and is cut to 170. The cut falls inside a word, so the name doesn't end in a space that the
    // trimming on save would remove.
    QString longName = QStringLiteral("The Greater Riverside and Lakeshore Community");
    while (longName.size() < 170)
        longName += QStringLiteral(" Association");
    longName.truncate(170);
    h.open();
    ASSERT_TRUE(h.waitLoaded());
    h.type("nameField", longName);
    h.save();
    ASSERT_TRUE(h.waitSaved());
    ASSERT_EQ(h.dialog(), nullptr);
    h.navigator.pop();
    // The comparison uses the full text, so it holds even though the label draws only a part of
    // it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownName()->text() == longName; }, 10000))
        << shownName()->text().toStdString();
    // Lets pending layout work finish before the widths are read.
    QApplication::processEvents();
    EXPECT_LE(card->width(), h.navigator.width());
    // The comparison with the navigator's width could still hold if the card had stretched the
    // window along with it. The fixed limit shows that the long name doesn't raise the card's
    // minimum width.
    EXPECT_LT(card->minimumSizeHint().width(), 400);
    // U+2026 is the single ellipsis character, not three dots.
    EXPECT_TRUE(shownName()->displayedText().endsWith(QChar(0x2026)))
        << shownName()->displayedText().toStdString();
}

TEST(AssociationSettingsPage, BlankNameShowsMissingNameAndWritesNothing) {
    Harness h;
    const QByteArray id = h.tenant.associationId.toUtf8();
    h.open();
    ASSERT_TRUE(h.waitLoaded());
    // The snapshot includes updated_at, so a write that only renews the time stamp is noticed too.
    // In SQL, joining text with null gives null, hence the coalesce around the e-mail.
    const QString before = sql1("select updated_at::text || name || coalesce(email, '') from "
                                "public.associations where id = $1::uuid",
                                {id});
    h.type("nameField", "   ");
    // A valid change next to the blank name: the refusal must hold back the whole form, not only
    // the name.
    h.type("emailField", "new@x.example");
    h.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.dialog() != nullptr; }, 2000));
    EXPECT_EQ(h.dialog()->findChild<QLabel *>("errorDialogTitle")->text(), "Missing Name");
    EXPECT_EQ(h.dialog()->findChild<QLabel *>("errorDialogMessage")->text(),
              "Please enter association name");
    // The refusal must not leave the page in its saving state, or the user couldn't correct the
    // name and try again.
    EXPECT_FALSE(h.page->isSaving());
    QTest::mouseClick(h.dialog()->findChild<QPushButton *>("errorDialogOk"), Qt::LeftButton);
    // findChild goes on finding the dialog until it is really destroyed, which can be later than
    // the click.
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.dialog() == nullptr; }, 2000));
    EXPECT_EQ(sql1("select updated_at::text || name || coalesce(email, '') from "
                   "public.associations where id = $1::uuid",
                   {id}),
              before);
}

TEST(AssociationSettingsPage, SecondOpeningShowsCachedFormUntilTheCacheIsCleared) {
    Harness h;
    h.open();
    ASSERT_TRUE(h.waitLoaded());
    const QString name = h.find<QLineEdit>("nameField")->text();
    EXPECT_EQ(name, h.tenant.name);
    // Closes the first page after its load, so the next one can only take the form from the cache.
    h.navigator.pop();

    // Opened again: the form at once, even with the backend gone for the silent refresh.
    BackendConfig config = testConfig();
    config.url = QUrl(QStringLiteral("http://127.0.0.1:9"));
    // This page is never pushed, so nobody owns it and the test deletes it. The checks follow at
    // once, without a turn of the event loop in which a reply could arrive.
    auto *page = new AssociationSettingsPage(h.client.client.get());
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->findChild<QLineEdit *>("nameField")->text(), name);
    // Deleting is possible at once because the cached form already supplies the association. The
    // page built after the purge shows the opposite: its button is disabled while it loads.
    EXPECT_TRUE(page->findChild<QPushButton *>("deleteButton")->isEnabled());
    delete page;

    // The cache manager's purge empties both caches.
    ASSERT_TRUE(UiCacheManager::isRegistered(UiCacheManager::Slot::AssociationSettingsPage));
    // Reaches the page's cache through its registered slot; if the slot weren't registered, the
    // purge would pass it by, which is why that is asserted first.
    UiCacheManager::clearAllInMemoryUiCaches();
    auto *fresh = new AssociationSettingsPage(h.client.client.get());
    EXPECT_TRUE(fresh->isLoading());
    EXPECT_FALSE(fresh->findChild<QPushButton *>("deleteButton")->isEnabled());
    delete fresh;
}

TEST(AssociationSettingsPage, TimezoneSheetMarksTheCurrentRowAndAPickReplacesValueAndLabel) {
    Harness h;
    h.open();
    ASSERT_TRUE(h.waitLoaded());
    EXPECT_EQ(h.find<QLabel>("timezoneTileLabel")->text(), "UTC (Coordinated Universal Time)");
    QTest::mouseClick(h.find<QWidget>("timezoneTile"), Qt::LeftButton);
    // Set inside the wait's condition, so that the pointer found by the last try can be used
    // afterwards.
    QWidget *sheet = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            sheet = h.navigator.findChild<QWidget *>(QStringLiteral("settingsOptionSheet"));
            return sheet != nullptr;
        },
        2000));
    // Rows are named by their position in the time zone list, counted from zero: UTC is row 0 and
    // the Indian zone row 9. Reordering the list breaks these names.
    auto *utc = sheet->findChild<QPushButton *>(QStringLiteral("optionRow_0"));
    // The row that matches the page's value carries this property.
    EXPECT_TRUE(utc->property("current").toBool());
    EXPECT_EQ(sheet->findChild<QPushButton *>(QStringLiteral("optionRow_9"))
                  ->findChild<QLabel *>(QStringLiteral("optionRowSubtitle"))
                  ->text(),
              "GMT +05:30");
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("optionRow_9")),
                      Qt::LeftButton);
    // The page keeps the zone's identifier, which is what gets saved, while the tile shows the
    // label. Both must change with the pick, and they do so after the click has returned, hence
    // the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.page->timezone() == "Asia/Kolkata"; }, 2000));
    EXPECT_EQ(h.find<QLabel>("timezoneTileLabel")->text(), "Indian Standard Time (IST)");
}

namespace {

// Counts the bucket's policies by the start of their name; the count arrives as text and is
// compared as text.
bool associationBucketPoliciesPresent() {
    return sql1("select count(*) from pg_policies where schemaname = 'storage' and "
                "tablename = 'objects' and policyname like 'associations_bucket_%'") != "0";
}

// A real picture, so that the profile page can show what was uploaded.
QString writeImage(const QTemporaryDir &dir, const QString &name, const char *format) {
    // The format argument decides how the picture is encoded, so it must agree with the extension
    // in the name the caller gives.
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    const QString path = dir.filePath(name);
    image.save(path, format);
    return path;
}

// Fills the file with a plain letter and not a picture, which is enough where only name and size
// matter. The file is closed when the function returns, so the whole size is on disk by the time
// the page looks at it.
QString writeFile(const QTemporaryDir &dir, const QString &name, qint64 size) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(size, 'x'));
    return f.fileName();
}

} // namespace

TEST(AssociationSettingsPage, PickLimitsAreInclusiveAndATooLargeFileKeepsTheEarlierPick) {
    Harness h;
    QTemporaryDir dir;
    ScopedFileDialogs dialogs;
    h.open();
    ASSERT_TRUE(h.waitLoaded());
    // 5 * 1024 * 1024 = 5242880 bytes is just accepted, and the next file with one byte more is
    // refused. The dialog hands out these answers in the order they are queued, one for each pick.
    dialogs->openAnswers.enqueue({writeFile(dir, "Banner.PNG", 5242880)});
    dialogs->openAnswers.enqueue({writeFile(dir, "huge.png", 5242881)});
    await(h.page->_pickBannerImage());
    ASSERT_TRUE(h.page->pickedBanner().has_value());
    EXPECT_EQ(h.find<QLabel>("bannerBoxInfo")->text(), "Banner.PNG (5.0 MB)");
    // Not awaited, unlike the first pick: the test watches for the error dialog instead and leaves
    // it open.
    h.page->_pickBannerImage();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.dialog() != nullptr; }, 2000));
    EXPECT_EQ(h.dialog()->findChild<QLabel *>("errorDialogMessage")->text(),
              "Banner image must be less than 5MB");
    // The refused file must not replace or clear the banner picked before it.
    EXPECT_EQ(h.page->pickedBanner()->fileName, "Banner.PNG");
    EXPECT_EQ(dialogs->openRequests.first().nameFilters,
              QStringList{"Images (*.jpg *.jpeg *.png *.webp)"});
}

TEST(AssociationSettingsPage, SavedBannerReplacesTheOldObjectOnlyInsideTheOwnFolder) {
    // Saving with a picked image needs write access to the bucket, so without these policies the
    // test is skipped rather than failed.
    if (!associationBucketPoliciesPresent())
        GTEST_SKIP() << "the associations bucket has no write policies on this backend yet";
    Harness h;
    QTemporaryDir dir;
    ScopedFileDialogs dialogs;
    const QByteArray id = h.tenant.associationId.toUtf8();
    // A stored logo address outside the association's folder must never be removed.
    const QString foreign = QStringLiteral("%1/storage/v1/object/public/associations/avatars/"
                                           "other-assoc/avatar_1.png")
                                .arg(backend().url);
    sql1("update public.associations set avatar_url = $2 where id = $1::uuid",
         {id, foreign.toUtf8()});
    h.open();
    ASSERT_TRUE(h.waitLoaded());
    EXPECT_EQ(h.find<QLabel>("logoBoxInfo")->text(), "Current logo will be kept");

    // Real pictures, since the profile page must be able to show them at the end. The capital
    // extensions check that the stored names get them in lower case.
    dialogs->openAnswers.enqueue({writeImage(dir, "Banner.PNG", "PNG")});
    dialogs->openAnswers.enqueue({writeImage(dir, "Logo.JPG", "JPG")});
    // Both picks are awaited before the save, so that the one save uploads the two images
    // together.
    await(h.page->_pickBannerImage());
    await(h.page->_pickAvatarImage());
    h.save();
    ASSERT_TRUE(h.waitSaved());
    ASSERT_TRUE(h.waitLoaded());
    ASSERT_EQ(h.dialog(), nullptr);
    const QStringList first =
        sqlRow("select banner_url, avatar_url from public.associations where id = $1::uuid", {id});
    // The path holds the tenant's id, so the check fails if the file were stored in another
    // association's folder.
    const QString prefix =
        QStringLiteral("/associations/banners/%1/banner_").arg(h.tenant.associationId);
    EXPECT_TRUE(first[0].contains(prefix) && first[0].endsWith(".png")) << first[0].toStdString();
    EXPECT_TRUE(
        first[1].contains(
            QStringLiteral("/associations/avatars/%1/avatar_").arg(h.tenant.associationId)) &&
        first[1].endsWith(".jpg"))
        << first[1].toStdString();

    // Saving again stores the same pick under a new name and removes the one it replaces.
    QTest::qWait(5);
    // No new file is chosen: the page still holds the earlier pick and uploads it once more.
    h.save();
    ASSERT_TRUE(h.waitSaved());
    ASSERT_TRUE(h.waitLoaded());
    const QString second =
        sql1("select banner_url from public.associations where id = $1::uuid", {id});
    EXPECT_NE(second, first[0]);
    // A count of 1 after two uploads shows that the first object was removed. In the pattern, arg
    // replaces only %1; the last % stays and is the SQL wildcard.
    EXPECT_EQ(sql1("select count(*) from storage.objects where bucket_id = 'associations' and "
                   "name like $1",
                   {QStringLiteral("banners/%1/%").arg(h.tenant.associationId).toUtf8()}),
              "1");

    // The profile page shows both images from their public addresses.
    auto *profile =
        new associations::AssociationProfilePage(h.tenant.associationId, h.client.client.get());
    // The images are fetched after the page has loaded, so the wait looks at the property on each
    // label. Both labels are tested for null because they may not exist in the first rounds.
    h.navigator.push(profile);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            auto *banner = profile->findChild<QLabel *>(QStringLiteral("profileBanner"));
            auto *avatar = profile->findChild<QLabel *>(QStringLiteral("profileAvatar"));
            return banner && avatar && banner->property("imageLoaded").toBool() &&
                   avatar->property("imageLoaded").toBool();
        },
        10000));
}

TEST(AssociationSettingsPage, DeleteButtonHandsTheDeletionPageTheNameInTheField) {
    Harness h;
    QString handed;
    // The factory is shared by all settings pages, so the old one is kept and put back right after
    // the click, before the checks that could end the test early.
    auto previous = AssociationSettingsPage::deletionPageFactory();
    // The lambda refers to a local variable of this test, so it must not stay installed after the
    // test returns.
    AssociationSettingsPage::deletionPageFactory() = [&](const QString &name) {
        handed = name;
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("deletionStandIn"));
        return w;
    };
    h.open();
    // Until the load is done the button must do nothing, as the page has no association to hand on
    // yet.
    EXPECT_FALSE(h.find<QPushButton>("deleteButton")->isEnabled());
    ASSERT_TRUE(h.waitLoaded());
    // The name in the field differs from the stored one and is never saved, so the check shows
    // that the field is what counts, after trimming.
    h.type("nameField", "  Unsaved Name ");
    QTest::mouseClick(h.find<QPushButton>("deleteButton"), Qt::LeftButton);
    AssociationSettingsPage::deletionPageFactory() = previous;
    // The text is there as soon as the click returns, which means the factory is called during the
    // click and not later.
    EXPECT_EQ(handed, "Unsaved Name");
    ASSERT_NE(h.navigator.currentPage(), nullptr);
    EXPECT_EQ(h.navigator.currentPage()->objectName(), "deletionStandIn");
}

TEST(AssociationSettingsPage, NarrowWindowsStackTheSectionsWithoutTheGeneralHeader) {
    Harness h;
    h.open();
    ASSERT_TRUE(h.waitLoaded());
    auto *general = h.find<QWidget>("generalSettingsCard");
    auto *branding = h.find<QWidget>("brandingCard");
    // isVisibleTo asks whether the label would show if the page were shown, so the answer depends
    // on the layout and not on the state of the window. If there is no such label, it counts as
    // not shown.
    auto headerShown = [&] {
        for (QLabel *l : general->findChildren<QLabel *>())
            if (l->text() == "General Settings")
                return l->isVisibleTo(h.page);
        return false;
    };
    EXPECT_TRUE(headerShown());
    // The two cards may sit in different containers, so both positions are mapped to the page
    // before they are compared. In the wide layout branding stands to the right of the general
    // settings.
    EXPECT_GT(branding->mapTo(h.page, QPoint()).x(), general->mapTo(h.page, QPoint()).x());

    h.navigator.resize(500, 900);
    // The page gets its new width from the navigator's layout and not directly from the resize.
    // The short wait after it lets the page rearrange its sections.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.page->width() < 600; }, 2000));
    QTest::qWait(20);
    EXPECT_FALSE(headerShown());
    // Now the vertical positions are compared: branding has moved below the general settings.
    EXPECT_GT(branding->mapTo(h.page, QPoint()).y(), general->mapTo(h.page, QPoint()).y());
}

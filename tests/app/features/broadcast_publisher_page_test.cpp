// The broadcast publisher page on the shared backend: publishing with an image and deactivating,
// refused picks, the controls while busy, the widths that bring the grid and the wide publish
// button, a load that fails for a non-staff caller, and the entry on the staff dashboard.
#include "app/core/shell_session_fixture.h"
#include "community_fixture.h"
#include "features/super_admin/broadcasts/broadcast_dialogs.h"
#include "features/super_admin/broadcasts/super_admin_newsletter_page.h"
#include "features/super_admin/pages/super_admin_dashboard.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace kelmar;
using namespace kelmar::super_admin;
using namespace kelmar::test;
using namespace kelmar::test::community_fixture;

namespace {

// Gives each test a signed-in session to set up, a temporary directory for the files it picks, and
// ways to find a broadcast and its card again.
class BroadcastPublisherPage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The file is
    // closed when the QFile goes out of scope, so its contents are complete before the caller
    // picks it.
    QString writeFile(const QString &name, const QByteArray &bytes) const {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A real image of 4 by 4 pixels, encoded in memory, so uploads and previews have something
    // that decodes.
    QByteArray png() const {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // Returns once loading has ended, whether it succeeded or not. A timeout is recorded as a
    // failure, and the page is returned all the same.
    SuperAdminNewsletterPage *openLoaded(Host &host) {
        auto *page = host.open(new SuperAdminNewsletterPage);
        EXPECT_TRUE(waitFor([&] { return !page->isLoading(); }));
        return page;
    }
    // Other tests publish into the same platform feed at the same time, so a broadcast is found
    // by its own text, never taken to be the newest.
    static QJsonObject withBody(const QJsonArray &broadcasts, const QString &body) {
        // The comparison is exact, so finding a broadcast by its trimmed text also proves that the
        // spaces around it were dropped. An empty object means that it is not listed.
        for (const QJsonValue &v : broadcasts)
            if (v.toObject().value("body").toString() == body)
                return v.toObject();
        return {};
    }
    QWidget *cardOf(Host &host, const QString &id) const {
        // Cards carry their broadcast's id as a property. Null means there is no such card, which
        // is also how a test sees that one has disappeared.
        for (QWidget *card : host.nav.findChildren<QWidget *>(QStringLiteral("newsletterCard")))
            if (card->property("broadcastId").toString() == id)
                return card;
        return nullptr;
    }

    ShellSession session;
    QTemporaryDir dir;
};

} // namespace

TEST_F(BroadcastPublisherPage, PublishesTheTrimmedTextWithItsImageAndDeactivatesFromTheCard) {
    session.signIn(createStaff());
    Host host;
    SuperAdminNewsletterPage *page = openLoaded(host);
    auto *publish = host.find<QPushButton>("newsletterPublish");
    ASSERT_TRUE(publish);
    EXPECT_EQ(publish->text(), "Publish globally");
    // Nothing to publish: nothing happens, and nothing is said.
    publish->click();
    // Gives a publication started by mistake a moment to show itself.
    settle(50);
    EXPECT_FALSE(page->isBusy());
    EXPECT_EQ(host.snack(), "");

    const QString body = "Platform news " + unique("n");
    host.find<QPlainTextEdit>("newsletterComposer")->setPlainText("  " + body + "  ");
    // The extension comes from the file's name and is put in lower case: "Photo.JPG" is taken as
    // jpg although its bytes are a PNG.
    await(page->_takeImage(writeFile("Photo.JPG", png())));
    ASSERT_TRUE(page->pickedImage().has_value());
    EXPECT_EQ(page->pickedImage()->extension, "jpg");
    publish->click();
    // Checked with no event loop in between: the page must be busy and the button disabled before
    // the click returns, or a second click could publish twice.
    EXPECT_TRUE(page->isBusy());
    EXPECT_EQ(publish->text(), "Publishing");
    EXPECT_FALSE(publish->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !page->isBusy(); }));
    EXPECT_EQ(host.snack(), "Published to every association community.");
    // Success empties the composer and drops the image, so the next broadcast starts from nothing.
    EXPECT_EQ(host.find<QPlainTextEdit>("newsletterComposer")->toPlainText(), "");
    EXPECT_FALSE(page->pickedImage().has_value());
    const QJsonObject newest = withBody(page->state().broadcasts, body);
    ASSERT_FALSE(newest.isEmpty()) << "the trimmed text is listed";
    EXPECT_EQ(newest.value("platform_broadcast_media").toArray().size(), 1);
    const QString id = newest.value("id").toString();
    QWidget *card = cardOf(host, id);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->findChild<QPushButton *>("newsletterCardAnswers")->text(),
              "0 reactions · 0 comments · 0 shares");

    // The image opens full screen, and closing returns to the page.
    auto *image = card->findChild<QLabel *>("newsletterCardImage");
    ASSERT_TRUE(image);
    // The picture arrives after the card does. The click waits until it has been loaded.
    ASSERT_TRUE(waitFor([&] { return image->property("imageLoaded").toBool(); }));
    QTest::mouseClick(image, Qt::LeftButton);
    settle();
    ASSERT_TRUE(host.find<QWidget>("newsletterImageViewer"));
    host.find<QPushButton>("newsletterImageViewerClose")->click();
    settle(10);
    // The cast gives both sides the same pointer type for the comparison.
    EXPECT_EQ(host.nav.currentPage(), static_cast<QWidget *>(page));

    card->findChild<QPushButton *>("newsletterCardDeactivate")->click();
    // Whatever set busy, the publish button says so.
    EXPECT_EQ(publish->text(), "Publishing");
    ASSERT_TRUE(waitFor([&] { return !page->isBusy(); }));
    // The card leaves the list, but the row stays in the table and gets a deletion time. Postgres
    // prints the boolean true as "t".
    EXPECT_EQ(cardOf(host, id), nullptr);
    EXPECT_EQ(sqlValue("select deleted_at is not null from public.platform_broadcast_posts where "
                       "id = $1",
                       {id.toUtf8()}),
              "t");
}

TEST_F(BroadcastPublisherPage, RefusedPicksSayWhyAndChangeNothing) {
    session.signIn(createStaff());
    Host host;
    SuperAdminNewsletterPage *page = openLoaded(host);
    struct Case {
        const char *name;
        QByteArray bytes;
        bool taken;
    };
    // The limit is 10 MiB inclusive: 10 x 1024 x 1024 = 10485760 bytes are taken and one more is
    // refused. The name's extension is needed too, and gif is not accepted. The accepted file
    // comes last, since it leaves an image picked and the cases before it expect none.
    const QList<Case> cases{
        {"anim.gif", png(), false},
        {"noextension", png(), false},
        {"big.png", QByteArray(10485761, 'x'), false},
        {"edge.png", QByteArray(10485760, 'x'), true},
    };
    for (const Case &c : cases) {
        // Removes the message of the case before, which could otherwise be taken for this one's.
        host.nav.clearSnackBars();
        await(page->_takeImage(writeFile(c.name, c.bytes)));
        settle();
        EXPECT_EQ(page->pickedImage().has_value(), c.taken) << c.name;
        EXPECT_EQ(host.snack(), c.taken ? QString() : kPublisherRefusedImage) << c.name;
    }
}

TEST_F(BroadcastPublisherPage, TheGridAndThePublishButtonFollowTheColumnWidth) {
    session.signIn(createStaff());
    struct Case {
        int window, columns;
        bool wideButton;
    };
    // Wide windows lose 40 pixels to the margins.
    for (const Case &c :
         QList<Case>{{1090, 3, false}, {1089, 1, false}, {640, 1, false}, {620, 1, true}}) {
        // A new window for each width. Less the 40 pixels, 1090 leaves 1050 for three columns and
        // 1089 leaves 1049 for one. The button is still narrow at 600 and takes the full width at
        // 580.
        Host host(c.window);
        SuperAdminNewsletterPage *page = openLoaded(host);
        EXPECT_EQ(page->gridColumns(), c.columns) << c.window;
        EXPECT_EQ(host.find<QPushButton>("newsletterPublish")->sizePolicy().horizontalPolicy() ==
                      QSizePolicy::Expanding,
                  c.wideButton)
            << c.window;
    }
}

TEST_F(BroadcastPublisherPage, TheComposerShowsFourToEightLines) {
    session.signIn(createStaff());
    Host host;
    openLoaded(host);
    auto *composer = host.find<QPlainTextEdit>("newsletterComposer");
    // Fills the composer with the given number of lines, lets the layout settle and returns the
    // height. Heights are compared with each other and not with pixel values, which depend on the
    // font.
    const auto heightFor = [&](int lines) {
        QStringList text;
        for (int i = 0; i < lines; ++i)
            text << QStringLiteral("line %1").arg(i);
        composer->setPlainText(text.join('\n'));
        settle();
        return composer->height();
    };
    // Four lines are the reference: one line must be just as high and six must be higher.
    const int four = heightFor(4);
    EXPECT_EQ(heightFor(1), four) << "never under four lines";
    EXPECT_GT(heightFor(6), four);
    const int eight = heightFor(8);
    EXPECT_GT(eight, heightFor(6));
    EXPECT_EQ(heightFor(20), eight) << "beyond eight lines it scrolls";
}

TEST_F(BroadcastPublisherPage, AMemberLoadsNothingAndSeesTheDefaultsWithoutAMessage) {
    const TestTenant t = createTenant();
    session.signIn(t.member);
    Host host;
    // Loading ends for a caller who is refused as well, so the page becomes usable with its
    // default values.
    SuperAdminNewsletterPage *page = openLoaded(host);
    EXPECT_EQ(page->state().displayName, "Kelmar");
    EXPECT_FALSE(page->state().logoPath.has_value());
    EXPECT_TRUE(page->state().broadcasts.isEmpty());
    EXPECT_TRUE(page->state().audit.isEmpty());
    EXPECT_EQ(host.snack(), "");
    EXPECT_EQ(host.find<QPushButton>("newsletterCover")->text(), "Add cover");
}

TEST_F(BroadcastPublisherPage, TheStaffDashboardOpensTheNewsletter) {
    session.signIn(createStaff());
    Host host;
    host.open(new SuperAdminDashboard);
    host.find<QPushButton>("consoleEntry_11")->click();
    settle();
    // Looks for both the type and the object name, so it is the newsletter page itself that has to
    // appear.
    ASSERT_TRUE(
        waitFor([&] { return host.find<SuperAdminNewsletterPage>("SuperAdminNewsletterPage"); }));
}

TEST_F(BroadcastPublisherPage, TheEditDialogKeepsRemovesOrReplacesTheImageAndReportsTheSave) {
    const TestMember staffMember = createStaff();
    session.signIn(staffMember);
    const std::optional<PickedImage> image = acceptPickedImage("a.png", png());
    // The service is used directly to prepare the broadcast and to withdraw it afterwards, so that
    // this test is about the dialog alone.
    BroadcastPublisherService service(&session.client());
    const QString body = "Before " + unique("e");
    ASSERT_TRUE(await(service.publish(body, image)));
    Host host;
    SuperAdminNewsletterPage *page = openLoaded(host);
    const QString id = withBody(page->state().broadcasts, body).value("id").toString();
    ASSERT_FALSE(id.isEmpty());
    cardOf(host, id)->findChild<QPushButton *>("newsletterCardEdit")->click();
    settle();
    auto *dialog = host.find<EditBroadcastDialog>("editBroadcastDialog");
    ASSERT_TRUE(dialog);
    // The note and the "Replace image" text show that the dialog knows the broadcast already has
    // an image.
    EXPECT_TRUE(host.find<QLabel>("editBroadcastNote")->isVisible());
    EXPECT_EQ(host.find<QPushButton>("editBroadcastReplace")->text(), "Replace image");

    dialog->removeImage();
    // Removing the image hides the note, while the replace and remove buttons stay as they were.
    EXPECT_FALSE(host.find<QLabel>("editBroadcastNote")->isVisible());
    EXPECT_EQ(host.find<QPushButton>("editBroadcastReplace")->text(), "Replace image");
    EXPECT_TRUE(host.find<QPushButton>("editBroadcastRemove")->isVisible());
    // Removed and blank: nothing to save, the dialog stays.
    host.find<QPlainTextEdit>("editBroadcastText")->setPlainText("  ");
    // Awaited directly, so the attempt is known to be over when the test checks that the dialog is
    // still open.
    await(dialog->save());
    EXPECT_TRUE(host.find<EditBroadcastDialog>("editBroadcastDialog"));

    host.find<QPlainTextEdit>("editBroadcastText")->setPlainText(" After ");
    host.find<QPushButton>("editBroadcastSave")->click();
    // Read straight after the click: Cancel is blocked while the save is running.
    EXPECT_FALSE(host.find<QPushButton>("editBroadcastCancel")->isEnabled());
    ASSERT_TRUE(waitFor([&] { return host.snack() == "Broadcast updated."; }));
    EXPECT_EQ(host.find<EditBroadcastDialog>("editBroadcastDialog"), nullptr);
    // Reads the text and the number of images in one value: "After:0" means that the spaces were
    // trimmed and the removed image has no row left.
    EXPECT_EQ(sqlValue("select body || ':' || (select count(*) from "
                       "public.platform_broadcast_media where broadcast_id = $1) from "
                       "public.platform_broadcast_posts where id = $1",
                       {id.toUtf8()}),
              "After:0");
    // Takes the broadcast out of the feed that all the tests share.
    await(service.deactivate(id));
}

TEST_F(BroadcastPublisherPage, TheDiscussionShowsRepliesUnderTheirCommentWithAssociationNames) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    session.signIn(createStaff());
    BroadcastPublisherService service(&session.client());
    const QString body = "Talk " + unique("d");
    ASSERT_TRUE(await(service.publish(body, std::nullopt)));
    const QString id =
        sqlValue("select id from public.platform_broadcast_posts where body = $1", {body.toUtf8()});
    // A broadcast has a delivery for each association, and comments hang on the delivery. This is
    // how the test comments on behalf of one association or the other.
    const auto delivery = [&](const TestTenant &t) {
        return sqlValue("select id from public.platform_broadcast_deliveries where broadcast_id = "
                        "$1 and association_id = $2",
                        {id.toUtf8(), t.associationId.toUtf8()});
    };
    // An empty parent becomes null and makes a top-level comment. The age moves created_at back,
    // so the order does not depend on how fast the inserts run.
    const auto comment = [&](const QString &d, const TestMember &m, const QString &body,
                             const QString &parent, const QString &age) {
        return sqlValue("insert into public.platform_broadcast_comments (delivery_id, "
                        "author_user_id, body, parent_comment_id, created_at) values ($1, $2, $3, "
                        "nullif($4, '')::uuid, now() - $5::interval) returning id",
                        {d.toUtf8(), m.id.toUtf8(), body.toUtf8(), parent.toUtf8(), age.toUtf8()});
    };
    // The tags are part of the text and must be shown as typed, which the check for plain text
    // format below confirms.
    const QString first = comment(delivery(a), a.member, "<b>first</b>", "", "3 minutes");
    comment(delivery(a), a.admin, "reply one", first, "2 minutes");
    // At 150 seconds this falls between the first comment at 180 and its replies at 120 and 60. By
    // time alone it would come second, so its place at the end shows that replies are grouped
    // under their comment.
    comment(delivery(b), b.member, "elsewhere", "", "150 seconds");
    comment(delivery(a), a.treasurer, "reply two", first, "1 minute");

    for (const int width : {599, 1000}) {
        Host host(width);
        SuperAdminNewsletterPage *page = openLoaded(host);
        QWidget *card = cardOf(host, id);
        ASSERT_TRUE(card);
        // Counts across all deliveries: three comments from one association and one from the
        // other.
        EXPECT_EQ(card->findChild<QPushButton *>("newsletterCardAnswers")->text(),
                  "0 reactions · 4 comments · 0 shares");
        card->findChild<QPushButton *>("newsletterCardAnswers")->click();
        settle();
        auto *dialog = host.find<BroadcastDiscussionDialog>("broadcastDiscussionDialog");
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(waitFor([&] { return dialog->isLoaded(); }));
        if (width < SuperAdminNewsletterPage::compactWidth) {
            EXPECT_EQ(dialog->size(), host.nav.size());
            // Its box too: no margin is left around a dialog that fills the window.
            EXPECT_EQ(host.find<QWidget>("appDialog")->geometry(), host.nav.rect());
        } else
            EXPECT_EQ(dialog->width(), 760);
        QStringList seen;
        // Each entry is written as its text, a "^" if it is a reply, and "@" with the
        // association's name, which is the part of the meta line before the first dot.
        for (QWidget *entry : dialog->findChildren<QWidget *>("broadcastDiscussionEntry"))
            seen << entry->findChild<QLabel *>("broadcastDiscussionBody")->text() +
                        (entry->property("reply").toBool() ? "^" : "") + "@" +
                        entry->findChild<QLabel *>("broadcastDiscussionMeta")
                            ->text()
                            .section(" · ", 0, 0);
        EXPECT_EQ(seen, (QStringList{"<b>first</b>@" + a.name, "reply one^@" + a.name,
                                     "reply two^@" + a.name, "elsewhere@" + b.name}));
        EXPECT_EQ(dialog->findChild<QLabel *>("broadcastDiscussionBody")->textFormat(),
                  Qt::PlainText);
        (void)page;
    }
    await(service.deactivate(id));
}

TEST_F(BroadcastPublisherPage, TheNameAndLogoChangeKeepTheOtherProfileValues) {
    // The profile is shared by all the tests, so its values are kept and put back at the end.
    // concat_ws skips nulls, and without coalesce a missing name would move the logo into its
    // place.
    const QString before =
        sqlValue("select concat_ws('|', coalesce(display_name, ''), coalesce(logo_path, ''), "
                 "coalesce(banner_path, '')) from public.platform_broadcast_profile");
    // Starts from a known name and no cover, so the checks below do not depend on what was stored
    // before.
    adminSql("update public.platform_broadcast_profile set display_name = 'Kelmar', banner_path = "
             "null");
    session.signIn(createStaff());
    Host host;
    SuperAdminNewsletterPage *page = openLoaded(host);
    // The audit log counts the profile changes that were saved, and so reveals a call that the
    // page itself would not show.
    const auto audits = [] {
        return sqlValue("select count(*) from public.platform_broadcast_audit_log where action = "
                        "'profile_updated'");
    };
    const QString auditsBefore = audits();
    // A blank name and a cancelled dialog make no call.
    for (const QString &button : {QStringLiteral("save blank"), QStringLiteral("cancel")}) {
        host.find<QPushButton>("newsletterEditName")->click();
        settle();
        auto *field = host.find<QLineEdit>("newsletterNameField");
        ASSERT_TRUE(field);
        EXPECT_EQ(field->maxLength(), 80);
        field->setText("   ");
        // The buttons are told apart by their text within the name dialog.
        QPushButton *chosen = nullptr;
        for (QPushButton *b :
             host.find<QWidget>("newsletterNameDialog")->findChildren<QPushButton *>())
            if (b->text() == (button == "cancel" ? "Cancel" : "Save"))
                chosen = b;
        ASSERT_TRUE(chosen);
        chosen->click();
        settle(50);
    }
    // The log has not grown, so neither the blank name nor the cancelled dialog reached the
    // backend.
    EXPECT_EQ(audits(), auditsBefore);

    host.find<QPushButton>("newsletterEditName")->click();
    settle();
    host.find<QLineEdit>("newsletterNameField")->setText("  Kelmar Desk ");
    host.find<QPushButton>("newsletterNameSave")->click();
    // The name is trimmed before it is saved.
    ASSERT_TRUE(waitFor([&] { return page->state().displayName == "Kelmar Desk"; }));

    // The task is kept instead of awaited, so the publish button can be read while the logo is
    // still being uploaded.
    QCoro::Task<> logoChange = page->_takeImage(writeFile("logo.webp", png()), true, false);
    // Whatever set busy, the publish button says so.
    EXPECT_EQ(host.find<QPushButton>("newsletterPublish")->text(), "Publishing");
    await(std::move(logoChange));
    EXPECT_FALSE(page->isBusy());
    EXPECT_TRUE(page->state().logoPath.value_or("").startsWith("profile/logo/"));
    // A logo change sends the profile again, so the missing cover must stay missing and the name
    // just saved must survive.
    EXPECT_FALSE(page->state().bannerPath.has_value());
    EXPECT_EQ(page->state().displayName, "Kelmar Desk");
    EXPECT_EQ(host.find<QPushButton>("newsletterCover")->text(), "Add cover");

    // split keeps empty parts, so each value stays in its position, and nullif turns the empty
    // ones back into null.
    const QStringList parts = before.split('|');
    adminSql("update public.platform_broadcast_profile set display_name = nullif($1, ''), "
             "logo_path = nullif($2, ''), banner_path = nullif($3, '')",
             {parts.value(0).toUtf8(), parts.value(1).toUtf8(), parts.value(2).toUtf8()});
}

// The project detail page on the local backend: counts of likes, comments and contributors, a
// like and a comment like with their rows, a comment written with the author's own name (split
// for the local copy), a blank comment sent nowhere and the page back at its top after a real
// one, the picture viewer's zoom bounds and its tap and drag, the uploader row, a WebP picture
// decoded in its thumbnail, the cover header shrinking to its bar with the scroll, and the send
// button's spinner while a comment is stored and a page closed while its reads are out.
#include "documents_fixture.h"

#include "core/widgets/busy_spinner.h"
#include "core/widgets/network_image.h"
#include "core/widgets/zoomable_image_view.h"
#include "features/projects/pages/projects_pages.h"
#include "features/projects/widgets/project_cover_header.h"

#include <QBuffer>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QJsonArray>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace kelmar;
using namespace kelmar::test;
using kelmar::BusySpinner;
using kelmar::documents::ProjectCoverHeader;
using kelmar::documents::ProjectDetailPage;

namespace {

// Runs a statement that has to succeed and returns its value. A failure is recorded with the
// database's message but does not stop the test, so later checks may fail as a result of it.
// Seeding calls ignore the return value.
QString value(const QByteArray &sql, const QList<QByteArray> &params) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

} // namespace

// The seeded like, comment and paid invoice belong to the admin and the treasurer, so the
// signed-in member starts with nothing of their own and each later step adds exactly one entry of
// theirs.
TEST(ProjectDetail, CountsLikesAndCommentsWithTheAuthorsOwnName) {
    const TestTenant t = createTenant();
    const QByteArray a = t.associationId.toUtf8();
    // In small letters on purpose: currency() has to return the code as stored, while the budget
    // is shown with the euro sign.
    value("update public.associations set currency = 'eur' where id = $1", {a});
    // A first name of two words makes the stored name and the split local copy come apart further
    // down.
    value("update public.users set first_name = 'Ana Maria', last_name = 'Souza' where id = $1",
          {t.member.id.toUtf8()});
    // No object is uploaded under this path; the row and the picture viewer only carry its
    // address.
    const QString cover = "projects/" + t.associationId + "/cover/1.png";
    const QString id =
        value("insert into public.projects (association_id, uploaded_by, project_name, budget, "
              "location, images) values ($1, $2, 'Garden', 1234567.5, 'Park', jsonb_build_array("
              "jsonb_build_object('url', $3::text, 'path', 'p', 'name', 'n.png'))) returning id",
              {a, t.admin.id.toUtf8(),
               (backend().url + "/storage/v1/object/public/projects/" + cover).toUtf8()});
    value("insert into public.project_likes (project_id, user_id) values ($1, $2)",
          {id.toUtf8(), t.admin.id.toUtf8()});
    const QString first = value("insert into public.project_comments (project_id, user_id, "
                                "comment) values ($1, $2, 'Hello') returning id",
                                {id.toUtf8(), t.admin.id.toUtf8()});
    // Contributors are counted through the project's campaign: the one paid invoice in it, the
    // treasurer's, makes the count 1.
    const QString campaign = value("insert into public.contribution_campaigns (association_id, "
                                   "project_id, title) values ($1, $2, 'Drive') returning id",
                                   {a, id.toUtf8()});
    value("insert into public.member_invoices (association_id, member_id, title, amount, status, "
          "due_date, contribution_campaign_id) values ($1, $2, 'Gift', 5, 'paid', '2099-01-01', "
          "$3)",
          {a, t.treasurer.id.toUtf8(), campaign.toUtf8()});

    ShellSession session;
    session.signIn(t.member);
    // The row handed over has no likes, comments, contributors or currency, so the values checked
    // below come from what the page reads itself.
    auto *page = new ProjectDetailPage(
        id, QJsonObject{{"id", id},
                        {"association_id", t.associationId},
                        {"project_name", "Garden"},
                        {"budget", 1234567.5},
                        {"images", QJsonArray{QJsonObject{{"url", backend().url}}}}});
    DocumentsView view(page);
    // The checks that follow read the page once without waiting, so they have to start after the
    // seeded comment is on screen.
    ASSERT_TRUE(view.waitFor(QStringLiteral("detailComment")));
    EXPECT_EQ(page->likeCount(), 1);
    EXPECT_FALSE(page->isLiked());
    EXPECT_EQ(page->contributorsCount(), 1);
    EXPECT_EQ(page->comments().size(), 1);
    EXPECT_EQ(page->currency(), "eur");
    // A row without its uploader names nobody; the figures stand as plain numbers.
    EXPECT_EQ(view.text(QStringLiteral("detailUploader")), "Unknown");
    // The avatar shows the initial of the name on display, here of "Unknown".
    EXPECT_EQ(view.text(QStringLiteral("detailUploaderAvatar")), "U");
    EXPECT_EQ(view.text(QStringLiteral("detailContributors")), "1");
    EXPECT_EQ(view.text(QStringLiteral("detailCompletion")), "0%");
    QStringList info;
    // Several labels share this object name, so all their texts are gathered and the budget line
    // is looked for among them.
    for (QLabel *l : view.allVisible<QLabel>(QStringLiteral("detailInfo")))
        info << l->text();
    EXPECT_TRUE(info.contains(QString::fromUtf8("Budget: €1,234,567.50")))
        << info.join('|').toStdString();

    // A like and a comment like: shown at once, stored, a second tap while running ignored.
    auto like = page->_toggleLike();
    // Called while the first toggle is still out and not awaited. If it were carried out it would
    // take the like back, and the count below would be 1 instead of 2.
    page->_toggleLike();
    await(std::move(like));
    EXPECT_TRUE(page->isLiked());
    // The admin's seeded like and the member's new one.
    EXPECT_EQ(page->likeCount(), 2);
    EXPECT_EQ(value("select count(*) from public.project_likes where project_id = $1 and "
                    "user_id = $2",
                    {id.toUtf8(), t.member.id.toUtf8()}),
              "1");
    await(page->_toggleCommentLike(first));
    EXPECT_EQ(page->commentLikeCount(first), 1);
    EXPECT_TRUE(page->commentLikedByMe(first));

    // A blank comment goes nowhere; a real one is stored under the author's own name.
    auto *field = view.visible<QLineEdit>(QStringLiteral("detailCommentField"));
    field->setText(QStringLiteral("   "));
    await(page->_addComment());
    EXPECT_EQ(page->comments().size(), 1);
    // Scrolled down, a stored comment brings the page back to its top.
    view.navigator->resize(1440, 420);
    auto *bar = view.visible<QScrollArea>(QStringLiteral("detailScroll"))->verticalScrollBar();
    // Until the low window has been laid out the maximum can be 0. Scrolling to it would then
    // leave the bar at the top, and the check for the return to the top would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0; }, 3000));
    bar->setValue(bar->maximum());
    field->setText(QStringLiteral("  Count me in  "));
    await(page->_addComment());
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == 0; }, 3000));
    ASSERT_EQ(page->comments().size(), 2);
    // New comments go to the front of the list, so the member's own is first and the seeded one
    // second.
    const QJsonObject mine = page->comments().first().toObject();
    EXPECT_EQ(mine["comment"].toString(), "Count me in");
    // The name is "Ana Maria" and "Souza" joined. The local copy splits that text at its first
    // space, giving "Ana" and "Maria Souza", which differs from the columns in the users table.
    EXPECT_EQ(mine["user_name"].toString(), "Ana Maria Souza");
    EXPECT_EQ(mine["users"]["first_name"].toString(), "Ana");
    EXPECT_EQ(mine["users"]["last_name"].toString(), "Maria Souza");
    EXPECT_TRUE(field->text().isEmpty());

    // The viewer zooms within 0.5 and 4 and closes with Escape.
    page->_showImageViewer(backend().url + "/storage/v1/object/public/projects/" + cover);
    ASSERT_TRUE(view.waitFor(QStringLiteral("projectImageViewer")));
    auto *zoom = view.visible<ZoomableImageView>(QStringLiteral("projectImageView"));
    ASSERT_TRUE(zoom);
    // Values outside the range are brought to its nearer end: 0.1 becomes 0.5 and 9 becomes 4.
    zoom->setScale(0.1);
    EXPECT_DOUBLE_EQ(zoom->scale(), 0.5);
    zoom->setScale(9);
    EXPECT_DOUBLE_EQ(zoom->scale(), 4.0);
    // The key goes to the picture and not to the viewer around it, so Escape has to work from
    // there as well.
    QTest::keyClick(zoom, Qt::Key_Escape);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !view.visible(QStringLiteral("projectImageViewer")); }, 2000));

    // It covers the whole window, and keeps covering it, its close button at the top right, as
    // the window is resized; a drag pans and keeps it, a tap on the picture closes it.
    page->_showImageViewer(backend().url + "/storage/v1/object/public/projects/" + cover);
    ASSERT_TRUE(view.waitFor(QStringLiteral("projectImageViewer")));
    for (const QSize window : {QSize(1440, 420), QSize(700, 900), QSize(360, 640)}) {
        SCOPED_TRACE(window.width());
        view.navigator->resize(window);
        QWidget *viewer = view.visible(QStringLiteral("projectImageViewer"));
        // The viewer's corner is mapped to the window first, as its own geometry is relative to
        // its parent.
        EXPECT_EQ(QRect(viewer->mapTo(view.navigator.get(), QPoint(0, 0)), viewer->size()),
                  view.navigator->rect());
        QWidget *close = view.visible(QStringLiteral("projectImageViewerClose"));
        // QRect's right edge is x + width - 1, so a margin of 16 pixels puts it at width - 17:
        // 1423 in a window 1440 wide.
        EXPECT_EQ(close->geometry().topRight(), QPoint(window.width() - 17, 16));
    }
    // Looked up again because the earlier pointer belongs to the viewer that was closed.
    zoom = view.visible<ZoomableImageView>(QStringLiteral("projectImageView"));
    // The pointer moves 60 pixels across and 40 down between press and release, which makes this a
    // drag and not a tap.
    QTest::mousePress(zoom, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(zoom, QPoint(160, 140));
    QTest::mouseRelease(zoom, Qt::LeftButton, {}, QPoint(160, 140));
    // Gives a mistaken close the time to show before the viewer is checked.
    QTest::qWait(50);
    EXPECT_TRUE(view.visible(QStringLiteral("projectImageViewer")));
    QTest::mouseClick(zoom, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !view.visible(QStringLiteral("projectImageViewer")); }, 2000));
}

// The page is given the bare id of a project from another association, so whatever it showed
// beyond that would have to come from the backend.
TEST(ProjectDetail, AnotherAssociationsProjectShowsNothingOfIt) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const QString id = value("insert into public.projects (association_id, uploaded_by, "
                             "project_name) values ($1, $2, 'Theirs') returning id",
                             {other.associationId.toUtf8(), other.admin.id.toUtf8()});
    value("insert into public.project_comments (project_id, user_id, comment) values ($1, $2, "
          "'Private')",
          {id.toUtf8(), other.admin.id.toUtf8()});
    ShellSession session;
    session.signIn(t.member);
    auto *page = new ProjectDetailPage(id, QJsonObject{{"id", id}});
    DocumentsView view(page);
    // The user has to be known before the like is tried, so that the attempt gets as far as the
    // backend.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->hasCurrentUser(); }, 5000));
    // Awaited here so that the empty list is the result of a finished read and not of one still
    // under way.
    await(page->_loadComments());
    EXPECT_TRUE(page->comments().isEmpty());
    // A like on it is refused and undone.
    await(page->_toggleLike());
    // A like is shown before it is stored, so the refusal has to take back both the mark and the
    // count, which returns from 1 to 0.
    EXPECT_FALSE(page->isLiked());
    EXPECT_EQ(page->likeCount(), 0);
}

TEST(ProjectDetail, TheUploaderRowAndAWebpPictureOfTheBucketInItsThumbnail) {
    // Without the plugin Qt cannot decode the picture, so the test is skipped and not failed.
    if (!QImageReader::supportedImageFormats().contains("webp"))
        GTEST_SKIP() << "no WebP image plugin (qt6-image-formats-plugins)";
    QFile fixture(qEnvironmentVariable("KELMAR_TEST_FIXTURES") + "/pictures/red_blue.webp");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const TestTenant t = createTenant();
    const QString path = "projects/" + t.associationId + "/gallery/1-0.webp";
    // Stored over the API with the secretary's token, so the picture arrives in the bucket the way
    // a signed-in user's upload does.
    const HttpResult stored = api("POST", "/storage/v1/object/projects/" + path, fixture.readAll(),
                                  t.secretary.token, {{"Content-Type", "image/webp"}});
    ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
    const QString url = backend().url + "/storage/v1/object/public/projects/" + path;

    ShellSession session;
    session.signIn(t.member);
    // The id matches no project, so name, uploader, date and picture can only come from the row
    // passed in. The null last name must leave plain "ada", and the date three days back becomes
    // "3 days ago".
    auto *page = new ProjectDetailPage(
        "none",
        QJsonObject{{"project_name", "Mural"},
                    {"users", QJsonObject{{"first_name", "ada"}, {"last_name", QJsonValue()}}},
                    {"created_at", QDateTime::currentDateTime().addDays(-3).toString(Qt::ISODate)},
                    {"images", QJsonArray{QJsonObject{{"url", url}, {"path", path}}}}});
    DocumentsView view(page);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The label may not exist yet during the first rounds, so it is looked up each time
            // and checked before its property is read.
            QLabel *thumb = view.visible<QLabel>(QStringLiteral("detailPictureImage"));
            return thumb && thumb->property("imageLoaded").toBool();
        },
        5000));
    EXPECT_EQ(view.text(QStringLiteral("detailUploader")), "ada");
    EXPECT_EQ(view.text(QStringLiteral("detailUploaderAvatar")), "A");
    EXPECT_EQ(view.text(QStringLiteral("detailUploaderDate")), "3 days ago");
    // Decoded, not a placeholder: the left half red, the right half blue.
    QNetworkAccessManager network;
    // Fetched a second time, directly, to get at the pixels in their original size.
    const std::optional<QPixmap> image = await(NetworkImage::fetch(url, &network));
    ASSERT_TRUE(image.has_value());
    const QImage pixels = image->toImage();
    ASSERT_EQ(pixels.size(), QSize(16, 8));
    // The picture is 16 pixels wide and the colours meet in the middle, so columns 2 and 13 are
    // both well away from the border.
    EXPECT_EQ(pixels.pixelColor(2, 4), QColor(Qt::red));
    EXPECT_EQ(pixels.pixelColor(13, 4), QColor(Qt::blue));
}

TEST(ProjectDetail, TheCoverHeaderShrinksToItsBarAsThePageScrollsAndFadesInTheUploader) {
    const TestTenant t = createTenant();
    ShellSession session;
    session.signIn(t.member);
    QStringList lines;
    // Eighty lines make the page far taller than the window of 600 pixels.
    for (int i = 0; i < 80; ++i)
        lines << QStringLiteral("A long description, line %1").arg(i);
    auto *page = new ProjectDetailPage(
        "none", QJsonObject{{"project_name", "Tall"},
                            {"description", lines.join('\n')},
                            {"users", QJsonObject{{"first_name", "Bea"}, {"last_name", "Lund"}}}});
    DocumentsView view(page);
    view.navigator->resize(900, 600);
    auto *scroll = view.visible<QScrollArea>(QStringLiteral("detailScroll"));
    ASSERT_TRUE(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    // The largest offset below is 500; with a smaller maximum the bar would cut it short and the
    // row would be checked at another position.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 500; }, 3000)) << bar->maximum();
    auto *header = scroll->findChild<ProjectCoverHeader *>(QStringLiteral("detailHeader"));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->cover(), ProjectCoverHeader::Cover::None);
    QWidget *title = header->findChild<QWidget *>(QStringLiteral("detailHeaderTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(view.text(QStringLiteral("detailUploader")), "Bea Lund");
    auto *uploaderFade = qobject_cast<QGraphicsOpacityEffect *>(
        view.visible(QStringLiteral("detailUploaderRow"))->graphicsEffect());
    ASSERT_TRUE(uploaderFade);
    QWidget *name = view.visible(QStringLiteral("detailName"));

    // The height is 300 less the offset, but at least 56: 120 gives 180, and 244 reaches the bar.
    // The ground fades in over 50 pixels from 260, so 285 gives 25 / 50 = 0.5. The title does the
    // same from 280, so 285 gives 5 / 50 = 0.1 and 330 gives 1.
    const struct {
        int offset;
        int height;
        double ground;
        double title;
    } cases[] = {
        {0, 300, 0, 0},      {120, 180, 0, 0},    {244, 56, 0, 0}, {260, 56, 0, 0},
        {285, 56, 0.5, 0.1}, {305, 56, 0.9, 0.5}, {330, 56, 1, 1}, {500, 56, 1, 1},
        {0, 300, 0, 0}, // back at the top: the cover again, the title gone
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.offset);
        // The header has to follow within this call, as the checks come straight after it with no
        // wait.
        bar->setValue(c.offset);
        EXPECT_EQ(header->geometry(), QRect(0, 0, scroll->viewport()->width(), c.height));
        EXPECT_NEAR(header->barOpacity(), c.ground, 1e-9);
        EXPECT_NEAR(header->titleOpacity(), c.title, 1e-9);
        // At zero opacity the title is hidden altogether, not merely transparent.
        EXPECT_EQ(title->isVisible(), c.title > 0);
        // The uploader row fades out by as much as the title fades in: at 305 both stand at 0.5.
        EXPECT_NEAR(uploaderFade->opacity(), 1 - c.title, 1e-9);
        // Until it has shrunk to its bar the header ends where the content begins.
        if (c.height > ProjectCoverHeader::collapsedHeight) {
            // Mapped to the viewport, the name's position moves up with the scroll, so this
            // compares it with the header's lower edge as both are on screen.
            EXPECT_GE(name->mapTo(scroll->viewport(), QPoint(0, 0)).y(), c.height);
        }
        if (c.title > 0) {
            // The bar carries the uploader's name, not the project's, which is "Tall" here.
            EXPECT_EQ(view.text(QStringLiteral("detailHeaderName")), "Bea Lund");
        }
    }
}

TEST(ProjectDetail, TheHeaderShowsTheCoverOfTheBucketAndAPlaceholderForAnyOtherAddress) {
    const TestTenant t = createTenant();
    // A small green picture encoded in memory, so the test needs no fixture file.
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QString path = "projects/" + t.associationId + "/cover/7.png";
    const HttpResult stored = api("POST", "/storage/v1/object/projects/" + path, png,
                                  t.secretary.token, {{"Content-Type", "image/png"}});
    ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
    ShellSession session;
    session.signIn(t.member);

    // An object stored in the bucket is shown. An address on another host fails, and so does one
    // of the bucket's own form with no object behind it. Both count as Failed, which is distinct
    // from the None of a project without a cover.
    const struct {
        QString cover;
        ProjectCoverHeader::Cover shown;
    } cases[] = {
        {backend().url + "/storage/v1/object/public/projects/" + path,
         ProjectCoverHeader::Cover::Shown},
        {"https://pictures.example.org/cover.png", ProjectCoverHeader::Cover::Failed},
        {backend().url + "/storage/v1/object/public/projects/projects/" + t.associationId +
             "/cover/missing.png",
         ProjectCoverHeader::Cover::Failed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cover.toStdString());
        auto *page = new ProjectDetailPage(
            "none", QJsonObject{{"project_name", "Cover"}, {"cover_image_url", c.cover}});
        DocumentsView view(page);
        auto *header = page->findChild<ProjectCoverHeader *>(QStringLiteral("detailHeader"));
        ASSERT_TRUE(header);
        // The state is waited for because loading ends some time after the page is built; on
        // failure the state reached is printed as its number.
        EXPECT_TRUE(QTest::qWaitFor([&] { return header->cover() == c.shown; }, 5000))
            << int(header->cover());
    }
}

TEST(ProjectDetail, TheSendButtonTurnsItsSpinnerWhileACommentIsStoredAndIgnoresTapsMeanwhile) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const QString ours = value("insert into public.projects (association_id, uploaded_by, "
                               "project_name) values ($1, $2, 'Ours') returning id",
                               {t.associationId.toUtf8(), t.admin.id.toUtf8()});
    const QString theirs = value("insert into public.projects (association_id, uploaded_by, "
                                 "project_name) values ($1, $2, 'Theirs') returning id",
                                 {other.associationId.toUtf8(), other.admin.id.toUtf8()});
    ShellSession session;
    session.signIn(t.member);

    // The same steps run on a project of the member's own association, where one comment is
    // stored, and on another association's, where the backend refuses it. The spinner has to stop
    // in both cases.
    const struct {
        QString project;
        QString stored;
        bool refused;
    } cases[] = {{ours, "1", false}, {theirs, "0", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.refused);
        auto *page = new ProjectDetailPage(c.project, QJsonObject{{"id", c.project}});
        DocumentsView view(page);
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->hasCurrentUser(); }, 5000));
        auto *send = view.visible<QPushButton>(QStringLiteral("detailCommentSend"));
        ASSERT_TRUE(send);
        // The spinner exists from the start as a hidden child of the button, so the same pointer
        // serves before, during and after the sending.
        auto *spinner = send->findChild<BusySpinner *>(QStringLiteral("detailCommentSending"));
        ASSERT_TRUE(spinner);
        EXPECT_FALSE(spinner->isVisible());
        EXPECT_FALSE(send->icon().isNull());
        view.visible<QLineEdit>(QStringLiteral("detailCommentField"))
            ->setText(QStringLiteral("On my way"));

        // Kept and not awaited yet: the call returns with the request still out, and the spinner
        // must already have replaced the icon by then.
        auto sending = page->_addComment();
        EXPECT_TRUE(spinner->isVisible());
        EXPECT_TRUE(spinner->isTurning());
        EXPECT_TRUE(send->icon().isNull());
        EXPECT_TRUE(send->isEnabled());
        // The button stays enabled, so this click does reach the page, which has to ignore it
        // while the first comment is out. If it did not, the count below could be 2.
        send->click();
        await(std::move(sending));
        EXPECT_FALSE(spinner->isVisible());
        EXPECT_FALSE(spinner->isTurning());
        EXPECT_FALSE(send->icon().isNull());
        EXPECT_EQ(value("select count(*) from public.project_comments where project_id = $1 and "
                        "user_id = $2",
                        {c.project.toUtf8(), t.member.id.toUtf8()}),
                  c.stored);
        // A refusal is given up to 5 seconds to show its message; after a success, 200 ms without
        // one is enough.
        EXPECT_EQ(view.waitFor(QStringLiteral("detailCommentFailed"), c.refused ? 5000 : 200),
                  c.refused);
    }
}

TEST(ProjectDetail, ClosingWhileItsReadsAreOutIsSafe) {
    const TestTenant t = createTenant();
    const QString id = value("insert into public.projects (association_id, uploaded_by, "
                             "project_name) values ($1, $2, 'Busy') returning id",
                             {t.associationId.toUtf8(), t.admin.id.toUtf8()});
    // Comments make the page read their likes one by one after the comments themselves.
    value("insert into public.project_comments (project_id, user_id, comment) select $1, $2, "
          "'Note ' || g from generate_series(1, 4) g",
          {id.toUtf8(), t.admin.id.toUtf8()});
    ShellSession session;
    session.signIn(t.member);
    // Each read takes a few milliseconds here: closing at every step of a fine sweep lands in
    // each of them.
    for (int after = 0; after < 90; after += 3) {
        SCOPED_TRACE(after);
        auto *page = new ProjectDetailPage(id, QJsonObject{{"id", id}});
        // Held by pointer so that the view, and the page with it, can be destroyed in the middle
        // of a round.
        auto view = std::make_unique<DocumentsView>(page);
        // The delay counts from the moment the user is known, so the sweep covers the reads that
        // come after that and not the sign-in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->hasCurrentUser(); }, 10000));
        QTest::qWait(after);
        view.reset();
    }
    QTest::qWait(1500); // what was still out comes back to no page
    // A last page, opened after all the early closings, must still load in the same session.
    auto *page = new ProjectDetailPage(id, QJsonObject{{"id", id}});
    DocumentsView view(page);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->hasCurrentUser(); }, 10000));
}

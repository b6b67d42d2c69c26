// The community's labels, threading, collapsed bodies, masonry placement and photo viewer, the
// post card's actions and menus, and the composer's publishing, on the shared backend where they
// call it.
#include "app/core/shell_session_fixture.h"
#include "community_fixture.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/manual_clock.h"
#include "core/platform/scripted_file_dialogs.h"
#include "core/theme/app_theme.h"
#include "core/widgets/masonry_layout.h"
#include "features/community/services/community_service.h"
#include "features/community/widgets/community_comments_sheet.h"
#include "features/community/widgets/community_composer.h"
#include "features/community/widgets/community_image.h"
#include "features/community/widgets/community_labels.h"
#include "features/community/widgets/community_media_grid.h"
#include "features/community/widgets/community_post_card.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kelmar;
using namespace kelmar::community;
using namespace kelmar::test;
using namespace kelmar::test::community_fixture;

namespace {

// `minute` counts from 10:00 on one fixed day, so a higher number is a newer comment. A null
// parent leaves parentCommentId empty, which makes a top-level comment.
CommunityComment comment(const char *id, const char *parent, int minute) {
    CommunityComment c;
    c.id = QString::fromLatin1(id);
    if (parent)
        c.parentCommentId = QString::fromLatin1(parent);
    c.createdAt = QDateTime(QDate(2026, 3, 5), QTime(10, minute));
    return c;
}

QStringList ids(const QList<CommunityComment> &comments) {
    QStringList out;
    for (const CommunityComment &c : comments)
        out << c.id;
    return out;
}

} // namespace

TEST(CommunityLabels, RoleLabelsTimesAndInitials) {
    // Slugs are trimmed and compared without case. No role and "member" give the same label. A
    // slug without a label of its own is split at underscores and each word capitalised, with
    // empty pieces dropped: "__x__" gives "X". The broadcast author's ready-made role text goes
    // through the same function.
    const QList<QPair<std::optional<QString>, QString>> roles{
        {QStringLiteral("  ASSOC_ADMIN "), "Association Administrator"},
        {std::nullopt, "Association Member"},
        {QStringLiteral("member"), "Association Member"},
        {QStringLiteral("super_admin"), "Platform Administrator"},
        {QStringLiteral("head_of_events"), "Head Of Events"},
        {QStringLiteral("__x__"), "X"},
        {QStringLiteral("Official Kelmar update"), "Official Kelmar Update"},
        {QStringLiteral("treasurer"), "Treasurer"},
    };
    for (const auto &[slug, label] : roles)
        EXPECT_EQ(communityRoleLabel(slug), label) << slug.value_or("(none)").toStdString();

    const QDateTime now(QDate(2026, 3, 12), QTime(12, 0));
    // Ages are seconds before `now` and are cut down, not rounded: 3 h 59 min reads "3h", 6 days
    // 23 h "6d". Less than a minute reads "now", and so does a time in the future, as from a clock
    // running ahead. At seven days the date takes over: 12 March less 7 days is "5 Mar".
    const QList<QPair<qint64, QString>> ages{{59, "now"},
                                             {61, "1m"},
                                             {-300, "now"},
                                             {3 * 3600 + 59 * 60, "3h"},
                                             {6 * 86400 + 23 * 3600, "6d"},
                                             {7 * 86400, "5 Mar"}};
    for (const auto &[seconds, text] : ages)
        EXPECT_EQ(communityTimeAgo(now.addSecs(-seconds), now), text) << seconds;

    // The initial is a whole visible character: E and its combining accent stay together, where
    // taking the first QChar would lose the accent. A small letter is raised, and an empty name
    // gives "?".
    EXPECT_EQ(communityInitial(QString::fromUtf8("E\u0301lodie")), QString::fromUtf8("E\u0301"));
    EXPECT_EQ(communityInitial(QString::fromUtf8("\u00e9va")), QString::fromUtf8("\u00c9"));
    EXPECT_EQ(communityInitial(QString()), "?");
    CommunityAuthor nameless;
    EXPECT_EQ(CommunityAvatar(nameless, 17).initial(), "?");
}

TEST(CommunityThreads, NewestConversationFirstRepliesOldestFirstEachOnce) {
    // Loaded newest first, as the comments read gives them.
    const QList<CommunityComment> loaded{comment("B", nullptr, 5), comment("A2", "A", 3),
                                         comment("A1a", "A1", 2), comment("A1", "A", 1),
                                         comment("A", nullptr, 0)};
    // Top-level comments stay newest first: B at 10:05, then A at 10:00. Below A the walk goes
    // depth first with older replies ahead: A1 (10:01), its own reply A1a, then A2 (10:03).
    EXPECT_EQ(ids(CommunityCommentsSheet::threadedComments(loaded)),
              (QStringList{"B", "A", "A1", "A1a", "A2"}));

    // A reply whose parent is gone follows all threads, with its own replies.
    const QList<CommunityComment> orphan{comment("O1", "O", 4), comment("B", nullptr, 5),
                                         comment("O1a", "O1", 6)};
    EXPECT_EQ(ids(CommunityCommentsSheet::threadedComments(orphan)),
              (QStringList{"B", "O1", "O1a"}));

    // Parents in a loop: both still listed, once.
    const QList<CommunityComment> loop{comment("X", "Y", 1), comment("Y", "X", 2)};
    EXPECT_EQ(ids(CommunityCommentsSheet::threadedComments(loop)), (QStringList{"X", "Y"}));
}

TEST(CommunityPostBody, CollapsesAtItsLineLimitWithTheLinkAndExpands) {
    const QFont font = CommunityPostBody::bodyFont();
    const QString four = QStringLiteral("one\ntwo\nthree\nfour");
    EXPECT_FALSE(CommunityPostBody::exceeds(four, font, 4, 400));
    EXPECT_TRUE(CommunityPostBody::exceeds(four + "\nfive", font, 4, 400));

    // Fourteen lines are exactly the limit for text without images, and reaching the limit does
    // not collapse the body.
    const QString fourteen = QStringList(14, QStringLiteral("line")).join('\n');
    CommunityPostBody exact(fourteen, false);
    // No layout holds this widget, so the test sizes it by hand. The width matters for the
    // collapse, because it fixes where lines wrap.
    exact.resize(400, exact.heightForWidth(400));
    EXPECT_FALSE(exact.isCollapsed());

    // Several paragraphs, with images: collapsed after 4 lines, joined by single spaces.
    const QString paragraphs =
        QStringList(7, QStringLiteral("First words of a paragraph")).join("\n\n");
    CommunityPostBody withMedia(paragraphs, true);
    withMedia.resize(400, withMedia.heightForWidth(400));
    EXPECT_EQ(withMedia.lineLimit(), 4);
    ASSERT_TRUE(withMedia.isCollapsed());
    const QString preview = CommunityPostBody::_truncatedPostText(paragraphs, font, 4, 400);
    EXPECT_TRUE(preview.startsWith("First words of a paragraph First words"));
    EXPECT_TRUE(preview.endsWith("..."));
    EXPECT_FALSE(preview.contains('\n'));
    // The shortened text must leave room for the link: both together still fit four lines. Without
    // that reserve the link could wrap onto a fifth.
    EXPECT_FALSE(CommunityPostBody::exceeds(preview + CommunityPostBody::moreLink, font, 4, 400));
    EXPECT_TRUE(withMedia.shownText().contains(" more</a>"));
    EXPECT_TRUE(withMedia.shownText().contains(preview.toHtmlEscaped()));
    auto *less = withMedia.findChild<QPushButton *>("communityShowLess");
    // The widget is never shown, so isVisible would be false either way; isVisibleTo asks whether
    // the button would appear if its parent did.
    EXPECT_FALSE(less->isVisibleTo(&withMedia));

    withMedia.setExpanded(true);
    EXPECT_TRUE(withMedia.shownText().contains("<br><br>"));
    EXPECT_TRUE(less->isVisibleTo(&withMedia));
    less->click();
    EXPECT_TRUE(withMedia.isCollapsed());

    // Without images the same text takes 14 lines before it collapses.
    CommunityPostBody textOnly(paragraphs, false);
    // Seven paragraphs and the six blank lines between them are 13 lines, one under the limit.
    textOnly.resize(400, textOnly.heightForWidth(400));
    EXPECT_EQ(textOnly.lineLimit(), 14);
    EXPECT_FALSE(textOnly.isCollapsed());

    // Other members' text stays text.
    CommunityPostBody markup(QStringLiteral("<img src=x onerror=1><b>bold</b>"), false);
    // The body is shown as rich text because of its link, so angle brackets in a post have to
    // become entities, or they would be read as tags.
    EXPECT_TRUE(markup.shownText().contains("&lt;img"));
}

TEST(CommunityMasonry, EachTileGoesToTheShortestColumnAndAppendingPlacesOnlyTheNewOnes) {
    QWidget host;
    auto *layout = new MasonryLayout(2, 14, &host);
    // Fixed heights keep a tile's height independent of its column's width, so the placement
    // follows from these numbers alone.
    const auto tile = [&](int height) {
        auto *w = new QWidget;
        w->setFixedHeight(height);
        layout->addWidget(w);
    };
    for (int h : {300, 100, 100, 100})
        tile(h);
    host.resize(800, layout->heightForWidth(800));
    layout->setGeometry(QRect(0, 0, 800, host.height()));
    // The 300 tile goes to column 0, as both are empty. The first 100 goes to column 1, and so do
    // the next two, since that column stands at 100 and then 214, still under 300. It ends at 328,
    // which is the layout's height.
    EXPECT_EQ(layout->placedColumns(), (QVector<int>{0, 1, 1, 1}));
    EXPECT_EQ(layout->heightForWidth(800), 3 * 100 + 2 * 14);
    tile(50);
    // heightForWidth places tiles that are still waiting, so it runs before the counters are read.
    // Column 0 at 300 is now shorter than column 1 at 328 and takes the fifth tile; the four
    // earlier places stay.
    layout->heightForWidth(800);
    EXPECT_EQ(layout->lastPlacedCount(), 1);
    EXPECT_EQ(layout->placedColumns(), (QVector<int>{0, 1, 1, 1, 0}));
    // Another width changes the width of the columns, so the earlier placement no longer holds and
    // all five tiles are placed again.
    layout->heightForWidth(700);
    EXPECT_EQ(layout->lastPlacedCount(), 5);
}

TEST(CommunityPhotoViewer, GridShapesAndViewerPaging) {
    QList<CommunityMedia> media;
    for (int i = 0; i < 5; ++i) {
        CommunityMedia m;
        m.id = QString::number(i);
        if (i != 1)
            m.signedUrl = QStringLiteral("http://elsewhere.example/%1.png").arg(i);
        media.append(m);
    }
    CommunityMediaGrid one(media.mid(0, 1));
    EXPECT_EQ(one.columns(), 1);
    EXPECT_EQ(one.heightForWidth(330), 200);
    CommunityMediaGrid three(media.mid(0, 3));
    three.resize(404, three.heightForWidth(404));
    three.show();
    settle();
    ASSERT_EQ(three.tiles().size(), 3);
    // The third tile opens a second row at the left, 4 pixels under the first. Accessible names
    // count from 1, so the tile at index 1 is "photo 2".
    EXPECT_EQ(three.tiles()[2]->geometry().topLeft(), QPoint(0, three.tiles()[0]->height() + 4));
    EXPECT_EQ(three.tiles()[1]->accessibleName(), "View community photo 2");

    CommunityPhotoViewer beyond(media, 9);
    // An index past the end is held to the last photo: 9 with five images becomes 4.
    EXPECT_EQ(beyond.index(), 4);
    CommunityPhotoViewer viewer(media, 0);
    EXPECT_EQ(viewer.counterText(), "1 / 5");
    viewer.findChild<QToolButton *>("communityPhotoNext")->click();
    EXPECT_EQ(viewer.counterText(), "2 / 5");
    // The second image has no address: the broken-image icon stands in for it.
    auto pages = viewer.findChildren<CommunityZoomView *>();
    ASSERT_EQ(pages.size(), 5);
    EXPECT_TRUE(pages[1]->isBroken());
    CommunityPhotoViewer single(media.mid(0, 1), 0);
    EXPECT_EQ(single.counterText(), QString());

    Host host;
    // An empty list opens nothing: the one route is there without the viewer.
    openCommunityPhotoViewer(&host.nav, {}, 0);
    EXPECT_EQ(host.nav.routes().size(), 1);
    // Addresses outside the backend's storage are never fetched.
    EXPECT_FALSE(CommunityImage::isOwnStorageUrl("http://elsewhere.example/x.png"));
}

// A picture still loading (or one that cannot) shows a fill of the theme's, read when painted:
// no white box on the dark feed, and a theme switch reaches it.
TEST(CommunityImage, ThePlaceholderFollowsTheTheme) {
    // The theme outlives this test, so the guard puts the light one back on any way out, and later
    // tests do not start dark.
    const auto guard = qScopeGuard([] { core::AppTheme::lightTheme().apply(); });
    CommunityImage image;
    image.resize(40, 40);
    // Each call grabs, and so paints, the image anew. No picture was given, so the centre pixel
    // shows the placeholder's fill. A colour kept from before the switch would miss one of the two
    // limits; lightness runs from 0 to 255.
    const auto middle = [&] {
        return QColor(image.grab().toImage().pixel(20, 20));
    };
    core::AppTheme::darkTheme().apply();
    EXPECT_LT(middle().lightness(), 60);
    core::AppTheme::lightTheme().apply();
    EXPECT_GT(middle().lightness(), 230);
}

// Puts a real service behind the widgets: a new association for each test, its plain member signed
// in, and a service on that session's client. The service is built on the address of the session's
// client, so `session` is declared before it and destroyed after it.
class CommunityCardBackend : public ::testing::Test {
protected:
    void SetUp() override {
        tenant = createTenant();
        session.signIn(tenant.member);
        service = std::make_shared<CommunityService>(&session.client());
    }
    QString insertPost(const QString &author, const QString &body = "hello") {
        return sqlValue("insert into public.community_posts (association_id, author_user_id, body) "
                        "values ($1, $2, $3) returning id",
                        {tenant.associationId.toUtf8(), author.toUtf8(), body.toUtf8()});
    }
    CommunityPost load(const QString &id) { return *await(service->getPost(id)); }

    ShellSession session;
    TestTenant tenant;
    std::shared_ptr<CommunityService> service;
    // What the cards reported, in order. The first half holds the post after an edit or reaction,
    // or a new share; the second holds the id of a removed post.
    QList<std::pair<std::optional<CommunityPost>, std::optional<QString>>> changes;
    PostChanged record() {
        return [this](std::optional<CommunityPost> p, std::optional<QString> r) {
            changes.append({std::move(p), std::move(r)});
        };
    }
};

TEST_F(CommunityCardBackend, CountsReactionsAndUnreactingAtZeroStaysAtZero) {
    const QString id = insertPost(tenant.admin.id);
    // The reaction is really stored, so the click below is a true un-react for the backend; the
    // count of 0 exists in the card's copy alone.
    sqlValue("insert into public.community_post_reactions (post_id, user_id) values ($1, $2) "
             "returning 1",
             {id.toUtf8(), tenant.member.id.toUtf8()});
    CommunityPost post = load(id);
    EXPECT_EQ(CommunityPostCard::countText(post.reactionCount, "reaction"), "1 reaction");
    EXPECT_EQ(CommunityPostCard::countText(0, "comment"), "0 comments");
    EXPECT_EQ(CommunityPostCard::countText(3, "reaction"), "3 reactions");

    Host host;
    // A count already at 0 while the member still reacts (a stale entry): un-reacting keeps 0.
    auto *card = new CommunityPostCard(
        post.copyWith(std::nullopt, std::nullopt, std::nullopt, true, 0), service, record());
    host.open(card);
    EXPECT_EQ(card->optionsMenu(), nullptr); // another member's post, no moderation
    card->findChild<QPushButton *>("communityReact")->click();
    // The card reports once the backend has answered, so the test must run the event loop until
    // then.
    ASSERT_TRUE(waitFor([&] { return !changes.isEmpty(); }));
    EXPECT_FALSE(changes[0].first->reactedByMe);
    EXPECT_EQ(changes[0].first->reactionCount, 0);
}

TEST_F(CommunityCardBackend, MenusOfAuthorAndAdministratorAndTheRemovalTitles) {
    const QString mine = insertPost(tenant.member.id, "mine");
    Host host;
    auto *own = new CommunityPostCard(load(mine), service, record());
    host.open(own);
    ASSERT_NE(own->optionsMenu(), nullptr);
    QStringList entries;
    for (QAction *a : own->optionsMenu()->actions())
        entries << a->text();
    EXPECT_EQ(entries, (QStringList{"Edit post", "Remove post"}));
    own->optionsMenu()->findChild<QAction *>("communityRemovePost")->trigger();
    settle();
    // The wording depends on whose post it is: "Delete post?" for the member's own, "Remove post?"
    // for the moderated one below.
    EXPECT_EQ(host.find<QLabel>("communityRemoveDialogTitle")->text(), "Delete post?");
    host.find<QPushButton>("communityRemoveConfirm")->click();
    ASSERT_TRUE(waitFor([&] { return !changes.isEmpty(); }));
    EXPECT_EQ(changes[0].second, std::optional<QString>(mine));

    const QString theirs = insertPost(tenant.secretary.id, "theirs");
    // The last argument offers moderation. It gives the card a menu, but without editing: another
    // member's text can be taken down, not changed.
    auto *moderated = new CommunityPostCard(load(theirs), service, record(), {}, true);
    host.open(moderated);
    entries.clear();
    for (QAction *a : moderated->optionsMenu()->actions())
        entries << a->text();
    EXPECT_EQ(entries, QStringList{"Remove post"});
    moderated->optionsMenu()->actions().first()->trigger();
    settle();
    EXPECT_EQ(host.find<QLabel>("communityRemoveDialogTitle")->text(), "Remove post?");
    host.find<QPushButton>("communityRemoveCancel")->click();
    settle();
    // The member is no administrator: even a card that offered removal is refused by the backend.
    moderated->optionsMenu()->actions().first()->trigger();
    settle();
    host.find<QPushButton>("communityRemoveConfirm")->click();
    ASSERT_TRUE(waitFor([&] { return host.snack().startsWith("Could not remove post: "); }));
    EXPECT_EQ(sqlValue("select deleted_at is null from public.community_posts where id = $1",
                       {theirs.toUtf8()}),
              "t");
}

TEST_F(CommunityCardBackend, DialogsGiveTheTrimmedTextOrNothingAndEditsSaveIt) {
    const QString id = insertPost(tenant.member.id, "before");
    Host host;
    auto *card = new CommunityPostCard(load(id), service, record());
    host.open(card);

    card->optionsMenu()->findChild<QAction *>("communityEditPost")->trigger();
    settle();
    auto *field = host.find<QPlainTextEdit>("communityEditText");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->toPlainText(), "before");
    field->setPlainText("  after  ");
    host.find<QPushButton>("communityEditSave")->click();
    ASSERT_TRUE(waitFor([&] { return !changes.isEmpty(); }));
    EXPECT_EQ(changes[0].first->body, "after");
    EXPECT_EQ(sqlValue("select body from public.community_posts where id = $1", {id.toUtf8()}),
              "after");

    // Closing the share dialog shares nothing; sharing with blanks only shares with no text.
    card->findChild<QPushButton *>("communityShare")->click();
    settle();
    host.find<QToolButton>("communityShareDialogClose")->click();
    // A fixed wait, since a closed dialog gives no event to wait for. The one entry in `changes`
    // is still the edit from before.
    settle(50);
    EXPECT_EQ(changes.size(), 1);
    card->findChild<QPushButton *>("communityShare")->click();
    settle();
    host.find<QPlainTextEdit>("communityShareText")->setPlainText("   ");
    host.find<QPushButton>("communityShareSubmit")->click();
    ASSERT_TRUE(waitFor([&] { return changes.size() == 2; }));
    // The second report is the new post itself, of kind "share" and with its original already
    // attached.
    const CommunityPost &share = *changes[1].first;
    EXPECT_EQ(share.postKind, "share");
    EXPECT_EQ(share.body, "");
    ASSERT_NE(share.originalPost(), nullptr);
    EXPECT_EQ(share.originalPost()->id, id);
    EXPECT_TRUE(waitFor([&] { return host.snack() == "Shared to your timeline."; }));
}

TEST_F(CommunityCardBackend, BroadcastsAndReSharesOfThemActOnTheDelivery) {
    const QString broadcast = sqlValue("insert into public.platform_broadcast_posts (body) values "
                                       "('From the platform') returning id");
    const QString delivery =
        sqlValue("insert into public.platform_broadcast_deliveries (broadcast_id, "
                 "association_id) values ($1, $2) returning id",
                 {broadcast.toUtf8(), tenant.associationId.toUtf8()});
    // A second later than the delivery, so that the two entries never share an instant.
    sqlValue("insert into public.platform_broadcast_shares (delivery_id, user_id, body, "
             "created_at) values ($1, $2, 'worth reading', now() + interval '1 second') "
             "returning 1",
             {delivery.toUtf8(), tenant.secretary.id.toUtf8()});
    // One broadcast makes two entries: the re-share, one second newer, leads, and the plain
    // delivery follows. The re-share has an id of its own and is not marked as a broadcast; the
    // broadcast is its original.
    const CommunityPage page = await(service->loadTimeline());
    ASSERT_EQ(page.posts.size(), 2);
    const CommunityPost &reshare = page.posts[0];
    const CommunityPost &plain = page.posts[1];
    EXPECT_EQ(reshare.body, "worth reading");
    EXPECT_FALSE(reshare.isPlatformBroadcast);
    EXPECT_NE(reshare.id, plain.id);
    ASSERT_NE(reshare.originalPost(), nullptr);
    EXPECT_EQ(reshare.originalPost()->body, "From the platform");

    Host host;
    bool profileOpened = false;
    // Moderation and a profile callback are both given, yet a broadcast shows no menu and a click
    // on its author opens nothing, since no member's profile stands behind it.
    auto *card = new CommunityPostCard(
        plain, service, record(), [&] { profileOpened = true; }, true);
    host.open(card);
    EXPECT_NE(card->findChild<QLabel *>("communityVerifiedBadge"), nullptr);
    EXPECT_EQ(card->optionsMenu(), nullptr);
    QTest::mouseClick(card->findChild<QWidget *>("communityPostAuthor"), Qt::LeftButton);
    EXPECT_FALSE(profileOpened);
    card->findChild<QPushButton *>("communityReact")->click();
    ASSERT_TRUE(waitFor([&] { return !changes.isEmpty(); }));
    EXPECT_TRUE(changes[0].first->reactedByMe);
    // The reaction is stored against the delivery, in a table apart from the one for posts'
    // reactions.
    EXPECT_EQ(
        sqlValue("select count(*) from public.platform_broadcast_reactions where delivery_id = $1",
                 {delivery.toUtf8()}),
        "1");

    // The re-share: no menu even for an administrator, and its reaction is the broadcast's.
    auto *shared = new CommunityPostCard(reshare, service, record(), {}, true);
    host.open(shared);
    EXPECT_EQ(shared->optionsMenu(), nullptr);
    EXPECT_EQ(shared->findChild<QLabel *>("communityVerifiedBadge"), nullptr);
    // This click removes the row that the first card's click made, from 1 to 0. Both cards act on
    // one delivery, so the member has one reaction there and not one for each entry.
    shared->findChild<QPushButton *>("communityReact")->click();
    ASSERT_TRUE(waitFor([&] { return changes.size() == 2; }));
    EXPECT_EQ(
        sqlValue("select count(*) from public.platform_broadcast_reactions where delivery_id = $1",
                 {delivery.toUtf8()}),
        "0");
    // Sharing it shares the broadcast and adds nothing to the list.
    shared->findChild<QPushButton *>("communityShare")->click();
    settle();
    host.find<QPushButton>("communityShareSubmit")->click();
    ASSERT_TRUE(waitFor([&] { return host.snack() == "Shared to your timeline."; }));
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(
        sqlValue("select count(*) from public.platform_broadcast_shares where delivery_id = $1",
                 {delivery.toUtf8()}),
        "2");

    // Its discussion is the broadcast's.
    await(service->addPlatformComment(delivery, "on the broadcast", std::nullopt));
    // The comment was added to the delivery, while the sheet is opened for the re-share; finding
    // its row shows that both lead to one discussion.
    CommunityCommentsSheet sheet(reshare, service, {});
    ASSERT_TRUE(waitFor([&] { return !sheet.isLoading(); }));
    EXPECT_NE(sheet.findChild<QWidget *>("communityCommentRow"), nullptr);
}

// The discussion sheet opened over a window fits it, composer included, and its thread has room
// to scroll, wide and narrow.
TEST_F(CommunityCardBackend, TheDiscussionSheetFitsTheWindowWithRoomForItsThread) {
    const QString id = insertPost(tenant.admin.id);
    for (const int width : {1440, 760}) {
        SCOPED_TRACE(width);
        Host host(width);
        auto *sheet = new CommunityCommentsSheet(load(id), service, {});
        auto shown = host.nav.showBottomSheet(sheet);
        ASSERT_TRUE(waitFor([&] { return sheet->isVisible() && !sheet->isLoading(); }));
        settle();
        const QRect inWindow(sheet->mapTo(&host.nav, QPoint()), sheet->size());
        EXPECT_TRUE(host.nav.rect().contains(inWindow)) << "the whole sheet inside the window";
        auto *send = sheet->findChild<QPushButton *>("communityCommentSend");
        // Compares the button's bottom edge in the navigator's coordinates: a button pushed below
        // the window's edge would still count as visible to Qt.
        EXPECT_LE(send->mapTo(&host.nav, QPoint(0, send->height())).y(), host.nav.height());
        EXPECT_GE(sheet->findChild<QWidget *>("communityCommentsScroll")->height(), 300);
        // The sheet is closed before the host goes out of scope at the end of the round, and the
        // settle gives the closing time to finish.
        host.nav.pop();
        settle(10);
    }
}

TEST_F(CommunityCardBackend, CommentsSheetSendsOnceAsTypedAndAnswersAComment) {
    const QString id = insertPost(tenant.admin.id);
    Host host;
    int added = 0;
    auto *sheet = new CommunityCommentsSheet(load(id), service, [&] { ++added; });
    host.open(sheet);
    ASSERT_TRUE(waitFor([&] { return !sheet->isLoading(); }));
    EXPECT_NE(sheet->findChild<QLabel *>("communityCommentsEmpty"), nullptr);
    auto *input = sheet->findChild<QPlainTextEdit *>("communityCommentInput");
    auto *send = sheet->findChild<QPushButton *>("communityCommentSend");
    input->setPlainText("   ");
    send->click();
    EXPECT_FALSE(sheet->isSending());
    // Unlike an edited post, a comment keeps its outer blanks: " first " is stored as typed.
    input->setPlainText(" first ");
    // Called directly, with no events run in between, so the first send is still under way at the
    // second call. A doubled comment would read " first | first " in the joined text below.
    sheet->_send();
    sheet->_send(); // a second press while sending does nothing
    ASSERT_TRUE(waitFor([&] { return added == 1 && !sheet->isSending(); }));
    EXPECT_EQ(sqlValue("select string_agg(body, '|') from public.community_post_comments where "
                       "post_id = $1",
                       {id.toUtf8()}),
              " first ");
    const QString top =
        sqlValue("select id from public.community_post_comments where post_id = $1", {id.toUtf8()});
    sheet->setReplyTo(top);
    input->setPlainText("answer");
    send->click();
    ASSERT_TRUE(waitFor([&] { return added == 2 && !sheet->isSending(); }));
    const auto rows = sheet->findChildren<QWidget *>("communityCommentRow");
    ASSERT_EQ(rows.size(), 2);
    // The reply target is cleared after sending, so the next comment does not become an answer by
    // accident.
    EXPECT_FALSE(sheet->replyToId().has_value());
    int indented = 0;
    for (QWidget *r : rows)
        indented += r->property("indented").toBool();
    EXPECT_EQ(indented, 1);
}

// Adds scripted file dialogs to the card fixture, so that picking images opens no real window.
// replaceFileDialogs hands back the dialogs it replaces: SetUp keeps them and TearDown puts them
// back. `files` does not own the scripted ones and must not be used after TearDown.
class CommunityComposerBackend : public CommunityCardBackend {
protected:
    void SetUp() override {
        CommunityCardBackend::SetUp();
        auto dialogs = std::make_unique<platform::ScriptedFileDialogs>();
        files = dialogs.get();
        previous = platform::replaceFileDialogs(std::move(dialogs));
    }
    void TearDown() override { platform::replaceFileDialogs(std::move(previous)); }
    // The bytes are no real image; the tests rely on the name and the size. The file is closed,
    // and so fully written, when `f` goes out of scope.
    QString file(const QString &name, qint64 size) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        return path;
    }
    // Counts the bucket's objects under the member's own folder, association then user, which is
    // where uploadImage puts them.
    int storedImages() {
        return sqlValue("select count(*) from storage.objects where bucket_id = 'community-media' "
                        "and name like $1",
                        {(tenant.associationId + "/" + tenant.member.id + "/%").toUtf8()})
            .toInt();
    }
    QTemporaryDir dir;
    platform::ScriptedFileDialogs *files = nullptr;
    std::unique_ptr<platform::FileDialogs> previous;
};

TEST_F(CommunityComposerBackend, PicksUpToTenAndKeepsAllWhenAnImageIsRefused) {
    Host host;
    int posted = 0;
    auto *composer = new CommunityComposer(service, [&] { ++posted; });
    host.open(composer);
    QStringList eight, five;
    for (int i = 0; i < 8; ++i)
        eight << file(QStringLiteral("e%1.png").arg(i), 10);
    for (int i = 0; i < 5; ++i)
        five << file(QStringLiteral("f%1.png").arg(i), 10);
    // The answer is queued before the pick, because the scripted dialog replies from this queue.
    // After eight images there is room for two of the next five: f0 and f1 become numbers 9 and
    // 10, and f2 to f4 are dropped.
    files->openAnswers.enqueue(eight);
    await(composer->_pickImages());
    files->openAnswers.enqueue(five);
    await(composer->_pickImages());
    ASSERT_EQ(composer->pending().size(), 10);
    EXPECT_EQ(composer->pending()[9].name, "f1.png");
    EXPECT_FALSE(composer->findChild<QPushButton *>("communityComposerPhoto")->isEnabled());
    for (int i = 0; i < 6; ++i)
        composer->removePending(0);

    // Blanks alone publish nothing.
    CommunityComposer empty(service, [&] { ++posted; });
    empty.textField()->setPlainText("   ");
    await(empty._publish());
    EXPECT_EQ(posted, 0);

    // The third of four is too large: the first two are stored and then removed again.
    composer->removePending(0);
    composer->removePending(0);
    composer->removePending(0);
    composer->removePending(0);
    files->openAnswers.enqueue({file("a.png", 10), file("b.JPG", 10),
                                file("c.png", CommunityService::maxImageBytes + 1),
                                file("d.png", 10)});
    await(composer->_pickImages());
    ASSERT_EQ(composer->pending().size(), 4);
    composer->textField()->setPlainText("pics");
    await(composer->_publish());
    EXPECT_EQ(posted, 0);
    // A failed publish leaves nothing in storage, while text and pictures stay in the composer, so
    // the member can drop the refused picture and publish again, as happens next.
    EXPECT_EQ(storedImages(), 0);
    EXPECT_EQ(composer->pending().size(), 4);
    EXPECT_EQ(composer->textField()->toPlainText(), "pics");
    EXPECT_EQ(host.snack(), "Could not publish post: Images must be 10 MB or smaller.");

    // Without it the post goes out, ".JPG" stored as jpg with image/jpeg.
    composer->removePending(2);
    // a.png and b.JPG are uploaded a second time here, because the failed attempt took its copies
    // away.
    await(composer->_publish());
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(composer->pending().isEmpty());
    EXPECT_TRUE(composer->textField()->toPlainText().isEmpty());
    // sort_order follows the order of picking, a, b, d, and the last four characters of each path
    // show the extension it was stored with.
    EXPECT_EQ(
        sqlValue("select string_agg(mime_type || ' ' || right(storage_path, 4), ',' order by "
                 "sort_order) from public.community_post_media m join public.community_posts p "
                 "on p.id = m.post_id where p.author_user_id = $1",
                 {tenant.member.id.toUtf8()}),
        "image/png .png,image/jpeg .jpg,image/png .png");
    // extensionOf keeps the case as written and mimeTypeOf ignores it; uploadImage lowers it for
    // the path.
    EXPECT_EQ(CommunityComposer::extensionOf("b.JPG"), "JPG");
    EXPECT_EQ(CommunityComposer::mimeTypeOf("JPG"), "image/jpeg");
    EXPECT_EQ(CommunityComposer::mimeTypeOf("PNG"), "image/png");
    // A name without a dot comes back whole and is no error here; judging extensions is left to
    // uploadImage.
    EXPECT_EQ(CommunityComposer::extensionOf("noext"), "noext");
}

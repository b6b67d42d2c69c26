// The community feed and profile pages on the shared backend: first and cached openings, paging
// near the end, silent failures, the widths that bring the rails and the grid, presence, post
// changes, and the profile's headers, About tab, blocking and profile editing.
#include "app/core/shell_session_fixture.h"
#include "community_fixture.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/manual_clock.h"
#include "core/widgets/masonry_layout.h"
#include "features/community/pages/community_feed_page.h"
#include "features/community/pages/community_profile_page.h"
#include "features/messaging/pages/chat_page.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace kelmar;
using namespace kelmar::community;
using namespace kelmar::test;
using namespace kelmar::test::community_fixture;

namespace {

// Row g is dated g minutes before the insert, so 'post 1' is the newest and 'post <count>' the
// oldest. A later call's single row, one minute old at that later time, therefore sorts ahead of
// everything from an earlier call. The `returning 1` gives sqlValue a value to read.
void insertPosts(const TestTenant &t, const QString &author, int count) {
    sqlValue(
        "insert into public.community_posts (association_id, author_user_id, body, created_at) "
        "select $1, $2, 'post ' || g, now() - make_interval(mins => g) "
        "from generate_series(1, $3::int) g returning 1",
        {t.associationId.toUtf8(), author.toUtf8(), QByteArray::number(count)});
}

class CommunityPages : public ::testing::Test {
protected:
    // Both page caches are static and outlive a test in the same process, so they are emptied
    // before each one; otherwise a page could open with what an earlier test kept. Each test also
    // gets its own tenant, so its post counts start from zero.
    void SetUp() override {
        CommunityFeedPage::clearCache();
        CommunityProfilePage::clearCache();
        tenant = createTenant();
    }
    ShellSession session;
    TestTenant tenant;
};

// Lists the button texts below the named widget in the order findChildren returns them; callers
// compare whole lists, so that order matters. A missing widget gives an empty list, which fails
// the comparison instead of crashing. Hidden buttons are listed too, as visibility is not looked
// at.
QStringList buttonTexts(QWidget *root, const QString &under) {
    QStringList out;
    QWidget *header = root->findChild<QWidget *>(under);
    if (!header)
        return out;
    for (QPushButton *b : header->findChildren<QPushButton *>())
        out << b->text();
    return out;
}

} // namespace

TEST_F(CommunityPages, FeedOpensLoadsPagesNearTheEndAndReopensFromTheCache) {
    // Twenty posts against a first page of 15 leave five for the second page, which makes hasMore
    // true now and false after the next load.
    insertPosts(tenant, tenant.member.id, 20);
    session.signIn(tenant.member);
    Host host;
    auto *page = host.open(new CommunityFeedPage);
    EXPECT_TRUE(page->isLoading());
    EXPECT_NE(page->findChild<QLabel *>("communityLoading"), nullptr);
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
    ASSERT_EQ(page->posts().size(), 15);
    EXPECT_TRUE(page->hasMore());

    // Within 300 pixels of the end the next page loads; just outside nothing happens.
    ASSERT_TRUE(waitFor([&] { return page->scrollArea()->verticalScrollBar()->maximum() > 600; }));
    // The wait above lets the cards get their heights first. With a maximum of only 200, for
    // instance, maximum - 300 would be clamped to 0, which is 200 from the end and so already
    // inside the loading zone.
    QScrollBar *bar = page->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum() - 300);
    // Called directly so the check has certainly run for this position. Exactly 300 pixels remain,
    // and the limit is exclusive: 300 does not load, 299 does.
    page->_onScroll();
    EXPECT_FALSE(page->isLoadingMore());
    // No direct call here: moving the bar must reach the page through its own signal. The flag is
    // read with no event processing in between, so it has to be set within setValue.
    bar->setValue(bar->maximum() - 299);
    EXPECT_TRUE(page->isLoadingMore());
    ASSERT_TRUE(waitFor([&] { return !page->isLoadingMore(); }));
    EXPECT_EQ(page->posts().size(), 20);
    EXPECT_FALSE(page->hasMore());
    // Only the five new cards were built; the 15 already on screen were kept.
    EXPECT_EQ(page->lastBuiltCards(), 5);
    host.close();

    // Reopened: the kept first page at once, without the full-page indicator, then a silent
    // fresh first page.
    insertPosts(tenant, tenant.admin.id, 1);
    // Checked before it is pushed and before any event runs, so the constructor alone must have
    // filled it from the cache. Twenty posts had been loaded, but just the first 15 come back, and
    // the admin's newer post is not among them yet.
    auto *again = new CommunityFeedPage;
    EXPECT_FALSE(again->isLoading());
    EXPECT_EQ(again->posts().size(), 15);
    EXPECT_NE(again->posts()[0].authorUserId, tenant.admin.id);
    EXPECT_TRUE(again->hasMore());
    EXPECT_EQ(again->findChild<QLabel *>("communityLoading"), nullptr);
    host.open(again);
    // The size is 15 both before and after the refresh, since the new post pushes an older one off
    // the first page. Only the first author tells the fresh page from the kept one.
    ASSERT_TRUE(waitFor([&] {
        return again->posts().size() == 15 && again->posts()[0].authorUserId == tenant.admin.id;
    }));
    host.close();

    // A kept timeline older than its image addresses is not shown.
    auto clock =
        std::make_unique<platform::ManualClock>(QDateTime::currentDateTime().addSecs(26 * 60));
    // The previous clock is held so it can be put back at the end of the test; the replacement is
    // global and would otherwise carry on into later tests.
    auto previous = platform::replaceClock(std::move(clock));
    auto *stale = host.open(new CommunityFeedPage);
    EXPECT_TRUE(stale->isLoading());
    EXPECT_TRUE(stale->posts().isEmpty());
    ASSERT_TRUE(waitFor([&] { return !stale->isLoading(); }));
    platform::replaceClock(std::move(previous));
}

TEST_F(CommunityPages, AFailedNextPageIsSilentAndAFailedFirstLoadShowsTheStateCard) {
    insertPosts(tenant, tenant.member.id, 20);
    session.signIn(tenant.member);
    Host host;
    auto *page = host.open(new CommunityFeedPage);
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
    // Signing out is what makes the next request fail, while the page and its 15 posts stay open.
    await(session.client().auth().signOut());
    // Passing false asks for the next page and keeps the posts already loaded, as the later count
    // of 20 shows.
    page->_load(false);
    ASSERT_TRUE(waitFor([&] { return !page->isLoadingMore(); }));
    EXPECT_EQ(page->posts().size(), 15);
    EXPECT_FALSE(page->error().has_value());
    EXPECT_EQ(page->findChild<QWidget *>("communityStateCard"), nullptr);
    // Scrolling again retries.
    session.signIn(tenant.member);
    page->_load(false);
    ASSERT_TRUE(waitFor([&] { return page->posts().size() == 20; }));
    host.close();

    await(session.client().auth().signOut());
    // Without this the kept first page would be shown, and there would be no failed first load to
    // report.
    CommunityFeedPage::clearCache();
    auto *failed = host.open(new CommunityFeedPage);
    ASSERT_TRUE(waitFor([&] { return !failed->isLoading(); }));
    ASSERT_TRUE(failed->error().has_value());
    auto *title = failed->findChild<QLabel *>("communityStateTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Community is unavailable");
    EXPECT_NE(failed->findChild<QPushButton *>("communityTryAgain"), nullptr);
}

TEST_F(CommunityPages, WidthsDecideTheRailsAndTheGridAndAnEmptyFeedInvitesAPost) {
    session.signIn(tenant.member);
    struct Case {
        int width;
        bool rails;
        bool grid;
    };
    // Each limit is tested from both sides: the rails need 1080 and are gone at 1079, the grid
    // needs 640 and is gone at 639. Every case has a Host of its own, resized before the page is
    // opened.
    for (const Case &c : {Case{1080, true, true}, Case{1079, false, true}, Case{640, false, true},
                          Case{639, false, false}}) {
        Host host(c.width);
        auto *page = host.open(new CommunityFeedPage);
        ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
        settle(20);
        EXPECT_EQ(page->showsRails(), c.rails) << c.width;
        EXPECT_EQ(page->timelineIsWide(), c.grid) << c.width;
        QWidget *cards = page->findChild<QWidget *>("communityCards");
        // The layout's type tells the grid from the single column, so this checks the cards
        // themselves against what timelineIsWide() reports.
        EXPECT_EQ(qobject_cast<MasonryLayout *>(cards->layout()) != nullptr, c.grid) << c.width;
        auto *title = page->findChild<QLabel *>("communityStateTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), "Start the conversation");
    }
}

TEST_F(CommunityPages, PresenceChangesAfter120SecondsAndPostChangesApplyInPlace) {
    auto clock =
        std::make_unique<platform::ManualClock>(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    // Taken before the move, because `clock` is null afterwards. The pointer is good only while
    // the manual clock is installed.
    platform::ManualClock *manual = clock.get();
    auto previous = platform::replaceClock(std::move(clock));
    CommunityMemberPresence m;
    m.name = "Ada";
    // The limit is inclusive: last seen 120 seconds ago is still online, 121 is not.
    m.lastSeen = manual->now().addSecs(-120);
    EXPECT_TRUE(CommunityMemberRail::isOnline(m));
    EXPECT_EQ(CommunityMemberRail::tooltipFor(m), "Ada · Online");
    m.lastSeen = manual->now().addSecs(-121);
    EXPECT_FALSE(CommunityMemberRail::isOnline(m));
    // Without a name the tooltip falls back to a general text, and an offline member gets no
    // status after it.
    m.name.clear();
    EXPECT_EQ(CommunityMemberRail::tooltipFor(m), "Association member");
    // The real clock is back before any backend work starts. The manual one is released here, so
    // `manual` must not be used below.
    platform::replaceClock(std::move(previous));

    insertPosts(tenant, tenant.member.id, 3);
    session.signIn(tenant.member);
    Host host;
    auto *page = host.open(new CommunityFeedPage);
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
    ASSERT_EQ(page->posts().size(), 3);
    CommunityPost first = page->posts()[0];
    // The first argument is a changed or new post, the second the id of a removed one. A known id
    // is replaced where it stands and only its card is rebuilt; an unknown id goes to the front; a
    // removal drops the entry. The count runs 3, 3, 4, 3.
    page->_applyPostChange(first.copyWith(QStringLiteral("edited")), std::nullopt);
    EXPECT_EQ(page->posts()[0].body, "edited");
    EXPECT_EQ(page->lastBuiltCards(), 1);
    CommunityPost fresh = first;
    fresh.id = QStringLiteral("new-entry");
    page->_applyPostChange(fresh, std::nullopt);
    EXPECT_EQ(page->posts()[0].id, "new-entry");
    EXPECT_EQ(page->posts().size(), 4);
    page->_applyPostChange(std::nullopt, first.id);
    EXPECT_EQ(page->posts().size(), 3);
    host.close();
    // The cache holds the change.
    auto *again = host.open(new CommunityFeedPage);
    // The id "new-entry" was never stored in the database, so it can only come from the cache. It
    // is read straight after opening, before a silent refresh could replace it with the backend's
    // posts.
    EXPECT_EQ(again->posts()[0].id, "new-entry");
}

TEST_F(CommunityPages, ProfileHeadersAboutTabAndTheCacheOfEachViewer) {
    setUser(tenant.secretary.id, "first_name = 'Sara', last_name = 'Lind', city = 'Lagos', "
                                 "country = 'Nigeria', is_email_verified = true");
    session.signIn(tenant.member);
    Host host;
    auto *own = host.open(new CommunityProfilePage(tenant.member.id));
    ASSERT_TRUE(waitFor([&] { return !own->isLoading(); }));
    EXPECT_EQ(buttonTexts(own, "communityProfileHeader"), QStringList{"Edit profile"});
    EXPECT_NE(own->findChild<QWidget *>("communityComposer"), nullptr);
    EXPECT_NE(own->findChild<QWidget *>("communityEmptyProfileTimeline"), nullptr);
    host.close();

    auto *other = host.open(new CommunityProfilePage(tenant.secretary.id));
    ASSERT_TRUE(waitFor([&] { return !other->isLoading(); }));
    EXPECT_EQ(buttonTexts(other, "communityProfileHeader"), (QStringList{"Chat", "Block member"}));
    EXPECT_EQ(other->findChild<QWidget *>("communityComposer"), nullptr);
    // The secretary has no community_profiles row until the insert further down. The header,
    // location and About tab must therefore work from the user's own data, with no cover.
    EXPECT_FALSE(other->profile().has_value());
    EXPECT_EQ(other->findChild<QWidget *>("communityProfileCover"), nullptr);
    EXPECT_EQ(other->locationText(), "Lagos, Nigeria");
    other->selectTab(1);
    EXPECT_EQ(other->findChild<QLabel *>("communityAboutTitle")->text(), "About Sara Lind");
    EXPECT_TRUE(
        other->findChild<QLabel *>("communityAboutSince")->text().startsWith("Member since "));
    EXPECT_NE(other->findChild<QLabel *>("communityAboutVerified"), nullptr);
    other->selectTab(2);
    EXPECT_NE(other->findChild<QWidget *>("communityEmptyProfileTimeline"), nullptr);
    host.close();

    // Hidden location, even with city and country set.
    sqlValue(
        "insert into public.community_profiles (user_id, bio, show_location) values ($1, 'Hi', "
        "false) returning 1",
        {tenant.secretary.id.toUtf8()});
    // The profile kept from the earlier opening still has a visible location, so it is dropped to
    // make the page read the new row.
    CommunityProfilePage::clearCache();
    auto *hidden = host.open(new CommunityProfilePage(tenant.secretary.id));
    ASSERT_TRUE(waitFor([&] { return !hidden->isLoading(); }));
    EXPECT_EQ(hidden->locationText(), QString());
    host.close();

    // Another association's user: nothing of the first viewer's profile is shown to them.
    const TestTenant other2 = createTenant();
    // The cache is deliberately left filled here. The same profile was just kept for the first
    // viewer, so a page that starts out loading shows that the copy is not shared between viewers.
    session.signIn(other2.admin);
    auto *elsewhere = host.open(new CommunityProfilePage(tenant.secretary.id));
    EXPECT_TRUE(elsewhere->isLoading());
    ASSERT_TRUE(waitFor([&] { return !elsewhere->isLoading(); }));
    ASSERT_NE(elsewhere->findChild<QLabel *>("communityProfileUnavailable"), nullptr);
    EXPECT_EQ(elsewhere->findChild<QLabel *>("communityProfileUnavailable")->text(),
              "This member is unavailable.");
}

TEST_F(CommunityPages, ChatOpensTheChatWithTheProfilesMember) {
    setUser(tenant.secretary.id, "first_name = 'Sara', last_name = 'Lind', city = 'Lagos'");
    session.signIn(tenant.member);
    Host host;
    auto *page = host.open(new CommunityProfilePage(tenant.secretary.id));
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
    QPushButton *chat = nullptr;
    for (QPushButton *b :
         page->findChild<QWidget *>("communityProfileHeader")->findChildren<QPushButton *>())
        if (b->text() == "Chat")
            chat = b;
    ASSERT_NE(chat, nullptr);
    chat->click();
    ASSERT_TRUE(
        waitFor([&] { return qobject_cast<messaging::ChatPage *>(host.nav.currentPage()); }));
    const auto *chatPage = qobject_cast<messaging::ChatPage *>(host.nav.currentPage());
    EXPECT_EQ(chatPage->activeMember().id(), tenant.secretary.id);
    EXPECT_EQ(chatPage->activeMember().fullName(), "Sara Lind");
    EXPECT_EQ(chatPage->activeMember().city(), std::optional<QString>("Lagos"));
    // Two pages were pushed, the profile and then the chat, so two are popped.
    host.close();
    host.close();
}

TEST_F(CommunityPages, BlockingSwitchesTheButtonsAndTheEditedBioStopsAt500) {
    session.signIn(tenant.member);
    Host host;
    auto *page = host.open(new CommunityProfilePage(tenant.secretary.id));
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
    EXPECT_TRUE(page->chatAllowed());
    page->_toggleBlock();
    ASSERT_TRUE(waitFor([&] { return page->isBlocked(); }));
    EXPECT_TRUE(
        waitFor([&] { return host.snack() == "Member blocked. Direct chat is now unavailable."; }));
    // Both buttons change: "Chat" becomes "Chat unavailable" and "Block member" becomes "Unblock".
    EXPECT_EQ(buttonTexts(page, "communityProfileHeader"),
              (QStringList{"Chat unavailable", "Unblock"}));
    EXPECT_FALSE(page->chatAllowed());
    // Removes the first message so that the wait below sees the one from unblocking.
    host.nav.clearSnackBars();
    page->_toggleBlock();
    ASSERT_TRUE(waitFor([&] { return !page->isBlocked(); }));
    EXPECT_TRUE(waitFor([&] { return host.snack() == "Member unblocked."; }));
    host.close();

    auto *own = host.open(new CommunityProfilePage(tenant.member.id));
    ASSERT_TRUE(waitFor([&] { return !own->isLoading(); }));
    own->_editProfile();
    settle();
    // Searched from the navigator, because the editor is not looked for inside the profile page.
    auto *bio = host.nav.findChild<QPlainTextEdit *>("communityEditProfileBio");
    ASSERT_NE(bio, nullptr);
    bio->setPlainText(QString(600, 'b'));
    EXPECT_EQ(bio->toPlainText().size(), 500);
    host.nav.findChild<QPushButton *>("communityEditProfileSave")->click();
    ASSERT_TRUE(waitFor([&] { return host.snack() == "Community profile updated."; }));
    // Reads back the stored row: 500 of the 600 characters, the location still shown, and no
    // cover. The coalesce is needed because joining a null path with || would make the whole
    // result null.
    EXPECT_EQ(
        sqlValue(
            "select length(bio) || ' ' || show_location || ' ' || "
            "coalesce(cover_image_path, '-') from public.community_profiles where user_id = $1",
            {tenant.member.id.toUtf8()}),
        "500 true -");
}

TEST_F(CommunityPages, OwnProfileShowsPostsSharesAndPhotosAndDropsARemovedOne) {
    session.signIn(tenant.member);
    CommunityService service(&session.client());
    // Encodes a plain 320 by 200 picture in memory; the different colours give three different
    // files.
    const auto png = [](QColor colour) {
        QImage image(320, 200, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    const QByteArray a = png(Qt::red), b = png(Qt::blue), c = png(Qt::green);
    const QString first = await(service.uploadImage(a, "png", "image/png"));
    const QString second = await(service.uploadImage(b, "png", "image/png"));
    const QString cover = await(service.uploadImage(c, "png", "image/png"));
    const QString post = await(
        service.createPost("with pictures", {CommunityUpload{first, "image/png", a.size()},
                                             CommunityUpload{second, "image/png", b.size()}}));
    await(service.updateMyProfile("Hello", cover, true));
    await(service.sharePost(post, "look"));
    insertPosts(tenant, tenant.member.id, 4);
    Host host;
    auto *own = host.open(new CommunityProfilePage(tenant.member.id));
    ASSERT_TRUE(waitFor([&] { return !own->isLoading(); }));
    settle(300);
    // One post with pictures, one share and four plain posts make six; the share counts as an
    // entry of its own.
    EXPECT_EQ(own->posts().size(), 6);
    EXPECT_EQ(own->findChildren<QWidget *>("communityPostCard").size(), 6);
    // Both come from the post with pictures; neither the cover nor the share adds to them.
    EXPECT_EQ(own->photos().size(), 2);
    own->selectTab(2);
    settle(20);
    EXPECT_EQ(own->findChildren<QWidget *>("communityProfilePhoto").size(), 2);
    own->selectTab(0);
    settle(20);
    // Removing the post takes its two photos along, while the share stays: six entries become
    // five.
    own->_applyPostChange(std::nullopt, post);
    settle(20);
    EXPECT_EQ(own->posts().size(), 5);
    EXPECT_TRUE(own->photos().isEmpty());
}

TEST_F(CommunityPages, ProfileAvatarStandsOverTheBannerAndTheTabsStayOnceTheHeaderScrollsAway) {
    insertPosts(tenant, tenant.secretary.id, 30);
    session.signIn(tenant.member);
    Host host(600); // one column of cards: the timeline is taller than the view
    auto *page = host.open(new CommunityProfilePage(tenant.secretary.id));
    ASSERT_TRUE(waitFor([&] { return !page->isLoading(); }));
    settle(300);

    // The ringed avatar is centred and overlaps the banner's lower edge by 52 pixels.
    auto *header = page->findChild<QWidget *>("communityProfileHeader");
    auto *banner = page->findChild<QWidget *>("communityProfileBanner");
    auto *ring = page->findChild<QWidget *>("communityProfileAvatarRing");
    ASSERT_TRUE(header && banner && ring);
    // Both boxes are mapped into the header's coordinates, since the widgets' own positions are
    // relative to their parents.
    const QRect bannerBox(banner->mapTo(header, QPoint()), banner->size());
    const QRect ringBox(ring->mapTo(header, QPoint()), ring->size());
    // QRect::bottom() is top + height - 1, hence the + 1. A banner from 0 with height 200 has
    // bottom() 199 and its edge at 200, so the ring's top must be at 148.
    EXPECT_EQ(bannerBox.bottom() + 1 - ringBox.top(), 52);
    // One pixel is allowed for integer rounding: a 116 wide ring starting at 242 in a 600 wide
    // header has center().x() 299, against 300 for the header.
    EXPECT_LE(std::abs(ringBox.center().x() - header->width() / 2), 1);
    EXPECT_EQ(ring->size(), QSize(116, 116));
    auto *name = page->findChild<QLabel *>("communityProfileName");
    EXPECT_GE(name->mapTo(header, QPoint()).y(), ringBox.bottom());

    // At the top only the inline tab bar shows; scrolled past it, the pinned copy stands at the
    // view's top, and a rebuild of the same tab keeps it there.
    auto *scroll = page->findChild<QScrollArea *>("communityProfileScroll");
    auto *pinned = page->findChild<QWidget *>("communityProfilePinnedTabs");
    ASSERT_TRUE(scroll && pinned);
    EXPECT_FALSE(pinned->isVisible());
    auto *tabs = page->findChild<QWidget *>("communityProfileTabs");
    // The scroll range must reach well past the inline tabs, or scrolling to the end would not
    // move them out of view.
    ASSERT_TRUE(waitFor([&] { return scroll->verticalScrollBar()->maximum() > tabs->y() + 200; }));
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle(20);
    EXPECT_TRUE(pinned->isVisible());
    EXPECT_EQ(pinned->geometry().top(), scroll->viewport()->geometry().top());
    page->selectTab(0);
    settle(300);
    // Looked up again because selecting a tab rebuilds the content, and the earlier pointers may
    // no longer be valid.
    scroll = page->findChild<QScrollArea *>("communityProfileScroll");
    pinned = page->findChild<QWidget *>("communityProfilePinnedTabs");
    ASSERT_TRUE(scroll && pinned);
    EXPECT_TRUE(waitFor([&] { return pinned->isVisible(); }));
    scroll->verticalScrollBar()->setValue(0);
    settle(20);
    EXPECT_FALSE(pinned->isVisible());
}

// The announcements page over a feed double: its loading, empty and list views, the next page
// asked for within 200 pixels of the end, and what a row shows of a sparse announcement.
#include "app/backend/coro_test_util.h"
#include "app/features/notifications_fakes.h"

#include "core/navigation/app_navigator.h"
#include "core/providers/provider_scope.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/messaging/notifications/announcements_state.h"
#include "features/messaging/pages/messaging_pages.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

using namespace kelmar::messaging;

// Runs the real page and controller on a root scope whose announcements provider is built over the
// fixture's feed and user. A test changes the feed first and then calls open(), because opening
// the page already loads. TearDown resets the scope while feed and user still exist, since the
// controller is built over them.
class AllAnnouncementsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::ProviderScope::startRoot({announcementsProvider.overrideWith([this](core::Ref) {
            return std::make_unique<AnnouncementsController>(announcementsSourceOf(&feed),
                                                             user.fn());
        })});
    }
    void TearDown() override { core::ProviderScope::resetRoot(); }
    AllAnnouncementsPage *open() { return host.open<AllAnnouncementsPage>(); }
    // Reads from the same root scope that SetUp started, so it is valid only between SetUp and
    // TearDown.
    AnnouncementsController &controller() {
        return core::ProviderScope::root().read(announcementsProvider);
    }

    FakeFeed feed;
    FakeUser user;
    PageHost host;
    // Bound to a member of host, so it must stay declared after it: members are initialised in
    // declaration order.
    core::AppNavigator &navigator = host.navigator;
};

TEST_F(AllAnnouncementsPageTest, PagesNearTheEndAndStopsAfterAShortPage) {
    feed.setRows(20);
    // Row 21 lands alone on the second page, behind the 20 rows of the first, and has neither
    // user_name nor description.
    feed.rows.append(QJsonObject{{"id", "sparse"}, {"action", "create"}});
    // Requests past offset 0 stay pending until release(), which keeps the loading indicator on
    // screen long enough to be checked.
    feed.holds = [](int offset) {
        return offset > 0;
    };
    AllAnnouncementsPage *page = open();
    ASSERT_EQ(controller().state().items.size(), 20);
    QScrollBar *bar = page->pullToRefresh()->scrollArea()->verticalScrollBar();
    // The range follows once the rows are laid out, which a loaded machine may defer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 400; }, 5000)) << bar->maximum();
    // One pixel outside the trigger distance, so the count must stay at the initial fetch. The
    // wait for a maximum above 400 keeps this position well clear of the top.
    bar->setValue(bar->maximum() - 201);
    settleEvents();
    EXPECT_EQ(feed.fetches, 1);
    bar->setValue(bar->maximum() - 200);
    // A second scroll while the first request is still held must not start another, hence 2
    // fetches and not 3.
    bar->setValue(bar->maximum());
    settleEvents();
    EXPECT_EQ(feed.fetches, 2);
    EXPECT_TRUE(page->findChild<QWidget *>("announcementsLoadingMore")->isVisible());
    feed.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller().state().items.size() == 21; }, 2000));
    EXPECT_FALSE(controller().state().hasMore);
    // Well inside the trigger distance again, but the second page brought 1 row and cleared
    // hasMore, so the count stays at 2.
    bar->setValue(bar->maximum() - 10);
    settleEvents();
    EXPECT_EQ(feed.fetches, 2);
    EXPECT_EQ(controller().state().currentPage, 1);

    // The sparse row: "Unknown" for the missing user, an empty body, the table's title.
    QTest::qWait(20);
    // The tile is found by its row's id, not by its place in the list, so the order of
    // findChildren does not matter.
    const QList<QWidget *> tiles = page->findChildren<QWidget *>("announcementTile");
    QWidget *last = nullptr;
    for (QWidget *tile : tiles)
        if (tile->property("row").toJsonObject().value("id") == QJsonValue("sparse"))
            last = tile;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->findChild<QLabel *>("announcementUser")->text(), "Unknown");
    EXPECT_EQ(last->findChild<QLabel *>("announcementDescription")->text(), "");
    EXPECT_EQ(last->findChild<QLabel *>("announcementTitle")->text(), "New Item");
}

TEST_F(AllAnnouncementsPageTest, WithoutAnAssociationShowsTheEmptyViewAndQueriesNothing) {
    // Has to happen before open(), which starts the load that looks for the association.
    feed.associationId.reset();
    AllAnnouncementsPage *page = open();
    EXPECT_TRUE(page->findChild<QWidget *>("announcementsEmpty")->isVisible());
    EXPECT_FALSE(page->pullToRefresh()->isVisible());
    EXPECT_EQ(feed.fetches, 0);
}

TEST_F(AllAnnouncementsPageTest, TextsOfOtherMembersAreShownAsTyped) {
    feed.rows = {QJsonObject{{"id", "a"},
                             {"action", "join"},
                             {"user_name", "<b>Eve</b>"},
                             {"description", "<img src=x>hello"}}};
    AllAnnouncementsPage *page = open();
    auto *description = page->findChild<QLabel *>("announcementDescription");
    ASSERT_NE(description, nullptr);
    // text() returns the raw string in every format, so only the format check shows that the tags
    // are not rendered. QLabel's default, AutoText, would treat such a string as rich text.
    EXPECT_EQ(description->textFormat(), Qt::PlainText);
    EXPECT_EQ(description->text(), "<img src=x>hello");
    EXPECT_EQ(page->findChild<QLabel *>("announcementUser")->textFormat(), Qt::PlainText);
}

} // namespace
} // namespace kelmar::test

// The notification center's and the announcements' held states over a feed double that counts
// fetches: paging by 20, the three ways of loading, local updates, loads that overlap, and the
// reset that keeps one user's rows out of the next user's state.
#include "app/backend/coro_test_util.h"
#include "app/features/notifications_fakes.h"

#include "features/messaging/notifications/announcements_state.h"
#include "features/messaging/notifications/notifications_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelmar::test {
namespace {

using messaging::AnnouncementsController;
using messaging::NotificationsController;

// One step of a scripted run, so that a table row can list its calls as data. The two apply
// overloads turn a step into a call on their own controller; Clear has a meaning for notifications
// only.
enum class Op { Ensure, More, Background, Manual, Clear };

// Hands back the started task for the caller to await. Each case but Clear returns from within the
// switch; Clear breaks out because its call comes in two parts.
QCoro::Task<> apply(NotificationsController &c, Op op) {
    switch (op) {
    case Op::Ensure:
        return c.ensureLoaded();
    case Op::More:
        return c.loadMore();
    case Op::Background:
        return c.refreshInBackground();
    case Op::Manual:
        return c.refreshManually();
    case Op::Clear:
        break;
    }
    // The clear finishes at once and gives no task, so the refresh below supplies one to await. It
    // must not fetch, or the counts of the clearing test would be off by one.
    c.clearAllLocal();
    return c.refreshInBackground(); // an initialized empty list: fetches nothing
}

// Ensure goes through the default branch. Clear would end there too, but the test that uses it
// returns before that part when it runs for announcements.
QCoro::Task<> apply(AnnouncementsController &c, Op op) {
    switch (op) {
    case Op::More:
        return c.loadMore();
    case Op::Background:
        return c.refreshInBackground();
    case Op::Manual:
        return c.refreshManually();
    default:
        return c.ensureLoaded();
    }
}

// Declared without a body: only the two specializations below exist, so another controller type
// needs one of its own. The feed goes in as a raw pointer, which is why the tests declare the feed
// before the controller and so destroy it after.
template<class C> std::unique_ptr<C> make(FakeFeed *feed, const FakeUser &user);
template<> std::unique_ptr<NotificationsController> make(FakeFeed *feed, const FakeUser &user) {
    return std::make_unique<NotificationsController>(notificationsFetch(feed), user.fn());
}
template<> std::unique_ptr<AnnouncementsController> make(FakeFeed *feed, const FakeUser &user) {
    return std::make_unique<AnnouncementsController>(announcementsSourceOf(feed), user.fn());
}

// Holds nothing itself; it only gives the typed tests a name. Each TYPED_TEST body runs once for
// each controller in Controllers, with TypeParam as that type.
template<class C> class HeldListState : public ::testing::Test {};
using Controllers = ::testing::Types<NotificationsController, AnnouncementsController>;
TYPED_TEST_SUITE(HeldListState, Controllers);

TYPED_TEST(HeldListState, OperationsPageByTwentyAndFetchOnlyWhenTheyMust) {
    const bool notifications = std::is_same_v<TypeParam, NotificationsController>;
    // With 20 rows the first page is full, so hasMore stays true; the second fetch brings 0 rows
    // and ends paging, and the third step fetches nothing: 2 fetches. With 65 rows, three pages
    // hold 60, then a refresh goes back to the first 20 and makes 4 fetches. Before any load
    // hasMore is already true, as the row without a load expects.
    const struct Case {
        const char *name;
        int rows;
        std::vector<Op> ops;
        int items;
        bool hasMore;
        int fetches;
        bool initialized;
    } cases[] = {
        {"20 then 0 rows", 20, {Op::Ensure, Op::More, Op::More}, 20, false, 2, true},
        {"19 rows end paging", 19, {Op::Ensure, Op::More}, 19, false, 1, true},
        {"refresh after three pages",
         65,
         {Op::Ensure, Op::More, Op::More, Op::Manual},
         20,
         true,
         4,
         true},
        {"background refresh after three pages",
         65,
         {Op::Ensure, Op::More, Op::More, Op::Background},
         20,
         true,
         4,
         true},
        {"ensureLoaded twice loads once", 5, {Op::Ensure, Op::Ensure}, 5, false, 1, true},
        {"background refresh before any load", 5, {Op::Background}, 0, true, 0, false},
        {"background refresh of an empty list", 0, {Op::Ensure, Op::Background}, 0, false, 1, true},
        {"manual refresh loads first", 5, {Op::Manual}, 5, false, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Feed, user and controller are new for each case, so fetch counts start from zero and no
        // rows carry over.
        FakeFeed feed;
        feed.setRows(c.rows);
        FakeUser user;
        auto controller = make<TypeParam>(&feed, user);
        // Each step is finished before the next begins; loads that overlap are left to the next
        // test.
        for (Op op : c.ops)
            await(apply(*controller, op));
        EXPECT_EQ(controller->state().items.size(), c.items);
        EXPECT_EQ(controller->state().hasMore, c.hasMore);
        EXPECT_EQ(controller->state().initialized, c.initialized);
        EXPECT_EQ(feed.fetches, c.fetches);
        // Neither flag may stay set, including after the steps that returned without fetching.
        EXPECT_FALSE(controller->state().isInitialLoading);
        EXPECT_FALSE(controller->state().isLoadingMore);
    }
    // A plain run-time test is enough, since the code below compiles for both types: it reaches
    // the controller's clear only through apply.
    if (!notifications)
        return;
    // Cleared locally: still initialized, so only a manual refresh loads again.
    FakeFeed feed;
    feed.setRows(30);
    FakeUser user;
    auto controller = make<TypeParam>(&feed, user);
    // Only the first Ensure fetches. After the clear, Ensure finds the state initialized,
    // Background finds an empty list and More finds hasMore false, so the count stays at 1.
    for (Op op : {Op::Ensure, Op::Clear, Op::Ensure, Op::Background, Op::More})
        await(apply(*controller, op));
    EXPECT_TRUE(controller->state().items.isEmpty());
    EXPECT_TRUE(controller->state().initialized);
    EXPECT_EQ(feed.fetches, 1);
    await(apply(*controller, Op::Manual));
    EXPECT_EQ(controller->state().items.size(), 20);
    EXPECT_EQ(feed.fetches, 2);
}

TYPED_TEST(HeldListState, TwoLoadMoreCallsFetchOnceAndARefreshDuringAPageKeepsBoth) {
    FakeFeed feed;
    feed.setRows(45);
    // The first page is answered at once and further pages wait for release(), which lets a
    // refresh overtake a page already asked for.
    feed.holds = [](int offset) {
        return offset > 0;
    };
    FakeUser user;
    auto controller = make<TypeParam>(&feed, user);
    await(controller->ensureLoaded());
    // Neither call is awaited yet. QCoro tasks start running when called, so the second loadMore
    // meets the first one still in flight.
    auto first = controller->loadMore();
    auto second = controller->loadMore();
    settleEvents();
    EXPECT_TRUE(controller->state().isLoadingMore);
    EXPECT_EQ(feed.fetches, 2); // the first page and one further page

    // A first-page refresh completes while the page is in flight, with a new newest row.
    feed.rows.prepend(QJsonObject{{"id", "fresh"}, {"is_read", false}});
    // Offset 0 is not held back, so this finishes while the page at offset 20 is still waiting.
    await(controller->refreshManually());
    EXPECT_EQ(controller->state().items.first().value("id").toString(), "fresh");
    feed.release();
    await(std::move(first));
    await(std::move(second));
    const auto &items = controller->state().items;
    // The refreshed first page and the late further page are both kept: 20 + 20. An answer that
    // replaced the list, or was dropped, would leave 20.
    ASSERT_EQ(items.size(), 40);
    EXPECT_EQ(items.first().value("id").toString(), "fresh");
    // The further page was fetched from offset 20 of the feed as it stood then.
    EXPECT_EQ(items.at(20).value("id").toString(), "n19");
    // One entry per fetch in the order asked: first page, the single further page of the two
    // loadMore calls, then the refresh.
    EXPECT_EQ(feed.offsets, (QList<int>{0, 20, 0}));
}

TYPED_TEST(HeldListState, AnswerForASignedOutUserIsDroppedAndTheNextUserStartsEmpty) {
    FakeFeed feed;
    feed.setRows(25);
    // Holding the first page keeps the initial load open across the sign-out below.
    feed.holds = [](int offset) {
        return offset == 0;
    };
    FakeUser user;
    auto controller = make<TypeParam>(&feed, user);
    auto load = controller->ensureLoaded();
    settleEvents();
    EXPECT_TRUE(controller->state().isInitialLoading);

    // The reset has to come before release(), so that the answer reaches a state that has already
    // been emptied.
    controller->reset(); // signed out
    *user.id = QStringLiteral("user-2");
    feed.release();
    await(std::move(load));
    // The late answer brings 25 rows to choose from, yet neither rows nor the initialized flag may
    // come from it, and the loading flag must not be left on.
    EXPECT_TRUE(controller->state().items.isEmpty());
    EXPECT_FALSE(controller->state().initialized);
    EXPECT_FALSE(controller->state().isInitialLoading);

    // Another user signed in without a reset: the state starts over before loading for them.
    feed.holds = [](int) {
        return false;
    };
    await(controller->ensureLoaded());
    EXPECT_EQ(controller->state().items.size(), 20);
    *user.id = QStringLiteral("user-3");
    // The state is initialized here, so for the same user this call would fetch nothing.
    await(controller->ensureLoaded());
    EXPECT_EQ(controller->state().items.size(), 20);
    // The item count is 20 for both users and cannot tell them apart; the fetch count can. One
    // fetch was the dropped one, one was for user-2 and one for user-3.
    EXPECT_EQ(feed.fetches, 3);
}

TYPED_TEST(HeldListState, ControllerDroppedDuringAFetchIsNotTouchedWhenItAnswers) {
    FakeFeed feed;
    feed.setRows(5);
    feed.holds = [](int) {
        return true;
    };
    FakeUser user;
    auto controller = make<TypeParam>(&feed, user);
    auto load = controller->ensureLoaded();
    settleEvents();
    // This is the reset of the unique_ptr, which destroys the controller, not the controller's own
    // reset() used in the test above.
    controller.reset(); // the scope holding it went
    feed.release();
    // The task outlives its controller and must still come to an end, without using any member
    // after the fetch answers.
    await(std::move(load));
    EXPECT_EQ(feed.fetches, 1);
}

TEST(NotificationsState, LocalUpdatesReplaceRowsAndLeaveUnknownIdsAlone) {
    FakeFeed feed;
    feed.setRows(3);
    FakeUser user;
    NotificationsController controller(notificationsFetch(&feed), user.fn());
    await(controller.ensureLoaded());
    // A copy of the list taken before the updates. It serves as the expected value for unknown ids
    // and later shows that an update left earlier copies alone.
    const QList<QJsonObject> before = controller.state().items;

    controller.markAsReadLocal(QStringLiteral("unknown"));
    controller.removeById(QStringLiteral("unknown"));
    EXPECT_EQ(controller.state().items, before);

    controller.markAsReadLocal(QStringLiteral("n1"));
    EXPECT_EQ(controller.state().items.at(1).value("is_read"), QJsonValue(true));
    EXPECT_EQ(controller.state().items.at(0).value("is_read"), QJsonValue(false));
    EXPECT_EQ(before.at(1).value("is_read"), QJsonValue(false)); // a copy, not the held map

    controller.removeById(QStringLiteral("n0"));
    ASSERT_EQ(controller.state().items.size(), 2);
    EXPECT_EQ(controller.state().items.first().value("id").toString(), "n1");
    controller.markAllReadLocal();
    for (const QJsonObject &row : controller.state().items)
        EXPECT_EQ(row.value("is_read"), QJsonValue(true));
    controller.clearAllLocal();
    EXPECT_TRUE(controller.state().items.isEmpty());
    // With hasMore false a later loadMore has nothing to fetch, and with initialized still true
    // neither has ensureLoaded.
    EXPECT_FALSE(controller.state().hasMore);
    EXPECT_TRUE(controller.state().initialized);
}

TEST(AnnouncementsState, AssociationIsResolvedOnceAndItsAbsenceQueriesNothing) {
    FakeFeed feed;
    feed.setRows(45);
    FakeUser user;
    AnnouncementsController controller(announcementsSourceOf(&feed), user.fn());
    await(controller.ensureLoaded());
    await(controller.loadMore());
    await(controller.refreshManually());
    await(controller.refreshInBackground());
    // Four loading calls share one look-up of the association: its id is kept in the state and
    // used again by paging and by both kinds of refresh.
    EXPECT_EQ(feed.resolves, 1);
    EXPECT_EQ(controller.state().associationId, QStringLiteral("assoc-1"));
    // loadMore had moved on to a further page; a refresh returns to the first one, which is
    // counted from 0.
    EXPECT_EQ(controller.state().currentPage, 0);

    FakeFeed lone;
    lone.associationId.reset();
    AnnouncementsController without(announcementsSourceOf(&lone), user.fn());
    await(without.ensureLoaded());
    await(without.refreshManually());
    await(without.loadMore());
    EXPECT_EQ(lone.fetches, 0);
    // Having no association counts as a finished load with nothing in it, so later calls do not
    // keep trying and paging has ended.
    EXPECT_TRUE(without.state().initialized);
    EXPECT_FALSE(without.state().hasMore);

    FakeUser nobody;
    // The arrow clears the id behind the pointer, not the pointer itself, so the user function
    // still has something to read and finds no user there.
    nobody.id->reset();
    FakeFeed signedOut;
    AnnouncementsController noUser(announcementsSourceOf(&signedOut), nobody.fn());
    await(noUser.ensureLoaded());
    EXPECT_EQ(signedOut.resolves + signedOut.fetches, 0);
}

TEST(AnnouncementsState, FailedFirstLoadPassesOnAndLeavesItUninitialized) {
    FakeFeed feed;
    feed.setRows(5);
    feed.failResolve = true;
    FakeUser user;
    AnnouncementsController controller(announcementsSourceOf(&feed), user.fn());
    // The exception travels through the task to whoever awaits it; the controller does not swallow
    // it.
    EXPECT_THROW(await(controller.ensureLoaded()), std::runtime_error);
    EXPECT_FALSE(controller.state().initialized);
    // The loading flag has to be lowered on the failing path too. Together with initialized
    // staying false, this is what lets the second ensureLoaded below try again.
    EXPECT_FALSE(controller.state().isInitialLoading);
    feed.failResolve = false;
    await(controller.ensureLoaded());
    EXPECT_EQ(controller.state().items.size(), 5);
    EXPECT_EQ(controller.state().currentPage, 0);
}

} // namespace
} // namespace kelmar::test

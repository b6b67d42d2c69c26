// The dashboards' latest-announcements card on a feed double and the manual clock: placeholders,
// rows, the empty view and the one report of its first load, its per-user cache, and the
// debounced reload on changes of its own association.
#include "app/backend/coro_test_util.h"
#include "app/core/platform_scoped_seams.h"
#include "app/core/shell_session_fixture.h"
#include "app/features/notifications_fakes.h"

#include "core/backend/realtime_types.h"
#include "core/platform/manual_clock.h"
#include "core/services/ui_cache_manager.h"
#include "features/messaging/widgets/latest_announcements.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

using messaging::LatestAnnouncements;

// Puts the card on a feed whose fetches can be held, while a manual clock decides when the reveal
// and the debounce elapse. The fixture swaps the feed in as the announcements source and clears
// the cache around each test; cards built by its helper share one report counter. Two kinds of
// time run side by side: fetches finish on the real event loop, so tests poll for them, whereas
// the reveal and the debounce wait for the clock to be advanced. Widgets are counted after a frame
// has passed, and hidden or deleted-flagged ones are left out.
int countNamed(QWidget *card, const char *name) {
    int n = 0;
    for (QWidget *w : card->findChildren<QWidget *>(QString::fromLatin1(name)))
        n += w->isVisibleTo(card) && !w->property("_deleted").toBool() ? 1 : 0;
    return n;
}

class LatestAnnouncementsCard : public ::testing::Test {
protected:
    void SetUp() override {
        previous = messaging::replaceAnnouncementsSource(announcementsSourceOf(&feed));
        messaging::clearLatestAnnouncementsCache();
        feed.setRows(3, QStringLiteral("a"));
        // setRows writes just id, is_read and title. The association added here equals the id the
        // feed resolves to.
        for (QJsonObject &row : feed.rows) {
            row.insert("association_id", "assoc-1");
            row.insert("action", "join");
        }
    }
    // The source's closures hold a pointer to feed, so the previous source goes back in before the
    // fixture's members are destroyed.
    void TearDown() override {
        messaging::clearLatestAnnouncementsCache();
        messaging::replaceAnnouncementsSource(previous);
    }
    std::unique_ptr<LatestAnnouncements> card() {
        auto made = std::make_unique<LatestAnnouncements>(5, [this] { ++reports; });
        made->resize(500, 400);
        made->show();
        return made;
    }
    // Lets the deleted rows go, so that only what is on screen is counted.
    static void frame() {
        // processEvents leaves DeferredDelete events queued, so they are sent by hand. The second
        // pass takes widgets whose deletion was posted while the events settled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settleEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static core::PostgresChangePayload change(core::PostgresChangeEvent event, QJsonObject row) {
        core::PostgresChangePayload p;
        p.eventType = event;
        p.table = QStringLiteral("announcements");
        // A delete carries just the id of the old row and no association, and the row argument is
        // ignored for it.
        if (event == core::PostgresChangeEvent::Delete)
            p.oldRecord = QJsonObject{{"id", "gone"}};
        else
            p.newRecord = row;
        return p;
    }

    ShellSession session;
    ScopedClock<platform::ManualClock> clock;
    FakeFeed feed;
    messaging::AnnouncementsSource previous;
    int reports = 0;
};

TEST_F(LatestAnnouncementsCard, WithoutACacheShowsPlaceholdersThenRowsAndReportsAfterTheReveal) {
    const TestTenant tenant = createTenant();
    session.signIn(tenant.member);
    // Holding every fetch keeps the card in its loading state until release().
    feed.holds = [](int) {
        return true;
    };
    auto shown = card();
    frame();
    EXPECT_EQ(countNamed(shown.get(), "announcementPlaceholder"),
              LatestAnnouncements::kPlaceholderRows);
    feed.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->announcements().isEmpty(); }, 2000));
    frame();
    EXPECT_EQ(countNamed(shown.get(), "announcementTile"), 3);
    EXPECT_EQ(countNamed(shown.get(), "announcementPlaceholder"), 0);
    // The rows are in place while the reveal is still running; the report waits for the clock to
    // pass kRevealDuration, hence zero before the advance and one after it.
    EXPECT_EQ(reports, 0);
    clock->advance(LatestAnnouncements::kRevealDuration);
    EXPECT_EQ(reports, 1);
    EXPECT_FALSE(shown->isLoading());

    // Empty: the placeholders stay until the reveal has run, then the empty view.
    feed.rows.clear();
    feed.holds = [](int) {
        return false;
    };
    // The first card's load filled the cache; without this the second card would start from those
    // three rows instead of placeholders.
    messaging::clearLatestAnnouncementsCache();
    int emptyReports = 0;
    LatestAnnouncements empty(5, [&] { ++emptyReports; });
    empty.show();
    // Fetch one belonged to the first card, so a count of two means that the empty card's own
    // fetch has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return feed.fetches == 2; }, 2000));
    frame();
    EXPECT_EQ(countNamed(&empty, "announcementPlaceholder"), 2);
    clock->advance(LatestAnnouncements::kRevealDuration);
    frame();
    EXPECT_EQ(countNamed(&empty, "announcementsCardEmpty"), 1);
    EXPECT_EQ(emptyReports, 1);
    // Four more reveal durations would bring out a timer that repeats the report.
    clock->advance(LatestAnnouncements::kRevealDuration * 4);
    EXPECT_EQ(emptyReports, 1);
}

TEST_F(LatestAnnouncementsCard, FromTheCacheShowsRowsAtOnceReportsAfterTheFrameThenLoadsSilently) {
    const TestTenant tenant = createTenant();
    session.signIn(tenant.member);
    {
        // The first card is destroyed at the end of this block, so the rows the next one shows at
        // once can come only from the cache.
        auto first = card();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !first->announcements().isEmpty(); }, 2000));
        clock->advance(LatestAnnouncements::kRevealDuration);
    }
    reports = 0;
    // The fourth row tells the two sources apart: three rows are the cached list, four the fetched
    // one.
    feed.rows.prepend(QJsonObject{{"id", "newest"}, {"association_id", "assoc-1"}});
    feed.holds = [](int) {
        return true;
    };
    auto again = card();
    EXPECT_EQ(again->announcements().size(), 3);
    EXPECT_FALSE(again->isLoading());
    EXPECT_EQ(reports, 0);
    frame();
    EXPECT_EQ(countNamed(again.get(), "announcementTile"), 3);
    EXPECT_EQ(countNamed(again.get(), "announcementPlaceholder"), 0);
    // The clock has not moved since the card was made: with cached rows the report follows the
    // frame, not the reveal.
    EXPECT_EQ(reports, 1);
    feed.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->announcements().size() == 4; }, 2000));
    EXPECT_EQ(feed.resolves, 1); // the association came from the cache
    clock->advance(LatestAnnouncements::kRevealDuration * 2);
    EXPECT_EQ(reports, 1);

    // The sign-out purge empties the cache: the next card starts with placeholders.
    UiCacheManager::clearAllInMemoryUiCaches();
    // release() left this flag set, and holds alone does not stop a fetch once it is. Clearing it
    // makes the next load wait again.
    feed.released = false;
    auto afterPurge = card();
    EXPECT_TRUE(afterPurge->isLoading());
    EXPECT_TRUE(afterPurge->announcements().isEmpty());
    feed.release();
}

TEST_F(LatestAnnouncementsCard, ABurstOfOwnChangesReloadsOnceAndOthersNone) {
    const TestTenant tenant = createTenant();
    session.signIn(tenant.member);
    auto shown = card();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown->announcements().isEmpty(); }, 2000));
    clock->advance(LatestAnnouncements::kRevealDuration);
    ASSERT_NE(shown->channel(), nullptr);
    EXPECT_EQ(shown->channel()->name(), "public:announcements:association_id=eq.assoc-1");
    const int before = feed.fetches;

    const QJsonObject own{{"id", "x"}, {"association_id", "assoc-1"}};
    // The changes fall at 0, 100 and 200 ms of the manual clock, and the debounce is advanced from
    // 300 ms. One additional fetch shows that the three were merged.
    for (int i = 0; i < 3; ++i) {
        shown->_onAnnouncementChange(change(core::PostgresChangeEvent::Insert, own));
        clock->advance(std::chrono::milliseconds(100));
    }
    clock->advance(LatestAnnouncements::kRefreshDebounce);
    ASSERT_TRUE(QTest::qWaitFor([&] { return feed.fetches == before + 1; }, 2000));
    settleEvents();

    // Neither the insert for another association nor the delete without one may start a reload, so
    // the fetch count stays where the burst left it after twice the debounce.
    shown->_onAnnouncementChange(
        change(core::PostgresChangeEvent::Insert, {{"id", "y"}, {"association_id", "assoc-2"}}));
    shown->_onAnnouncementChange(change(core::PostgresChangeEvent::Delete, {}));
    clock->advance(LatestAnnouncements::kRefreshDebounce * 2);
    settleEvents();
    EXPECT_EQ(feed.fetches, before + 1);
}

TEST_F(LatestAnnouncementsCard, WithoutAUserShowsTheEmptyViewReportsOnceAndAsksNothing) {
    auto shown = card();
    frame();
    EXPECT_EQ(reports, 0);
    clock->advance(LatestAnnouncements::kRevealDuration);
    frame();
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(countNamed(shown.get(), "announcementsCardEmpty"), 1);
    // Both counters start at zero and only grow, so a zero sum means that neither the association
    // nor the rows were asked for.
    EXPECT_EQ(feed.resolves + feed.fetches, 0);
    EXPECT_EQ(shown->channel(), nullptr);
}

TEST_F(LatestAnnouncementsCard, ViewAllOpensTheAnnouncementsPage) {
    PageHost host;
    // The card itself is pushed as a page, which gives the button's click a navigator to open the
    // announcements page in.
    auto *shown = new LatestAnnouncements(5, [] {});
    auto pushed = host.navigator.push(shown);
    Q_UNUSED(pushed);
    QTest::qWait(20);
    QTest::mouseClick(shown->findChild<QPushButton *>("viewAllAnnouncements"), Qt::LeftButton);
    QTest::qWait(20);
    ASSERT_NE(host.navigator.currentPage(), nullptr);
    EXPECT_EQ(host.navigator.currentPage()->objectName(), "AllAnnouncementsPage");
}

} // namespace
} // namespace kelmar::test

// The activity cards and the secretary's log page on the shared backend: the administrator's
// four newest entries with their titles and tiles, the secretary's meeting and election entries
// kept live, and the log's pages of twenty with swipes and the run-long caches.
#include "app/features/dashboards_fixture.h"

#include "core/services/ui_cache_manager.h"
#include "features/assoc_admin/widgets/recent_activities.h"
#include "features/members/pages/member_directory_pages.h"
#include "features/secretary/pages/secretary_activities_page.h"
#include "features/secretary/widgets/activity_log.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

using assoc_admin::RecentActivities;
using secretary::ActivityLog;
using secretary::SecretaryActivitiesPage;
using namespace std::chrono_literals;

// An entry `minutesAgo` old; a null description, user name or stamp is stored as missing where
// the table allows.
QString addEntry(const TestTenant &t, const char *entityType, int minutesAgo,
                 const char *action = "create", const char *iconType = "meeting_created",
                 const char *description = "Entry") {
    // The stamp comes from the database's clock, so entries are ordered by `minutesAgo` alone. The
    // row belongs to the tenant's secretary under the fixed name "Sam", which the "By Sam" line
    // checked below depends on.
    const SqlResult r = adminSql(
        "insert into public.activity_logs (association_id, user_id, user_name, action, "
        "entity_type, description, icon_type, created_at) values ($1::uuid, $2::uuid, 'Sam', $3, "
        "$4, $5, $6, now() - make_interval(mins => $7::int)) returning id",
        {t.associationId.toUtf8(), t.secretary.id.toUtf8(), action, entityType, description,
         iconType, QByteArray::number(minutesAgo)});
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and do
    // not compile in a function that returns one. The id returned lets a test delete or hide this
    // very row.
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

QStringList titles(QWidget *card) {
    settle();
    // Rows released with deleteLater() stay children of the card until this event is handled, so
    // without the flush findChildren() could still list rows that a reload has replaced.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    // isVisibleTo(card) asks about visibility relative to the card, so rows count even while the
    // card itself is covered or not shown, and rows hidden within the card do not.
    for (QWidget *row : card->findChildren<QWidget *>("activityRow"))
        if (row->isVisibleTo(card))
            out << row->findChild<QLabel *>("activityTitle")->text();
    return out;
}

TEST(RecentActivityLines, TitlesAndTilesByKind) {
    EXPECT_EQ(assoc_admin::recentActivityTitle("join"), "New Member Joined");
    EXPECT_EQ(assoc_admin::recentActivityTitle("leave"), "Member Left");
    EXPECT_EQ(assoc_admin::recentActivityTitle("update"), "Member Updated");
    // An action without a title of its own falls back to the plain "Activity". The card test below
    // uses this to tell its one "join" entry from the rest.
    EXPECT_EQ(assoc_admin::recentActivityTitle("approve"), "Activity");
    EXPECT_EQ(assoc_admin::recentActivityTile("member_join").second, "person_add");
    EXPECT_EQ(assoc_admin::recentActivityTile("member_leave").first, QColor("#F59E0B"));
    // A tile is a pair of colour and icon name. A kind without its own tile, such as "payment",
    // gets the fallback pair.
    const auto other = assoc_admin::recentActivityTile("payment");
    EXPECT_EQ(other.first, QColor("#7C3AED"));
    EXPECT_EQ(other.second, "notifications_active");
}

TEST(RecentActivitiesCard, ShowsTheFourNewestThenTheCacheAtOnce) {
    // The cache outlives a single card, so entries left by an earlier test in the same run would
    // make the first card skip its loading state.
    assoc_admin::clearAssocAdminRecentActivitiesCache();
    RecentActivities::revealDuration() = 30ms;
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    // Ages run from 60 minutes (i = 0) down to 55 (i = 5), so the "join" entry is the newest and
    // must lead. Of the six, i = 5, 4, 3 and 2 fill the four places.
    for (int i = 0; i < 6; ++i)
        addEntry(t, "member", 60 - i, i == 5 ? "join" : "approve", "member_join");
    // This entry is newer than the six above, so it would take the first place if the card did not
    // keep to its own association.
    addEntry(other, "member", 0, "leave");
    ShellSession session;
    session.signIn(t.admin);
    int reports = 0;
    auto *card = new RecentActivities([&] { ++reports; });
    HostedNavigator host(card);
    EXPECT_EQ(card->findChildren<QWidget *>("activitiesPlaceholder").size(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 8000));
    EXPECT_EQ(titles(card), QStringList({"New Member Joined", "Activity", "Activity", "Activity"}));

    auto *again = new RecentActivities([&] { ++reports; });
    // Checked before the card is hosted: the constructor alone must fill the four entries from the
    // cache, with no event loop run in between.
    EXPECT_EQ(again->activities().size(), 4);
    EXPECT_FALSE(again->isLoading());
    host.navigator->push(again);
    // Both cards raise the same counter, so 2 means one report from each. A card drawn from the
    // cache must still report to its owner.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 2; }, 1000));

    again->findChild<QPushButton *>("activitiesViewAll")->click();
    settle();
    EXPECT_TRUE(qobject_cast<members::AllActivitiesPage *>(host.top()));

    // Clearing the in-memory caches drops this card's entries, so the next card starts out
    // loading. The secretary's log further down keeps its rows through the same call.
    UiCacheManager::clearAllInMemoryUiCaches();
    auto *fresh = new RecentActivities({});
    EXPECT_TRUE(fresh->isLoading());
    delete fresh;
    RecentActivities::revealDuration() = 500ms;
}

TEST(SecretaryActivityLogCard, ShowsMeetingAndElectionEntriesAndFollowsItsAssociation) {
    ActivityLog::revealDuration() = 30ms;
    const TestTenant t = createTenant();
    addEntry(t, "payment", 1, "create", "payment", "A payment");
    ShellSession session;
    session.signIn(t.secretary);
    int reports = 0;
    auto *card = new ActivityLog([&] { ++reports; });
    HostedNavigator host(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports == 1; }, 8000));
    // The association's only entry is a payment, a kind this card leaves out, so the load ends in
    // the empty state and still reports once.
    EXPECT_NE(card->findChild<QWidget *>("activityLogEmpty"), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->isSubscribed(); }, 2000));
    settle(500); // the channel joins

    // Another association's meeting entry changes nothing; ours arrives.
    const TestTenant other = createTenant();
    addEntry(other, "meeting", 0);
    // Nothing signals that an event was ignored, so a fixed wait has to stand in for it before the
    // list is checked.
    settle(300);
    EXPECT_TRUE(card->activities().isEmpty());
    const QString id = addEntry(t, "election", 0, "create", "vote", "Vote opened");
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->activities().size() == 1; }, 5000));
    EXPECT_EQ(titles(card), QStringList{"Vote opened"});
    const QLabel *by = card->findChild<QLabel *>("activityLine1");
    ASSERT_NE(by, nullptr);
    EXPECT_EQ(by->text(), "By Sam • Just now");

    // A delete carries only the key: the card reloads and the row leaves.
    adminSql("delete from public.activity_logs where id = $1::uuid", {id.toUtf8()});
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->activities().isEmpty(); }, 5000));

    card->findChild<QPushButton *>("activityLogViewAll")->click();
    settle();
    EXPECT_TRUE(qobject_cast<SecretaryActivitiesPage *>(host.top()));
    // The insert and the delete above both changed the rows, yet the callback ran only for the
    // first load.
    EXPECT_EQ(reports, 1);
    ActivityLog::revealDuration() = 500ms;
}

void scrollToEnd(SecretaryActivitiesPage *page) {
    auto *scroll = page->findChild<QScrollArea *>("activitiesScroll");
    // The scroll bar's maximum is right only after the layout has taken in the new rows, so this
    // settles first. Jumping to the end is what makes the page ask for its next twenty.
    settle();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
}

TEST(SecretaryActivitiesLog, PagesOfTwentySwipesAndTheReopenedCache) {
    const TestTenant t = createTenant();
    QStringList ids; // newest first
    // Entry i is i minutes old, so ids.at(n) is the id expected at position n. The 45 rows make
    // pages of 20, 20 and 5, alternating between the two kinds the log shows.
    for (int i = 0; i < 45; ++i)
        ids << addEntry(t, i % 2 ? "meeting" : "election", i);
    addEntry(t, "document", 0);
    ShellSession session;
    session.signIn(t.secretary);
    auto *page = new SecretaryActivitiesPage;
    HostedNavigator host(page, 1440);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 8000));
    EXPECT_EQ(page->rows().size(), 20);
    EXPECT_TRUE(page->hasMore());

    // The fourth row swiped away stays among the loaded rows, so the next page starts at 21.
    page->hideRow(ids.at(3));
    EXPECT_EQ(page->visibleRows().size(), 19);
    scrollToEnd(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->rows().size() == 40; }, 5000));
    // If the next page were counted from the 19 visible rows, ids.at(19) would come a second time
    // and stand here instead.
    EXPECT_EQ(page->rows().at(20).value("id").toString(), ids.at(20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoadingMore(); }, 5000));
    scrollToEnd(page);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->rows().size() == 45; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoadingMore(); }, 5000));
    // The last page brought 5 rows instead of 20, which tells the page that nothing follows.
    EXPECT_FALSE(page->hasMore());
    for (const QJsonObject &row : page->rows())
        EXPECT_NE(row.value("entity_type").toString(), "document");

    // Reopened in the same run (sign-out leaves this cache): drawn at once, the swiped row still
    // hidden after the background refresh brings back the first page.
    UiCacheManager::clearAllInMemoryUiCaches();
    auto *again = new SecretaryActivitiesPage;
    EXPECT_FALSE(again->isLoading());
    EXPECT_EQ(again->rows().size(), 45);
    host.navigator->push(again);
    // The drop from 45 cached rows to 20 is the sign that the background refresh has replaced
    // them. The swiped row is among those 20, which leaves 19 visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return again->rows().size() == 20; }, 5000));
    EXPECT_EQ(again->visibleRows().size(), 19);

    // "Clear all activities" empties the page but is not kept.
    again->clearAll();
    EXPECT_TRUE(again->visibleRows().isEmpty());
    EXPECT_TRUE(again->findChild<QWidget *>("activitiesEmpty")->isVisible());
    // A third page built from the cache shows what was kept: 20 rows less the swiped one. A single
    // swipe is remembered across pages, while clearing affects only the page it was done on.
    auto *third = new SecretaryActivitiesPage;
    EXPECT_EQ(third->visibleRows().size(), 19);
    delete third;
}

TEST(SecretaryActivitiesLog, WithoutAnAssociationTheLoadEndsEmpty) {
    const TestMember lone = createLoneUser();
    ShellSession session;
    session.signIn(lone);
    auto *page = new SecretaryActivitiesPage;
    HostedNavigator host(page);
    // With no association there is nothing to query, so the page must leave its loading state by
    // itself and not wait for rows.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->isLoading(); }, 8000));
    EXPECT_TRUE(page->findChild<QWidget *>("activitiesEmpty")->isVisible());
}

} // namespace
} // namespace kelmar::test

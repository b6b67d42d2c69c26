// The notification center and the announcements against the shared backend: a delete or
// mark-read of someone else's notice reports its failure, the channels carry no other user's
// notices and no other association's announcements, and a sign-out leaves the next user with
// empty states and no cached card.
#include "app/backend/coro_test_util.h"
#include "app/core/shell_session_fixture.h"

#include "core/backend/realtime_channel.h"
#include "core/providers/provider_scope.h"
#include "core/services/notification_service.h"
#include "features/messaging/notifications/announcements_source.h"
#include "features/messaging/notifications/announcements_state.h"
#include "features/messaging/notifications/notifications_state.h"
#include "features/messaging/widgets/latest_announcements.h"

#include <QTest>

#include <gtest/gtest.h>

namespace kelmar::test {
namespace {

// Inserts the row by SQL and not through the signed-in client, so a test can create notices for
// users other than the current one. Returns the new row's id.
QString addNotice(const TestMember &user, const QString &associationId,
                  const QString &title = QStringLiteral("Hello")) {
    return adminSql("insert into public.notifications (user_id, association_id, type, title, "
                    "message) values ($1, $2, 'general', $3, 'A notice') returning id",
                    {user.id.toUtf8(), associationId.toUtf8(), title.toUtf8()})
        .value();
}

// Returns void because ASSERT_TRUE needs that. A failed insert ends only this helper, and the
// calling test runs on with the failure recorded.
void addAnnouncement(const QString &associationId, const QString &description) {
    const SqlResult r =
        adminSql("insert into public.announcements (association_id, action, entity_id, "
                 "description) values ($1::uuid, 'join', $2, $3)",
                 {associationId.toUtf8(), unique("entry").toUtf8(), description.toUtf8()});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

// The signed-in member owns one of three notices; the others belong to a colleague in the same
// association and to a member of another. Both service calls return an optional that holds a value
// on failure and is empty on success.
TEST(NotificationCenterBackend, RefusedDeleteAndMarkReadReportTheirFailure) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString mine = addNotice(a.member, a.associationId);
    const QString colleagues = addNotice(a.secretary, a.associationId);
    const QString outsiders = addNotice(b.member, b.associationId);
    ShellSession session;
    session.signIn(a.member);
    NotificationService &service = NotificationService::instance();
    for (const QString &id : {colleagues, outsiders}) {
        EXPECT_TRUE(await(service.markAsReadReporting(id)).has_value());
        EXPECT_TRUE(await(service.deleteNotificationReporting(id)).has_value());
        // One query checks both calls: the row must still exist and still be unread.
        EXPECT_EQ(adminSql("select is_read from public.notifications where id = $1", {id.toUtf8()})
                      .value(),
                  "f");
    }
    // Marking comes before deleting, since afterwards the row is gone and there is nothing left to
    // mark.
    EXPECT_EQ(await(service.markAsReadReporting(mine)), std::nullopt);
    EXPECT_EQ(await(service.deleteNotificationReporting(mine)), std::nullopt);
    EXPECT_EQ(adminSql("select count(*) from public.notifications where id = $1", {mine.toUtf8()})
                  .value(),
              "0");
    // A malformed id is a failure too, never a query of something else.
    EXPECT_TRUE(await(service.deleteNotificationReporting("x' or 1=1 --")).has_value());
}

TEST(NotificationCenterBackend, ChannelsCarryOnlyTheUsersNoticesAndTheirAssociationsAnnouncements) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    ShellSession session;
    session.signIn(a.member);
    QStringList announced;
    QStringList noticed;
    int subscribed = 0;
    const auto onStatus = [&](core::RealtimeSubscribeStatus status, const QString &) {
        // Other statuses add 0, so a total of 2 means that both channels are live.
        subscribed += status == core::RealtimeSubscribeStatus::Subscribed ? 1 : 0;
    };
    core::RealtimeChannel *announcements = session.client().channel(
        QStringLiteral("public:announcements:association_id=eq.") + a.associationId);
    announcements
        ->onPostgresChanges(core::PostgresChangeEvent::All, "public", "announcements",
                            [&](const core::PostgresChangePayload &c) {
                                // Deletes reach every subscriber (the key only), others' too.
                                if (c.eventType != core::PostgresChangeEvent::Delete)
                                    announced << c.newRecord.value("description").toString();
                            })
        .subscribe(onStatus);
    // Neither the channel name nor the callback filters by user, so the list records whatever this
    // channel delivers.
    core::RealtimeChannel *notices =
        session.client().channel(QStringLiteral("notifications_changes"));
    notices
        ->onPostgresChanges(core::PostgresChangeEvent::Insert, "public", "notifications",
                            [&](const core::PostgresChangePayload &c) {
                                noticed << c.newRecord.value("title").toString();
                            })
        .subscribe(onStatus);
    // Inserts made before both subscriptions stand could be missed, so nothing is written until
    // then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return subscribed == 2; }, 5000));

    // The foreign rows go in first and the user's own last. Once the own rows have arrived, the
    // extra 500 ms leaves time for a stray foreign one to show up as well.
    addAnnouncement(b.associationId, "theirs");
    addNotice(a.secretary, a.associationId, "colleague's");
    addNotice(b.member, b.associationId, "outsider's");
    addAnnouncement(a.associationId, "ours");
    addNotice(a.member, a.associationId, "mine");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !announced.isEmpty() && !noticed.isEmpty(); }, 5000));
    QTest::qWait(500);
    // Comparing whole lists also catches a row that is delivered twice.
    EXPECT_EQ(announced, QStringList{"ours"});
    EXPECT_EQ(noticed, QStringList{"mine"});
    // The callbacks hold references to the local lists, which are destroyed before the session
    // because they were declared after it. Removing the channels here ends the deliveries first.
    session.client().removeChannel(announcements);
    session.client().removeChannel(notices);
}

// The same two controllers are kept across the sign-out, so their state has to be cleared in
// place. User a has 3 notices and 1 announcement, user b has 1 and none, so the counts tell whose
// data is shown.
TEST(NotificationCenterBackend, AfterSignOutTheNextUserStartsWithEmptyStatesAndNoCachedCard) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    for (int i = 0; i < 3; ++i)
        addNotice(a.member, a.associationId);
    addNotice(b.member, b.associationId);
    addAnnouncement(a.associationId, "ours");
    ShellSession session;
    core::ProviderScope::startRoot();
    session.signIn(a.member);
    auto &notifications = core::ProviderScope::root().read(messaging::notificationsProvider);
    auto &announcements = core::ProviderScope::root().read(messaging::announcementsProvider);
    await(notifications.ensureLoaded());
    await(announcements.ensureLoaded());
    EXPECT_EQ(notifications.state().items.size(), 3);
    EXPECT_EQ(announcements.state().items.size(), 1);
    {
        // This card lives only long enough to load a's announcement, the content that the card
        // built after the next sign-in must not start with.
        messaging::LatestAnnouncements card(5, [] {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !card.announcements().isEmpty(); }, 5000));
    }

    // A load still running at sign-out is dropped when it answers.
    auto late = notifications.refreshManually();
    await(session.client().auth().signOut());
    EXPECT_FALSE(notifications.state().initialized);
    EXPECT_TRUE(notifications.state().items.isEmpty());
    EXPECT_FALSE(announcements.state().associationId.has_value());
    // State is checked before and after the pending load finishes, because its late answer could
    // otherwise fill the emptied list again.
    await(std::move(late));
    EXPECT_TRUE(notifications.state().items.isEmpty());

    session.signIn(b.member);
    messaging::LatestAnnouncements card(5, [] {});
    // Checked before anything is awaited, so rows present at this point could only come from a
    // cache.
    EXPECT_TRUE(card.isLoading());
    EXPECT_TRUE(card.announcements().isEmpty());
    await(notifications.ensureLoaded());
    await(announcements.ensureLoaded());
    EXPECT_EQ(notifications.state().items.size(), 1);
    EXPECT_EQ(notifications.state().items.first().value("user_id").toString(), b.member.id);
    EXPECT_TRUE(announcements.state().items.isEmpty());
    // An empty list alone could mean that nothing was loaded; the association id shows that the
    // state now belongs to b.
    EXPECT_EQ(announcements.state().associationId, b.associationId);
    core::ProviderScope::resetRoot();
}

// Wraps the real source in a counter and follows it: 1 fetch for the first load, 2 after the
// burst, still 2 after a foreign insert.
TEST(NotificationCenterBackend, CardReloadsOnceForABurstOfItsOwnInsertsAndNeverForOthers) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    ShellSession session;
    session.signIn(a.member);
    int fetches = 0;
    messaging::AnnouncementsSource counting = messaging::AnnouncementsSource::backend();
    // Copied out before the member is replaced, so the wrapper calls the real fetch and not
    // itself.
    const auto fetch = counting.fetch;
    counting.fetch = [&fetches, fetch](QString associationId, int offset, int count) {
        ++fetches;
        return fetch(std::move(associationId), offset, count);
    };
    const messaging::AnnouncementsSource previous = messaging::replaceAnnouncementsSource(counting);
    // A cached result could spare the card its first fetch and shift every count below.
    messaging::clearLatestAnnouncementsCache();
    {
        messaging::LatestAnnouncements card(5, [] {});
        // Waits for the subscription, as the reloads counted below are set off by inserts arriving
        // on this channel.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return card.channel() && card.channel()->isSubscribed(); }, 5000));
        ASSERT_EQ(fetches, 1);
        for (int i = 0; i < 3; ++i)
            addAnnouncement(a.associationId, QStringLiteral("ours %1").arg(i));
        addAnnouncement(b.associationId, "theirs");
        ASSERT_TRUE(QTest::qWaitFor([&] { return card.announcements().size() == 3; }, 5000));
        // Gives any further reload time to run. Three inserts of its own and one foreign insert
        // may add only a single fetch to the first.
        QTest::qWait(800);
        EXPECT_EQ(fetches, 2);
        for (const QJsonObject &row : card.announcements())
            EXPECT_EQ(row.value("association_id").toString(), a.associationId);

        // Sent alone after the quiet period, because a reload caused by the foreign row in the
        // burst could have been hidden in the shared one.
        addAnnouncement(b.associationId, "theirs again");
        QTest::qWait(1000);
        EXPECT_EQ(fetches, 2);
    }
    messaging::clearLatestAnnouncementsCache();
    // The counting source refers to the local fetches, so the previous one must be back before
    // this test returns. The card is already gone by then, as its block has ended.
    messaging::replaceAnnouncementsSource(previous);
}

} // namespace
} // namespace kelmar::test

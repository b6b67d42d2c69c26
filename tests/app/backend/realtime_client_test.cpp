// Realtime through the client against the backend: change delivery with filters and key-only
// deletes, one channel name shared by two listeners, presence between two clients, and the
// rejoin after a dropped socket.
#include "client_fixture.h"

using namespace kelmar::clienttest;

namespace {

// The handler captures this object's address, so a recorder has to stay in place, neither copied
// from nor moved, for as long as its channel can still deliver changes.
struct Recorder {
    QList<PostgresChangePayload> changes;
    RealtimeChannel::ChangeHandler handler() {
        return [this](const PostgresChangePayload &p) {
            changes << p;
        };
    }
};

// Returns once the channel reports subscribed, so a row inserted right after the call falls inside
// the subscription. A timeout is recorded as a failure without stopping the test, and the channel
// pointer is returned either way.
RealtimeChannel *subscribeLive(TestClient &c, const QString &name, const QString &association,
                               Recorder &rec) {
    RealtimeChannel *ch = c->channel(name);
    ch->onPostgresChanges(PostgresChangeEvent::All, "public", tables().live,
                          "association_id=eq." + association, rec.handler())
        .subscribe();
    EXPECT_TRUE(waitUntil([&] { return ch->isSubscribed(); }));
    return ch;
}

// Asks for the id back with the insert and takes the answer as one object instead of a list.
// toInteger gives 0 when the id is absent or not a number, so a failed insert shows up as row 0 in
// later filters.
qint64 insertLive(TestClient &c, const QString &association, const QString &body) {
    const QJsonObject row =
        await(c->from(tables().live)
                  .insert(QJsonObject{{"association_id", association}, {"body", body}})
                  .select("id")
                  .single());
    return row.value("id").toInteger();
}

} // namespace

TEST(RealtimeClient, ChangesReachTheChannelWithKeyOnlyDeletes) {
    TestClient c;
    signInFresh(c);
    // A fresh association id per test keeps rows written by other tests or earlier runs out of the
    // filter.
    const QString assoc = newUuid();
    Recorder rec;
    subscribeLive(c, unique("live_"), assoc, rec);

    const qint64 id = insertLive(c, assoc, "first");
    // Written between the first insert and its update, so a filter that let it through would put
    // an Insert at index 1, where an Update is expected below.
    insertLive(c, newUuid(), "elsewhere"); // another association: filtered out
    await(c->from(tables().live).update({{"body", "second"}}).eq("id", id).execute());
    // Visibility of an update is checked against the row as it stands when the change is fanned
    // out; a row already deleted by then is no longer visible, so wait for the update first.
    ASSERT_TRUE(waitUntil([&] { return rec.changes.size() >= 2; }));
    await(c->from(tables().live).delete_().eq("id", id).execute());
    ASSERT_TRUE(waitUntil([&] { return rec.changes.size() >= 3; }));
    EXPECT_EQ(rec.changes[0].eventType, PostgresChangeEvent::Insert);
    EXPECT_EQ(rec.changes[0].newRecord.value("body").toString(), "first");
    EXPECT_EQ(rec.changes[0].table, tables().live);
    EXPECT_EQ(rec.changes[1].eventType, PostgresChangeEvent::Update);
    EXPECT_EQ(rec.changes[1].newRecord.value("body").toString(), "second");
    EXPECT_EQ(rec.changes[2].eventType, PostgresChangeEvent::Delete);
    // The whole object is compared, so a delete that carried body or association_id besides the
    // key would fail here.
    EXPECT_EQ(rec.changes[2].oldRecord, (QJsonObject{{"id", double(id)}}));
    // Gives a surplus event time to arrive; without the pause the count of 3 would hold trivially,
    // right after the wait above.
    kelmar::test::pump(200);
    EXPECT_EQ(rec.changes.size(), 3);
}

TEST(RealtimeClient, TwoListenersShareOneChannelName) {
    TestClient c;
    signInFresh(c);
    const QString assoc = newUuid();
    const QString name = unique("shared_");
    Recorder first, second;
    RealtimeChannel *a = subscribeLive(c, name, assoc, first);
    RealtimeChannel *b = subscribeLive(c, name, assoc, second);
    insertLive(c, assoc, "both");
    // One insert has to raise both counts from 0 to 1: each handle gets the change once, though
    // both use the same name.
    ASSERT_TRUE(waitUntil([&] { return first.changes.size() == 1 && second.changes.size() == 1; }));

    c->removeChannel(a);
    insertLive(c, assoc, "second only");
    // Waiting on the second listener shows that the change was delivered, which gives the
    // unchanged count of the first its meaning.
    ASSERT_TRUE(waitUntil([&] { return second.changes.size() == 2; }));
    EXPECT_EQ(first.changes.size(), 1);

    c->removeChannel(b);
    EXPECT_TRUE(c->realtime().channels().isEmpty());
    insertLive(c, assoc, "nobody");
    // Nothing is left to wait for once both handles are gone, so a fixed pause stands in for a
    // condition.
    kelmar::test::pump(300);
    EXPECT_EQ(second.changes.size(), 2);
}

TEST(RealtimeClient, PresenceIsSeenByAnotherClient) {
    TestClient alice, bob;
    const TestUser a = signInFresh(alice);
    signInFresh(bob);
    const QString name = unique("presence_");

    int syncs = 0;
    RealtimeChannel *watch = bob->channel(name);
    watch->onPresenceSync([&] { ++syncs; }).subscribe();
    // Bob is subscribed before Alice tracks, so he has to learn of her from a presence message
    // that arrives while he is already watching.
    ASSERT_TRUE(waitUntil([&] { return watch->isSubscribed(); }));

    RealtimeChannel *me = alice->channel(name);
    me->onPresenceSync([] {}).subscribe();
    ASSERT_TRUE(waitUntil([&] { return me->isSubscribed(); }));
    EXPECT_TRUE(
        await(me->track(QJsonObject{{"user_id", a.id}, {"online_at", "2026-12-27T15:00:00"}})));

    // Searches the metas by user_id because the presence key is not known to the test. The state
    // is read again on each call, so the same lambda serves for waiting until she appears and
    // until she is gone.
    auto seesAlice = [&] {
        for (const auto &metas : watch->presenceState()) {
            for (const QJsonObject &m : metas) {
                if (m.value("user_id").toString() == a.id)
                    return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(seesAlice));
    EXPECT_GT(syncs, 0);

    // Alice stays joined here, so her disappearance has to come from the untrack itself and not
    // from leaving the channel.
    EXPECT_TRUE(await(me->untrack()));
    ASSERT_TRUE(waitUntil([&] { return !seesAlice(); }));
}

TEST(RealtimeClient, RejoinsAfterTheSocketDrops) {
    TestClient c;
    signInFresh(c);
    const QString assoc = newUuid();
    Recorder rec;
    QList<RealtimeSubscribeStatus> statuses;
    RealtimeChannel *ch = c->channel(unique("drop_"));
    ch->onPostgresChanges(PostgresChangeEvent::Insert, "public", tables().live,
                          "association_id=eq." + assoc, rec.handler())
        .subscribe([&](RealtimeSubscribeStatus s, const QString &) { statuses << s; });
    ASSERT_TRUE(waitUntil([&] { return ch->isSubscribed(); }));

    c->realtime().abortConnection();
    // Counts Subscribed reports instead of asking isSubscribed, which could still hold the answer
    // from before the drop. The first report belongs to the original join, the second to the
    // rejoin.
    ASSERT_TRUE(
        waitUntil([&] { return statuses.count(RealtimeSubscribeStatus::Subscribed) == 2; }));
    EXPECT_TRUE(statuses.contains(RealtimeSubscribeStatus::ChannelError));
    // Inserted after the second Subscribed, so the test does not depend on what happens to changes
    // made while the socket was down.
    insertLive(c, assoc, "after the drop");
    ASSERT_TRUE(waitUntil([&] { return rec.changes.size() == 1; }));
    EXPECT_EQ(rec.changes[0].newRecord.value("body").toString(), "after the drop");
}

// The realtime client's side of the wire against the shared golden frames: what it sends
// (join, track, broadcast, token, heartbeat, leave) must match them, and what the server sends
// in their shape must reach the right handlers. A stand-in server drives the socket.
#include "coro_test_util.h"
#include "fake_realtime_server.h"
#include "golden_frames.h"

#include "core/backend/realtime_client.h"

#include <gtest/gtest.h>

using namespace kelmar::core;
using namespace kelmar::clienttest;
using kelmar::test::await;
using kelmar::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// Shortens the waits so that reconnects and rejoins happen within a test's patience. The heartbeat
// interval keeps its default; tests that depend on heartbeats set it themselves before they
// subscribe.
std::unique_ptr<RealtimeClient> makeClient(const FakeRealtimeServer &server) {
    auto rt = std::make_unique<RealtimeClient>(server.baseUrl(), QStringLiteral("pk-test"));
    rt->timing.reconnectDelays = {50ms};
    rt->timing.rejoinDelay = 50ms;
    rt->timing.pushTimeout = 2000ms;
    return rt;
}

// Accepts a join with an empty ok reply (a join without change bindings).
void acceptJoin(FakeRealtimeServer &server, const QJsonObject &join) {
    // The join's own ref goes into both fields: ref pairs the reply with the request, and join_ref
    // names the join that later frames on this topic belong to.
    server.send(fillGolden("ok_reply", {{"topic", join.value("topic")},
                                        {"ref", join.value("ref")},
                                        {"join_ref", join.value("ref")}}));
}

} // namespace

TEST(RealtimeFrames, JoinAndChangesFollowTheGoldenFrames) {
    FakeRealtimeServer server;
    ASSERT_TRUE(server.listen());
    auto rt = makeClient(server);
    // Set before the channel subscribes, so the token travels inside the join frame, where it is
    // matched below as access_token.
    rt->setAuth(QStringLiteral("user-token"));

    QList<PostgresChangePayload> got;
    QList<RealtimeSubscribeStatus> statuses;
    RealtimeChannel *ch = rt->channel(QStringLiteral("room"));
    ch->onPostgresChanges(PostgresChangeEvent::All, "public", "notes", "association_id=eq.A1",
                          [&](const PostgresChangePayload &p) { got << p; })
        .subscribe([&](RealtimeSubscribeStatus s, const QString &) { statuses << s; });

    const auto join = server.take("phx_join");
    ASSERT_TRUE(join);
    // The frame's ref is not preset, since the client picks it. Matching fills it into v, and the
    // reply and the change frames below are built from that value.
    GoldenVars v{{"name", "room"},     {"table", "notes"}, {"association_id", "A1"},
                 {"presence_key", ""}, {"private", false}, {"access_token", "user-token"}};
    EXPECT_EQ(matchGolden("join_request", *join, v), "");
    EXPECT_TRUE(server.lastRequestPath().startsWith("/realtime/v1/websocket?"));
    EXPECT_TRUE(server.lastRequestPath().contains("apikey=pk-test"));
    EXPECT_TRUE(server.lastRequestPath().contains("vsn=1.0.0"));

    // The join reply gives the binding its id, 11 here. Later change frames name that id, and the
    // client uses it to find the handler.
    v["binding_id"] = 11;
    server.send(fillGolden("join_reply", v));
    server.send(fillGolden("system_subscribed", {{"name", "room"}, {"join_ref", v["ref"]}}));
    ASSERT_TRUE(waitUntil([&] { return statuses == QList{RealtimeSubscribeStatus::Subscribed}; }));
    EXPECT_TRUE(ch->isSubscribed());

    GoldenVars c = v;
    // In the join frame the value is called ref; in what follows it serves as join_ref, so it is
    // copied over under the second name.
    c["join_ref"] = v["ref"];
    c["id"] = 5;
    c["owner_id"] = "o1";
    c["body"] = "hello";
    c["timestamp"] = "2026-12-27T14:00:00.000Z";
    server.send(fillGolden("change_insert", c));
    ASSERT_TRUE(waitUntil([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].eventType, PostgresChangeEvent::Insert);
    EXPECT_EQ(got[0].table, "notes");
    EXPECT_EQ(got[0].newRecord.value("body").toString(), "hello");
    EXPECT_TRUE(got[0].oldRecord.isEmpty());

    // A change for a binding of another join on the same socket does not reach this handler.
    GoldenVars other = c;
    // The id 99 was not handed out in the join reply. The frame goes out ahead of the update and
    // the delete on the same socket, so if it were delivered, got[1] would be an Insert instead of
    // the Update expected below.
    other["binding_id"] = 99;
    server.send(fillGolden("change_insert", other));

    server.send(fillGolden("change_update", c));
    server.send(fillGolden("change_delete", c));
    ASSERT_TRUE(waitUntil([&] { return got.size() == 3; }));
    EXPECT_EQ(got[1].eventType, PostgresChangeEvent::Update);
    EXPECT_EQ(got[2].eventType, PostgresChangeEvent::Delete);
    // The delete carries the primary key only, as sent.
    EXPECT_EQ(got[2].oldRecord, (QJsonObject{{"id", 5}}));
    EXPECT_TRUE(got[2].newRecord.isEmpty());
    EXPECT_EQ(got.size(), 3);
}

TEST(RealtimeFrames, APrivateHandleJoinsTheNameAsPrivate) {
    FakeRealtimeServer server;
    ASSERT_TRUE(server.listen());
    auto rt = makeClient(server);
    RealtimeChannel *open = rt->channel(QStringLiteral("online_users:A1"));
    open->subscribe();
    // A handle made without options asks for a public channel, which the private flag of this
    // first join confirms.
    const auto first = server.take("phx_join");
    ASSERT_TRUE(first);
    const QJsonObject firstJoin = *first;
    EXPECT_EQ(firstJoin["payload"]["config"]["private"], QJsonValue(false));
    acceptJoin(server, *first);
    ASSERT_TRUE(waitUntil([&] { return open->isSubscribed(); }));

    // The public join cannot serve a handle that asks for the private channel: the name is
    // left and joined again as private, for both handles.
    RealtimeChannel *closed =
        rt->channel(QStringLiteral("online_users:A1"), RealtimeChannelOptions{true});
    closed->subscribe();
    ASSERT_TRUE(server.take("phx_leave"));
    const auto second = server.take("phx_join");
    ASSERT_TRUE(second);
    const QJsonObject secondJoin = *second;
    EXPECT_EQ(secondJoin["payload"]["config"]["private"], QJsonValue(true));
    acceptJoin(server, *second);
    // Both handles are checked because the one that was already subscribed lost its join to the
    // leave and has to come back through the second one.
    EXPECT_TRUE(waitUntil([&] { return open->isSubscribed() && closed->isSubscribed(); }));
}

TEST(RealtimeFrames, PresenceBroadcastTokenHeartbeatAndLeave) {
    FakeRealtimeServer server;
    ASSERT_TRUE(server.listen());
    auto rt = makeClient(server);
    // Short enough for a heartbeat to turn up during the test, and set before subscribe so that it
    // applies from the first connection.
    rt->timing.heartbeatInterval = 60ms;
    QList<QJsonObject> broadcasts;
    int syncs = 0;
    QStringList leaves;
    RealtimeChannel *ch = rt->channel(QStringLiteral("room"));
    ch->onBroadcast("typing", [&](const QJsonObject &b) { broadcasts << b; })
        .onPresenceSync([&] { ++syncs; })
        .onPresenceLeave([&](const QString &key, const QList<QJsonObject> &) { leaves << key; })
        .subscribe();
    const auto join = server.take("phx_join");
    ASSERT_TRUE(join);
    // Kept for the whole test: the track, broadcast, token and leave frames all have to carry the
    // ref of this one join.
    const QJsonValue joinRef = join->value("ref");
    acceptJoin(server, *join);
    ASSERT_TRUE(waitUntil([&] { return ch->isSubscribed(); }));

    // Track: the frame, then the server's ok.
    QCoro::Task<bool> tracking = ch->track(QJsonObject{{"user_id", "u1"}});
    const auto track = server.take("presence");
    ASSERT_TRUE(track);
    GoldenVars tv{
        {"name", "room"}, {"join_ref", joinRef}, {"meta", QJsonObject{{"user_id", "u1"}}}};
    EXPECT_EQ(matchGolden("presence_track", *track, tv), "");
    // The reply has to repeat the ref of the track frame, which the match above stored in tv; that
    // is how the client finds the pending call to complete.
    server.send(fillGolden(
        "ok_reply", {{"topic", "realtime:room"}, {"ref", tv["ref"]}, {"join_ref", joinRef}}));
    EXPECT_TRUE(await(std::move(tracking)));

    // Presence state and a leave, as the server pushes them.
    GoldenVars pv{{"name", "room"},
                  {"join_ref", joinRef},
                  {"key", "k2"},
                  {"phx_ref", "r2"},
                  {"user_id", "u2"}};
    server.send(fillGolden("presence_state", pv));
    ASSERT_TRUE(waitUntil([&] { return syncs == 1; }));
    // Stops the test on an empty list, since calling first() on one is not allowed.
    ASSERT_EQ(ch->presenceState().value("k2").size(), 1);
    EXPECT_EQ(ch->presenceState().value("k2").first().value("user_id").toString(), "u2");
    server.send(fillGolden("presence_diff_leave", pv));
    ASSERT_TRUE(waitUntil([&] { return syncs == 2; }));
    // When the last meta of a key leaves, the key goes too, so the state is empty and does not
    // hold k2 with an empty list.
    EXPECT_TRUE(ch->presenceState().isEmpty());
    EXPECT_EQ(leaves, QStringList{"k2"});

    // Broadcast out and in.
    EXPECT_TRUE(await(ch->sendBroadcast("typing", QJsonObject{{"is_typing", true}})));
    const auto sent = server.take("broadcast");
    ASSERT_TRUE(sent);
    GoldenVars bv{{"name", "room"},
                  {"join_ref", joinRef},
                  {"event", "typing"},
                  {"payload", QJsonObject{{"is_typing", true}}}};
    EXPECT_EQ(matchGolden("broadcast_send", *sent, bv), "");
    bv["payload"] = QJsonObject{{"sender_id", "u2"}};
    server.send(fillGolden("broadcast_push", bv));
    // No handler is registered for this event name. It is pushed after the typing broadcast, and
    // the count at the end of the test shows that it was not delivered.
    bv["event"] = "other";
    server.send(fillGolden("broadcast_push", bv));
    ASSERT_TRUE(waitUntil([&] { return !broadcasts.isEmpty(); }));
    // The handler receives the envelope with type and event, not just the inner payload.
    EXPECT_EQ(broadcasts.first(), (QJsonObject{{"type", "broadcast"},
                                               {"event", "typing"},
                                               {"payload", QJsonObject{{"sender_id", "u2"}}}}));

    // A new token goes to the joined channel.
    rt->setAuth(QStringLiteral("token-2"));
    // The frame carries the ref of the existing join, so the token is replaced in place without
    // leaving and joining again.
    const auto token = server.take("access_token");
    ASSERT_TRUE(token);
    EXPECT_EQ(matchGolden(
                  "access_token", *token,
                  GoldenVars{{"name", "room"}, {"join_ref", joinRef}, {"access_token", "token-2"}}),
              "");

    // Heartbeats, in the golden shape.
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonObject &f : server.frames()) {
            GoldenVars hv;
            if (f.value("event") == "heartbeat" && matchGolden("heartbeat", f, hv).isEmpty())
                return true;
        }
        return false;
    }));

    rt->removeChannel(ch);
    const auto leave = server.take("phx_leave");
    ASSERT_TRUE(leave);
    EXPECT_EQ(matchGolden("phx_leave", *leave, GoldenVars{{"name", "room"}, {"join_ref", joinRef}}),
              "");
    // Checked last, so that the push for the other event has had the rest of the test to arrive.
    EXPECT_EQ(broadcasts.size(), 1);
}

// Handles on one name share a single join that carries the union of their bindings. The test grows
// that union from one binding to two, which forces a rejoin, and then removes the handles one by
// one to see when the name is left.
TEST(RealtimeFrames, OneJoinPerNameFannedOutToEveryHandle) {
    FakeRealtimeServer server;
    ASSERT_TRUE(server.listen());
    auto rt = makeClient(server);
    int a = 0, b = 0, c = 0;
    // The parameter is itself a reference, so the returned handler refers to the caller's counter
    // and stays valid after this lambda returns. The counter has to outlive the handle that uses
    // it.
    auto count = [](int &n) {
        return [&n](const PostgresChangePayload &) {
            ++n;
        };
    };
    RealtimeChannel *ha = rt->channel("shared");
    RealtimeChannel *hb = rt->channel("shared");
    ha->onPostgresChanges(PostgresChangeEvent::Insert, "public", "t1", count(a)).subscribe();
    hb->onPostgresChanges(PostgresChangeEvent::Insert, "public", "t1", count(b)).subscribe();

    const auto join = server.take("phx_join");
    ASSERT_TRUE(join);
    EXPECT_TRUE(server.none("phx_join", 200)); // the second handle shares the first join
    const QJsonArray bindings = join->value("payload")
                                    .toObject()
                                    .value("config")
                                    .toObject()
                                    .value("postgres_changes")
                                    .toArray();
    // Two handles asked for the same event, schema and table, so the join lists that binding once.
    ASSERT_EQ(bindings.size(), 1);
    // Answers a join with the client's own bindings, each with an id added. It is built by hand
    // because the list has one entry for the first join and two for the second.
    auto reply = [&](const QJsonObject &j, const QJsonArray &withIds) {
        server.send(QJsonObject{
            {"topic", "realtime:shared"},
            {"event", "phx_reply"},
            {"payload", QJsonObject{{"status", "ok"},
                                    {"response", QJsonObject{{"postgres_changes", withIds}}}}},
            {"ref", j.value("ref")},
            {"join_ref", j.value("ref")}});
    };
    QJsonObject b1 = bindings.at(0).toObject();
    b1.insert("id", 7);
    reply(*join, QJsonArray{b1});
    ASSERT_TRUE(waitUntil([&] { return ha->isSubscribed() && hb->isSubscribed(); }));

    auto change = [&](const QJsonValue &joinRef, int id, const QString &table) {
        GoldenVars v{{"name", "shared"},
                     {"join_ref", joinRef},
                     {"binding_id", id},
                     {"table", table},
                     {"id", 1},
                     {"association_id", "x"},
                     {"owner_id", "o"},
                     {"body", "b"},
                     {"timestamp", "2026-12-27T14:00:00.000Z"}};
        server.send(fillGolden("change_insert", v));
    };
    // A single frame with id 7 has to raise both counters from 0 to 1, as the fan-out to the
    // handles happens in the client.
    change(join->value("ref"), 7, "t1");
    ASSERT_TRUE(waitUntil([&] { return a == 1 && b == 1; }));

    // A handle with a binding the join lacks: the name is joined again with the union.
    RealtimeChannel *hc = rt->channel("shared");
    hc->onPostgresChanges(PostgresChangeEvent::Insert, "public", "t2", count(c)).subscribe();
    ASSERT_TRUE(server.take("phx_leave"));
    const auto rejoin = server.take("phx_join");
    ASSERT_TRUE(rejoin);
    const QJsonArray both = rejoin->value("payload")
                                .toObject()
                                .value("config")
                                .toObject()
                                .value("postgres_changes")
                                .toArray();
    // Three handles but two distinct bindings: t1 is shared by the first two and t2 comes from the
    // third.
    ASSERT_EQ(both.size(), 2);
    QJsonArray withIds;
    for (int i = 0; i < both.size(); ++i) {
        QJsonObject o = both.at(i).toObject();
        // The id is chosen by table and not by position, so the test does not rely on the order in
        // which the client lists the union. t1 moves from id 7 to 8, which sets changes of the new
        // join apart from those of the old one.
        o.insert("id", o.value("table") == "t1" ? 8 : 9);
        withIds.append(o);
    }
    reply(*rejoin, withIds);
    ASSERT_TRUE(waitUntil([&] { return hc->isSubscribed(); }));
    // Sent first, so it is handled before the two valid frames. If it counted, a and b would end
    // at 3 instead of 2, which the checks at the end of the test would catch.
    change(join->value("ref"), 7, "t1"); // of the old join: stale
    change(rejoin->value("ref"), 9, "t2");
    change(rejoin->value("ref"), 8, "t1");
    ASSERT_TRUE(waitUntil([&] { return c == 1 && a == 2 && b == 2; }));

    // The name is left only with its last handle.
    rt->removeChannel(ha);
    rt->removeChannel(hb);
    // Watches for 200 ms to see that no leave goes out while the third handle still needs the
    // name. The t2 change that follows shows that the join is still in use.
    EXPECT_TRUE(server.none("phx_leave", 200));
    change(rejoin->value("ref"), 9, "t2");
    ASSERT_TRUE(waitUntil([&] { return c == 2; }));
    rt->removeChannel(hc);
    EXPECT_TRUE(server.take("phx_leave"));
    // The t2 changes and the removals have to leave both t1 counters where they stood.
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 2);
}

TEST(RealtimeFrames, RejoinsAfterADroppedSocketAndAMissedHeartbeat) {
    FakeRealtimeServer server;
    ASSERT_TRUE(server.listen());
    auto rt = makeClient(server);
    // Keeps the last part short, where the client has to notice by itself that its heartbeats get
    // no answer.
    rt->timing.heartbeatInterval = 80ms;
    QList<RealtimeSubscribeStatus> statuses;
    RealtimeChannel *ch = rt->channel("online_users");
    ch->onPresenceSync([] {}).subscribe(
        [&](RealtimeSubscribeStatus s, const QString &) { statuses << s; });
    auto join = server.take("phx_join");
    ASSERT_TRUE(join);
    acceptJoin(server, *join);
    ASSERT_TRUE(waitUntil([&] { return ch->isSubscribed(); }));
    QCoro::Task<bool> tracking = ch->track(QJsonObject{{"user_id", "u1"}});
    auto track = server.take("presence");
    ASSERT_TRUE(track);
    // The track is confirmed before the socket drops, so the presence sent again later is one the
    // server had accepted.
    server.send(fillGolden("ok_reply", {{"topic", "realtime:online_users"},
                                        {"ref", track->value("ref")},
                                        {"join_ref", join->value("ref")}}));
    EXPECT_TRUE(await(std::move(tracking)));

    // The server drops the socket: the client reconnects, joins again and tracks again.
    server.dropConnections();
    ASSERT_TRUE(
        waitUntil([&] { return statuses.contains(RealtimeSubscribeStatus::ChannelError); }));
    join = server.take("phx_join");
    ASSERT_TRUE(join);
    // The count runs over the whole test and is not the number of open sockets: 1 for the first
    // connection, 2 after the drop.
    EXPECT_EQ(server.connections(), 2);
    acceptJoin(server, *join);
    ASSERT_TRUE(
        waitUntil([&] { return statuses.count(RealtimeSubscribeStatus::Subscribed) == 2; }));
    // The test does not call track again, so this frame comes from the client restoring its
    // presence. It has to carry the same meta but the ref of the new join.
    track = server.take("presence");
    ASSERT_TRUE(track);
    GoldenVars tv{{"name", "online_users"},
                  {"join_ref", join->value("ref")},
                  {"meta", QJsonObject{{"user_id", "u1"}}}};
    EXPECT_EQ(matchGolden("presence_track", *track, tv), "");

    // Heartbeats go unanswered: the client gives the socket up and opens a new one.
    server.answerHeartbeats = false;
    ASSERT_TRUE(waitUntil([&] { return server.connections() == 3; }));
    join = server.take("phx_join");
    ASSERT_TRUE(join);
    // Switched back on before the join is accepted; otherwise the new connection would run into
    // the same missed heartbeat and be given up as well.
    server.answerHeartbeats = true;
    acceptJoin(server, *join);
    // One Subscribed for each of the three connections: the first join, the rejoin after the drop
    // and the rejoin after the silent server.
    ASSERT_TRUE(
        waitUntil([&] { return statuses.count(RealtimeSubscribeStatus::Subscribed) == 3; }));
}

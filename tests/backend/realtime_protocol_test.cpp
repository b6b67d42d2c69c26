// The realtime socket's protocol: joins and their refusals, heartbeat, broadcast and presence,
// compared with the golden frames.
#include "realtime_fixture.h"
#include "realtime_golden.h"
#include "support/test_backend.h"
#include "support/test_tokens.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// True when the server closes (or never opens) a socket to `query`.
bool refusedAt(const QString &path, const QString &query) {
    // No event loop runs in the test, so the socket advances only while this loop pumps events. It
    // returns true on the first disconnected state that counts as a refusal, and false if the
    // socket is still connecting or connected when the three seconds are over.
    QWebSocket ws;
    QString url = backend().url;
    url.replace("http://", "ws://");
    ws.open(QUrl(url + path + "?" + query));
    // Remembers a connection that was open for a moment, so that an accept followed by a close
    // counts as refused as soon as the close is seen.
    bool everOpen = false;
    QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (ws.state() == QAbstractSocket::ConnectedState)
            everOpen = true;
        // A socket that has not connected yet can also report the unconnected state, so without an
        // earlier open that state counts only once 200 ms have passed: the deadline starts at 3000
        // and less than 2800 must remain.
        if (ws.state() == QAbstractSocket::UnconnectedState &&
            (everOpen || deadline.remainingTime() < 2800))
            return true;
    }
    return false;
}

} // namespace

TEST(RealtimeProtocol, JoinRepliesWithBindingIdsThenSubscribes) {
    RealtimeFixture fx;
    const QString assoc = newUuid();
    const RealtimeUser u = fx.user(assoc);
    const QString name = unique("join_");
    TestSocket s;
    ASSERT_TRUE(s.open());
    // The third argument is the database event to listen for and the fourth the row filter. The
    // golden reply is matched with the same table and association id, so both must be built from
    // the same values.
    s.send(fx.join(name, "1", "*", "association_id=eq." + assoc, u.token, "me"));

    // binding_id is left out on purpose: matchGolden puts the value it finds in the reply into
    // vars, and the check below needs it to be a number. Had nothing been captured,
    // vars["binding_id"] would be null and the check would fail.
    GoldenVars vars{{"name", name}, {"ref", "1"}, {"table", fx.table()}, {"association_id", assoc}};
    QString err = matchGolden("join_reply", s.next(), vars);
    // Fatal, because the frames after this one are read by position with next() and would mean
    // nothing if the first were not the join reply.
    ASSERT_TRUE(err.isEmpty()) << err.toStdString();
    EXPECT_TRUE(vars["binding_id"].isDouble());
    err = matchGolden("system_subscribed", s.next(), {{"name", name}, {"join_ref", "1"}});
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    // The third frame after a join is the presence state. It is empty here because the topic name
    // is unique and nobody has tracked on it.
    const QJsonObject state = s.next();
    EXPECT_EQ(state["event"].toString(), "presence_state");
    EXPECT_TRUE(state["payload"].toObject().isEmpty());
}

TEST(RealtimeProtocol, RefusedJoinsAnswerWithAReason) {
    RealtimeFixture fx;
    const RealtimeUser u = fx.user(newUuid());
    // Expiry lies 60 seconds in the past, so the token is refused for its age although it is
    // minted like the other test tokens.
    const QByteArray expired =
        mintUserToken(newUuid(), {}, {{"exp", double(QDateTime::currentSecsSinceEpoch() - 60)}});
    struct Case {
        const char *what;
        QJsonObject frame;
    };
    QJsonObject unknownTable = fx.join(unique("j"), "1", "*", {}, u.token);
    {
        // Reading a nested QJsonObject yields a copy, so each level is taken out, changed and
        // stored back from the inside outwards. Leaving out one of the write-backs would send the
        // unchanged, valid join.
        QJsonObject p = unknownTable["payload"].toObject();
        QJsonObject c = p["config"].toObject();
        c["postgres_changes"] = QJsonArray{
            QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "no_such_table_here"}}};
        p["config"] = c;
        unknownTable["payload"] = p;
    }
    QJsonObject wrongTopic = fx.join(unique("j"), "1", "*", {}, u.token);
    wrongTopic["topic"] = "somewhere:else";
    // Every case uses ref "1", so replies are told apart by topic, which is unique per frame
    // except for the fixed one outside the realtime: prefix.
    const Case cases[] = {
        {"bad signature", fx.join(unique("j"), "1", "*", {}, u.token + "x")},
        {"expired token", fx.join(unique("j"), "1", "*", {}, expired)},
        {"unknown table", unknownTable},
        {"unknown filter column", fx.join(unique("j"), "1", "*", "nope=eq.1", u.token)},
        {"bad filter operator", fx.join(unique("j"), "1", "*", "body=like.x", u.token)},
        {"bad event", fx.join(unique("j"), "1", "TRUNCATE", {}, u.token)},
        {"topic outside realtime:", wrongTopic},
    };
    // All cases share one socket, so this also checks that a refused join leaves the connection
    // open for the next one.
    TestSocket s;
    ASSERT_TRUE(s.open());
    for (const Case &c : cases) {
        s.send(c.frame);
        // The reason is not given, so matchGolden captures whatever text the server sent. The test
        // then needs it to be non-empty without fixing its wording.
        GoldenVars vars{{"topic", c.frame["topic"]}, {"ref", "1"}};
        const QString err = matchGolden("join_error_reply", s.next(), vars);
        EXPECT_TRUE(err.isEmpty()) << c.what << ": " << err.toStdString();
        EXPECT_FALSE(vars["reason"].toString().isEmpty()) << c.what;
    }
    // An accepted join is followed by a system frame and a presence state, so silence after the
    // last reply shows that nothing was subscribed behind the error.
    EXPECT_TRUE(s.quiet(200));
}

TEST(RealtimeProtocol, SocketNeedsAValidPublishableKey) {
    // The four refusals are a missing key, a wrong key, an unsupported version with the right key,
    // and a wrong path with the right key. The last two carry a good key so that only the version
    // or the path can be the cause.
    EXPECT_TRUE(refusedAt("/realtime/v1/websocket", "vsn=1.0.0"));
    EXPECT_TRUE(refusedAt("/realtime/v1/websocket", "vsn=1.0.0&apikey=wrong"));
    EXPECT_TRUE(refusedAt("/realtime/v1/websocket",
                          "vsn=3.0.0&apikey=" + QString::fromUtf8(backend().anonKey)));
    EXPECT_TRUE(refusedAt("/realtime/v1/elsewhere",
                          "vsn=1.0.0&apikey=" + QString::fromUtf8(backend().anonKey)));
    TestSocket ok;
    EXPECT_TRUE(ok.open());
    // A server may accept a socket and close it just afterwards, which refusedAt counts as a
    // refusal. Waiting 200 ms before isOpen gives such a late close time to show.
    pump(200);
    EXPECT_TRUE(ok.isOpen());
}

TEST(RealtimeProtocol, AFrameOverTheLimitClosesTheSocketOnItsHead) {
    // The announced length is 128 * 1048576 = 134217728 bytes, and 1009 is the WebSocket close
    // code for a message that is too big.
    EXPECT_EQ(
        closeCodeAfterFrameHead("/realtime/v1/websocket?vsn=1.0.0&apikey=" + backend().anonKey,
                                quint64(128) << 20),
        1009);
}

TEST(RealtimeProtocol, HeartbeatIsAnswered) {
    TestSocket s;
    ASSERT_TRUE(s.open());
    // No channel is joined on this socket. The heartbeat is answered on the topic "phoenix" with
    // its own ref and a null join_ref.
    s.send(fillGolden("heartbeat", {{"ref", "9"}}));
    const QString err = matchGolden(
        "ok_reply", s.next(), {{"topic", "phoenix"}, {"ref", "9"}, {"join_ref", QJsonValue::Null}});
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
}

TEST(RealtimeProtocol, MessagesToAnUnjoinedTopicAreRefused) {
    TestSocket s;
    ASSERT_TRUE(s.open());
    s.send(fillGolden(
        "broadcast_send",
        {{"name", "never_joined"}, {"ref", "3"}, {"event", "x"}, {"payload", QJsonObject{}}}));
    // next() rather than waitFor: the error reply must be the very first frame, with nothing
    // delivered ahead of it.
    const QJsonObject reply = s.next();
    EXPECT_EQ(reply["event"].toString(), "phx_reply");
    EXPECT_EQ(reply["payload"]["status"].toString(), "error");
}

TEST(RealtimeProtocol, BroadcastReachesTheTopicAndItselfOnlyWithSelf) {
    const QString name = unique("room_");
    TestSocket withSelf, withoutSelf;
    QString error;
    // A negative result means the join failed, with the reason in error. joinAndSettle also reads
    // the frames that follow a join, so a later next() starts at the first frame the test itself
    // causes.
    ASSERT_GE(joinAndSettle(withSelf, plainJoin(name, "1", true, true, "a"), &error), 0)
        << error.toStdString();
    ASSERT_GE(joinAndSettle(withoutSelf, plainJoin(name, "1", false, false, "b"), &error), 0)
        << error.toStdString();

    const QJsonObject body{{"sender_id", "u1"}, {"is_typing", true}};
    withSelf.send(fillGolden(
        "broadcast_send",
        {{"name", name}, {"ref", "2"}, {"join_ref", "1"}, {"event", "typing"}, {"payload", body}}));
    // One set of values serves both receivers because each joined with ref "1", which comes back
    // as the join_ref of the pushes to it.
    GoldenVars push{{"name", name}, {"join_ref", "1"}, {"event", "typing"}, {"payload", body}};
    // The echo may arrive before the reply, as the burst test below requires, so both are picked
    // by event name here. This relies on waitFor keeping the frames it passes over.
    QString err = matchGolden("ok_reply", withSelf.waitFor("phx_reply"),
                              {{"topic", "realtime:" + name}, {"ref", "2"}, {"join_ref", "1"}});
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    err = matchGolden("broadcast_push", withSelf.waitFor("broadcast"), push);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    err = matchGolden("broadcast_push", withoutSelf.next(), push);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();

    withoutSelf.send(fillGolden(
        "broadcast_send",
        {{"name", name}, {"ref", "3"}, {"join_ref", "1"}, {"event", "typing"}, {"payload", body}}));
    // next() insists that the push comes first, so it also shows that the earlier exchange left no
    // unread frame on this socket.
    err = matchGolden("broadcast_push", withSelf.next(), push);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    EXPECT_TRUE(withoutSelf.quiet(300)) << "no self, no ack: nothing comes back";

    // Other topics hear nothing.
    TestSocket elsewhere;
    ASSERT_GE(joinAndSettle(elsewhere, plainJoin(unique("room_"), "1", true, false, "c"), &error),
              0);
    withSelf.send(fillGolden(
        "broadcast_send",
        {{"name", name}, {"ref", "4"}, {"join_ref", "1"}, {"event", "typing"}, {"payload", body}}));
    EXPECT_TRUE(elsewhere.quiet(300));
}

// Sockets are written on several server threads; a burst of pushes still arrives in the order
// it was sent, at a receiver and, each echo followed by its reply, back at an acknowledged sender.
TEST(RealtimeProtocol, ABurstOfBroadcastsArrivesInTheOrderSent) {
    const QString name = unique("room_");
    TestSocket sender, receiver;
    QString error;
    ASSERT_GE(joinAndSettle(sender, plainJoin(name, "1", true, true, "a"), &error), 0)
        << error.toStdString();
    ASSERT_GE(joinAndSettle(receiver, plainJoin(name, "1", false, false, "b"), &error), 0)
        << error.toStdString();
    constexpr int kPushes = 40; // within a socket's budget for one second
    // Ref "1" belongs to the join, so the pushes use "2" to "41". All are sent before anything is
    // read, so that they really queue up in the server.
    for (int i = 0; i < kPushes; ++i)
        sender.send(fillGolden("broadcast_send", {{"name", name},
                                                  {"ref", QString::number(i + 2)},
                                                  {"join_ref", "1"},
                                                  {"event", "seq"},
                                                  {"payload", QJsonObject{{"n", i}}}}));
    for (int i = 0; i < kPushes; ++i) {
        const QJsonObject push = receiver.waitFor("broadcast");
        // The default of -1 matters for the first push: with toInt()'s usual 0, a frame without n
        // would pass as i = 0.
        ASSERT_EQ(push["payload"]["payload"]["n"].toInt(-1), i);
        // The sender is read strictly with next(), so each echo must come directly before its own
        // reply. For i = 0 that is n = 0 and then ref "2".
        const QJsonObject echo = sender.next();
        ASSERT_EQ(echo["event"].toString(), "broadcast");
        ASSERT_EQ(echo["payload"]["payload"]["n"].toInt(-1), i);
        const QJsonObject reply = sender.next();
        ASSERT_EQ(reply["event"].toString(), "phx_reply");
        ASSERT_EQ(reply["ref"].toString(), QString::number(i + 2));
    }
}

TEST(RealtimeProtocol, PresenceJoinAndLeave) {
    const QString name = unique("online_");
    TestSocket first;
    QString error;
    ASSERT_GE(joinAndSettle(first, plainJoin(name, "1", false, false, "user-1"), &error), 0)
        << error.toStdString();
    first.send(fillGolden("presence_track", {{"name", name},
                                             {"ref", "2"},
                                             {"join_ref", "1"},
                                             {"meta", QJsonObject{{"user_id", "user-1"}}}}));
    // phx_ref is unknown until the first diff arrives. Matching that diff stores it in this
    // object, and the state check and the untrack check further down then demand the same value.
    GoldenVars one{{"name", name}, {"join_ref", "1"}, {"key", "user-1"}, {"user_id", "user-1"}};
    QString err = matchGolden("ok_reply", first.waitFor("phx_reply"),
                              {{"topic", "realtime:" + name}, {"ref", "2"}, {"join_ref", "1"}});
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    err = matchGolden("presence_diff_join", first.waitFor("presence_diff"), one);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();

    // A later joiner gets the state, and its own track reaches the first.
    auto second = std::make_unique<TestSocket>();
    // Joined by hand, because joinAndSettle would consume the presence state that this step has to
    // inspect.
    ASSERT_TRUE(second->open());
    second->send(plainJoin(name, "1", false, false, "user-2"));
    second->waitFor("phx_reply");
    GoldenVars state{{"name", name},
                     {"join_ref", "1"},
                     {"key", "user-1"},
                     {"user_id", "user-1"},
                     {"phx_ref", one["phx_ref"]}};
    err = matchGolden("presence_state", second->waitFor("presence_state"), state);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    second->send(fillGolden("presence_track", {{"name", name},
                                               {"ref", "2"},
                                               {"join_ref", "1"},
                                               {"meta", QJsonObject{{"user_id", "user-2"}}}}));
    // A separate set for the second user. Its phx_ref is captured from the join diff, so the leave
    // diff matches only if it names that same entry.
    GoldenVars two{{"name", name}, {"join_ref", "1"}, {"key", "user-2"}, {"user_id", "user-2"}};
    err = matchGolden("presence_diff_join", first.waitFor("presence_diff"), two);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();

    // The second socket goes away: the first sees it leave with the same phx_ref.
    second->close();
    second.reset();
    err = matchGolden("presence_diff_leave", first.waitFor("presence_diff"), two);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();

    // Untrack: the tracker's own diff says it left.
    first.send({{"topic", "realtime:" + name},
                {"event", "presence"},
                {"payload", QJsonObject{{"type", "presence"}, {"event", "untrack"}}},
                {"ref", "3"},
                {"join_ref", "1"}});
    // The same `one` as at the start, so the leave must carry the phx_ref handed out by the first
    // track and not a new one.
    err = matchGolden("presence_diff_leave", first.waitFor("presence_diff"), one);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
}

TEST(RealtimeProtocol, SecondTrackReplacesTheFirst) {
    const QString name = unique("online_");
    TestSocket s;
    QString error;
    ASSERT_GE(joinAndSettle(s, plainJoin(name, "1", false, false, "me"), &error), 0)
        << error.toStdString();
    // Reads both the reply and the diff before returning. If the diff were left unread, the next
    // call would return the previous diff instead of its own.
    auto track = [&](const QString &ref, const QString &status) {
        s.send(fillGolden("presence_track", {{"name", name},
                                             {"ref", ref},
                                             {"join_ref", "1"},
                                             {"meta", QJsonObject{{"status", status}}}}));
        s.waitFor("phx_reply");
        return s.waitFor("presence_diff");
    };
    const QJsonObject first = track("2", "away");
    const QString firstRef = first["payload"]["joins"]["me"]["metas"][0]["phx_ref"].toString();
    const QJsonObject second = track("3", "online");
    // Replacing is a single diff that holds both sides: the old entry leaves under its first
    // phx_ref and the new meta joins under the same key.
    EXPECT_EQ(second["payload"]["leaves"]["me"]["metas"][0]["phx_ref"].toString(), firstRef);
    EXPECT_EQ(second["payload"]["joins"]["me"]["metas"][0]["status"].toString(), "online");

    TestSocket later;
    later.open();
    later.send(plainJoin(name, "1", false, false, "other"));
    const QJsonObject state = later.waitFor("presence_state");
    const QJsonArray metas = state["payload"]["me"]["metas"].toArray();
    // A track that added to the key instead of replacing would leave two metas here, "away" and
    // "online", for a later joiner to see.
    ASSERT_EQ(metas.size(), 1);
    EXPECT_EQ(metas[0]["status"].toString(), "online");
}

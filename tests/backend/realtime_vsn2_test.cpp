// Protocol 2.0.0 beside 1.0.0: array text frames both ways, binary broadcasts (kind 3 in,
// kind 4 out) against the golden frames, subscribers of both versions on one topic, and frames
// that are malformed or carry U+0000, which are refused one push at a time.
#include "realtime_fixture.h"
#include "realtime_golden.h"
#include "support/test_backend.h"
#include "support/test_tokens.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// A received frame as a const value, so that nested reads do not create keys.
const QJsonObject frozen(const QJsonObject &o) {
    return o;
}

QByteArray golden(const QString &name) {
    // A file that cannot be read is reported with EXPECT, since gtest's fatal assertions cannot be
    // used in a function that returns a value. The caller goes on with empty bytes.
    const auto bytes = readGoldenBytes(name);
    EXPECT_TRUE(bytes.has_value()) << name.toStdString();
    return bytes.value_or(QByteArray());
}

// A kind 3 frame with the given header bytes and body (for malformed variants).
QByteArray kind3(QList<int> lengths, int encoding, const QByteArray &body) {
    // The layout is the kind byte, one byte per length, the encoding byte, then the body. {1, 1,
    // t, 2, 0} with encoding 1 gives a seven-byte header 3 1 1 t 2 0 1, whose lengths stand for
    // join ref, ref, topic, event and metadata. The lengths are not checked against the body, so
    // that tests can make them disagree.
    QByteArray out(1, char(3));
    for (int l : lengths)
        out.append(char(l));
    out.append(char(encoding));
    return out + body;
}

void expectErrorReply(TestSocket &s, const QString &topic, const QString &ref, const char *what) {
    // Waits for a reply on this topic and then compares the ref, so a reply to another push on the
    // same topic shows up as a failure instead of being skipped.
    const QJsonObject reply = s.waitFor("phx_reply", topic);
    EXPECT_EQ(reply["ref"].toString(), ref) << what;
    EXPECT_EQ(reply["payload"]["status"].toString(), "error") << what;
    EXPECT_FALSE(reply["payload"]["response"]["reason"].toString().isEmpty()) << what;
}

} // namespace

TEST(RealtimeVsn2, TextFramesAreArraysBothWays) {
    RealtimeFixture fx;
    const QString assoc = newUuid();
    const RealtimeUser u = fx.user(assoc);
    const QString name = unique("v2_");
    TestSocket s;
    ASSERT_TRUE(s.open({}, 5000, "2.0.0"));

    s.send(fillGolden("vsn2/heartbeat", {{"ref", "7"}}));
    QString err = matchGolden("vsn2/ok_reply", s.next(),
                              {{"topic", "phoenix"}, {"ref", "7"}, {"join_ref", QJsonValue::Null}});
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();

    s.send(fillGolden("vsn2/join_request", {{"name", name},
                                            {"ref", "1"},
                                            {"table", fx.table()},
                                            {"association_id", assoc},
                                            {"presence_key", "me"},
                                            {"private", false},
                                            {"access_token", QString::fromUtf8(u.token)}}));
    // binding_id is captured by the match that follows and used again for the change frame, which
    // ties the change to the binding this join was given.
    GoldenVars vars{{"name", name}, {"ref", "1"}, {"table", fx.table()}, {"association_id", assoc}};
    err = matchGolden("vsn2/join_reply", s.next(), vars);
    ASSERT_TRUE(err.isEmpty()) << err.toStdString();
    // The test socket hands out 2.0.0 arrays in the same object form as 1.0.0 frames, which is why
    // goldens without the vsn2/ prefix serve here too.
    err = matchGolden("system_subscribed", s.next(), {{"name", name}, {"join_ref", "1"}});
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    EXPECT_EQ(s.next()["event"].toString(), "presence_state");

    // A database change reaches the 2.0.0 socket as an array too.
    const qint64 id = fx.insert(assoc, u.id, "hello");
    GoldenVars change{{"name", name},
                      {"join_ref", "1"},
                      {"table", fx.table()},
                      {"binding_id", vars["binding_id"]},
                      {"id", id},
                      {"association_id", assoc},
                      {"owner_id", u.id},
                      {"body", "hello"}};
    err = matchGolden("change_insert", s.waitFor("postgres_changes"), change);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();

    s.send(fillGolden("vsn2/presence_track", {{"name", name},
                                              {"ref", "2"},
                                              {"join_ref", "1"},
                                              {"meta", QJsonObject{{"user_id", u.id}}}}));
    err = matchGolden("vsn2/ok_reply", s.waitFor("phx_reply"),
                      {{"topic", "realtime:" + name}, {"ref", "2"}, {"join_ref", "1"}});
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    // "me" is the presence key given in the join, while user_id comes from the tracked meta. The
    // chain reads through a const copy so that a missing level gives an empty string.
    EXPECT_EQ(frozen(s.waitFor("presence_diff"))["payload"]["joins"]["me"]["metas"][0]["user_id"]
                  .toString(),
              u.id);
    EXPECT_TRUE(s.waitFor("not_an_array", {}, 200).isEmpty()) << "every text frame is an array";
}

TEST(RealtimeVsn2, BinaryBroadcastsReachEachVersionInItsForm) {
    // The golden binary frames name the topic "realtime:golden".
    TestSocket sender, peer2, peer1;
    QString error;
    // The version is fixed when a socket opens, so the two 2.0.0 sockets are opened before
    // joining. peer1 is left to joinAndSettle, which opens it with the default version.
    ASSERT_TRUE(sender.open({}, 5000, "2.0.0"));
    ASSERT_TRUE(peer2.open({}, 5000, "2.0.0"));
    ASSERT_GE(joinAndSettle(sender, plainJoin("golden", "1", false, false, {}), &error), 0)
        << error.toStdString();
    ASSERT_GE(joinAndSettle(peer2, plainJoin("golden", "1", false, false, {}), &error), 0)
        << error.toStdString();
    ASSERT_GE(joinAndSettle(peer1, plainJoin("golden", "1", false, false, {}), &error), 0)
        << error.toStdString();

    // JSON payload: kind 4 to the 2.0.0 peer, the object push to the 1.0.0 peer.
    sender.sendBinary(golden("vsn2/broadcast_push_json"));
    // The whole frame is compared byte for byte, and the spaced hex makes a difference readable in
    // the failure message.
    EXPECT_EQ(peer2.nextBinary().toHex(' '), golden("vsn2/broadcast_json").toHex(' '));
    QString err = matchGolden("broadcast_push", peer1.waitFor("broadcast"),
                              {{"name", "golden"},
                               {"join_ref", "1"},
                               {"event", "typing"},
                               {"payload", QJsonObject{{"is_typing", true}}}});
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();

    // Raw bytes: only the 2.0.0 peer, metadata kept.
    sender.sendBinary(golden("vsn2/broadcast_push_raw"));
    EXPECT_EQ(peer2.nextBinary().toHex(' '), golden("vsn2/broadcast_raw").toHex(' '));
    EXPECT_TRUE(peer1.quiet(300)) << "a raw payload cannot reach a 1.0.0 socket";

    // A 1.0.0 text broadcast reaches the 2.0.0 peer as kind 4 with the same JSON payload.
    peer1.send(fillGolden("broadcast_send", {{"name", "golden"},
                                             {"ref", "2"},
                                             {"join_ref", "1"},
                                             {"event", "typing"},
                                             {"payload", QJsonObject{{"is_typing", true}}}}));
    // The expected bytes are the same as for the binary JSON push above, so the form a peer
    // receives does not depend on the version the sender spoke.
    EXPECT_EQ(peer2.nextBinary().toHex(' '), golden("vsn2/broadcast_json").toHex(' '));
    // Takes peer1's broadcast off the sender first. Had one of its own two pushes been echoed, a
    // frame would be left over and the quiet check below would fail.
    EXPECT_TRUE(sender.nextBinary().size() > 0);
    EXPECT_TRUE(sender.quiet(200)) << "no self: the sender hears only the others";
}

TEST(RealtimeVsn2, MalformedFramesAreRefusedOnePushAtATime) {
    const QString name = unique("bad_");
    // Kept as UTF-8 bytes because the header counts bytes, not characters. The length also has to
    // fit the single byte that kind3 writes for it.
    const QByteArray topic = ("realtime:" + name).toUtf8();
    const int t = int(topic.size());
    TestSocket s, peer;
    QString error;
    ASSERT_TRUE(s.open({}, 5000, "2.0.0"));
    ASSERT_GE(joinAndSettle(s, plainJoin(name, "1", false, false, {}), &error), 0)
        << error.toStdString();
    ASSERT_GE(joinAndSettle(peer, plainJoin(name, "1", false, false, {}), &error), 0)
        << error.toStdString();

    struct Answered {
        const char *what;
        QByteArray frame;
        QString ref;
    };
    // The explicit size of 4 keeps the bytes from the NUL onwards. Built from the bare literal,
    // the array would end at "ev" and the case would test nothing.
    const QByteArray nulEvent("ev\0x", 4);
    // Each body starts with join ref "1" and a one-letter ref, and the topic is intact, so the
    // server can still address its error. In the first case the event claims 5 bytes where 2
    // remain: the header asks for t + 14 bytes and the frame has t + 11. The last two differ in
    // form: one has a raw zero byte, the other the JSON escape, which becomes U+0000 only when
    // parsed.
    const Answered answered[] = {
        {"lengths past the end", kind3({1, 1, t, 5, 0}, 1, "1a" + topic + "ev"), "a"},
        {"unknown payload encoding", kind3({1, 1, t, 2, 0}, 7, "1b" + topic + "ev{}"), "b"},
        {"invalid JSON payload", kind3({1, 1, t, 2, 0}, 1, "1c" + topic + "ev{nope"), "c"},
        {"metadata not an object", kind3({1, 1, t, 2, 2}, 1, "1d" + topic + "ev[]{}"), "d"},
        {"NUL in the event name", kind3({1, 1, t, 4, 0}, 1, "1e" + topic + nulEvent + "{}"), "e"},
        {"NUL in a JSON payload",
         kind3({1, 1, t, 2, 0}, 1, "1f" + topic + "ev{\"a\":\"x\\u0000y\"}"), "f"},
    };
    for (const Answered &a : answered) {
        s.sendBinary(a.frame);
        expectErrorReply(s, QString::fromUtf8(topic), a.ref, a.what);
    }
    // A 2.0.0 text frame has five elements: join ref, ref, topic, event and payload. The payload
    // is missing here, but the first four are readable, so the error can name ref "g".
    const QByteArray array4 = "[\"1\",\"g\",\"" + topic + "\",\"broadcast\"]";
    s.sendText(array4);
    expectErrorReply(s, QString::fromUtf8(topic), "g", "array of four");
    s.sendText("[\"1\",\"h\",\"" + topic +
               "\",\"broadcast\",{\"type\":\"broadcast\",\"event\":\"x\",\"payload\":"
               "{\"k\":\"a\\u0000b\"}}]");
    expectErrorReply(s, QString::fromUtf8(topic), "h", "NUL in a text payload");

    // Unattributable frames get no answer at all.
    s.sendBinary(QByteArray("\x09\x00\x00\x00\x00\x00\x01{}", 9)); // unknown kind
    // The ref "i" is visible to a reader, but the text breaks off and does not parse as JSON, so
    // there is nothing to address a reply to.
    s.sendText("[\"1\",\"i\",");
    // The topic claims 200 bytes while the body ends after "1j". Unlike the "lengths past the end"
    // case, the topic itself cannot be read, so no reply is possible.
    s.sendBinary(kind3({1, 1, 200, 0, 0}, 1, "1j"));
    EXPECT_TRUE(s.quiet(300));
    // Zero is enough because the 300 ms wait on the other socket has already given a stray
    // delivery time to arrive.
    EXPECT_TRUE(peer.quiet(0)) << "nothing refused was delivered";

    // The socket and the channel live on.
    s.sendBinary(kind3({1, 1, t, 2, 0}, 1, "1k" + topic + "ev{\"ok\":1}"));
    // This is a well-formed push, and since waitFor takes the next broadcast, the payload {"ok":1}
    // also confirms that none of the refused ones came before it.
    EXPECT_EQ(frozen(peer.waitFor("broadcast"))["payload"]["payload"].toObject(),
              (QJsonObject{{"ok", 1}}));
}

TEST(RealtimeVsn2, NulInAnyTextValueIsRefused) {
    RealtimeFixture fx;
    const RealtimeUser u = fx.user(newUuid());
    const QString name = unique("nul_");
    TestSocket s;
    ASSERT_TRUE(s.open());
    QString error;
    ASSERT_GE(joinAndSettle(s, plainJoin(name, "1", false, false, {}), &error), 0)
        << error.toStdString();

    const QString nul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    // The four frames put the NUL in different places: the topic, a filter value, the event name
    // and an object key inside the presence meta. Each has its own ref, from "2" to "5", as "1"
    // belongs to the settled join.
    QJsonObject nulTopic = fx.join(name + nul, "2", "*", {}, u.token);
    QJsonObject nulFilter = fx.join(unique("nul_"), "3", "*", "body=eq." + nul, u.token);
    QJsonObject nulEvent = fillGolden("broadcast_send", {{"name", name},
                                                         {"ref", "4"},
                                                         {"join_ref", "1"},
                                                         {"event", nul},
                                                         {"payload", QJsonObject{}}});
    QJsonObject nulKey = fillGolden(
        "presence_track",
        {{"name", name}, {"ref", "5"}, {"join_ref", "1"}, {"meta", QJsonObject{{nul, 1}}}});
    for (const QJsonObject &frame : {nulTopic, nulFilter, nulEvent, nulKey}) {
        s.send(frame);
        // Topic and ref are taken from the frame itself, so for the first frame the error must
        // come back on the topic with the NUL still in it. The pointer from qPrintable lives until
        // the end of this full expression, which covers the call.
        expectErrorReply(s, frame["topic"].toString(), frame["ref"].toString(),
                         qPrintable(frame["event"].toString()));
    }
    EXPECT_TRUE(s.quiet(300)) << "no join, no presence, no broadcast followed";
}

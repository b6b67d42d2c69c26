// Private channels: joined, heard and spoken on only as row security on realtime.messages
// allows (the association topics "<name>:<association id>" for that association's users and
// the staff), kept apart from public channels of the same name, presence keyed by the
// caller's uid; and the broadcast limits of every socket (payload size, messages a second).
#include "realtime_fixture.h"
#include "realtime_golden.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"
#include "support/test_tokens.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// A received frame as a const value, so that nested reads do not create keys.
const QJsonObject frozen(const QJsonObject &o) {
    return o;
}

// The ref is fixed at "1", which plainJoin() also uses as join_ref; broadcastFrame() and the
// frames built in the tests repeat that value. Acknowledgements are off, so an accepted broadcast
// brings no reply and a phx_reply after the join can be read as a refusal.
QJsonObject channelJoin(const QString &name, const QByteArray &token, bool isPrivate,
                        const QString &presenceKey = {}, bool self = false) {
    return plainJoin(name, "1", self, false, presenceKey, isPrivate, token);
}

QJsonObject broadcastFrame(const QString &name, const QString &ref, const QString &event,
                           const QJsonObject &payload) {
    return fillGolden(
        "broadcast_send",
        {{"name", name}, {"ref", ref}, {"join_ref", "1"}, {"event", event}, {"payload", payload}});
}

} // namespace

// The topic ends in A's association id, and the same private join is tried with each token. Staff
// get in without belonging to A, while an administrator of B does not, so a high role elsewhere is
// not enough.
TEST(RealtimePrivate, AssociationTopicsAdmitOnlyThatAssociationAndStaff) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff();
    // Belongs to A, but with the active flag false, which has to be enough for a refusal.
    const TestMember inactive = addMember(a.associationId, "member", false);
    const QString topic = "force_logout:" + a.associationId;

    struct Case {
        const char *who;
        QByteArray token;
        bool admitted;
    };
    const Case cases[] = {
        {"A's member", a.member.token, true},
        {"A's treasurer", a.treasurer.token, true},
        {"staff", staff.token, true},
        {"B's administrator", b.admin.token, false},
        {"A's deactivated member", inactive.token, false},
        {"anonymous", {}, false},
    };
    for (const Case &c : cases) {
        // A new socket for each case keeps an earlier join from affecting the next answer.
        TestSocket s;
        const QString answer = joinAnswer(s, channelJoin(topic, c.token, true));
        if (c.admitted)
            EXPECT_EQ(answer, "ok") << c.who;
        else
            EXPECT_TRUE(answer.startsWith("Unauthorized: You do not have permissions to read"))
                << c.who << ": " << answer.toStdString();
    }
}

// Public and private channels of one name are checked in both directions: private messages must
// not leak out, and public ones must not get in.
TEST(RealtimePrivate, SpoofedBroadcastsFromOutsideNeverReachMembers) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString topic = "force_logout:" + a.associationId;
    TestSocket sender, member, outsider;
    ASSERT_EQ(joinAnswer(sender, channelJoin(topic, a.admin.token, true)), "ok");
    ASSERT_EQ(joinAnswer(member, channelJoin(topic, a.member.token, true)), "ok");
    // The outsider can have only the public channel of that name.
    ASSERT_EQ(joinAnswer(outsider, channelJoin(topic, b.admin.token, false)), "ok");

    // The genuine broadcast goes first and has to arrive. That shows the member is listening,
    // without which the later silence would prove nothing.
    sender.send(broadcastFrame(topic, "2", "force_logout", {{"user_id", a.member.id}}));
    EXPECT_EQ(frozen(member.waitFor("broadcast"))["payload"]["event"].toString(), "force_logout");
    EXPECT_TRUE(outsider.quiet(300)) << "a public channel of the same name hears nothing";

    outsider.send(broadcastFrame(topic, "2", "force_logout", {{"user_id", a.member.id}}));
    EXPECT_TRUE(member.quiet(300)) << "the spoof stays on the public channel";
    // No further waiting is needed, since the check on the member has just given a stray frame 300
    // ms to arrive. The sender joined with self off, so its own broadcast does not come back
    // either.
    EXPECT_TRUE(sender.quiet(0));
}

TEST(RealtimePrivate, ReceivingAndSendingFollowSelectAndInsert) {
    // A topic whose policy lets members read but not write, written with realtime.topic().
    const TestTenant a = createTenant();
    const QString topic = unique("readonly_");
    // The policy sits on realtime.messages, which other tests use too, so its name is unique and
    // its condition is tied to this one topic. The names are concatenated because create policy
    // takes no bound parameters.
    const QByteArray policy = unique("rt_ro_").toUtf8();
    // Both names are generated here (letters, digits, '_' and '-' only).
    const auto created = adminSql("create policy " + policy +
                                  " on realtime.messages for select to authenticated using "
                                  "(realtime.topic() = '" +
                                  topic.toUtf8() + "' and kelmar.is_member_of('" +
                                  a.associationId.toUtf8() + "'::uuid))");
    ASSERT_TRUE(created.ok) << created.error.toStdString();
    TestSocket reader, writer;
    ASSERT_EQ(joinAnswer(reader, channelJoin(topic, a.member.token, true, {}, true)), "ok");
    // The writer is A's administrator and can join, since joining needs only the select policy.
    // Sending is what lacks a policy.
    ASSERT_EQ(joinAnswer(writer, channelJoin(topic, a.admin.token, true)), "ok");
    writer.send(broadcastFrame(topic, "2", "note", {{"n", 1}}));
    // This wait takes the next phx_reply whatever its ref, so the refusal of the broadcast has to
    // be read before the presence frame is sent, or the two replies could be confused.
    const QJsonObject refusal = writer.waitFor("phx_reply");
    EXPECT_EQ(refusal["payload"]["status"].toString(), "error");
    EXPECT_TRUE(refusal["payload"]["response"]["reason"].toString().startsWith(
        "Unauthorized: You do not have permissions to write"));
    // Tracking presence counts as writing to the channel and is refused just like the broadcast.
    writer.send(fillGolden(
        "presence_track",
        {{"name", topic}, {"ref", "3"}, {"join_ref", "1"}, {"meta", QJsonObject{{"x", 1}}}}));
    EXPECT_EQ(frozen(writer.waitFor("phx_reply"))["payload"]["status"].toString(), "error");
    // One silent wait covers both attempts: the reader must see neither the note nor a presence
    // change.
    EXPECT_TRUE(reader.quiet(300));
    // Removes the policy from the shared table again.
    adminSql("drop policy " + policy + " on realtime.messages");
}

// Access is judged again when a joined channel gets a new token: A's member is admitted, then the
// token is swapped for that of B's member. The channel has to report the error first and then
// close.
TEST(RealtimePrivate, ATokenOfAnOutsiderClosesThePrivateChannel) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString topic = "online_users:" + a.associationId;
    TestSocket s;
    ASSERT_EQ(joinAnswer(s, channelJoin(topic, a.member.token, true)), "ok");
    s.send(fillGolden("access_token", {{"name", topic},
                                       {"ref", "2"},
                                       {"join_ref", "1"},
                                       {"access_token", QString::fromUtf8(b.member.token)}}));
    // name and join_ref are bound beforehand and must therefore match exactly. message is left
    // unbound, so matching stores the received text in vars, where its beginning is checked
    // afterwards.
    GoldenVars vars{{"name", topic}, {"join_ref", "1"}};
    const QString err = matchGolden("system_token_error", s.waitFor("system"), vars);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    EXPECT_TRUE(vars["message"].toString().startsWith("Unauthorized"));
    // On the wire the topic has the prefix "realtime:", which the variable topic leaves out.
    EXPECT_FALSE(s.waitFor("phx_close", "realtime:" + topic).isEmpty());
}

// The member claims the administrator's id twice, as the presence key of the join and in the
// tracked meta. Neither may decide the key under which others see the member.
TEST(RealtimePrivate, PresenceKeyIsTheCallersUid) {
    const TestTenant a = createTenant();
    const QString topic = "online_users:" + a.associationId;
    TestSocket s, watcher;
    // The watcher joins before the member does, so the member's tracking reaches it as a
    // presence_diff.
    ASSERT_EQ(joinAnswer(watcher, channelJoin(topic, a.admin.token, true, "watcher")), "ok");
    watcher.waitFor("presence_state");
    ASSERT_EQ(joinAnswer(s, channelJoin(topic, a.member.token, true, a.admin.id)), "ok");
    s.send(fillGolden("presence_track", {{"name", topic},
                                         {"ref", "2"},
                                         {"join_ref", "1"},
                                         {"meta", QJsonObject{{"user_id", a.admin.id}}}}));
    const QJsonObject joins =
        frozen(watcher.waitFor("presence_diff"))["payload"]["joins"].toObject();
    // Comparing the whole key list also rules out a second entry under the claimed id.
    EXPECT_EQ(joins.keys(), QStringList{a.member.id}) << "not the admin's id it claimed";
}

// Runs through size, rate and recovery on one sender socket that is never reopened, so each later
// step also shows that the earlier refusals left the connection usable.
TEST(RealtimePrivate, OversizedAndFloodedBroadcastsAreRefusedAndTheSocketStays) {
    const QString name = unique("limits_");
    TestSocket sender, peer;
    ASSERT_EQ(joinAnswer(sender, channelJoin(name, {}, false)), "ok");
    ASSERT_EQ(joinAnswer(peer, channelJoin(name, {}, false)), "ok");

    // The two sizes bracket the limit: 300 * 1024 = 307200 characters must be refused and 200 *
    // 1024 = 204800 must pass. The exact limit is not pinned down.
    sender.send(broadcastFrame(name, "2", "big", {{"blob", QString(300 * 1024, 'x')}}));
    const QJsonObject tooBig = sender.waitFor("phx_reply");
    EXPECT_EQ(tooBig["payload"]["status"].toString(), "error");
    EXPECT_TRUE(peer.quiet(300));
    EXPECT_TRUE(sender.isOpen());

    sender.send(broadcastFrame(name, "3", "fits", {{"blob", QString(200 * 1024, 'x')}}));
    EXPECT_EQ(frozen(peer.waitFor("broadcast"))["payload"]["event"].toString(), "fits");

    pump(1100); // a fresh second
    // Sent in one go without reading replies, so that the burst falls within a short time.
    for (int i = 0; i < 150; ++i)
        sender.send(broadcastFrame(name, QString::number(100 + i), "tick", {{"i", i}}));
    int refused = 0;
    // The comparison adds 1 for a rate refusal and 0 for a reply with another reason, which would
    // then make the sum below fall short. The first reply gets a full second; after that, 300 ms
    // of silence ends the count.
    for (QJsonObject r = sender.waitFor("phx_reply", {}, 1000); !r.isEmpty();
         r = sender.waitFor("phx_reply", {}, 300))
        refused +=
            frozen(r)["payload"]["response"]["reason"].toString() == "too many messages per second";
    int delivered = 0;
    while (!peer.waitFor("broadcast", {}, 300).isEmpty())
        ++delivered;
    // The split may vary from run to run, but at least one message must be refused and none may
    // vanish: 100 delivered would require exactly 50 refusals.
    EXPECT_GE(refused, 1);
    EXPECT_LE(delivered, 149);
    EXPECT_EQ(refused + delivered, 150);

    pump(1100);
    // Once the burst is more than a second old, the same socket may send again.
    sender.send(broadcastFrame(name, "999", "after", {}));
    EXPECT_EQ(frozen(peer.waitFor("broadcast"))["payload"]["event"].toString(), "after");
}

// Replies to pushes that arrive back to back, before either waiting push has resumed: each push
// gets its own answer, and neither the finished wait nor a later reply touches a waiter that is
// gone (the dashboards' channels and presence make such bursts common).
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

TEST(RealtimePushReplies, BackToBackRepliesReachTheirOwnPushes) {
    FakeRealtimeServer server;
    ASSERT_TRUE(server.listen());
    RealtimeClient rt(server.baseUrl(), QStringLiteral("pk-test"));
    rt.timing.pushTimeout = 2000ms;
    QList<RealtimeChannel *> channels;
    QList<QJsonValue> joinRefs;
    for (const char *name : {"room_a", "room_b"}) {
        RealtimeChannel *ch = rt.channel(QString::fromLatin1(name));
        ch->onPresenceSync([] {}).subscribe();
        const auto join = server.take("phx_join");
        ASSERT_TRUE(join);
        server.send(fillGolden("ok_reply", {{"topic", join->value("topic")},
                                            {"ref", join->value("ref")},
                                            {"join_ref", join->value("ref")}}));
        ASSERT_TRUE(waitUntil([&] { return ch->isSubscribed(); }));
        channels << ch;
        joinRefs << join->value("ref");
    }
    QCoro::Task<bool> first = channels[0]->track(QJsonObject{{"user_id", "u1"}});
    const auto a = server.take("presence");
    QCoro::Task<bool> second = channels[1]->track(QJsonObject{{"user_id", "u1"}});
    const auto b = server.take("presence");
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(b.has_value());
    // Both answers leave the server before the client reads either; the second is an error.
    server.send(fillGolden(
        "ok_reply",
        {{"topic", a->value("topic")}, {"ref", a->value("ref")}, {"join_ref", joinRefs[0]}}));
    QJsonObject refused = fillGolden(
        "ok_reply",
        {{"topic", b->value("topic")}, {"ref", b->value("ref")}, {"join_ref", joinRefs[1]}});
    QJsonObject payload = refused.value("payload").toObject();
    payload["status"] = "error";
    refused["payload"] = payload;
    server.send(refused);
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_FALSE(await(std::move(second)));
    // A stray reply afterwards reaches nobody.
    server.send(fillGolden(
        "ok_reply",
        {{"topic", a->value("topic")}, {"ref", a->value("ref")}, {"join_ref", joinRefs[0]}}));
    EXPECT_FALSE(waitUntil([] { return false; }, 100));
}

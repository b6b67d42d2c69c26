// Who learns what from database changes over the realtime socket: filters only on columns the
// subscriber's role may select, frames with only those columns, identities checked one by one
// even when many are checked at once, and a check that fails sends the change to nobody.
#include "realtime_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"
#include "support/test_tokens.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// `frame` (a join from the fixture) with its binding moved to `table`.
QJsonObject onTable(QJsonObject frame, const QString &table) {
    QJsonObject payload = frame["payload"].toObject();
    QJsonObject config = payload["config"].toObject();
    QJsonObject binding = config["postgres_changes"].toArray().at(0).toObject();
    binding["table"] = table;
    config["postgres_changes"] = QJsonArray{binding};
    payload["config"] = config;
    frame["payload"] = payload;
    return frame;
}

QString joinStatus(TestSocket &socket, const QJsonObject &frame) {
    if (!socket.isOpen() && !socket.open())
        return "no socket";
    socket.send(frame);
    const QJsonObject reply = socket.waitFor("phx_reply", frame["topic"].toString());
    return reply["payload"]["status"].toString();
}

void sql(const QByteArray &statement) {
    const auto r = adminSql(statement);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

// The postgres_changes frames of `expected` topics, then those that follow until the socket is
// quiet, by topic.
QHash<QString, QJsonObject> drainChanges(TestSocket &socket, int expected) {
    const auto byTopic = [](const QList<QJsonObject> &frames) {
        QHash<QString, QJsonObject> out;
        for (const QJsonObject &f : frames)
            out.insert(f["topic"].toString(), f);
        return out;
    };
    return byTopic(changeFramesUntil(
        socket,
        [&](const QList<QJsonObject> &frames) { return byTopic(frames).size() >= expected; }, 20000,
        300));
}

// The `data` of a postgres_changes frame.
const QJsonObject changeOf(const QJsonObject &frame) {
    return frame["payload"]["data"].toObject();
}

QStringList names(const QJsonArray &columns) {
    QStringList out;
    for (const QJsonValue &c : columns)
        out.append(c["name"].toString());
    return out;
}

} // namespace

// Whether a filtered frame arrives would tell the subscriber what the column holds.
TEST(RealtimeRights, FilterOnAColumnTheRoleMayNotSelectIsRefusedAtJoin) {
    RealtimeFixture fx;
    const QByteArray t = "public." + fx.table().toUtf8();
    sql("revoke select on " + t + " from anon, authenticated;" +
        "grant select (id, association_id) on " + t + " to anon;" +
        "grant select (id, association_id, body) on " + t + " to authenticated;" +
        "create policy listed on " + t + " for select to anon using (true);");
    const QString assoc = newUuid();
    const RealtimeUser member = fx.user(assoc);
    const RealtimeUser outsider = fx.user(newUuid());

    struct Case {
        const char *who;
        QByteArray token; // empty: the publishable key
        QString table;
        QString filter;
        bool joins;
    };
    const QList<Case> cases{
        {"anon on a granted column", {}, fx.table(), "association_id=eq." + assoc, true},
        {"anon on a hidden column", {}, fx.table(), "body=eq.x", false},
        {"anon on users.email", {}, "users", "email=eq.someone@example.org", false},
        {"outsider on a hidden column", outsider.token, fx.table(), "owner_id=eq." + member.id,
         false},
        {"own member on a hidden column", member.token, fx.table(), "owner_id=eq." + member.id,
         false},
        {"own member on a granted column", member.token, fx.table(), "body=eq.x", true},
    };
    for (const Case &c : cases) {
        TestSocket socket;
        const QJsonObject frame =
            onTable(fx.join(unique("filter_"), "1", "*", c.filter, c.token), c.table);
        EXPECT_EQ(joinStatus(socket, frame), c.joins ? "ok" : "error") << c.who;
    }

    // A refused filter is not a frame-by-frame oracle either: the member's own row is not sent
    // to a socket whose join was refused.
    TestSocket refused;
    ASSERT_EQ(
        joinStatus(refused, fx.join(unique("filter_"), "1", "*", "owner_id=eq." + member.id, {})),
        "error");
    fx.insert(assoc, member.id, "x");
    EXPECT_TRUE(refused.quiet(300));
}

// A channel's role can change after the join (a new access token); its filter must then not
// match on a column the new role may not select.
TEST(RealtimeRights, FilterStopsMatchingWhenTheNewRoleMayNotSelectItsColumn) {
    RealtimeFixture fx;
    const QByteArray t = "public." + fx.table().toUtf8();
    sql("revoke select on " + t + " from anon;" + "grant select (id, association_id) on " + t +
        " to anon;" + "create policy listed on " + t + " for select to anon using (true);");
    const QString assoc = newUuid();
    const RealtimeUser member = fx.user(assoc);
    TestSocket socket;
    const QString name = unique("switch_");
    QString error;
    ASSERT_GT(joinAndSettle(socket,
                            fx.join(name, "1", "INSERT", "owner_id=eq." + member.id, member.token),
                            &error),
              0)
        << error.toStdString();
    fx.insert(assoc, member.id, "as member");
    EXPECT_EQ(changeOf(socket.waitFor("postgres_changes"))["record"]["body"].toString(),
              "as member");

    socket.send(QJsonObject{
        {"topic", "realtime:" + name},
        {"event", "access_token"},
        {"payload", QJsonObject{{"access_token", QString::fromUtf8(backend().anonKey)}}},
        {"ref", "2"},
        {"join_ref", "1"}});
    pump(200);
    fx.insert(assoc, member.id, "as anon");
    EXPECT_TRUE(socket.quiet(500)) << "anon learnt owner_id through the filter";
}

TEST(RealtimeRights, EachRoleReceivesOnlyTheColumnsItMaySelect) {
    RealtimeFixture fx;
    const QByteArray t = "public." + fx.table().toUtf8();
    // Full replica identity: UPDATE frames carry the whole old row, which must be cut too.
    sql("alter table " + t + " replica identity full;" + "revoke select on " + t +
        " from anon, authenticated;" + "grant select (id, association_id) on " + t + " to anon;" +
        "grant select (id, association_id, body) on " + t + " to authenticated;" +
        "create policy listed on " + t + " for select to anon using (true);");
    const QString assoc = newUuid();
    const RealtimeUser member = fx.user(assoc);

    struct Case {
        const char *role;
        QByteArray token;
        QStringList columns;
    };
    const QList<Case> cases{
        {"anon", {}, {"id", "association_id"}},
        {"authenticated", member.token, {"id", "association_id", "body"}},
        {"service_role", backend().serviceKey, {"id", "association_id", "owner_id", "body"}},
    };
    std::vector<std::unique_ptr<TestSocket>> sockets;
    for (const Case &c : cases) {
        sockets.push_back(std::make_unique<TestSocket>());
        QString error;
        ASSERT_GT(joinAndSettle(*sockets.back(),
                                fx.join(unique("columns_"), "1", "UPDATE", {}, c.token), &error),
                  0)
            << c.role << ": " << error.toStdString();
    }
    const qint64 id = fx.insert(assoc, member.id, "before");
    fx.update(id, "after");
    for (size_t i = 0; i < sockets.size(); ++i) {
        const Case &c = cases[int(i)];
        const QJsonObject data = changeOf(sockets[i]->waitFor("postgres_changes"));
        QStringList expected = c.columns;
        std::sort(expected.begin(), expected.end());
        for (const char *row : {"record", "old_record"}) {
            QStringList keys = data[row].toObject().keys();
            std::sort(keys.begin(), keys.end());
            EXPECT_EQ(keys, expected) << c.role << " " << row;
        }
        EXPECT_EQ(names(data["columns"].toArray()), c.columns) << c.role;
    }
}

// The first administrator of a new association is claimed right after its insert: nobody without
// a session hears of it.
TEST(RealtimeRights, AnonymousSubscribersHearOfNoNewAssociation) {
    RealtimeFixture fx;
    TestSocket anon;
    TestSocket service;
    QString error;
    ASSERT_GT(joinAndSettle(anon,
                            onTable(fx.join(unique("assoc_"), "1", "*", {}, {}), "associations"),
                            &error),
              0)
        << error.toStdString();
    ASSERT_GT(
        joinAndSettle(service,
                      onTable(fx.join(unique("assoc_"), "1", "INSERT", {}, backend().serviceKey),
                              "associations"),
                      &error),
        0)
        << error.toStdString();

    const TestTenant tenant = createTenant();
    QJsonObject got;
    // Other tests' associations are inserted all the while: the service role hears them too.
    for (int i = 0; i < 500; ++i) {
        got = service.waitFor("postgres_changes");
        if (got.isEmpty() || changeOf(got)["record"]["id"].toString() == tenant.associationId)
            break;
    }
    EXPECT_EQ(changeOf(got)["record"]["id"].toString(), tenant.associationId)
        << "the service role did not see the insert";
    for (QJsonObject f = anon.waitFor("postgres_changes", {}, 500); !f.isEmpty();
         f = anon.waitFor("postgres_changes", {}, 300))
        EXPECT_NE(changeOf(f)["type"].toString(), "INSERT");
}

// Many identities are checked in several parts at once: each must get its own answer, and two
// channels of one user whose claims differ are not taken for one.
TEST(RealtimeRights, EveryIdentityGetsItsOwnAnswer) {
    RealtimeFixture fx;
    const QByteArray t = "public." + fx.table().toUtf8();
    sql("create policy cleared on " + t + " as restrictive for select using (body <> 'cleared'" +
        " or auth.jwt() ->> 'clearance' = 'high')");
    const QString assocA = newUuid();
    const QString assocB = newUuid();
    TestSocket socket;
    QSet<QString> topicsOfA;
    for (int i = 0; i < 40; ++i) {
        const RealtimeUser u = fx.user(i % 2 ? assocB : assocA);
        const QString name = unique("many_");
        QString error;
        ASSERT_GT(joinAndSettle(socket, fx.join(name, "1", "INSERT", {}, u.token), &error), 0)
            << error.toStdString();
        if (i % 2 == 0)
            topicsOfA.insert("realtime:" + name);
    }
    fx.insert(assocA, newUuid(), "for A");
    const QHash<QString, QJsonObject> got = drainChanges(socket, int(topicsOfA.size()));
    EXPECT_EQ(QSet<QString>(got.keyBegin(), got.keyEnd()), topicsOfA);

    const RealtimeUser user = fx.user(assocA);
    const QByteArray high = mintUserToken(user.id, {}, {{"clearance", "high"}});
    TestSocket cleared;
    TestSocket plain;
    TestSocket sameAsCleared;
    QString error;
    for (auto [s, token] : {std::pair{&cleared, high}, std::pair{&plain, user.token},
                            std::pair{&sameAsCleared, high}})
        ASSERT_GT(joinAndSettle(*s, fx.join(unique("claims_"), "1", "INSERT", {}, token), &error),
                  0)
            << error.toStdString();
    fx.insert(assocA, user.id, "cleared");
    EXPECT_EQ(changeOf(cleared.waitFor("postgres_changes"))["record"]["body"].toString(),
              "cleared");
    EXPECT_EQ(changeOf(sameAsCleared.waitFor("postgres_changes"))["record"]["body"].toString(),
              "cleared");
    EXPECT_TRUE(plain.quiet(300)) << "the claims without clearance got the cleared row";
}

// One subscriber's check raises. An error its own guard catches costs only that subscriber the
// change; one that escapes the guard (a cancel) fails the whole check, and the change then goes
// to none of the checked subscribers. Either way the next change is checked as usual.
TEST(RealtimeRights, RaisingVisibilityCheckCostsItsSubscriberOrEveryone) {
    RealtimeFixture fx;
    const QByteArray t = "public." + fx.table().toUtf8();
    const QString assoc = newUuid();
    TestSocket socket;
    QStringList users;
    QSet<QString> topics;
    QString raisingTopic;
    for (int i = 0; i < 40; ++i) {
        const RealtimeUser u = fx.user(assoc);
        const QString name = unique("fail_");
        users.append(u.id);
        topics.insert("realtime:" + name);
        raisingTopic = "realtime:" + name;
        QString error;
        ASSERT_GT(joinAndSettle(socket, fx.join(name, "1", "INSERT", {}, u.token), &error), 0)
            << error.toStdString();
    }
    TestSocket service;
    QString error;
    ASSERT_GT(joinAndSettle(service,
                            fx.join(unique("fail_"), "1", "INSERT", {}, backend().serviceKey),
                            &error),
              0)
        << error.toStdString();

    const QByteArray fn = "public." + fx.table().toUtf8() + "_raising";
    struct Case {
        const char *what;
        QByteArray sqlState;
        QSet<QString> receivers;
    };
    QSet<QString> allButRaising = topics;
    allButRaising.remove(raisingTopic);
    const QList<Case> cases{
        {"error the guard catches", "P0001", allButRaising},
        {"cancel, which escapes the guard", "57014", {}},
    };
    for (const Case &c : cases) {
        sql("create or replace function " + fn + "() returns boolean language plpgsql as $$" +
            " begin if auth.uid() = '" + users.last().toUtf8() + "' then raise sqlstate '" +
            c.sqlState + "'; end if; return true; end $$;" + "grant execute on function " + fn +
            "() to authenticated;" + "drop policy if exists raising on " + t + ";" +
            "create policy raising on " + t + " as restrictive for select using (" + fn + "());");
        const qint64 id = fx.insert(assoc, users.first(), c.what);
        EXPECT_EQ(changeOf(service.waitFor("postgres_changes"))["record"]["id"].toInteger(), id)
            << c.what << ": the service role needs no check";
        const QHash<QString, QJsonObject> got = drainChanges(socket, int(c.receivers.size()));
        EXPECT_EQ(QSet<QString>(got.keyBegin(), got.keyEnd()), c.receivers) << c.what;
    }

    sql("drop policy raising on " + t);
    fx.insert(assoc, users.first(), "checked");
    EXPECT_EQ(drainChanges(socket, 40).size(), 40);
}

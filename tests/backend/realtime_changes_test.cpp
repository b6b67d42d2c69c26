// Database changes over the realtime socket: who receives INSERT, UPDATE and DELETE frames, in
// the shape of the golden frames.
#include "realtime_fixture.h"
#include "realtime_golden.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tokens.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Drives a realtime server over sockets and checks which row changes each one hears. A test builds
// a RealtimeFixture with its table, joins Subscribers to it, writes rows through the fixture or
// admin SQL, and then reads frames from the sockets. Whole frames are compared with golden
// templates filled from the subscriber's name, its binding id and the row's values. A change that
// must not arrive is tested by a short silence, usually after another socket or a later frame has
// shown that the change was sent out. A join therefore has to be settled before the write it is
// meant to hear.
struct Subscriber {
    RealtimeUser user;
    QString name;
    // Stays -1 until a join stores its result, and the tests accept only values above 0. The
    // service role test leaves it unset, because its channel has two ids and reads them from the
    // join reply.
    int bindingId = -1;
    // Held by pointer so that a Subscriber can be moved out of subscribe and into a vector that
    // grows, while the socket itself keeps its address.
    std::unique_ptr<TestSocket> socket = std::make_unique<TestSocket>();
};

// Joins under a fresh channel name with join ref "1", the ref that rowVars and the close templates
// below count on. A failed join is recorded with EXPECT, since ASSERT cannot be used in a function
// that returns a value, so the test goes on with an id that is not above 0.
Subscriber subscribe(RealtimeFixture &fx, const RealtimeUser &user, const QString &event,
                     const QString &filter) {
    Subscriber s;
    s.user = user;
    s.name = unique("changes_");
    QString error;
    s.bindingId = joinAndSettle(*s.socket, fx.join(s.name, "1", event, filter, user.token), &error);
    EXPECT_GT(s.bindingId, 0) << error.toStdString();
    return s;
}

// Gives the values for the change templates. Association, owner and body are parameters and not
// read from the subscriber, because the row may belong to somebody else, as in the delete test.
// The id becomes a double, which holds whole numbers exactly up to 2^53.
GoldenVars rowVars(const Subscriber &s, const RealtimeFixture &fx, qint64 id,
                   const QString &association, const QString &owner, const QString &body) {
    return {{"name", s.name},    {"table", fx.table()}, {"binding_id", s.bindingId},
            {"join_ref", "1"},   {"id", double(id)},    {"association_id", association},
            {"owner_id", owner}, {"body", body}};
}

// A change without a record or a body gives an empty string, since Qt's JSON lookups yield an
// undefined value for a missing key instead of failing.
QString bodyOf(const QJsonObject &data) {
    return data["record"]["body"].toString();
}

// Tells apart versions of one row that differ in how they arrived: type UPDATE with body
// "published" becomes "UPDATE published".
QString typeAndBody(const QJsonObject &data) {
    return data["type"].toString() + ' ' + bodyOf(data);
}

// What a socket hears up to the change that `describe` gives as `last`, described each.
QStringList heardUntil(Subscriber &s, const QString &last,
                       QString (*describe)(const QJsonObject &) = bodyOf) {
    // The text in `last` must belong to a change written after the ones of interest and must not
    // occur earlier, or the loop stops too soon. If nothing comes for 15 seconds the list is
    // returned as it stands, so the caller's comparison fails and shows what was heard instead of
    // hanging. The limit applies to each frame, not to the whole loop.
    QStringList heard;
    while (!heard.contains(last)) {
        const QJsonObject frame = s.socket->waitFor("postgres_changes", {}, 15000);
        if (frame.isEmpty())
            break;
        heard << describe(frame["payload"]["data"].toObject());
    }
    return heard;
}

} // namespace

// Three bindings are compared on one row: any event with a filter, any event without one, and
// INSERT alone. All three users belong to the row's association, so only the event type can keep
// the update from the third.
TEST(RealtimeChanges, InsertAndUpdateReachSubscribersThatMaySeeTheRow) {
    RealtimeFixture fx;
    const QString assoc = newUuid();
    Subscriber filtered = subscribe(fx, fx.user(assoc), "*", "association_id=eq." + assoc);
    Subscriber unfiltered = subscribe(fx, fx.user(assoc), "*", {});
    Subscriber inserts = subscribe(fx, fx.user(assoc), "INSERT", {});

    const qint64 id = fx.insert(assoc, filtered.user.id, "first");
    // The insert is read from all three sockets, so that a frame turning up later on the INSERT
    // binding can only be an extra one.
    for (Subscriber *s : {&filtered, &unfiltered, &inserts}) {
        const QString err = matchGolden("change_insert", s->socket->waitFor("postgres_changes"),
                                        rowVars(*s, fx, id, assoc, filtered.user.id, "first"));
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    }

    fx.update(id, "second");
    for (Subscriber *s : {&filtered, &unfiltered}) {
        const QString err = matchGolden("change_update", s->socket->waitFor("postgres_changes"),
                                        rowVars(*s, fx, id, assoc, filtered.user.id, "second"));
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    }
    // The other two sockets already have the update at this point, so the silence is not just a
    // change still on its way.
    EXPECT_TRUE(inserts.socket->quiet(300)) << "an INSERT binding received an UPDATE";
}

TEST(RealtimeChanges, FilterOrRowSecurityKeepsAChangeFromASubscriber) {
    RealtimeFixture fx;
    const QString assocA = newUuid();
    const QString assocB = newUuid();
    Subscriber memberA = subscribe(fx, fx.user(assocA), "*", {});
    // Same association, but its filter names another one.
    Subscriber otherFilter = subscribe(fx, fx.user(assocA), "*", "association_id=eq." + assocB);
    // Another association without a filter: row security alone must keep A's rows from it,
    // and a filter naming A must not open them up either.
    Subscriber memberB = subscribe(fx, fx.user(assocB), "*", {});
    Subscriber memberBAskingForA =
        subscribe(fx, fx.user(assocB), "*", "association_id=eq." + assocA);
    // Joined by hand with an empty token, because subscribe works from a RealtimeUser and this
    // channel has none. ASSERT is possible here, as the test body returns nothing.
    Subscriber anon;
    {
        anon.name = unique("anon_");
        QString error;
        anon.bindingId = joinAndSettle(*anon.socket, fx.join(anon.name, "1", "*", {}, {}), &error);
        ASSERT_GT(anon.bindingId, 0) << error.toStdString();
    }

    const qint64 id = fx.insert(assocA, memberA.user.id, "only for A");
    fx.update(id, "still only for A");
    // Taking both frames in turn proves two things: the insert comes before the update, and both
    // have gone out by the time the other four sockets are checked for silence.
    const QJsonObject got = memberA.socket->waitFor("postgres_changes");
    EXPECT_EQ(got["payload"]["data"]["type"].toString(), "INSERT");
    const QJsonObject gotUpdate = memberA.socket->waitFor("postgres_changes");
    EXPECT_EQ(gotUpdate["payload"]["data"]["type"].toString(), "UPDATE");
    for (Subscriber *s : {&otherFilter, &memberB, &memberBAskingForA, &anon})
        EXPECT_TRUE(s->socket->quiet(300)) << s->name.toStdString() << " saw another's row";

    // B's own rows reach B, and not A.
    const qint64 idB = fx.insert(assocB, memberB.user.id, "for B");
    // The row comes from B's association, so memberB's earlier silence is shown to be a matter of
    // rights and not of a dead channel.
    const QJsonObject gotB = memberB.socket->waitFor("postgres_changes");
    EXPECT_EQ(gotB["payload"]["data"]["record"]["id"].toInteger(), idB);
    EXPECT_TRUE(memberA.socket->quiet(300));
}

// A deleted row can no longer be looked up, and under the default replica identity its old version
// holds just the key. There is no association_id left to test a filter or a policy against, so
// memberB gets the frame although its filter names another association. The event type still
// counts, which keeps the INSERT binding silent.
TEST(RealtimeChanges, DeleteCarriesOnlyTheKeyAndReachesEverySubscriberOfTheTable) {
    RealtimeFixture fx;
    const QString assocA = newUuid();
    const QString assocB = newUuid();
    const QString ownerA = newUuid();
    // Inserted before the joins, so that the first change the "*" binding hears is the delete and
    // not this insert.
    const qint64 id = fx.insert(assocA, ownerA, "to be deleted");
    Subscriber memberA = subscribe(fx, fx.user(assocA), "DELETE", "association_id=eq." + assocA);
    Subscriber memberB = subscribe(fx, fx.user(assocB), "*", "association_id=eq." + assocB);
    Subscriber insertsOnly = subscribe(fx, fx.user(assocA), "INSERT", {});

    fx.remove(id);
    for (Subscriber *s : {&memberA, &memberB}) {
        // Both sockets are held to the same template with the values of A's row, so B's frame may
        // differ from A's only in the channel name and the binding id.
        const QString err = matchGolden("change_delete", s->socket->waitFor("postgres_changes"),
                                        rowVars(*s, fx, id, assocA, ownerA, {}));
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    }
    EXPECT_TRUE(insertsOnly.socket->quiet(300));
}

TEST(RealtimeChanges, AccessTokenChangesWhoseRowsTheChannelSees) {
    RealtimeFixture fx;
    const QString assocA = newUuid();
    const QString assocB = newUuid();
    const RealtimeUser a = fx.user(assocA);
    const RealtimeUser b = fx.user(assocB);
    Subscriber s = subscribe(fx, a, "INSERT", {});

    // Replaces the rights of a running channel: the message names the same channel and join ref,
    // but carries the token of a user from the other association. The channel is not joined again.
    s.socket->send(fillGolden("access_token", {{"name", s.name},
                                               {"ref", "2"},
                                               {"join_ref", "1"},
                                               {"access_token", QString::fromUtf8(b.token)}}));
    // The access_token message gets no reply; a heartbeat answered after it shows it was read.
    s.socket->send(fillGolden("heartbeat", {{"ref", "hb"}}));
    s.socket->waitFor("phx_reply", "phoenix");
    // This row was visible under the token used for the join. It is written and waited for before
    // B's row, so that a frame sent under the old rights would break the silence.
    fx.insert(assocA, a.id, "A's row");
    EXPECT_TRUE(s.socket->quiet(400)) << "the old token's rights were still used";
    const qint64 idB = fx.insert(assocB, b.id, "B's row");
    const QJsonObject gotB = s.socket->waitFor("postgres_changes");
    EXPECT_EQ(gotB["payload"]["data"]["record"]["id"].toInteger(), idB);

    // An invalid token closes the channel with a system error.
    s.socket->send(fillGolden(
        "access_token",
        {{"name", s.name}, {"ref", "3"}, {"join_ref", "1"}, {"access_token", "not-a-token"}}));
    // Reading with next and not waitFor also checks the order: the error must be the very next
    // frame, followed directly by the close.
    QString err =
        matchGolden("system_token_error", s.socket->next(), {{"name", s.name}, {"join_ref", "1"}});
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    err = matchGolden("phx_close", s.socket->next(), {{"name", s.name}, {"join_ref", "1"}});
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    // The last valid token could read this row, so the silence afterwards comes from the closed
    // channel and not from row security.
    fx.insert(assocB, b.id, "after close");
    EXPECT_TRUE(s.socket->quiet(300));
}

TEST(RealtimeChanges, SecondJoinOfATopicClosesTheFirst) {
    RealtimeFixture fx;
    const QString assoc = newUuid();
    const RealtimeUser u = fx.user(assoc);
    Subscriber s = subscribe(fx, u, "*", {});

    // Uses the same channel name with join ref "7", so that frames of the two joins can be told
    // apart by their ref.
    s.socket->send(fx.join(s.name, "7", "*", {}, u.token));
    // The close carries the old ref "1" and has to come before the reply to the new join. A client
    // that matched on the name alone would take it for the end of its new channel.
    QString err = matchGolden("phx_close", s.socket->next(), {{"name", s.name}, {"join_ref", "1"}});
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    GoldenVars vars{{"name", s.name}, {"ref", "7"}, {"table", fx.table()}};
    const QJsonObject reply = s.socket->next();
    EXPECT_EQ(reply["event"].toString(), "phx_reply");
    EXPECT_EQ(reply["ref"].toString(), "7");
    // The join's remaining frames are taken off the socket here, so that the silence checked at
    // the end concerns changes only.
    s.socket->waitFor("system");
    s.socket->waitFor("presence_state");

    fx.insert(assoc, u.id, "once");
    const QJsonObject change = s.socket->waitFor("postgres_changes");
    // The ref shows which of the two joins delivered the change. The silence after it shows that
    // the other one did not send a second copy.
    EXPECT_EQ(change["join_ref"].toString(), "7");
    EXPECT_TRUE(s.socket->quiet(300)) << "the closed join still received changes";
}

TEST(RealtimeChanges, LeaveStopsDelivery) {
    RealtimeFixture fx;
    const QString assoc = newUuid();
    const RealtimeUser u = fx.user(assoc);
    Subscriber s = subscribe(fx, u, "*", {});
    s.socket->send(fillGolden("phx_leave", {{"name", s.name}, {"ref", "2"}, {"join_ref", "1"}}));
    // The reply to the leave comes first and the close second, each read as the very next frame.
    QString err = matchGolden("ok_reply", s.socket->next(),
                              {{"topic", "realtime:" + s.name}, {"ref", "2"}, {"join_ref", "1"}});
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    err = matchGolden("phx_close", s.socket->next(), {{"name", s.name}, {"join_ref", "1"}});
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    // The user still has the right to read this row, so only the leave can explain why nothing
    // arrives.
    fx.insert(assoc, u.id, "after leave");
    EXPECT_TRUE(s.socket->quiet(300));
}

TEST(RealtimeChanges, UpdateIsCheckedOnTheNewRow) {
    RealtimeFixture fx;
    const QString assocA = newUuid();
    const QString assocB = newUuid();
    const QString owner = newUuid();
    // Written before both joins, and in A's association, so that the move is the first change
    // either socket could hear.
    const qint64 id = fx.insert(assocA, owner, "moves");
    Subscriber memberA = subscribe(fx, fx.user(assocA), "UPDATE", {});
    Subscriber memberB = subscribe(fx, fx.user(assocB), "UPDATE", {});

    // Moved from A to B: only B may see the new row, and gets the whole old row under
    // replica identity full.
    const auto r =
        kelmar::test::adminSql("alter table public." + fx.table().toUtf8() +
                               " replica identity full;"
                               "update public." +
                               fx.table().toUtf8() + " set association_id = '" + assocB.toUtf8() +
                               "' where id = " + QByteArray::number(id));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QJsonObject got = memberB.socket->waitFor("postgres_changes");
    const QJsonObject data = got["payload"]["data"].toObject();
    EXPECT_EQ(data["record"]["association_id"].toString(), assocB);
    EXPECT_EQ(data["old_record"]["association_id"].toString(), assocA);
    EXPECT_EQ(data["old_record"]["body"].toString(), "moves");
    // The move out of A's sight reaches A in no form, neither as an update nor as a delete. B's
    // frame has been read already, so the change has been sent out.
    EXPECT_TRUE(memberA.socket->quiet(300)) << "the former association saw the moved row";
}

TEST(RealtimeChanges, ServiceRoleSeesEveryRowAndBindingsShareAFrame) {
    RealtimeFixture fx;
    const QString assoc = newUuid();
    Subscriber service;
    service.name = unique("service_");
    // The join is built by hand with the service key in place of a user token, and is then given a
    // second binding, which fx.join does not offer in this call.
    QJsonObject join = fx.join(service.name, "1", "INSERT", {}, backend().serviceKey);
    // A second binding on the same table: one frame lists both ids.
    QJsonObject payload = join["payload"].toObject();
    // Qt's toObject and toArray return copies, so a change to the inner array does not reach the
    // message by itself. Each level has to be put back into the one around it, from the bindings
    // out to the join.
    QJsonObject config = payload["config"].toObject();
    QJsonArray bindings = config["postgres_changes"].toArray();
    bindings.append(QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", fx.table()}});
    config["postgres_changes"] = bindings;
    payload["config"] = config;
    join["payload"] = payload;
    // Opened and read step by step, because joinAndSettle returns a single id and this test needs
    // both from the reply. The system and presence_state frames then have to be taken off by hand
    // as well.
    service.socket->open();
    service.socket->send(join);
    const QJsonObject reply = service.socket->waitFor("phx_reply");
    const QJsonArray echoed = reply["payload"]["response"]["postgres_changes"].toArray();
    ASSERT_EQ(echoed.size(), 2) << QJsonDocument(reply).toJson().toStdString();
    // Distinct ids are what lets one frame say which bindings it answers. The first binding asks
    // for INSERT and the second for any event, so the insert below matches both.
    EXPECT_NE(echoed[0]["id"].toInt(), echoed[1]["id"].toInt());
    service.socket->waitFor("system");
    service.socket->waitFor("presence_state");

    // Association and owner are fresh ids for which no user was made, so membership cannot be what
    // makes the row visible.
    const qint64 id = fx.insert(assoc, newUuid(), "nobody's member");
    const QJsonObject got = service.socket->waitFor("postgres_changes");
    EXPECT_EQ(got["payload"]["data"]["record"]["id"].toInteger(), id);
    const QJsonArray ids = got["payload"]["ids"].toArray();
    EXPECT_EQ(ids.size(), 2);
    EXPECT_TRUE(ids.contains(echoed[0]["id"]) && ids.contains(echoed[1]["id"]));
    EXPECT_TRUE(service.socket->quiet(300)) << "one frame per change and channel";
}

TEST(RealtimeChanges, ExpiringTokenClosesTheChannel) {
    RealtimeFixture fx;
    const QString assoc = newUuid();
    // A mutable copy, because the fixture's token is replaced by one for the same user that
    // expires three seconds from now.
    RealtimeUser u = fx.user(assoc);
    // Long enough for the join to be answered first on a loaded machine.
    u.token = mintUserToken(u.id, {}, {{"exp", double(QDateTime::currentSecsSinceEpoch() + 3)}});
    // The join has to be settled within those three seconds. It also takes the join's own system
    // frame off the socket, so that the next one waited for is the expiry.
    Subscriber s = subscribe(fx, u, "*", {});
    GoldenVars vars{{"name", s.name}, {"join_ref", "1"}};
    // The wait of 8 seconds leaves about five after the token's expiry. The variables are passed
    // by name and not as a temporary because matchGolden fills in the message, which is read from
    // them below.
    QString err = matchGolden("system_token_error", s.socket->waitFor("system", {}, 8000), vars);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    EXPECT_TRUE(vars["message"].toString().startsWith("Access token has expired"));
    err = matchGolden("phx_close", s.socket->next(), {{"name", s.name}, {"join_ref", "1"}});
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
}

TEST(RealtimeChanges, ColumnsARoleMayNotSelectAreLeftOut) {
    RealtimeFixture fx;
    const QByteArray t = "public." + fx.table().toUtf8();
    // The order matters: in PostgreSQL, revoking a privilege on a table also revokes it on the
    // table's columns, so a grant made first would be lost. The policy lets anon see every row,
    // which leaves the column grants as the only limit under test.
    const auto r = kelmar::test::adminSql("revoke select on " + t +
                                          " from anon;"
                                          "grant select (id, association_id) on " +
                                          t +
                                          " to anon;"
                                          "create policy listed on " +
                                          t + " for select to anon using (true);");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QString assoc = newUuid();
    Subscriber member = subscribe(fx, fx.user(assoc), "INSERT", {});
    Subscriber anon;
    anon.name = unique("anon_");
    QString error;
    anon.bindingId = joinAndSettle(*anon.socket, fx.join(anon.name, "1", "INSERT", {}, {}), &error);
    ASSERT_GT(anon.bindingId, 0) << error.toStdString();

    fx.insert(assoc, member.user.id, "not for anon");
    const QJsonObject full = member.socket->waitFor("postgres_changes");
    EXPECT_EQ(full["payload"]["data"]["record"]["body"].toString(), "not for anon");
    const QJsonObject limited = anon.socket->waitFor("postgres_changes");
    const QJsonObject data = limited["payload"]["data"].toObject();
    // QJsonObject returns its keys sorted, so association_id comes first here. The columns array
    // below keeps the table's order, where id comes first.
    EXPECT_EQ(data["record"].toObject().keys(), QStringList({"association_id", "id"}));
    QStringList columns;
    for (const QJsonValue &c : data["columns"].toArray())
        columns.append(c["name"].toString());
    EXPECT_EQ(columns, QStringList({"id", "association_id"}));
}

TEST(RealtimeChanges, BindingWithoutTableCoversTheSchema) {
    RealtimeFixture fx;
    const QString assoc = newUuid();
    const RealtimeUser u = fx.user(assoc);
    QJsonObject join = fx.join(unique("schema_"), "1", "INSERT", {}, u.token);
    QJsonObject payload = join["payload"].toObject();
    QJsonObject config = payload["config"].toObject();
    // Replaces the list built by fx.join with one binding that names a schema and no table.
    config["postgres_changes"] = QJsonArray{QJsonObject{{"event", "INSERT"}, {"schema", "public"}}};
    payload["config"] = config;
    join["payload"] = payload;
    TestSocket s;
    QString error;
    ASSERT_GT(joinAndSettle(s, join, &error), 0) << error.toStdString();

    const qint64 id = fx.insert(assoc, u.id, "anywhere in public");
    QDeadlineTimer deadline(15000); // other tests' changes of the schema may come first
    QJsonObject data;
    // Such a binding also hears of other tables, so frames are dropped until one names this
    // fixture's table. A wait of half a second that brings nothing leaves the data empty and the
    // loop tries again. After 15 seconds the checks below fail on the empty table name.
    while (!deadline.hasExpired() && data.value("table").toString() != fx.table()) {
        const QJsonObject frame = s.waitFor("postgres_changes", {}, 500);
        data = frame["payload"]["data"].toObject();
    }
    const QJsonObject record = data.value("record").toObject();
    EXPECT_EQ(data.value("table").toString(), fx.table());
    EXPECT_EQ(record.value("id").toInteger(), id);
}

TEST(RealtimeChanges, RoleWithoutAnyGrantGetsNotEvenDeletes) {
    RealtimeFixture fx;
    // Deletes are not held back by filters or policies, so the missing grant is the one thing that
    // can keep this one from anon.
    const auto r =
        kelmar::test::adminSql("revoke all on public." + fx.table().toUtf8() + " from anon");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QString assoc = newUuid();
    const qint64 id = fx.insert(assoc, newUuid(), "gone soon");
    Subscriber member = subscribe(fx, fx.user(assoc), "DELETE", {});
    Subscriber anon;
    anon.name = unique("anon_");
    QString error;
    // The join itself succeeds and yields a binding id even without a grant; the difference shows
    // only in what is delivered.
    anon.bindingId = joinAndSettle(*anon.socket, fx.join(anon.name, "1", "*", {}, {}), &error);
    ASSERT_GT(anon.bindingId, 0) << error.toStdString();

    fx.remove(id);
    const QJsonObject got = member.socket->waitFor("postgres_changes");
    EXPECT_EQ(got["payload"]["data"]["type"].toString(), "DELETE");
    EXPECT_TRUE(anon.socket->quiet(300));
}

TEST(RealtimeChanges, ShapeChangedAfterEnablingShowsInTheNextChange) {
    RealtimeFixture fx;
    const QString assoc = newUuid();
    Subscriber s = subscribe(fx, fx.user(assoc), "*", {});
    const QByteArray t = "public." + fx.table().toUtf8();
    // Takes one frame per call in order of arrival, so each write below must be followed by
    // exactly one call, or later checks would look at the wrong change.
    const auto nextChange = [&s] {
        const QJsonObject frame = s.socket->waitFor("postgres_changes");
        return frame["payload"]["data"].toObject();
    };
    // Joins name and type in the order of the array, as in "id:int8", so a column that is moved,
    // renamed or of another type shows up in the comparison.
    const auto columnNames = [](const QJsonObject &data) {
        QStringList names;
        for (const QJsonValue &c : data["columns"].toArray())
            names.append(c["name"].toString() + ':' + c["type"].toString());
        return names;
    };

    // The column is added after the join, so a column list remembered from that time would lack
    // it.
    auto r = kelmar::test::adminSql("alter table " + t + " add column note text default 'added'");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // The fixture's insert knows nothing of the new column, so its value comes from the default.
    const qint64 id = fx.insert(assoc, s.user.id, "after the new column");
    const QJsonObject inserted = nextChange();
    EXPECT_EQ(columnNames(inserted), QStringList({"id:int8", "association_id:uuid", "owner_id:uuid",
                                                  "body:text", "note:text"}));
    EXPECT_EQ(inserted["record"]["note"].toString(), "added");

    // Full identity sends the whole old row; back to the default, only its key again.
    r = kelmar::test::adminSql("alter table " + t + " replica identity full");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    fx.update(id, "full");
    const QJsonObject full = nextChange();
    EXPECT_EQ(full["old_record"]["body"].toString(), "after the new column");
    EXPECT_EQ(full["old_record"]["note"].toString(), "added");
    r = kelmar::test::adminSql("alter table " + t + " replica identity default");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    fx.update(id, "default");
    const QJsonObject keyOnly = nextChange();
    // The whole object is compared, so a column left over from full identity would fail the test
    // as surely as a wrong id.
    EXPECT_EQ(keyOnly["old_record"].toObject(), QJsonObject({{"id", double(id)}}));

    // A renamed and a dropped column, in the same transaction as the write.
    r = kelmar::test::adminSql("alter table " + t + " rename column note to remark;" +
                               "alter table " + t + " drop column owner_id;" + "update " + t +
                               " set body = 'renamed' where id = " + QByteArray::number(id));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QJsonObject reshaped = nextChange();
    EXPECT_EQ(columnNames(reshaped),
              QStringList({"id:int8", "association_id:uuid", "body:text", "remark:text"}));
    // Renaming keeps the stored value, so the text that came from the default is now found under
    // the new name.
    EXPECT_EQ(reshaped["record"]["remark"].toString(), "added");
    EXPECT_FALSE(reshaped["record"].toObject().contains("owner_id"));
}

TEST(RealtimeChanges, RowsInsertedByOneStatementArriveOneFrameEachInOrder) {
    RealtimeFixture fx;
    const QString assoc = newUuid();
    Subscriber s = subscribe(fx, fx.user(assoc), "INSERT", {});
    // The series 1 to 3 produces the bodies "row 1", "row 2" and "row 3" in a single statement.
    const auto r =
        kelmar::test::adminSql("insert into public." + fx.table().toUtf8() +
                                   " (association_id, owner_id, body) select $1, $2, 'row ' || g"
                                   " from generate_series(1, 3) g",
                               {assoc.toUtf8(), s.user.id.toUtf8()});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Starts below the first id, so that the comparison in the loop also holds for the first row;
    // from then on the ids must strictly rise.
    qint64 previous = 0;
    for (const char *body : {"row 1", "row 2", "row 3"}) {
        const QJsonObject frame = s.socket->waitFor("postgres_changes");
        const QJsonObject data = frame["payload"]["data"].toObject();
        EXPECT_EQ(data["type"].toString(), "INSERT");
        EXPECT_EQ(data["record"]["body"].toString(), body);
        EXPECT_GT(data["record"]["id"].toInteger(), previous);
        previous = data["record"]["id"].toInteger();
        EXPECT_FALSE(data.contains("old_record"));
    }
    EXPECT_TRUE(s.socket->quiet(300)) << "more frames than rows";
}

// The server writes its sockets on several threads. Each socket still gets a burst of changes in
// commit order, and sockets that go while the burst is being written take nothing from the
// others, which go on hearing of the next change.
TEST(RealtimeChanges, ABurstReachesEachSocketInOrderWhileOthersDrop) {
    RealtimeFixture fx;
    const QString assoc = newUuid();
    const RealtimeUser user = fx.user(assoc);
    std::vector<Subscriber> subscribers;
    // All twelve share one user and have no filter, so each is due the same rows and differences
    // can only come from the delivery.
    for (int i = 0; i < 12; ++i)
        subscribers.push_back(subscribe(fx, user, "INSERT", {}));
    constexpr int kRows = 30;
    const auto r =
        kelmar::test::adminSql("insert into public." + fx.table().toUtf8() +
                                   " (association_id, owner_id, body) select $1, $2, 'row ' || g"
                                   " from generate_series(1, " +
                                   QByteArray::number(kRows) + ") g",
                               {assoc.toUtf8(), user.id.toUtf8()});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Closes the six sockets with even numbers directly after the commit, while the server may
    // still be writing to them. The six with odd numbers stay and are checked.
    for (size_t i = 0; i < subscribers.size(); i += 2)
        subscribers[i].socket->close();

    // The sockets are read one after another, each through all 30 rows, so the frames of the later
    // ones have to wait meanwhile without being lost or reordered.
    for (size_t i = 1; i < subscribers.size(); i += 2) {
        for (int row = 1; row <= kRows; ++row) {
            // Other tests' changes may come first through the one fan-out: the first row gets
            // longer on a loaded machine.
            const QJsonObject frame =
                subscribers[i].socket->waitFor("postgres_changes", {}, row == 1 ? 30000 : 10000);
            const QJsonObject data = frame["payload"]["data"].toObject();
            // ASSERT ends the test at the first gap, because after one missing row the following
            // ones would mismatch too and add long waits.
            ASSERT_EQ(data["record"]["body"].toString(), QStringLiteral("row %1").arg(row))
                << "socket " << i;
        }
    }
    fx.insert(assoc, user.id, "after");
    for (size_t i = 1; i < subscribers.size(); i += 2) {
        const QJsonObject frame = subscribers[i].socket->waitFor("postgres_changes");
        EXPECT_EQ(frame["payload"]["data"]["record"]["body"].toString(), "after") << "socket " << i;
    }
}

// The changes of one statement are checked together: each subscriber still gets exactly the rows
// it may read, its filter applied to each row, in the order written.
TEST(RealtimeChanges, OneStatementsRowsReachEachSubscriberAsTheirOwnChecksAllow) {
    RealtimeFixture fx;
    const QString assocA = newUuid();
    const QString assocB = newUuid();
    const RealtimeUser a = fx.user(assocA);
    const RealtimeUser b = fx.user(assocB);
    Subscriber ofA = subscribe(fx, a, "INSERT", {});
    Subscriber ofB = subscribe(fx, b, "INSERT", {});
    Subscriber ownOfA = subscribe(fx, a, "INSERT", "owner_id=eq." + a.id);
    // Odd numbers go to association A and even ones to B, and only row 3 belongs to user a. Row 3
    // is thus due to both of a's sockets, row 1 to the unfiltered one alone, and row 4 to B's.
    const auto r = kelmar::test::adminSql(
        "insert into public." + fx.table().toUtf8() +
            " (association_id, owner_id, body) select case when g % 2 = 1 then $1::uuid else"
            " $2::uuid end, case when g = 3 then $3::uuid else $4::uuid end, 'row ' || g"
            " from generate_series(1, 6) g",
        {assocA.toUtf8(), assocB.toUtf8(), a.id.toUtf8(), newUuid().toUtf8()});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // One closing row per association, since neither side can see the other's. This one is owned
    // by a, so that it also passes the owner filter and ends the third socket's list.
    fx.insert(assocA, a.id, "after");
    fx.insert(assocB, newUuid(), "after");

    EXPECT_EQ(heardUntil(ofA, "after"), QStringList({"row 1", "row 3", "row 5", "after"}));
    EXPECT_EQ(heardUntil(ofB, "after"), QStringList({"row 2", "row 4", "row 6", "after"}));
    EXPECT_EQ(heardUntil(ownOfA, "after"), QStringList({"row 3", "after"}));
}

// A burst committed before its first change is checked, that writes a row in one association,
// moves it to another and changes its text on the way: each change reaches those who could see
// the row as that change wrote it, with that change's record, and nobody hears of a version of
// the row that was never theirs to see.
TEST(RealtimeChanges, EachChangeOfABurstIsCheckedAgainstTheRowItWrote) {
    RealtimeFixture fx;
    const QString assocA = newUuid();
    const QString assocB = newUuid();
    const RealtimeUser a = fx.user(assocA);
    const RealtimeUser b = fx.user(assocB);
    Subscriber ofA = subscribe(fx, a, "*", {});
    Subscriber ofB = subscribe(fx, b, "*", {});
    // A DO block takes no parameters, so the values are written into its text. It runs as one
    // transaction: when the first change is checked, the table already holds just the last
    // version, in association B with the body "published, edited". A check against the current row
    // would therefore keep the draft from A.
    const QString burst =
        QStringLiteral("do $$ declare v bigint; begin"
                       " insert into public.%1 (association_id, owner_id, body)"
                       "   values ('%2', '%3', 'draft') returning id into v;"
                       " update public.%1 set body = 'revised draft' where id = v;"
                       " update public.%1 set association_id = '%4', body = 'published'"
                       "   where id = v;"
                       " update public.%1 set body = 'published, edited' where id = v;"
                       " end $$")
            .arg(fx.table(), assocA, a.id, assocB);
    const auto r = kelmar::test::adminSql(burst.toUtf8());
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    fx.insert(assocA, a.id, "after");
    fx.insert(assocB, b.id, "after");

    // A hears the two versions written while the row was its own. The update that moves the row is
    // judged by the row it wrote, which is B's, so A's list goes straight to the closing insert.
    EXPECT_EQ(heardUntil(ofA, "INSERT after", typeAndBody),
              QStringList({"INSERT draft", "UPDATE revised draft", "INSERT after"}));
    // B first hears of the row through an UPDATE, without an INSERT before it, and gets nothing of
    // the two draft versions.
    EXPECT_EQ(heardUntil(ofB, "INSERT after", typeAndBody),
              QStringList({"UPDATE published", "UPDATE published, edited", "INSERT after"}));
}

// Changes checked together whose check fails are checked again one by one: only the change
// whose own check fails is lost, and the fan-out goes on.
TEST(RealtimeChanges, AFailedCheckOfSeveralChangesCostsOnlyTheChangeThatFails) {
    RealtimeFixture fx;
    const QString assoc = newUuid();
    const RealtimeUser user = fx.user(assoc);
    Subscriber s = subscribe(fx, user, "INSERT", {});
    // A policy that cancels the check of the row "poison" (no guarded check catches that).
    const QByteArray t = "public." + fx.table().toUtf8();
    // Built from the qualified table name, so the function lands in the public schema under a name
    // of its own for this table.
    const QByteArray poison = t + "_poison";
    // In PL/pgSQL a handler for "others" does not catch query_canceled, so this error escapes
    // where an ordinary one could be handled. The policy is restrictive, which means it is
    // combined by AND with the ones that grant access: it can take rows away from the user but not
    // open up new ones.
    const auto setUp = kelmar::test::adminSql(
        "create function " + poison +
        "(p_body text) returns boolean language plpgsql as $$"
        " begin if p_body = 'poison' then"
        "   raise exception 'poisoned' using errcode = 'query_canceled'; end if;"
        " return true; end $$;"
        "grant execute on function " +
        poison +
        "(text) to authenticated;"
        "create policy poison on " +
        t + " as restrictive for select using (" + poison + "(body));");
    ASSERT_TRUE(setUp.ok) << setUp.error.toStdString();
    // A single statement puts the failing row between two good ones, so the result shows that
    // neither the change before it nor the one after it is lost along with it.
    const auto r = kelmar::test::adminSql("insert into " + t +
                                              " (association_id, owner_id, body) select $1, $2, b"
                                              " from unnest(array['row 1', 'poison', 'row 3']) b",
                                          {assoc.toUtf8(), user.id.toUtf8()});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Written in a later transaction, this row shows that delivery continues after the failure,
    // and it ends the list.
    fx.insert(assoc, user.id, "after");

    EXPECT_EQ(heardUntil(s, "after"), QStringList({"row 1", "row 3", "after"}));
}

// The check that writes a change's record back into its row runs as the schema's owner: only the
// server's own login may call it, never a request's role.
TEST(RealtimeChanges, NoRequestRoleMayCallTheChecksAgainstTheRowAsWritten) {
    RealtimeFixture fx;
    // The write-back function has the table's oid in its name, so its signature must be put
    // together at run time: an oid of 16500 would give
    // kelmar_meta.realtime_as_written_16500(jsonb, boolean).
    const QString writeBack = kelmar::test::adminSql("select 'kelmar_meta.realtime_as_written_' || "
                                                     "$1::regclass::oid || '(jsonb, boolean)'",
                                                     {"public." + fx.table().toUtf8()})
                                  .value();
    const QStringList functions{
        writeBack, "kelmar_meta.realtime_visible_as_written(regclass, jsonb, boolean, jsonb)",
        "kelmar_meta.realtime_generate_as_written(regclass)"};
    for (const char *role : {"anon", "authenticated", "service_role", "authenticator"}) {
        for (const QString &function : functions) {
            // Of the twelve combinations two are expected to be allowed: authenticator on the
            // write-back function and on the visibility check. The generating function is closed
            // to authenticator as well.
            const bool server = QByteArray(role) == "authenticator" &&
                                !function.contains(QLatin1String("generate"));
            // PostgreSQL's has_function_privilege also counts rights held through PUBLIC, to which
            // new functions grant execute by default, so a function created without revoking that
            // would show up here as callable.
            EXPECT_EQ(
                kelmar::test::adminSql("select has_function_privilege($1, $2, 'execute')::text",
                                       {role, function.toUtf8()})
                    .value(),
                server ? "true" : "false")
                << role << " on " << function.toStdString();
        }
    }
}

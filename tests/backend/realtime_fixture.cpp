/*
 * Builds the database tables, users and join frames that realtime tests work with, and drives
 * sockets through a join. Constructing the fixture creates a notes table and a membership table; a
 * user's membership row then decides, through the notes table's select policy, which rows that
 * user may see. Row writes go through adminSql, and a failed statement is recorded as a non-fatal
 * test failure. The free functions build join frames without the fixture's tables, send them, and
 * consume the messages that follow a join. A test therefore joins first, writes next, and collects
 * change frames last.
 */
#include "realtime_fixture.h"

#include "support/admin_sql.h"
#include "support/test_tokens.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace kelmar::test {

RealtimeFixture::RealtimeFixture() {
    // Tests share one backend, so the table name is made unique and the membership table's name is
    // derived from it.
    m_table = unique("rt_notes_");
    m_members = m_table + "_members";
    const QByteArray t = m_table.toUtf8();
    const QByteArray m = m_members.toUtf8();
    // The order of statements matters: the assoc policy selects from the membership table, so that
    // table must exist first, and realtime is enabled once the notes table and its policy are in
    // place. The own policy lets callers see their own membership row, which the subquery inside
    // assoc depends on. Names are concatenated because SQL parameters cannot stand for
    // identifiers.
    const auto r =
        adminSql("create table public." + m +
                 " (user_id uuid primary key, association_id uuid not null);"
                 "create policy own on public." +
                 m +
                 " for select using (user_id = auth.uid());"
                 "create table public." +
                 t +
                 " (id bigint generated always as identity primary key,"
                 " association_id uuid not null, owner_id uuid not null, body text not null);"
                 "create policy assoc on public." +
                 t +
                 " for select using (association_id in"
                 " (select x.association_id from public." +
                 m +
                 " x where x.user_id = auth.uid()));"
                 "select kelmar_meta.enable_realtime('public." +
                 t + "');");
    // A non-fatal check, because GoogleTest's fatal assertions cannot be used in a constructor.
    EXPECT_TRUE(r.ok) << r.error.toStdString();
}

// The token is minted for the same id that goes into the membership row, so auth.uid() in the
// policies finds that row. Two calls with one association give two distinct users who see the same
// notes.
RealtimeUser RealtimeFixture::user(const QString &associationId) {
    RealtimeUser u;
    u.id = newUuid();
    u.associationId = associationId;
    u.token = mintUserToken(u.id);
    // The values follow the column order of the create statement: user_id, then association_id.
    const auto r = adminSql("insert into public." + m_members.toUtf8() + " values ($1, $2)",
                            {u.id.toUtf8(), associationId.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return u;
}

// The database generates the id, and returning hands it back as the statement's value, so that
// callers can pass it to update() and remove().
qint64 RealtimeFixture::insert(const QString &associationId, const QString &ownerId,
                               const QString &body) {
    const auto r =
        adminSql("insert into public." + m_table.toUtf8() +
                     " (association_id, owner_id, body) values ($1, $2, $3) returning id",
                 {associationId.toUtf8(), ownerId.toUtf8(), body.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value().toLongLong();
}

// Only body changes, so the row stays in its association and the same users can still see it.
void RealtimeFixture::update(qint64 id, const QString &body) {
    const auto r = adminSql("update public." + m_table.toUtf8() + " set body = $2 where id = $1",
                            {QByteArray::number(id), body.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
}

void RealtimeFixture::remove(qint64 id) {
    const auto r = adminSql("delete from public." + m_table.toUtf8() + " where id = $1",
                            {QByteArray::number(id)});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
}

// Starts from the golden frame and replaces its list of bindings by a single one, which keeps the
// golden binding's remaining keys, such as the table filled in from m_table.
QJsonObject RealtimeFixture::join(const QString &name, const QString &ref, const QString &event,
                                  const QString &filter, const QByteArray &token,
                                  const QString &presenceKey) const {
    QJsonObject frame = fillGolden("join_request", {{"name", name},
                                                    {"ref", ref},
                                                    {"table", m_table},
                                                    {"presence_key", presenceKey},
                                                    {"access_token", QString::fromUtf8(token)}});
    // Qt's JSON containers are values, so these are copies. Edits to them reach the frame only
    // through the inserts further down, which go from the inside out: binding, config, payload,
    // frame.
    QJsonObject payload = frame.value("payload").toObject();
    QJsonObject config = payload.value("config").toObject();
    QJsonObject binding = config.value("postgres_changes").toArray().at(0).toObject();
    binding.insert("event", event);
    // An empty filter means no filter key at all, not a filter with empty text.
    if (filter.isEmpty())
        binding.remove("filter");
    else
        binding.insert("filter", filter);
    config.insert("postgres_changes", QJsonArray{binding});
    payload.insert("config", config);
    // Filling the golden frame has already put an empty string here, so the key is taken out again
    // to send a join without a token.
    if (token.isEmpty())
        payload.remove("access_token");
    frame.insert("payload", payload);
    return frame;
}

// The ref is fixed at "1" and no join_ref is sent, unlike in plainJoin().
QJsonObject tableChangesJoin(const QString &topic, const QString &table, const QByteArray &token) {
    QJsonObject payload{
        {"config", QJsonObject{{"broadcast", QJsonObject{{"self", false}, {"ack", false}}},
                               {"presence", QJsonObject{{"key", ""}}},
                               {"postgres_changes",
                                QJsonArray{QJsonObject{
                                    {"event", "*"}, {"schema", "public"}, {"table", table}}}},
                               {"private", false}}}};
    if (!token.isEmpty())
        payload.insert("access_token", QString::fromUtf8(token));
    return QJsonObject{
        {"topic", "realtime:" + topic}, {"event", "phx_join"}, {"payload", payload}, {"ref", "1"}};
}

// The ref doubles as join_ref, so later frames for this channel name the join by the same value: a
// join with ref "1" is followed by frames with join_ref "1".
QJsonObject plainJoin(const QString &name, const QString &ref, bool self, bool ack,
                      const QString &presenceKey, bool isPrivate, const QByteArray &token) {
    const QJsonObject config{{"broadcast", QJsonObject{{"self", self}, {"ack", ack}}},
                             {"presence", QJsonObject{{"key", presenceKey}}},
                             {"postgres_changes", QJsonArray()},
                             {"private", isPrivate}};
    QJsonObject payload{{"config", config}};
    if (!token.isEmpty())
        payload.insert("access_token", QString::fromUtf8(token));
    return {{"topic", "realtime:" + name},
            {"event", "phx_join"},
            {"payload", payload},
            {"ref", ref},
            {"join_ref", ref}};
}

// A reply that is neither ok nor carries a reason gives an empty string, so callers should compare
// with "ok" rather than test for emptiness.
QString joinAnswer(TestSocket &s, const QJsonObject &join) {
    if (!s.isOpen() && !s.open())
        return "socket did not open";
    s.send(join);
    const QJsonObject reply = s.waitFor("phx_reply", join["topic"].toString());
    const QJsonObject payload = reply["payload"].toObject();
    if (payload["status"].toString() == "ok") {
        // Takes the presence state that follows a join off the socket, waiting at most a second.
        // Its absence does not change the answer.
        s.waitFor("presence_state", join["topic"].toString(), 1000);
        return "ok";
    }
    return payload["response"].toObject()["reason"].toString();
}

// A join whose reply lists no bindings returns 0, so success is anything but -1, not just a
// positive id.
int joinAndSettle(TestSocket &socket, const QJsonObject &joinFrame, QString *error) {
    if (!socket.isOpen() && !socket.open()) {
        *error = "socket did not open";
        return -1;
    }
    socket.send(joinFrame);
    const QJsonObject reply = socket.waitFor("phx_reply", joinFrame.value("topic").toString());
    // An empty reply has no status either and ends up here, with the empty frame shown in the
    // error.
    if (reply.value("payload").toObject().value("status").toString() != "ok") {
        *error = "join refused: " +
                 QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact));
        return -1;
    }
    const QJsonArray bindings = reply.value("payload")
                                    .toObject()
                                    .value("response")
                                    .toObject()
                                    .value("postgres_changes")
                                    .toArray();
    // The system message is awaited only when the reply lists change bindings; without them the
    // wait would just run into its time limit.
    if (!bindings.isEmpty())
        socket.waitFor("system", joinFrame.value("topic").toString());
    if (joinFrame.value("payload").toObject().value("config").toObject().contains("presence"))
        socket.waitFor("presence_state", joinFrame.value("topic").toString());
    return bindings.isEmpty() ? 0 : bindings.at(0).toObject().value("id").toInt();
}

// Works in two phases: collect until done() holds or limitMs runs out, then drain what still
// arrives. done() is first asked about an empty list, so a condition that already holds there goes
// straight to draining. The frames are returned after a timeout too, so the caller has to check
// them itself.
QList<QJsonObject> changeFramesUntil(TestSocket &socket,
                                     const std::function<bool(const QList<QJsonObject> &)> &done,
                                     int limitMs, int quietMs) {
    QList<QJsonObject> frames;
    QElapsedTimer clock;
    clock.start();
    while (!done(frames) && clock.elapsed() < limitMs) {
        // Each wait gets only what is left of the total: with a limit of 20000 and 15000 already
        // gone, at most 5000 ms.
        const QJsonObject f =
            socket.waitFor("postgres_changes", {}, int(limitMs - clock.elapsed()));
        if (f.isEmpty())
            break;
        frames.append(f);
    }
    // The quiet period starts anew after each frame and is not counted against limitMs.
    for (QJsonObject f = socket.waitFor("postgres_changes", {}, quietMs); !f.isEmpty();
         f = socket.waitFor("postgres_changes", {}, quietMs))
        frames.append(f);
    return frames;
}

} // namespace kelmar::test

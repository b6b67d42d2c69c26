// Inserts, upserts, updates and deletes, their Prefer answers, and the refusals the database
// gives (conflicts, row security, bad bodies).
#include "rest_fixture.h"

using namespace kelmar::resttest;

namespace {

// Sends writes to the REST endpoint and checks both sides: the HTTP status and body that come
// back, and what SQL then finds in the tables. Requests go through service(), except in the row
// security test, which uses api() with a user token or none. Where a count or a stored value must
// hold, rows carry a generated name, e-mail or id to filter on. This header asks for the written
// rows in the answer; without it a write answers with a status and no rows.
const Headers kRepresentation{{"Prefer", "return=representation"}};

} // namespace

// Covers the three answers of an insert: the written rows, a bare 201, and rows with an embedded
// parent. The first body mixes rows with different keys in one request.
TEST(RestWrite, InsertOneAndManyWithRepresentationAndDefaults) {
    const RestTables &t = tables();
    // The tag prefixes each first_name, so the LIKE count further down finds only the rows of this
    // run.
    const QString tag = unique("w");
    // Rows with different keys: a missing key takes the column default (tags '{}', score 0).
    const QByteArray body = toJson(QJsonArray{
        QJsonObject{{"first_name", tag + "1"}, {"tags", QJsonArray{"x", "y"}}, {"score", 2.5}},
        QJsonObject{{"first_name", tag + "2"}, {"data", QJsonObject{{"k", "v"}}}}});
    // The select list decides which columns come back, not which are written: first_name is needed
    // here to tell the two rows apart.
    HttpResult r = service("POST", target(t.parent, items("select=first_name,tags,score,data")),
                           body, kRepresentation);
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
    EXPECT_EQ(r.header("preference-applied"), "return=representation");
    QJsonArray rows = r.array();
    ASSERT_EQ(rows.size(), 2);
    QJsonObject first = rows[0].toObject(), second = rows[1].toObject();
    // The order of the returned rows is not relied on, so they are swapped when the second one
    // came first.
    if (first["first_name"] != tag + "1")
        std::swap(first, second);
    EXPECT_EQ(first["tags"].toArray(), (QJsonArray{"x", "y"}));
    EXPECT_EQ(first["score"].toDouble(), 2.5);
    EXPECT_EQ(second["tags"].toArray(), QJsonArray{});
    EXPECT_EQ(second["score"].toDouble(), 0);
    EXPECT_EQ(second["data"].toObject()["k"].toString(), "v");

    // Without return=representation: 201 and no body.
    r = service("POST", target(t.parent), toJson(QJsonObject{{"first_name", tag + "3"}}));
    EXPECT_EQ(r.status, 201);
    EXPECT_TRUE(r.body.isEmpty());
    // arg() replaces %1 and leaves the last percent sign as the LIKE wildcard: a tag w7 gives like
    // 'w7%', which matches w71, w72 and w73, hence 3.
    EXPECT_EQ(rowCount(t.parent, QStringLiteral("first_name like '%1%'").arg(tag)), "3");

    // The representation may embed: the new child with its uploader.
    r = service("POST", target(t.child, items("select=title,up:uploaded_by(first_name)")),
                toJson(QJsonObject{{"title", tag}, {"uploaded_by", kAnn}}), kRepresentation);
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
    // The whole document is compared, so an extra key would fail the test, as would uploaded_by
    // appearing under its own name instead of the alias up.
    EXPECT_EQ(r.json(),
              parseJson(QStringLiteral(R"([{"title":"%1","up":{"first_name":"Ann"}}])").arg(tag)));
}

// The timezone preference must act in both directions: on the text read from the body and on the
// text written into the answer.
TEST(RestWrite, TimeTextsWithoutOffsetAreTheCallersLocalTime) {
    const RestTables &t = tables();
    const QString tag = unique("tz");
    HttpResult r =
        service("POST", target(t.parent, items("select=born")),
                toJson(QJsonObject{{"first_name", tag}, {"born", "2026-12-01T10:15:00.000"}}),
                {{"Prefer", "return=representation, timezone=Europe/Berlin"}});
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
    // Berlin is one hour ahead of UTC in December, so the answer repeats 10:15 with +01:00, and
    // the instant stored is 09:15 UTC.
    EXPECT_EQ(r.array().at(0)["born"].toString(), "2026-12-01T10:15:00+01:00");
    // Converting to UTC inside the query makes the expected text independent of the SQL session's
    // own time zone.
    EXPECT_EQ(adminSql(QStringLiteral("select born at time zone 'UTC' from public.%1 where "
                                      "first_name = '%2'")
                           .arg(t.parent, tag)
                           .toUtf8())
                  .value(),
              "2026-12-01 09:15:00");
}

TEST(RestWrite, UpsertMergesOrIgnoresDuplicates) {
    const RestTables &t = tables();
    const QString email = uniqueEmail("up");
    const QByteArray first = toJson(QJsonObject{{"email", email}, {"first_name", "One"}});
    // The e-mail is new, so nothing conflicts and on_conflict has no effect yet; this row named
    // One is what the later requests collide with.
    HttpResult r = service("POST", target(t.parent, items("on_conflict=email")), first);
    ASSERT_EQ(r.status, 201) << r.body.toStdString();

    // A plain insert of the same e-mail conflicts.
    r = service("POST", target(t.parent), first);
    EXPECT_EQ(r.status, 409);
    // 23505 is PostgreSQL's unique violation, passed on as the code of the error body.
    EXPECT_EQ(r.object()["code"].toString(), "23505");

    const QByteArray second = toJson(QJsonObject{{"email", email}, {"first_name", "Two"}});
    r = service("POST", target(t.parent, items("on_conflict=email&select=first_name")), second,
                {{"Prefer", "resolution=ignore-duplicates,return=representation"}});
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
    // The status is 201 although no row was written, so a client can tell an ignored duplicate
    // only by the empty array.
    EXPECT_EQ(r.array().size(), 0) << "an ignored duplicate returns nothing";
    const QString where = QStringLiteral("email = '%1'").arg(email);
    EXPECT_EQ(adminSql(QStringLiteral("select first_name from public.%1 where %2")
                           .arg(t.parent, where)
                           .toUtf8())
                  .value(),
              "One");

    // One request holds a duplicate and a new row. Merging updates the first and inserts the
    // second, and both come back, which makes 2, while the count for the old e-mail stays 1.
    r = service("POST", target(t.parent, items("on_conflict=email&select=first_name")),
                toJson(QJsonArray{QJsonObject{{"email", email}, {"first_name", "Three"}},
                                  QJsonObject{{"email", uniqueEmail()}, {"first_name", "New"}}}),
                {{"Prefer", "resolution=merge-duplicates,return=representation"}});
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
    EXPECT_EQ(r.array().size(), 2);
    EXPECT_EQ(adminSql(QStringLiteral("select first_name from public.%1 where %2")
                           .arg(t.parent, where)
                           .toUtf8())
                  .value(),
              "Three");
    EXPECT_EQ(rowCount(t.parent, where), "1");

    // Upsert on the primary key when no on_conflict is given.
    const QString id = newUuid();
    // The first pass inserts P1; the second meets the same id and overwrites the name. Both answer
    // 201, so only the stored P2 shows that the merge happened.
    for (const char *name : {"P1", "P2"}) {
        r = service("POST", target(t.parent), toJson(QJsonObject{{"id", id}, {"first_name", name}}),
                    {{"Prefer", "resolution=merge-duplicates"}});
        EXPECT_EQ(r.status, 201) << r.body.toStdString();
    }
    EXPECT_EQ(adminSql(QStringLiteral("select first_name from public.%1 where id = '%2'")
                           .arg(t.parent, id)
                           .toUtf8())
                  .value(),
              "P2");
}

TEST(RestWrite, UpdateAndDeleteFollowTheFilters) {
    const RestTables &t = tables();
    const QString tag = unique("ud");
    // Three rows that differ only in age, so each later filter picks a known subset: gte.2 takes 2
    // and 3, eq.1 takes 1, lt.3 takes 1 and 2.
    service("POST", target(t.parent),
            toJson(QJsonArray{QJsonObject{{"first_name", tag}, {"age", 1}},
                              QJsonObject{{"first_name", tag}, {"age", 2}},
                              QJsonObject{{"first_name", tag}, {"age", 3}}}));
    // order=age sorts the returned rows, which the comparison with a fixed JSON array below
    // depends on.
    HttpResult r = service("PATCH",
                           target(t.parent, items("first_name=eq." + tag +
                                                  "&age=gte.2&select=age,last_name&order=age")),
                           toJson(QJsonObject{{"last_name", "Changed"}}), kRepresentation);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.json(),
              parseJson(R"([{"age":2,"last_name":"Changed"},{"age":3,"last_name":"Changed"}])"));

    r = service("PATCH", target(t.parent, items("first_name=eq." + tag + "&age=eq.1")),
                toJson(QJsonObject{{"tags", QJsonArray{"p"}}}));
    // Without the representation a successful update answers 204 instead of 200, so the change is
    // confirmed by SQL, where the JSON array ["p"] has become the PostgreSQL array {p}.
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(rowCount(t.parent, QStringLiteral("first_name = '%1' and tags = '{p}'").arg(tag)),
              "1");

    r = service("DELETE", target(t.parent, items("first_name=eq." + tag + "&age=lt.3&select=age")),
                {}, kRepresentation);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    // Ages 1 and 2 go here; the row with age 3 is left for the plain DELETE that follows, which
    // answers 204.
    EXPECT_EQ(r.array().size(), 2);
    r = service("DELETE", target(t.parent, items("first_name=eq." + tag)));
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(rowCount(t.parent, QStringLiteral("first_name = '%1'").arg(tag)), "0");
}

// Codes raised by the database reach the client as they are, while refusals of the request itself
// carry PGRST codes.
TEST(RestWrite, DatabaseRefusalsKeepTheirCodes) {
    const RestTables &t = tables();
    // A foreign key to a missing row: 409 23503.
    HttpResult r = service("POST", target(t.child),
                           toJson(QJsonObject{{"title", "x"}, {"uploaded_by", newUuid()}}));
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(r.object()["code"].toString(), "23503");
    // A missing required column: 400 23502.
    r = service("POST", target(t.child), toJson(QJsonObject{{"kind", "x"}}));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.object()["code"].toString(), "23502");
    // An unknown column in the body: 400 PGRST204, and nothing written.
    const QString before = rowCount(t.child);
    r = service("POST", target(t.child), toJson(QJsonObject{{"title", "x"}, {"nope", 1}}));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.object()["code"].toString(), "PGRST204");
    // A body that is not JSON.
    r = service("POST", target(t.child), "{title:");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.object()["code"].toString(), "PGRST102");
    // This body is valid JSON, but its array holds a number where an object of columns is needed.
    r = service("PATCH", target(t.child, items("id=eq.1")), "[1]");
    EXPECT_EQ(r.status, 400);
    // The count was taken after the two constraint failures, so it covers the unknown column and
    // both bad bodies. It counts the whole table, so another writer in between would upset it.
    EXPECT_EQ(rowCount(t.child), before);
}

// A deferred foreign key is checked at COMMIT, so the INSERT itself succeeds. The server can
// report the failure only if it answers after the commit.
TEST(RestWrite, AFailureAtCommitIsReportedAndNothingStays) {
    const QString name = unique("rest_deferred_");
    ASSERT_TRUE(adminSql(QStringLiteral("create table public.%1 (id int primary key, up int "
                                        "references public.%1(id) deferrable initially "
                                        "deferred);"
                                        "create policy p on public.%1 for all using (true);")
                             .arg(name)
                             .toUtf8())
                    .ok);
    // No row 99 exists, so the reference is still broken when the transaction ends.
    const HttpResult r = service("POST", target(name), toJson(QJsonObject{{"id", 1}, {"up", 99}}));
    EXPECT_EQ(r.status, 409) << r.body.toStdString();
    EXPECT_EQ(r.object()["code"].toString(), "23503");
    EXPECT_EQ(rowCount(name), "0");
}

TEST(RestWrite, RowSecurityRefusesForeignRows) {
    const RestTables &t = tables();
    const QString alice = newUuid();
    const QByteArray token = mintUserToken(alice);
    // The body names no owner, yet the returned row belongs to the user in the token.
    HttpResult r = api("POST", target(t.secret, items("select=body,owner")),
                       toJson(QJsonObject{{"body", "own"}}), token, kRepresentation);
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
    EXPECT_EQ(r.array().at(0)["owner"].toString(), alice);

    // A row for someone else violates the insert policy: 403 for a user, 401 for anon.
    r = api("POST", target(t.secret), toJson(QJsonObject{{"body", "x"}, {"owner", newUuid()}}),
            token);
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.object()["code"].toString(), "42501");
    // The same refused row without a token: the database code stays 42501, and only the HTTP
    // status changes from 403 to 401.
    r = api("POST", target(t.secret), toJson(QJsonObject{{"body", "x"}, {"owner", newUuid()}}));
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.object()["code"].toString(), "42501");
    EXPECT_EQ(rowCount(t.secret, "body = 'x'"), "0");

    // Rows the caller cannot see are not updated or deleted.
    adminSql(QStringLiteral("insert into public.%1 (owner, body) values ('%2', 'theirs')")
                 .arg(t.secret, newUuid())
                 .toUtf8());
    r = api("DELETE", target(t.secret, items("body=eq.theirs")), {}, token, kRepresentation);
    // Hidden rows are no error: the DELETE succeeds with an empty array, and the SQL count proves
    // the row is still there.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.array().size(), 0);
    EXPECT_EQ(rowCount(t.secret, "body = 'theirs'"), "1");
}

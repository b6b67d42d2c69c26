// Remote procedure calls with named JSON arguments.
#include "rest_fixture.h"

using namespace kelmar::resttest;

TEST(RestRpc, ScalarSetJsonAndVoidResults) {
    const RestTables &t = tables();
    HttpResult r = service("POST", target("rpc/" + t.fn("add")), toJson(QJsonObject{{"a", 2}}));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.body, "3") << "the default of b applies";
    r = service("POST", target("rpc/" + t.fn("add")), toJson(QJsonObject{{"a", 2}, {"b", 5}}));
    EXPECT_EQ(r.body, "7");

    // A set of table rows takes select, filters and order like a table.
    r = service(
        "POST",
        target("rpc/" + t.fn("older"),
               items(t.expand(
                   "select=first_name,$C!uploaded_by(title)&first_name=neq.Bob&order=first_name"))),
        toJson(QJsonObject{{"min_age", 18}}));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    QJsonArray rows = r.array();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject()["first_name"].toString(), "Ann");
    EXPECT_EQ(rows[0].toObject()[t.child].toArray().size(), 2);

    // jsonb and array arguments arrive typed; a jsonb result passes through.
    r = service("POST", target("rpc/" + t.fn("echo")),
                toJson(QJsonObject{{"payload", QJsonObject{{"n", 1}, {"s", "x"}}},
                                   {"tags", QJsonArray{"a", "b"}}}));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.object(), (QJsonObject{{"payload", QJsonObject{{"n", 1}, {"s", "x"}}},
                                       {"tags", QJsonArray{"a", "b"}}}));

    r = service("POST", target("rpc/" + t.fn("noop")), "{}");
    EXPECT_EQ(r.status, 204);

    // GET with the arguments in the query string (stable functions only).
    r = service("GET", target("rpc/" + t.fn("add"), {{"a", "40"}, {"b", "2"}}));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "42");
}

TEST(RestRpc, TheCallerIsTheTokensUser) {
    const QString me = newUuid();
    const HttpResult r =
        api("POST", target("rpc/" + tables().fn("whoami")), "{}", mintUserToken(me));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, '"' + me.toUtf8() + '"');
}

TEST(RestRpc, RefusalsAsTheServiceGivesThem) {
    const RestTables &t = tables();
    HttpResult r = service("POST", target("rpc/" + t.fn("nosuch")), "{}");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.object()["code"].toString(), "PGRST202");
    r = service("POST", target("rpc/" + t.fn("add")), toJson(QJsonObject{{"zzz", 1}}));
    EXPECT_EQ(r.status, 404) << "no overload takes zzz";
    r = service("POST", target("rpc/" + t.fn("add")), toJson(QJsonObject{{"b", 1}}));
    EXPECT_EQ(r.status, 404) << "a is required";
    r = service("POST", target("rpc/" + t.fn("add")), toJson(QJsonObject{{"a", "x"}}));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.object()["code"].toString(), "22P02");

    r = service("POST", target("rpc/" + t.fn("fail")), "{}");
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.object(), (QJsonObject{{"code", "P0001"},
                                       {"message", "refused on purpose"},
                                       {"details", QJsonValue::Null},
                                       {"hint", "a hint"}}));

    // Without EXECUTE: 401 for anon, 403 for a user.
    r = api("POST", target("rpc/" + t.fn("private")), "{}");
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.object()["code"].toString(), "42501");
    r = api("POST", target("rpc/" + t.fn("private")), "{}", mintUserToken(newUuid()));
    EXPECT_EQ(r.status, 403);

    // A volatile function is not run by GET.
    r = service("GET", target("rpc/" + t.fn("noop")));
    EXPECT_EQ(r.status, 405);
}

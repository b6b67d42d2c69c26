// The read grammar as a table: query string -> expected status and body.
#include "rest_fixture.h"

using namespace kelmar::resttest;

namespace {

// One request and its answer. The texts hold placeholders because the table names are random and
// known only at run time; `RestTables::expand` fills them in before use.
struct ReadCase {
    const char *table; // $P, $C, ...
    // `items` cuts this at every `&` and then at the first `=` of each part, so a value may hold a
    // `=` but not a `&`.
    const char *query; // unencoded, '&'-separated
    int status;
    // Rows are compared as parsed JSON: the order of keys and the white space don't matter, but
    // the order of rows does.
    const char *expected; // JSON body (rows), or the error code for statuses >= 300
};

// The answers follow from the fixture rows: Ann is 30, Bob has no age and Cé is 41. A null age
// meets neither `neq.30` nor `not.eq.30`, so both return Cé alone. Nulls sort first under a plain
// `desc`, which puts Bob ahead of Cé and Ann unless `nullslast` is given. A filter on an embed
// empties the embed and keeps the outer row; `!inner` drops the row as well. Cases that return
// several rows name an order, as rows are compared by position. A change to the fixture rows can
// alter many of these answers.
const ReadCase kReadCases[] = {
    // columns, aliases, casts, JSON paths
    {"$P", "select=first_name&order=first_name", 200,
     R"([{"first_name":"Ann"},{"first_name":"Bob"},{"first_name":"Cé, \"Q\""}])"},
    {"$P", "select= name : first_name , age::text&id=eq.a0000000-0000-4000-8000-000000000001", 200,
     R"([{"name":"Ann","age":"30"}])"},
    {"$P", "select=*&id=eq.a0000000-0000-4000-8000-000000000002", 200,
     R"([{"id":"a0000000-0000-4000-8000-000000000002","first_name":"Bob","last_name":"Ray",
         "age":null,"tags":["b"],"data":{"x":{"y":2}},"born":null,"score":0,
         "email":"bob@example.test"}])"},
    {"$P", "select=first_name,data->x->y,k:data->>k&order=first_name&limit=2", 200,
     R"([{"first_name":"Ann","y":1,"k":"v1"},{"first_name":"Bob","y":2,"k":null}])"},
    // embeds: column hint, constraint hint, alias on the FK column, alias with hint, nesting
    {"$C", "select=title,$P!uploaded_by(first_name)&order=id", 200,
     R"([{"title":"Report","$P":{"first_name":"Ann"}},{"title":"Budget","$P":{"first_name":"Bob"}},
         {"title":"Minutes","$P":{"first_name":"Ann"}}])"},
    {"$C", "select=title,$P!$C_reviewed_by_fkey(first_name)&order=id", 200,
     R"([{"title":"Report","$P":{"first_name":"Bob"}},{"title":"Budget","$P":null},
         {"title":"Minutes","$P":{"first_name":"Ann"}}])"},
    {"$C", "select=title,up:uploaded_by(*)&id=eq.2", 200,
     R"([{"title":"Budget","up":{"id":"a0000000-0000-4000-8000-000000000002","first_name":"Bob",
         "last_name":"Ray","age":null,"tags":["b"],"data":{"x":{"y":2}},"born":null,"score":0,
         "email":"bob@example.test"}}])"},
    {"$C", "select=title,rev:$P!reviewed_by(first_name),up:$P!uploaded_by(last_name)&id=eq.1", 200,
     R"([{"title":"Report","rev":{"first_name":"Bob"},"up":{"last_name":"Lee"}}])"},
    {"$P",
     "select=first_name,$C!uploaded_by(title)&id=eq.a0000000-0000-4000-8000-000000000001"
     "&$C.order=title.desc",
     200, R"([{"first_name":"Ann","$C":[{"title":"Report"},{"title":"Minutes"}]}])"},
    {"$C",
     "select=title,notes:$N(body),up:uploaded_by(first_name,$C!reviewed_by(title))&id=eq.1"
     "&notes.order=body.desc",
     200,
     R"([{"title":"Report","notes":[{"body":"n2"},{"body":"n1"}],
         "up":{"first_name":"Ann","$C":[{"title":"Minutes"}]}}])"},
    {"$P",
     "select=first_name,$C!uploaded_by(title,$N(body))&id=eq.a0000000-0000-4000-8000-000000000001"
     "&$C.order=id&$C.$N.body=eq.n3",
     200,
     R"([{"first_name":"Ann","$C":[{"title":"Report","$N":[]},{"title":"Minutes","$N":[{"body":"n3"}]}]}])"},
    {"$P",
     "select=first_name,$C!uploaded_by(title)&$C.limit=1&$C.offset=1&$C.order=id"
     "&first_name=eq.Ann",
     200, R"([{"first_name":"Ann","$C":[{"title":"Minutes"}]}])"},
    // !inner, filters on embeds, embed null tests
    {"$C", "select=title,up:uploaded_by!inner(first_name)&up.first_name=eq.Bob", 200,
     R"([{"title":"Budget","up":{"first_name":"Bob"}}])"},
    {"$C", "select=title,up:uploaded_by(first_name)&up.first_name=eq.Bob&order=id", 200,
     R"([{"title":"Report","up":null},{"title":"Budget","up":{"first_name":"Bob"}},
         {"title":"Minutes","up":null}])"},
    {"$C", "select=title,rev:$P!reviewed_by(first_name)&rev=is.null", 200,
     R"([{"title":"Budget","rev":null}])"},
    {"$C", "select=title,rev:$P!reviewed_by()&rev=not.is.null&order=id", 200,
     R"([{"title":"Report"},{"title":"Minutes"}])"},
    {"$P", "select=first_name,$C!uploaded_by!inner(title)&$C.title=eq.Minutes", 200,
     R"([{"first_name":"Ann","$C":[{"title":"Minutes"}]}])"},
    {"$P",
     "select=first_name,$C!uploaded_by(title)&$C.or=(title.eq.Budget,title.eq.Minutes)"
     "&order=first_name&limit=2",
     200,
     R"([{"first_name":"Ann","$C":[{"title":"Minutes"}]},{"first_name":"Bob","$C":[{"title":"Budget"}]}])"},
    // operators
    {"$P", "select=first_name&age=gt.30", 200, R"([{"first_name":"Cé, \"Q\""}])"},
    {"$P", "select=first_name&age=gte.30&order=age", 200,
     R"([{"first_name":"Ann"},{"first_name":"Cé, \"Q\""}])"},
    {"$P", "select=first_name&age=lt.41", 200, R"([{"first_name":"Ann"}])"},
    {"$P", "select=first_name&age=lte.29", 200, "[]"},
    {"$P", "select=first_name&age=neq.30", 200, R"([{"first_name":"Cé, \"Q\""}])"},
    {"$P", "select=first_name&first_name=like.A*", 200, R"([{"first_name":"Ann"}])"},
    {"$P", "select=first_name&first_name=ilike.*OB", 200, R"([{"first_name":"Bob"}])"},
    {"$P", "select=first_name&age=is.null", 200, R"([{"first_name":"Bob"}])"},
    {"$P", "select=first_name&age=not.is.null&order=age.desc", 200,
     R"([{"first_name":"Cé, \"Q\""},{"first_name":"Ann"}])"},
    {"$P", "select=first_name&first_name=in.(Ann,\"Cé, \\\"Q\\\"\")&order=first_name", 200,
     R"([{"first_name":"Ann"},{"first_name":"Cé, \"Q\""}])"},
    {"$P", "select=first_name&first_name=in.()", 200, "[]"},
    {"$P", "select=first_name&first_name=not.in.(Ann,Bob)", 200, R"([{"first_name":"Cé, \"Q\""}])"},
    {"$P", "select=first_name&tags=cs.{a}", 200, R"([{"first_name":"Ann"}])"},
    {"$P", "select=first_name&tags=cd.{a,b}&order=first_name", 200,
     R"([{"first_name":"Ann"},{"first_name":"Bob"},{"first_name":"Cé, \"Q\""}])"},
    {"$P", "select=first_name&tags=ov.{b,z}&order=first_name", 200,
     R"([{"first_name":"Ann"},{"first_name":"Bob"}])"},
    {"$P", "select=first_name&data=cs.{\"x\":{\"y\":2}}", 200, R"([{"first_name":"Bob"}])"},
    {"$P", "select=first_name&age=not.eq.30", 200, R"([{"first_name":"Cé, \"Q\""}])"},
    {"$P", "select=first_name&data->x->>y=eq.2", 200, R"([{"first_name":"Bob"}])"},
    {"$P", "select=first_name&data->>k=eq.v1", 200, R"([{"first_name":"Ann"}])"},
    {"$P", "select=first_name&first_name=eq(any).{Bob,Zed}", 200, R"([{"first_name":"Bob"}])"},
    {"$P", "select=first_name&first_name=match.^B", 200, R"([{"first_name":"Bob"}])"},
    // or / and, nested, negated, quoted values
    {"$P", "select=first_name&or=(age.gt.35,first_name.eq.Bob)&order=first_name", 200,
     R"([{"first_name":"Bob"},{"first_name":"Cé, \"Q\""}])"},
    {"$P", "select=first_name&and=(age.gte.30,or(first_name.eq.Ann,tags.cs.{z}))", 200,
     R"([{"first_name":"Ann"}])"},
    {"$P", "select=first_name&not.or=(age.is.null,age.gt.35)", 200, R"([{"first_name":"Ann"}])"},
    {"$P",
     "select=first_name&or=(first_name.eq.\"Cé, "
     "\\\"Q\\\"\",and(age.eq.30,not.and(first_name.eq.Bob)))"
     "&order=first_name",
     200, R"([{"first_name":"Ann"},{"first_name":"Cé, \"Q\""}])"},
    {"$P", "select=first_name&or=(first_name.ilike.\"*(b)*\",first_name.ilike.\"*o*\")", 200,
     R"([{"first_name":"Bob"}])"},
    {"$P", "select=first_name&or=(tags.cs.{a,b},age.in.(41))&order=first_name", 200,
     R"([{"first_name":"Ann"},{"first_name":"Cé, \"Q\""}])"},
    {"$P", "select=first_name&or=(age.is.null)&first_name=eq.Bob", 200,
     R"([{"first_name":"Bob"}])"},
    // ordering
    {"$P", "select=first_name&order=age.desc.nullslast", 200,
     R"([{"first_name":"Cé, \"Q\""},{"first_name":"Ann"},{"first_name":"Bob"}])"},
    {"$P", "select=first_name&order=age.asc.nullsfirst", 200,
     R"([{"first_name":"Bob"},{"first_name":"Ann"},{"first_name":"Cé, \"Q\""}])"},
    {"$P", "select=first_name&order=age.desc", 200,
     R"([{"first_name":"Bob"},{"first_name":"Cé, \"Q\""},{"first_name":"Ann"}])"},
    {"$C", "select=title,up:uploaded_by(first_name)&order=up(first_name).desc,id.asc", 200,
     R"([{"title":"Budget","up":{"first_name":"Bob"}},{"title":"Report","up":{"first_name":"Ann"}},
         {"title":"Minutes","up":{"first_name":"Ann"}}])"},
    {"$P", "select=first_name&order=data->x->>y.desc.nullslast,first_name", 200,
     R"([{"first_name":"Bob"},{"first_name":"Ann"},{"first_name":"Cé, \"Q\""}])"},
    {"$P", "select=first_name&order=first_name&limit=1&offset=1", 200, R"([{"first_name":"Bob"}])"},
    {"$P", "select=first_name&order=first_name&offset=2", 200, R"([{"first_name":"Cé, \"Q\""}])"},
    // errors
    {"$P", "select=nope", 400, "42703"},
    {"$P", "select=first_name&nope=eq.1", 400, "42703"},
    {"$P", "select=first_name&order=nope.desc", 400, "42703"},
    {"$P", "select=first_name&age=foo.1", 400, "PGRST100"},
    {"$P", "select=first_name&age=eq.abc", 400, "22P02"},
    {"$P", "select=first_name&age=is.maybe", 400, "PGRST100"},
    {"$P", "select=first_name&order=first_name.sideways", 400, "PGRST100"},
    {"$P", "select=first_name&limit=ten", 400, "PGRST100"},
    {"$P", "select=first_name,(age", 400, "PGRST100"},
    {"$P", "select=first_name&or=(age.eq.1", 400, "PGRST100"},
    {"$P", "select=first_name&or=age.eq.1", 400, "PGRST100"},
    {"$P", "select=age::nosuchtype", 400, "42704"},
    {"$P", "select=first_name,nosuch(*)", 400, "PGRST200"},
    {"$C", "select=title,$P(first_name)", 300, "PGRST201"},
    {"$C", "select=title,$P!nosuchfk(first_name)", 400, "PGRST200"},
    {"$P", "select=first_name&nosuch.first_name=eq.Ann", 400, "PGRST108"},
    {"$P", "select=first_name,$C!uploaded_by(title)&order=$C(title)", 400, "PGRST118"},
    {"nosuchtable", "select=*", 404, "PGRST205"},
};

} // namespace

// Runs the cases in turn against the tables kept for reading, so rows written by other tests can't
// change an answer. A wrong status ends the whole test at that case, while a wrong body or code is
// recorded and the next case runs.
TEST(RestRead, GrammarTable) {
    const RestTables &t = readTables();
    for (const ReadCase &c : kReadCases) {
        const QString table = t.expand(QString::fromUtf8(c.table));
        // Placeholders inside longer names are filled in too: `$C_reviewed_by_fkey` becomes the
        // child table's name plus `_reviewed_by_fkey`, which is the name PostgreSQL gives that
        // unnamed foreign key by default.
        const QString query = t.expand(QString::fromUtf8(c.query));
        // Every failure in this pass is reported with its table and query, as the assertions below
        // are the same for all cases.
        SCOPED_TRACE((table + '?' + query).toStdString());
        const HttpResult r = service("GET", target(table, items(query)));
        ASSERT_EQ(r.status, c.status) << r.body.toStdString();
        // The bound is 300 and not 400 because an ambiguous embed answers 300 with an error
        // object, as in the `PGRST201` case.
        if (c.status >= 300) {
            EXPECT_EQ(r.object().value("code").toString().toStdString(), c.expected);
            // The three other keys must be present even when they have nothing to tell; `contains`
            // also accepts a key whose value is null.
            EXPECT_TRUE(r.object().contains("message"));
            EXPECT_TRUE(r.object().contains("details"));
            EXPECT_TRUE(r.object().contains("hint"));
        } else {
            // The expected text is expanded as well, since an embed without an alias appears under
            // its table's name.
            const QJsonDocument want = parseJson(t.expand(QString::fromUtf8(c.expected)));
            // Text that is not valid JSON parses to a null document. Stopping here blames the
            // table entry instead of the server's answer.
            ASSERT_FALSE(want.isNull()) << "bad expectation";
            EXPECT_EQ(r.json(), want) << r.body.toStdString();
        }
    }
}

TEST(RestRead, SessionTimeZoneGivesOffsetLessTextsLocalMeaning) {
    const RestTables &t = readTables();
    // Narrowing to one row makes the array sizes below a yes or no: 1 if the time filter holds for
    // Ann, 0 if it doesn't.
    const QString ann = "id=eq." + kAnn;
    // Ann was born at 2026-01-01T00:00Z, which is 09:00 in Tokyo.
    HttpResult r = service("GET", target(t.parent, items("select=born&" + ann)), {},
                           {{"Prefer", "timezone=Asia/Tokyo"}});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.array().at(0)["born"].toString(), "2026-01-01T09:00:00+09:00");
    // 08:00 local Tokyo time is before her birth; 08:00 UTC is after it.
    r = service("GET",
                target(t.parent, items("select=first_name&born=lte.2026-01-01T08:00:00&" + ann)),
                {}, {{"Prefer", "timezone=Asia/Tokyo"}});
    // With the Tokyo zone the filter's 08:00 means 2025-12-31T23:00Z, an hour before the stored
    // time, so `lte` fails.
    EXPECT_EQ(r.array().size(), 0) << r.body.toStdString();
    r = service("GET",
                target(t.parent, items("select=first_name&born=lte.2026-01-01T08:00:00&" + ann)),
                {}, {{"Prefer", "timezone=UTC"}});
    // The same query text now means 08:00Z, eight hours after the stored time. Only the header
    // differs, so the changed answer comes from the zone.
    EXPECT_EQ(r.array().size(), 1) << r.body.toStdString();
}

TEST(RestRead, NoDefaultRowCap) {
    // The fixture fills this table with the numbers 1 to 1500 and the request names no limit, so a
    // default cap below 1500 would show as a shorter array.
    const HttpResult r = service("GET", target(readTables().bulk, items("select=id")));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.array().size(), 1500);
}

// The same two rows are read as their owner, without a user token and as the service role. The
// fixture puts no rows in this table, and the final count of 2 depends on that: another insert
// into it in the same process would break the test.
TEST(RestRead, RowSecurityDecidesWhatIsSeen) {
    const RestTables &t = readTables();
    const QString alice = newUuid();
    const QString eve = newUuid();
    // The owners are written out because the column's default, `auth.uid()`, is meant for a
    // request with a user. Inserting as the superuser also goes round the insert policy, which
    // lets users write rows of their own only.
    adminSql(
        QStringLiteral("insert into public.%1 (owner, body) values ('%2', 'mine'), ('%3', 'hers')")
            .arg(t.secret, alice, eve)
            .toUtf8());
    // The select policy is for `authenticated` and compares the owner with the token's user, which
    // leaves Alice's row.
    HttpResult r = api("GET", target(t.secret, items("select=body")), {}, mintUserToken(alice));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.json(), parseJson(R"([{"body":"mine"}])"));
    r = api("GET", target(t.secret, items("select=body")));
    // Row security filters rows and does not refuse the statement, so a reader without a policy
    // gets 200 and an empty list, not an error.
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.array().size(), 0) << "anon has no policy";
    r = service("GET", target(t.secret, items("select=body&order=body")));
    EXPECT_EQ(r.array().size(), 2) << "the service role bypasses row security";
}

// A page read again and again keeps the plan its connection made for it: with its limit bound
// as a value, the database would plan it for a tenth of a large table's rows, find that plan
// far costlier than one for the limit asked, and plan the statement afresh at every run.
TEST(RestRead, ARepeatedPageKeepsItsPlan) {
    // The unique name also serves as the search pattern that picks this test's statements out of
    // all those a connection has prepared.
    const QString table = unique("rest_kept_plan_");
    // The look-up is a function called over HTTP because `pg_prepared_statements` lists only the
    // statements of the session that asks. It has to run on a connection that served the reads; a
    // query from the test's own admin session would not see them.
    const QString plans = unique("rest_plans_of_");
    // The table's size matters: with 20,000 rows, a limit bound as a value would be planned for
    // about 2,000 rows against the 3 asked for. `analyze` gives the planner its row statistics, so
    // the costs it compares reflect that size.
    ASSERT_TRUE(
        adminSql(QStringLiteral("create table public.%1 (id int primary key, name text);"
                                "create policy p on public.%1 for all using (true);"
                                "insert into public.%1 select g, 'n' || g "
                                "from generate_series(1, 20000) g; analyze public.%1;"
                                "create function public.%2(pattern text) returns json "
                                "language sql as $$ select coalesce(json_agg(json_build_object("
                                "'generic', generic_plans, 'custom', custom_plans)), '[]') "
                                "from pg_prepared_statements "
                                "where statement like '%' || pattern || '%' $$;")
                     .arg(table, plans)
                     .toUtf8())
            .ok);
    // Each round's reads and look-up go, one after another, to the same database connection
    // as a rule; a few rounds make it certain.
    bool kept = false;
    // Stops at the first generic plan seen and gives up after 6 rounds, which is at most 48 reads.
    for (int round = 0; round < 6 && !kept; ++round) {
        // PostgreSQL plans a statement with parameters afresh for its first five runs and only
        // then weighs a generic plan against them. Eight reads get past that point within one
        // round if they share a connection; fewer than six could not.
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(service("GET", target(table, items("select=id,name&limit=3"))).status, 200);
        // The pattern is matched with `like`, where each underscore of the name stands for any one
        // character, so the name still matches itself.
        const HttpResult r = service("POST", target("rpc/" + plans),
                                     QStringLiteral(R"({"pattern":"%1"})").arg(table).toUtf8());
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        // A connection that holds no matching statement answers `[]`, because the function turns
        // the null of an empty `json_agg` into an empty array. Nothing is then read here and the
        // next round tries again. One statement with a generic plan is enough, and `kept` never
        // goes back to false.
        for (const QJsonValue &statement : r.array())
            kept = kept || statement.toObject()["generic"].toInt() > 0;
    }
    EXPECT_TRUE(kept) << "the page is planned afresh at every run";
}

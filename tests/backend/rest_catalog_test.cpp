// Names created while the server runs are found: the catalogue is read again when a request
// names something the cached copy does not hold.
#include "rest_fixture.h"

using namespace kelmar::resttest;

TEST(RestCatalog, SeesTablesColumnsRelationshipsAndFunctionsAddedLater) {
    const QString a = unique("rest_late_a_");
    const QString b = a + "_b";
    ASSERT_TRUE(adminSql(QStringLiteral("create table public.%1 (id int primary key, name text);"
                                        "create policy p on public.%1 for all using (true);"
                                        "insert into public.%1 values (1, 'one');")
                             .arg(a)
                             .toUtf8())
                    .ok);
    HttpResult r = service("GET", target(a, items("select=id,name")));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();

    // A new column, then a new table with a foreign key to the first one.
    ASSERT_TRUE(adminSql(QStringLiteral("alter table public.%1 add column extra text default 'x';"
                                        "create table public.%2 (id int primary key, "
                                        "a_id int references public.%1(id));"
                                        "create policy p on public.%2 for all using (true);"
                                        "insert into public.%2 values (10, 1);")
                             .arg(a, b)
                             .toUtf8())
                    .ok);
    r = service("GET", target(a, items("select=extra,name&id=eq.1")));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.json(), parseJson(R"([{"extra":"x","name":"one"}])"));
    r = service("GET", target(a, items(QStringLiteral("select=name,%1(id)").arg(b))));
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.json(), parseJson(QStringLiteral(R"([{"name":"one","%1":[{"id":10}]}])").arg(b)));

    ASSERT_TRUE(adminSql(QStringLiteral("create function public.%1_twice(n int) returns int "
                                        "language sql immutable as 'select 2 * n';")
                             .arg(a)
                             .toUtf8())
                    .ok);
    r = service("POST", target("rpc/" + a + "_twice"), R"({"n":21})");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "42");

    // A dropped column is an error again, not a stale answer.
    ASSERT_TRUE(
        adminSql(QStringLiteral("alter table public.%1 drop column extra").arg(a).toUtf8()).ok);
    r = service("GET", target(a, items("select=extra,name&id=eq.1")));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.object()["code"].toString(), "42703");
    r = service("GET", target(a, items("select=name&id=eq.1")));
    EXPECT_EQ(r.status, 200);
}

// A function replaced by one of another result type is called as it now is: the statement the
// database connection kept for the old one is parsed afresh, not answered with an error.
TEST(RestCatalog, AFunctionReplacedWithAnotherResultTypeIsCalledAfresh) {
    const QString f = unique("rest_retyped_");
    ASSERT_TRUE(adminSql(QStringLiteral("create function public.%1() returns void language "
                                        "plpgsql as 'begin end'; grant execute on function "
                                        "public.%1() to anon;")
                             .arg(f)
                             .toUtf8())
                    .ok);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(api("POST", target("rpc/" + f), "{}").status, 204);
    ASSERT_TRUE(adminSql(QStringLiteral("drop function public.%1(); create function public.%1() "
                                        "returns int language sql as 'select 1';"
                                        "grant execute on function public.%1() to anon;")
                             .arg(f)
                             .toUtf8())
                    .ok);
    const HttpResult r = api("POST", target("rpc/" + f), "{}");
    EXPECT_TRUE(r.status == 200 || r.status == 204) << r.status << ' ' << r.body.toStdString();
}

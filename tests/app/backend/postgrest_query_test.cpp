// The REST query builder: the requests it writes, and end to end against the backend (embeds,
// filters, counts, one-row reads, writes, remote procedures, error texts).
#include "client_fixture.h"

#include "core/backend/backend_exception.h"
#include "support/scoped_time_zone.h"

#include <QTimeZone>
#include <QUrlQuery>

using namespace kelmar::clienttest;

namespace {

// The decoded query items of a request the builder would send.
QList<QPair<QString, QString>> queryOf(const HttpRequest &r) {
    // A list rather than a map, since a name can occur twice (tags does below) and the order is
    // compared too.
    return QUrlQuery(r.url).queryItems(QUrl::FullyDecoded);
}

QByteArray header(const HttpRequest &r, const QByteArray &name) {
    // Header names are compared without regard to case. A missing header reads as empty, so a
    // check that something is absent from it also passes when there is no such header.
    for (const auto &h : r.headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

// Several tests put a unique tag here and filter on it, so rows left by other tests or runs do not
// enter their results.
QJsonObject person(const QString &name, int age, const QStringList &tags = {}) {
    return QJsonObject{{"name", name}, {"age", age}, {"tags", QJsonArray::fromStringList(tags)}};
}

} // namespace

TEST(PostgrestQuery, WritesTheRestDialect) {
    TestClient c;
    // Nothing is sent: buildRequest() only returns the request. Where the last argument of or_(),
    // order() or limit() names a table ("users"), the clause applies to that embedded table and
    // its name prefixes the parameter.
    const HttpRequest r = c->from("users")
                              .select(" id, full_name , plan:plan_id ( * ) ", CountOption::Exact)
                              .eq("id", "u1")
                              .neq("age", 3)
                              .gte("score", 1.5)
                              .in("role", QStringList{"a", "b,c", "d\"e"})
                              .isNull("deleted_at")
                              .is("active", true)
                              .contains("tags", QStringList{"x", "y z"})
                              .containedBy("tags", QVariantList{"x"})
                              .overlaps("ids", QStringList{"1", "2"})
                              .not_("status", "in", "(a,b)")
                              .not_("note", "is", QVariant())
                              .ilike("users.name", "%an%")
                              .or_("a.eq.1,b.is.null")
                              .or_("x.eq.2", "users")
                              .order("created_at", false)
                              .order("name", true, true)
                              .order("title", true, std::nullopt, "users")
                              .range(20, 39)
                              .limit(5, "users")
                              .buildRequest();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.url.path(), "/rest/v1/users");
    // List items are quoted only where needed: a stays bare, b,c is quoted for its comma, d"e for
    // its quote, which is also escaped, and y z for its space. range(20, 39) includes both ends,
    // so it becomes offset 20 and limit 39 - 20 + 1 = 20. Both order lists gain id.asc at their
    // end. The spaces in the select text are removed.
    const QList<QPair<QString, QString>> expected = {
        {"select", "id,full_name,plan:plan_id(*)"},
        {"id", "eq.u1"},
        {"age", "neq.3"},
        {"score", "gte.1.5"},
        {"role", "in.(a,\"b,c\",\"d\\\"e\")"},
        {"deleted_at", "is.null"},
        {"active", "is.true"},
        {"tags", "cs.{x,\"y z\"}"},
        {"tags", "cd.{x}"},
        {"ids", "ov.{1,2}"},
        {"status", "not.in.(a,b)"},
        {"note", "not.is.null"},
        {"users.name", "ilike.%an%"},
        {"or", "(a.eq.1,b.is.null)"},
        {"users.or", "(x.eq.2)"},
        {"order", "created_at.desc,name.asc.nullsfirst,id.asc"},
        {"users.order", "title.asc,id.asc"},
        {"offset", "20"},
        {"limit", "20"},
        {"users.limit", "5"},
    };
    EXPECT_EQ(queryOf(r), expected);
    const QByteArray prefer = header(r, "Prefer");
    EXPECT_TRUE(prefer.contains("count=exact")) << prefer.toStdString();
    EXPECT_TRUE(prefer.contains("timezone=" + BackendClient::localTimeZoneId()))
        << prefer.toStdString();
    EXPECT_EQ(header(r, "apikey"), backend().anonKey);
    EXPECT_EQ(header(r, "Accept"), "application/json");

    // The conflict columns lose their blank ("a, b" becomes "a,b"), and the third argument turns
    // merging into ignoring duplicates.
    const HttpRequest up = c->from("t")
                               .upsert(QJsonArray{QJsonObject{{"a", 1}}}, "a, b", true)
                               .select("id")
                               .buildRequest();
    EXPECT_EQ(up.method, "POST");
    EXPECT_EQ(up.body, "[{\"a\":1}]");
    EXPECT_EQ(queryOf(up),
              (QList<QPair<QString, QString>>{{"on_conflict", "a,b"}, {"select", "id"}}));
    // select() after a write asks for the written rows, so return=representation takes the place
    // of return=minimal; the delete below, with no select(), has minimal.
    const QByteArray upPrefer = header(up, "Prefer");
    EXPECT_TRUE(upPrefer.contains("resolution=ignore-duplicates"));
    EXPECT_TRUE(upPrefer.contains("return=representation"));
    EXPECT_FALSE(upPrefer.contains("return=minimal"));

    const HttpRequest del = c->from("t").delete_().eq("id", 7).buildRequest();
    EXPECT_EQ(del.method, "DELETE");
    EXPECT_TRUE(header(del, "Prefer").contains("return=minimal"));

    // true asks for exactly one row through the Accept type, and the arguments travel as the JSON
    // body. Unlike the table writes above, a procedure call carries no return= setting.
    const HttpRequest rpc = c->rpc("f", {{"p_id", "x"}}).buildRequest(true);
    EXPECT_EQ(rpc.method, "POST");
    EXPECT_EQ(rpc.url.path(), "/rest/v1/rpc/f");
    EXPECT_EQ(rpc.body, "{\"p_id\":\"x\"}");
    EXPECT_EQ(header(rpc, "Accept"), "application/vnd.pgrst.object+json");
    EXPECT_FALSE(header(rpc, "Prefer").contains("return="));
}

// Every ordered read ends with a unique key, so rows that tie on the asked columns come back in
// one order and a paged read neither skips nor repeats one.
TEST(PostgrestQuery, OrderedReadsEndWithTheUniqueKey) {
    TestClient c;
    struct Case {
        const char *name;
        PostgrestQuery query;
        QString order;
    };
    // id.asc is added unless the order already names id: the second case starts with id and stays
    // as it is. A procedure's rows need not have an id column, and its order is left alone.
    const Case cases[] = {
        {"added", c->from("t").select().order("name"), "name.asc,id.asc"},
        {"already named", c->from("t").select().order("id", false).order("name"),
         "id.desc,name.asc"},
        {"after a nulls clause", c->from("t").select().order("name", false, true),
         "name.desc.nullsfirst,id.asc"},
        {"procedure", c->rpc("f", {}).order("name"), "name.asc"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(QUrlQuery(k.query.buildRequest().url).queryItemValue("order"), k.order) << k.name;
    // Without order() nothing is added: the unique key completes an order, it does not create one.
    EXPECT_FALSE(QUrlQuery(c->from("t").select().buildRequest().url).hasQueryItem("order"));

    // Live: rows tying on the ordered column, read in pages of one, each once, in id order.
    const auto &t = tables();
    const QString tag = unique("tie");
    const QJsonArray made =
        await(c->from(t.parent)
                  .insert(QJsonArray{person("Tie", 7, {tag}), person("Tie", 7, {tag}),
                                     person("Tie", 7, {tag})})
                  .select("id")
                  .rows());
    ASSERT_EQ(made.size(), 3);
    QStringList expected;
    for (const QJsonValue &v : made)
        expected << v.toObject().value("id").toVariant().toString();
    // Sorted as text, so the comparison relies on the ids' text order being the order in which the
    // backend sorts them.
    std::sort(expected.begin(), expected.end());
    QStringList paged;
    // range(i, i) is one row at offset i. All three ages are 7, so without the added id each page
    // could come from a differently ordered result.
    for (int i = 0; i < 3; ++i) {
        const QJsonArray page = await(c->from(t.parent)
                                          .select("id")
                                          .contains("tags", QStringList{tag})
                                          .order("age")
                                          .range(i, i)
                                          .rows());
        ASSERT_EQ(page.size(), 1);
        paged << page.at(0).toObject().value("id").toVariant().toString();
    }
    EXPECT_EQ(paged, expected);
}

TEST(PostgrestQuery, ReadsWithEmbedsFiltersOrderAndCount) {
    TestClient c;
    const auto &t = tables();
    const QString tag = unique("tag");
    // The name with an accent, a comma and quotes puts encoding and list quoting to the test in
    // the reads below.
    const QJsonArray people =
        await(c->from(t.parent)
                  .insert(QJsonArray{person("Ann", 30, {tag, "a"}), person("Bob", 40, {tag}),
                                     person("C\u00e9, \"Q\"", 50, {tag})})
                  .select("id, name")
                  .rows());
    ASSERT_EQ(people.size(), 3);
    // Relies on the inserted rows coming back in the order given, so that the first is Ann.
    const QString annId = people.at(0).toObject().value("id").toString();
    await(c->from(t.child)
              .insert(QJsonArray{QJsonObject{{"title", "Report"}, {"owner_id", annId}},
                                 QJsonObject{{"title", "Budget"}, {"owner_id", annId}},
                                 QJsonObject{{"title", "Orphan"}, {"owner_id", QJsonValue()}}})
              .execute());

    // Embeds through the foreign key, ordered, with a count of every matching row.
    const PostgrestResponse r =
        await(c->from(t.parent)
                  .select("name, age, " + t.child + "(title)", CountOption::Exact)
                  .contains("tags", QStringList{tag})
                  .order("age", false)
                  .range(0, 1)
                  .response());
    const QJsonArray rows = r.data.toArray();
    ASSERT_EQ(rows.size(), 2);
    // Two rows were asked for, but the count covers all three matches: ages 50 and 40 are on the
    // page, 30 is not.
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(rows.at(0).toObject().value("name").toString(), "C\u00e9, \"Q\"");
    EXPECT_EQ(rows.at(1).toObject().value("name").toString(), "Bob");

    // Here order() names the embedded table, so it sorts Ann's children and not the people.
    const QJsonObject ann = await(c->from(t.parent)
                                      .select("name, " + t.child + "(title)")
                                      .eq("id", annId)
                                      .order("title", true, std::nullopt, t.child)
                                      .single());
    const QJsonArray titles = ann.value(t.child).toArray();
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles.at(0).toObject().value("title").toString(), "Budget");

    // A child's owner through the hinted many-to-one embed; none for the orphan.
    const QJsonArray children = await(c->from(t.child)
                                          .select("title, owner:owner_id(name)")
                                          .in("title", QStringList{"Report", "Orphan"})
                                          .order("title")
                                          .rows());
    // At least two, not exactly: the titles are fixed and this read has no tag, so rows from other
    // runs can match too.
    ASSERT_GE(children.size(), 2);

    // Quoted list values, is-null, or and not.
    const QJsonArray named = await(c->from(t.parent)
                                       .select("name")
                                       .contains("tags", QStringList{tag})
                                       .in("name", QStringList{"C\u00e9, \"Q\"", "Ann"})
                                       .isNull("born")
                                       .or_("age.eq.30,age.eq.50")
                                       .not_("name", "eq", "Ann")
                                       .rows());
    // Ann and the quoted name pass the list, the null test and the or (ages 30 and 50); not_ then
    // removes Ann, leaving one.
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named.at(0).toObject().value("name").toString(), "C\u00e9, \"Q\"");

    const QJsonArray like = await(c->from(t.parent)
                                      .select("name")
                                      .contains("tags", QStringList{tag})
                                      .ilike("name", "b%")
                                      .rows());
    // Only Bob fits: the pattern is in lower case and ilike ignores case.
    ASSERT_EQ(like.size(), 1);

    // Head-only count.
    const PostgrestResponse head = await(c->from(t.parent)
                                             .select("id", CountOption::Exact, true)
                                             .contains("tags", QStringList{tag})
                                             .gt("age", 35)
                                             .response());
    // Ages 40 and 50 exceed 35. The third argument of select() asks for the count without the
    // rows.
    EXPECT_EQ(head.count, 2);
}

TEST(PostgrestQuery, OneRowReadsRefuseTheWrongNumberOfRows) {
    TestClient c;
    const auto &t = tables();
    const QString tag = unique("one");
    await(c->from(t.parent)
              .insert(QJsonArray{person("One", 1, {tag}), person("Two", 2, {tag})})
              .execute());
    // Builds a new query at each call, so a name filter added in one check does not carry over to
    // the next.
    auto q = [&] {
        return c->from(t.parent).select("name").contains("tags", QStringList{tag});
    };

    EXPECT_FALSE(await(q().eq("name", "None").maybeSingle()).has_value());
    const auto one = await(q().eq("name", "One").maybeSingle());
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->value("name").toString(), "One");
    EXPECT_EQ(await(q().eq("name", "Two").single()).value("name").toString(), "Two");

    // maybeSingle() is lenient about no row only. More than one is refused with the same code and
    // status as from single().
    for (const bool maybe : {true, false}) {
        SCOPED_TRACE(maybe ? "maybeSingle, two rows" : "single, two rows");
        try {
            if (maybe)
                await(q().maybeSingle());
            else
                await(q().single());
            FAIL() << "two rows must be refused";
        } catch (const PostgrestException &e) {
            EXPECT_EQ(e.code(), "PGRST116");
            EXPECT_EQ(e.status(), 406);
        }
    }
    // A write with one row or none: none is fine; two are refused and nothing is written.
    auto update = [&](const QString &name) {
        return c->from(t.parent)
            .update({{"age", 99}})
            .contains("tags", QStringList{tag})
            .eq("name", name)
            .select("name");
    };
    EXPECT_FALSE(await(update("None").maybeSingle()).has_value());
    EXPECT_EQ(await(update("One").maybeSingle())->value("name").toString(), "One");
    // Without the name filter the update matches both tagged rows.
    EXPECT_THROW(await(c->from(t.parent)
                           .update({{"age", 5}})
                           .contains("tags", QStringList{tag})
                           .select("name")
                           .maybeSingle()),
                 PostgrestException);
    // Checked on Two, still at its first age of 2: One was set to 99 just above, and a 5 here
    // would mean that the refused update had been kept. The later select() brings in age, which
    // q() does not ask for.
    EXPECT_EQ(await(q().eq("name", "Two").select("age").single()).value("age").toInt(), 2);

    try {
        await(q().eq("name", "None").single());
        FAIL() << "no row must be refused";
    } catch (const PostgrestException &e) {
        // No row and two rows share one code and status, so a caller cannot tell them apart by
        // these.
        EXPECT_EQ(e.code(), "PGRST116");
        EXPECT_EQ(e.status(), 406);
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("PostgrestException(message: "));
    }
}

TEST(PostgrestQuery, WritesAndTheirErrors) {
    TestClient c;
    const auto &t = tables();
    // The unique email carries this test: it provokes the violation and is the conflict column of
    // both upserts.
    const QString email = uniqueEmail("w");
    const QJsonObject row = await(
        c->from(t.parent).insert(QJsonObject{{"name", "W"}, {"email", email}}).select().single());
    const QString id = row.value("id").toString();
    EXPECT_FALSE(id.isEmpty());

    // A unique violation: the service's message, code and details.
    try {
        await(c->from(t.parent).insert(QJsonObject{{"name", "W2"}, {"email", email}}).execute());
        FAIL() << "duplicate must be refused";
    } catch (const PostgrestException &e) {
        // 23505 is PostgreSQL's unique_violation, which PostgREST reports as HTTP 409.
        EXPECT_EQ(e.code(), "23505");
        EXPECT_EQ(e.status(), 409);
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("duplicate key")) << e.what();
    }

    const QJsonArray updated =
        await(c->from(t.parent).update({{"age", 77}}).eq("id", id).select("age").rows());
    ASSERT_EQ(updated.size(), 1);
    EXPECT_EQ(updated.at(0).toObject().value("age").toInt(), 77);

    // Upsert: merge on the conflict column, or leave the existing row alone.
    await(c->from(t.parent)
              .upsert(QJsonObject{{"name", "Merged"}, {"email", email}}, "email")
              .execute());
    // Read by the first row's id: finding the new name there shows that the upsert changed that
    // row and did not add another.
    EXPECT_EQ(
        await(c->from(t.parent).select("name").eq("id", id).single()).value("name").toString(),
        "Merged");
    await(c->from(t.parent)
              .upsert(QJsonObject{{"name", "Ignored"}, {"email", email}}, "email", true)
              .execute());
    // The third argument makes a conflict skip the write, so the name is still the one merged
    // before.
    EXPECT_EQ(
        await(c->from(t.parent).select("name").eq("id", id).single()).value("name").toString(),
        "Merged");

    // select() on a delete returns the rows removed, so one row back shows that the filter hit.
    const QJsonArray deleted = await(c->from(t.parent).delete_().eq("id", id).select("id").rows());
    EXPECT_EQ(deleted.size(), 1);
    EXPECT_FALSE(await(c->from(t.parent).select("id").eq("id", id).maybeSingle()).has_value());

    // Unknown columns and tables come back as the service's errors.
    EXPECT_THROW(await(c->from(t.parent).select("nope").rows()), PostgrestException);
    EXPECT_THROW(await(c->from("no_such_table_x").select().rows()), PostgrestException);
}

TEST(PostgrestQuery, RemoteProceduresReturnScalarsAndSets) {
    TestClient c;
    const auto &t = tables();
    // A scalar result comes back as a bare JSON value, hence toInt() on the reply itself: 2 + 5 =
    // 7.
    EXPECT_EQ(await(c->rpc(t.fn("add"), {{"a", 2}, {"b", 5}}).execute()).toInt(), 7);
    const QString tag = unique("rpc");
    await(c->from(t.parent)
              .insert(QJsonArray{person("Old", 90, {tag}), person("Young", 9, {tag})})
              .execute());
    // Filters and select() work on a procedure's rows as on a table's. A min_age of 80 admits Old
    // at 90 but not Young at 9; the tag shuts out other runs' rows.
    const QJsonArray older = await(c->rpc(t.fn("older"), {{"min_age", 80}})
                                       .select("name")
                                       .contains("tags", QStringList{tag})
                                       .rows());
    ASSERT_EQ(older.size(), 1);
    EXPECT_EQ(older.at(0).toObject().value("name").toString(), "Old");
}

TEST(PostgrestQuery, OffsetLessTimesMeanTheLocalZone) {
    // Set before any request is built, because the request names the local zone in its Prefer
    // header. Declared first, it is destroyed last.
    const kelmar::test::ScopedTimeZone zone("America/New_York");
    ASSERT_EQ(BackendClient::localTimeZoneId(), "America/New_York");
    TestClient c;
    const auto &t = tables();
    const QJsonObject row =
        await(c->from(t.parent)
                  .insert(QJsonObject{{"name", "Tz"}, {"born", "2026-06-01T12:00:00"}})
                  .select("born")
                  .single());
    const QDateTime born = QDateTime::fromString(row.value("born").toString(), Qt::ISODate);
    ASSERT_TRUE(born.isValid()) << row.value("born").toString().toStdString();
    // New York is four hours behind UTC in June, so 12:00 there is 16:00 UTC. Had the text been
    // taken as UTC, this would be 12:00.
    EXPECT_EQ(born.toUTC(), QDateTime(QDate(2026, 6, 1), QTime(16, 0), QTimeZone::utc()));
}

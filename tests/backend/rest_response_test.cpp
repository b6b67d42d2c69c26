// Single-object answers, counts, ranges and HEAD.
#include "rest_fixture.h"

#include <QFile>
#include <QFileInfo>

using namespace kelmar::resttest;

namespace {

const Headers kObject{{"Accept", "application/vnd.pgrst.object+json"}};

QJsonObject golden(const QString &name) {
    QString dir = qEnvironmentVariable("KELMAR_TEST_FIXTURES");
    if (dir.isEmpty())
        dir = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../fixtures";
    QFile f(dir + "/rest/" + name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return QJsonDocument::fromJson(f.readAll()).object();
}

} // namespace

TEST(RestSingleObject, OneRowIsAnObjectOtherwise406) {
    const RestTables &t = tables();
    HttpResult r =
        service("GET", target(t.parent, items("select=first_name&first_name=eq.Ann")), {}, kObject);
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.header("content-type").startsWith("application/vnd.pgrst.object+json"));
    EXPECT_EQ(r.object(), (QJsonObject{{"first_name", "Ann"}}));

    r = service("GET", target(t.parent, items("select=first_name&first_name=eq.Nobody")), {},
                kObject);
    EXPECT_EQ(r.status, 406);
    EXPECT_EQ(r.object(), golden("single_object_no_rows.json"));

    r = service("GET", target(t.parent, items("select=first_name&tags=cs.{b}")), {}, kObject);
    EXPECT_EQ(r.status, 406);
    EXPECT_EQ(r.object(), golden("single_object_two_rows.json"));
}

TEST(RestSingleObject, AWriteTouchingSeveralRowsIsRolledBack) {
    const RestTables &t = tables();
    const QString tag = unique("so");
    service("POST", target(t.parent),
            toJson(QJsonArray{QJsonObject{{"first_name", tag}}, QJsonObject{{"first_name", tag}}}));
    HttpResult r = service(
        "PATCH", target(t.parent, items("first_name=eq." + tag)),
        toJson(QJsonObject{{"last_name", "changed"}}),
        {{"Accept", "application/vnd.pgrst.object+json"}, {"Prefer", "return=representation"}});
    EXPECT_EQ(r.status, 406);
    EXPECT_EQ(r.object()["code"].toString(), "PGRST116");
    EXPECT_EQ(
        rowCount(t.parent, QStringLiteral("first_name = '%1' and last_name is null").arg(tag)),
        "2");

    r = service(
        "POST", target(t.parent, items("select=first_name")),
        toJson(QJsonObject{{"first_name", tag + "x"}}),
        {{"Accept", "application/vnd.pgrst.object+json"}, {"Prefer", "return=representation"}});
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.object()["first_name"].toString(), tag + "x");
}

TEST(RestCount, ExactCountsRangesAndHead) {
    const RestTables &t = tables();
    const Headers count{{"Prefer", "count=exact"}};
    HttpResult r = service("GET", target(t.bulk, items("select=id&order=id")), {},
                           {{"Prefer", "count=exact"}, {"Range", "0-9"}});
    ASSERT_EQ(r.status, 206);
    EXPECT_EQ(r.header("content-range"), "0-9/1500");
    EXPECT_EQ(r.array().size(), 10);
    EXPECT_EQ(r.array().at(0)["id"].toInt(), 1);

    r = service("GET", target(t.bulk, items("select=id&order=id&id=lte.20&offset=15")), {}, count);
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.header("content-range"), "15-19/20");
    EXPECT_EQ(r.array().at(0)["id"].toInt(), 16);

    r = service("GET", target(t.bulk, items("select=id&id=lte.5")), {}, count);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-range"), "0-4/5");

    r = service("GET", target(t.bulk, items("select=id&id=lte.5")));
    EXPECT_EQ(r.header("content-range"), "0-4/*");

    r = service("GET", target(t.bulk, items("select=id&id=gt.5000")), {}, count);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-range"), "*/0");
    EXPECT_EQ(r.array().size(), 0);

    r = service("GET", target(t.bulk, items("select=id&limit=5")), {},
                {{"Prefer", "count=exact"}, {"Range", "2000-2010"}});
    EXPECT_EQ(r.status, 416);
    EXPECT_EQ(r.object()["code"].toString(), "PGRST103");

    r = service("HEAD", target(t.bulk, items("select=id&id=lte.100")), {}, count);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("content-range"), "0-99/100");
    EXPECT_TRUE(r.body.isEmpty());

    r = service("HEAD", target(t.bulk, items("select=id")), {},
                {{"Prefer", "count=exact"}, {"Range", "0-0"}});
    EXPECT_EQ(r.status, 206);
    EXPECT_EQ(r.header("content-range"), "0-0/1500");
}

TEST(RestGolden, UnknownTableAndFunctionBodies) {
    HttpResult r = api("GET", target("kelmar_no_such_table", items("select=*")));
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.object(), golden("unknown_table.json"));
    r = api("POST", target("rpc/kelmar_no_such_function"), R"({"a":1,"b":2})");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.object(), golden("unknown_function.json"));
}

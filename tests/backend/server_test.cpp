#include "support/admin_sql.h"
#include "support/test_backend.h"

#include <gtest/gtest.h>

using namespace kelmar::test;

TEST(Server, AnswersHealthAndUnknownPaths)
{
    EXPECT_EQ(http("GET", "/health").status, 200);
    const HttpResult missing = http("GET", "/no/such/path");
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(missing.object().contains("message"));
}

TEST(Server, AdminSqlReachesTheCluster)
{
    const auto r = kelmar::test::adminSql("select count(*) from kelmar_meta.migrations");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_GE(r.value().toInt(), 1);
}

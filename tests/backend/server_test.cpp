/*
 * Drives the running backend from outside over HTTP and looks at its database through an
 * administrative SQL call. The first two tests create no tenants. The last one creates two
 * associations whose names differ in a single character, then tells from the one a REST filter
 * finds how the query string was decoded.
 */
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <gtest/gtest.h>

using namespace kelmar::test;

TEST(Server, AnswersHealthAndUnknownPaths) {
    EXPECT_EQ(http("GET", "/health").status, 200);
    const HttpResult missing = http("GET", "/no/such/path");
    EXPECT_EQ(missing.status, 404);
    EXPECT_TRUE(missing.object().contains("message"));
}

TEST(Server, AdminSqlReachesTheCluster) {
    const auto r = kelmar::test::adminSql("select count(*) from kelmar_meta.migrations");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_GE(r.value().toInt(), 1);
}

// Browsers' URLSearchParams, and so the official JavaScript client, send a space as '+'; a
// literal plus arrives as %2B.
TEST(Server, QueryPlusIsASpaceAndEscapedPlusIsAPlus) {
    // The unique stem keeps associations from other tests out of the filter, so the lookup can
    // demand exactly one row.
    const QString stem = unique(QStringLiteral("Plus"));
    createTenant(stem + " Club");
    createTenant(stem + "+Club");
    const struct {
        const char *sent;
        QString found;
    } cases[] = {{"+", stem + " Club"}, {"%20", stem + " Club"}, {"%2B", stem + "+Club"}};
    for (const auto &c : cases) {
        const HttpResult r = api("GET", "/rest/v1/associations?select=name&name=eq." + stem +
                                            QLatin1String(c.sent) + "Club");
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        ASSERT_EQ(r.array().size(), 1) << c.sent << ' ' << r.body.toStdString();
        EXPECT_EQ(r.array().at(0).toObject().value("name").toString(), c.found) << c.sent;
    }
}

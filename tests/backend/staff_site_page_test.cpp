// The local stand-in for the support site's staff area at /staff.
#include "support/test_backend.h"

#include <gtest/gtest.h>

using namespace kelmar::test;

TEST(StaffSitePage, OffersOneLinkWithinTheSiteAndOneElsewhereAndEscapesTheAddress) {
    for (const char *path : {"/staff", "/staff/"}) {
        const HttpResult page = http("GET", path);
        ASSERT_EQ(page.status, 200) << path;
        EXPECT_TRUE(page.header("content-type").startsWith("text/html")) << path;
        EXPECT_TRUE(page.body.contains("href=\"/staff/articles\"")) << path;
        EXPECT_TRUE(page.body.contains("href=\"https://example.com/\"")) << path;
        // A page of the backend itself: no other origin may read it.
        EXPECT_TRUE(page.header("access-control-allow-origin").isEmpty()) << path;
    }
    EXPECT_EQ(http("GET", "/staff/articles").status, 200);

    const HttpResult odd = http("GET", "/staff/%3Cscript%3Ealert(1)%3C%2Fscript%3E%22");
    EXPECT_EQ(odd.status, 200);
    EXPECT_FALSE(odd.body.contains("<script>alert(1)"));
    EXPECT_TRUE(odd.body.contains("&lt;script&gt;alert(1)&lt;/script&gt;&quot;"));
    EXPECT_NE(http("POST", "/staff").status, 200);
}

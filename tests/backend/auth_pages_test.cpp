// The backend's own pages: the outbox at /_mail and the placeholder site pages.
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_users.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace kelmar::test;

// Fetches the backend's HTML pages over HTTP and searches their bodies as text. Mails get into the
// outbox either by a direct insert, which allows any content, or by a real password recovery
// request, which supplies a genuine link. The checks cover escaping, order, the JSON lookup of the
// latest mail, and which keys a page may contain.
TEST(AuthPages, MailPageEscapesEverythingAndLinksOnlyWebAddresses) {
    const QString to = uniqueEmail("page");
    // Set-up: a mail whose every field is hostile, as a function might write one.
    const SqlResult inserted = adminSql(
        "insert into kelmar_meta.mail_outbox (to_email, subject, body, link, kind) values "
        "($1, '<script>alert(1)</script>', 'Hi <b>\"you\"</b> & <img src=x onerror=alert(2)>', "
        "'javascript:alert(3)', '<i>kind</i>')",
        {to.toUtf8()});
    ASSERT_TRUE(inserted.ok) << inserted.error.toStdString();
    const HttpResult page = http("GET", "/_mail");
    ASSERT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("content-type").startsWith("text/html"));
    EXPECT_FALSE(page.body.contains("<script>alert(1)"));
    // The escaped form is required as well, because a page that simply left the mail out would
    // pass the check above.
    EXPECT_TRUE(page.body.contains("&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_FALSE(page.body.contains("<img src=x"));
    EXPECT_TRUE(page.body.contains("&lt;img src=x onerror=alert(2)&gt;"));
    EXPECT_TRUE(page.body.contains("&lt;b&gt;&quot;you&quot;&lt;/b&gt; &amp; "));
    EXPECT_FALSE(page.body.contains("<i>kind</i>"));
    // Only the link target is ruled out; the address may still appear as plain text.
    EXPECT_FALSE(page.body.contains("href=\"javascript:"));
    EXPECT_TRUE(page.body.contains(to.toUtf8()));
}

// Places a directly inserted mail between two recoveries, so that the order on the page can be
// read from the positions of the newest link and the older address.
TEST(AuthPages, MailPageListsNewestFirstWithClickableLinks) {
    const TestUser user = createUser();
    ASSERT_EQ(api("POST", "/auth/v1/recover", toJson(QJsonObject{{"email", user.email}})).status,
              200);
    const QString link = latestMailLink(user.email);
    ASSERT_FALSE(link.isEmpty());
    const QString older = uniqueEmail("older");
    ASSERT_TRUE(adminSql("insert into kelmar_meta.mail_outbox (to_email, subject, body) values "
                         "($1, 'older', 'x')",
                         {older.toUtf8()})
                    .ok);
    ASSERT_EQ(api("POST", "/auth/v1/recover", toJson(QJsonObject{{"email", user.email}})).status,
              200);
    const QString newest = latestMailLink(user.email);
    const HttpResult page = http("GET", "/_mail");
    ASSERT_EQ(page.status, 200);
    // Inside the attribute the page writes & as &amp;, so a link ending in ?a=1&b=2 is searched
    // for as ?a=1&amp;b=2.
    const QByteArray href = "href=\"" + newest.toUtf8().replace("&", "&amp;") + "\"";
    const qsizetype at = page.body.indexOf(href);
    // indexOf gives -1 for a missing text, which would pass as lying before the older mail.
    ASSERT_GE(at, 0);
    // Also fails when the older mail is not listed, since no position is less than -1.
    EXPECT_LT(at, page.body.indexOf(older.toUtf8()));

    const HttpResult latest =
        http("GET", "/_mail/latest?to=" + QUrl::toPercentEncoding(user.email));
    ASSERT_EQ(latest.status, 200);
    const QJsonObject mail = latest.object();
    EXPECT_EQ(mail.value("to").toString(), user.email);
    EXPECT_EQ(mail.value("subject").toString(), "Reset Your Password");
    EXPECT_EQ(mail.value("kind").toString(), "recovery");
    EXPECT_TRUE(mail.value("body").toString().contains(newest));
    // An address that never got a mail gives 404, not an empty object.
    EXPECT_EQ(http("GET", "/_mail/latest?to=" + QUrl::toPercentEncoding(uniqueEmail())).status,
              404);
}

TEST(AuthPages, SitePagesNeedNoKey) {
    const HttpResult reset = http("GET", "/site/reset-password/");
    ASSERT_EQ(reset.status, 200);
    EXPECT_TRUE(reset.header("content-type").startsWith("text/html"));
    // The page sets the password with the session from its fragment.
    EXPECT_TRUE(reset.body.contains("/auth/v1/user"));
    EXPECT_TRUE(reset.body.contains("access_token"));
    EXPECT_TRUE(reset.body.contains("type=\"password\""));
    // The page calls the auth API from the browser and needs the anonymous key for it. The service
    // key must never get into a page that everyone can load.
    EXPECT_TRUE(reset.body.contains(backend().anonKey));
    EXPECT_FALSE(reset.body.contains(backend().serviceKey));

    for (const char *path : {"/site/", "/site", "/site/terms", "/site/privacy", "/site/blog/"})
        EXPECT_EQ(http("GET", path).status, 200) << path;
    // The path decodes to a script tag. Even an unknown page answers 200, but must not repeat the
    // name unescaped.
    const HttpResult odd = http("GET", "/site/%3Cscript%3Ealert(1)%3C%2Fscript%3E");
    EXPECT_EQ(odd.status, 200);
    EXPECT_FALSE(odd.body.contains("<script>alert(1)"));
}

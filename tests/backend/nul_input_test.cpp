// U+0000 in outside text is refused where the request is decoded. The database would see such
// a value only up to the NUL: "ab\u0000cdefghij" passed the password rule and stored "ab", and
// "<address>\u0000<n>" slipped past the per-address sign-in throttle.
#include "rest_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"

#include <gtest/gtest.h>

using namespace kelmar::resttest;

// Sends the backend a NUL in different places of a request (JSON bodies, filters, query, path,
// header) and expects 400 each time, then counts rows through adminSql to show that nothing was
// stored in a cut form. The second test holds the opposite edge: text that merely looks like the
// escape must be stored and come back unchanged. Both work on the tables that tables() hands out,
// so the row counts look for values that only these requests could have written.
TEST(NulInput, EveryKindOfTextIsRefusedAt400) {
    const RestTables &t = tables();
    const QString nul(QChar(0));
    const QString email = uniqueEmail(QStringLiteral("nul"));
    const QByteArray address = email.toUtf8();
    struct Case {
        const char *name;
        QByteArray method;
        QString target;
        QByteArray body;
    };
    const QList<Case> cases{
        {"REST insert body", "POST", target(t.parent),
         R"({"first_name":"nul-a\u0000b","last_name":"x"})"},
        {"REST filter value", "GET", target(t.parent, {{"first_name", "eq.a" + nul + "b"}}), {}},
        {"REST logic filter",
         "GET",
         target(t.parent, {{"or", "(first_name.eq.a" + nul + "b)"}}),
         {}},
        {"REST update body", "PATCH", target(t.parent, {{"id", "eq." + kAnn}}),
         R"({"last_name":"L\u0000ee"})"},
        {"RPC arguments", "POST", target("rpc/" + t.fn("echo")),
         R"({"payload":{"s":"a\u0000"},"tags":["x"]})"},
        {"sign-up password", "POST", "/auth/v1/signup",
         R"({"email":")" + address + R"(","password":"ab\u0000cdefghij"})"},
        {"sign-in address", "POST", "/auth/v1/token?grant_type=password",
         R"({"email":")" + address + R"(\u00007","password":"whatever1"})"},
        {"auth query parameter", "GET", "/auth/v1/verify?type=signup&token=a%00b", {}},
        {"function body", "POST", "/functions/v1/association-registration",
         R"({"name":"N\u0000ul"})"},
        {"storage object name", "POST", "/storage/v1/object/avatars/x/a%00b.png", "bytes"},
        {"storage JSON body", "POST", "/storage/v1/object/move",
         R"({"bucketId":"avatars","sourceKey":"a\u0000","destinationKey":"b"})"},
    };
    for (const Case &c : cases) {
        const HttpResult r = service(c.method, c.target, c.body);
        EXPECT_EQ(r.status, 400) << c.name << ": " << r.body.toStdString();
        // Refused for the NUL itself, not for whatever else the request lacks.
        EXPECT_TRUE(r.body.contains("Unicode escape") || r.body.contains("0x00") ||
                    r.body.contains("InvalidKey"))
            << c.name << ": " << r.body.toStdString();
    }
    EXPECT_EQ(rowCount(t.parent, "first_name like 'nul-a%'"), "0");
    EXPECT_EQ(rowCount(t.parent, "last_name like 'L%' and last_name <> 'Lee'"), "0");
    EXPECT_EQ(adminSql("select count(*) from auth.users where email like $1",
                       {address.left(address.indexOf('@')) + "%"})
                  .value(),
              "0")
        << "no account was made with the cut password";

    // A raw NUL byte in a header.
    const HttpResult header = rawHttp("GET /rest/v1/" + t.parent.toUtf8() + " HTTP/1.1\r\n" +
                                      hostHeader() + "\r\napikey: " + backend().anonKey +
                                      QByteArray(1, '\0') + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(header.status, 400);
}

TEST(NulInput, AnEscapedBackslashBeforeU0000IsOrdinaryText) {
    const RestTables &t = tables();
    const HttpResult r =
        service("POST", target(t.parent), R"({"first_name":"esc\\u0000","last_name":"kept"})",
                {{"Prefer", "return=representation"}});
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
    EXPECT_EQ(r.array().at(0).toObject().value("first_name").toString(), "esc\\u0000");
}

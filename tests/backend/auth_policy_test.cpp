// The auth service's rules that need no backend: passwords, throttling and redirect targets.
#include "auth/password_policy.h"
#include "auth/redirect_policy.h"
#include "auth/sign_in_limiter.h"

#include <gtest/gtest.h>

using namespace kelmar::backend;

// Calls the three policy classes directly, with tables of inputs and expected answers. Nothing is
// shared between the tests, and the limiter takes the time as an argument, so its window is tested
// without waiting.
TEST(AuthPolicy, PasswordRules) {
    struct Case {
        const char *password;
        const char *errorCode; // empty: accepted
    };
    const Case cases[] = {
        {"", "weak_password"}, {"1234567", "weak_password"},
        {"12345678", ""},      {"ééééééé", "weak_password"}, // seven characters, fourteen bytes
        {"éééééééé", ""},      {"        ", ""},             // spaces are characters like any other
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password);
        const auto e = PasswordPolicy::check(QString::fromUtf8(c.password));
        // An accepted password yields no error, which is mapped to an empty string so that one
        // comparison serves both kinds of case.
        EXPECT_EQ(e ? e->code : QString(), QString::fromLatin1(c.errorCode));
    }
    // The two limits use different units: at least 8 characters, but at most 72 bytes. The 37
    // characters further down are 74 bytes in UTF-8 and are refused, although 37 is well below 72.
    EXPECT_FALSE(PasswordPolicy::check(QString(72, 'x')));
    EXPECT_TRUE(PasswordPolicy::check(QString(73, 'x')));
    // bcrypt reads bytes: 37 two-byte characters are over the limit.
    EXPECT_TRUE(PasswordPolicy::check(QString(37, QChar(0xe9))));
}

TEST(AuthPolicy, LimiterCountsFailuresWithinTheWindow) {
    // Three failures within 1000 time units block a key.
    SignInLimiter limiter(3, 1000);
    for (const qint64 at : {100, 500, 600}) {
        EXPECT_TRUE(limiter.allows("a", at));
        limiter.recordFailure("a", at);
    }
    EXPECT_FALSE(limiter.allows("a", 700));
    // Failures are counted per key, so blocking one leaves the others alone.
    EXPECT_TRUE(limiter.allows("b", 700));
    // The failure at 100 is 999 old here and still counts; at 1100 it is exactly 1000 old and no
    // longer does.
    EXPECT_FALSE(limiter.allows("a", 1099));
    EXPECT_TRUE(limiter.allows("a", 1100)); // the oldest failure has left the window
    limiter.recordFailure("a", 1100);
    // The failures at 500, 600 and 1100 are now in the window, three again.
    EXPECT_FALSE(limiter.allows("a", 1101));
    // A success clears the key's failures. Without that, the same three would still block it at
    // 1103.
    limiter.recordSuccess("a");
    EXPECT_TRUE(limiter.allows("a", 1103));
}

// An address passes when scheme, host and port match an entry and its path is the entry's or lies
// below it. The cases vary one of these parts at a time.
TEST(AuthPolicy, RedirectTargets) {
    // The site, plus one allow-listed address on the backend's own origin.
    const RedirectPolicy policy("https://site.example/app", {"http://127.0.0.1:5000/site"});
    struct Case {
        const char *address;
        bool allowed;
    };
    // Paths match by whole segments, so /application is not below /app. Default port and host case
    // make no difference, while dot segments count after resolving, also when written as %2e.
    const Case cases[] = {
        {"https://site.example/app", true},
        {"https://site.example/app/", true},
        {"https://site.example/app/reset-password/?a=1#x", true},
        {"https://SITE.example/app/x", true},
        {"https://site.example:443/app/x", true},
        {"https://site.example/application", false},
        {"https://site.example/", false},
        {"http://site.example/app/", false},
        {"https://site.example:444/app/", false},
        {"https://site.example.evil.example/app/", false},
        {"https://user@site.example/app/", false},
        {"https://site.example/app/../admin", false},
        {"https://site.example/app/%2e%2e/admin", false},
        {"http://127.0.0.1:5000/site/welcome/", true},
        {"http://127.0.0.1:5000/site", true},
        // The backend's other paths are not the site: public objects, the outbox, the API.
        {"http://127.0.0.1:5000", false},
        {"http://127.0.0.1:5000/storage/v1/object/public/associations/page.html", false},
        {"http://127.0.0.1:5000/_mail", false},
        {"http://127.0.0.1:5000/site/../storage/v1/object/public/a/p.html", false},
        {"http://127.0.0.1:50001/site/", false},
        {"http://localhost:5000/site/", false},
        {"//site.example/app/", false},
        {"/app/", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(policy.allows(QString::fromLatin1(c.address)), c.allowed) << c.address;
    // The root ends in a slash although the configured address has none.
    EXPECT_EQ(policy.siteRoot(), "https://site.example/app/");
    // The second argument is the fallback for a refused target. It is checked too: if it is
    // refused as well, the site root is the result.
    EXPECT_EQ(policy.resolve("https://evil.example/", "https://site.example/app/reset-password/"),
              "https://site.example/app/reset-password/");
    EXPECT_EQ(policy.resolve("https://evil.example/", "https://evil.example/too"),
              "https://site.example/app/");

    // An allow-listed root admits everything below it except stored objects.
    const RedirectPolicy rooted("https://site.example/app", {"http://127.0.0.1:5000"});
    EXPECT_TRUE(rooted.allows("http://127.0.0.1:5000/anything"));
    // The same storage path in several spellings: a doubled slash, and %73 for the letter s. A
    // plain prefix comparison of the raw address would let these two through.
    for (const char *storage : {"http://127.0.0.1:5000/storage/v1/object/public/a/p.html",
                                "http://127.0.0.1:5000//storage/v1/object/public/a/p.html",
                                "http://127.0.0.1:5000/%73torage/v1/object/public/a/p.html",
                                "http://127.0.0.1:5000/storage"})
        EXPECT_FALSE(rooted.allows(QString::fromLatin1(storage))) << storage;
}

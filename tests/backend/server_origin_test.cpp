// Which pages another web origin may read, and which Host names the server answers. The
// outbox holds one-time links to every local account: a page in some browser tab must not read
// it, neither by CORS nor by pointing a name of its own at the loopback port (DNS rebinding).
#include "support/test_backend.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Checks two barriers between the local server and pages of other origins: the Host name a request
// must carry, and the CORS headers that let a browser hand an answer to a foreign page. Requests
// are written out by hand and sent through rawHttp(), so the Host and Origin headers are exactly
// those of the test. A null host leaves the header out altogether.
HttpResult ask(const QByteArray &method, const QByteArray &target, const QByteArray &host,
               const QByteArray &extra = {}) {
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\n";
    if (!host.isNull())
        request += "Host: " + host + "\r\n";
    return rawHttp(request + extra + "Connection: close\r\n\r\n");
}

// The port is taken from the running backend's address, because an accepted Host has to carry it.
QByteArray port() {
    return QByteArray::number(QUrl(backend().url).port());
}

} // namespace

TEST(ServerOrigin, OnlyLoopbackHostNamesAreAnswered) {
    struct Case {
        QByteArray host;
        bool answered;
    };
    // Names compare without regard to case. The port must be present and right, and a name that
    // merely begins with localhost is refused, as is the IPv6 loopback address.
    const QList<Case> cases{
        {"127.0.0.1:" + port(), true},
        {"localhost:" + port(), true},
        {"LocalHost:" + port(), true},
        {"attacker.example:" + port(), false},
        {"localhost.attacker.example:" + port(), false},
        {"127.0.0.1", false},
        {"127.0.0.1:" + QByteArray::number(port().toInt() + 1), false},
        {"[::1]:" + port(), false},
        {QByteArray(), false}, // no Host header at all
    };
    // Mail, site, health, REST and storage paths are all tried, since the rule must hold whatever
    // part of the server would answer.
    for (const QByteArray &target :
         {QByteArray("/_mail/"), QByteArray("/_mail/latest?to=a@b.test"), QByteArray("/site/"),
          QByteArray("/health"), QByteArray("/rest/v1/"),
          QByteArray("/storage/v1/object/public/associations/x.png")}) {
        for (const Case &c : cases) {
            const HttpResult r = ask("GET", target, c.host);
            if (c.answered) {
                // Answered means any status other than 421, Misdirected Request; an error for lack
                // of a key is fine here.
                EXPECT_NE(r.status, 421) << target.toStdString() << " " << c.host.toStdString();
                EXPECT_NE(r.status, 0);
            } else {
                EXPECT_EQ(r.status, 421) << target.toStdString() << " " << c.host.toStdString();
                EXPECT_FALSE(r.body.contains("@")) << "nothing of the outbox leaks";
            }
        }
    }
    // A WebSocket handshake under a foreign name is not upgraded either.
    const HttpResult ws =
        ask("GET", "/realtime/v1/websocket?apikey=" + backend().anonKey + "&vsn=1.0.0",
            "attacker.example:" + port(),
            "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n");
    // A successful handshake would answer 101.
    EXPECT_EQ(ws.status, 421);
}

TEST(ServerOrigin, OnlyTheApiIsReadableFromOtherOrigins) {
    const QByteArray own = "127.0.0.1:" + port();
    const QByteArray origin = "Origin: http://attacker.example\r\n";
    // What a browser sends with OPTIONS to ask whether a cross-origin request is allowed.
    const QByteArray preflight = origin + "Access-Control-Request-Method: GET\r\n";
    struct Case {
        QByteArray target;
        bool crossOrigin;
    };
    const QList<Case> cases{
        {"/_mail/", false},
        {"/_mail/latest?to=a@b.test", false},
        {"/site/", false},
        {"/site/reset-password", false},
        {"/rest/v1/", true},
        {"/auth/v1/settings", true},
        {"/storage/v1/bucket", true},
        {"/functions/v1/no-such-function", true},
    };
    // Both the plain request and the preflight are checked, because a browser looks at the headers
    // of each answer separately.
    for (const Case &c : cases) {
        const HttpResult get = ask("GET", c.target, own, origin);
        ASSERT_NE(get.status, 0) << c.target.toStdString();
        const HttpResult pre = ask("OPTIONS", c.target, own, preflight);
        if (c.crossOrigin) {
            // The list includes a function that does not exist, so the header has to be on error
            // answers as well.
            EXPECT_EQ(get.header("access-control-allow-origin"), "*") << c.target.toStdString();
            EXPECT_EQ(pre.header("access-control-allow-origin"), "*") << c.target.toStdString();
            EXPECT_TRUE(pre.header("access-control-allow-headers").contains("apikey"));
        } else {
            // Without this header a browser keeps the answer from the foreign page, even though
            // the server has sent it.
            EXPECT_FALSE(get.headers.contains("access-control-allow-origin"))
                << c.target.toStdString();
            EXPECT_FALSE(pre.headers.contains("access-control-allow-origin"))
                << c.target.toStdString();
            EXPECT_FALSE(pre.headers.contains("access-control-allow-methods"))
                << c.target.toStdString();
        }
    }
}

// Functions invoked by name: the request, the decoded reply, and the error whose text form
// pages parse (status, decoded body printed without quotes in the reply's key order, reason).
#include "client_fixture.h"
#include "fault_http_server.h"

#include "core/backend/backend_exception.h"

#include <QRegularExpression>

using namespace kelmar::clienttest;
using kelmar::test::FaultHttpServer;
using Action = FaultHttpServer::Action;

namespace {

// Call after listen(): the port in the address is not known earlier. The path is left empty, so
// the request target is what the client appends.
BackendConfig faultConfig(const FaultHttpServer &server) {
    BackendConfig c;
    c.url = server.url(QString());
    c.publishableKey = QStringLiteral("pk-test");
    return c;
}

// The first pattern of the finance pages' error reader that yields a value.
QString functionErrorMessage(const QString &text) {
    // Order decides which text wins: an inner details field, then an inner error field, then
    // whatever follows details: up to a comma or closing parenthesis, then a bare error:. Captures
    // stop at a comma, so a message containing one would be shortened.
    const QList<QRegularExpression> patterns = {
        QRegularExpression(R"(details:\s*\{[^}]*details:\s*([^,}]+))",
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(R"(details:\s*\{[^}]*error:\s*([^,}]+))",
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(R"(details:\s*([^,\)]+))"),
        QRegularExpression(R"(error:\s*([^,\)]+))"),
    };
    for (const auto &p : patterns) {
        const auto m = p.match(text);
        // A match that is only blanks is passed over so that a later pattern can still supply a
        // message.
        if (m.hasMatch() && !m.captured(1).trimmed().isEmpty())
            return m.captured(1).trimmed();
    }
    return {};
}

} // namespace

TEST(FunctionsClient, SendsTheBodyAndDecodesTheReply) {
    FaultHttpServer server;
    ASSERT_TRUE(server.listen());
    server.script({Action::respond(200, R"({"ok":true,"url":"https://pay.example/x"})")});
    // Declared before the client that is given its address, so it is destroyed after it.
    RetryHttpClient http;
    auto store = std::make_shared<MemorySecretStore>();
    BackendClient client(faultConfig(server), store, &http);
    const FunctionResponse r = await(client.functions().invoke(
        "stripe-checkout", QJsonObject{{"invoice_id", "i1"}, {"amount", 12.5}}));
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.data.toObject().value("ok").toBool());
    ASSERT_EQ(server.received().size(), 1);
    const auto &got = server.received().first();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/functions/v1/stripe-checkout");
    EXPECT_EQ(got.headers.value("apikey"), "pk-test");
    // With no one signed in, the publishable key serves as the bearer token as well as the apikey.
    EXPECT_EQ(got.headers.value("authorization"), "Bearer pk-test");
    // Compared as parsed objects, so the order in which the keys were written does not matter.
    EXPECT_EQ(QJsonDocument::fromJson(got.body).object(),
              (QJsonObject{{"invoice_id", "i1"}, {"amount", 12.5}}));
}

TEST(FunctionsClient, FailureTextHasTheFormPagesParseAndTheReasonUsersRead) {
    struct Case {
        int status;
        QByteArray body;
        QByteArray contentType;
        QString text;
        QString extracted;
        QString reason; // what the user is told
    };
    // The second row's keys are not in alphabetical order and its n stays 1.0, so a body printed
    // from a QJsonObject, which sorts its keys, would fail. The last row has neither an error nor
    // a details field: the third pattern stops at the first comma and yields "[a", and the reason
    // is empty.
    const QList<Case> cases = {
        {400, R"({"error":"Member limit reached","code":7})", "application/json",
         "FunctionException(status: 400, details: {error: Member limit reached, code: 7}, "
         "reasonPhrase: Bad Request)",
         "Member limit reached", "Member limit reached"},
        {500, R"({"ok":false,"details":"Stripe is down","n":1.0})", "application/json",
         "FunctionException(status: 500, details: {ok: false, details: Stripe is down, n: 1.0}, "
         "reasonPhrase: Internal Server Error)",
         "Stripe is down", "Stripe is down"},
        {404, "Function not found", "text/plain",
         "FunctionException(status: 404, details: Function not found, reasonPhrase: Not Found)",
         "Function not found", "Function not found"},
        {409, R"(["a",{"b":null}])", "application/json",
         "FunctionException(status: 409, details: [a, {b: null}], reasonPhrase: Conflict)", "[a",
         ""},
    };
    // A new server and client for each case keep the request count at the end to that case alone.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        FaultHttpServer server;
        ASSERT_TRUE(server.listen());
        Action a = Action::respond(c.status, c.body);
        // respond() leaves the type at application/json, so the plain-text case needs its own.
        a.contentType = c.contentType;
        server.script({a});
        RetryHttpClient http;
        BackendClient client(faultConfig(server), std::make_shared<MemorySecretStore>(), &http);
        try {
            await(client.functions().invoke("f", QJsonObject{{"x", 1}}));
            FAIL() << "expected a FunctionException";
        } catch (const FunctionException &e) {
            EXPECT_EQ(e.status(), c.status);
            EXPECT_EQ(QString::fromUtf8(e.what()), c.text);
            EXPECT_EQ(functionErrorMessage(QString::fromUtf8(e.what())), c.extracted);
            EXPECT_EQ(e.reason(), c.reason);
            // A JSON body must reach details() decoded, here as an object or a list; the
            // plain-text one is exempt.
            if (c.contentType.contains("json")) {
                EXPECT_FALSE(e.details().isString());
            }
        }
        // A 500 from a function is not sent again: it may have done its work.
        EXPECT_EQ(server.received().size(), 1);
    }
}

TEST(FunctionsClient, DeadlineAfterSendingIsNotRepeated) {
    FaultHttpServer server;
    ASSERT_TRUE(server.listen());
    // Two hangs are scripted so that a repeated request would also go unanswered and time out,
    // leaving the count below to reveal it.
    server.script({Action::hang(), Action::hang()});
    RetryHttpClient http;
    BackendClient client(faultConfig(server), std::make_shared<MemorySecretStore>(), &http);
    FunctionInvokeOptions options;
    options.timeout = std::chrono::milliseconds(150);
    try {
        await(client.functions().invoke("send-invitation", QJsonObject{{"id", "r1"}}, options));
        FAIL() << "expected a time-out";
    } catch (const NetworkException &e) {
        EXPECT_TRUE(e.isTimeout());
    }
    EXPECT_EQ(server.received().size(), 1);
}

TEST(FunctionsClient, UnknownFunctionOnTheBackendIsAFunctionException) {
    TestClient c;
    try {
        // A unique name keeps the call from meeting a function that exists.
        await(c->functions().invoke(unique("no-such-function"), QJsonObject{}));
        FAIL() << "expected a FunctionException";
    } catch (const FunctionException &e) {
        EXPECT_EQ(e.status(), 404);
        // Only the start is compared, since the details text is the backend's own wording.
        EXPECT_TRUE(
            QString::fromUtf8(e.what()).startsWith("FunctionException(status: 404, details: "))
            << e.what();
    }
}

// The signed-in user's own row read by many screen parts at once: readers that ask together
// share one request and its outcome, and nothing outlives the request or a sign-out; the row
// the sign-in read answers the columns it holds until released.
#include "app/backend/client_fixture.h"
#include "app/backend/fault_http_server.h"

#include "core/backend/backend_exception.h"
#include "core/services/own_user_row.h"

#include <algorithm>

using namespace kelmar::clienttest;
using kelmar::test::FaultHttpServer;
using Action = FaultHttpServer::Action;

namespace {

const QString kUser = QStringLiteral("00000000-0000-0000-0000-0000000000a1");
const QString kColumns = QStringLiteral("association_id");

// Runs the real client against a local scripted server, so tests can count the requests that were
// sent. The client holds a pointer to http and is declared last, so it is destroyed first.
struct FaultClient {
    FaultHttpServer server;
    RetryHttpClient http;
    std::unique_ptr<BackendClient> client;

    // The server must listen before its address is read into the config. A constructor cannot use
    // ASSERT, which returns from the function, so a failure here is recorded and the test goes on.
    FaultClient() {
        EXPECT_TRUE(server.listen());
        BackendConfig c;
        c.url = server.url(QString());
        c.publishableKey = QStringLiteral("pk-test");
        client = std::make_unique<BackendClient>(c, std::make_shared<MemorySecretStore>(), &http);
    }
    QCoro::Task<std::optional<QJsonObject>> read(const QString &columns = kColumns) {
        return readOwnUserRow(*client, kUser, columns);
    }
};

// Builds the JSON array a table read returns: rowOf("a-1") gives [{"association_id":"a-1"}].
QByteArray rowOf(const char *association) {
    return QByteArray(R"([{"association_id":")") + association + "\"}]";
}

} // namespace

TEST(OwnUserRow, ReadersAtOnceShareOneRequestAndNothingIsKeptAfterIt) {
    FaultClient f;
    // Three different answers are ready, so a reader that sent its own request would show "a-2" or
    // "a-3" instead of the shared "a-1".
    f.server.script({Action::respond(200, rowOf("a-1")), Action::respond(200, rowOf("a-2")),
                     Action::respond(200, rowOf("a-3"))});
    // A QCoro task starts running when it is called, not when it is awaited, so all three reads
    // are under way before the first answer is waited for.
    QCoro::Task<std::optional<QJsonObject>> first = f.read();
    QCoro::Task<std::optional<QJsonObject>> second = f.read();
    QCoro::Task<std::optional<QJsonObject>> third = f.read();
    const std::optional<QJsonObject> a = await(std::move(first));
    const std::optional<QJsonObject> b = await(std::move(second));
    const std::optional<QJsonObject> c = await(std::move(third));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->value("association_id").toString(), QStringLiteral("a-1"));
    EXPECT_EQ(*b, *a);
    EXPECT_EQ(*c, *a);
    ASSERT_EQ(f.server.received().size(), 1);
    EXPECT_TRUE(f.server.received().first().target.contains("id=eq." + kUser.toUtf8()));

    // Once answered, the next reader asks again and sees the row as it is now.
    const std::optional<QJsonObject> later = await(f.read());
    ASSERT_TRUE(later);
    EXPECT_EQ(later->value("association_id").toString(), QStringLiteral("a-2"));
    EXPECT_EQ(f.server.received().size(), 2);
}

TEST(OwnUserRow, OtherColumnsGoSeparately) {
    FaultClient f;
    // No answers are scripted because the rows do not matter here, only what was asked for.
    QCoro::Task<std::optional<QJsonObject>> association = f.read();
    QCoro::Task<std::optional<QJsonObject>> role = f.read(QStringLiteral("role_slug"));
    await(std::move(association));
    await(std::move(role));
    ASSERT_EQ(f.server.received().size(), 2);
    QList<QByteArray> targets{f.server.received()[0].target, f.server.received()[1].target};
    // The two requests run side by side and may arrive in either order. Sorting puts
    // "select=association_id" before "select=role_slug".
    std::sort(targets.begin(), targets.end());
    EXPECT_TRUE(targets[0].contains("select=association_id")) << targets[0].toStdString();
    EXPECT_TRUE(targets[1].contains("select=role_slug")) << targets[1].toStdString();
}

TEST(OwnUserRow, AFailureReachesEveryReaderThatJoined) {
    FaultClient f;
    // A single error is scripted and a good row follows it: had the second reader sent its own
    // request, it would have got the row and not thrown.
    f.server.script({Action::respond(400, R"({"code":"22P02","message":"bad id"})"),
                     Action::respond(200, rowOf("a-1"))});
    QCoro::Task<std::optional<QJsonObject>> first = f.read();
    QCoro::Task<std::optional<QJsonObject>> second = f.read();
    EXPECT_THROW(await(std::move(first)), PostgrestException);
    EXPECT_THROW(await(std::move(second)), PostgrestException);
    EXPECT_EQ(f.server.received().size(), 1);
    // The failure is not remembered either.
    const std::optional<QJsonObject> again = await(f.read());
    // Uses the second answer, so the failed read was cleared away as a finished one is.
    ASSERT_TRUE(again);
    EXPECT_EQ(again->value("association_id").toString(), QStringLiteral("a-1"));
}

TEST(OwnUserRow, AReaderAfterASignOutDoesNotJoinTheReadFromBefore) {
    FaultClient f;
    f.server.script({Action::respond(200, rowOf("a-1")), Action::respond(200, rowOf("a-1"))});
    QCoro::Task<std::optional<QJsonObject>> before = f.read();
    // Started but not awaited, so the first read is still open when the third task begins; that is
    // the moment at which joining would be possible.
    QCoro::Task<> signOut = f.client->auth().signOut();
    QCoro::Task<std::optional<QJsonObject>> after = f.read();
    await(std::move(signOut));
    // The sign-out does not cancel the earlier read: its reader still gets a row.
    EXPECT_TRUE(await(std::move(before)));
    EXPECT_TRUE(await(std::move(after)));
    // Both answers are alike, so the count is what tells a separate read from a joined one.
    EXPECT_EQ(f.server.received().size(), 2);
}

TEST(OwnUserRow, SelectListCoverage) {
    // Two embeds deep, with an alias inside, so that coverage has to be checked at each level and
    // not just for the outer names.
    const QString held =
        QStringLiteral("role_slug, association_id, first_name, associations(name, currency, "
                       "subscriptions(status, plan:plan_id(name, tier)))");
    struct Case {
        const char *wanted;
        bool covered;
    };
    // Order and blanks make no difference, and an empty list asks for nothing, so it is covered.
    // For "plan:plan_id(name, tier)" the row holds the key "plan", so a request for "plan" matches
    // and one for "plan_id" does not.
    const Case cases[] = {
        {"association_id", true},
        {"first_name,association_id", true},
        {" association_id , associations(currency) ", true},
        {"association_id, associations(subscriptions(status, plan:plan_id(tier)))", true},
        {"", true},
        {"last_name", false},
        {"associations", false},                         // the whole row, not the embed
        {"associations(name, status)", false},           // a column the embed lacks
        {"associations(subscriptions(plan_id))", false}, // the alias is the key
        {"association_id, associations(name", false},    // does not parse
        {"*", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(selectListCovers(held, QString::fromLatin1(c.wanted)), c.covered) << c.wanted;
}

TEST(OwnUserRow, TheSignInRowAnswersWhatItHoldsUntilReleasedOrSignedOut) {
    FaultClient f;
    // The server's rows say "a-fresh" and the kept one "a-kept", so the value shows where an
    // answer came from and the request count confirms it.
    f.server.script({Action::respond(200, rowOf("a-fresh")), Action::respond(200, rowOf("a-fresh")),
                     Action::respond(200, rowOf("a-fresh")),
                     Action::respond(200, rowOf("a-fresh"))});
    const auto keep = [&](const QString &user) {
        keepSignInUserRow(*f.client, user, QStringLiteral("association_id, first_name"),
                          QJsonObject{{"association_id", "a-kept"}, {"first_name", "Ada"}});
    };
    // A missing row turns into an empty string, so the comparison fails with a readable message
    // and an empty optional is not read.
    const auto associationOf = [&](const QString &columns = kColumns) {
        const std::optional<QJsonObject> row = await(f.read(columns));
        return row ? row->value("association_id").toString() : QString();
    };

    keep(kUser);
    EXPECT_EQ(associationOf(), QStringLiteral("a-kept"));
    // The kept list names these columns in the other order, which does not matter.
    EXPECT_EQ(associationOf(QStringLiteral("first_name, association_id")), "a-kept");
    EXPECT_EQ(f.server.received().size(), 0);
    // A column the kept row lacks is read.
    EXPECT_EQ(associationOf(QStringLiteral("association_id, last_name")), "a-fresh");
    EXPECT_EQ(f.server.received().size(), 1);
    // Released: the row as it is now.
    releaseSignInUserRow();
    EXPECT_EQ(associationOf(), QStringLiteral("a-fresh"));
    EXPECT_EQ(f.server.received().size(), 2);

    // Kept for someone else: no answer for this user.
    keep(QStringLiteral("00000000-0000-0000-0000-0000000000b2"));
    // The kept row is tied to its user id, so a row held for another user must not answer even
    // when its columns fit.
    EXPECT_EQ(associationOf(), QStringLiteral("a-fresh"));
    EXPECT_EQ(f.server.received().size(), 3);

    // A sign-out ends it.
    keep(kUser);
    await(f.client->auth().signOut());
    EXPECT_EQ(associationOf(), QStringLiteral("a-fresh"));
    EXPECT_EQ(f.server.received().size(), 4);
    // Releasing takes no client, so the kept row is not bound to this test's objects; clearing it
    // leaves nothing for the tests that follow.
    releaseSignInUserRow();
}

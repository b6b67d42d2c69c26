// With its database stopped, a backend of the test's own answers every route with 503 in that
// route's error shape (clients send a request again after 503, not after 500), and never with
// the database's own texts.
#include "support/demo/demo_backend.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A backend with a database of its own is started, a user is created and signed in, the database
// process is stopped by signal, and each listed route is then called twice. The account and its
// token have to be obtained before the stop, since sign-in is itself one of the routes that then
// answer 503. OwnBackend holds the backend and turns Qt's asynchronous replies into blocking calls
// that return an Answer. A status of 0 in an Answer means that no HTTP response arrived.
struct Answer {
    int status = 0;
    QByteArray body;
};

class OwnBackend {
public:
    // The quoted name is the environment variable, the bare one a macro that has to expand to a
    // string literal. A variable that is set but empty counts as unset.
    bool start() {
        // KELMAR_BACKEND_BINARY names another build's backend to run this against.
        const QString binary = qEnvironmentVariableIsEmpty("KELMAR_BACKEND_BINARY")
                                   ? QStringLiteral(KELMAR_BACKEND_BINARY)
                                   : qEnvironmentVariable("KELMAR_BACKEND_BINARY");
        return m_backend.start(binary, "database_down", false, 100);
    }
    QString url() const { return m_backend.info().value("url").toString(); }
    QByteArray key(const char *name) const {
        return m_backend.info().value(QLatin1String(name)).toString().toUtf8();
    }

    // Blocks in a local event loop until the reply finishes or 30 seconds have passed. After a
    // timeout or a broken connection there is no status attribute, so toInt() gives 0 and the
    // caller's comparison with 200 or 503 fails.
    Answer send(const QByteArray &method, const QString &target, const QByteArray &body = {},
                const QByteArray &bearer = {}) {
        QNetworkRequest request(QUrl(url() + target));
        request.setRawHeader("apikey", key("anon_key"));
        // An empty bearer is replaced by the anon key, so the cases without a token go out as the
        // anonymous role and not without an Authorization header.
        request.setRawHeader("Authorization",
                             "Bearer " + (bearer.isEmpty() ? key("anon_key") : bearer));
        request.setRawHeader("Content-Type", "application/json");
        QNetworkReply *reply = m_manager.sendCustomRequest(request, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The loop is the timer's receiver, so a reply that comes early leaves no timer firing
        // into a destroyed loop.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        Answer a;
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.body = reply->readAll();
        reply->deleteLater();
        return a;
    }

    // Fast shutdown of the cluster, as `pg_ctl stop` does; true once it is gone.
    bool stopDatabase() {
        QFile pidFile(m_backend.dataDir() + "/pgdata/postmaster.pid");
        if (!pidFile.open(QIODevice::ReadOnly))
            return false;
        // PostgreSQL keeps the process id of its main server process on the first line of this
        // file.
        const pid_t pid = pid_t(pidFile.readLine().trimmed().toInt());
        // An unreadable line converts to 0, and the check must come before kill(): a pid of 0
        // would signal the test's own process group, and a negative one another group. SIGINT
        // makes PostgreSQL disconnect its clients, where SIGTERM would wait for the backend's open
        // connections to end.
        if (pid <= 0 || ::kill(pid, SIGINT) != 0)
            return false;
        // 300 rounds of 100 ms, so about 30 seconds before the stop counts as failed.
        for (int i = 0; i < 300; ++i) {
            // Signal 0 is not delivered; the call only reports whether the process can still be
            // found.
            if (::kill(pid, 0) != 0)
                return true;
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return false;
    }

private:
    kelmar::support::DemoBackend m_backend;
    QNetworkAccessManager m_manager;
};

} // namespace

TEST(DatabaseDown, EveryRouteAnswers503) {
    OwnBackend backend;
    ASSERT_TRUE(backend.start());
    const QByteArray account = R"({"email": "down@example.test", "password": "Harbour-Light-42",
                                   "email_confirm": true})";
    // Creating a user through the admin route takes the service key. The address is marked as
    // confirmed so that the sign-in right after it is not held up by a confirmation mail.
    ASSERT_EQ(
        backend.send("POST", "/auth/v1/admin/users", account, backend.key("service_key")).status,
        200);
    const Answer signedIn =
        backend.send("POST", "/auth/v1/token?grant_type=password",
                     R"({"email": "down@example.test", "password": "Harbour-Light-42"})");
    ASSERT_EQ(signedIn.status, 200);
    const QByteArray token =
        QJsonDocument::fromJson(signedIn.body).object().value("access_token").toString().toUtf8();
    ASSERT_TRUE(backend.stopDatabase());

    struct Case {
        const char *name;
        QByteArray method;
        QString target;
        QByteArray body;
        QByteArray bearer;
    };
    // A request turned away for its token or its body would answer with a 4xx status before the
    // database is needed, so each case carries what its route asks for.
    const QList<Case> cases{
        {"sign-in",
         "POST",
         "/auth/v1/token?grant_type=password",
         R"({"email": "down@example.test", "password": "Harbour-Light-42"})",
         {}},
        {"sign-up",
         "POST",
         "/auth/v1/signup",
         R"({"email": "new@example.test", "password": "Harbour-Light-42"})",
         {}},
        {"recovery", "POST", "/auth/v1/recover", R"({"email": "down@example.test"})", {}},
        {"the session's user", "GET", "/auth/v1/user", {}, token},
        {"a REST read", "GET", "/rest/v1/users?select=id", {}, token},
        {"a REST write", "PATCH", "/rest/v1/users?id=eq.a0000000-0000-4000-8000-000000000001",
         R"({"first_name": "x"})", token},
        {"a storage listing", "POST", "/storage/v1/object/list/avatars", R"({"prefix": ""})",
         token},
        {"an upload", "POST", "/storage/v1/object/avatars/down/a.txt", "bytes", token},
        {"a download", "GET", "/storage/v1/object/public/avatars/down/a.txt", {}, {}},
        {"a function",
         "POST",
         "/functions/v1/association-registration",
         R"({"name": "Down Club", "type": "Club", "establishment_date": "1990-01-01",
             "phone": "+1 415 555 0199", "state": "California", "country": "",
             "currency": "USD"})",
         {}},
        {"a function of a user", "POST", "/functions/v1/delete-user-account", "{}", token},
        {"the outbox", "GET", "/_mail/latest?to=down@example.test", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The first statement meets the lost connection, later ones find none: both alike.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const Answer a = backend.send(c.method, c.target, c.body, c.bearer);
            EXPECT_EQ(a.status, 503) << a.body.toStdString();
            EXPECT_FALSE(a.body.contains("Database error")) << a.body.toStdString();
            // Connection errors of PostgreSQL's client library name the socket they tried, so this
            // word in a body would mean that its message was passed on.
            EXPECT_FALSE(a.body.contains("socket")) << a.body.toStdString();
        }
    }
}

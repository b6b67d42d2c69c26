// Limits that keep one request from holding the API: statement time-outs per role, the depth
// of embeds and the size of an answer.
#include "rest_fixture.h"
#include "support/admin_sql.h"
#include "support/test_tokens.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace kelmar::resttest;

namespace {

// Holds the random start shared by the SQL functions created below; callers append `timeout`,
// `sleep`, `big` or `disk_full` to get a full name.
struct LimitFunctions {
    QString prefix;
};

// The functions are made on the first call, and later calls in the process get the same prefix.
// Setup errors are recorded without stopping, so the prefix is returned even then and the calling
// test goes on to its own requests.
const LimitFunctions &limitFunctions() {
    static const LimitFunctions f = [] {
        LimitFunctions out;
        out.prefix = unique(QStringLiteral("limits_")) + '_';
        const QString sql = QStringLiteral(R"SQL(
create function public.%1timeout() returns text language sql stable
  as $$ select current_setting('statement_timeout') $$;
create function public.%1sleep(seconds float8) returns int language sql
  as 'select 1 from pg_sleep(seconds)';
create function public.%1big(bytes int) returns text language sql immutable
  as 'select repeat(''x'', bytes)';
-- What a write on a full disk raises.
create function public.%1disk_full() returns int language plpgsql as $$
begin
  raise exception 'could not extend file "base/16384/2619.1": No space left on device'
    using errcode = '53100', hint = 'Check free disk space.';
end $$;
grant execute on function public.%1timeout(), public.%1sleep(float8), public.%1big(int),
  public.%1disk_full() to anon, authenticated;
)SQL")
                                .arg(out.prefix);
        const auto r = adminSql(sql.toUtf8());
        if (!r.ok)
            ADD_FAILURE() << r.error.toStdString();
        return out;
    }();
    return f;
}

} // namespace

TEST(RestLimits, EachRoleRunsUnderItsStatementTimeout) {
    const LimitFunctions &f = limitFunctions();
    const QString rpc = target("rpc/" + f.prefix + "timeout");
    // The function reads the setting from inside the request, so the body is the value in force
    // for that role. It is a JSON string, hence the escaped quotes around `3s`.
    EXPECT_EQ(api("POST", rpc, "{}").body, "\"3s\"");
    EXPECT_EQ(api("POST", rpc, "{}", mintUserToken(newUuid())).body, "\"8s\"");
    // In PostgreSQL a `statement_timeout` of 0 switches the limit off.
    EXPECT_EQ(service("POST", rpc, "{}").body, "\"0\"") << "the service role has none";
}

TEST(RestLimits, ASlowStatementTimesOutWhileOthersAreAnswered) {
    const LimitFunctions &f = limitFunctions();
    // Only the three request roles exist for tokens, so this waits out anon's 3 s once. The
    // slow call runs on while the probes below are answered.
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(backend().url + target("rpc/" + f.prefix + "sleep")));
    request.setRawHeader("apikey", backend().anonKey);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *slow = manager.post(request, R"({"seconds": 30})");
    int probes = 0;
    // The cap of 200 keeps the probing finite should the slow call not end.
    while (!slow->isFinished() && probes < 200) {
        EXPECT_EQ(service("GET", target(tables().parent, {{"select", "id"}})).status, 200);
        ++probes;
    }
    // The reply only moves on while this thread's event loop runs, so events are pumped here. An
    // empty loop would spin for ever.
    while (!slow->isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_GE(probes, 1);
    EXPECT_EQ(slow->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 500);
    EXPECT_EQ(QJsonDocument::fromJson(slow->readAll()).object().value("code").toString(), "57014")
        << "cancelled by the role's time-out, not the 30 s sleep";
    slow->deleteLater();
}

TEST(RestLimits, EmbedsNestAtMostEightLevels) {
    const RestTables &t = tables();
    // Parent and child alternate along uploaded_by.
    auto nested = [&](int levels) {
        // The text grows from the innermost embed outwards. Odd levels are the child table,
        // because level 1 sits directly under the parent table that is requested. For 2 levels the
        // loop first makes `parent!uploaded_by(id,id)`, then wraps it as
        // `child!uploaded_by(id,parent!uploaded_by(id,id))`.
        QString select = "id";
        for (int i = levels; i >= 1; --i)
            select = (i % 2 ? t.child : t.parent) + "!uploaded_by(id," + select + ")";
        return "id," + select;
    };
    // Eight and nine levels are tried together to pin both sides of the limit.
    HttpResult r = service("GET", target(t.parent, {{"select", nested(8)}}));
    EXPECT_EQ(r.status, 200) << r.body.left(300).toStdString();
    r = service("GET", target(t.parent, {{"select", nested(9)}}));
    EXPECT_EQ(r.status, 400);
    EXPECT_TRUE(r.object().value("message").toString().contains("at most 8 levels"))
        << r.body.toStdString();
}

TEST(RestLimits, AnAnswerOver32MiBIsAnErrorNotACutBody) {
    const QString rpc = target("rpc/" + limitFunctions().prefix + "big");
    HttpResult r = service("POST", rpc, R"({"bytes": 1048576})");
    EXPECT_EQ(r.status, 200);
    // The two extra bytes are the quotes of the JSON string.
    EXPECT_EQ(r.body.size(), 1048576 + 2);
    // 32 MiB is 33,554,432 bytes, so the text is one byte over even before its quotes.
    r = service("POST", rpc, R"({"bytes": 33554433})");
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(r.object().value("code").toString(), "54000");
}

// A request past a statement limit of the database (here 1,664 columns) is refused as a bad
// request with the database's own message, as other statements it refuses are.
TEST(RestLimits, StatementLimitsAreBadRequests) {
    QStringList columns;
    // The same column is repeated, as the limit counts the entries of the select list and not
    // distinct names.
    for (int i = 0; i < 2001; ++i)
        columns.append(QStringLiteral("id"));
    const HttpResult r = service("GET", target(tables().parent, {{"select", columns.join(',')}}));
    EXPECT_EQ(r.status, 400) << r.body.left(300).toStdString();
    EXPECT_EQ(r.object().value("code").toString(), "54011");
    EXPECT_TRUE(r.object().value("message").toString().contains("1664")) << r.body.toStdString();
}

// A full disk is told as such, without the database's file names.
TEST(RestLimits, AFullDiskSaysSoWithoutFilePaths) {
    const HttpResult r = api("POST", target("rpc/" + limitFunctions().prefix + "disk_full"), "{}");
    EXPECT_EQ(r.status, 507) << r.body.toStdString();
    EXPECT_EQ(r.object().value("message").toString().toStdString(),
              "The server's storage is full. Nothing was saved.");
    // The whole body is searched, so a path in the details or the hint would fail the test too,
    // not just one in the message.
    EXPECT_FALSE(r.body.contains("base/")) << r.body.toStdString();
}

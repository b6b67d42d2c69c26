// The console's all users center: the users read as sent, pages and details built from small
// fixtures on a scripted backend (reads in order, none after an empty page, the 500-row cap,
// failures of related reads), the records' rules, the writes' calls, the CSV text; then the
// service and the page on the shared backend with staff.
#include "app/backend/fault_http_server.h"
#include "app/core/shell_session_fixture.h"
#include "community_fixture.h"

#include "core/backend/backend_exception.h"
#include "core/backend/retry_http_client.h"
#include "core/platform/clipboard.h"
#include "core/platform/manual_clock.h"
#include "core/platform/recording_clipboard.h"
#include "core/providers/provider_scope.h"
#include "core/services/time_stamps.h"
#include "features/super_admin/admins/super_admin_directory_service.h"
#include "features/super_admin/console_routes.h"
#include "features/super_admin/dashboard/console_navigation.h"
#include "features/super_admin/users/super_admin_all_users_management_page.h"
#include "features/super_admin/users/super_admin_user_service.h"
#include "support/test_meetings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

using namespace kelmar;
using namespace kelmar::super_admin;
using namespace kelmar::test;
using namespace kelmar::test::community_fixture;

namespace {

using Action = FaultHttpServer::Action;

// Wraps fixture rows as the JSON array that a table read returns.
QByteArray body(const QJsonArray &rows) {
    return QJsonDocument(rows).toJson(QJsonDocument::Compact);
}

// A backend that answers the sign-in and then every read by its table (order-free), recording
// what was asked.
struct UsersBackend {
    FaultHttpServer server;
    // The client is given this object by address. It is declared before the client and so is
    // destroyed after it; swapping the two members would leave the client with a dangling pointer.
    core::RetryHttpClient http;
    std::unique_ptr<core::BackendClient> client;
    // Answers by table name. A table without an entry answers 200 with an empty array, so a test
    // names only the tables it cares about.
    QHash<QString, Action> tables;

    // With false the client stays without a session, which suits tests that merely build queries
    // or expect a refusal before any request.
    explicit UsersBackend(bool signedIn = true) {
        EXPECT_TRUE(server.listen());
        core::BackendConfig config = shellTestConfig(server.url(QString()));
        core::RetryPolicy once;
        // Without repeats by the policy a scripted failure reaches the service at once, and the
        // number of recorded requests is not inflated by retries.
        once.maxRetries = 0;
        http.setPolicy(once);
        client = std::make_unique<core::BackendClient>(
            config, std::make_shared<core::MemorySecretStore>(), &http);
        // The answer is looked up when the request arrives, so a test can change the tables later
        // on, even while a read is under way. The lambda holds this, so the object has to stay
        // where it was built.
        server.setResponder([this](const FaultHttpServer::Received &r) {
            return tables.value(table(r), Action::respond(200, "[]"));
        });
        if (!signedIn)
            return;
        // The session lasts an hour from the real time, long enough that the client has no cause
        // to renew it in the middle of a test.
        const QJsonObject session{
            {"access_token", "access-token"},
            {"refresh_token", "refresh-token"},
            {"token_type", "bearer"},
            {"expires_in", 3600},
            {"expires_at", QDateTime::currentSecsSinceEpoch() + 3600},
            {"user", QJsonObject{{"id", "11111111-2222-3333-4444-555555555555"},
                                 {"email", "s@x.test"},
                                 {"aud", "authenticated"},
                                 {"role", "authenticated"}}}};
        // The sign-in gets this queued answer; the responder would give it an empty array. It has
        // to be queued before the sign-in below starts.
        server.script(
            {Action::respond(200, QJsonDocument(session).toJson(QJsonDocument::Compact))});
        await(client->auth().signInWithPassword("s@x.test", "pw"));
    }
    void answer(const QString &name, const QJsonArray &rows) {
        tables.insert(name, Action::respond(200, body(rows)));
    }
    // Takes the last part of the path and drops the query: "/rest/v1/users?limit=25" gives
    // "users", and a call to "/rest/v1/rpc/name" gives the name of the procedure.
    static QString table(const FaultHttpServer::Received &r) {
        const QString path = QUrl(QString::fromUtf8(r.target)).path();
        return path.section(QLatin1Char('/'), -1);
    }
    // The requests to the REST layer, in arrival order.
    QList<FaultHttpServer::Received> rest() const {
        // The sign-in goes to another path and is left out here, so counts and positions start at
        // the first read or call of the service.
        QList<FaultHttpServer::Received> out;
        for (const auto &r : server.received())
            if (r.target.startsWith("/rest/v1/"))
                out << r;
        return out;
    }
    QStringList restTables() const {
        QStringList out;
        for (const auto &r : rest())
            out << table(r);
        return out;
    }
    // The queries sent to one table in arrival order; a table can be read more than once, as the
    // details do with the moderation actions.
    QList<QUrlQuery> queriesOf(const QString &name) const {
        QList<QUrlQuery> out;
        for (const auto &r : rest())
            if (table(r) == name)
                out << QUrlQuery(QUrl(QString::fromUtf8(r.target)));
        return out;
    }
    // Gives an empty query when the table was not read, so a test fails on its expectation and not
    // on an index out of range.
    QUrlQuery queryOf(const QString &name) const { return queriesOf(name).value(0); }
};

// A user without anything unusual: active, verified, in association a1. Tests change single fields
// of it to bring out one rule at a time.
QJsonObject userRow(const QString &id, const QString &association = QStringLiteral("a1")) {
    return {{"id", id},
            {"association_id", association},
            {"first_name", "U"},
            {"last_name", id},
            {"email", id + "@x.test"},
            {"is_active", true},
            {"status", "active"},
            {"is_email_verified", true},
            {"created_at", "2026-01-02T03:04:05Z"}};
}

// Builds the ids u0 to u(n-1), so the last user of 25 is u24.
QJsonArray users(int n) {
    QJsonArray rows;
    for (int i = 0; i < n; ++i)
        rows.append(userRow(QStringLiteral("u%1").arg(i)));
    return rows;
}

// Takes its list by value, which leaves the caller's order alone. It serves reads that start
// together and may arrive in any order.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// The tables behind the counts of a user. They are read for a page as well as for the details, and
// a failure of one leaves its count at 0.
const QStringList kRelated{"member_payments", "meeting_attendance", "live_meeting_participants",
                           "vote_voters", "super_admin_user_actions"};

// Puts a clock that moves by hand in place of the process-wide one and restores the old one on
// leaving the scope. The raw pointer stays valid while the guard lives, since the replaced clock
// is owned elsewhere in the process until then.
struct ClockGuard {
    platform::ManualClock *clock;
    std::unique_ptr<platform::Clock> previous;
    explicit ClockGuard(const QDateTime &now = QDateTime(QDate(2026, 6, 1), QTime(12, 0))) {
        auto next = std::make_unique<platform::ManualClock>(now);
        clock = next.get();
        previous = platform::replaceClock(std::move(next));
    }
    ~ClockGuard() { platform::replaceClock(std::move(previous)); }
};

} // namespace

// usersQuery() only builds the request, so the address can be compared in full without sending it.
// The manual clock makes the time filters exact.
TEST(ConsoleUsers, TheUsersReadAsSent) {
    ClockGuard clock;
    UsersBackend backend(false);
    const SuperAdminUserService service(backend.client.get());
    const auto sent = [&](const SuperAdminUserQuery &q) {
        return QUrlQuery(service.usersQuery(q).buildRequest().url);
    };
    // A comma turns into a blank, so "ada, lee" keeps two blanks, and a search of nothing but
    // commas and blanks sends no group at all. Parentheses and dots may stay, since the pattern is
    // quoted. A % or _ is escaped for the pattern and that backslash is doubled for the quotes:
    // 50% becomes 50\\%.
    const struct {
        const char *search;
        const char *literal; // inside the quotes; empty for no or-group
    } searches[] = {{"  ada, lee ", "%ada  lee%"},
                    {" , ", ""},
                    {"a(b).c", "%a(b).c%"},
                    {"say \"hi\"", "%say \\\"hi\\\"%"},
                    {"50%_off", "%50\\\\%\\\\_off%"}};
    for (const auto &s : searches) {
        SCOPED_TRACE(s.search);
        SuperAdminUserQuery q;
        // Pages count from 0 and hold 24 users, so page 2 starts at 48. The limit is 25: the extra
        // row only tells whether there is a further page.
        q.page = 2;
        q.search = QString::fromUtf8(s.search);
        const QUrlQuery query = sent(q);
        EXPECT_EQ(query.queryItemValue("association_id"), "not.is.null");
        EXPECT_EQ(query.queryItemValue("offset"), "48");
        EXPECT_EQ(query.queryItemValue("limit"), "25");
        // Fully decoded, so that the group can be compared with the plain text built below and not
        // with its percent-encoded form.
        const QString group = query.queryItemValue("or", QUrl::FullyDecoded);
        if (!*s.literal) {
            EXPECT_TRUE(group.isEmpty());
            continue;
        }
        QStringList parts;
        // The same quoted pattern is tried on five columns, in this order, and a match in one of
        // them is enough.
        for (const char *c : {"first_name", "last_name", "email", "phone", "role_slug"})
            parts << QString::fromLatin1(c) + ".ilike.\"" + QString::fromUtf8(s.literal) + "\"";
        EXPECT_EQ(group, "(" + parts.join(',') + ")");
    }

    // 2592000 seconds are 30 days and 1209600 are 14. Both are counted from the manual clock, so
    // the texts match to the digit.
    const QString monthAgo = localTimestampText(clock.clock->now().addSecs(-2592000));
    const QString fortnightAgo = localTimestampText(clock.clock->now().addSecs(-1209600));
    // Paid plan, free plan and payment participants add no condition to the users read: what they
    // need comes from the later reads, so they are applied to the rows afterwards. Review covers
    // two statuses in one condition.
    const struct {
        SuperAdminUserFilter filter;
        QStringList params;
    } filters[] = {
        {SuperAdminUserFilter::all, {}},
        {SuperAdminUserFilter::active, {"is_active=eq.true", "status=eq.active"}},
        {SuperAdminUserFilter::inactive, {"is_active=eq.false"}},
        {SuperAdminUserFilter::suspended, {"status=eq.suspended"}},
        {SuperAdminUserFilter::disabled, {"status=eq.disabled"}},
        {SuperAdminUserFilter::underReview, {"status=in.(under_review,investigation)"}},
        {SuperAdminUserFilter::verified, {"is_email_verified=eq.true"}},
        {SuperAdminUserFilter::unverified, {"is_email_verified=eq.false"}},
        {SuperAdminUserFilter::paidPlan, {}},
        {SuperAdminUserFilter::freePlan, {}},
        {SuperAdminUserFilter::recentlyCreated, {"created_at=gte." + monthAgo}},
        {SuperAdminUserFilter::recentlyActive, {"last_seen=gte." + fortnightAgo}},
        {SuperAdminUserFilter::paymentParticipants, {}},
    };
    for (const auto &f : filters) {
        SuperAdminUserQuery q;
        q.filter = f.filter;
        const QStringList items =
            service.usersQuery(q).buildRequest().url.query(QUrl::FullyDecoded).split('&');
        QStringList conditions;
        // Drops the parameters that belong to every users read; what is left is the filter's own
        // part, and for some filters that is nothing.
        for (const QString &item : items)
            if (!item.startsWith("select=") && !item.startsWith("association_id=") &&
                !item.startsWith("order=") && !item.startsWith("offset=") &&
                !item.startsWith("limit="))
                conditions << item;
        EXPECT_EQ(conditions, f.params) << int(f.filter);
    }

    // An unknown key falls back to the newest first. The id comes last in each order: rows with
    // equal values would otherwise have no fixed place, and a user could show up on two pages or
    // on none. Sorting by name runs downwards too.
    const struct {
        const char *sort;
        const char *order;
    } sorts[] = {{"newest", "created_at.desc.nullslast,id.asc"},
                 {"oldest", "created_at.asc.nullslast,id.asc"},
                 {"name", "first_name.desc.nullslast,last_name.desc.nullslast,id.asc"},
                 {"last_active", "last_seen.desc.nullslast,id.asc"},
                 {"role", "role_slug.desc.nullslast,id.asc"},
                 {"anything", "created_at.desc.nullslast,id.asc"}};
    for (const auto &s : sorts) {
        SuperAdminUserQuery q;
        q.sort = QString::fromLatin1(s.sort);
        EXPECT_EQ(sent(q).queryItemValue("order"), s.order) << s.sort;
    }
    // Queries compare by page, search, filter and sort.
    SuperAdminUserQuery a, b;
    b.pageSize = 99;
    EXPECT_EQ(a, b);
    b.sort = "name";
    EXPECT_NE(a, b);
}

// With 24 rows the page is full but is the last; a 25th row is cut off and turns into hasMore.
// hasMore follows the rows that were read and not those left after filtering, so an empty page can
// still have a next one.
TEST(ConsoleUsers, PagesFromFixtures) {
    const struct {
        int rows;
        SuperAdminUserFilter filter;
        int shown;
        bool hasMore;
    } cases[] = {{24, SuperAdminUserFilter::all, 24, false},
                 {25, SuperAdminUserFilter::all, 24, true},
                 // Every user is on the Free plan: a paid-plan page is empty with more to come.
                 {25, SuperAdminUserFilter::paidPlan, 0, true},
                 {25, SuperAdminUserFilter::paymentParticipants, 0, true}};
    for (const auto &c : cases) {
        // A new backend for each case, so that its list of requests starts empty.
        UsersBackend backend;
        backend.answer("users", users(c.rows));
        const SuperAdminUserService service(backend.client.get());
        SuperAdminUserQuery q;
        q.filter = c.filter;
        const SuperAdminUsersPageResult page = await(service.fetchUsers(q));
        EXPECT_EQ(page.users.size(), c.shown) << c.rows;
        EXPECT_EQ(page.hasMore, c.hasMore) << c.rows;
        // The users read first, then the lookups and related reads (started together, so in
        // no fixed order).
        const QStringList tables = backend.restTables();
        EXPECT_EQ(tables.value(0), "users");
        EXPECT_EQ(sorted(tables.mid(1)),
                  sorted(QStringList({"associations", "subscriptions"}) + kRelated));
        // Each related read covers the page's users in one read of at most 500 rows.
        for (const QString &t : kRelated) {
            // The last id looked for is u23 for 24 rows and u24 for 25, so the related reads cover
            // the extra row too, although it is not shown.
            const QUrlQuery related = backend.queryOf(t);
            EXPECT_EQ(related.queryItemValue("limit"), "500") << t.toStdString();
            const QString in = related.toString(QUrl::FullyDecoded);
            EXPECT_TRUE(in.contains("u0") && in.contains(QStringLiteral("u%1").arg(c.rows - 1)))
                << t.toStdString();
        }
    }
    // A page without rows makes no further read.
    UsersBackend empty;
    const SuperAdminUserService service(empty.client.get());
    const SuperAdminUsersPageResult none = await(service.fetchUsers({}));
    EXPECT_TRUE(none.users.isEmpty());
    EXPECT_FALSE(none.hasMore);
    // With no user there are no ids to look up, so the users read stays the only request.
    EXPECT_EQ(empty.restTables(), QStringList{"users"});
}

// The page's seven reads and the details' first ten are all under way before any answers;
// failures then leave the related counts at 0 and fail a lookup's load.
TEST(ConsoleUsers, ReadsThatStartTogether) {
    // Held reads fail once released (a read sent again fails too).
    const auto release = [](UsersBackend &backend, const QStringList &tables) {
        // The failures are put in place before the held requests are cut off: a request sent again
        // after the cut then meets a 500 and does not hang anew.
        for (const QString &t : tables)
            backend.tables.insert(t, Action::respond(500, R"({"message":"down"})"));
        backend.server.abortHanging();
    };
    const QStringList pageReads = QStringList({"associations", "subscriptions"}) + kRelated;
    UsersBackend page;
    page.answer("users", users(3));
    // A held read never answers by itself. If the reads ran one after another, the first of them
    // would keep the others from being sent at all.
    for (const QString &t : pageReads)
        page.tables.insert(t, Action::hang());
    const SuperAdminUserService service(page.client.get());
    // Not awaited yet: the task runs until its first wait, and the test needs it under way while
    // it counts the requests.
    QCoro::Task<SuperAdminUsersPageResult> load = service.fetchUsers({});
    // The users read and the seven that follow it make eight. Reads in sequence would stop at two.
    EXPECT_TRUE(waitFor([&] { return page.restTables().size() == 8; }));
    release(page, pageReads);
    // The lookups of associations and plans are needed to build a summary, so their failure ends
    // the load; the related reads failing along with them would not have done so.
    EXPECT_THROW(await(std::move(load)), core::BackendException);

    // Eight tables are held. The moderation actions are read twice, which together with the users
    // read makes the ten requests expected below.
    const QStringList detailReads =
        QStringList({"notifications", "documents", "activity_logs"}) + kRelated;
    UsersBackend one;
    one.answer("users", QJsonArray{userRow("u1")});
    for (const QString &t : detailReads)
        one.tables.insert(t, Action::hang());
    const SuperAdminUserService details(one.client.get());
    QCoro::Task<SuperAdminUserDetails> opened = details.fetchUserDetails("u1");
    EXPECT_TRUE(waitFor([&] { return one.restTables().size() == 10; }));
    EXPECT_EQ(one.restTables().count("super_admin_user_actions"), 2) << "the trail and the count";
    EXPECT_FALSE(one.restTables().contains("associations")) << "the lookups need the user's row";
    release(one, detailReads);
    // Each held read has failed, and the details still load with empty lists and counts of 0.
    const SuperAdminUserDetails d = await(std::move(opened));
    EXPECT_EQ(d.summary.paymentCount, 0);
    EXPECT_TRUE(d.moderationTrail.isEmpty());
    // The last two requests came after the release. They need the association of the user, and the
    // load gets to them even though the other reads failed.
    EXPECT_EQ(sorted(one.restTables().mid(one.restTables().size() - 2)),
              QStringList({"associations", "subscriptions"}));
}

TEST(ConsoleUsers, SummariesFromTheLookupsAndRelatedReads) {
    UsersBackend backend;
    // A user for the fallbacks: no association, no active flag, an empty status and a blank role.
    // The missing flag and the empty flag are different cases, so the key is removed and not set
    // to null.
    QJsonObject lone = userRow("u3", "");
    lone.remove("is_active");
    lone.insert("status", "");
    lone.insert("role_slug", " ");
    backend.answer("users", QJsonArray{userRow("u1", "a1"), userRow("u2", "a2"), lone});
    // The id is padded with blanks and still has to match a1. There is no row for a2, which tests
    // a user whose association is not found.
    backend.answer("associations", QJsonArray{QJsonObject{{"id", " a1 "}, {"name", "Harbour"}}});
    // a1 has two rows under the same plan key, and only the second brings a display name. a2 has a
    // plain text where an object is expected.
    backend.answer(
        "subscriptions",
        QJsonArray{
            QJsonObject{{"association_id", "a1"}, {"plan", QJsonObject{{"name", "free"}}}},
            QJsonObject{{"association_id", "a1"},
                        {"plan", QJsonObject{{"name", "free"}, {"display_name", "Free Plan"}}}},
            QJsonObject{{"association_id", "a2"}, {"plan", "premium"}}});
    // The status counts after trimming and in either case. A net amount wins when it is not 0:
    // "12.5" gives 1250 cents. Otherwise gross less fee is used: 10 - 0.3 gives 970, and 1 - 2
    // gives -100. The pending payment is left out, and an amount that is no number counts as 0.
    backend.answer(
        "member_payments",
        QJsonArray{
            QJsonObject{{"member_id", "u1"},
                        {"status", " APPROVED "},
                        {"net_amount_to_association", "12.5"}},
            QJsonObject{{"member_id", "u1"},
                        {"status", "approved"},
                        {"net_amount_to_association", 0},
                        {"gross_amount", 10},
                        {"platform_fee", 0.3}},
            QJsonObject{{"member_id", "u1"},
                        {"status", "approved"},
                        {"gross_amount", 1},
                        {"platform_fee", 2}},
            QJsonObject{{"member_id", "u1"}, {"status", "pending"}, {"gross_amount", 99}},
            QJsonObject{{"member_id", "u2"}, {"status", "approved"}, {"gross_amount", "abc"}}});
    backend.answer("meeting_attendance",
                   QJsonArray{QJsonObject{{"member_id", "u1"}}, QJsonObject{{"member_id", "u1"}}});
    backend.answer("live_meeting_participants", QJsonArray{QJsonObject{{"user_id", "u2"}}});
    // The voters' view names the voter of an anonymous ballot as of a named one: both count.
    backend.answer("vote_voters", QJsonArray{QJsonObject{{"voter_user_id", "u1"}},
                                             QJsonObject{{"voter_user_id", "u1"}}});
    // A failing related read only leaves its counts at 0.
    backend.tables.insert("super_admin_user_actions", Action::respond(500, R"({"message":"x"})"));
    const SuperAdminUserService service(backend.client.get());
    const SuperAdminUsersPageResult page = await(service.fetchUsers({}));
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(page.users.size(), 3);
    const SuperAdminUserSummary &u1 = page.users[0];
    EXPECT_EQ(u1.associationName, "Harbour");
    // The association's row carries no status, and a missing one reads as active.
    EXPECT_EQ(u1.associationStatus, "active");
    // The last subscription row wins; its plan key is free: not paid, whatever it is called.
    EXPECT_EQ(u1.planName, "Free Plan");
    EXPECT_FALSE(u1.isPaidAssociation());
    // The approved payments count, the one with a negative result included; the pending one does
    // not.
    EXPECT_EQ(u1.paymentCount, 3);
    EXPECT_EQ(u1.paymentTotal, 1250 + 970 - 100);
    EXPECT_EQ(u1.attendanceCount, 2);
    EXPECT_EQ(u1.voteCount, 2);
    EXPECT_EQ(u1.moderationCount, 0);
    const SuperAdminUserSummary &u2 = page.users[1];
    // An association id that the lookup did not return reads the same as having none.
    EXPECT_EQ(u2.associationName, "No association");
    EXPECT_EQ(u2.planName, "Free") << "a plan that is not an object is none";
    EXPECT_FALSE(u2.isPaidAssociation());
    // The payment of u2 is approved, but its gross amount "abc" cannot be read and adds nothing.
    EXPECT_EQ(u2.paymentTotal, 0);
    EXPECT_EQ(u2.liveMeetingCount, 1);
    const SuperAdminUserSummary &u3 = page.users[2];
    EXPECT_TRUE(u3.isActive) << "a missing flag counts as active";
    EXPECT_EQ(u3.status, "active");
    EXPECT_EQ(u3.roleSlug, "member");
    EXPECT_EQ(u3.planName, "Free");
    // The third user has no association, and an empty id in the list of ids would show up as a
    // comma before the closing bracket.
    EXPECT_FALSE(backend.queryOf("associations").toString(QUrl::FullyDecoded).contains(",)"));
}

TEST(ConsoleUsers, RecordRulesAsTables) {
    // Underscores become blanks, and each word gets a capital first letter with the rest in lower
    // case. A text with nothing left after that reads "Unknown".
    const struct {
        const char *in, *out;
    } humanized[] = {{"under_review", "Under Review"},
                     {"removed_from_association", "Removed From Association"},
                     {" assoc_ADMIN ", "Assoc Admin"},
                     {"__", "Unknown"},
                     {"", "Unknown"}};
    for (const auto &h : humanized)
        EXPECT_EQ(SuperAdminUserService::_humanize(h.in), h.out) << h.in;

    // Sets just the fields that the risk signals and the status rules look at. A user who was seen
    // gets the current time, one who was not keeps no time at all.
    const auto summary = [](const char *status, bool active, bool verified, bool seen,
                            int moderated) {
        SuperAdminUserSummary s;
        s.status = status;
        s.isActive = active;
        s.isEmailVerified = verified;
        if (seen)
            s.lastSeen = QDateTime::currentDateTime();
        s.moderationCount = moderated;
        return s;
    };
    // The signals come in a fixed order: moderation, restricted access, verification, presence.
    // The reassuring line appears only when none of them applies. A user counts as disabled when
    // the active flag is off, even with the status active. Statuses are compared exactly, so
    // "Suspended" with a capital is not a suspension, while an investigation counts as a review.
    const struct {
        SuperAdminUserSummary s;
        QStringList signals_;
        bool suspended, disabled, review;
    } cases[] = {
        {summary("active", true, true, true, 0),
         {"No high-risk account pattern detected."},
         false,
         false,
         false},
        {summary("suspended", false, false, false, 2),
         {"2 Super Admin moderation actions recorded.", "Account access is currently restricted.",
          "Platform verification has not been completed.", "No recent presence activity found."},
         true,
         true,
         false},
        {summary("active", false, true, true, 0),
         {"Account access is currently restricted."},
         false,
         true,
         false},
        {summary("investigation", true, true, false, 0),
         {"No recent presence activity found."},
         false,
         false,
         true},
        {summary("Suspended", true, true, true, 0),
         {"No high-risk account pattern detected."},
         false,
         false,
         false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SuperAdminUserService::_riskSignals(c.s), c.signals_) << c.s.status.toStdString();
        EXPECT_EQ(c.s.isSuspended(), c.suspended) << c.s.status.toStdString();
        EXPECT_EQ(c.s.isDisabled(), c.disabled) << c.s.status.toStdString();
        EXPECT_EQ(c.s.isUnderReview(), c.review) << c.s.status.toStdString();
    }
    // Without a first or last name the email stands in. As soon as one of the names is there it is
    // used alone, trimmed and without a gap for the missing one.
    SuperAdminUserSummary named;
    named.email = "e@x.test";
    EXPECT_EQ(named.name(), "e@x.test");
    named.lastName = " Lee ";
    EXPECT_EQ(named.name(), "Lee");
}

TEST(ConsoleUsers, DetailsFromFixtures) {
    UsersBackend backend;
    backend.answer("users", QJsonArray{userRow("u1")});
    backend.answer("notifications", QJsonArray{QJsonObject{{"id", "n1"}, {"is_read", false}},
                                               QJsonObject{{"id", "n2"}, {"is_read", true}},
                                               QJsonObject{{"id", "n3"}},
                                               QJsonObject{{"id", "n4"}, {"is_read", "false"}},
                                               QJsonObject{{"id", "n5"}, {"is_read", false}}});
    backend.answer("documents", QJsonArray{QJsonObject{{"id", "d1"}}, QJsonObject{{"id", "d2"}}});
    // The title comes from the action's key. The detail is the description where there is one and
    // otherwise the readable form of the entity type.
    backend.answer("activity_logs",
                   QJsonArray{QJsonObject{{"action", "payment_submitted"},
                                          {"entity_type", "member_payment"},
                                          {"created_at", "2026-03-04T10:00:00Z"}},
                              QJsonObject{{"action", "login"}, {"description", "Signed in"}}});
    // Both reads of this table get the same two rows: one fills the trail, the other gives the
    // count. The blank reason tests the stock sentence that replaces it.
    backend.answer(
        "super_admin_user_actions",
        QJsonArray{
            QJsonObject{{"target_user_id", "u1"}, {"action", "user_suspended"}, {"reason", " "}},
            QJsonObject{{"target_user_id", "u1"}, {"action", "notice_sent"}, {"reason", "Pay"}}});
    const SuperAdminUserService service(backend.client.get());
    const SuperAdminUserDetails d = await(service.fetchUserDetails("u1"));
    EXPECT_EQ(d.unreadNotifications, 2) << "a missing or textual flag is not unread";
    EXPECT_EQ(d.documentCount, 2);
    ASSERT_EQ(d.recentActivity.size(), 2);
    EXPECT_EQ(d.recentActivity[0].title, "Payment Submitted");
    EXPECT_EQ(d.recentActivity[0].detail, "Member Payment");
    // The second entry has no time, which is why the field is optional.
    EXPECT_TRUE(d.recentActivity[0].createdAt.has_value());
    EXPECT_EQ(d.recentActivity[1].detail, "Signed in");
    ASSERT_EQ(d.moderationTrail.size(), 2);
    EXPECT_EQ(d.moderationTrail[0].title, "User Suspended");
    EXPECT_EQ(d.moderationTrail[0].detail, "Super Admin action recorded.");
    EXPECT_EQ(d.summary.moderationCount, 2);
    EXPECT_EQ(d.riskSignals.value(0), "2 Super Admin moderation actions recorded.");
    EXPECT_EQ(backend.queryOf("activity_logs").queryItemValue("limit"), "8");
    EXPECT_EQ(backend.queryOf("activity_logs").queryItemValue("order"), "created_at.desc,id.asc");
    QStringList auditLimits;
    // The two reads differ in their limit, which tells them apart: ten rows to show and up to 500
    // to count. They start together, so the limits are sorted before comparing.
    for (const QUrlQuery &q : backend.queriesOf("super_admin_user_actions"))
        auditLimits << q.queryItemValue("limit");
    EXPECT_EQ(sorted(auditLimits), QStringList({"10", "500"})) << "the trail and the count";

    // With nothing scripted the users read gives an empty list, and that has to end in an error
    // and not in details of an empty user.
    UsersBackend missing;
    const SuperAdminUserService none(missing.client.get());
    try {
        await(none.fetchUserDetails("gone"));
        ADD_FAILURE() << "no error";
    } catch (const SuperAdminStateError &e) {
        EXPECT_EQ(e.message(), "User not found.");
    }
}

// Each write is a single call of a database procedure, so the change and its audit row are not
// left to separate requests of the client.
TEST(ConsoleUsers, WritesAreOneProcedureCallEachAndNeedASession) {
    UsersBackend backend;
    const SuperAdminUserService service(backend.client.get());
    // The service takes the reason first and the user last. It sends the reason as typed, blanks
    // included.
    await(service.updateUserStatus(" Spam ", "suspended", "u1"));
    await(service.setUserVerification("Checked", "u1", true));
    // The message comes before the title here, while the procedure names its arguments; the
    // different texts would show a mix-up.
    await(service.sendPlatformNotice("Message", "Title", "u1"));
    const auto calls = backend.rest();
    // The sign-in is not among these, so the positions below match the order of the three writes.
    ASSERT_EQ(calls.size(), 3);
    const struct {
        const char *procedure;
        QJsonObject args;
    } expected[] = {{"super_admin_update_user_status",
                     {{"p_user_id", "u1"}, {"p_status", "suspended"}, {"p_reason", " Spam "}}},
                    {"super_admin_set_user_verification",
                     {{"p_user_id", "u1"}, {"p_verified", true}, {"p_reason", "Checked"}}},
                    {"super_admin_send_user_notice",
                     {{"p_user_id", "u1"}, {"p_title", "Title"}, {"p_message", "Message"}}}};
    // The whole argument object is compared, so an extra argument would fail the test just as a
    // missing one would.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(calls[i].target, QByteArray("/rest/v1/rpc/") + expected[i].procedure);
        EXPECT_EQ(QJsonDocument::fromJson(calls[i].body).object(), expected[i].args);
    }

    // A bulk run stops at the second of three.
    UsersBackend bulk;
    int seen = 0;
    // Replaces the table answers after the constructor has signed in, so the counter starts at the
    // first call of the bulk run. The second call is the one refused.
    bulk.server.setResponder([&seen](const FaultHttpServer::Received &) {
        return ++seen == 2 ? Action::respond(400, R"({"message":"User not found.","code":"PT404"})")
                           : Action::respond(200, "{}");
    });
    const SuperAdminUserService bulkService(bulk.client.get());
    EXPECT_THROW(await(bulkService.bulkUpdateStatus("r", "active", {"a", "b", "c"})),
                 core::BackendException);
    // User a is already changed, b was refused and c was never sent: the run is not one
    // transaction, and the calls made before a failure stand.
    EXPECT_EQ(bulk.rest().size(), 2);

    UsersBackend anonymous(false);
    const SuperAdminUserService noSession(anonymous.client.get());
    // The three writes share one loop, since each has to refuse in the same way. They are wrapped
    // in functions so that a call starts inside the try block.
    for (const auto &run : std::initializer_list<std::function<QCoro::Task<>()>>{
             [&] { return noSession.updateUserStatus("r", "active", "u1"); },
             [&] { return noSession.setUserVerification("r", "u1", true); },
             [&] {
                 return noSession.sendPlatformNotice("m", "t", "u1");
             }}) {
        try {
            await(run());
            ADD_FAILURE() << "no error";
        } catch (const SuperAdminStateError &e) {
            EXPECT_EQ(e.message(), "Super Admin session unavailable.");
        }
    }
    // The refusal comes from the service itself, before anything is sent.
    EXPECT_TRUE(anonymous.rest().isEmpty());
}

TEST(ConsoleUsers, TheCsvText) {
    // The export also copies its text, so a recording clipboard stands in for the real one and is
    // taken out again at the end. The raw pointer is kept for reading what was copied.
    auto recording = std::make_unique<platform::RecordingClipboard>();
    platform::RecordingClipboard *clipboard = recording.get();
    auto previous = platform::replaceClipboard(std::move(recording));
    // Quotes are doubled, and a comma is harmless inside them. Texts starting with = or @ get an
    // apostrophe in front, because a spreadsheet would run them as formulas. The phone number
    // starts with + but is a plain number and stays as it is.
    SuperAdminUserSummary a;
    a.firstName = "Ada \"the\"";
    a.lastName = "Lee, Jr.";
    a.email = "ada@x.test";
    a.phone = "+15550100";
    a.associationName = "=HYPERLINK(\"x\")";
    a.roleSlug = "assoc_admin";
    a.status = "under_review";
    a.isEmailVerified = true;
    a.planName = "@Premium";
    // Payments are held in cents: 123405 is written as 1234.05.
    a.paymentTotal = 123405;
    a.createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    // A user without a name shows the email in the name column. "-cmd" is no number and gets the
    // apostrophe, while the amount -5 is written as -0.05 with its sign kept although the whole
    // part is 0.
    SuperAdminUserSummary b;
    b.email = "b@x.test";
    b.phone = "-cmd";
    b.roleSlug = "member";
    b.status = "active";
    b.planName = "Free";
    b.paymentTotal = -5;

    const SuperAdminUserService service;
    const QString header = "\"Name\",\"Email\",\"Phone\",\"Association\",\"Role\",\"Status\","
                           "\"Verified\",\"Plan\",\"Payments\",\"Joined\",\"Last active\"";
    // An export of no users is the header alone, without a line break after it. This call also
    // copies, which is why the next text is found at position 1.
    EXPECT_EQ(service.exportUsersCsv({}), header);
    const QString text = service.exportUsersCsv({a, b});
    // Lines are joined by breaks, so the last one has none. A missing date is an empty quoted
    // field, which keeps the number of columns the same.
    EXPECT_EQ(text, header + "\n" +
                        "\"Ada \"\"the\"\" Lee, Jr.\",\"ada@x.test\",\"+15550100\","
                        "\"'=HYPERLINK(\"\"x\"\")\",\"Assoc Admin\",\"Under Review\",\"Yes\","
                        "\"'@Premium\",\"1234.05\",\"2026-03-04T05:06:07.000Z\",\"\"\n"
                        "\"b@x.test\",\"b@x.test\",\"'-cmd\",\"\",\"Member\",\"Active\",\"No\","
                        "\"Free\",\"-0.05\",\"\",\"\"");
    EXPECT_EQ(clipboard->texts.value(1), text);
    platform::replaceClipboard(std::move(previous));
}

namespace {

// The page on a scripted backend made the process-wide client: the users read answers by its
// order (so that a change of sort can drop a user from the page), every procedure succeeds.
struct PageRig {
    // The first member, so the manual clock is in place before anything that may read the time,
    // and it is removed last.
    ClockGuard clock;
    UsersBackend backend;
    // The rows in their usual order: u0, u1, u2. Tests replace them before the next read to change
    // what the page receives.
    QJsonArray newest = users(3);
    // The answer when sorted by first name: u2 and u0, without u1, which makes u1 a user who drops
    // off the page.
    QJsonArray byName;
    int procedureFailsAt = 0; // the n-th procedure call fails (0: none)
    // Counts from the start of the rig, so a test sets procedureFailsAt to this value plus 1 for
    // the next call, or plus 2 for the one after it.
    int procedureCalls = 0;

    PageRig() {
        // The page is built without a client and uses the process-wide one, so this has to be set
        // before a page is opened.
        core::BackendClient::setInstance(backend.client.get());
        byName = QJsonArray{newest[2], newest[0]};
        // Takes the place of the answers by table, so answer() has no effect on a rig. The rows
        // are read when a request comes in, which lets a test change them in between.
        backend.server.setResponder([this](const FaultHttpServer::Received &r) {
            const QString t = UsersBackend::table(r);
            // Tested before the tables, as a procedure's name comes out of table() just like a
            // table's would.
            if (r.target.startsWith("/rest/v1/rpc/")) {
                ++procedureCalls;
                return procedureCalls == procedureFailsAt
                           ? Action::respond(400, R"({"message":"User not found.","code":"PT404"})")
                           : Action::respond(200, "{}");
            }
            if (t == "users") {
                const QUrlQuery q(QUrl(QString::fromUtf8(r.target)));
                // The details read one user by "id=eq.u1"; the three characters of "eq." are cut
                // off to get the id. An id that is not in the rows gives an empty list.
                const QString one = q.queryItemValue("id");
                if (one.startsWith("eq.")) {
                    for (const QJsonValue &v : newest)
                        if (v.toObject().value("id").toString() == one.mid(3))
                            return Action::respond(200, body(QJsonArray{v}));
                    return Action::respond(200, "[]");
                }
                // The order tells a read sorted by name from the others. Every sort but that one
                // gets the same rows.
                const bool name = q.queryItemValue("order").startsWith("first_name");
                return Action::respond(200, body(name ? byName : newest));
            }
            // The lookups and related reads find nothing, so the users have no association, no
            // payments and no moderation.
            return Action::respond(200, "[]");
        });
    }
    // Takes the client out of its process-wide place before the backend that owns it is destroyed.
    // Tests declare the rig before the host, so the pages are gone by then.
    ~PageRig() { core::BackendClient::setInstance(nullptr); }

    // The page's users reads so far (not the details' single-user reads).
    QList<QUrlQuery> pageReads() const {
        QList<QUrlQuery> out;
        for (const auto &r : backend.rest()) {
            // The page's read carries the condition on the association, and the read of a single
            // user does not; that is how the two are told apart.
            const QUrlQuery q(QUrl(QString::fromUtf8(r.target)));
            if (UsersBackend::table(r) == "users" && q.hasQueryItem("association_id"))
                out << q;
        }
        return out;
    }
    // The writes in arrival order, so that a test can check who was reached and in which order.
    QList<FaultHttpServer::Received> procedures() const {
        QList<FaultHttpServer::Received> out;
        for (const auto &r : backend.rest())
            if (r.target.startsWith("/rest/v1/rpc/"))
                out << r;
        return out;
    }
};

// The ids in the order in which the cards stand among the children. Hidden cards are skipped,
// because they still carry the id of a user no longer on the page.
QStringList cardIds(const Host &host) {
    QStringList ids;
    for (QWidget *c : host.nav.findChildren<QWidget *>("userCard"))
        if (c->isVisible())
            ids << c->property("userId").toString();
    return ids;
}

// Gives null when the user is not on the page; callers that cannot be sure check for that.
QWidget *cardOf(const Host &host, const QString &id) {
    for (QWidget *c : host.nav.findChildren<QWidget *>("userCard"))
        if (c->isVisible() && c->property("userId").toString() == id)
            return c;
    return nullptr;
}

// Clicks the tick of a user's card, so a second call for the same user takes the tick away again.
// The user has to be on the page.
void tick(const Host &host, const QString &id) {
    QWidget *card = cardOf(host, id);
    ASSERT_TRUE(card);
    card->findChild<QCheckBox *>("userTick")->click();
    settle();
}

// Several widgets can carry the same name while the page redraws itself, and a hidden one must not
// be clicked in place of the shown one.
QPushButton *visibleButton(const Host &host, const QString &name) {
    for (QPushButton *b : host.nav.findChildren<QPushButton *>(name))
        if (b->isVisible())
            return b;
    return nullptr;
}

// Clicks the shown button `name` once the page has one.
void press(const Host &host, const QString &name) {
    // Buttons appear once the data has arrived, hence the wait. It also covers a button that is
    // replaced while the page loads.
    ASSERT_TRUE(waitFor([&] { return visibleButton(host, name) != nullptr; }))
        << name.toStdString();
    visibleButton(host, name)->click();
    settle();
}

// Answers the open reason dialog with `text` (none: cancels it).
void answerReason(const Host &host, const std::optional<QString> &text) {
    // The dialog opens in its own time after the click that asked for it, so its text field is
    // awaited before use.
    ASSERT_TRUE(waitFor([&] { return host.find<QPlainTextEdit>("reasonText") != nullptr; }));
    if (!text) {
        host.find<QPushButton>("reasonCancel")->click();
    } else {
        host.find<QPlainTextEdit>("reasonText")->setPlainText(*text);
        host.find<QPushButton>("reasonConfirm")->click();
    }
    settle();
}

} // namespace

TEST(ConsoleUsersPage, TheSearchPauseResetsThePageAndTheTicks) {
    PageRig rig;
    Host host;
    auto *page = host.open(new SuperAdminAllUsersManagementPage);
    AllUsersCenter *center = page->center();
    ASSERT_TRUE(waitFor([&] { return cardIds(host).size() == 3; }));
    // Pages count from 0, so this is the second one. It has to be left for the return to offset 0
    // to be visible later.
    center->setPage(1);
    // The request is recorded before its cards are drawn, so the read and the cards are awaited
    // one after the other.
    ASSERT_TRUE(waitFor([&] { return rig.pageReads().size() == 2; }));
    ASSERT_TRUE(waitFor([&] { return !cardIds(host).isEmpty(); }));
    tick(host, "u1");
    EXPECT_EQ(center->selectedIds(), QStringList{"u1"});

    auto *search = host.find<QLineEdit>("usersSearch");
    ASSERT_TRUE(search);
    // Three keys 200 ms apart, then the pause after the last one.
    for (const char key : {'a', 'd', 'a'}) {
        QTest::keyClick(search, key);
        settle();
        // Time moves after the first two keys only. After the last key the clock stands still, so
        // the pause below is measured from that key exactly.
        if (search->text() != "ada") {
            rig.clock.clock->advance(std::chrono::milliseconds(200));
            settle();
        }
    }
    EXPECT_EQ(rig.pageReads().size(), 2) << "no read while typing";
    EXPECT_EQ(center->selectedIds(), QStringList{"u1"});
    // One millisecond short of the pause nothing may be sent yet; the next step completes it. The
    // manual clock makes this border exact.
    rig.clock.clock->advance(AllUsersCenter::kSearchPause - std::chrono::milliseconds(1));
    settle();
    EXPECT_EQ(rig.pageReads().size(), 2);
    rig.clock.clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] { return rig.pageReads().size() == 3; }));
    // The search term and the first page go out in one read. A page number kept from before could
    // lie beyond the end of the new result.
    const QUrlQuery last = rig.pageReads().last();
    EXPECT_TRUE(last.queryItemValue("or", QUrl::FullyDecoded).contains("%ada%"));
    EXPECT_EQ(last.queryItemValue("offset"), "0");
    EXPECT_TRUE(center->selectedIds().isEmpty());
    EXPECT_EQ(center->_query().search, "ada");
}

TEST(ConsoleUsersPage, SortFilterAndPagerKeepOrDropTheTicks) {
    PageRig rig;
    Host host;
    auto *page = host.open(new SuperAdminAllUsersManagementPage);
    AllUsersCenter *center = page->center();
    ASSERT_TRUE(waitFor([&] { return cardIds(host).size() == 3; }));
    // Three users fit on the first page, so there is nowhere to go in either direction.
    EXPECT_FALSE(visibleButton(host, "pagePrevious")->isEnabled());
    EXPECT_FALSE(visibleButton(host, "pageNext")->isEnabled());
    EXPECT_EQ(host.find<QLabel>("pageLabel")->text(), "Page 1");
    // The order of the ticks is kept, not the order on the page: u2 was ticked first and stays
    // first.
    tick(host, "u2");
    tick(host, "u0");
    EXPECT_EQ(center->selectedIds(), (QStringList{"u2", "u0"}));
    ASSERT_TRUE(host.find<QWidget>("bulkBar"));
    EXPECT_EQ(host.find<QLabel>("bulkCount")->text(), "2 selected");

    // The query changes at once, before any answer arrives, so the checks that follow need no
    // wait.
    center->setPage(3);
    center->setSort("name");
    EXPECT_EQ(center->_query().page, 0);
    // The change of page above dropped the ticks, so a new one is set for the sort to keep. It is
    // set on the center directly, as the cards may just be redrawing.
    center->_toggleSelected("u1", true);
    center->setSort("oldest");
    EXPECT_EQ(center->selectedIds(), QStringList{"u1"}) << "a sort keeps the ticks";
    center->setFilter(SuperAdminUserFilter::verified);
    EXPECT_TRUE(center->selectedIds().isEmpty());
    EXPECT_EQ(center->_query().filter, SuperAdminUserFilter::verified);
    center->_toggleSelected("u1", true);
    // Another page drops the ticks as a filter does: the users ticked would no longer be in view.
    center->setPage(1);
    EXPECT_TRUE(center->selectedIds().isEmpty());
    // The pager is redrawn after each load and can be missing for a moment, so it is looked up
    // again on every poll. The label counts from 1 where the query counts from 0.
    ASSERT_TRUE(waitFor([&] {
        return visibleButton(host, "pagePrevious") &&
               visibleButton(host, "pagePrevious")->isEnabled();
    }));
    EXPECT_EQ(host.find<QLabel>("pageLabel")->text(), "Page 2");
}

TEST(ConsoleUsersPage, TheSelectionSettlesOnThePage) {
    PageRig rig;
    Host host;
    auto *page = host.open(new SuperAdminAllUsersManagementPage);
    AllUsersCenter *center = page->center();
    ASSERT_TRUE(waitFor([&] { return cardIds(host).size() == 3; }));
    // No card was clicked: the first user of the page is selected by itself, which fills the
    // details.
    EXPECT_EQ(center->selectedUserId(), "u0");
    ASSERT_TRUE(waitFor([&] { return host.find<QLabel>("detailsName") != nullptr; }));
    // A click on the card selects the user for the details. That is separate from the tick, which
    // marks users for the bulk actions and is set just below.
    QTest::mouseClick(cardOf(host, "u1"), Qt::LeftButton, {}, QPoint(200, 10));
    settle();
    EXPECT_EQ(center->selectedUserId(), "u1");
    EXPECT_TRUE(cardOf(host, "u1")->property("selected").toBool());
    tick(host, "u1");
    // Sorted by name, u1 is not on the page: the first user of the new page is selected.
    QJsonObject suspended = rig.byName[0].toObject();
    // u2 gets a new status before the next read. A card that is used again and keeps its old texts
    // would then show the wrong status or tone.
    suspended.insert("status", "suspended");
    rig.byName[0] = suspended;
    center->setSort("name");
    // The wait is for the exact ids in their new order, since cards of the old page are there from
    // the start.
    ASSERT_TRUE(waitFor([&] { return cardIds(host) == QStringList({"u2", "u0"}); }));
    EXPECT_EQ(center->selectedUserId(), "u2");
    // Cards shown before for other users show only their new user's texts, marks and ticks.
    const struct {
        const char *id, *status, *tone;
        bool selected;
    } shown[] = {{"u2", "Suspended", "red", true}, {"u0", "Active", "green", false}};
    for (const auto &c : shown) {
        QWidget *card = cardOf(host, c.id);
        ASSERT_TRUE(card) << c.id;
        // The fixture's first name is "U" and its last name is the id, so the card of u2 reads "U
        // u2".
        EXPECT_EQ(card->findChild<QLabel *>("userName")->text(), QStringLiteral("U ") + c.id);
        EXPECT_EQ(card->findChild<QLabel *>("userStatus")->text(), c.status);
        EXPECT_EQ(card->findChild<QLabel *>("userStatus")->property("tone").toString(), c.tone);
        EXPECT_EQ(card->property("selected").toBool(), c.selected) << c.id;
        // u1 is still ticked but off the page; a card taken over from it has to lose its check
        // mark.
        EXPECT_FALSE(card->findChild<QCheckBox *>("userTick")->isChecked()) << c.id;
    }
    EXPECT_EQ(center->selectedIds(), QStringList{"u1"}) << "a sort keeps the ticks";
    // An empty page: no selection, the hint on a wide window.
    rig.newest = {};
    // Both lists are emptied, because the sort by name is still in force and the next read takes
    // its rows from this one.
    rig.byName = {};
    center->setFilter(SuperAdminUserFilter::suspended);
    ASSERT_TRUE(waitFor([&] { return host.find<QLabel>("usersEmpty") != nullptr; }));
    EXPECT_FALSE(center->selectedUserId().has_value());
    EXPECT_TRUE(host.find<QLabel>("selectUserHint"));
}

TEST(ConsoleUsersPage, TheActionButtonsAsATable) {
    // Reactivate is off only for an active status with the flag on. Suspend is off once suspended.
    // Disable is off when the flag is off or the status is disabled. Review is off during a review
    // or an investigation. The verify button is named by what it would do next.
    const struct {
        const char *status;
        bool active, verified;
        bool reactivate, suspend, disable, review;
        const char *verifyLabel;
    } cases[] = {
        {"active", true, true, false, true, true, true, "Unverify"},
        {"active", false, false, true, true, false, true, "Verify"},
        {"suspended", false, true, true, false, false, true, "Unverify"},
        {"under_review", true, false, true, true, true, false, "Verify"},
        {"investigation", true, true, true, true, true, false, "Unverify"},
        {"disabled", true, true, true, true, false, true, "Unverify"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        // A rig and a page for each case: the row has to be in place before the page opens and
        // reads it.
        PageRig rig;
        QJsonObject row = userRow("u0");
        row.insert("status", c.status);
        row.insert("is_active", c.active);
        row.insert("is_email_verified", c.verified);
        rig.newest = QJsonArray{row};
        Host host;
        host.open(new SuperAdminAllUsersManagementPage);
        // The details are drawn after the first user has been selected and read, so one of their
        // buttons is awaited before the others are checked.
        ASSERT_TRUE(waitFor([&] { return visibleButton(host, "action_Reactivate") != nullptr; }));
        EXPECT_EQ(visibleButton(host, "action_Reactivate")->isEnabled(), c.reactivate);
        EXPECT_EQ(visibleButton(host, "action_Suspend")->isEnabled(), c.suspend);
        EXPECT_EQ(visibleButton(host, "action_Disable")->isEnabled(), c.disable);
        EXPECT_EQ(visibleButton(host, "action_Review")->isEnabled(), c.review);
        // The button's name contains its label, so finding it proves that the label is right as
        // well.
        QPushButton *verify = visibleButton(host, QStringLiteral("action_") + c.verifyLabel);
        ASSERT_TRUE(verify);
        EXPECT_TRUE(verify->isEnabled());
        EXPECT_TRUE(visibleButton(host, "action_Send notice")->isEnabled());
    }
}

TEST(ConsoleUsersPage, DialogsConfirmAndSendRules) {
    PageRig rig;
    Host host;
    host.open(new SuperAdminAllUsersManagementPage);
    ASSERT_TRUE(waitFor([&] { return visibleButton(host, "action_Suspend") != nullptr; }));

    // A blank reason closes the dialog and does nothing; a cancelled one too.
    press(host, "action_Suspend");
    // The title is made from the status that would be set, not from the label on the button.
    EXPECT_EQ(host.find<QLabel>("reasonTitle")->text(), "Confirm Suspended");
    answerReason(host, QStringLiteral("   \n"));
    EXPECT_FALSE(host.find<QWidget>("reasonDialog"));
    press(host, "action_Review");
    EXPECT_EQ(host.find<QLabel>("reasonTitle")->text(), "Confirm Under Review");
    answerReason(host, std::nullopt);
    // Neither the blank reason nor the cancelled dialog sent anything.
    EXPECT_TRUE(rig.procedures().isEmpty());

    press(host, "action_Suspend");
    answerReason(host, QStringLiteral(" Spam "));
    ASSERT_TRUE(waitFor([&] { return host.snack() == "User status updated."; }));
    // A reason has to be more than blanks, but it goes out as typed, unlike the texts of a notice,
    // which are trimmed.
    ASSERT_EQ(rig.procedures().size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(rig.procedures()[0].body).object().value("p_reason"),
              " Spam ");

    // Send stays without effect while a text is blank; it sends both trimmed.
    press(host, "action_Send notice");
    auto *title = host.find<QLineEdit>("noticeTitle");
    ASSERT_TRUE(title);
    // The title comes filled in, so the first attempt to send is held back by the empty message
    // alone. After that the message is filled and the title is blanked, to test the other half.
    EXPECT_EQ(title->text(), "Important platform notice");
    host.find<QPushButton>("noticeSend")->click();
    settle();
    EXPECT_TRUE(host.find<QWidget>("noticeDialog")) << "blank message";
    host.find<QPlainTextEdit>("noticeMessage")->setPlainText("  Hello  ");
    title->setText("  ");
    host.find<QPushButton>("noticeSend")->click();
    settle();
    EXPECT_TRUE(host.find<QWidget>("noticeDialog")) << "blank title";
    title->setText(" Dues ");
    host.find<QPushButton>("noticeSend")->click();
    ASSERT_TRUE(waitFor([&] { return host.snack() == "Notice sent."; }));
    // The suspension was sent before this, so the notice is the last call.
    const QJsonObject sent = QJsonDocument::fromJson(rig.procedures().last().body).object();
    EXPECT_EQ(sent.value("p_title"), "Dues");
    EXPECT_EQ(sent.value("p_message"), "Hello");

    // A failed notice and a failed verification say so.
    rig.procedureFailsAt = rig.procedureCalls + 1;
    press(host, "action_Send notice");
    host.find<QPlainTextEdit>("noticeMessage")->setPlainText("Again");
    host.find<QPushButton>("noticeSend")->click();
    EXPECT_TRUE(waitFor([&] { return host.snack() == "Unable to send notice: User not found."; }));
    // The number counts from the rig's start, so the next call is the one after those already
    // made.
    rig.procedureFailsAt = rig.procedureCalls + 1;
    // The fixture's users are verified, so the button offers to take that away.
    press(host, "action_Unverify");
    EXPECT_EQ(host.find<QLabel>("reasonTitle")->text(), "Unverify user");
    answerReason(host, QStringLiteral("Bounced"));
    EXPECT_TRUE(waitFor([&] { return host.snack() == "Unable to update user: User not found."; }));
}

TEST(ConsoleUsersPage, WhichTickedUsersTheBulkActionsReach) {
    auto recording = std::make_unique<platform::RecordingClipboard>();
    platform::RecordingClipboard *clipboard = recording.get();
    auto previous = platform::replaceClipboard(std::move(recording));
    {
        // The inner block ends the page and the rig before the clipboard is put back, so nothing
        // on the page can still use the one being removed.
        PageRig rig;
        Host host;
        auto *page = host.open(new SuperAdminAllUsersManagementPage);
        AllUsersCenter *center = page->center();
        ASSERT_TRUE(waitFor([&] { return cardIds(host).size() == 3; }));
        tick(host, "u1");
        tick(host, "u2");
        // Sorted by name the page holds u2 and u0: u1 stays ticked but is off the page.
        center->setSort("name");
        ASSERT_TRUE(waitFor([&] { return cardIds(host) == QStringList({"u2", "u0"}); }));
        // The selection remembers u1 although it has left the page. The actions below treat such a
        // user differently.
        EXPECT_EQ(center->selectedIds(), (QStringList{"u1", "u2"}));

        press(host, "bulkExport");
        EXPECT_EQ(host.snack(), "Visible users CSV copied to clipboard.");
        // The header and the rows of u2 and u0 make three lines and so two breaks. The export
        // follows the page and ignores the ticks: u0 is not ticked and is in it, u1 is ticked and
        // is not.
        EXPECT_EQ(clipboard->texts.value(0).count('\n'), 2) << "every user of the page";

        press(host, "bulkNotice");
        host.find<QPlainTextEdit>("noticeMessage")->setPlainText("Hello");
        host.find<QPushButton>("noticeSend")->click();
        ASSERT_TRUE(waitFor([&] { return host.snack() == "Platform notice sent."; }));
        ASSERT_EQ(rig.procedures().size(), 1) << "only the ticked users on the page";
        // u1 is ticked but off the page and gets no notice. A notice also leaves the ticks as they
        // are, so that the next action can use them.
        EXPECT_EQ(QJsonDocument::fromJson(rig.procedures()[0].body).object().value("p_user_id"),
                  "u2");
        EXPECT_EQ(center->selectedIds().size(), 2);
        // A failing notice ends the run with its message.
        tick(host, "u0");
        // Now u2 and u0 are both ticked and on the page. The first notice of the run is refused,
        // so the total rises from one to two and no further.
        rig.procedureFailsAt = rig.procedureCalls + 1;
        press(host, "bulkNotice");
        host.find<QPlainTextEdit>("noticeMessage")->setPlainText("Hello");
        host.find<QPushButton>("noticeSend")->click();
        ASSERT_TRUE(
            waitFor([&] { return host.snack() == "Platform notice failed: User not found."; }));
        EXPECT_EQ(rig.procedures().size(), 2) << "the page's second ticked user gets none";
        // Takes the tick of u0 away again, leaving u1 and u2 for the status changes.
        tick(host, "u0");

        press(host, "bulkSuspend");
        EXPECT_EQ(host.find<QLabel>("reasonTitle")->text(), "Bulk Suspended users");
        // The second call of the run is to fail, so the first user is changed before the run ends.
        rig.procedureFailsAt = rig.procedureCalls + 2;
        answerReason(host, QStringLiteral("Spam"));
        ASSERT_TRUE(waitFor([&] { return host.snack() == "Bulk action failed: User not found."; }));
        EXPECT_EQ(center->selectedIds().size(), 2) << "the ticks stay after a failure";
        // The first two calls were notices, so the run begins at position 2. It goes to u1 as
        // well: unlike a notice, a change of status reaches ticked users who are off the page.
        const auto calls = rig.procedures();
        ASSERT_EQ(calls.size(), 4);
        EXPECT_EQ(QJsonDocument::fromJson(calls[2].body).object().value("p_user_id"), "u1");
        EXPECT_EQ(QJsonDocument::fromJson(calls[3].body).object().value("p_user_id"), "u2");

        // The ticks that stayed after the failure let the same two users be tried again. Four
        // calls and two more make six, and success then clears the ticks.
        press(host, "bulkActivate");
        EXPECT_EQ(host.find<QLabel>("reasonTitle")->text(), "Bulk Active users");
        answerReason(host, QStringLiteral("Cleared"));
        ASSERT_TRUE(waitFor([&] { return host.snack() == "Bulk user action completed."; }));
        EXPECT_TRUE(center->selectedIds().isEmpty());
        EXPECT_EQ(rig.procedures().size(), 6);
    }
    platform::replaceClipboard(std::move(previous));
}

TEST(ConsoleUsersPage, EntryThreeOpensThePageAndTheAssociationsCenterOpensFromAUser) {
    PageRig rig;
    // The console's entries are registered for the whole process. The one for the associations is
    // saved here and put back at the end, so that other tests find it as it was.
    const ConsolePageFactory before2 = consolePage(2);
    registerConsoleRoutes();
    const ConsolePageFactory entry = consolePage(3);
    ASSERT_TRUE(entry);
    // The factory hands over a widget without an owner, so the test has to hold it. It is
    // destroyed before the entries are changed.
    std::unique_ptr<QWidget> made(entry());
    EXPECT_TRUE(qobject_cast<SuperAdminAllUsersManagementPage *>(made.get()));
    made.reset();
    // With an empty factory there is no associations page to open. The button is still built in
    // that case but stays hidden.
    registerConsolePage(2, {});
    {
        Host host;
        host.open(new SuperAdminAllUsersManagementPage);
        ASSERT_TRUE(waitFor([&] { return host.find<QPushButton>("openAssociationCenter"); }));
        EXPECT_FALSE(host.find<QPushButton>("openAssociationCenter")->isVisible());
    }
    // A plain widget with a name of its own is enough to tell that the button opened whatever is
    // registered as entry 2.
    registerConsolePage(2, [] {
        auto *w = new QWidget;
        w->setObjectName("associationsCenterStandIn");
        return w;
    });
    {
        Host host;
        host.open(new SuperAdminAllUsersManagementPage);
        ASSERT_TRUE(waitFor([&] { return visibleButton(host, "openAssociationCenter"); }));
        press(host, "openAssociationCenter");
        EXPECT_EQ(host.nav.currentPage()->objectName(), "associationsCenterStandIn");
    }
    registerConsolePage(2, before2);
}

// Sets up one payment, one attendance and two ballots for a member, reads them back as staff, and
// then repeats the reads as two administrators. The rows are written with administrator SQL,
// because the subject is reading and moderating them.
TEST(ConsoleUsersBackend, StaffFindCountAndModerateAUserAndAdministratorsSeeOnlyTheirOwn) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const TestMember staff = createStaff();
    // The surname is unique, so the search finds this user alone in a database that others use
    // too.
    const QString surname = unique("Zed");
    setUser(t.member.id, "last_name = '" + surname.toUtf8() + "'");
    const QByteArray a = t.associationId.toUtf8();
    const QByteArray m = t.member.id.toUtf8();
    // The net amount is 0, which brings the fallback into play: 20 less the fee of 1 gives 19, or
    // the 1900 cents expected below.
    ASSERT_TRUE(adminSql("insert into public.member_payments (association_id, member_id, "
                         "payment_number, status, gross_amount, platform_fee, "
                         "net_amount_to_association) values ($1, $2, 'Z-1', 'approved', 20, 1, 0)",
                         {a, m})
                    .ok);
    // The meeting lies two days back and is completed, and the member is invited before being
    // marked present.
    const QString meeting = createMeeting(t.associationId, "completed", "-2 days");
    markAttendance(t.associationId, meeting, inviteToMeeting(t.associationId, meeting, t.member.id),
                   "present");
    // One ballot on an anonymous vote, one on a named vote: both count.
    for (const char *anonymous : {"true", "false"}) {
        // The voting period runs from 2020 to 2090, so the vote is open whenever the test runs.
        const QString vote =
            adminSql("insert into public.votes (association_id, title, status, type, start_at, "
                     "end_at, is_anonymous) values ($1, 'Budget', 'active', 'formalVote', "
                     "'2020-01-01T00:00:00Z', '2090-01-01T00:00:00Z', $2::boolean) returning id",
                     {a, anonymous})
                .value();
        ASSERT_TRUE(adminSql("insert into public.vote_ballots (association_id, vote_id, "
                             "voter_user_id) values ($1, $2, $3)",
                             {a, vote.toUtf8(), m})
                        .ok);
    }

    ShellSession session;
    session.signIn(staff);
    // The session's own client is passed in, so that the reads run with the rights of the user who
    // signed in. The administrators below get theirs in the same way.
    const SuperAdminUserService service(&session.client());
    SuperAdminUserQuery q;
    q.search = surname;
    const SuperAdminUsersPageResult page = await(service.fetchUsers(q));
    // Fatal, since the first user is used right after; it also shows that the search matched no
    // one else.
    ASSERT_EQ(page.users.size(), 1);
    const SuperAdminUserSummary &u = page.users.first();
    EXPECT_EQ(u.id, t.member.id);
    EXPECT_EQ(u.associationName, t.name);
    EXPECT_EQ(u.paymentCount, 1);
    EXPECT_EQ(u.paymentTotal, 1900);
    EXPECT_EQ(u.attendanceCount, 1);
    EXPECT_EQ(u.voteCount, 2);

    // The surrounding blanks go out with the call, and the trail shows the reason without them.
    await(service.updateUserStatus(" Spam in the feed ", "suspended", t.member.id));
    const SuperAdminUserDetails d = await(service.fetchUserDetails(t.member.id));
    EXPECT_EQ(d.summary.status, "suspended");
    // The call names a status only; the active flag is switched off along with it.
    EXPECT_FALSE(d.summary.isActive);
    EXPECT_EQ(d.unreadNotifications, 1);
    ASSERT_EQ(d.moderationTrail.size(), 1);
    EXPECT_EQ(d.moderationTrail.first().title, "User Suspended");
    EXPECT_EQ(d.moderationTrail.first().detail, "Spam in the feed");
    // With one action the sentence is in the singular. Only the first two signals are compared, as
    // the later ones depend on verification and presence, which are not set here.
    EXPECT_EQ(d.riskSignals.mid(0, 2), (QStringList{"1 Super Admin moderation action recorded.",
                                                    "Account access is currently restricted."}));

    // The same reads by administrators: their own association's user without its audit rows,
    // nothing of another association.
    for (const auto &[who, sees] : {std::pair{&t.admin, true}, std::pair{&other.admin, false}}) {
        // A session of its own for each administrator, closed at the end of the round, so the
        // second one starts without anything of the first.
        ShellSession admin;
        admin.signIn(*who);
        const SuperAdminUserService theirs(&admin.client());
        const SuperAdminUsersPageResult seen = await(theirs.fetchUsers(q));
        // The same search is used for both: the user's own administrator finds one user, the other
        // finds none and gets an empty page, not an error.
        ASSERT_EQ(seen.users.size(), sees ? 1 : 0);
        if (sees) {
            // The suspension above left an audit row. The administrator may not read it, so the
            // count stays at 0.
            EXPECT_EQ(seen.users.first().moderationCount, 0);
        }
        // Both have a session, so the service lets the call go out and the refusal comes from the
        // server. That is why this is a BackendException and not the service's own error.
        EXPECT_THROW(await(theirs.updateUserStatus("x", "active", t.member.id)),
                     core::BackendException);
    }
}

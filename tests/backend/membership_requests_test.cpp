// Join requests across two associations and the roles: who files, reads and removes a request,
// the address checks, realtime, the invitation function and the site's notice endpoint.
#include "lifecycle_fixture.h"
#include "realtime_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"
#include "support/test_tokens.h"
#include "support/test_users.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace kelmar::test;
using namespace kelmar::test::lifecycle;

namespace {

const QString kRequests = QStringLiteral("/rest/v1/association_join_requests");
const QString kInvite = QStringLiteral("send-member-registration-invitation");

QJsonObject requestBody(const QString &associationId, const QString &email) {
    return QJsonObject{{"association_id", associationId},
                       {"first_name", "Ana"},
                       {"last_name", "Lima"},
                       {"email", email},
                       {"phone", QJsonValue::Null},
                       {"message", QJsonValue::Null},
                       {"status", "pending"}};
}

HttpResult fileRequest(const QJsonObject &body, const QByteArray &token = {}) {
    return api("POST", kRequests, toJson(body), token);
}

// A pending request made as the superuser; returns its id.
QString pendingRequest(const QString &associationId, const QString &email,
                       const QString &status = QStringLiteral("pending")) {
    const SqlResult r = adminSql(
        "insert into public.association_join_requests (association_id, first_name, last_name, "
        "  email, phone, status) values ($1, 'Ana', 'Lima', $2, '+1 555 0100', $3) returning id",
        {associationId.toUtf8(), email.toUtf8(), status.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

int requestCount(const QString &id) {
    return adminSql("select count(*) from public.association_join_requests where id = $1",
                    {id.toUtf8()})
        .value()
        .toInt();
}

QString byEmail(const QString &email) {
    return kRequests + "?select=id,email&email=eq." + QUrl::toPercentEncoding(email);
}

bool rpc(const char *name, const QJsonObject &args, const QByteArray &token = {}) {
    const HttpResult r = api("POST", QStringLiteral("/rest/v1/rpc/") + name, toJson(args), token);
    EXPECT_EQ(r.status, 200) << name << ' ' << r.body.toStdString();
    EXPECT_TRUE(r.json().isObject() == false);
    return QJsonDocument::fromJson("[" + r.body + "]").array().at(0).toBool();
}

} // namespace

TEST(MembershipRequests, AnyoneFilesAPendingRequestOnlyWhileTheAssociationTakesThem) {
    const TestTenant open = createTenant();
    const TestTenant closed = createTenant();
    adminSql("update public.associations set open_for_registration = false where id = $1",
             {closed.associationId.toUtf8()});
    const TestTenant paused = createTenant();
    adminSql("update public.associations set is_paused = true where id = $1",
             {paused.associationId.toUtf8()});

    EXPECT_EQ(fileRequest(requestBody(open.associationId, uniqueEmail("anon"))).status, 201);
    EXPECT_EQ(
        fileRequest(requestBody(open.associationId, uniqueEmail("signed")), createLoneUser().token)
            .status,
        201);
    EXPECT_NE(fileRequest(requestBody(closed.associationId, uniqueEmail("anon"))).status, 201);
    EXPECT_NE(fileRequest(requestBody(paused.associationId, uniqueEmail("anon"))).status, 201);

    // Its administrators and secretaries add people also while registration is closed.
    EXPECT_EQ(
        fileRequest(requestBody(closed.associationId, uniqueEmail("added")), closed.secretary.token)
            .status,
        201);
    EXPECT_NE(
        fileRequest(requestBody(closed.associationId, uniqueEmail("added")), closed.member.token)
            .status,
        201);

    // Only the seven columns, and only "pending".
    QJsonObject approved = requestBody(open.associationId, uniqueEmail("anon"));
    approved["status"] = "approved";
    EXPECT_NE(fileRequest(approved).status, 201);
    QJsonObject reviewed = requestBody(open.associationId, uniqueEmail("anon"));
    reviewed["reviewed_by"] = open.admin.id;
    EXPECT_NE(fileRequest(reviewed).status, 201);
    QJsonObject dated = requestBody(open.associationId, uniqueEmail("anon"));
    dated["created_at"] = "2020-01-01T00:00:00Z";
    EXPECT_NE(fileRequest(dated).status, 201);
}

TEST(MembershipRequests, ASecondPendingRequestOfAnAddressIsADuplicateKey) {
    const TestTenant t = createTenant();
    const QString email = uniqueEmail("dup");
    ASSERT_EQ(fileRequest(requestBody(t.associationId, email)).status, 201);
    const HttpResult again = fileRequest(requestBody(t.associationId, email.toUpper()));
    EXPECT_EQ(again.status, 409);
    EXPECT_TRUE(again.body.contains("duplicate key")) << again.body.toStdString();
    // Another association is another key.
    const TestTenant other = createTenant();
    EXPECT_EQ(fileRequest(requestBody(other.associationId, email)).status, 201);
}

TEST(MembershipRequests, ReadAndDeleteByAddressOnlyForTheOwnerAndTheAssociation) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember applicant = createLoneUser();
    const QString id = pendingRequest(a.associationId, applicant.email);

    struct Case {
        const char *who;
        QByteArray token;
        bool reads;
    };
    const Case readers[] = {
        {"anonymous", {}, false},
        {"another signed-in user", createLoneUser().token, false},
        {"member", a.member.token, false},
        {"treasurer", a.treasurer.token, false},
        {"another association's administrator", b.admin.token, false},
        {"secretary", a.secretary.token, true},
        {"administrator", a.admin.token, true},
        {"the address's owner", applicant.token, true},
    };
    for (const Case &c : readers) {
        SCOPED_TRACE(c.who);
        const HttpResult r = api("GET", byEmail(applicant.email), {}, c.token);
        EXPECT_EQ(r.array().size(), c.reads ? 1 : 0) << r.body.toStdString();
        // Deleting by address or id removes nothing for those who may not.
        if (!c.reads || QByteArray(c.who) == "secretary") {
            api("DELETE", byEmail(applicant.email), {}, c.token);
            api("DELETE", kRequests + "?id=eq." + id, {}, c.token);
            EXPECT_EQ(requestCount(id), 1);
        }
    }
    // No client update, not even the owner's or the administrator's.
    for (const QByteArray &token : {applicant.token, a.admin.token}) {
        api("PATCH", kRequests + "?id=eq." + id, toJson(QJsonObject{{"status", "approved"}}),
            token);
        EXPECT_EQ(row("association_join_requests", id).value("status").toString(), "pending");
    }
    // The owner cancels their own; the administrator rejects one of the association's.
    EXPECT_LT(api("DELETE", kRequests + "?id=eq." + id, {}, applicant.token).status, 300);
    EXPECT_EQ(requestCount(id), 0);
    const QString second = pendingRequest(a.associationId, uniqueEmail("second"));
    EXPECT_LT(api("DELETE", kRequests + "?id=eq." + second, {}, a.admin.token).status, 300);
    EXPECT_EQ(requestCount(second), 0);
}

TEST(MembershipRequests, TheAddressChecksAnswerBooleansToAnyone) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString pendingHere = uniqueEmail("here");
    const QString approvedHere = uniqueEmail("approved");
    pendingRequest(a.associationId, pendingHere);
    pendingRequest(a.associationId, approvedHere, "approved");
    const QString spaced = "  " + pendingHere.toUpper() + " ";

    struct Case {
        const char *procedure;
        QString email;
        QString association;
        bool expected;
    };
    const Case cases[] = {
        {"check_pending_request", spaced, a.associationId, true},
        {"check_pending_request", pendingHere, b.associationId, false},
        {"check_pending_request", approvedHere, a.associationId, false},
        {"check_pending_request_other", pendingHere, b.associationId, true},
        {"check_pending_request_other", pendingHere, a.associationId, false},
        {"check_approved_request", approvedHere, a.associationId, true},
        {"check_approved_request", approvedHere, b.associationId, false},
        {"check_approved_request", pendingHere, a.associationId, false},
        {"check_email_exists", a.member.email, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.procedure) + " " + c.email.toStdString());
        QJsonObject args{{"p_email", c.email}};
        if (!c.association.isEmpty())
            args.insert("p_association_id", c.association);
        EXPECT_EQ(rpc(c.procedure, args), c.expected);
        EXPECT_EQ(rpc(c.procedure, args, b.member.token), c.expected);
    }
}

TEST(MembershipRequests, RealtimeReachesTheAssociationsReviewersOnly) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    auto joinFrame = [](const QByteArray &token) {
        return tableChangesJoin("requests_changes", "association_join_requests", token);
    };
    TestSocket admin, outsider, anonymous, member;
    QString error;
    ASSERT_GE(joinAndSettle(admin, joinFrame(a.admin.token), &error), 0) << error.toStdString();
    ASSERT_GE(joinAndSettle(outsider, joinFrame(b.admin.token), &error), 0) << error.toStdString();
    ASSERT_GE(joinAndSettle(anonymous, joinFrame({}), &error), 0) << error.toStdString();
    ASSERT_GE(joinAndSettle(member, joinFrame(a.member.token), &error), 0) << error.toStdString();

    const QString email = uniqueEmail("live");
    ASSERT_EQ(fileRequest(requestBody(a.associationId, email)).status, 201);
    // Other tests' deletes of the table reach every subscriber (the key alone), and the set-up's
    // own rows may still be arriving: skip them.
    QJsonObject record;
    for (int i = 0; i < 50 && record.isEmpty(); ++i) {
        const QJsonObject change = admin.waitFor("postgres_changes");
        if (change.isEmpty())
            break;
        const QJsonObject data = change.value("payload").toObject().value("data").toObject();
        if (data.value("type").toString() != QLatin1String("DELETE") &&
            data.value("record").toObject().value("email").toString() == email)
            record = data.value("record").toObject();
    }
    EXPECT_EQ(record.value("email").toString(), email);
    // Deletes of other tests' rows reach every subscriber with the key alone (as the hosted
    // service sends them); no row of ours may.
    for (TestSocket *s : {&outsider, &anonymous, &member}) {
        for (QJsonObject got = s->next(300); !got.isEmpty(); got = s->next(100)) {
            const QJsonObject data = got.value("payload").toObject().value("data").toObject();
            EXPECT_NE(data.value("record").toObject().value("email").toString(), email);
            EXPECT_TRUE(data.value("record").toObject().isEmpty() ||
                        data.value("type").toString() == "DELETE");
        }
    }
}

// Accepting -------------------------------------------------------------------------------------

TEST(MembershipInvitation, RefusesAllButTheAssociationsAdministratorWithRoom) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    subscribe(a.associationId);
    const QString id = pendingRequest(a.associationId, uniqueEmail("invitee"));
    struct Case {
        const char *who;
        QByteArray token;
        int status;
    };
    const Case cases[] = {
        {"anonymous", {}, 401},
        {"member", a.member.token, 403},
        {"secretary", a.secretary.token, 403},
        {"another association's administrator", b.admin.token, 403},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        const HttpResult r = callFunction(kInvite, {{"requestId", id}}, c.token);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        EXPECT_EQ(r.object().value("success"), QJsonValue(false));
        EXPECT_FALSE(r.object().value("error").toString().isEmpty());
    }
    EXPECT_EQ(row("association_join_requests", id).value("status").toString(), "pending");

    // Not pending, not a request, no subscription, and at the limit.
    const QString done = pendingRequest(a.associationId, uniqueEmail("done"), "approved");
    EXPECT_EQ(callFunction(kInvite, {{"requestId", done}}, a.admin.token).status, 409);
    EXPECT_EQ(callFunction(kInvite, {{"requestId", "not-an-id"}}, a.admin.token).status, 400);
    EXPECT_EQ(callFunction(kInvite, {{"requestId", newUuid()}}, a.admin.token).status, 403);
    const QString unsubscribed = pendingRequest(b.associationId, uniqueEmail("nosub"));
    EXPECT_EQ(callFunction(kInvite, {{"requestId", unsubscribed}}, b.admin.token)
                  .object()
                  .value("error")
                  .toString(),
              "No subscription found");
    // The tenant has four active users: a limit of four leaves no room.
    adminSql("update public.subscriptions set member_limit = 4 where association_id = $1",
             {a.associationId.toUtf8()});
    const HttpResult full = callFunction(kInvite, {{"requestId", id}}, a.admin.token);
    EXPECT_EQ(full.status, 409);
    EXPECT_EQ(row("association_join_requests", id).value("status").toString(), "pending");

    // An address that already has a login.
    adminSql("update public.subscriptions set member_limit = 50 where association_id = $1",
             {a.associationId.toUtf8()});
    const QString known = pendingRequest(a.associationId, createLoneUser().email);
    const HttpResult registered = callFunction(kInvite, {{"requestId", known}}, a.admin.token);
    EXPECT_EQ(registered.object().value("error").toString(),
              "This email is already registered as a member of an association.");
    EXPECT_EQ(row("association_join_requests", known).value("status").toString(), "pending");
}

TEST(MembershipInvitation, TheInvitedPasswordMakesAMemberOfTheAssociation) {
    const TestTenant a = createTenant();
    subscribe(a.associationId);
    adminSql("update public.subscriptions set member_limit = 5 where association_id = $1",
             {a.associationId.toUtf8()});
    const QString email = uniqueEmail("invitee");
    const QString id = pendingRequest(a.associationId, email);

    const HttpResult r = callFunction(kInvite, {{"requestId", id}}, a.admin.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.object(), (QJsonObject{{"success", true}}));
    const QJsonObject request = row("association_join_requests", id);
    EXPECT_EQ(request.value("status").toString(), "approved");
    EXPECT_EQ(request.value("reviewed_by").toString(), a.admin.id);
    EXPECT_FALSE(request.value("reviewed_at").isNull());
    EXPECT_EQ(
        adminSql("select count(*) from public.email_logs where to_email = $1", {email.toUtf8()})
            .value(),
        "1");
    // No membership row before the password is chosen.
    EXPECT_EQ(
        adminSql("select count(*) from public.users where email = $1", {email.toUtf8()}).value(),
        "0");

    const QUrl link(latestMailLink(email));
    ASSERT_TRUE(link.path().endsWith("/site/")) << link.toString().toStdString();
    const QUrlQuery query(link);
    ASSERT_EQ(query.queryItemValue("type"), "invite");
    const HttpResult verified =
        api("POST", "/auth/v1/verify",
            toJson(QJsonObject{
                {"type", "invite"},
                {"token_hash", query.queryItemValue("token_hash", QUrl::FullyDecoded)}}));
    ASSERT_EQ(verified.status, 200) << verified.body.toStdString();
    const QByteArray session = verified.object().value("access_token").toString().toUtf8();
    const HttpResult set = api("PUT", "/auth/v1/user",
                               toJson(QJsonObject{{"password", "Invited-Pass-1234"}}), session);
    ASSERT_EQ(set.status, 200) << set.body.toStdString();

    const SqlResult member =
        adminSql("select association_id, first_name, last_name, phone, role_slug, is_active::text "
                 "from public.users where email = $1",
                 {email.toUtf8()});
    ASSERT_EQ(member.rows.size(), 1);
    EXPECT_EQ(member.rows[0],
              (QStringList{a.associationId, "Ana", "Lima", "+1 555 0100", "member", "true"}));
    EXPECT_FALSE(signIn(email, "Invited-Pass-1234").accessToken.isEmpty());
    EXPECT_TRUE(
        rpc("check_approved_request", {{"p_email", email}, {"p_association_id", a.associationId}}));
}

// Site notices ----------------------------------------------------------------------------------

TEST(MembershipNotices, TheSiteMailsOnlyAnAddressWithAPendingRequestThere) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString email = uniqueEmail("applicant");
    pendingRequest(a.associationId, email);
    auto post = [](const QJsonObject &body) {
        return http("POST", "/site/api/send-email.php", toJson(body),
                    {{"Content-Type", "application/json"}});
    };
    auto query = [&](const QString &to, const QString &associationId) {
        return QJsonObject{{"to", to},
                           {"type", "query"},
                           {"data", QJsonObject{{"first_name", "Ana"},
                                                {"last_name", "Lima"},
                                                {"association_name", a.name},
                                                {"association_id", associationId},
                                                {"email", to},
                                                {"query_message", "Which street?"}}}};
    };
    auto rejection = [&](const QString &to, const QString &name) {
        return QJsonObject{{"to", to},
                           {"type", "rejection"},
                           {"data", QJsonObject{{"first_name", "Ana"},
                                                {"last_name", "Lima"},
                                                {"association_name", name},
                                                {"email", to},
                                                {"reason", QJsonValue::Null}}}};
    };

    const HttpResult sent = post(query(email, a.associationId));
    EXPECT_EQ(sent.status, 200) << sent.body.toStdString();
    EXPECT_EQ(sent.object(), (QJsonObject{{"success", true}}));
    EXPECT_TRUE(sent.header("access-control-allow-origin").isEmpty());
    EXPECT_EQ(mailsTo(email, a.name), 1);
    EXPECT_EQ(post(rejection(email, a.name)).status, 200);
    EXPECT_EQ(mailsTo(email, a.name), 2);

    const QString stranger = uniqueEmail("stranger");
    const QJsonObject refused[] = {
        query(stranger, a.associationId), query(email, b.associationId),
        rejection(stranger, a.name),      rejection(email, b.name),
        query(email, "not-an-id"),        QJsonObject{{"to", email}, {"type", "welcome"}},
    };
    for (const QJsonObject &body : refused) {
        SCOPED_TRACE(QJsonDocument(body).toJson().toStdString());
        const HttpResult r = post(body);
        EXPECT_GE(r.status, 400);
        EXPECT_EQ(r.object().value("success"), QJsonValue(false));
    }
    EXPECT_EQ(mailsTo(stranger), 0);
    EXPECT_EQ(mailsTo(email), 2);
}

// Demo data -------------------------------------------------------------------------------------

TEST(MembershipSeed, FillsTheReviewAndDiscoveryRoadsOnce) {
    auto seedFile = [](const QString &name) {
        QFile f(QStringLiteral(":/seed/") + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray scripts[] = {seedFile("demo.sql"), seedFile("demo_onboarding.sql"),
                                  seedFile("demo_membership.sql")};
    ASSERT_TRUE(adminSql("begin").ok);
    adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)");
    const QByteArray state =
        "select concat_ws(',', "
        "(select string_agg(r.status || ':' || r.n, ' ' order by r.status) from (select status, "
        "  count(*) n from public.association_join_requests where association_id = "
        "  'd0000000-0000-4000-8000-000000000001' group by status) r), "
        "(select count(*) from public.association_join_requests where association_id = "
        "  'd0000000-0000-4000-8000-000000000002'), "
        "(select count(*) from public.public_associations where id::text like 'd0000000-%'), "
        "(select count(*) from public.associations where id::text like 'd0000000-%' "
        "  and open_for_registration = false), "
        "(select s.member_limit || '/' || (select count(*) from public.users u where "
        "  u.association_id = s.association_id and u.is_active) from public.subscriptions s "
        "  where s.association_id = 'd0000000-0000-4000-8000-000000000005'))";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        for (const QByteArray &script : scripts) {
            ASSERT_FALSE(script.isEmpty());
            const SqlResult r = adminSql(script);
            ASSERT_TRUE(r.ok) << r.error.toStdString();
        }
        EXPECT_EQ(adminSql(state).value(), "approved:1 pending:4,1,12,1,2/2");
    }
    adminSql("rollback");
}

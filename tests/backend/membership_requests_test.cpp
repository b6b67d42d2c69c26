// Join requests across two associations and the roles: who files, reads and removes a request,
// the address checks, realtime, the invitation function and the site's notice endpoint.
#include "lifecycle_fixture.h"
#include "onboarding_fixture.h"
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

#include <libpq-fe.h>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace kelmar::test;
using namespace kelmar::test::lifecycle;

namespace {

// Filters are appended straight to this path ("?id=eq." and the like), so it must carry no query
// string of its own.
const QString kRequests = QStringLiteral("/rest/v1/association_join_requests");
const QString kInvite = QStringLiteral("send-member-registration-invitation");

// The seven columns a client may send, with phone and message as explicit nulls. Tests for refused
// bodies start from this accepted one and change a single key, so the refusal can be put down to
// that key.
QJsonObject requestBody(const QString &associationId, const QString &email) {
    return QJsonObject{{"association_id", associationId},
                       {"first_name", "Ana"},
                       {"last_name", "Lima"},
                       {"email", email},
                       {"phone", QJsonValue::Null},
                       {"message", QJsonValue::Null},
                       {"status", "pending"}};
}

// Files through the REST endpoint, so the client rules on columns, status and rate apply. An empty
// token stands for an applicant who is not signed in.
HttpResult fileRequest(const QJsonObject &body, const QByteArray &token = {}) {
    return api("POST", kRequests, toJson(body), token);
}

// A pending request made as the superuser; returns its id.
QString pendingRequest(const QString &associationId, const QString &email,
                       const QString &status = QStringLiteral("pending")) {
    // Inserting by SQL allows a status other than "pending", which the endpoint refuses. The names
    // and the phone are fixed here because the invitation test later expects exactly these values
    // in the new member's row.
    const SqlResult r = adminSql(
        "insert into public.association_join_requests (association_id, first_name, last_name, "
        "  email, phone, status) values ($1, 'Ana', 'Lima', $2, '+1 555 0100', $3) returning id",
        {associationId.toUtf8(), email.toUtf8(), status.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// Counted as the superuser, so 0 means the row is gone and not merely hidden from the caller.
int requestCount(const QString &id) {
    return adminSql("select count(*) from public.association_join_requests where id = $1",
                    {id.toUtf8()})
        .value()
        .toInt();
}

// The address is percent-encoded because a raw "+" in a query string can be read as a space: "a+b"
// is sent as "a%2Bb". Without that the filter could match nothing, and a test expecting no rows
// would pass for the wrong reason.
QString byEmail(const QString &email) {
    return kRequests + "?select=id,email&email=eq." + QUrl::toPercentEncoding(email);
}

// Calls a database function that answers a bare boolean. An answer that is no boolean also comes
// back as false from toBool(), so the status check is what tells a real "false" from a failed
// call.
bool rpc(const char *name, const QJsonObject &args, const QByteArray &token = {}) {
    const HttpResult r = api("POST", QStringLiteral("/rest/v1/rpc/") + name, toJson(args), token);
    EXPECT_EQ(r.status, 200) << name << ' ' << r.body.toStdString();
    EXPECT_TRUE(r.json().isObject() == false);
    // The body is just true or false, while QJsonDocument::fromJson takes an array or object at
    // the top level. Wrapped in brackets, "true" becomes "[true]" and its first element is read.
    return QJsonDocument::fromJson("[" + r.body + "]").array().at(0).toBool();
}

} // namespace

// Three associations that differ in one flag: open, closed for registration, and paused. The same
// body goes to each, so a different outcome comes from the flag.
TEST(MembershipRequests, AnyoneFilesAPendingRequestOnlyWhileTheAssociationTakesThem) {
    const TestTenant open = createTenant();
    const TestTenant closed = createTenant();
    adminSql("update public.associations set open_for_registration = false where id = $1",
             {closed.associationId.toUtf8()});
    const TestTenant paused = createTenant();
    adminSql("update public.associations set is_paused = true where id = $1",
             {paused.associationId.toUtf8()});

    // Each filing uses a fresh address, since a second pending request for the same address and
    // association would be refused as a duplicate and hide the rule under test.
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
    // Belonging to the closed association is not enough: a plain member's token is refused where
    // the secretary's was accepted just above.
    EXPECT_NE(
        fileRequest(requestBody(closed.associationId, uniqueEmail("added")), closed.member.token)
            .status,
        201);

    // Only the seven columns, and only "pending".
    QJsonObject approved = requestBody(open.associationId, uniqueEmail("anon"));
    // Overwrites the status the body already has, while the two bodies after it add an eighth key
    // instead. The first covers a forbidden value, the others forbidden columns.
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
    // ASSERT rather than EXPECT: if the first filing fails, the second is no duplicate and the
    // remaining checks mean nothing.
    ASSERT_EQ(fileRequest(requestBody(t.associationId, email)).status, 201);
    // The same address in capitals must hit the same key, so uniqueness ignores case.
    const HttpResult again = fileRequest(requestBody(t.associationId, email.toUpper()));
    EXPECT_EQ(again.status, 409);
    // The text is PostgreSQL's own wording for a unique violation. Checking it as well as the
    // status separates this 409 from the one given when the address already belongs to a member.
    EXPECT_TRUE(again.body.contains("duplicate key")) << again.body.toStdString();
    // Another association is another key.
    const TestTenant other = createTenant();
    EXPECT_EQ(fileRequest(requestBody(other.associationId, email)).status, 201);
}

// One row serves the whole first half. Callers who may not delete go first and must leave it in
// place; the owner's delete comes last and removes it.
TEST(MembershipRequests, ReadAndDeleteByAddressOnlyForTheOwnerAndTheAssociation) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember applicant = createLoneUser();
    const QString id = pendingRequest(a.associationId, applicant.email);

    // Who calls, with which token, and whether the row is visible to them. The right to delete is
    // not a field: the secretary reads but may not delete, and the loop handles that case by name.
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
        // A caller without the right gets an empty array instead of an error, so the size is
        // compared: 1 for the three who may read, 0 for the other five.
        EXPECT_EQ(r.array().size(), c.reads ? 1 : 0) << r.body.toStdString();
        // Deleting by address or id removes nothing for those who may not.
        if (!c.reads || QByteArray(c.who) == "secretary") {
            // The answers are ignored on purpose: a delete whose filter matches no visible row can
            // still report success. The count afterwards decides. The administrator and the owner
            // skip this step because their delete would really remove the row.
            api("DELETE", byEmail(applicant.email), {}, c.token);
            api("DELETE", kRequests + "?id=eq." + id, {}, c.token);
            EXPECT_EQ(requestCount(id), 1);
        }
    }
    // No client update, not even the owner's or the administrator's.
    for (const QByteArray &token : {applicant.token, a.admin.token}) {
        // As with the deletes, the status of the answer proves little, so the stored row is read
        // back and must still say "pending".
        api("PATCH", kRequests + "?id=eq." + id, toJson(QJsonObject{{"status", "approved"}}),
            token);
        EXPECT_EQ(row("association_join_requests", id).value("status").toString(), "pending");
    }
    // The owner cancels their own; the administrator rejects one of the association's.
    EXPECT_LT(api("DELETE", kRequests + "?id=eq." + id, {}, applicant.token).status, 300);
    // A status below 300 would also come from a delete that matched nothing; the count shows that
    // the row really went.
    EXPECT_EQ(requestCount(id), 0);
    const QString second = pendingRequest(a.associationId, uniqueEmail("second"));
    EXPECT_LT(api("DELETE", kRequests + "?id=eq." + second, {}, a.admin.token).status, 300);
    EXPECT_EQ(requestCount(second), 0);
}

// Puts one pending and one approved request into the first association and none into the second,
// then asks each function from both sides.
TEST(MembershipRequests, TheAddressChecksAnswerBooleansToAnyone) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString pendingHere = uniqueEmail("here");
    const QString approvedHere = uniqueEmail("approved");
    pendingRequest(a.associationId, pendingHere);
    pendingRequest(a.associationId, approvedHere, "approved");
    // Blanks around the address and capitals: the lookup has to trim and fold case to find the
    // stored, plain form.
    const QString spaced = "  " + pendingHere.toUpper() + " ";

    // One call and its expected answer. An empty association means that the function takes the
    // address alone.
    struct Case {
        const char *procedure;
        QString email;
        QString association;
        bool expected;
    };
    // The "_other" check asks about associations besides the one given. The pending request sits
    // in the first: asked with the second, the answer is true, and asked with the first it is
    // false, the reverse of check_pending_request for the same two inputs.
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
        // The REST layer picks a database function by its argument names, so an extra
        // p_association_id would keep check_email_exists from being found.
        if (!c.association.isEmpty())
            args.insert("p_association_id", c.association);
        EXPECT_EQ(rpc(c.procedure, args), c.expected);
        // Repeated with a signed-in member of the second association: the answer must depend on
        // the arguments and not on who asks.
        EXPECT_EQ(rpc(c.procedure, args, b.member.token), c.expected);
    }
}

TEST(MembershipRequests, RealtimeReachesTheAssociationsReviewersOnly) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // The subscriptions are identical apart from the token, so any difference in what arrives
    // comes from the caller's rights.
    auto joinFrame = [](const QByteArray &token) {
        return tableChangesJoin("requests_changes", "association_join_requests", token);
    };
    // The four sockets join before the request is filed; one that joined later could miss the
    // insert, and its silence would prove nothing. The joins themselves succeed even for those who
    // may see no rows, so the filter works on the changes and not on the subscription.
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
    // Bounded twice: after 50 changes, or as soon as a wait brings nothing. In either case the
    // record stays empty and the comparison after the loop fails instead of the test hanging.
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
        // Read after the administrator's copy was awaited, so a copy sent wrongly to the others
        // has had time to arrive. The first wait is longer, 300 against 100, and the loop then
        // drains what is queued until a wait comes back empty.
        for (QJsonObject got = s->next(300); !got.isEmpty(); got = s->next(100)) {
            const QJsonObject data = got.value("payload").toObject().value("data").toObject();
            EXPECT_NE(data.value("record").toObject().value("email").toString(), email);
            // Messages that are no table change have no record and pass. One that does carry a
            // record is accepted as a delete, with its key, but not as an insert or update.
            EXPECT_TRUE(data.value("record").toObject().isEmpty() ||
                        data.value("type").toString() == "DELETE");
        }
    }
}

// Accepting -------------------------------------------------------------------------------------

TEST(MembershipInvitation, RefusesAllButTheAssociationsAdministratorWithRoom) {
    // The first association gets a subscription and the second deliberately does not; the second
    // is used further down for the "No subscription found" answer.
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    subscribe(a.associationId);
    const QString id = pendingRequest(a.associationId, uniqueEmail("invitee"));
    // The status separates the two kinds of refusal: 401 when there is no user at all, 403 when
    // the user is known but has no right to this request.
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
        // Compared as a JSON value because toBool() would give false for a missing key too; this
        // way the key has to be present.
        EXPECT_EQ(r.object().value("success"), QJsonValue(false));
        EXPECT_FALSE(r.object().value("error").toString().isEmpty());
    }
    EXPECT_EQ(row("association_join_requests", id).value("status").toString(), "pending");

    // Not pending, not a request, no subscription, and at the limit.
    const QString done = pendingRequest(a.associationId, uniqueEmail("done"), "approved");
    // Four states of the request, four outcomes: already approved is 409, a malformed id is 400,
    // and a well-formed id that belongs to no request is 403. That last status is the same one
    // another association's administrator gets for a real request.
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
    // The request from the top of the test is still pending and the caller is entitled, so the
    // limit is what is left to refuse it.
    const HttpResult full = callFunction(kInvite, {{"requestId", id}}, a.admin.token);
    EXPECT_EQ(full.status, 409);
    EXPECT_EQ(row("association_join_requests", id).value("status").toString(), "pending");

    // An address that already has a login.
    adminSql("update public.subscriptions set member_limit = 50 where association_id = $1",
             {a.associationId.toUtf8()});
    // Uses the address of an existing login. The limit was raised to 50 first, since a full
    // association would be refused for lack of room and this check might not be reached.
    const QString known = pendingRequest(a.associationId, createLoneUser().email);
    const HttpResult registered = callFunction(kInvite, {{"requestId", known}}, a.admin.token);
    EXPECT_EQ(registered.object().value("error").toString(),
              "This email is already registered as a member of an association.");
    EXPECT_EQ(row("association_join_requests", known).value("status").toString(), "pending");
}

// Follows one request from acceptance through the mailed link to the chosen password, and checks
// the stored rows after each stage.
TEST(MembershipInvitation, TheInvitedPasswordMakesAMemberOfTheAssociation) {
    const TestTenant a = createTenant();
    subscribe(a.associationId);
    // Leaves exactly one seat beside the four active users. The accepted invitation holds it and
    // the new member must then take that same seat: counting both would give 4 + 1 + 1 = 6, over
    // the limit of 5, and the password step would be refused.
    adminSql("update public.subscriptions set member_limit = 5 where association_id = $1",
             {a.associationId.toUtf8()});
    const QString email = uniqueEmail("invitee");
    const QString id = pendingRequest(a.associationId, email);

    const HttpResult r = callFunction(kInvite, {{"requestId", id}}, a.admin.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    // The whole object is compared, so the answer may hold nothing besides the success flag, such
    // as the invitation's link or token.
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

    // The link is read from the mail that was sent, as the invited person would get it.
    const QUrl link(latestMailLink(email));
    ASSERT_TRUE(link.path().endsWith("/site/")) << link.toString().toStdString();
    const QUrlQuery query(link);
    ASSERT_EQ(query.queryItemValue("type"), "invite");
    // Trades the mailed token for a session. It is fully decoded first, because QUrlQuery's
    // default form can leave some characters percent-encoded and the token would then not match.
    const HttpResult verified =
        api("POST", "/auth/v1/verify",
            toJson(QJsonObject{
                {"type", "invite"},
                {"token_hash", query.queryItemValue("token_hash", QUrl::FullyDecoded)}}));
    ASSERT_EQ(verified.status, 200) << verified.body.toStdString();
    const QByteArray session = verified.object().value("access_token").toString().toUtf8();
    // Setting the password is what completes the invitation: the users row, absent a moment ago,
    // is looked up right after this call.
    const HttpResult set = api("PUT", "/auth/v1/user",
                               toJson(QJsonObject{{"password", "Invited-Pass-1234"}}), session);
    ASSERT_EQ(set.status, 200) << set.body.toStdString();

    const SqlResult member =
        adminSql("select association_id, first_name, last_name, phone, role_slug, is_active::text "
                 "from public.users where email = $1",
                 {email.toUtf8()});
    ASSERT_EQ(member.rows.size(), 1);
    // Names and phone come from the request's row, as nothing in the verify or password call
    // supplied them. is_active is cast to text in the query and so reads "true"; an uncast boolean
    // would come back as "t".
    EXPECT_EQ(member.rows[0],
              (QStringList{a.associationId, "Ana", "Lima", "+1 555 0100", "member", "true"}));
    EXPECT_FALSE(signIn(email, "Invited-Pass-1234").accessToken.isEmpty());
    // The request is kept as approved once the person has become a member, so the check still
    // answers true.
    EXPECT_TRUE(
        rpc("check_approved_request", {{"p_email", email}, {"p_association_id", a.associationId}}));
}

// Site notices ----------------------------------------------------------------------------------

TEST(MembershipNotices, TheSiteMailsOnlyForAnOfficerOfTheRequestsAssociation) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString email = uniqueEmail("applicant");
    pendingRequest(a.associationId, email);
    // Sends plain HTTP with its own headers, so without a token there is no Authorization header
    // at all, not an empty one.
    auto post = [](const QJsonObject &body, const QByteArray &token) {
        Headers headers{{"Content-Type", "application/json"}};
        if (!token.isEmpty())
            headers.append({"Authorization", "Bearer " + token});
        return http("POST", "/site/api/send-email.php", toJson(body), headers);
    };
    // The body's names and association are the sender's claim only: the mail takes them from
    // the request's rows.
    auto query = [&](const QString &to) {
        // Carries a false name and another association's name and id. The mail checks further down
        // look for the real values, so using any of these fields would show.
        return QJsonObject{{"to", to},
                           {"type", "query"},
                           {"data", QJsonObject{{"first_name", "Forged"},
                                                {"last_name", "Name"},
                                                {"association_name", b.name},
                                                {"association_id", b.associationId},
                                                {"email", to},
                                                {"query_message", "Which street?"}}}};
    };
    // Has no association_id and names an association that does not exist here, so the right one
    // has to be found through the recipient's request.
    auto rejection = [&](const QString &to) {
        return QJsonObject{{"to", to},
                           {"type", "rejection"},
                           {"data", QJsonObject{{"first_name", "Ana"},
                                                {"last_name", "Lima"},
                                                {"association_name", "Somewhere else"},
                                                {"email", to},
                                                {"reason", QJsonValue::Null}}}};
    };
    // An inactive secretary whose token is still presented: the role alone must not be enough.
    const TestMember former = addMember(a.associationId, "secretary", false);
    // The expected status applies to both kinds of notice, since each sender posts a query and a
    // rejection.
    struct Sender {
        const char *who;
        QByteArray token;
        int status;
    };
    const Sender senders[] = {
        {"no token", {}, 401},
        {"the publishable key as bearer", backend().anonKey, 401},
        {"a member", a.member.token, 403},
        {"the treasurer", a.treasurer.token, 403},
        {"a deactivated secretary", former.token, 403},
        {"another association's administrator", b.admin.token, 403},
        {"the secretary", a.secretary.token, 200},
        {"the administrator", a.admin.token, 200},
    };
    // Counts the accepted posts: two senders with 200 times two bodies should give 4, and the
    // outbox must hold that same number.
    int sent = 0;
    for (const Sender &s : senders) {
        SCOPED_TRACE(s.who);
        for (const QJsonObject &body : {query(email), rejection(email)}) {
            const HttpResult r = post(body, s.token);
            EXPECT_EQ(r.status, s.status) << r.body.toStdString();
            EXPECT_EQ(r.object().value("success"), QJsonValue(s.status == 200));
            // Without this header a browser does not let a page from another origin read the
            // answer.
            EXPECT_TRUE(r.header("access-control-allow-origin").isEmpty());
            sent += s.status == 200;
        }
    }
    EXPECT_EQ(mailsTo(email), sent);
    // The same count again, restricted to mails that carry the request's association. Equality
    // means that none went out under the forged name or under "Somewhere else".
    EXPECT_EQ(mailsTo(email, a.name), sent) << "named after the request's association";
    // bool_and is true only if every mail to the address passes, and it gives null over no rows,
    // so an empty outbox cannot pass as "t".
    const SqlResult body =
        adminSql("select bool_and(body like 'Hello Ana,%' and body not like '%Forged%') from "
                 "kelmar_meta.mail_outbox where lower(to_email) = lower($1)",
                 {email.toUtf8()});
    EXPECT_EQ(body.value(), "t");

    // Addresses without a pending request there, and unknown types.
    const QString stranger = uniqueEmail("stranger");
    // The first two bodies are well formed but their address has no request; the third has a good
    // address and an unknown type.
    for (const QJsonObject &bad :
         {query(stranger), rejection(stranger), QJsonObject{{"to", email}, {"type", "welcome"}}}) {
        const HttpResult r = post(bad, a.admin.token);
        EXPECT_GE(r.status, 400);
        EXPECT_EQ(r.object().value("success"), QJsonValue(false));
    }
    EXPECT_EQ(mailsTo(stranger), 0);

    // Past the sender's limit: refused, nothing mailed.
    const TestTenant c = createTenant();
    const QString applicant = uniqueEmail("limited");
    pendingRequest(c.associationId, applicant);
    int accepted = 0, limited = 0;
    // Stops at the first 429, with 30 tries as the upper bound. Any other failure raises neither
    // counter, so it shows up as too few accepted or as no refusal.
    for (int i = 0; i < 30 && limited == 0; ++i) {
        const int status = post(rejection(applicant), c.secretary.token).status;
        accepted += status == 200;
        limited += status == 429;
    }
    EXPECT_EQ(limited, 1);
    EXPECT_GE(accepted, 20);
    // Each accepted post made one mail and the refused one made none.
    EXPECT_EQ(mailsTo(applicant), accepted);
}

// Demo data -------------------------------------------------------------------------------------

TEST(MembershipSeed, FillsTheReviewAndDiscoveryRoadsOnce) {
    // The scripts are read from the program's built-in resources. A missing one gives an empty
    // array, which the loop below catches before it is run.
    auto seedFile = [](const QString &name) {
        QFile f(QStringLiteral(":/seed/") + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray scripts[] = {seedFile("demo.sql"), seedFile("demo_onboarding.sql"),
                                  seedFile("demo_membership.sql")};
    // Everything up to the rollback is one transaction, so the demo rows do not stay behind for
    // other tests. This needs adminSql to use the same connection for each of these calls.
    ASSERT_TRUE(adminSql("begin").ok);
    // The third argument keeps the setting local to the transaction, so it is there for both runs
    // and ends with the rollback.
    adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)");
    // Folds five facts into one line to compare: requests by status in the first association,
    // requests in the second, publicly listed associations, those closed for registration, and the
    // fifth one's limit against its active members. "2/2" thus stands for an association that is
    // full.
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
    // The second run must leave the same figures as the first. If a script inserted its rows
    // again, "pending:4" would turn into "pending:8" or the script would fail on a key.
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

// The member limit ------------------------------------------------------------------------------

namespace {

// The invitation's link opened, as the invited person does; returns the session's token.
QByteArray openInvitation(const QString &email) {
    // Takes the latest mail to the address, so it has to be called after the invitation was sent
    // and before any other mail with a link goes there.
    const QUrlQuery query{QUrl(latestMailLink(email))};
    const HttpResult verified =
        api("POST", "/auth/v1/verify",
            toJson(QJsonObject{
                {"type", "invite"},
                {"token_hash", query.queryItemValue("token_hash", QUrl::FullyDecoded)}}));
    EXPECT_EQ(verified.status, 200) << verified.body.toStdString();
    return verified.object().value("access_token").toString().toUtf8();
}

// The first password, which completes the invitation; returns the answer's status.
int choosePassword(const QByteArray &session) {
    // Returns the status without checking it, because the same step has to fail in one place and
    // succeed in another.
    return api("PUT", "/auth/v1/user", toJson(QJsonObject{{"password", "Invited-Pass-1234"}}),
               session)
        .status;
}

// Counts active rows only. A seat held by an accepted but uncompleted invitation is not included,
// so callers add it themselves.
int activeMembers(const QString &associationId) {
    return adminSql("select count(*) from public.users where association_id = $1 and is_active",
                    {associationId.toUtf8()})
        .value()
        .toInt();
}

// Changes an existing subscription; without a prior subscribe() the update matches no row and no
// limit is set.
void setLimit(const QString &associationId, int limit) {
    adminSql("update public.subscriptions set member_limit = $2::int where association_id = $1",
             {associationId.toUtf8(), QByteArray::number(limit)});
}

} // namespace

TEST(MembershipLimit, TenAcceptsAtOnceForTheLastSeatTakeOne) {
    const TestTenant a = createTenant();
    subscribe(a.associationId);
    // One free seat whatever number of users the tenant starts with: with four active, the limit
    // becomes 5.
    setLimit(a.associationId, activeMembers(a.associationId) + 1);
    QStringList requests;
    for (int i = 0; i < 10; ++i)
        requests << pendingRequest(a.associationId, uniqueEmail("seat"));
    // Atomic because ten threads raise them at once; plain integers could lose counts.
    std::atomic<int> accepted{0}, atLimit{0};
    std::vector<std::thread> accepts;
    const QByteArray conninfo = adminConninfo();
    for (const QString &id : requests)
        accepts.emplace_back([&, id = id.toUtf8(), admin = a.admin.id.toUtf8()] {
            // A libpq connection must not be used by two threads at the same time, so each thread
            // opens its own. The two ids are copied into the lambda to keep the pointers in params
            // valid; what is captured by reference outlives the threads because they are joined
            // below.
            PGconn *conn = PQconnectdb(conninfo.constData());
            const char *params[] = {admin.constData(), id.constData()};
            // Calls the database function directly, so the accepts compete inside the database.
            // Types are left to the server, and lengths may be null because the parameters are
            // zero-terminated text.
            PGresult *r = PQexecParams(conn, "select kelmar.approve_join_request($1, $2)", 2,
                                       nullptr, params, nullptr, nullptr, 0);
            // Refusals are counted only if they name the limit. A failed connection or a deadlock
            // raises neither counter, and the expected 1 and 9 then do not add up.
            if (PQresultStatus(r) == PGRES_TUPLES_OK)
                ++accepted;
            else if (QByteArray(PQresultErrorMessage(r)).contains("member limit"))
                ++atLimit;
            PQclear(r);
            PQfinish(conn);
        });
    for (std::thread &t : accepts)
        t.join();
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(atLimit, 9);
    // Looks at the stored rows too: the nine refused calls must not have left their requests
    // approved.
    EXPECT_EQ(adminSql("select count(*) from public.association_join_requests where "
                       "association_id = $1 and status = 'approved'",
                       {a.associationId.toUtf8()})
                  .value(),
              "1");
    // The seat the accepted invitation holds counts through the function too.
    const QString later = pendingRequest(a.associationId, uniqueEmail("later"));
    // There are still only four active users under a limit of 5, so this 409 comes from the seat
    // the pending invitation holds.
    const HttpResult full = callFunction(kInvite, {{"requestId", later}}, a.admin.token);
    EXPECT_EQ(full.status, 409);
    EXPECT_EQ(full.object().value("error").toString(),
              "The association has reached its plan's member limit.");
}

// The numbers, taking four active users at the start: the limit is 5, the invitation holds the
// fifth seat, and a deactivated member wants to return.
TEST(MembershipLimit, CompletingAnInvitationOrReactivatingPastTheLimitIsRefused) {
    const TestTenant a = createTenant();
    subscribe(a.associationId);
    const TestMember former = addMember(a.associationId, "member", false);
    // Set after the former member was added; that member is inactive and so does not raise the
    // count.
    setLimit(a.associationId, activeMembers(a.associationId) + 1);
    const QString email = uniqueEmail("invitee");
    const QString id = pendingRequest(a.associationId, email);
    ASSERT_EQ(callFunction(kInvite, {{"requestId", id}}, a.admin.token).status, 200);

    // The invitation holds the last seat: the reactivation is refused with the limit's text,
    // which counts that seat.
    const QString path = "/rest/v1/users?id=eq." + former.id;
    const QByteArray activate = toJson(QJsonObject{{"is_active", true}, {"status", "active"}});
    const HttpResult refused = api("PATCH", path, activate, a.admin.token);
    EXPECT_EQ(refused.status, 409) << refused.body.toStdString();
    const int active = activeMembers(a.associationId);
    // Both figures are active + 1, for different reasons: the first is the active users plus the
    // held seat, the second is the limit as set above. With four active the text says 5 and 5.
    EXPECT_TRUE(refused.body.contains(
        QStringLiteral("This association already has %1 active members, which matches the "
                       "current subscription limit of %2. Reduce active members first or "
                       "upgrade the association plan before reactivating this member.")
            .arg(active + 1)
            .arg(active + 1)
            .toUtf8()))
        << refused.body.toStdString();
    EXPECT_EQ(activeMembers(a.associationId), active);

    // A member added meanwhile by the server takes the seat: completing the invitation past it
    // is refused and makes no member.
    addMember(a.associationId);
    // Opening the link still works; it is the password step that is refused, and no users row may
    // be left from it.
    const QByteArray session = openInvitation(email);
    EXPECT_GE(choosePassword(session), 400);
    EXPECT_EQ(
        adminSql("select count(*) from public.users where email = $1", {email.toUtf8()}).value(),
        "0");

    // With room again, both go through.
    setLimit(a.associationId, activeMembers(a.associationId) + 2);
    EXPECT_EQ(api("PATCH", path, activate, a.admin.token).status, 204);
    // Uses the same session as the refused attempt, so that refusal must not have used up the
    // invitation.
    EXPECT_EQ(choosePassword(session), 200);
    // Three more than at the first count: the member added by the server, the reactivated one and
    // the invited one, 4 + 3 = 7.
    EXPECT_EQ(activeMembers(a.associationId), active + 3);
}

TEST(MembershipRequests, FilingIsLimitedPerClientAndAssociationAndNeverForAMember) {
    // The requests here come from loopback addresses of their own, so the per-client count is not
    // mixed with that of other tests.
    const TestTenant a = createTenant();
    // An address that already belongs to a member of the association.
    const HttpResult known =
        postFrom(uniqueLoopback(), kRequests, requestBody(a.associationId, a.member.email));
    EXPECT_EQ(known.status, 409) << known.body.toStdString();
    EXPECT_TRUE(known.body.contains("already belongs to a member")) << known.body.toStdString();

    // One client: a burst of 20, then one every 6 s.
    const QString client = uniqueLoopback();
    int filed = 0, refused = 0;
    for (int i = 0; i < 30 && refused == 0; ++i) {
        const int status =
            postFrom(client, kRequests, requestBody(a.associationId, uniqueEmail("spam"))).status;
        filed += status == 201;
        refused += status == 429;
    }
    EXPECT_EQ(refused, 1);
    // At least the burst of 20. The upper bound leaves room for two refills, about 12 s at one per
    // 6 s, in case the loop runs slowly.
    EXPECT_GE(filed, 20);
    EXPECT_LE(filed, 22);

    // One association from many clients: a burst of 50, then one every 2 s.
    const TestTenant b = createTenant();
    filed = 0;
    refused = 0;
    // A new client address for each request keeps the limit of 20 per client out of play. The
    // association is new as well, because the filings above already count against the first one's
    // 50.
    for (int i = 0; i < 70 && refused == 0; ++i) {
        const int status =
            postFrom(uniqueLoopback(), kRequests, requestBody(b.associationId, uniqueEmail("many")))
                .status;
        filed += status == 201;
        refused += status == 429;
    }
    EXPECT_EQ(refused, 1);
    // The same reasoning with other numbers: the burst of 50 plus up to ten refills, about 20 s at
    // one per 2 s.
    EXPECT_GE(filed, 50);
    EXPECT_LE(filed, 60);
    // The association's officers still file (the import's and the add-member page's road).
    EXPECT_EQ(
        fileRequest(requestBody(b.associationId, uniqueEmail("officer")), b.admin.token).status,
        201);
}

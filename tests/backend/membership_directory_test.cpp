// The member directory's backend across two associations and the roles: announcements of
// activity-log entries (who may write which author, who reads, realtime), the deletion of a
// member's account by an administrator, and the membership changes allowed while the
// association is inactive.
#include "lifecycle_fixture.h"
#include "onboarding_fixture.h"
#include "realtime_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"
#include "support/test_users.h"

#include <QJsonArray>
#include <QUrl>

#include <gtest/gtest.h>

using namespace kelmar::test;
using namespace kelmar::test::lifecycle;

namespace {

const QString kAnnouncements = QStringLiteral("/rest/v1/announcements");

// An activity-log entry of the association written as the superuser; returns its id.
QString entry(const QString &associationId, const QString &userId) {
    // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning void.
    // After a failed insert the message is recorded and the test still goes on with whatever
    // value() gives.
    const SqlResult r = adminSql(
        "insert into public.activity_logs (association_id, user_id, user_name, action, "
        "  entity_type, description, icon_type) values ($1, $2, 'Actor', 'join', 'member', "
        "  'Joined', 'member_join') returning id",
        {associationId.toUtf8(), userId.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

// The fixed texts match what entry() writes, so the tests vary just three things: association,
// author and referenced entry. A null QString() as entityId goes out as an empty JSON string, not
// as JSON null, and stands for an announcement without an entry.
QJsonObject announcement(const QString &associationId, const QString &userId,
                         const QString &entityId) {
    return QJsonObject{{"association_id", associationId},
                       {"user_id", userId},
                       {"user_name", "Actor"},
                       {"action", "join"},
                       {"entity_type", "member"},
                       {"entity_id", entityId},
                       {"description", "Joined"},
                       {"metadata", QJsonObject{}},
                       {"icon_type", "member_join"},
                       {"severity", "info"},
                       {"created_at", "2026-05-01T10:00:00.000"}};
}

// Gives back the bare status: 201 means the row was inserted. The refusal tests compare with "not
// 201", so they hold whichever error code the backend picks.
int announce(const QJsonObject &body, const QByteArray &token) {
    return api("POST", kAnnouncements, toJson(body), token).status;
}

// The statement must select a single count and take one parameter, $1. It runs through adminSql,
// so it sees the rows as stored rather than what some member may read.
int rowsOf(const QByteArray &sql, const QString &arg) {
    return adminSql(sql, {arg.toUtf8()}).value().toInt();
}

} // namespace

// Announcements -----------------------------------------------------------------------------------

TEST(MembershipAnnouncements, OfficersAnnounceInTheirOwnOrTheEntrysActorsName) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // Each entry has its own association's member as actor. That gives one entry the callers in A
    // may copy and one that lies outside their association.
    const QString ofMember = entry(a.associationId, a.member.id);
    const QString elsewhere = entry(b.associationId, b.member.id);

    // The entry's actor, copied by an administrator or a secretary, twice if need be.
    EXPECT_EQ(announce(announcement(a.associationId, a.member.id, ofMember), a.admin.token), 201);
    // This repeats the same entry_id and author as the line above, so a unique rule on the entry
    // would break it: two officers may each announce one entry.
    EXPECT_EQ(announce(announcement(a.associationId, a.member.id, ofMember), a.secretary.token),
              201);
    // One's own name, with or without an entry.
    EXPECT_EQ(announce(announcement(a.associationId, a.admin.id, QString()), a.admin.token), 201);

    struct Case {
        const char *what;
        QJsonObject body;
        QByteArray token;
    };
    // Each case fails for its own reason. The treasurer named first is neither the caller nor the
    // actor of ofMember. The second body claims A but leans on B's entry; the third is consistent
    // within B, but its caller belongs to A. The member and the treasurer name themselves, so it
    // is their role that stops them.
    const Case refused[] = {
        {"an invented author", announcement(a.associationId, a.treasurer.id, ofMember),
         a.admin.token},
        {"an author taken from another association's entry",
         announcement(a.associationId, b.member.id, elsewhere), a.admin.token},
        {"another association's announcement",
         announcement(b.associationId, b.member.id, elsewhere), a.admin.token},
        {"a member", announcement(a.associationId, a.member.id, ofMember), a.member.token},
        {"a treasurer", announcement(a.associationId, a.treasurer.id, QString()),
         a.treasurer.token},
        {"anonymous", announcement(a.associationId, a.member.id, ofMember), QByteArray()},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(announce(c.body, c.token), 201);
    }
    // Three rows: the administrator's copy, the secretary's copy and the administrator's own
    // announcement. A refused call that had stored its row anyway would raise this count, or the
    // zero for B below, which also shows that writing an activity-log entry does not announce
    // anything by itself.
    EXPECT_EQ(rowsOf("select count(*) from public.announcements where association_id = $1",
                     a.associationId),
              3);
    EXPECT_EQ(rowsOf("select count(*) from public.announcements where association_id = $1",
                     b.associationId),
              0);
}

TEST(MembershipAnnouncements, MembersReadTheirAssociationsAndNobodyChangesThem) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // Fatal on failure, since the reads and the change attempts below all rely on exactly this one
    // row.
    ASSERT_EQ(announce(announcement(a.associationId, a.admin.id, QString()), a.admin.token), 201);
    const QString read =
        kAnnouncements + "?select=id,entity_id&association_id=eq." + a.associationId;
    EXPECT_EQ(api("GET", read, {}, a.member.token).array().size(), 1);
    // The filter still asks for A's id, so the row matches the query. An empty list therefore
    // comes from the access rules and not from the filter.
    EXPECT_EQ(api("GET", read, {}, b.admin.token).array().size(), 0);
    EXPECT_EQ(api("GET", read).array().size(), 0);

    const QString one = kAnnouncements + "?association_id=eq." + a.associationId;
    // The statuses of both calls are ignored on purpose: PostgREST can report success for a change
    // that touched no visible row. The count below decides instead. A PATCH that worked would
    // leave the description as "changed" and a DELETE would leave no row, so either one turns the
    // expected 1 into 0.
    api("PATCH", one, toJson(QJsonObject{{"description", "changed"}}), a.admin.token);
    api("DELETE", one, {}, a.admin.token);
    EXPECT_EQ(rowsOf("select count(*) from public.announcements where association_id = $1 and "
                     "description = 'Joined'",
                     a.associationId),
              1);

    // Paused: no new announcements.
    adminSql("update public.associations set is_paused = true where id = $1",
             {a.associationId.toUtf8()});
    // Same body and same caller as the first announcement, which got 201, so the pause is what
    // makes the difference.
    EXPECT_NE(announce(announcement(a.associationId, a.admin.id, QString()), a.admin.token), 201);
}

TEST(MembershipAnnouncements, ReachOnlyTheAssociationsSubscribers) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // Both sockets join the same topic and table without naming an association. The token is the
    // one difference, so the server has to separate the tenants.
    auto joinFrame = [](const QByteArray &token) {
        return tableChangesJoin("public:announcements", "announcements", token);
    };
    TestSocket member, outsider;
    QString error;
    // Both joins must be settled before the insert, because a subscriber that comes later would
    // miss the change. A negative result means the join failed, with the reason in error.
    ASSERT_GE(joinAndSettle(member, joinFrame(a.member.token), &error), 0) << error.toStdString();
    ASSERT_GE(joinAndSettle(outsider, joinFrame(b.admin.token), &error), 0) << error.toStdString();
    // A unique description tells this row apart from changes that other tests or earlier inserts
    // may send over the same table.
    const QString marker = unique("announced");
    QJsonObject body = announcement(a.associationId, a.admin.id, QString());
    body["description"] = marker;
    ASSERT_EQ(announce(body, a.admin.token), 201);

    QJsonObject record;
    // Skips up to 50 unrelated changes until the marker turns up. An empty object means nothing
    // more arrived, so the loop ends early and the comparison after it fails with the last
    // description seen.
    for (int i = 0; i < 50 && record.value("description").toString() != marker; ++i) {
        const QJsonObject change = member.waitFor("postgres_changes");
        if (change.isEmpty())
            break;
        record =
            change.value("payload").toObject().value("data").toObject().value("record").toObject();
    }
    EXPECT_EQ(record.value("description").toString(), marker);
    // Runs after the member has its copy, so the change has already gone out. Frames are drained
    // until one wait yields nothing. Those without a record give an empty description, which
    // differs from the marker and passes.
    for (QJsonObject got = outsider.next(300); !got.isEmpty(); got = outsider.next(100)) {
        const QJsonObject data = got.value("payload").toObject().value("data").toObject();
        EXPECT_NE(data.value("record").toObject().value("description").toString(), marker);
    }
}

// Deleting a member's account ------------------------------------------------------------------

TEST(MembershipAccountDeletion, OnlyAnActiveAdministratorOfTheMembersAssociation) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember target = addMember(a.associationId);
    // Has the right role in the right association and lacks just the active flag. It also matters
    // at the end of the test: the administrator's own deletion still gets 409 although this second
    // administrator exists, so an inactive one does not count as a remaining administrator.
    const TestMember inactiveAdmin = addMember(a.associationId, "assoc_admin", false);
    const QJsonObject body{{"userId", target.id}};
    struct Case {
        const char *who;
        QByteArray token;
        int status;
    };
    // 401 stands for a missing login, 403 for a valid login without the right to delete this
    // target.
    const Case refused[] = {
        {"anonymous", QByteArray(), 401},
        {"a member", a.member.token, 403},
        {"a secretary", a.secretary.token, 403},
        {"an inactive administrator", inactiveAdmin.token, 403},
        {"another association's administrator", b.admin.token, 403},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.who);
        const HttpResult r = callFunction("delete-user-account", body, c.token);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        EXPECT_FALSE(r.object().value("error").toString().isEmpty());
    }
    // The refused calls must also have left the login in place; a status alone would not show a
    // deletion that ran before the check.
    EXPECT_EQ(rowsOf("select count(*) from auth.users where id = $1", target.id), 1);

    // Outside input is checked where it enters.
    for (const QJsonValue &bad : {QJsonValue("not-a-uuid"), QJsonValue(7), QJsonValue()}) {
        // The caller may delete members here, so 400 comes from the value itself: a string that is
        // no UUID, a number, and a null that is sent with its key present.
        EXPECT_EQ(
            callFunction("delete-user-account", QJsonObject{{"userId", bad}}, a.admin.token).status,
            400);
    }
    // Its own account takes the own path, which keeps the association's last administrator.
    EXPECT_EQ(
        callFunction("delete-user-account", QJsonObject{{"userId", a.admin.id}}, a.admin.token)
            .status,
        409);
}

// The repeated call at the end gets 403, the same answer an administrator of another association
// receives, so the status does not tell whether an account with that id exists elsewhere.
TEST(MembershipAccountDeletion, RemovesTheLoginTheRowTheRequestsHereAndTheMailLog) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember target = addMember(a.associationId);
    const QByteArray email = target.email.toUtf8();
    // The requests store the address in upper case while the account keeps its own spelling, so
    // the cleanup has to compare without regard to case.
    for (const QString &association : {a.associationId, b.associationId})
        ASSERT_TRUE(adminSql("insert into public.association_join_requests (association_id, "
                             "  first_name, last_name, email) values ($1, 'A', 'B', upper($2))",
                             {association.toUtf8(), email})
                        .ok);
    ASSERT_TRUE(
        adminSql("insert into public.email_logs (to_email, subject) values ($1, 'Hello')", {email})
            .ok);

    const HttpResult r =
        callFunction("delete-user-account", QJsonObject{{"userId", target.id}}, a.admin.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_TRUE(r.object().value("ok").toBool());
    EXPECT_EQ(rowsOf("select count(*) from auth.users where id = $1", target.id), 0);
    EXPECT_EQ(rowsOf("select count(*) from public.users where id = $1", target.id), 0);
    EXPECT_EQ(rowsOf("select count(*) from public.email_logs where lower(to_email) = lower($1)",
                     target.email),
              0);
    // The request at the administrator's association goes; the one elsewhere stays.
    EXPECT_EQ(rowsOf("select count(*) from public.association_join_requests where "
                     "lower(email) = lower($1) and association_id = '" +
                         a.associationId.toUtf8() + "'",
                     target.email),
              0);
    // The association id is spliced into the text because rowsOf() binds a single parameter, which
    // the address already takes.
    EXPECT_EQ(rowsOf("select count(*) from public.association_join_requests where "
                     "lower(email) = lower($1) and association_id = '" +
                         b.associationId.toUtf8() + "'",
                     target.email),
              1);
    // A second call finds nobody.
    EXPECT_EQ(callFunction("delete-user-account", QJsonObject{{"userId", target.id}}, a.admin.token)
                  .status,
              403);
}

// Inactive associations --------------------------------------------------------------------------

TEST(MembershipInactiveAssociation, AdministratorsChangeOnlyTheMembershipState) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    makeInactive(a.associationId);
    const QString target = QStringLiteral("/rest/v1/users?id=eq.") + a.member.id;
    const QJsonObject deactivate{
        {"is_active", false}, {"status", "inactive"}, {"updated_at", "2026-05-01T10:00:00"}};
    // With return=representation PostgREST sends back the rows it changed, so the array size is
    // the number of rows updated. A row the caller may not update gives 0.
    auto patch = [&](const QJsonObject &body, const QByteArray &token) {
        return api("PATCH", target, toJson(body), token, {{"Prefer", "return=representation"}})
            .array()
            .size();
    };
    // Three refusals, each with one thing wrong: an administrator of another association, a
    // secretary of this one, and the right administrator changing a name instead of the membership
    // state.
    EXPECT_EQ(patch(deactivate, b.admin.token), 0);
    EXPECT_EQ(patch(deactivate, a.secretary.token), 0);
    EXPECT_EQ(patch(QJsonObject{{"first_name", "Renamed"}}, a.admin.token), 0);
    EXPECT_EQ(rowsOf("select count(*) from public.users where id = $1 and is_active", a.member.id),
              1);
    EXPECT_EQ(patch(deactivate, a.admin.token), 1);
    EXPECT_EQ(rowsOf("select count(*) from public.users where id = $1 and not is_active and "
                     "status = 'inactive'",
                     a.member.id),
              1);

    // A paused association stays closed to these writes too.
    adminSql("update public.associations set is_paused = true where id = $1",
             {a.associationId.toUtf8()});
    // The same administrator changed the same two columns a moment ago, so the 0 is due to the
    // pause, which outweighs the exception for inactive associations.
    EXPECT_EQ(patch(QJsonObject{{"is_active", true}, {"status", "active"}}, a.admin.token), 0);
}

// Import address checks --------------------------------------------------------------------------

TEST(MembershipImportChecks, OfficersLearnRegisteredAndPendingAddressesInOneCall) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const QString pendingElsewhere = uniqueEmail("pending");
    const QString invitedHere = uniqueEmail("invited");
    adminSql("insert into public.association_join_requests (association_id, first_name, "
             "last_name, email) values ($1, 'P', 'E', $2)",
             {b.associationId.toUtf8(), pendingElsewhere.toUtf8()});
    // Approved, unlike the request above, which keeps the column's default status. No account is
    // created for this address, yet the answer expected below is registered and not pending.
    adminSql("insert into public.association_join_requests (association_id, first_name, "
             "last_name, email, status) values ($1, 'I', 'H', $2, 'approved')",
             {a.associationId.toUtf8(), invitedHere.toUtf8()});
    const QString fresh = uniqueEmail("fresh");
    const QJsonObject args{
        {"p_emails", QJsonArray{b.member.email.toUpper(), pendingElsewhere, invitedHere, fresh}},
        {"p_association_id", a.associationId}};
    const QString target = QStringLiteral("/rest/v1/rpc/check_import_emails");
    // The administrator of B has a sufficient role but asks about A, so the role must be held in
    // the association named in the arguments.
    for (const QByteArray &token : {QByteArray(), a.member.token, b.admin.token})
        EXPECT_NE(api("POST", target, toJson(args), token).status, 200);
    for (const QByteArray &token : {a.admin.token, a.secretary.token}) {
        const HttpResult r = api("POST", target, toJson(args), token);
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        QHash<QString, QPair<bool, bool>> answers;
        for (const QJsonValue &v : r.array())
            answers.insert(v["email"].toString(),
                           {v["registered"].toBool(), v["pending"].toBool()});
        // Every address gets its own answer, known or not. The size matters because value()
        // returns (false, false) for a missing key, which is also what two of the addresses below
        // expect.
        EXPECT_EQ(answers.size(), 4);
        // Sent in upper case and found under lower case, so answers are keyed by the normalised
        // address. The account belongs to B: registration is reported across associations, pending
        // requests are not.
        EXPECT_EQ(answers.value(b.member.email.toLower()), qMakePair(true, false));
        EXPECT_EQ(answers.value(pendingElsewhere.toLower()), qMakePair(false, false))
            << "another association's pending requests are not the caller's to learn";
        EXPECT_EQ(answers.value(invitedHere.toLower()), qMakePair(true, false));
        EXPECT_EQ(answers.value(fresh.toLower()), qMakePair(false, false));
    }
}

TEST(MembershipImportChecks, EveryAddressCountsAgainstTheCallersLimitOfChecks) {
    const TestTenant a = createTenant();
    // A client address of its own keeps calls made by other tests from using up the allowance
    // measured here.
    const QString client = uniqueLoopback();
    const QString target = QStringLiteral("/rest/v1/rpc/check_import_emails");
    // The addresses are all different, so dropping duplicates could not lower the number that is
    // counted.
    auto addresses = [](int n) {
        QJsonArray list;
        for (int i = 0; i < n; ++i)
            list.append(uniqueEmail("import"));
        return list;
    };
    auto check = [&](const QJsonArray &emails) {
        return postFrom(client, target,
                        {{"p_emails", emails}, {"p_association_id", a.associationId}},
                        a.admin.token);
    };
    // Any 4xx will do, as the integer division turns 400 or 429 into 4. The refused call must not
    // use up the allowance, or the full import of 1000 right after it would fail.
    EXPECT_EQ(check(addresses(1001)).status / 100, 4) << "more than a realistic import";
    const HttpResult first = check(addresses(1000));
    ASSERT_EQ(first.status, 200) << first.body.toStdString();
    EXPECT_EQ(first.array().size(), 1000);
    // One whole import, then 100 addresses a minute: the next 50 do not fit yet.
    const HttpResult second = check(addresses(50));
    // The 1000 addresses emptied the allowance. At 100 a minute, room for 50 takes about 30
    // seconds to return, so the second call has to follow promptly. Counting calls instead of
    // addresses would let it through.
    EXPECT_EQ(second.status, 429) << second.body.toStdString();
}

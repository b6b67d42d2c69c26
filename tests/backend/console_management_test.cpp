// The staff accounts function on the shared backend: who may invite, resend, re-level and
// delete (refusals write nothing), the invitation's login, row, audit and link, a failing audit
// that takes its login back, and who reads the audit and the own-row guard.
#include "lifecycle_fixture.h"
#include "realtime_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"
#include "support/test_users.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

using namespace kelmar::test;
using namespace kelmar::test::lifecycle;

namespace {

// Name of the server function that the staff tests send every action to. The `action` key of the
// body picks the operation, so inviting, resending, re-levelling and deleting share this one name.
const QString kFunction = QStringLiteral("super-admin-management");

// Runs a counting query that takes exactly one bound value, `$1`. A failed statement is reported
// as a test failure here and then yields 0, because an empty text converts to 0. A check that
// expects 0 therefore still fails through the expectation inside this helper.
int count(const QByteArray &sql, const QString &arg) {
    const SqlResult r = adminSql(sql, {arg.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value().toInt();
}

// Staff have two ids: the login's id, which `TestMember` carries, and the id of their
// `super_admins` row. The function's `superAdminId` and the audit's `target_id` use the row id, so
// the tests convert here before they call or count.
QString staffRowId(const TestMember &m) {
    return adminSql("select id from public.super_admins where auth_user_id = $1::uuid",
                    {m.id.toUtf8()})
        .value();
}

// Counts the audit rows about one staff row whatever their action, so an unexpected extra entry
// shows up as well as a lacking one.
int auditRowsAbout(const QString &targetId) {
    return count("select count(*) from public.super_admin_platform_actions where target_id = "
                 "$1::uuid",
                 targetId);
}

// The UUID keeps addresses from different tests and runs apart on the shared backend. With the
// lower-case prefixes used here the whole address is lower case, which the later comparisons with
// stored values rely on.
QString freshAddress(const char *prefix) {
    return QStringLiteral("%1-%2@console.kelmar.test")
        .arg(QString::fromLatin1(prefix), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// A valid invitation that is deliberately untidy: the first name is padded, the address is sent in
// upper case, and phone and department are blank. A successful call can then show that the server
// trims the name, lowers the address and stores a blank phone as null. Refusal cases reuse the
// body with one value changed.
QJsonObject inviteBody(const QString &email, const QString &level = QStringLiteral("admin")) {
    return {{"action", "invite"},       {"firstName", " Ines "}, {"lastName", "Duarte"},
            {"email", email.toUpper()}, {"accessLevel", level},  {"phone", ""},
            {"jobTitle", "Operations"}, {"department", ""}};
}

QUrl lastLinkTo(const QString &email) {
    return QUrl(lastMailLinkTo(email));
}

} // namespace

// Sends a table of requests that must be refused, then looks in the database for traces. Each case
// is checked for its status and error text while the loop runs. The checks for no audit row, no
// changed level and no leftover login come after the loop, so they cover all the calls together.
TEST(ConsoleStaffManagement, RefusalsAnswerWithTheirErrorAndWriteNothing) {
    const TestMember owner = createStaff(true);
    const TestMember otherOwner = createStaff(true);
    const TestMember admin = createStaff(false);
    StaffSetup suspendedSetup;
    suspendedSetup.status = QStringLiteral("suspended");
    const TestMember suspended = createStaff(suspendedSetup);
    const TestMember target = createStaff(false);
    const TestTenant tenant = createTenant();
    const QString targetId = staffRowId(target);
    const QString ownerId = staffRowId(owner);
    const QString otherOwnerId = staffRowId(otherOwner);
    // The address belongs to an ordinary association member, not to staff, so the 409 case shows
    // that an existing login of another kind also blocks an invitation.
    const QString taken = tenant.member.email;

    // The new level must differ from the level `admin` that the target is checked to have at the
    // end, otherwise a change that went through by mistake would not be noticed.
    const QJsonObject roleOfTarget{
        {"action", "update_role"}, {"superAdminId", targetId}, {"accessLevel", "support"}};
    const QJsonObject deleteTarget{{"action", "delete"}, {"superAdminId", targetId}};
    // An empty `token` stands for a call without a session, as in the first case.
    struct Case {
        const char *what;
        QJsonObject body;
        QByteArray token;
        int status;
    };
    // The statuses separate the reasons: 401 for no session, 403 for a caller or target the rules
    // exclude, 400 for a malformed request, 409 for a taken address and 404 for a well-formed id
    // that matches no row. The 400, 404 and 409 cases use the owner's token, so that missing
    // rights cannot be what refuses them.
    const Case cases[] = {
        {"anonymous invite", inviteBody(freshAddress("anon")), {}, 401},
        {"association administrator invites", inviteBody(freshAddress("a")), tenant.admin.token,
         403},
        {"suspended staff invites", inviteBody(freshAddress("s")), suspended.token, 403},
        {"suspended staff resends",
         {{"action", "resend_setup"}, {"superAdminId", targetId}},
         suspended.token,
         403},
        {"non-owner changes a level", roleOfTarget, admin.token, 403},
        {"non-owner deletes", deleteTarget, admin.token, 403},
        {"non-owner invites an owner", inviteBody(freshAddress("o"), "owner"), admin.token, 403},
        {"owner changes an owner",
         {{"action", "update_role"}, {"superAdminId", otherOwnerId}, {"accessLevel", "admin"}},
         owner.token,
         403},
        {"owner deletes an owner",
         {{"action", "delete"}, {"superAdminId", otherOwnerId}},
         owner.token,
         403},
        {"owner deletes themselves",
         {{"action", "delete"}, {"superAdminId", ownerId}},
         owner.token,
         403},
        {"unknown level on invite", inviteBody(freshAddress("l"), "root"), owner.token, 400},
        {"unknown level on change",
         {{"action", "update_role"}, {"superAdminId", targetId}, {"accessLevel", "root"}},
         owner.token,
         400},
        {"existing address", inviteBody(taken), owner.token, 409},
        {"malformed address", inviteBody("no-at-sign"), owner.token, 400},
        {"missing first name",
         {{"action", "invite"},
          {"lastName", "X"},
          {"email", freshAddress("f")},
          {"accessLevel", "admin"}},
         owner.token,
         400},
        {"unknown action", {{"action", "promote"}, {"superAdminId", targetId}}, owner.token, 400},
        {"no id", {{"action", "delete"}, {"superAdminId", 12}}, owner.token, 400},
        {"unknown id",
         {{"action", "delete"},
          {"superAdminId", QUuid::createUuid().toString(QUuid::WithoutBraces)}},
         owner.token,
         404},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const HttpResult r = callFunction(kFunction, c.body, c.token);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        // The default of `true` makes an answer without an `ok` key fail, so the function has to
        // say `false` explicitly.
        EXPECT_FALSE(r.object().value("ok").toBool(true));
        EXPECT_FALSE(r.object().value("error").toString().isEmpty());
    }
    // These staff rows were created by this test, so a count of 0 holds however much other tests
    // have written to the same audit table.
    EXPECT_EQ(auditRowsAbout(targetId), 0);
    EXPECT_EQ(auditRowsAbout(otherOwnerId), 0);
    EXPECT_EQ(auditRowsAbout(ownerId), 0);
    EXPECT_EQ(row("super_admins", targetId).value("access_level").toString(), "admin");
    // Refused invitations have no target id to search by, so the audit is also counted by actor.
    // The array holds a single id and the condition works like a plain equality.
    EXPECT_EQ(count("select count(*) from public.super_admin_platform_actions where "
                    "actor_user_id = any(array[$1]::uuid[])",
                    admin.id),
              0);
    EXPECT_EQ(count("select count(*) from public.super_admin_platform_actions where "
                    "actor_user_id = $1::uuid",
                    owner.id),
              0);
    // No refused invitation left a login behind.
    for (const Case &c : cases) {
        // Bodies for levels and deletions have no `email` and give an empty text, so they are
        // skipped. The taken address is skipped because its login existed before the call. The
        // rest are lowered first, since `inviteBody` sends them in upper case while the query
        // compares with `lower(email)`.
        const QString address = c.body.value("email").toString().toLower();
        if (address.isEmpty() || address == taken.toLower())
            continue;
        EXPECT_EQ(count("select count(*) from auth.users where lower(email) = $1", address), 0)
            << c.what;
    }
}

// Follows one invitation from the call through the stored rows to the mailed link and its use. The
// inviter is plain staff, not an owner, which is enough to invite someone at level `admin`. The
// steps build on each other: the link must be used before the resend, because the kind of link
// sent depends on whether the account has been taken up.
TEST(ConsoleStaffManagement, AnInvitationMakesAPasswordlessLoginItsRowOneAuditRowAndTheLink) {
    const TestMember admin = createStaff(false);
    const QString email = freshAddress("invite");
    const HttpResult r = callFunction(kFunction, inviteBody(email), admin.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_TRUE(r.object().value("ok").toBool());
    // The function answers with the id of the new `super_admins` row, and the row lookup, the
    // audit counts and the resend below all depend on it.
    const QString id = r.object().value("superAdminId").toString();
    const QJsonObject staff = row("super_admins", id);
    // The body carried this address in upper case and the name as ` Ines `, so these comparisons
    // show what the server normalised before storing. The display name is built from the two
    // cleaned names.
    EXPECT_EQ(staff.value("email").toString(), email);
    EXPECT_EQ(staff.value("first_name").toString(), "Ines");
    EXPECT_EQ(staff.value("display_name").toString(), "Ines Duarte");
    EXPECT_EQ(staff.value("access_level").toString(), "admin");
    EXPECT_FALSE(staff.value("is_platform_owner").toBool());
    EXPECT_TRUE(staff.value("must_change_password").toBool());
    EXPECT_TRUE(staff.value("phone").isNull());
    // The login must exist and have no password yet. Counting both conditions in one query means
    // that a missing login and a login with a password both give 0 and fail.
    EXPECT_EQ(count("select count(*) from auth.users where lower(email) = $1 and "
                    "encrypted_password is null",
                    email),
              1);
    // Staff get no row in the members' table `public.users`; a row there would make the invitee
    // look like an association member too.
    EXPECT_EQ(count("select count(*) from public.users where lower(email) = $1", email), 0);
    EXPECT_EQ(auditRowsAbout(id), 1);

    const QUrl link = lastLinkTo(email);
    const QUrlQuery query(link);
    // With the query removed, the link must be exactly the site's root, so the token is not sent
    // to another page or host.
    EXPECT_EQ(link.toString(QUrl::RemoveQuery), backend().siteUrl + "/");
    EXPECT_EQ(query.queryItemValue("super_admin_invite"), "1");
    EXPECT_EQ(query.queryItemValue("type"), "invite");
    // Full decoding turns percent escapes back into characters. The token goes into a JSON body
    // next, where an escaped form would no longer match.
    const QString token = query.queryItemValue("token_hash", QUrl::FullyDecoded);
    ASSERT_FALSE(token.isEmpty());

    // The link signs the invitee in once.
    const QByteArray verify =
        QJsonDocument(QJsonObject{{"type", "invite"}, {"token_hash", token}}).toJson();
    // The same body is posted twice on purpose. The first call uses the token up, and the second
    // must then be refused, whatever error status it gives.
    EXPECT_EQ(api("POST", "/auth/v1/verify", verify).status, 200);
    EXPECT_NE(api("POST", "/auth/v1/verify", verify).status, 200);

    // A new set-up mail once the account exists is a recovery link.
    const HttpResult resent = callFunction(
        kFunction, QJsonObject{{"action", "resend_setup"}, {"superAdminId", id}}, admin.token);
    ASSERT_EQ(resent.status, 200) << resent.body.toStdString();
    // The newest mail to the address is now the resent one, so the link type read here changes
    // from `invite` to `recovery`.
    EXPECT_EQ(QUrlQuery(lastLinkTo(email)).queryItemValue("type"), "recovery");
    // One row from the invitation and one from the resend.
    EXPECT_EQ(auditRowsAbout(id), 2);
}

// Shows what an owner may do to staff who are not owners, and that the audit outlives the person
// it is about. Two staff members are needed, because the first ends up as an owner and can no
// longer be deleted.
TEST(ConsoleStaffManagement, AnOwnerReLevelsAndDeletesWhileTheHistoryStays) {
    const TestMember owner = createStaff(true);
    const TestMember target = createStaff(false);
    const QString id = staffRowId(target);
    // The order matters: once the target has level `owner`, another owner may not change it any
    // more, so `support` has to come first.
    for (const char *level : {"support", "owner"}) {
        const HttpResult r = callFunction(
            kFunction,
            QJsonObject{{"action", "update_role"}, {"superAdminId", id}, {"accessLevel", level}},
            owner.token);
        ASSERT_EQ(r.status, 200) << level << r.body.toStdString();
        EXPECT_EQ(row("super_admins", id).value("access_level").toString(), level);
    }
    // The request only named the level, so the server must have set the owner flag along with it.
    EXPECT_TRUE(row("super_admins", id).value("is_platform_owner").toBool());
    // Now an owner, it is protected.
    EXPECT_EQ(callFunction(kFunction, QJsonObject{{"action", "delete"}, {"superAdminId", id}},
                           owner.token)
                  .status,
              403);

    const TestMember leaving = createStaff(false);
    const QString leavingId = staffRowId(leaving);
    const HttpResult r = callFunction(
        kFunction,
        QJsonObject{{"action", "delete"}, {"superAdminId", leavingId}, {"reason", " Left "}},
        owner.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    // Deleting staff removes the login and the staff row together. `leaving.id` is the login's id
    // and `leavingId` the row's id, and each table is searched by its own.
    EXPECT_EQ(count("select count(*) from auth.users where id = $1::uuid", leaving.id), 0);
    EXPECT_TRUE(row("super_admins", leavingId).isEmpty());
    // The audit row is still found by the id of a staff row that is gone, so the history cannot
    // depend on that row existing. The reason was sent as ` Left ` and is stored trimmed.
    EXPECT_EQ(adminSql("select reason from public.super_admin_platform_actions where target_id = "
                       "$1::uuid and action = 'delete'",
                       {leavingId.toUtf8()})
                  .value(),
              "Left");
    // The member-side deletion still refuses staff.
    EXPECT_EQ(
        callFunction("delete-user-account", QJsonObject{{"userId", target.id}}, owner.token).status,
        403);
}

// Makes the audit insert fail for one invitation only, and then checks that login, staff row and
// queued mail are all absent. A trigger on the audit table causes the failure, so the function
// runs its normal path up to that insert.
TEST(ConsoleStaffManagement, AFailingAuditRowTakesTheNewLoginBack) {
    const TestMember owner = createStaff(true);
    const QString email = freshAddress("audit-fails");
    // The `Id128` form has no hyphens, so the name works as an SQL identifier without quotes. With
    // 17 characters of prefix and 32 of id it is 49 long, below PostgreSQL's limit of 63. Function
    // and trigger share the name.
    const QByteArray fn = "kelmar_test_fail_" + QUuid::createUuid().toString(QUuid::Id128).toUtf8();
    // The exception is raised only when the audited state holds this test's address, so audit rows
    // that other tests write to the shared table at the same time go through. The comparison is
    // exact and relies on the address being audited in lower case.
    ASSERT_TRUE(adminSql("create function public." + fn +
                         "() returns trigger language plpgsql as $$ begin "
                         "if new.new_state ->> 'email' = '" +
                         email.toUtf8() +
                         "' then raise exception 'audit refused'; end if; return new; end $$")
                    .ok);
    ASSERT_TRUE(adminSql("create trigger " + fn +
                         " before insert on public.super_admin_platform_actions for each row "
                         "execute function public." +
                         fn + "()")
                    .ok);
    const HttpResult r = callFunction(kFunction, inviteBody(email), owner.token);
    // Both objects are removed before the results are checked, so a failing expectation cannot
    // leave them behind. The trigger goes first because PostgreSQL refuses to drop a function that
    // a trigger still uses.
    adminSql("drop trigger " + fn + " on public.super_admin_platform_actions");
    adminSql("drop function public." + fn + "()");
    EXPECT_EQ(r.status, 500) << r.body.toStdString();
    EXPECT_FALSE(r.object().value("ok").toBool(true));
    // The login is the part that has to be taken back. The outbox check below adds that the
    // invitee never receives a link to an account that does not exist.
    EXPECT_EQ(count("select count(*) from auth.users where lower(email) = $1", email), 0);
    EXPECT_EQ(count("select count(*) from public.super_admins where email = $1", email), 0);
    EXPECT_EQ(
        count("select count(*) from kelmar_meta.mail_outbox where lower(to_email) = $1", email), 0);
}

// One re-levelling gives the audit a row to read, and then several sessions ask for it through the
// REST interface. The second half changes the staff member's own row from their own session to see
// which columns they may touch.
TEST(ConsoleStaffManagement, OnlyLiveStaffReadTheAuditAndTheOwnRowKeepsItsGuard) {
    const TestMember owner = createStaff(true);
    const TestMember target = createStaff(false);
    const QString id = staffRowId(target);
    // This call has to succeed before the reads: without the audit row it writes, the readers
    // expected to see 0 rows would prove nothing.
    ASSERT_EQ(callFunction(kFunction,
                           QJsonObject{{"action", "update_role"},
                                       {"superAdminId", id},
                                       {"accessLevel", "auditor"}},
                           owner.token)
                  .status,
              200);
    // The filter narrows the answer to this test's one row, so the expected counts hold on a
    // backend that other tests share.
    const QString target_ = "/rest/v1/super_admin_platform_actions?select=id&target_id=eq." + id;
    const TestTenant tenant = createTenant();
    StaffSetup suspendedSetup;
    // This account is switched off by its active flag, while the other tests use the status
    // `suspended`; either must end staff rights.
    suspendedSetup.isActive = false;
    const TestMember inactive = createStaff(suspendedSetup);
    const struct {
        const char *who;
        QByteArray token;
        int rows;
    } readers[] = {{"live staff", target.token, 1},
                   {"association administrator", tenant.admin.token, 0},
                   {"member", tenant.member.token, 0},
                   {"inactive staff", inactive.token, 0}};
    for (const auto &reader : readers) {
        SCOPED_TRACE(reader.who);
        const HttpResult r = api("GET", target_, {}, reader.token);
        // Signed-in callers without the right get status 200 and an empty list, not an error, so
        // the row count is what tells them apart.
        ASSERT_EQ(r.status, 200) << r.body.toStdString();
        EXPECT_EQ(r.array().size(), reader.rows);
    }
    EXPECT_NE(api("GET", target_).status, 200) << "anonymous callers read nothing";
    // Nobody writes the audit from a session.
    const QByteArray forged = QJsonDocument(QJsonObject{{"action", "invite"}}).toJson();
    // Even an owner's session is refused, so audit rows come only from the server's side.
    EXPECT_GE(api("POST", "/rest/v1/super_admin_platform_actions", forged, owner.token).status,
              400);

    // The own row: the set-up flag is cleared, never set again; the level is not the client's.
    const QString own = "/rest/v1/super_admins?auth_user_id=eq." + target.id;
    // The writes run in this order against the same row. The flag is cleared first, so the second
    // write really tries to set it again and does not just repeat the stored value.
    const struct {
        QJsonObject change;
        bool accepted;
    } writes[] = {{{{"must_change_password", false}}, true},
                  {{{"must_change_password", true}}, false},
                  {{{"access_level", "owner"}}, false},
                  {{{"is_platform_owner", true}}, false}};
    for (const auto &w : writes) {
        const HttpResult r = api("PATCH", own, QJsonDocument(w.change).toJson(), target.token);
        EXPECT_EQ(r.status < 300, w.accepted) << r.body.toStdString();
    }
    // `auditor` comes from the owner's call at the start, so the refused write of `owner` left no
    // mark.
    EXPECT_EQ(row("super_admins", id).value("access_level").toString(), "auditor");
}

// Uploads the same bytes with different sessions, keys and content types, then tries to replace
// and delete the one picture that was stored. The first case must succeed, since the steps after
// the loop work on its object.
TEST(ConsoleStaffManagement, StaffPicturesGoOnlyUnderTheOwnFolderAsNewJpegs) {
    const TestMember staff = createStaff(false);
    const TestMember other = createStaff(false);
    StaffSetup off;
    off.status = QStringLiteral("suspended");
    const TestMember suspended = createStaff(off);
    const TestTenant tenant = createTenant();
    // The body is the same in every call, so only token, key and declared type can decide the
    // outcome. The bucket is named in the URL and the key starts with `avatars/` again, which
    // gives `/object/avatars/avatars/super_admin/<id>/1.jpg`.
    const auto upload = [](const QByteArray &token, const QString &key, const QByteArray &type,
                           const QByteArray &upsert = "false") {
        return api("POST", "/storage/v1/object/avatars/" + key, "jpeg-bytes", token,
                   {{"Content-Type", type}, {"x-upsert", upsert}});
    };
    // The folder is named after the login's id, not after the id of the `super_admins` row.
    const QString own = "avatars/super_admin/" + staff.id + "/";
    const struct {
        const char *what;
        QByteArray token;
        QString key;
        QByteArray type;
        bool stored;
    } cases[] = {
        {"own folder, jpeg", staff.token, own + "1700000000000.jpg", "image/jpeg", true},
        {"another staff member's folder", staff.token, "avatars/super_admin/" + other.id + "/1.jpg",
         "image/jpeg", false},
        {"a png", staff.token, own + "2.png", "image/png", false},
        {"jpeg bytes named otherwise", staff.token, own + "3.jpg", "image/png", false},
        {"deeper folder", staff.token, own + "x/4.jpg", "image/jpeg", false},
        {"suspended staff", suspended.token, "avatars/super_admin/" + suspended.id + "/5.jpg",
         "image/jpeg", false},
        {"association administrator", tenant.admin.token,
         "avatars/super_admin/" + tenant.admin.id + "/6.jpg", "image/jpeg", false},
        {"anonymous", {}, own + "7.jpg", "image/jpeg", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const HttpResult r = upload(c.token, c.key, c.type);
        EXPECT_EQ(r.status == 200, c.stored) << r.status << " " << r.body.toStdString();
    }
    // Never overwritten, never removed.
    EXPECT_NE(upload(staff.token, own + "1700000000000.jpg", "image/jpeg", "true").status, 200);
    // The line above asked to overwrite, this one asks for a plain new object; neither may touch
    // an existing key.
    EXPECT_NE(upload(staff.token, own + "1700000000000.jpg", "image/jpeg").status, 200);
    const QByteArray removal =
        QJsonDocument(QJsonObject{{"prefixes", QJsonArray{own + "1700000000000.jpg"}}}).toJson();
    // The answer is not examined. Whether the object's row is still in storage decides the result,
    // whatever status the call gives.
    api("DELETE", "/storage/v1/object/avatars", removal, staff.token);
    EXPECT_EQ(count("select count(*) from storage.objects where bucket_id = 'avatars' and name = "
                    "$1",
                    own + "1700000000000.jpg"),
              1);
}

// Staff and a member of association `a` listen to the same table while both associations change.
// Staff must hear of both, the member only of their own, although both ask for the table in the
// same way.
TEST(ConsoleStaffManagement, TheDashboardChannelsCarryOnlyRowsTheListenerMayRead) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    const TestMember staff = createStaff(false);
    // Each listener joins with their own token, and that is what can limit the rows they get. The
    // socket is returned as a shared pointer because it has to stay open after the lambda ends.
    const auto joined = [](const TestMember &who) {
        auto socket = std::make_shared<TestSocket>();
        QString error;
        const QString topic = "super_admin_dashboard_" + who.id + "_associations";
        EXPECT_GT(
            joinAndSettle(*socket, tableChangesJoin(topic, "associations", who.token), &error), 0)
            << error.toStdString();
        return socket;
    };
    // Both sockets must have joined before the updates below, because changes made earlier would
    // not be delivered to them.
    auto staffSocket = joined(staff);
    auto memberSocket = joined(a.member);
    // The other association changes first; the member's own change then marks the end.
    for (const QString &id : {b.associationId, a.associationId})
        ASSERT_TRUE(adminSql("update public.associations set description = 'changed ' || "
                             "gen_random_uuid() where id = $1::uuid",
                             {id.toUtf8()})
                        .ok);
    // Collects the id of the changed row from `payload.data.record.id` in each frame. A frame
    // without that path adds an empty text, which matches no association.
    const auto idsIn = [](const QList<QJsonObject> &frames) {
        QStringList ids;
        for (const QJsonObject &f : frames)
            ids << f.value("payload")
                       .toObject()
                       .value("data")
                       .toObject()
                       .value("record")
                       .toObject()
                       .value("id")
                       .toString();
        return ids;
    };
    // Waits for both ids in whatever order they arrive.
    const QList<QJsonObject> staffFrames =
        changeFramesUntil(*staffSocket, [&](const QList<QJsonObject> &f) {
            return idsIn(f).contains(a.associationId) && idsIn(f).contains(b.associationId);
        });
    EXPECT_TRUE(idsIn(staffFrames).contains(b.associationId));
    const QList<QJsonObject> memberFrames =
        changeFramesUntil(*memberSocket, [&](const QList<QJsonObject> &f) {
            return idsIn(f).contains(a.associationId);
        });
    EXPECT_TRUE(idsIn(memberFrames).contains(a.associationId));
    // The absence counts only because the check above found the member's own change, which was
    // made second. Without it, a silent channel would pass too.
    EXPECT_FALSE(idsIn(memberFrames).contains(b.associationId));
}

// The console's staff actions on users on the shared backend: who may call the three procedures
// (refusals write nothing), what one change writes (user, audit row and notice in one
// transaction, the actor from the token), bad input, a failing audit or notice insert, staff
// reaching users' status columns only through the procedures, and who reads the audit table and
// the page's related reads.
#include "lifecycle_fixture.h"
#include "realtime_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// PostgREST picks the function by the argument names in the body, so the keys of args must match
// the procedure's parameters. An empty token makes the call anonymous.
HttpResult rpc(const QString &name, const QJsonObject &args, const QByteArray &token) {
    return api("POST", "/rest/v1/rpc/" + name, toJson(args), token);
}

// The strings go out exactly as given, so a test can send padded or blank values and see what the
// procedure does with them.
QJsonObject statusArgs(const QString &user, const QString &status, const QString &reason) {
    return {{"p_user_id", user}, {"p_status", status}, {"p_reason", reason}};
}

// status, is_active, is_email_verified
QStringList userState(const QString &id) {
    // Casting the flags to text makes them "true" or "false", which is why the tests compare them
    // with strings. A null status reads as an empty string.
    const SqlResult r = adminSql("select coalesce(status, ''), is_active::text, "
                                 "is_email_verified::text from public.users where id = $1::uuid",
                                 {id.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    // For an id with no row, value(0) gives an empty list rather than an out-of-range access, and
    // a later value(n) on it gives an empty string.
    return r.rows.value(0);
}

// action, severity, reason, previous_state, new_state, actor_super_admin_id, association_id
QList<QStringList> actionsOn(const QString &id) {
    // Rows come oldest first, with id breaking ties, so a test that makes several calls can index
    // them in the order it made them. Only the two ids are coalesced, so a missing actor or
    // association compares as an empty string.
    const SqlResult r =
        adminSql("select action, severity, reason, previous_state::text, new_state::text, "
                 "coalesce(actor_super_admin_id::text, ''), coalesce(association_id::text, '') "
                 "from public.super_admin_user_actions where target_user_id = $1::uuid "
                 "order by created_at, id",
                 {id.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.rows;
}

// type, title, message, data, action_type
QList<QStringList> noticesOf(const QString &id) {
    // Filtered by receiver, so notices other tests leave in the shared table do not count.
    const SqlResult r = adminSql("select type, title, message, data::text, action_type from "
                                 "public.notifications where user_id = $1::uuid order by "
                                 "created_at, id",
                                 {id.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.rows;
}

// The audit row names its actor by the id in super_admins, while a TestMember carries the auth
// user id, so the one has to be mapped to the other before comparing.
QString staffRowId(const TestMember &m) {
    return adminSql("select id from public.super_admins where auth_user_id = $1::uuid",
                    {m.id.toUtf8()})
        .value();
}

// Parsing first makes comparisons independent of key order and spacing in the database's text.
// Text that is not a JSON object comes back as an empty object.
QJsonObject json(const QString &text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

TEST(ConsoleUserRights, RefusedCallersWriteNothing) {
    const TestTenant target = createTenant();
    const TestTenant other = createTenant();
    // The two refused staff accounts each change a single field of the default setup, so status
    // and the active flag are shown to bar a caller independently of each other.
    StaffSetup suspendedSetup;
    suspendedSetup.status = QStringLiteral("suspended");
    const TestMember suspended = createStaff(suspendedSetup);
    StaffSetup inactiveSetup;
    inactiveSetup.isActive = false;
    const TestMember inactive = createStaff(inactiveSetup);
    // Taken before the first call, so the comparison after the loop covers all eighteen calls at
    // once: six callers times three procedures.
    const QStringList before = userState(target.member.id);

    const struct {
        const char *who;
        QByteArray token;
    } callers[] = {{"anonymous", {}},
                   {"member", target.member.token},
                   {"own administrator", target.admin.token},
                   {"other association's administrator", other.admin.token},
                   {"suspended staff", suspended.token},
                   {"deactivated staff", inactive.token}};
    const QString user = target.member.id;
    for (const auto &c : callers) {
        for (const auto &[name, args] :
             {std::pair<QString, QJsonObject>{"super_admin_update_user_status",
                                              statusArgs(user, "suspended", "Abuse")},
              {"super_admin_set_user_verification",
               {{"p_user_id", user}, {"p_verified", false}, {"p_reason", "Check"}}},
              {"super_admin_send_user_notice",
               {{"p_user_id", user}, {"p_title", "Hi"}, {"p_message", "Hello"}}}}) {
            const HttpResult r = rpc(name, args, c.token);
            // Both codes count as a refusal, because PostgREST answers a missing privilege with
            // 401 for an anonymous caller and 403 for a signed-in one.
            EXPECT_TRUE(r.status == 401 || r.status == 403)
                << c.who << " " << name.toStdString() << " " << r.status << " "
                << r.body.toStdString();
        }
    }
    EXPECT_EQ(userState(user), before);
    EXPECT_TRUE(actionsOn(user).isEmpty());
    EXPECT_TRUE(noticesOf(user).isEmpty());
}

TEST(ConsoleUserRights, StatusChangesAsATable) {
    const TestTenant tenant = createTenant();
    const TestMember staff = createStaff();
    const QString actor = staffRowId(staff);
    // writesActive says whether new_state must carry is_active. The two review statuses leave the
    // flag alone, so the key must be absent, while "active" writes it even though the user was
    // active already.
    const struct {
        const char *status;
        const char *isActive; // after the change, from an active user
        const char *severity;
        bool writesActive;
    } cases[] = {{"suspended", "false", "critical", true},
                 {"disabled", "false", "critical", true},
                 {"under_review", "true", "warning", false},
                 {"investigation", "true", "warning", false},
                 {"removed_from_association", "false", "warning", true},
                 {"active", "true", "warning", true}};
    for (const auto &c : cases) {
        // A new user for each case keeps the starting state the same and lets the checks below
        // expect exactly one audit row and one notice.
        const TestMember user = addMember(tenant.associationId);
        const QStringList before = userState(user.id);
        // Whatever the caller claims, the actor is the token's.
        QJsonObject args =
            statusArgs(user.id, c.status, QStringLiteral("  Reason for %1 ").arg(c.status));
        // No function takes a p_actor parameter, so the call fails at lookup, before any procedure
        // body runs. The single audit row expected further down also shows that this attempt left
        // nothing behind.
        args.insert("p_actor", "00000000-0000-4000-8000-000000000000");
        const HttpResult refused = rpc("super_admin_update_user_status", args, staff.token);
        EXPECT_GE(refused.status, 400) << "an unknown argument is refused";
        args.remove("p_actor");
        const HttpResult r = rpc("super_admin_update_user_status", args, staff.token);
        ASSERT_EQ(r.status, 200) << c.status << " " << r.body.toStdString();
        const QStringList after = userState(user.id);
        // The status is stored as sent. For "suspended" the row goes from active/true to
        // suspended/false, for "under_review" from active/true to under_review/true.
        EXPECT_EQ(after.value(0), c.status);
        EXPECT_EQ(after.value(1), c.isActive) << c.status;
        // A status change must not touch the e-mail verification flag, whatever it was before.
        EXPECT_EQ(after.value(2), before.value(2));

        const QList<QStringList> actions = actionsOn(user.id);
        ASSERT_EQ(actions.size(), 1) << c.status;
        const QStringList &a = actions.first();
        EXPECT_EQ(a.value(0), QStringLiteral("user_") + c.status);
        EXPECT_EQ(a.value(1), c.severity) << c.status;
        // The reason was sent with two spaces in front and one behind, so equality here shows that
        // it is trimmed before it is stored.
        EXPECT_EQ(a.value(2), QStringLiteral("Reason for %1").arg(c.status));
        // The whole object is compared, so previous_state must hold these three keys and no
        // others. The flag read as text is turned back into a boolean to match the JSON type.
        EXPECT_EQ(json(a.value(3)),
                  (QJsonObject{{"is_active", true},
                               {"status", "active"},
                               {"is_email_verified", before.value(2) == "true"}}));
        const QJsonObject written = json(a.value(4));
        EXPECT_EQ(written.value("status").toString(), c.status);
        // Only the presence of the timestamp can be checked, as its value depends on when the call
        // ran.
        EXPECT_TRUE(written.contains("updated_at"));
        EXPECT_EQ(written.contains("is_active"), c.writesActive) << c.status;
        EXPECT_EQ(a.value(5), actor);
        // The request never names an association, so the procedure has to take it from the target
        // user.
        EXPECT_EQ(a.value(6), tenant.associationId);

        const QList<QStringList> notices = noticesOf(user.id);
        ASSERT_EQ(notices.size(), 1) << c.status;
        // The user sees the trimmed reason as the message, so whatever staff type there is shown
        // to the person concerned.
        EXPECT_EQ(notices.first().mid(0, 3),
                  (QStringList{"system_alert", "Account status updated",
                               QStringLiteral("Reason for %1").arg(c.status)}));
        EXPECT_EQ(json(notices.first().value(3)),
                  (QJsonObject{{"source", "super_admin_all_users"}}));
        EXPECT_EQ(notices.first().value(4), "system");
    }
}

// A staff reactivation counts against the plan's member limit as an administrator's does: with
// the limit's text, and nothing written when refused.
TEST(ConsoleUserRights, AStaffReactivationPastTheMemberLimitIsRefused) {
    const TestTenant tenant = createTenant();
    // The limit is set below with an update, which would change nothing if the association had no
    // subscription row.
    lifecycle::subscribe(tenant.associationId);
    const TestMember staff = createStaff();
    const TestMember former = addMember(tenant.associationId, "member", false);
    const TestMember other = addMember(tenant.associationId, "member", false);
    // Counts every active user of the association, whatever the role, so the limit can be derived
    // from what the fixtures created instead of a fixed number.
    const auto active = [&] {
        return adminSql("select count(*) from public.users where association_id = $1 and "
                        "is_active",
                        {tenant.associationId.toUtf8()})
            .value()
            .toInt();
    };
    const int before = active();
    // Leaves exactly one free place. With 2 active users the limit becomes 3: the first
    // reactivation fills it and the second is refused.
    adminSql("update public.subscriptions set member_limit = $2::int where association_id = $1",
             {tenant.associationId.toUtf8(), QByteArray::number(before + 1)});

    ASSERT_EQ(
        rpc("super_admin_update_user_status", statusArgs(former.id, "active", "back"), staff.token)
            .status,
        200);
    EXPECT_EQ(active(), before + 1);
    const HttpResult refused =
        rpc("super_admin_update_user_status", statusArgs(other.id, "active", "back"), staff.token);
    EXPECT_EQ(refused.status, 409) << refused.body.toStdString();
    // Both %1 markers are replaced by the same number, because the active count equals the limit
    // at this point. With a limit of 3 the text says 3 twice.
    EXPECT_EQ(refused.object().value("message").toString(),
              QStringLiteral("This association already has %1 active members, which matches the "
                             "current subscription limit of %1. Reduce active members first or "
                             "upgrade the association plan before reactivating this member.")
                  .arg(before + 1));
    EXPECT_EQ(active(), before + 1);
    // The refusal must come before or undo the update: the user stays inactive and no audit row
    // remains.
    EXPECT_EQ(userState(other.id).value(1), "false");
    EXPECT_TRUE(actionsOn(other.id).isEmpty());
    // A status that keeps an active member active is no reactivation.
    EXPECT_EQ(
        rpc("super_admin_update_user_status", statusArgs(former.id, "active", "again"), staff.token)
            .status,
        200);
}

TEST(ConsoleUserRights, BlankReasonSendsTheFixedNoticeAndOnlyAdministratorIsModerated) {
    const TestTenant tenant = createTenant();
    const TestMember staff = createStaff();
    // The association's only administrator can still be suspended by staff.
    const HttpResult r = rpc("super_admin_update_user_status",
                             statusArgs(tenant.admin.id, "suspended", "   "), staff.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(userState(tenant.admin.id).value(1), "false");
    // A reason of spaces only is trimmed to nothing and does not block the change.
    EXPECT_EQ(actionsOn(tenant.admin.id).value(0).value(2), "");
    // With no reason to show, the notice falls back to this fixed sentence instead of going out
    // with an empty message.
    EXPECT_EQ(noticesOf(tenant.admin.id).value(0).value(2),
              "Your Kelmar account status has been updated by the platform team.");
}

TEST(ConsoleUserRights, VerificationAndNoticeRows) {
    const TestTenant tenant = createTenant();
    const TestMember staff = createStaff();
    const TestMember user = addMember(tenant.associationId);
    const HttpResult verify =
        rpc("super_admin_set_user_verification",
            {{"p_user_id", user.id}, {"p_verified", false}, {"p_reason", " Bounced mail "}},
            staff.token);
    ASSERT_EQ(verify.status, 200) << verify.body.toStdString();
    EXPECT_EQ(userState(user.id).value(2), "false");
    const HttpResult notice =
        rpc("super_admin_send_user_notice",
            {{"p_user_id", user.id}, {"p_title", " Dues "}, {"p_message", " Pay by Friday "}},
            staff.token);
    ASSERT_EQ(notice.status, 200) << notice.body.toStdString();

    const QList<QStringList> actions = actionsOn(user.id);
    // The checks by index rely on the order of the calls above: verification first, then the
    // notice.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0].mid(0, 3), (QStringList{"user_unverified", "info", "Bounced mail"}));
    // A verification change records only the flag it touches, unlike a status change, which
    // records three fields.
    EXPECT_EQ(json(actions[0].value(3)), (QJsonObject{{"is_email_verified", true}}));
    // Only this key is compared, so new_state may hold others beside it.
    EXPECT_EQ(json(actions[0].value(4)).value("is_email_verified"), QJsonValue(false));
    // For a notice, the audit row's reason column holds the trimmed message, as the call has no
    // reason argument of its own.
    EXPECT_EQ(actions[1].mid(0, 3), (QStringList{"notice_sent", "info", "Pay by Friday"}));
    EXPECT_EQ(json(actions[1].value(3)), QJsonObject());
    EXPECT_EQ(json(actions[1].value(4)),
              (QJsonObject{
                  {"title", "Dues"}, {"message", "Pay by Friday"}, {"type", "platform_notice"}}));
    // Verification sends no notice; the notice one.
    const QList<QStringList> notices = noticesOf(user.id);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices[0].mid(0, 3), (QStringList{"platform_notice", "Dues", "Pay by Friday"}));

    // A user without an association gets no notice, the action is still recorded.
    const TestMember lone = createLoneUser();
    ASSERT_EQ(rpc("super_admin_send_user_notice",
                  {{"p_user_id", lone.id}, {"p_title", "Hi"}, {"p_message", "There"}}, staff.token)
                  .status,
              200);
    // The call still answers 200, so the caller cannot tell from the status code that nobody was
    // notified.
    EXPECT_TRUE(noticesOf(lone.id).isEmpty());
    EXPECT_EQ(actionsOn(lone.id).size(), 1);
}

TEST(ConsoleUserRights, BadInputIsRefusedWithNothingWritten) {
    const TestTenant tenant = createTenant();
    const TestMember staff = createStaff();
    const QString user = tenant.member.id;
    const QStringList before = userState(user);
    // A well-formed uuid, so the call passes type conversion and reaches the user lookup, which
    // gives the message expected below.
    const QString unknown = QStringLiteral("6f000000-0000-4000-8000-00000000abcd");
    // A null message means that only the failure itself is checked. "Suspended" with a capital
    // shows that statuses are matched case-sensitively, and the missing flag is sent as JSON null
    // so that the call still names all three parameters.
    const struct {
        const char *what;
        const char *procedure;
        QJsonObject args;
        const char *message;
    } cases[] = {
        {"blank status", "super_admin_update_user_status", statusArgs(user, "  ", "x"), nullptr},
        {"unknown status", "super_admin_update_user_status", statusArgs(user, "Suspended", "x"),
         nullptr},
        {"unknown user", "super_admin_update_user_status", statusArgs(unknown, "suspended", "x"),
         "User not found."},
        {"long reason", "super_admin_update_user_status",
         statusArgs(user, "suspended", QString(4001, QLatin1Char('r'))), nullptr},
        {"no flag",
         "super_admin_set_user_verification",
         {{"p_user_id", user}, {"p_verified", QJsonValue()}, {"p_reason", "x"}},
         nullptr},
        {"unknown user",
         "super_admin_set_user_verification",
         {{"p_user_id", unknown}, {"p_verified", true}, {"p_reason", "x"}},
         "User not found."},
        {"blank title",
         "super_admin_send_user_notice",
         {{"p_user_id", user}, {"p_title", " "}, {"p_message", "m"}},
         nullptr},
        {"blank message",
         "super_admin_send_user_notice",
         {{"p_user_id", user}, {"p_title", "t"}, {"p_message", "\n\t"}},
         nullptr},
        {"unknown user",
         "super_admin_send_user_notice",
         {{"p_user_id", unknown}, {"p_title", "t"}, {"p_message", "m"}},
         "User not found."},
    };
    for (const auto &c : cases) {
        const HttpResult r = rpc(c.procedure, c.args, staff.token);
        EXPECT_GE(r.status, 400) << c.what << " " << r.body.toStdString();
        if (c.message) {
            EXPECT_TRUE(r.body.contains(c.message)) << c.what << " " << r.body.toStdString();
        }
    }
    // All the cases with a real user aim at the same one, so a single comparison after the loop
    // covers them.
    EXPECT_EQ(userState(user), before);
    EXPECT_TRUE(actionsOn(user).isEmpty());
    EXPECT_TRUE(noticesOf(user).isEmpty());
}

TEST(ConsoleUserRights, AFailingAuditLeavesTheUserAndAFailingNoticeKeepsTheChange) {
    const TestTenant tenant = createTenant();
    const TestMember staff = createStaff();
    const TestMember audited = addMember(tenant.associationId);
    const TestMember noticed = addMember(tenant.associationId);
    // One name serves the function and both triggers. The function reads the new row as JSON, so a
    // column that a table lacks gives null instead of an error, and a null condition does not
    // raise. Audit inserts therefore fail for the first user and notification inserts for the
    // second.
    const QString name = unique("user_fault");
    // Faults for this test's own users only, as other tests share the tables.
    ASSERT_TRUE(adminSql(QStringLiteral(R"SQL(
create function public.%1() returns trigger language plpgsql as $f$
begin
  if to_jsonb(new) ->> 'target_user_id' = '%2' or to_jsonb(new) ->> 'user_id' = '%3' then
    raise exception 'forced failure';
  end if;
  return new;
end $f$;
create trigger %1 before insert on public.super_admin_user_actions
  for each row execute function public.%1();
create trigger %1 before insert on public.notifications
  for each row execute function public.%1();
)SQL")
                             .arg(name, audited.id, noticed.id)
                             .toUtf8())
                    .ok);
    const QStringList before = userState(audited.id);
    const HttpResult failed = rpc("super_admin_update_user_status",
                                  statusArgs(audited.id, "suspended", "Spam"), staff.token);
    // Both calls finish before anything is asserted, so a failed check cannot leave the triggers
    // behind in the shared tables.
    const HttpResult kept = rpc("super_admin_update_user_status",
                                statusArgs(noticed.id, "suspended", "Spam"), staff.token);
    // The triggers go first, since PostgreSQL refuses to drop a function that a trigger still
    // depends on.
    adminSql(
        QStringLiteral("drop trigger %1 on public.super_admin_user_actions; drop trigger %1 on "
                       "public.notifications; drop function public.%1();")
            .arg(name)
            .toUtf8());
    EXPECT_GE(failed.status, 400);
    // The error in the audit insert rolls back the user update made in the same transaction, so no
    // status change can exist without its audit row.
    EXPECT_EQ(userState(audited.id), before);
    EXPECT_TRUE(noticesOf(audited.id).isEmpty());
    EXPECT_EQ(kept.status, 200) << kept.body.toStdString();
    // Here the error must be caught inside the procedure, otherwise the same rollback would undo
    // the status and the audit row too.
    EXPECT_EQ(userState(noticed.id).value(0), "suspended");
    EXPECT_EQ(actionsOn(noticed.id).size(), 1);
    EXPECT_TRUE(noticesOf(noticed.id).isEmpty());
}

TEST(ConsoleUserRights, StaffReachStatusColumnsOnlyThroughTheProcedures) {
    const TestTenant tenant = createTenant();
    const TestMember staff = createStaff();
    const QStringList before = userState(tenant.member.id);
    for (const QJsonObject &change :
         {QJsonObject{{"status", "suspended"}}, QJsonObject{{"is_active", false}},
          QJsonObject{{"is_email_verified", false}}}) {
        // The Prefer header makes PostgREST return the changed rows. Without it a successful
        // update has an empty body, which would look just like one that matched no row.
        const HttpResult r =
            api("PATCH", "/rest/v1/users?id=eq." + tenant.member.id, toJson(change), staff.token,
                {{"Prefer", "return=representation"}});
        // Either form of refusal passes: an error for the column or table, or a row policy that
        // leaves nothing to update.
        EXPECT_TRUE(r.status >= 400 || r.array().isEmpty()) << r.status << r.body.toStdString();
    }
    EXPECT_EQ(userState(tenant.member.id), before);
}

TEST(ConsoleUserRights, AuditIsReadByStaffOnlyAndAdministratorsReadTheirOwnAssociation) {
    const TestTenant target = createTenant();
    const TestTenant other = createTenant();
    const TestMember staff = createStaff();
    ASSERT_EQ(rpc("super_admin_update_user_status",
                  statusArgs(target.member.id, "under_review", "Check"), staff.token)
                  .status,
              200);
    // Narrowed to this test's own user, so the expected count of one holds however many audit rows
    // other tests have written.
    const QString audit =
        "/rest/v1/super_admin_user_actions?select=target_user_id,action&target_user_id=eq." +
        target.member.id;
    EXPECT_EQ(api("GET", audit, {}, staff.token).array().size(), 1);
    // Signed-in users without staff rights get 200 and an empty list, as the rows are filtered out
    // rather than the request refused. An anonymous request, checked next, does not get 200.
    for (const QByteArray &token : {target.admin.token, target.member.token, other.admin.token}) {
        const HttpResult r = api("GET", audit, {}, token);
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.array().isEmpty());
    }
    EXPECT_NE(api("GET", audit, {}, {}).status, 200);
    // Even staff cannot insert an audit row directly, so the table holds what the procedures write
    // and not what a client claims.
    const HttpResult insert = api("POST", "/rest/v1/super_admin_user_actions",
                                  toJson(QJsonObject{{"target_user_id", target.member.id},
                                                     {"action", "user_active"},
                                                     {"severity", "warning"}}),
                                  staff.token);
    EXPECT_GE(insert.status, 400);

    // The page's users read, run by an association administrator, sees only their own users.
    const QString ids = QStringLiteral("(%1,%2)").arg(target.member.id, other.member.id);
    const HttpResult users = api(
        "GET", "/rest/v1/users?select=id,association_id&association_id=not.is.null&id=in." + ids,
        {}, other.admin.token);
    ASSERT_EQ(users.status, 200);
    // The filter asks for a user from each association, so getting one row back shows that the row
    // policy, not the query, removed the other.
    ASSERT_EQ(users.array().size(), 1);
    EXPECT_EQ(users.array().first().toObject().value("id").toString(), other.member.id);
    const HttpResult staffUsers = api(
        "GET", "/rest/v1/users?select=id&association_id=not.is.null&id=in." + ids, {}, staff.token);
    // The same filter with a staff token returns both users, which also proves that both ids exist
    // and belong to an association.
    EXPECT_EQ(staffUsers.array().size(), 2);
}

// Staff may read this table, so their token shows that the refusal comes from the table not being
// published and not from missing rights. The words looked for belong to the server's error, which
// asks to check that Realtime is enabled; they do not confirm a subscription.
TEST(ConsoleUserRights, TheAuditDoesNotTravelOverRealtime) {
    const TestMember staff = createStaff();
    TestSocket socket;
    EXPECT_TRUE(joinAnswer(socket, tableChangesJoin(unique("users_rt"), "super_admin_user_actions",
                                                    staff.token))
                    .contains("Realtime is enabled"));
}

// The console's association actions on the shared backend: who may change a status, flag an
// association or read the balances (refusals write nothing), the change and its audit row
// committing together, staff reaching the platform columns only through the procedures, who
// reads the audit and flag tables, and that neither travels over realtime.
#include "realtime_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"
#include "support/test_tokens.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Calls the console's procedures and its deletion endpoint over HTTP under different tokens, then
// reads the tables directly through adminSql to see what was really written. Tests of refusals
// take stateOf before the calls and compare it afterwards, together with the numbers of audit and
// flag rows. Each test that counts rows makes its own tenants and filters by their ids, so
// absolute counts such as 0, 1 or 3 hold while other rows exist in the shared database. Live staff
// come from createStaff with its defaults; suspended and deactivated staff differ in one setting
// each.
HttpResult rpc(const QString &name, const QJsonObject &args, const QByteArray &token) {
    return api("POST", "/rest/v1/rpc/" + name, toJson(args), token);
}

// A failed query also converts to 0, which many callers expect as their result, so the check on
// r.ok is what tells an error from a true zero.
int count(const QByteArray &sql, const QString &arg) {
    const SqlResult r = adminSql(sql, {arg.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value().toInt();
}

int actionsOf(const QString &associationId) {
    return count("select count(*) from public.super_admin_association_actions where "
                 "association_id = $1::uuid",
                 associationId);
}

int flagsOf(const QString &associationId) {
    return count("select count(*) from public.super_admin_association_flags where "
                 "association_id = $1::uuid",
                 associationId);
}

// status, platform_status, is_active, platform_review_reason
QStringList stateOf(const QString &associationId) {
    // The order of the columns matters, since callers compare whole lists and read index 1 as
    // platform_status. Nulls are read as empty text, and is_active is cast so that it comes back
    // as "true" or "false" and not as "t" or "f". A missing association gives an empty list.
    const SqlResult r = adminSql("select status, coalesce(platform_status, ''), is_active::text, "
                                 "coalesce(platform_review_reason, '') from public.associations "
                                 "where id = $1::uuid",
                                 {associationId.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.rows.value(0);
}

// Audit and flag rows name the actor by the id of the super_admins row, which is looked up here
// from the staff member's auth user id.
QString staffRowId(const TestMember &m) {
    return adminSql("select id from public.super_admins where auth_user_id = $1::uuid",
                    {m.id.toUtf8()})
        .value();
}

QJsonObject statusArgs(const QString &id, const QString &status, const QString &reason) {
    return {{"p_association_id", id}, {"p_status", status}, {"p_reason", reason}};
}

} // namespace

TEST(ConsoleAssociationRights, RefusedCallersWriteNothing) {
    const TestTenant target = createTenant();
    const TestTenant other = createTenant();
    // Status and isActive are separate switches. Each of these two accounts turns off just one of
    // them, so a check that looked at only one would let the other account through.
    StaffSetup suspendedSetup;
    suspendedSetup.status = QStringLiteral("suspended");
    const TestMember suspended = createStaff(suspendedSetup);
    StaffSetup inactiveSetup;
    inactiveSetup.isActive = false;
    const TestMember inactive = createStaff(inactiveSetup);
    const QStringList before = stateOf(target.associationId);

    const struct {
        const char *who;
        QByteArray token;
    } callers[] = {{"anonymous", {}},
                   {"member", target.member.token},
                   {"own administrator", target.admin.token},
                   {"other association's administrator", other.admin.token},
                   {"suspended staff", suspended.token},
                   {"deactivated staff", inactive.token}};
    for (const auto &c : callers) {
        const HttpResult status =
            rpc("super_admin_update_association_status",
                statusArgs(target.associationId, "suspended", "Abuse"), c.token);
        // Either code counts as a refusal, because the list mixes a caller without a token with
        // callers who are signed in but lack the right.
        EXPECT_TRUE(status.status == 401 || status.status == 403)
            << c.who << " " << status.status << " " << status.body.toStdString();
        const HttpResult flag =
            rpc("super_admin_flag_association",
                {{"p_association_id", target.associationId}, {"p_summary", "Concern"}}, c.token);
        EXPECT_TRUE(flag.status == 401 || flag.status == 403) << c.who << " " << flag.status;
        const HttpResult balances = rpc("super_admin_association_balances", {}, c.token);
        EXPECT_TRUE(balances.status == 401 || balances.status == 403)
            << c.who << " " << balances.status;
    }
    // One check after the loop covers all six callers, since a write by any of them would still
    // show here.
    EXPECT_EQ(stateOf(target.associationId), before);
    EXPECT_EQ(actionsOf(target.associationId), 0);
    EXPECT_EQ(flagsOf(target.associationId), 0);
}

// The caller is live staff with full rights, so each refusal comes from the input alone.
TEST(ConsoleAssociationRights, BadInputIsRefused) {
    const TestTenant target = createTenant();
    const TestMember staff = createStaff();
    const QStringList before = stateOf(target.associationId);
    // Status names match by exact case. The blank reason mixes spaces, a newline and a tab, so
    // trimming spaces alone would not catch it. The unknown association is a well-formed uuid,
    // which makes the answer 404 and not the 400 of malformed input.
    const struct {
        const char *what;
        QJsonObject args;
        int status;
    } cases[] = {
        {"unknown status", statusArgs(target.associationId, "archived", "Reason"), 400},
        {"status in another case", statusArgs(target.associationId, "Suspended", "Reason"), 400},
        {"blank reason", statusArgs(target.associationId, "suspended", " \n\t "), 400},
        {"too long a reason", statusArgs(target.associationId, "suspended", QString(5000, 'x')),
         400},
        {"unknown association", statusArgs(newUuid(), "suspended", "Reason"), 404},
    };
    for (const auto &c : cases) {
        const HttpResult r = rpc("super_admin_update_association_status", c.args, staff.token);
        EXPECT_EQ(r.status, c.status) << c.what << " " << r.body.toStdString();
    }
    const HttpResult blankFlag =
        rpc("super_admin_flag_association",
            {{"p_association_id", target.associationId}, {"p_summary", "   "}}, staff.token);
    EXPECT_EQ(blankFlag.status, 400);
    EXPECT_EQ(stateOf(target.associationId), before);
    EXPECT_EQ(actionsOf(target.associationId), 0);
    EXPECT_EQ(flagsOf(target.associationId), 0);
}

TEST(ConsoleAssociationRights, StatusChangesCarryTheirAuditRow) {
    const TestTenant target = createTenant();
    const TestMember staff = createStaff();
    const QString actor = staffRowId(staff);

    // The blanks around the reason are there to be trimmed: both the association and its audit row
    // must hold "Unpaid fines".
    HttpResult r =
        rpc("super_admin_update_association_status",
            statusArgs(target.associationId, "suspended", "  Unpaid fines  "), staff.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    // One requested status sets three columns: "suspended" becomes platform_status, while status
    // turns to "inactive" and is_active to false.
    EXPECT_EQ(stateOf(target.associationId),
              (QStringList{"inactive", "suspended", "false", "Unpaid fines"}));
    // The ->> operator gives the value as text, while ? only asks whether the key suspended_at is
    // present, so the test needs no exact time.
    const SqlResult audit = adminSql(
        "select action, reason, severity, actor_super_admin_id::text, previous_state::text, "
        "new_state->>'status', (new_state ? 'suspended_at')::text from "
        "public.super_admin_association_actions where association_id = $1::uuid",
        {target.associationId.toUtf8()});
    // This has to be fatal, because the lines below index rows[0].
    ASSERT_EQ(audit.rows.size(), 1) << audit.error.toStdString();
    EXPECT_EQ(audit.rows[0][0], "association_suspended");
    EXPECT_EQ(audit.rows[0][1], "Unpaid fines");
    EXPECT_EQ(audit.rows[0][2], "critical");
    EXPECT_EQ(audit.rows[0][3], actor);
    // The stored state is parsed and not compared as text, so key order and spacing do not matter.
    // toBool gives false for anything but a JSON boolean, so is_active must be a real true and not
    // the string "true".
    const QJsonObject previous = QJsonDocument::fromJson(audit.rows[0][4].toUtf8()).object();
    EXPECT_EQ(previous.value("status").toString(), "active");
    EXPECT_EQ(previous.value("is_active").toBool(), true);
    EXPECT_EQ(audit.rows[0][5], "inactive");
    EXPECT_EQ(audit.rows[0][6], "true");

    r = rpc("super_admin_update_association_status",
            statusArgs(target.associationId, "active", "Settled"), staff.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    // Reactivating replaces the review reason with the new one and does not clear it; the query
    // below shows that the suspension and flag times are cleared.
    EXPECT_EQ(stateOf(target.associationId), (QStringList{"active", "active", "true", "Settled"}));
    EXPECT_EQ(adminSql("select suspended_at is null and flagged_at is null from "
                       "public.associations where id = $1::uuid",
                       {target.associationId.toUtf8()})
                  .value(),
              "t");

    // A flag and its status change, the flag written first, both by the staff member.
    r = rpc("super_admin_flag_association",
            {{"p_association_id", target.associationId}, {"p_summary", " Odd transfers "}},
            staff.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    // The request held only the id and a summary, so status, flag_type, risk_level and the author
    // are filled in by the procedure. The summary is trimmed as the reason was.
    const SqlResult flag = adminSql(
        "select summary, status, flag_type, risk_level, created_by_super_admin_id::text from "
        "public.super_admin_association_flags where association_id = $1::uuid",
        {target.associationId.toUtf8()});
    ASSERT_EQ(flag.rows.size(), 1);
    EXPECT_EQ(flag.rows[0], (QStringList{"Odd transfers", "open", "review", "medium", actor}));
    EXPECT_EQ(stateOf(target.associationId)[1], "flagged");
    // Suspending, reactivating and flagging add up to three audit rows, one for each call.
    EXPECT_EQ(actionsOf(target.associationId), 3);
}

// Makes the audit insert fail on purpose and checks that the change made in the same call is
// undone with it.
TEST(ConsoleAssociationRights, AFailedAuditChangesNothing) {
    const TestTenant target = createTenant();
    const TestMember staff = createStaff();
    const QString poison = unique("poison");
    // The audit insert of exactly this reason fails; other tests' rows are untouched.
    const QByteArray constraint = "audit_poison_" + poison.right(8).toLatin1();
    // "not valid" skips the check of rows already in the table but still applies to each new
    // insert. ALTER TABLE takes no bound parameters, so the generated reason and the constraint
    // name are joined into the statement.
    const SqlResult added =
        adminSql("alter table public.super_admin_association_actions add "
                 "constraint " +
                 constraint + " check (reason <> '" + poison.toUtf8() + "') not valid");
    ASSERT_TRUE(added.ok) << added.error.toStdString();
    const QStringList before = stateOf(target.associationId);
    const HttpResult status =
        rpc("super_admin_update_association_status",
            statusArgs(target.associationId, "suspended", poison), staff.token);
    // The constraint sits on the audit table's reason, so this call fails through it only because
    // the summary is used as that reason. As the flag is written first, finding no flag afterwards
    // shows that a row already inserted was rolled back.
    const HttpResult flag =
        rpc("super_admin_flag_association",
            {{"p_association_id", target.associationId}, {"p_summary", poison}}, staff.token);
    // The constraint is dropped before either result is checked. A fatal assertion placed between
    // adding and dropping would leave it on a table that other tests share.
    adminSql("alter table public.super_admin_association_actions drop constraint " + constraint);
    EXPECT_NE(status.status, 200);
    EXPECT_NE(flag.status, 200);
    EXPECT_EQ(stateOf(target.associationId), before);
    EXPECT_EQ(actionsOf(target.associationId), 0);
    EXPECT_EQ(flagsOf(target.associationId), 0);
}

TEST(ConsoleAssociationRights, StaffReachPlatformColumnsOnlyThroughTheProcedures) {
    const TestTenant target = createTenant();
    const TestMember staff = createStaff();
    const QStringList before = stateOf(target.associationId);
    const HttpResult r =
        api("PATCH", "/rest/v1/associations?id=eq." + target.associationId,
            toJson(QJsonObject{{"platform_status", "suspended"}, {"status", "inactive"}}),
            staff.token, {{"Prefer", "return=representation"}});
    // With return=representation the answer lists the rows changed. Row-level security may hide
    // the row and answer with success and an empty list, so both that and an error count as
    // refusal.
    EXPECT_TRUE(r.status >= 400 || r.array().isEmpty()) << r.status << r.body.toStdString();
    // The administrator keeps their own columns, never the platform's.
    const HttpResult admin =
        api("PATCH", "/rest/v1/associations?id=eq." + target.associationId,
            toJson(QJsonObject{{"platform_status", "suspended"}}), target.admin.token);
    // Administrators can edit other columns of this row, so an empty result is not enough here:
    // naming the platform's column must itself give an error.
    EXPECT_GE(admin.status, 400);
    EXPECT_EQ(stateOf(target.associationId), before);
}

TEST(ConsoleAssociationRights, AuditAndFlagsAreStaffReadsOnly) {
    const TestTenant target = createTenant();
    const TestTenant other = createTenant();
    const TestMember staff = createStaff();
    // This one call leaves a row in each table, the flag and its audit entry, so the loop can
    // expect exactly one row from both.
    ASSERT_EQ(rpc("super_admin_flag_association",
                  {{"p_association_id", target.associationId}, {"p_summary", "Review"}},
                  staff.token)
                  .status,
              200);
    for (const char *table : {"super_admin_association_actions", "super_admin_association_flags"}) {
        const QString path = QStringLiteral("/rest/v1/%1?association_id=eq.%2")
                                 .arg(QLatin1String(table), target.associationId);
        EXPECT_EQ(api("GET", path, {}, staff.token).array().size(), 1) << table;
        // Signed-in callers without the right get a normal answer with no rows, as row filtering
        // works, while a request without a token must not get 200 at all.
        for (const QByteArray &token :
             {target.admin.token, target.member.token, other.admin.token}) {
            const HttpResult r = api("GET", path, {}, token);
            EXPECT_EQ(r.status, 200);
            EXPECT_TRUE(r.array().isEmpty()) << table;
        }
        EXPECT_NE(api("GET", path, {}, {}).status, 200) << table;
        // Nobody writes them directly, staff included.
        const HttpResult insert =
            api("POST", QStringLiteral("/rest/v1/%1").arg(QLatin1String(table)),
                toJson(QJsonObject{{"association_id", target.associationId},
                                   {"summary", "x"},
                                   {"reason", "x"},
                                   {"action", "x"},
                                   {"severity", "x"}}),
                staff.token);
        EXPECT_GE(insert.status, 400) << table;
        const HttpResult update =
            api("PATCH", path, toJson(QJsonObject{{"status", "resolved"}}), staff.token);
        EXPECT_GE(update.status, 400) << table;
    }
    // Read past the API, the flag is still "open" and there is still one audit row, so none of the
    // attempted writes took effect.
    EXPECT_EQ(adminSql("select status from public.super_admin_association_flags where "
                       "association_id = $1::uuid",
                       {target.associationId.toUtf8()})
                  .value(),
              "open");
    EXPECT_EQ(actionsOf(target.associationId), 1);
}

TEST(ConsoleAssociationRights, NeitherTableTravelsOverRealtime) {
    const TestMember staff = createStaff();
    for (const char *table : {"super_admin_association_actions", "super_admin_association_flags"}) {
        TestSocket socket;
        // The words looked for belong to the answer that tells the client to check that Realtime
        // is enabled, so finding them means the subscription was turned down. Staff may read both
        // tables, so the refusal is not for want of read rights.
        EXPECT_TRUE(joinAnswer(socket, tableChangesJoin(unique("assoc_rt"), table, staff.token))
                        .contains("Realtime is enabled"))
            << table;
    }
}

TEST(ConsoleAssociationRights, BalancesFollowTheNetRule) {
    const TestTenant target = createTenant();
    const TestMember staff = createStaff();
    const QByteArray id = target.associationId.toUtf8();
    const QByteArray member = target.member.id.toUtf8();
    // Seven rows go in with one statement, so all are stored or none. T-1 has a net amount of 0
    // and T-2 one of 20.25 that differs from its gross less fee, 49; the pending and rejected rows
    // must not count. "returning 1" gives the final select rows to count.
    const SqlResult seeded = adminSql(
        "with p as (insert into public.member_payments (association_id, member_id, "
        "payment_number, status, gross_amount, platform_fee, net_amount_to_association) values "
        "($1::uuid, $2::uuid, 'T-1', 'approved', 100, 3, 0), ($1::uuid, $2::uuid, 'T-2', "
        "'approved', 50, 1, 20.25), ($1::uuid, $2::uuid, 'T-3', 'pending', 500, 0, 500) "
        "returning 1), o as (insert into public.offline_payments (association_id, title, amount, "
        "status) values ($1::uuid, 'Gift', 10, 'approved'), ($1::uuid, 'Held', 70, 'pending') "
        "returning 1), e as (insert into public.expenses (association_id, title, amount, status) "
        "values ($1::uuid, 'Hall', 5.5, 'approved'), ($1::uuid, 'Later', 9, 'rejected') "
        "returning 1) select (select count(*) from p) + (select count(*) from o) + "
        "(select count(*) from e)",
        {id, member});
    ASSERT_TRUE(seeded.ok) << seeded.error.toStdString();
    const HttpResult r = rpc("super_admin_association_balances", {}, staff.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    double balance = -1;
    for (const QJsonValue &v : r.array()) {
        const QJsonObject row = v.toObject();
        if (row.value("association_id").toString() == target.associationId)
            balance = row.value("total_balance").toVariant().toDouble();
    }
    // T-1 falls back to gross less fee, 100 - 3 = 97, and T-2 uses its stored net of 20.25. Adding
    // the gift of 10 and taking off the hall's 5.5 gives 121.75.
    EXPECT_DOUBLE_EQ(balance, 97 + 20.25 + 10 - 5.5);
}

namespace {

HttpResult deleteFree(const QString &id, const QString &name, const QString &reason,
                      const QByteArray &token) {
    return api("POST", "/functions/v1/super-admin-association-management",
               toJson(QJsonObject{{"action", "delete_free_association"},
                                  {"associationId", id},
                                  {"confirmationName", name},
                                  {"reason", reason}}),
               token);
}

int usersOf(const QString &associationId) {
    return count("select count(*) from public.users where association_id = $1::uuid",
                 associationId);
}

} // namespace

// Three tenants play different parts: one is to be deleted, one is protected by its paid plan, and
// one must survive untouched while its administrator serves as the outsider.
TEST(ConsoleAssociationRights, OnlyLiveStaffDeleteAFreeAssociationByItsExactName) {
    const TestTenant doomed = createTenant();
    const TestTenant paid = createTenant();
    const TestTenant kept = createTenant();
    const TestMember staff = createStaff();
    StaffSetup suspendedSetup;
    suspendedSetup.status = QStringLiteral("suspended");
    const TestMember suspended = createStaff(suspendedSetup);
    // Existing subscriptions are removed first, so the paid one inserted next is the only one the
    // association has.
    ASSERT_TRUE(adminSql("delete from public.subscriptions where association_id = $1::uuid",
                         {paid.associationId.toUtf8()})
                    .ok);
    const SqlResult plan = adminSql(
        "insert into public.subscriptions (association_id, plan_id, status) select $1::uuid, id, "
        "'active' from public.plans where lower(btrim(name)) <> 'free' limit 1 returning id",
        {paid.associationId.toUtf8()});
    // Without a plan other than the free one nothing is inserted. Stopping here keeps the "paid
    // plan" case from running against an association that has no paid plan.
    ASSERT_EQ(plan.rows.size(), 1) << plan.error.toStdString();
    const QString name = adminSql("select name from public.associations where id = $1::uuid",
                                  {doomed.associationId.toUtf8()})
                             .value();

    // Each entry departs from a valid request in one respect. Those with a wrong caller carry the
    // exact name and a reason, and those with a wrong name or reason carry the live staff token,
    // so the refusal can be traced to that one point.
    const struct {
        const char *what;
        QString id;
        QString name;
        QString reason;
        QByteArray token;
    } refused[] = {
        {"anonymous", doomed.associationId, name, "Spam", {}},
        {"member", doomed.associationId, name, "Spam", doomed.member.token},
        {"own administrator", doomed.associationId, name, "Spam", doomed.admin.token},
        {"other administrator", doomed.associationId, name, "Spam", kept.admin.token},
        {"suspended staff", doomed.associationId, name, "Spam", suspended.token},
        {"name in another case", doomed.associationId, name.toUpper(), "Spam", staff.token},
        {"name with blanks", doomed.associationId, " " + name, "Spam", staff.token},
        {"blank reason", doomed.associationId, name, " \t", staff.token},
        {"paid plan", paid.associationId,
         adminSql("select name from public.associations where id = $1::uuid",
                  {paid.associationId.toUtf8()})
             .value(),
         "Spam", staff.token},
    };
    for (const auto &c : refused) {
        const HttpResult r = deleteFree(c.id, c.name, c.reason, c.token);
        EXPECT_GE(r.status, 400) << c.what;
        // The default of true makes a missing "ok" fail, so the body must say false outright.
        // After the real deletion the default is false, and there the answer must say true.
        EXPECT_FALSE(r.object().value("ok").toBool(true)) << c.what << r.body.toStdString();
    }
    // createTenant leaves four users in an association; the same 4 returns below as the
    // member_count in the audit row.
    EXPECT_EQ(usersOf(doomed.associationId), 4);
    EXPECT_EQ(usersOf(paid.associationId), 4);

    const HttpResult done = deleteFree(doomed.associationId, name, " Spam ring ", staff.token);
    ASSERT_EQ(done.status, 200) << done.body.toStdString();
    EXPECT_TRUE(done.object().value("ok").toBool());
    EXPECT_EQ(
        count("select count(*) from public.associations where id = $1::uuid", doomed.associationId),
        0);
    EXPECT_EQ(usersOf(doomed.associationId), 0);
    // The login in auth.users has to go too, not only the profile row in public.users that usersOf
    // counts.
    EXPECT_EQ(count("select count(*) from auth.users where id = $1::uuid", doomed.member.id), 0);
    // This record is found by the id of an association that no longer exists, so it must outlive
    // the deletion. It also holds the reason without the blanks it was sent with.
    EXPECT_EQ(count("select count(*) from kelmar.association_deletions where association_id = "
                    "$1::uuid and reason = 'Spam ring'",
                    doomed.associationId),
              1);
    // The number of members is part of the state before the deletion and could not be counted
    // afterwards. The ->> operator returns text, hence the comparison with '4' in quotes.
    EXPECT_EQ(count("select count(*) from public.super_admin_platform_actions where target_id = "
                    "$1::uuid and previous_state->>'member_count' = '4'",
                    doomed.associationId),
              1);
    // The third tenant keeps its users and logins, which shows that the deletion was limited to
    // the one association.
    EXPECT_EQ(usersOf(kept.associationId), 4);
    EXPECT_EQ(count("select count(*) from auth.users where id = $1::uuid", kept.member.id), 1);
}

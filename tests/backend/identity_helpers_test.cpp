// The policy helpers every feature's row security is written in.
#include "support/admin_sql.h"
#include "support/test_tenants.h"

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Runs the query as userId, an empty id standing for a caller who is not signed in. EXPECT_TRUE
// records a failed query without leaving the test, so the caller's own comparison still runs
// afterwards.
QString scalar(const QString &userId, const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = sqlAs(userId, sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

} // namespace

TEST(IdentityHelpers, NormalisesRoleSlugsAndLabels) {
    // Letter case, outer blanks and the choice of space or underscore must not matter, and a run
    // of blanks counts as one: 'financial  secretary' gives financial_secretary. Qt tells a null
    // QByteArray from an empty one, so both are listed, and both must end as member.
    const QList<QPair<QByteArray, QString>> cases{
        {"assoc_admin", "assoc_admin"},
        {"  Association Administrator ", "assoc_admin"},
        {"association administration", "assoc_admin"},
        {"Association_Administrator", "assoc_admin"},
        {"superadmin", "super_admin"},
        {"Super Admin", "super_admin"},
        {"Treasurer", "treasurer"},
        {"SECRETARY", "secretary"},
        {"Public Relations Officer", "public_relations_officer"},
        {"financial  secretary", "financial_secretary"},
        {"member", "member"},
        {"", "member"},
        {QByteArray(), "member"},
    };
    for (const auto &[input, expected] : cases) {
        const SqlResult r = adminSql("select kelmar.norm_role($1)", {input});
        // ASSERT leaves the test at the first query that errors, while a wrong slug at the next
        // check is recorded and the loop goes on.
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.value(), expected) << "input: '" << input.toStdString() << "'";
    }
}

TEST(IdentityHelpers, ReportTheCallersAssociationRoleAndRights) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const QByteArray a = t.associationId.toUtf8();
    // concat_ws drops nulls. An anonymous caller has no association and no role, so the nine
    // values shrink to seven and the expected text starts at is_member_of. The casts spell
    // booleans as true and false instead of t and f.
    const QByteArray rights =
        "select concat_ws(',', kelmar.my_association_id(), kelmar.my_role(), "
        "kelmar.is_member_of($1::uuid)::text, kelmar.is_assoc_admin($1::uuid)::text, "
        "kelmar.is_finance_manager($1::uuid)::text, "
        "kelmar.is_finance_reader($1::uuid)::text, "
        "kelmar.is_voting_manager($1::uuid)::text, kelmar.is_host_role()::text, "
        "kelmar.is_staff()::text)";
    struct Case {
        QString who;
        QString userId;
        QString expected;
    };
    const TestMember inactive = addMember(t.associationId, QStringLiteral("treasurer"), false);
    const TestMember labelled =
        addMember(t.associationId, QStringLiteral("Association Administrator"));
    // my_role and is_host_role look at the caller alone, while the rights that take $1 need an
    // active membership in that association. So the deactivated treasurer and the other tenant's
    // administrator keep their role and a true host flag, yet get false for the five rights tied
    // to $1.
    const QList<Case> cases{
        {"admin", t.admin.id, t.associationId + ",assoc_admin,true,true,true,true,true,true,false"},
        {"treasurer", t.treasurer.id,
         t.associationId + ",treasurer,true,false,true,true,false,true,false"},
        {"secretary", t.secretary.id,
         t.associationId + ",secretary,true,false,false,true,true,true,false"},
        {"member", t.member.id,
         t.associationId + ",member,true,false,false,false,false,false,false"},
        {"label", labelled.id,
         t.associationId + ",assoc_admin,true,true,true,true,true,true,false"},
        {"inactive", inactive.id,
         t.associationId + ",treasurer,false,false,false,false,false,true,false"},
        {"other admin", other.admin.id,
         other.associationId + ",assoc_admin,false,false,false,false,false,true,false"},
        {"anon", QString(), "false,false,false,false,false,false,false"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scalar(c.userId, rights, {a}).toStdString(), c.expected.toStdString())
            << c.who.toStdString();
}

TEST(IdentityHelpers, StaffFlagNeedsAnActiveStaffRow) {
    const TestMember staff = createStaff();
    const TestMember owner = createStaff(true);
    const TestTenant t = createTenant();
    // The two flags are joined without a separator: 'truefalse' means staff but not owner.
    EXPECT_EQ(scalar(staff.id, "select kelmar.is_staff()::text || kelmar.is_staff_owner()::text"),
              "truefalse");
    EXPECT_EQ(scalar(owner.id, "select kelmar.is_staff()::text || kelmar.is_staff_owner()::text"),
              "truetrue");
    EXPECT_EQ(scalar(t.admin.id, "select kelmar.is_staff()::text"), "false");
    // A membership role naming staff grants nothing: only a super_admins row does.
    adminSql("update public.users set role_slug = 'super_admin' where id = $1::uuid",
             {t.member.id.toUtf8()});
    EXPECT_EQ(scalar(t.member.id, "select kelmar.is_staff()::text"), "false");

    // The row is put back to active before each case, so a single column differs from a valid
    // staff row. Without that, the suspended status of the first two cases would still be there in
    // the is_active case and hide whether that column counts.
    for (const auto &[column, value] : QList<QPair<QByteArray, QByteArray>>{
             {"status", "suspended"}, {"status", " Suspended "}, {"is_active", "false"}}) {
        adminSql("update public.super_admins set status = 'active', is_active = true "
                 "where auth_user_id = $1::uuid",
                 {staff.id.toUtf8()});
        // The column name is spliced into the text because SQL parameters carry values, not
        // identifiers.
        adminSql("update public.super_admins set " + column + " = $2 where auth_user_id = $1::uuid",
                 {staff.id.toUtf8(), value});
        EXPECT_EQ(scalar(staff.id, "select kelmar.is_staff()::text"), "false")
            << column.toStdString() << " = " << value.toStdString();
    }
    // Both columns are set, since the last case left is_active false. A null status must then
    // count as active.
    adminSql("update public.super_admins set status = null, is_active = true "
             "where auth_user_id = $1::uuid",
             {staff.id.toUtf8()});
    EXPECT_EQ(scalar(staff.id, "select kelmar.is_staff()::text"), "true") << "missing status";
}

TEST(IdentityHelpers, AssociationOpenPausedAndInactive) {
    const TestTenant t = createTenant();
    const QByteArray a = t.associationId.toUtf8();
    const QByteArray state = "select concat_ws(',', kelmar.association_open($1::uuid)::text, "
                             "kelmar.association_paused($1::uuid)::text, "
                             "kelmar.association_inactive($1::uuid)::text)";
    struct Case {
        QByteArray status;
        bool paused;
        QString expected;
    };
    // Open needs an active or blank status and no pause. Paused and inactive are independent of
    // each other, so an inactive association that is also paused gives 'false,true,true'.
    const QList<Case> cases{
        {"active", false, "true,false,false"},    {QByteArray(), false, "true,false,false"},
        {"", false, "true,false,false"},          {" Active", false, "true,false,false"},
        {"active", true, "false,true,false"},     {"inactive", false, "false,false,true"},
        {"Inactive ", false, "false,false,true"}, {"inactive", true, "false,true,true"},
    };
    for (const Case &c : cases) {
        // Both columns are written in every case, so the one shared association carries nothing
        // over from the case before.
        ASSERT_TRUE(adminSql("update public.associations set status = $2, is_paused = $3::boolean "
                             "where id = $1::uuid",
                             {a, c.status, c.paused ? "true" : "false"})
                        .ok);
        EXPECT_EQ(scalar(t.member.id, state, {a}).toStdString(), c.expected.toStdString())
            << "status '" << c.status.toStdString() << "' paused " << c.paused;
    }
    // Without a row all three are false, so "not open" does not imply paused or inactive.
    EXPECT_EQ(scalar(t.member.id, state, {"00000000-0000-4000-8000-000000000000"}),
              "false,false,false")
        << "a missing association is not open";
}

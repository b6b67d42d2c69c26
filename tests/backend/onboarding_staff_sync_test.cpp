// The staff sign-in check the login page calls after a refused password: 2xx only when a second
// sign-in with the same credentials succeeds, for active staff only, never a password change,
// and a limit on attempts per address.
#include "onboarding_fixture.h"
#include "support/admin_sql.h"
#include "support/test_tenants.h"

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

HttpResult sync(const QString &email, const QString &password) {
    return api("POST", "/functions/v1/super-admin-auth-sync",
               toJson(QJsonObject{{"email", email}, {"password", password}}));
}

int signInStatus(const QString &email, const QString &password) {
    return api("POST", "/auth/v1/token?grant_type=password",
               toJson(QJsonObject{{"email", email}, {"password", password}}))
        .status;
}

// Kept as the query's text, since it is only compared with an earlier reading.
QString sessionCount(const QString &userId) {
    return adminSql("select count(*) from auth.sessions where user_id = $1::uuid",
                    {userId.toUtf8()})
        .value();
}

// Read before and after a refused call, so a password rewritten behind an error answer still
// shows.
QString passwordHash(const QString &userId) {
    return adminSql("select encrypted_password from auth.users where id = $1::uuid",
                    {userId.toUtf8()})
        .value();
}

} // namespace

TEST(OnboardingStaffSync, AcceptsOnlyAnActiveStaffAccountWithItsOwnPassword) {
    const TestMember staff = createStaff();
    // The baseline is taken after the account is made, so sessions that came with it do not count
    // against the check.
    const QString before = sessionCount(staff.id);
    const HttpResult ok = sync(staff.email, staff.password);
    EXPECT_EQ(ok.status, 200) << ok.body.toStdString();
    // Its trial sign-in leaves no session behind, and the promised sign-in works.
    EXPECT_EQ(sessionCount(staff.id), before);
    // Has to follow the session count, because this sign-in opens a session of its own.
    EXPECT_EQ(signInStatus(staff.email, staff.password), 200);

    // Each of the accounts below differs from an accepted one in a single respect and is tried
    // with its own right password, so the refusal can only come from that respect.
    const TestTenant tenant = createTenant();
    const TestMember suspended = createStaff();
    adminSql("update public.super_admins set status = 'suspended' where auth_user_id = $1::uuid",
             {suspended.id.toUtf8()});
    const TestMember inactive = createStaff();
    adminSql("update public.super_admins set is_active = false where auth_user_id = $1::uuid",
             {inactive.id.toUtf8()});
    const TestMember unconfirmed = createStaff();
    adminSql("update auth.users set email_confirmed_at = null where id = $1::uuid",
             {unconfirmed.id.toUtf8()});

    // `userId` stays empty for an address without an account, where there is no hash to compare.
    struct Case {
        const char *what;
        QString email, password, userId;
        int status;
    };
    // Every complete but unacceptable pair gets the same 401, so the status does not tell an
    // unknown address from a wrong password; only the missing password is a 400. The staff address
    // gets three sync calls in this test (one accepted, one wrong, one empty), fewer than the five
    // that the limit test makes before it meets a 429.
    const Case cases[] = {
        {"wrong password", staff.email, "not-the-password", staff.id, 401},
        {"not staff", tenant.admin.email, tenant.admin.password, tenant.admin.id, 401},
        {"suspended staff", suspended.email, suspended.password, suspended.id, 401},
        {"inactive staff", inactive.email, inactive.password, inactive.id, 401},
        {"unconfirmed staff", unconfirmed.email, unconfirmed.password, unconfirmed.id, 401},
        {"unknown address", uniqueEmail("ghost"), "whatever-password", {}, 401},
        {"empty password", staff.email, "", staff.id, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString hash = c.userId.isEmpty() ? QString() : passwordHash(c.userId);
        const HttpResult r = sync(c.email, c.password);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        EXPECT_FALSE(r.object().value("error").toString().isEmpty());
        if (!c.userId.isEmpty()) {
            EXPECT_EQ(passwordHash(c.userId), hash);
        }
    }
    // The typed password did not become the staff password.
    EXPECT_EQ(signInStatus(staff.email, "not-the-password"), 400);
    EXPECT_EQ(signInStatus(staff.email, staff.password), 200);
}

TEST(OnboardingStaffSync, LimitsAttemptsPerAddress) {
    const TestMember staff = createStaff();
    // Five refusals use up the allowance. ASSERT ends the test at the first other status, since
    // the 429 checks below mean nothing unless all five were counted.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(sync(staff.email, "guess-" + QString::number(i)).status, 401) << i;
    // Even the right password now waits, whatever the spelling of the address.
    EXPECT_EQ(sync(staff.email, staff.password).status, 429);
    // Upper case with spaces around it lands on the same counter, so the address is normalised
    // before it is counted.
    EXPECT_EQ(sync("  " + staff.email.toUpper() + " ", staff.password).status, 429);
    // A fresh address from the same client still gets the plain 401: the counter belongs to the
    // address, not to the caller.
    EXPECT_EQ(sync(createStaff().email, "guess").status, 401);
}

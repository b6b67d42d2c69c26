// The paused-user support data against the shared test backend: who counts as blocked, and the
// names and contacts gathered for the support page, with their fallbacks.
#include "shell_session_fixture.h"

#include "features/inactive_user/services/inactive_user_support_service.h"

#include <QRandomGenerator>

using namespace kelmar;
using namespace kelmar::test;

namespace {

void setPeople(const TestTenant &t) {
    setUser(t.admin.id, "first_name = ' Ada ', last_name = 'Admin ', phone = ' +1 555 0100 '");
    setAssociation(t.associationId, "email = ' office@assoc.test ', phone = ' +1 555 0199 '");
}

// E-mail addresses are unique even when blank: a blank of spaces and tabs no other row has.
QByteArray uniqueBlank() {
    // One random number decides 64 characters, lowest bit first, a set bit giving a space and a
    // clear one a tab: a number ending in binary 01 starts the text with space, tab. Two calls in
    // one test therefore practically cannot collide on the unique e-mail column, which a fixed
    // blank would do at the second row.
    const quint64 bits = QRandomGenerator::global()->generate64();
    QByteArray blank;
    for (int i = 0; i < 64; ++i)
        blank += ((bits >> i) & 1) ? ' ' : '\t';
    return blank;
}

// A new service for each call keeps one object's state from reaching the next call, so a second
// fetch in a test shows the rows as they are then. The temporary lives until await returns.
std::optional<InactiveUserSupportData> current() {
    return await(InactiveUserSupportService().fetchCurrentSupportData());
}
// An empty result here means the user is not blocked; current() gives data for an active member
// too.
std::optional<InactiveUserSupportData> blocked() {
    return await(InactiveUserSupportService().fetchBlockedSupportDataIfAny());
}

// The last active administrator cannot be deactivated through the workspace's own rules; the
// set-up steps around them.
void deactivateBypassingRules(const QString &userId) {
    // While the replication role is replica, PostgreSQL does not fire ordinary triggers, so the
    // update goes through. The last statement must restore the role, or later statements on the
    // same connection would skip their triggers as well.
    const SqlResult r = adminSql(("set session_replication_role = replica; "
                                  "update public.users set is_active = false where id = '" +
                                  userId + "'; set session_replication_role = origin;")
                                     .toUtf8());
    // A fatal assertion returns from this helper alone, not from the test that called it, and
    // compiles only because the helper returns void.
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

} // namespace

TEST(InactiveUserSupport, RestrictedRolesAreEveryoneButStaffAndAdministrators) {
    // Exemption goes by a short list of spellings after trimming and ignoring case: " SuperAdmin "
    // passes, yet "association_administrator" with an underscore does not. An empty role counts as
    // restricted.
    const struct {
        const char *role;
        bool restricted;
    } rows[] = {
        {"member", true},       {" TREASURER ", true},   {"", true},
        {"president", true},    {"assoc_admin", false},  {"Association Administrator", false},
        {"super_admin", false}, {" SuperAdmin ", false}, {"association_administrator", true},
    };
    for (const auto &row : rows)
        EXPECT_EQ(isRestrictedInactiveUserRole(QString::fromUtf8(row.role)), row.restricted)
            << row.role;
    // A null string is a different value from the empty one in the table, so it has its own check.
    EXPECT_TRUE(isRestrictedInactiveUserRole(QString()));
}

TEST(InactiveUserSupport, ADeactivatedMemberGetsTheAdministratorsContacts) {
    const TestTenant tenant = createTenant();
    setPeople(tenant);
    // The role is stored with blanks and capitals and must come back unchanged in roleSlug: it is
    // normalised for the decision, not in the data.
    const TestMember user = addMember(tenant.associationId, QStringLiteral(" TREASURER "), false);
    setUser(user.id, "first_name = null, last_name = null");
    ShellSession session;
    session.signIn(user);

    const std::optional<InactiveUserSupportData> data = blocked();
    ASSERT_TRUE(data.has_value());
    // Both names are null, so the general wording takes their place.
    EXPECT_EQ(data->userName, "Association member");
    EXPECT_EQ(data->userEmail, user.email);
    EXPECT_EQ(data->roleSlug, " TREASURER ");
    EXPECT_FALSE(data->isActive);
    EXPECT_EQ(data->associationName, tenant.name);
    EXPECT_EQ(data->adminName, "Ada Admin");
    EXPECT_EQ(data->adminEmail, tenant.admin.email);
    EXPECT_EQ(data->adminPhone, "+1 555 0100");
    EXPECT_EQ(data->associationEmail, "office@assoc.test");
    EXPECT_EQ(data->associationPhone, "+1 555 0199");
    // Administrator and association both have contacts here, and the administrator's come first.
    EXPECT_EQ(data->preferredEmail(), tenant.admin.email);
    EXPECT_EQ(data->preferredPhone(), "+1 555 0100");
}

TEST(InactiveUserSupport, ContactsFallBackToTheAssociationsOwn) {
    const TestTenant tenant = createTenant();
    setPeople(tenant);
    // An administrator with a blank e-mail but a phone.
    setUser(tenant.admin.id, "email = '" + uniqueBlank() + "'");
    const TestMember user = addMember(tenant.associationId, QStringLiteral("member"), false);
    // A row without an e-mail of its own takes the session's.
    setUser(user.id, "email = '" + uniqueBlank() + "'");
    ShellSession session;
    session.signIn(user);
    std::optional<InactiveUserSupportData> data = blocked();
    ASSERT_TRUE(data.has_value());
    // The row's own address is blank, so this value can come only from the signed-in session.
    EXPECT_EQ(data->userEmail, user.email);
    // The fallback works field by field: the blank e-mail gives way to the association's while the
    // administrator's phone is kept.
    EXPECT_EQ(data->preferredEmail(), "office@assoc.test");
    EXPECT_EQ(data->preferredPhone(), "+1 555 0100");
    EXPECT_TRUE(data->hasEmailContact());

    // Without an active administrator the association is the only contact.
    deactivateBypassingRules(tenant.admin.id);
    // Same session, second fetch: the change of the administrator's row must show without signing
    // in again.
    data = blocked();
    ASSERT_TRUE(data.has_value());
    // The inactive administrator's name is dropped along with the contacts, and a title stands in
    // for it.
    EXPECT_EQ(data->adminName, "Association Administrator");
    EXPECT_EQ(data->adminEmail, "");
    EXPECT_EQ(data->adminPhone, "");
    EXPECT_EQ(data->preferredEmail(), "office@assoc.test");
    EXPECT_EQ(data->preferredPhone(), "+1 555 0199");
}

TEST(InactiveUserSupport, OnlyInactiveUsersOfRestrictedRolesAreBlocked) {
    const TestTenant tenant = createTenant();
    for (const char *role : {"assoc_admin", "Association Administrator", "super_admin"}) {
        SCOPED_TRACE(role);
        const TestMember user = addMember(tenant.associationId, QStringLiteral("member"), false);
        // The user is added inactive and then given the role directly, so the role is the one
        // thing that spares them from being blocked.
        setUser(user.id, QByteArray("role_slug = '") + role + "'");
        ShellSession session;
        session.signIn(user);
        EXPECT_FALSE(blocked().has_value());
    }
    {
        SCOPED_TRACE("active member");
        ShellSession session;
        session.signIn(tenant.member);
        EXPECT_FALSE(blocked().has_value());
        // Shows that the empty result above comes from the user being active, not from a failed
        // fetch.
        const std::optional<InactiveUserSupportData> data = current();
        ASSERT_TRUE(data.has_value());
        EXPECT_TRUE(data->isActive);
        EXPECT_EQ(data->associationName, tenant.name);
    }
    {
        SCOPED_TRACE("no session, no association");
        ShellSession session;
        EXPECT_FALSE(current().has_value());
        // Signed in this time, but with no association to gather contacts from, which also gives
        // no data.
        session.signIn(createLoneUser());
        EXPECT_FALSE(current().has_value());
    }
}

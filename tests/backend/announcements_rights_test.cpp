// Row security of the announcements through the REST protocol, across two associations and the
// roles: who reads them, who posts them and in whose name, and that nobody changes or removes
// one afterwards; and the demo rows each account sees.
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Asks PostgREST to send back the rows a write touched. A PATCH or DELETE that row security leaves
// without a matching row still answers with success, and the empty array is then the sign that
// nothing happened.
const Headers kReturn{{"Prefer", "return=representation"}};

// The association and the user are separate arguments, so a test can pair a caller with a foreign
// association or another user's name while the rest of the body stays valid.
QJsonObject announcement(const QString &associationId, const QString &userId,
                         const QString &entityId) {
    return {{"association_id", associationId},
            {"user_id", userId},
            {"user_name", "Test User"},
            {"action", "create"},
            {"entity_type", "meeting"},
            {"entity_id", entityId},
            {"description", "<b>Board</b> meeting"},
            {"metadata", QJsonObject{}},
            {"created_at", "2026-12-01T10:15:00.000"}};
}

// Inserts as the administrator, past the row security under test, and gives the new row's id. The
// description is the text NoClientChangesOrRemovesAnAnnouncement later expects to find unchanged.
QString insertAnnouncement(const QString &associationId) {
    return adminSql("insert into public.announcements (association_id, action, entity_id, "
                    "description) values ($1::uuid, 'join', $2, 'A member joined') returning id",
                    {associationId.toUtf8(), unique("entry").toUtf8()})
        .value();
}

// Counts the rows of one association that the token's owner gets. It expects status 200, since row
// security filters rows and does not refuse the request.
int visible(const QString &associationId, const QByteArray &token) {
    const HttpResult r =
        api("GET", "/rest/v1/announcements?select=*&association_id=eq." + associationId, {}, token);
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return int(r.array().size());
}

TEST(AnnouncementsRights, ActiveUsersOfTheAssociationAndStaffReadIt) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    insertAnnouncement(a.associationId);
    insertAnnouncement(a.associationId);
    insertAnnouncement(b.associationId);
    const TestMember inactive = addMember(a.associationId, "member", false);
    const TestMember staff = createStaff();
    const TestMember lone = createLoneUser();
    // Association a has two rows and b has one, so the numbers tell the two apart: staff get 2 and
    // 1, while a's active users get 2 and 0. The inactive member and the user without an
    // association get an empty list.
    const struct {
        const char *who;
        QByteArray token;
        int ownRows;
        int otherRows;
    } readers[] = {
        {"admin", a.admin.token, 2, 0},
        {"treasurer", a.treasurer.token, 2, 0},
        {"secretary", a.secretary.token, 2, 0},
        {"member", a.member.token, 2, 0},
        {"inactive member", inactive.token, 0, 0},
        {"user without association", lone.token, 0, 0},
        {"staff", staff.token, 2, 1},
        {"anonymous", {}, 0, 0},
    };
    for (const auto &r : readers) {
        SCOPED_TRACE(r.who);
        const HttpResult own =
            api("GET", "/rest/v1/announcements?select=*&association_id=eq." + a.associationId, {},
                r.token);
        // An anonymous request may end in either of two ways. A refusal is settled here; a status
        // of 200 goes on to the counts below, which must both be 0.
        if (r.token.isEmpty() && own.status != 200) {
            EXPECT_GE(own.status, 400); // anonymous callers may be refused outright
            continue;
        }
        EXPECT_EQ(int(own.array().size()), r.ownRows) << own.body.toStdString();
        EXPECT_EQ(visible(b.associationId, r.token), r.otherRows);
    }
    // Every column a reader gets is the row's own.
    const HttpResult row = api(
        "GET", "/rest/v1/announcements?select=*&association_id=eq." + a.associationId + "&limit=1",
        {}, a.member.token);
    // Looks for the key, not its value, so a null column passes. With no row at all the object is
    // empty and each column fails by name.
    for (const char *column : {"id", "association_id", "user_name", "action", "entity_type",
                               "entity_id", "description", "metadata", "created_at"})
        EXPECT_TRUE(row.array().at(0).toObject().contains(QString::fromLatin1(column))) << column;
}

TEST(AnnouncementsRights, AdministratorsAndSecretariesPostForTheirOwnAssociationInTheirName) {
    const TestTenant a = createTenant();
    const TestTenant b = createTenant();
    // The last two rows use the administrator, who may post, and change one thing against the
    // first row: the association or the user. Their refusal therefore cannot be due to the role.
    const struct {
        const char *who;
        const TestMember *caller;
        QString associationId;
        QString userId;
        bool allowed;
    } cases[] = {
        {"admin", &a.admin, a.associationId, a.admin.id, true},
        {"secretary", &a.secretary, a.associationId, a.secretary.id, true},
        {"treasurer", &a.treasurer, a.associationId, a.treasurer.id, false},
        {"member", &a.member, a.associationId, a.member.id, false},
        {"admin for another association", &a.admin, b.associationId, a.admin.id, false},
        {"admin in another user's name", &a.admin, a.associationId, a.member.id, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        // A fresh entity id for each request keeps a refusal from being caused by an earlier row.
        const HttpResult r = api("POST", "/rest/v1/announcements",
                                 toJson(announcement(c.associationId, c.userId, unique("entry"))),
                                 c.caller->token, kReturn);
        // Dividing by 100 accepts any 2xx status, 200 as well as 201, and the comparison covers
        // both directions: a forbidden post that succeeds fails too.
        EXPECT_EQ(r.status / 100 == 2, c.allowed) << r.status << r.body.toStdString();
    }
    const HttpResult anonymous =
        api("POST", "/rest/v1/announcements",
            toJson(announcement(a.associationId, a.admin.id, unique("entry"))), {}, kReturn);
    EXPECT_GE(anonymous.status, 400);
}

TEST(AnnouncementsRights, NoClientChangesOrRemovesAnAnnouncement) {
    const TestTenant a = createTenant();
    const QString id = insertAnnouncement(a.associationId);
    const TestMember staff = createStaff();
    for (const QByteArray &token :
         {a.admin.token, a.secretary.token, a.member.token, staff.token}) {
        const HttpResult patch =
            api("PATCH", "/rest/v1/announcements?id=eq." + id,
                toJson(QJsonObject{{"description", "rewritten"}}), token, kReturn);
        // Either outcome will do: an error status, or a success that touched no row.
        EXPECT_TRUE(patch.status >= 400 || patch.array().isEmpty()) << patch.body.toStdString();
        const HttpResult remove =
            api("DELETE", "/rest/v1/announcements?id=eq." + id, {}, token, kReturn);
        EXPECT_TRUE(remove.status >= 400 || remove.array().isEmpty()) << remove.body.toStdString();
    }
    // The final proof, read past row security: a changed text or a deleted row would both fail the
    // comparison.
    EXPECT_EQ(adminSql("select description from public.announcements where id = $1", {id.toUtf8()})
                  .value(),
              "A member joined");
}

TEST(AnnouncementsRights, OversizedTextIsRefused) {
    const TestTenant a = createTenant();
    QJsonObject big = announcement(a.associationId, a.admin.id, unique("entry"));
    // The caller is an administrator posting for their own association in their own name, so the
    // 6000 characters are what is left to refuse.
    big["description"] = QString(6000, QLatin1Char('x'));
    EXPECT_GE(api("POST", "/rest/v1/announcements", toJson(big), a.admin.token, kReturn).status,
              400);
}

QByteArray seedFile(const char *name) {
    QFile f(QStringLiteral(":/seed/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Runs one query as the user with this email and then becomes the administrator again. It needs an
// open transaction, because a savepoint cannot exist outside one, and all the calls must share its
// connection.
QString valueAs(const QByteArray &email, const QByteArray &sql) {
    adminSql("savepoint as_user");
    // The user's id is looked up before the role changes, while auth.users can still be read. The
    // final true limits the claims to the transaction.
    adminSql("select set_config('request.jwt.claims', jsonb_build_object('role', "
             "'authenticated', 'sub', (select id from auth.users where email = $1))::text, true)",
             {email});
    adminSql("set local role authenticated");
    const SqlResult r = adminSql(sql);
    // Undoes the role and the claims together, and also brings the transaction back after a failed
    // query, so the next call can run. That is why the result is checked only afterwards.
    adminSql("rollback to savepoint as_user");
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

TEST(NotificationsDemoSeed, EachRoleHasThreePagesOfNoticesAndTheAssociationItsAnnouncements) {
    // The demo rows exist only inside this transaction; the rollback at the end takes them away
    // again.
    ASSERT_TRUE(adminSql("begin").ok);
    ASSERT_TRUE(adminSql("select set_config('kelmar.demo_password', 'Demo-test-pw-1', true)").ok);
    // The notifications file runs twice on purpose of the counts below: 45 and 25 hold only if the
    // second run adds nothing.
    for (const char *file : {"demo.sql", "demo_notifications.sql", "demo_notifications.sql"}) {
        const SqlResult r = adminSql(seedFile(file));
        ASSERT_TRUE(r.ok) << file << ": " << r.error.toStdString();
    }
    for (const char *email : {"admin@demo.kelmar.test", "treasurer@demo.kelmar.test",
                              "secretary@demo.kelmar.test", "member@demo.kelmar.test"}) {
        SCOPED_TRACE(email);
        EXPECT_EQ(valueAs(email, "select count(*) from public.notifications"), "45");
        // PostgreSQL writes a true boolean as "t". Some notices must be read and some unread, so 0
        // and 45 both fail.
        EXPECT_EQ(valueAs(email, "select count(*) > 0 and count(*) < 45 from "
                                 "public.notifications where is_read"),
                  "t");
        EXPECT_EQ(valueAs(email, "select count(*) from public.announcements"), "25");
        // now() is the start of the transaction in PostgreSQL, so the 24-hour limit does not shift
        // between the queries.
        EXPECT_EQ(valueAs(email, "select count(*) from public.announcements where created_at > "
                                 "now() - interval '24 hours'"),
                  "1");
    }
    // An administrator of another association gets 1 announcement and no notices, so the 25 and 45
    // above do not leak across.
    EXPECT_EQ(valueAs("other-admin@other.kelmar.test", "select count(*) from public.announcements"),
              "1");
    EXPECT_EQ(valueAs("other-admin@other.kelmar.test", "select count(*) from public.notifications"),
              "0");
    adminSql("rollback");
}

} // namespace

// association-admin-delete-association: the exact name confirms it; the association's rows,
// users, logins and stored objects go together, or nothing goes.
#include "lifecycle_fixture.h"
#include "storage_fixture.h"

#include "support/admin_sql.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kelmar::test;
using namespace kelmar::test::lifecycle;

namespace {

const QString kDelete = QStringLiteral("association-admin-delete-association");

// The defaults form a complete, valid request, so a test states only the name and the field it
// wants to break.
QJsonObject deleteBody(const QString &confirmationName, const QString &reason = "other",
                       const QJsonValue &otherReason = "Testing the deletion") {
    return QJsonObject{{"action", "delete_my_association"},
                       {"confirmationName", confirmationName},
                       {"reason", reason},
                       {"otherReason", otherReason}};
}

// An object is reached in two ways: by key through the public storage route, and by id for its
// database row and its file on disk.
struct Stored {
    QString key;
    QString id;
};

// A banner uploaded by the association's administrator through the storage API.
Stored uploadBanner(const TestTenant &t) {
    const QString key = QStringLiteral("banners/%1/banner_1766800000000.png").arg(t.associationId);
    const HttpResult up = storage::uploadAs(t.admin.token, "associations", key, "png bytes",
                                            {{"content-type", "image/png"}});
    EXPECT_EQ(up.status, 200) << up.body.toStdString();
    // The id is read from the database because the file checks need it and the key alone does not
    // lead to the file.
    const QString id = adminSql("select id from storage.objects where bucket_id = 'associations' "
                                "and name = $1",
                                {key.toUtf8()})
                           .value();
    return {key, id};
}

int count(const QByteArray &sql, const QString &param) {
    const SqlResult r = adminSql(sql, {param.toUtf8()});
    // Without this check a query that failed could pass for a count of 0, which is just what the
    // deletion test hopes to see.
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value().toInt();
}

// Rows that exist while the association does: its row, users, logins, subscription and event,
// an activity entry and the banner.
struct Footprint {
    // The order of these fields matters. Both footprint() and the row of zeros in the deletion
    // test fill them by position.
    int association, users, logins, subscriptions, events, activity, objects;
    // The defaulted comparison covers every field, so one EXPECT_EQ shows that none of the counts
    // has moved.
    bool operator==(const Footprint &) const = default;
};

// The login is looked up by the member's id and not through public.users, since those rows are
// gone after a deletion and would make any leftover login look deleted. It stands for one login
// only, so this count is 0 or 1.
Footprint footprint(const TestTenant &t, const Stored &banner) {
    const QString a = t.associationId;
    return {
        count("select count(*) from public.associations where id = $1", a),
        count("select count(*) from public.users where association_id = $1", a),
        count("select count(*) from auth.users where id in ($1::uuid)", t.member.id),
        count("select count(*) from public.subscriptions where association_id = $1", a),
        count("select count(*) from public.subscription_events where association_id = $1", a),
        count("select count(*) from public.activity_logs where association_id = $1", a),
        count("select count(*) from storage.objects where id = $1", banner.id),
    };
}

// The subscription is created first because the event row needs its id.
void addRecords(const TestTenant &t) {
    const QString sub = subscribe(t.associationId);
    const SqlResult e = adminSql(
        "insert into public.subscription_events (subscription_id, association_id, event_type) "
        "values ($1, $2, 'test')",
        {sub.toUtf8(), t.associationId.toUtf8()});
    ASSERT_TRUE(e.ok) << e.error.toStdString();
    const SqlResult r =
        adminSql("insert into public.activity_logs (association_id, user_id, user_name, action, "
                 "  entity_type, description, icon_type) "
                 "values ($1, $2, 'Test Admin', 'update', 'association', 'test entry', 'settings')",
                 {t.associationId.toUtf8(), t.admin.id.toUtf8()});
    ASSERT_TRUE(r.ok) << r.error.toStdString();
}

} // namespace

TEST(LifecycleDelete, RemovesTheAssociationWithEverythingItOwns) {
    const TestTenant t = createTenant();
    const TestTenant neighbour = createTenant();
    addRecords(t);
    addRecords(neighbour);
    const Stored banner = uploadBanner(t);
    const Stored neighbourBanner = uploadBanner(neighbour);
    // The file has to be there at the start; otherwise its absence after the deletion would prove
    // nothing.
    ASSERT_TRUE(QFile::exists(storage::objectFilePath(banner.id)));
    // The neighbour has the same kinds of records. Comparing its footprint before and after shows
    // that the deletion is limited to one association.
    const Footprint neighbourBefore = footprint(neighbour, neighbourBanner);

    // The name as typed, trimmed, matches exactly.
    const HttpResult r = callFunction(kDelete, deleteBody("  " + t.name + " "), t.admin.token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.object().value("ok"), QJsonValue(true));

    EXPECT_EQ(footprint(t, banner), (Footprint{0, 0, 0, 0, 0, 0, 0}));
    // The footprint follows only the member's login, so the login of the administrator who made
    // the request is checked separately.
    EXPECT_EQ(count("select count(*) from auth.users where id in ($1::uuid)", t.admin.id), 0);
    EXPECT_FALSE(QFile::exists(storage::objectFilePath(banner.id)));
    // The public route needs no token, so this asks whether anyone could still fetch the banner by
    // its old address.
    EXPECT_NE(http("GET", "/storage/v1/object/public/associations/" + banner.key).status, 200);
    // One record of the deletion outlives the association and keeps the reason and the free text
    // that were sent.
    EXPECT_EQ(count("select count(*) from kelmar.association_deletions where association_id = $1 "
                    "and reason = 'other' and other_reason = 'Testing the deletion'",
                    t.associationId),
              1);
    // The signed-out administrator's login is gone.
    EXPECT_NE(api("GET", "/auth/v1/user", {}, t.admin.token).status, 200);

    EXPECT_EQ(footprint(neighbour, neighbourBanner), neighbourBefore);
    EXPECT_TRUE(QFile::exists(storage::objectFilePath(neighbourBanner.id)));
}

TEST(LifecycleDelete, RefusesWithoutTheExactNameOrAValidRequest) {
    const TestTenant t = createTenant();
    addRecords(t);
    const Stored banner = uploadBanner(t);
    const Footprint before = footprint(t, banner);
    struct Case {
        const char *what;
        QJsonObject body;
    };
    // Both bodies start as valid requests and differ in one field, so the 400 can be put down to
    // that field. The action used here is one that the closure function accepts, but not this one.
    QJsonObject wrongAction = deleteBody(t.name);
    wrongAction.insert("action", "pause_association");
    QJsonObject noName = deleteBody(t.name);
    noName.remove("confirmationName");
    // The name must match in full and in case: all capitals, one character short and empty are
    // each refused. The first case relies on the tenant's name having a lower-case letter, as
    // toUpper() would otherwise return the same name.
    const Case cases[] = {
        {"name in other case", deleteBody(t.name.toUpper())},
        {"part of the name", deleteBody(t.name.left(t.name.size() - 1))},
        {"empty name", deleteBody("")},
        {"unknown reason", deleteBody(t.name, "bored")},
        {"other action", wrongAction},
        {"no name", noName},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const HttpResult r = callFunction(kDelete, c.body, t.admin.token);
        EXPECT_EQ(r.status, 400) << r.body.toStdString();
        EXPECT_EQ(r.object().value("ok"), QJsonValue(false));
        EXPECT_FALSE(r.object().value("error").toString().trimmed().isEmpty());
    }
    // One comparison after the loop is enough, because a deletion by any of the requests would
    // still show here.
    EXPECT_EQ(footprint(t, banner), before);
}

TEST(LifecycleDelete, RefusesEveryoneButTheAssociationsAdministrator) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    addRecords(t);
    const Stored banner = uploadBanner(t);
    const TestMember formerAdmin = addMember(t.associationId, "assoc_admin", false);
    // This is taken after the former administrator is added, since that member is one more row in
    // public.users and would otherwise look like a change.
    const Footprint before = footprint(t, banner);
    struct Case {
        const char *who;
        QByteArray token;
        int status;
    };
    const Case cases[] = {
        {"anonymous", {}, 401},
        {"member", t.member.token, 403},
        {"treasurer", t.treasurer.token, 403},
        {"deactivated administrator", formerAdmin.token, 403},
        // Another association's administrator can only name their own association; our name
        // does not confirm it.
        {"another association's administrator", other.admin.token, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.who);
        // Every caller sends the correct name of this association, so the outcome depends on the
        // token alone.
        const HttpResult r = callFunction(kDelete, deleteBody(t.name), c.token);
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
    }
    EXPECT_EQ(footprint(t, banner), before);
    // The other administrator's request must not fall back to deleting that administrator's own
    // association either.
    EXPECT_EQ(count("select count(*) from public.associations where id = $1", other.associationId),
              1);
}

TEST(LifecycleDelete, AFailedStepLeavesEverythingInPlace) {
    const TestTenant t = createTenant();
    addRecords(t);
    const Stored banner = uploadBanner(t);
    // A reference from outside the association that the member's login cannot leave behind.
    ASSERT_TRUE(adminSql("create schema if not exists lifecycle_test;"
                         "create table if not exists lifecycle_test.login_refs ("
                         "  user_id uuid references auth.users (id))")
                    .ok);
    // The foreign key has no ON DELETE action, so PostgreSQL refuses to remove the member's login
    // while this row exists. That makes the deletion fail at a step inside the database.
    ASSERT_TRUE(
        adminSql("insert into lifecycle_test.login_refs values ($1)", {t.member.id.toUtf8()}).ok);
    const Footprint before = footprint(t, banner);

    const HttpResult r = callFunction(kDelete, deleteBody(t.name), t.admin.token);
    EXPECT_EQ(r.status, 500) << r.body.toStdString();
    // The caller gets a general message and not the database's own error text.
    EXPECT_EQ(r.object().value("error").toString(), "Unable to delete the association.");
    // Rows that were removed before the failing step must be back, which holds only if all the
    // steps share one transaction.
    EXPECT_EQ(footprint(t, banner), before);
    // A rollback cannot bring back a file, so the file must not be removed before the database
    // work has succeeded.
    EXPECT_TRUE(QFile::exists(storage::objectFilePath(banner.id)));
    // The record of the deletion belongs to the same unit of work and must not remain after a
    // failure.
    EXPECT_EQ(count("select count(*) from kelmar.association_deletions where association_id = $1",
                    t.associationId),
              0);

    // With the reference gone, the same request succeeds. This shows that the reference was the
    // cause and that the failed attempt left the association in a state from which it can still be
    // deleted.
    adminSql("delete from lifecycle_test.login_refs where user_id = $1", {t.member.id.toUtf8()});
    EXPECT_EQ(callFunction(kDelete, deleteBody(t.name), t.admin.token).status, 200);
}

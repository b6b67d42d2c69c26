// What outsiders (anonymous callers, other associations' users) read of an association and its
// users, through REST, the discovery views and realtime; and functions of the exposed schema
// that nobody runs without a grant.
#include "realtime_fixture.h"
#include "realtime_golden.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"
#include "support/test_tokens.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Prepares associations and users in a running backend through adminSql and test helpers, then
// reads them back over REST, the two discovery views and realtime as callers with different
// rights, and compares what each gets. A marker written to private columns shows up in a response
// body when private data gets through. Queries on associations are narrowed to ids the test made
// itself, because other tests' rows live in the same database. The last test leaves associations
// aside and checks who may execute a newly created function.
const QSet<QString> kDiscoveryColumns{"id",
                                      "name",
                                      "type",
                                      "slug",
                                      "description",
                                      "mission",
                                      "vision",
                                      "country",
                                      "state",
                                      "currency",
                                      "website",
                                      "phone",
                                      "email",
                                      "facebook_url",
                                      "twitter_url",
                                      "linkedin_url",
                                      "instagram_url",
                                      "banner_url",
                                      "avatar_url",
                                      "establishment_date",
                                      "open_for_registration",
                                      "status",
                                      "created_at"};

// A set ignores the order of the keys, yet comparing two sets still fails on a missing as well as
// on an additional column.
QSet<QString> keysOf(const QJsonObject &o) {
    const QStringList keys = o.keys();
    return QSet<QString>(keys.begin(), keys.end());
}

// An association whose moderation and pause columns hold a marker that must never reach an
// outsider.
struct Watched {
    TestTenant tenant;
    // A value of its own lets a test search the whole response body, error text included, instead
    // of single columns.
    QString marker = unique("private_");
};

// Sets the private columns directly in SQL, so the row looks flagged, suspended and paused at once
// without going through the moderation steps.
Watched watchedTenant() {
    Watched w;
    w.tenant = createTenant();
    // $2 is used twice: platform_review_reason and assoc_custom_id hold the same marker, so a body
    // search notices either of them.
    const SqlResult r =
        adminSql("update public.associations set platform_review_reason = $2, flagged_at = now(), "
                 "suspended_at = now(), pause_started_at = now(), pause_delete_after = now(), "
                 "assoc_custom_id = $2, dues_frequency = 'weekly' where id = $1::uuid",
                 {w.tenant.associationId.toUtf8(), w.marker.toUtf8()});
    // ASSERT_TRUE cannot be used here because it returns without a value, and this function
    // returns a Watched. A failed update is recorded and the test goes on.
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return w;
}

struct Caller {
    const char *name;
    QByteArray token; // empty: anonymous
    bool insider;     // the association's own user, or staff
};

} // namespace

// Sends the same requests for seven callers. The insider flag and an empty token select one of
// three outcomes on the table: the full row, a 401 with an error code, or a 200 with an empty
// array. The view must answer all seven alike.
TEST(AssociationPrivacy, OutsidersReadOnlyTheDiscoveryColumns) {
    const Watched w = watchedTenant();
    const TestTenant other = createTenant();
    const QString id = w.tenant.associationId;
    const Caller callers[] = {
        {"anonymous", {}, false},
        {"other member", other.member.token, false},
        {"other administrator", other.admin.token, false},
        {"user without association", createLoneUser().token, false},
        {"own member", w.tenant.member.token, true},
        {"own administrator", w.tenant.admin.token, true},
        {"staff", createStaff().token, true},
    };
    for (const Caller &c : callers) {
        // Adds the caller's name to every failure message of this round, since the assertions are
        // shared by all callers.
        SCOPED_TRACE(c.name);
        const bool anon = c.token.isEmpty();

        // The table itself: every column for insiders; anonymous callers may not name a private
        // column (select, filter or embed) and signed-in outsiders see no row.
        const HttpResult all =
            api("GET", "/rest/v1/associations?select=*&id=eq." + id, {}, c.token);
        // Names the private column outright, where the request above reaches it through the star.
        const HttpResult reason =
            api("GET", "/rest/v1/associations?select=id,platform_review_reason&id=eq." + id, {},
                c.token);
        // Selects only the id but filters on the marker. A returned row would confirm the private
        // value without ever showing it, so the filter must be refused or match nothing too.
        const HttpResult probe = api("GET",
                                     "/rest/v1/associations?select=id&id=eq." + id +
                                         "&platform_review_reason=eq." + w.marker,
                                     {}, c.token);
        // The counterpart to the three requests above: it names discovery columns only, so for
        // anonymous callers a 200 here shows that the 401s come from the private columns and not
        // from the table as a whole.
        const HttpResult listed =
            api("GET", "/rest/v1/associations?select=id,name,status&id=eq." + id, {}, c.token);
        if (c.insider) {
            ASSERT_EQ(all.status, 200) << all.body.toStdString();
            // The size is asserted before at(0) is read. A failed ASSERT leaves the whole test, so
            // the callers after this one are not tried.
            ASSERT_EQ(all.array().size(), 1);
            EXPECT_EQ(all.array().at(0)["platform_review_reason"].toString(), w.marker);
            EXPECT_EQ(reason.array().size(), 1);
            EXPECT_EQ(probe.array().size(), 1);
        } else if (anon) {
            for (const HttpResult *r : {&all, &reason, &probe}) {
                EXPECT_EQ(r->status, 401) << r->body.toStdString();
                // 42501 is PostgreSQL's insufficient_privilege. Checking it separates a missing
                // column right from a 401 with another cause, such as a rejected key.
                EXPECT_EQ(r->object()["code"].toString(), "42501");
            }
            ASSERT_EQ(listed.status, 200) << listed.body.toStdString();
            EXPECT_EQ(listed.array().size(), 1) << "the discovery columns stay on the table";
        } else {
            // The listed request belongs to this group as well: signed-in outsiders get no row
            // from the table even for discovery columns, and have to use the view. Hidden rows
            // give an empty 200, not an error.
            for (const HttpResult *r : {&all, &reason, &probe, &listed}) {
                EXPECT_EQ(r->status, 200) << r->body.toStdString();
                EXPECT_TRUE(r->array().isEmpty()) << r->body.toStdString();
            }
        }
        // Comparing two booleans tests both directions: insiders must find the marker, and for the
        // others it must not appear even inside an error body.
        EXPECT_EQ(c.insider, all.body.contains(w.marker.toUtf8())) << all.body.toStdString();
        EXPECT_EQ(c.insider, reason.body.contains(w.marker.toUtf8())) << reason.body.toStdString();

        // The discovery view: the same discovery columns for everyone, nothing else.
        const HttpResult view =
            api("GET", "/rest/v1/public_associations?select=*&id=eq." + id, {}, c.token);
        ASSERT_EQ(view.status, 200) << view.body.toStdString();
        ASSERT_EQ(view.array().size(), 1);
        // The sets must be equal, so a column added to the view fails here until kDiscoveryColumns
        // lists it too.
        EXPECT_EQ(keysOf(view.array().at(0).toObject()), kDiscoveryColumns);
        EXPECT_EQ(view.array().at(0)["name"].toString(), w.tenant.name);
        // The expected status is 400 for insiders and staff as well, because the column does not
        // exist in the view for any role; it is not a question of rights.
        EXPECT_EQ(api("GET",
                      "/rest/v1/public_associations?select=platform_review_reason&id=eq." + id, {},
                      c.token)
                      .status,
                  400)
            << "a private column is not part of the view";
    }
}

// Embeds pull rows of a related table into the answer, so a readable association could become a
// way to its users. The test tries this from the table, from the view and, as the permitted case,
// from a user to the own association.
TEST(AssociationPrivacy, EmbedsDoNotReachPrivateRowsOrUsers) {
    const Watched w = watchedTenant();
    const TestTenant other = createTenant();
    const QString id = w.tenant.associationId;

    // Anonymous callers list no user through an association, nor private tables.
    for (const QString &select :
         {QStringLiteral("id,users(id)"), QStringLiteral("id,users!users_association_id_fkey(id)"),
          QStringLiteral("id,subscriptions(*)")}) {
        // No token is passed, which makes the caller anonymous. The second select spells out the
        // foreign key, so naming the relationship by hand must not get further than the plain
        // embed. The 401 means the whole request is refused, not just answered with an empty
        // embed.
        const HttpResult r = api("GET", "/rest/v1/associations?select=" + select + "&id=eq." + id);
        EXPECT_EQ(r.status, 401) << select.toStdString() << ": " << r.body.toStdString();
    }
    // Another association's users neither reach the row nor its users.
    const HttpResult outsider =
        api("GET", "/rest/v1/associations?select=id,users(id)&id=eq." + id, {}, other.admin.token);
    ASSERT_EQ(outsider.status, 200) << outsider.body.toStdString();
    // Without the outer association row there is nothing for the embedded users to hang on, so the
    // array itself is empty.
    EXPECT_TRUE(outsider.array().isEmpty()) << outsider.body.toStdString();

    // Nor does the discovery view lead to them.
    for (const QByteArray &token : {QByteArray(), other.admin.token}) {
        const HttpResult r =
            api("GET", "/rest/v1/public_associations?select=id,users(id)&id=eq." + id, {}, token);
        // Only the body is checked and the status left open: whether the embed is refused or comes
        // back empty, the member's id must not appear.
        EXPECT_FALSE(r.body.contains(w.tenant.member.id.toUtf8())) << r.body.toStdString();
    }

    // The own users' embed of their association keeps every column.
    const HttpResult own = api("GET",
                               "/rest/v1/users?select=id,associations(platform_review_reason)"
                               "&id=eq." +
                                   w.tenant.member.id,
                               {}, w.tenant.member.token);
    ASSERT_EQ(own.status, 200) << own.body.toStdString();
    ASSERT_EQ(own.array().size(), 1);
    // A user has one association, so the embed is a single object and is indexed by column name
    // directly, without at(0).
    EXPECT_EQ(own.array().at(0)["associations"]["platform_review_reason"].toString(), w.marker);
}

// Looks up three associations in both views, each as three callers, and then tries to write
// through a view. The callers' rights must make no difference to what is listed.
TEST(AssociationPrivacy, DiscoveryViewsListActiveAssociationsOnlyAndAreReadOnly) {
    const TestTenant active = createTenant();
    const TestTenant inactive = createTenant();
    // The false argument makes this the deactivated member of the table below: the expected count
    // stays 4 and does not become 5.
    addMember(active.associationId, QStringLiteral("member"), false);
    adminSql("update public.associations set status = 'inactive' where id = $1::uuid",
             {inactive.associationId.toUtf8()});
    // Inserted directly, so this association has no users at all. It must still have a row in the
    // count view, with 0, which a view built on an inner join with the users would lose.
    const SqlResult empty = adminSql(
        "insert into public.associations (name, type) values ($1, 'Church') returning id::text",
        {unique("Empty ").toUtf8()});
    ASSERT_TRUE(empty.ok) << empty.error.toStdString();

    struct Case {
        QString associationId;
        // Zero and -1 differ: 0 expects a row in both views with a count of 0, -1 expects no row
        // in either.
        int members; // -1: not listed
    };
    const Case cases[] = {
        {active.associationId, 4}, // the deactivated member is not counted
        {empty.value(), 0},
        {inactive.associationId, -1},
    };
    // The second token belongs to a member of the inactive association: even its own user does not
    // find it in the views.
    for (const QByteArray &token : {QByteArray(), inactive.member.token, active.admin.token}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.associationId.toStdString() + (token.isEmpty() ? " anon" : " user"));
            const HttpResult listed =
                api("GET", "/rest/v1/public_associations?select=id&id=eq." + c.associationId, {},
                    token);
            ASSERT_EQ(listed.status, 200) << listed.body.toStdString();
            EXPECT_EQ(listed.array().size(), c.members < 0 ? 0 : 1);
            const HttpResult counted = api("GET",
                                           "/rest/v1/association_member_counts?select=*"
                                           "&association_id=eq." +
                                               c.associationId,
                                           {}, token);
            ASSERT_EQ(counted.status, 200) << counted.body.toStdString();
            if (c.members < 0) {
                EXPECT_TRUE(counted.array().isEmpty()) << counted.body.toStdString();
            } else {
                ASSERT_EQ(counted.array().size(), 1) << counted.body.toStdString();
                // The whole object is compared, so the count view may show nothing besides these
                // two fields, and the count must be a JSON number, not a string.
                EXPECT_EQ(counted.array().at(0).toObject(),
                          (QJsonObject{{"association_id", c.associationId},
                                       {"member_count", c.members}}));
            }
        }
    }

    // Writing through a view would act with its owner's rights: refused for every role.
    const QString target = "/rest/v1/public_associations?id=eq." + active.associationId;
    const QByteArray rename = toJson(QJsonObject{{"name", "Taken"}});
    // An anonymous caller gets 401 and a known role 403. The service role is refused like the
    // association's own administrator.
    EXPECT_EQ(api("PATCH", target, rename).status, 401);
    EXPECT_EQ(api("PATCH", target, rename, active.admin.token).status, 403);
    EXPECT_EQ(api("DELETE", target, {}, active.admin.token).status, 403);
    EXPECT_EQ(service("PATCH", target, rename).status, 403);
    // Reads the name past the API, to show that the refused requests really left the row
    // unchanged.
    EXPECT_EQ(adminSql("select name from public.associations where id = $1::uuid",
                       {active.associationId.toUtf8()})
                  .value(),
              active.name);
}

TEST(AssociationPrivacy, AnonymousCallersReadNoUsers) {
    const TestTenant t = createTenant();
    // Three ways to ask: by association, without a filter, and by a known address. Each must end
    // in 401; an empty list would not be enough, as the rows are to be out of reach altogether.
    const QString targets[] = {"/rest/v1/users?select=id&association_id=eq." + t.associationId,
                               QStringLiteral("/rest/v1/users?select=id,association_id"),
                               "/rest/v1/users?select=email&email=eq." + t.member.email};
    for (const QString &target : targets) {
        const HttpResult r = api("GET", target);
        EXPECT_EQ(r.status, 401) << target.toStdString() << ": " << r.body.toStdString();
    }
    // The registration form's check keeps answering without a session.
    const HttpResult check = api("POST", "/rest/v1/rpc/check_email_exists",
                                 toJson(QJsonObject{{"p_email", t.member.email}}));
    ASSERT_EQ(check.status, 200) << check.body.toStdString();
    // The function answers with a bare JSON value, not an object, so the body is compared as text.
    EXPECT_EQ(check.body.trimmed(), "true");
}

// All subscribers join for the same row, one update follows, and then each socket is read.
// Insiders must hear the update; outsiders must hear nothing but deletes.
TEST(AssociationPrivacy, RealtimeChangesOfAnAssociationReachOnlyItsUsersAndStaff) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    struct Subscriber {
        const char *name;
        QByteArray token;
        bool receives;
        // The entries below give three values only, so this default runs for each of them and
        // every subscriber gets a socket of its own, open until the array is destroyed.
        std::unique_ptr<TestSocket> socket = std::make_unique<TestSocket>();
    };
    // Receivers stand first. By the time the outsiders' sockets are read, the update has already
    // been awaited on the others, so silence is not merely a matter of reading too early.
    Subscriber subscribers[] = {
        {"own member", t.member.token, true},
        {"staff", createStaff().token, true},
        {"other administrator", other.admin.token, false},
        {"user without association", createLoneUser().token, false},
    };
    for (Subscriber &s : subscribers) {
        const QJsonObject join =
            fillGolden("join_request", {{"name", unique("assoc_")},
                                        {"ref", "1"},
                                        {"table", "associations"},
                                        {"association_id", t.associationId},
                                        {"access_token", QString::fromUtf8(s.token)}});
        // Qt's JSON objects are values: each level is taken out as a copy, changed, and put back
        // from the inside out. Leaving out one insert would send the golden frame unchanged.
        QJsonObject frame = join;
        QJsonObject payload = frame["payload"].toObject();
        QJsonObject config = payload["config"].toObject();
        QJsonObject binding = config["postgres_changes"].toArray().at(0).toObject();
        // Outsiders ask for exactly this row too. What keeps it from them is therefore the access
        // check, not a filter that happens to miss.
        binding.insert("filter", "id=eq." + t.associationId);
        config.insert("postgres_changes", QJsonArray{binding});
        payload.insert("config", config);
        frame.insert("payload", payload);
        QString error;
        // The update may only run once every join has settled; a subscriber still joining could
        // miss it, and an outsider's silence would then prove nothing.
        ASSERT_GT(joinAndSettle(*s.socket, frame, &error), 0)
            << s.name << ": " << error.toStdString();
    }

    adminSql("update public.associations set platform_review_reason = 'under review' "
             "where id = $1::uuid",
             {t.associationId.toUtf8()});
    for (Subscriber &s : subscribers) {
        if (s.receives) {
            // Deletes of other tests' associations reach every subscriber (key only): skip them,
            // and the set-up's own changes of the row, which may still be arriving.
            bool heard = false;
            // Ends at the first matching update, after a wait that brings nothing, or after 50
            // messages, so a steady stream of deletes cannot keep the test running.
            for (int i = 0; i < 50 && !heard; ++i) {
                const QJsonObject got = s.socket->waitFor("postgres_changes", {}, 8000);
                if (got.isEmpty())
                    break;
                const QJsonObject data = got["payload"]["data"].toObject();
                if (data["type"].toString() == "DELETE")
                    continue;
                EXPECT_EQ(data["record"]["id"].toString(), t.associationId) << s.name;
                // Stays false for earlier changes of the same row, which carry another reason, and
                // the loop reads on.
                heard = data["record"]["platform_review_reason"].toString() == "under review";
            }
            EXPECT_TRUE(heard) << s.name;
        } else {
            // Deletes of other tests' associations reach every subscriber (key only), by design.
            for (QJsonObject got = s.socket->next(400); !got.isEmpty(); got = s.socket->next(400))
                EXPECT_EQ(got.value("payload")["data"]["type"].toString(), "DELETE")
                    << s.name << " received another association's row: "
                    << QJsonDocument(got).toJson().toStdString();
        }
    }
}

// Creates a function without any grant, calls it as three roles, then grants it to one and calls
// again. A catalog query finally extends the check to the whole schema.
TEST(FunctionPrivileges, NewFunctionsInThePublicSchemaRunOnlyWhereGranted) {
    const QString fn = unique("fn_");
    // PostgreSQL lets PUBLIC execute new functions by default, so the refusals below hold only if
    // the database's default privileges take that away.
    ASSERT_TRUE(adminSql(("create function public." + fn +
                          "() returns int language sql stable as 'select 7'")
                             .toUtf8())
                    .ok);
    const QString target = "/rest/v1/rpc/" + fn;
    HttpResult r = api("POST", target, "{}");
    EXPECT_EQ(r.status, 401) << r.body.toStdString();
    EXPECT_EQ(r.object()["code"].toString(), "42501");
    // The token is for a fresh id without a user row. The call needs only the signed-in role, and
    // 403 instead of 401 shows the token was accepted but the right is missing.
    r = api("POST", target, "{}", mintUserToken(newUuid()));
    EXPECT_EQ(r.status, 403) << r.body.toStdString();
    r = service("POST", target, "{}");
    EXPECT_EQ(r.status, 200) << r.body.toStdString();

    // After the grant the same anonymous call succeeds, which ties the earlier 401 to the missing
    // right and not to an unknown function.
    ASSERT_TRUE(adminSql(("grant execute on function public." + fn + "() to anon").toUtf8()).ok);
    r = api("POST", target, "{}");
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.body.trimmed(), "7");

    // No function of the schema, old or new, is left open to PUBLIC.
    const SqlResult open = adminSql(
        "select coalesce(string_agg(p.oid::regprocedure::text, ', '), '') from pg_proc p "
        "where p.pronamespace = 'public'::regnamespace "
        "and exists (select 1 from aclexplode(coalesce(p.proacl, acldefault('f', p.proowner))) a "
        "            where a.grantee = 0 and a.privilege_type = 'EXECUTE')");
    // In the query, grantee 0 means PUBLIC. A null proacl means the built-in defaults, which
    // acldefault spells out; without it, functions never granted or revoked would be overlooked.
    ASSERT_TRUE(open.ok) << open.error.toStdString();
    // With no match string_agg gives null and coalesce makes it empty text. Otherwise the failure
    // message lists the signatures of the open functions.
    EXPECT_EQ(open.value(), QString());
}

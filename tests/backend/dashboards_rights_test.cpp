// Who may read the offline income and expense records the dashboards total: the association's
// finance managers and platform staff; no member, secretary, other association or anonymous
// caller. (Their writes are the governance rights' own tests.)
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// Rows are put in place with admin SQL, which needs no caller's token, and then read, inserted,
// patched and deleted over REST as each caller in turn, once for offline income and once for
// expenses. Reads are judged by the number of rows returned, patches and deletes by the status
// left in the table. The second test leaves REST out and sends bad rows straight to the database.
// Table names are joined into the SQL as text, because a parameter cannot stand for an identifier,
// so they have to stay literals of the code.
QString insertRecord(const char *table, const QString &associationId, const char *status) {
    const SqlResult r = adminSql("insert into public." + QByteArray(table) +
                                     " (association_id, title, amount, status) values "
                                     "($1::uuid, 'Hall', 12.5, $2) returning id",
                                 {associationId.toUtf8(), status});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return r.value();
}

} // namespace

TEST(DashboardsRights, OfflineIncomeAndExpensesReachOnlyTheFinanceManagersAndStaff) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const TestMember staff = createStaff();
    struct Who {
        const char *name;
        QByteArray token;
        bool sees;
    };
    // The other association's admin and treasurer hold the same roles as two callers who do see
    // the record, so their false entries show that a role counts only inside its own association.
    const QList<Who> who{{"member", t.member.token, false},
                         {"secretary", t.secretary.token, false},
                         {"treasurer", t.treasurer.token, true},
                         {"admin", t.admin.token, true},
                         {"other admin", other.admin.token, false},
                         {"other treasurer", other.treasurer.token, false},
                         {"staff", staff.token, true}};
    for (const char *table : {"offline_payments", "expenses"}) {
        const QString id = insertRecord(table, t.associationId, "approved");
        const QString target = "/rest/v1/" + QString::fromLatin1(table) +
                               "?select=id,association_id,amount,status,reviewed_at,"
                               "created_by_name,created_at&id=eq." +
                               id;
        for (const Who &w : who) {
            const HttpResult r = api("GET", target, {}, w.token);
            ASSERT_EQ(r.status, 200) << table << " for " << w.name;
            // A signed-in caller without the right gets 200 with an empty array, not an error: the
            // secretary reads no row, the treasurer one. This has to be an ASSERT, since the next
            // step takes element 0.
            ASSERT_EQ(r.array().size(), w.sees ? 1 : 0) << table << " for " << w.name;
            if (w.sees) {
                // 12.5 has an exact binary form, so comparing doubles for equality holds here; an
                // amount such as 12.1 would be less certain.
                EXPECT_EQ(r.array().at(0)["amount"].toDouble(), 12.5);
            }
        }
        EXPECT_NE(api("GET", target, {}, {}).status, 200) << table << " anonymous";

        // A record not in the caller's name, a decision and a delete are refused or touch nothing.
        const QJsonObject row{{"association_id", t.associationId}, {"title", "X"}, {"amount", 1}};
        for (const Who &w : who) {
            // Dividing by 100 leaves the class of the status: 201 gives 2 and fails the test, 403
            // gives 4 and passes.
            EXPECT_NE(
                api("POST", "/rest/v1/" + QString::fromLatin1(table), toJson(row), w.token).status /
                    100,
                2)
                << table << " insert by " << w.name;
            // The answers are dropped because a PATCH or DELETE that matches no permitted row may
            // still report success.
            api("PATCH", "/rest/v1/" + QString::fromLatin1(table) + "?id=eq." + id,
                toJson(QJsonObject{{"status", "rejected"}}), w.token);
            api("DELETE", "/rest/v1/" + QString::fromLatin1(table) + "?id=eq." + id, {}, w.token);
        }
        // One read settles both writes: a patch that got through would show 'rejected', and a
        // delete would leave no row to read 'approved' from.
        EXPECT_EQ(
            adminSql("select status from public." + QByteArray(table) + " where id = $1::uuid",
                     {id.toUtf8()})
                .value(),
            "approved")
            << table;
    }
}

TEST(DashboardsRights, RecordsRefuseAmountsAndStatusesOutsideTheirRange) {
    const TestTenant t = createTenant();
    for (const char *table : {"offline_payments", "expenses"}) {
        // Each tuple breaks a single rule and is otherwise complete: a zero amount, a negative
        // one, an unknown status, a missing title.
        for (const char *bad : {"(association_id, title, amount) values ($1::uuid, 'x', 0)",
                                "(association_id, title, amount) values ($1::uuid, 'x', -3)",
                                "(association_id, title, amount, status) values ($1::uuid, 'x', "
                                "1, 'paid')",
                                "(association_id, amount) values ($1::uuid, 1)"}) {
            EXPECT_FALSE(adminSql("insert into public." + QByteArray(table) + " " + bad,
                                  {t.associationId.toUtf8()})
                             .ok)
                << table << ": " << bad;
        }
    }
}

// The finance center's ten channels, one per table and association, as each role of the
// association, a manager of another association and an anonymous caller join them: a change
// reaches exactly those who may read the changed row, the managers hear every table, and nobody
// hears another association's rows.
#include "realtime_fixture.h"
#include "support/admin_sql.h"
#include "support/test_backend.h"
#include "support/test_tenants.h"

#include <algorithm>

#include <QJsonArray>
#include <QSet>

#include <gtest/gtest.h>

using namespace kelmar::test;

namespace {

// The position in this list ties the test together: the superuser inserts one row per table in
// this same order, so ids[k] and mayRead[k] belong to kTables[k]. Listeners join one channel per
// table before the rows are written, then what each socket delivered is compared with what the
// same token can read over REST. A table added here needs its insert at the same position, or rows
// would be looked up under the wrong table and topic.
const QStringList kTables{"dues_rules",
                          "contribution_campaigns",
                          "member_invoices",
                          "member_payments",
                          "payment_proofs",
                          "payment_receipts",
                          "association_payment_settings",
                          "association_payment_accounts",
                          "finance_ledger_entries",
                          "association_platform_fees"};

// Runs as the superuser and returns the statement's value, which is why the inserts here end in
// "returning id". A failed statement marks the test failed and prints the SQL, but the caller
// carries on with whatever value came back.
QString sqlValue(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    const SqlResult r = adminSql(sql, params);
    EXPECT_TRUE(r.ok) << r.error.toStdString() << "\n" << sql.constData();
    return r.value();
}

// Topic and filter both carry the association, so a listener from elsewhere can ask for these rows
// by name; whether they arrive is then the server's decision. The event "*" asks for inserts,
// updates and deletes alike.
QJsonObject channelJoin(const QString &association, const QString &table, const QByteArray &token) {
    // Broadcast and presence are set to their quiet form, which leaves the row changes as what the
    // channel is joined for.
    QJsonObject payload{
        {"config",
         QJsonObject{{"broadcast", QJsonObject{{"self", false}, {"ack", false}}},
                     {"presence", QJsonObject{{"key", ""}}},
                     {"postgres_changes",
                      QJsonArray{QJsonObject{{"event", "*"},
                                             {"schema", "public"},
                                             {"table", table},
                                             {"filter", "association_id=eq." + association}}}}}}};
    // An anonymous caller sends no access_token key at all, rather than an empty one.
    if (!token.isEmpty())
        payload.insert("access_token", QString::fromUtf8(token));
    // ref and join_ref are "1" in every join, so on a socket with ten channels it is the topic
    // that tells them apart.
    return QJsonObject{{"topic", "realtime:finance_" + association + "_" + table},
                       {"event", "phx_join"},
                       {"payload", payload},
                       {"ref", "1"},
                       {"join_ref", "1"}};
}

// The record ids each topic delivered (inserts and updates): every change until each of
// `expected` (topic, record id) has come, then those that follow until the socket is quiet.
QHash<QString, QSet<QString>> heard(TestSocket &socket,
                                    const QList<std::pair<QString, QString>> &expected) {
    // Groups the frames by topic and collects payload.data.record.id from each. A set makes a row
    // that is delivered twice count once, and a frame without a record adds an empty id, which
    // matches no real row.
    const auto idsOf = [](const QList<QJsonObject> &frames) {
        QHash<QString, QSet<QString>> ids;
        for (const QJsonObject &msg : frames)
            ids[msg["topic"].toString()].insert(
                msg["payload"].toObject()["data"].toObject()["record"].toObject()["id"].toString());
        return ids;
    };
    // The ids are gathered twice: in the condition, over the frames so far, to decide whether to
    // go on waiting, and once more over the final list, so that late and unwanted frames are part
    // of the result too.
    return idsOf(changeFramesUntil(socket, [&](const QList<QJsonObject> &frames) {
        const QHash<QString, QSet<QString>> ids = idsOf(frames);
        // With nothing expected this holds at once, so a listener who should hear nothing does not
        // sit through a wait for a change that will not come.
        return std::all_of(expected.begin(), expected.end(),
                           [&](const auto &e) { return ids.value(e.first).contains(e.second); });
    }));
}

// Asks REST for the one row with the caller's own token, giving 1 when it is readable and 0 when
// it is hidden. A refusal also counts as 0, because the test only asks whether the row can be
// read.
int visible(const QString &table, const QString &id, const QByteArray &token) {
    const HttpResult r = api("GET", "/rest/v1/" + table + "?select=id&id=eq." + id, {}, token);
    return r.status == 200 ? int(r.array().size()) : 0;
}

} // namespace

// Order matters here: parent rows first, then the joins, then the ten inserts, then the reading.
// Rows written before the joins would not show whether a channel delivers changes.
TEST(FinanceChannelsRights, EachTableChannelReachesOnlyThoseWhoMayReadTheRow) {
    const TestTenant t = createTenant();
    const TestTenant other = createTenant();
    const TestMember second = addMember(t.associationId);
    // The ids are kept as UTF-8 bytes because the SQL parameters are passed as QByteArray.
    const QByteArray a = t.associationId.toUtf8(), m = t.member.id.toUtf8();
    // What the rows of the ten tables hang on.
    const QString invoice =
        sqlValue("insert into public.member_invoices (association_id, member_id, title, amount, "
                 "status, due_date) values ($1::uuid, $2::uuid, 'Dues', 10, 'paid', '2099-01-01') "
                 "returning id",
                 {a, m});
    // The proof, receipt, ledger and fee rows inserted later refer to this payment. It exists
    // before anyone listens, so its own insert is not among the changes looked for.
    const QString approved =
        sqlValue("insert into public.member_payments (association_id, member_id, invoice_id, "
                 "payment_number, status, gross_amount) values ($1::uuid, $2::uuid, $3::uuid, "
                 "'x', 'approved', 10) returning id",
                 {a, m, invoice.toUtf8()});

    struct Who {
        const char *name;
        QByteArray token;
        QString association; // the channels it joins
        // Marks who must hear all ten tables of the first association. It is looked at only
        // together with that association, so it decides nothing for the last entry below.
        bool manager;
    };
    // The other association's treasurer appears twice with one token: first on the first
    // association's channels, where nothing may arrive, and last on their own, where their own
    // rule must. The second case shows that silence in the first is not caused by a dead session.
    const QList<Who> who{
        {"admin", t.admin.token, t.associationId, true},
        {"treasurer", t.treasurer.token, t.associationId, true},
        {"secretary", t.secretary.token, t.associationId, false},
        {"member", t.member.token, t.associationId, false},
        {"second member", second.token, t.associationId, false},
        {"other association's treasurer", other.treasurer.token, t.associationId, false},
        {"anonymous", {}, t.associationId, false},
        {"other association's own channels", other.treasurer.token, other.associationId, true}};
    // Each listener has one socket for its ten channels, stored at the same index as its entry in
    // who. Holding them by pointer keeps a socket at its address while the vector grows.
    std::vector<std::unique_ptr<TestSocket>> sockets;
    for (const Who &w : who) {
        sockets.push_back(std::make_unique<TestSocket>());
        for (const QString &table : kTables) {
            QString error;
            // A negative result is taken as a refused join, zero or more as an accepted one. The
            // other association's treasurer is expected to join as well: the join is not refused,
            // the rows simply do not come.
            const int joined =
                joinAndSettle(*sockets.back(), channelJoin(w.association, table, w.token), &error);
            // Without a session the tables cannot be listened to at all.
            if (w.token.isEmpty())
                EXPECT_LT(joined, 0) << table.toStdString();
            else
                EXPECT_GE(joined, 0)
                    << w.name << " " << table.toStdString() << " " << error.toStdString();
        }
    }

    const QByteArray p = approved.toUtf8(), i = invoice.toUtf8();
    // The parameters are positional, so the order of each list must match its statement: in the
    // proof insert $2 is the member, $3 the invoice and $4 the payment, while in the ledger insert
    // $2 is the payment. The two "on conflict" inserts return an id and change the row even if the
    // association already has one; "do nothing" would return no id in that case.
    const QList<std::pair<QByteArray, QList<QByteArray>>> inserts{
        {"insert into public.dues_rules (association_id, title, amount, start_date) values "
         "($1::uuid, 'Levy', 3, now()) returning id",
         {a}},
        {"insert into public.contribution_campaigns (association_id, title) values ($1::uuid, "
         "'Roof') returning id",
         {a}},
        {"insert into public.member_invoices (association_id, member_id, title, amount, status, "
         "due_date) values ($1::uuid, $2::uuid, 'Dues', 10, 'unpaid', '2099-01-01') returning id",
         {a, m}},
        {"insert into public.member_payments (association_id, member_id, invoice_id, "
         "payment_number, status, gross_amount) values ($1::uuid, $2::uuid, $3::uuid, 'y', "
         "'pending_confirmation', 10) returning id",
         {a, m, i}},
        {"insert into public.payment_proofs (association_id, payment_id, invoice_id, member_id, "
         "storage_path) values ($1::uuid, $4::uuid, $3::uuid, $2::uuid, 'p') returning id",
         {a, m, i, p}},
        {"insert into public.payment_receipts (association_id, member_id, invoice_id, payment_id, "
         "receipt_number) values ($1::uuid, $2::uuid, $3::uuid, $4::uuid, 'r') returning id",
         {a, m, i, p}},
        {"insert into public.association_payment_settings (association_id) values ($1::uuid) "
         "on conflict (association_id) do update set accepts_cash = true returning id",
         {a}},
        {"insert into public.association_payment_accounts (association_id, stripe_account_id) "
         "values ($1::uuid, 'acct_channels') on conflict (association_id) do update set "
         "charges_enabled = true returning id",
         {a}},
        {"insert into public.finance_ledger_entries (association_id, payment_id, entry_type, "
         "direction, amount) values ($1::uuid, $2::uuid, 'income', 'credit', 3) returning id",
         {a, p}},
        {"insert into public.association_platform_fees (association_id, payment_id, platform_fee) "
         "values ($1::uuid, $2::uuid, 0.15) returning id",
         {a, p}}};
    // Filled in the order of kTables, which makes ids[k] the new row of kTables[k].
    QStringList ids;
    for (const auto &[sql, params] : inserts)
        ids << sqlValue(sql, params);
    // A row of the second association, written while everyone is listening, so that leaks can be
    // seen in both directions.
    const QString otherRule = sqlValue("insert into public.dues_rules (association_id, title, "
                                       "amount, start_date) values ($1::uuid, 'Theirs', 3, now()) "
                                       "returning id",
                                       {other.associationId.toUtf8()});

    // All rows are in place before the first socket is read, and the sockets are then read one
    // after the other.
    for (size_t s = 0; s < sockets.size(); ++s) {
        const Who &w = who[int(s)];
        SCOPED_TRACE(w.name);
        QList<bool> mayRead;
        QList<std::pair<QString, QString>> expected;
        for (int k = 0; k < kTables.size(); ++k) {
            // The association is compared first, so for the last listener no request is made and
            // each of the ten entries is false.
            mayRead.append(w.association == t.associationId &&
                           visible(kTables[k], ids[k], w.token) > 0);
            if (mayRead.last())
                expected.append({"realtime:finance_" + w.association + "_" + kTables[k], ids[k]});
        }
        // The last listener has one expected change, the rule of its own association, on its own
        // dues_rules topic.
        if (w.association == other.associationId)
            expected.append({"realtime:finance_" + w.association + "_dues_rules", otherRule});
        const QHash<QString, QSet<QString>> got = heard(*sockets[s], expected);
        for (int k = 0; k < kTables.size(); ++k) {
            const QString topic = "realtime:finance_" + w.association + "_" + kTables[k];
            const bool reached = got.value(topic).contains(ids[k]);
            // Checked both ways: a readable row must arrive and an unreadable one must not. This
            // alone would also pass if REST and the channels were wrong in the same way, so the
            // checks below state outright who must hear and who must not.
            EXPECT_EQ(reached, mayRead[k]) << kTables[k].toStdString();
            if (w.association == t.associationId && w.manager) {
                EXPECT_TRUE(reached) << "a manager hears " << kTables[k].toStdString();
            }
            if (w.token.isEmpty() || w.association != t.associationId) {
                EXPECT_FALSE(reached) << kTables[k].toStdString();
            }
        }
        // Another association's change reaches its own channel only.
        const bool own = w.association == other.associationId;
        // For listeners on the first association the topic looked up is that association's
        // dues_rules, where the foreign rule must be missing; for the last listener it is their
        // own, where it must be present.
        EXPECT_EQ(
            got.value("realtime:finance_" + w.association + "_dues_rules").contains(otherRule),
            own);
    }
}

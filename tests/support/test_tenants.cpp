/*
 * Builds test accounts by direct SQL and runs statements in their name. createLogin writes the
 * auth row and mints the token; upsertUser adds the membership row, while staff get a super_admins
 * row instead. sqlAs and writeAtOnce act as a caller by setting the database role and JWT claims:
 * the first inside one transaction through adminSql, the second with a thread and a connection for
 * each session. A failed set-up statement is recorded as a test failure and the caller carries on.
 */
#include "test_tenants.h"

#include "test_backend.h"
#include "test_tokens.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <latch>
#include <mutex>
#include <thread>
#include <vector>

namespace kelmar::test {

namespace {

SqlResult checked(const QByteArray &sql, const QList<QByteArray> &params = {}) {
    SqlResult r = adminSql(sql, params);
    if (!r.ok)
        ADD_FAILURE() << "test set-up failed: " << r.error.toStdString();
    return r;
}

// A login account with a confirmed address; a fast bcrypt cost keeps fixtures cheap.
TestMember createLogin(const QString &prefix, const QString &firstName, const QString &lastName) {
    TestMember m;
    // The id is chosen here and not by the database, so the auth row, the token and the later
    // membership or staff row all carry the same one.
    m.id = newUuid();
    m.email = uniqueEmail(prefix);
    m.password = unique(QStringLiteral("Pw-"));
    // The table gets only the bcrypt hash; the plain password stays in `m` for sign-in tests. $4
    // and $5 are cast to text because jsonb_build_object accepts values of different types and
    // gives the server nothing to infer theirs from.
    checked("insert into auth.users (id, email, encrypted_password, email_confirmed_at, "
            "raw_user_meta_data) values ($1::uuid, $2, extensions.crypt($3, "
            "extensions.gen_salt('bf', 4)), now(), jsonb_build_object('first_name', $4::text, "
            "'last_name', $5::text))",
            {m.id.toUtf8(), m.email.toUtf8(), m.password.toUtf8(), firstName.toUtf8(),
             lastName.toUtf8()});
    m.token = mintUserToken(m.id, m.email);
    return m;
}

// The membership row; an upsert, in case a sign-up trigger already made one from the metadata.
void upsertUser(const TestMember &m, const QString &associationId, const QString &roleSlug,
                bool active, const QString &firstName, const QString &lastName) {
    // $7 sets both is_active and status, so the two columns agree. On a conflict the existing row
    // takes over the new values except for its email. An empty associationId is passed as a null
    // QByteArray, because an empty string is not a valid uuid.
    checked(
        "insert into public.users (id, association_id, email, first_name, last_name, role_slug, "
        "is_active, status, is_email_verified) values ($1::uuid, $2::uuid, $3, $4, $5, $6, "
        "$7::boolean, case when $7::boolean then 'active' else 'inactive' end, true) "
        "on conflict (id) do update set association_id = excluded.association_id, "
        "first_name = excluded.first_name, last_name = excluded.last_name, "
        "role_slug = excluded.role_slug, is_active = excluded.is_active, "
        "status = excluded.status, is_email_verified = excluded.is_email_verified",
        {m.id.toUtf8(), associationId.isEmpty() ? QByteArray() : associationId.toUtf8(),
         m.email.toUtf8(), firstName.toUtf8(), lastName.toUtf8(), roleSlug.toUtf8(),
         active ? "true" : "false"});
}

// Makes the role slug usable in a mail address: "assoc_admin" becomes "assoc-admin", and an empty
// slug becomes "member".
QString prefixFor(const QString &roleSlug) {
    QString p;
    for (const QChar c : roleSlug.toLower())
        p += c.isLetterOrNumber() ? c : QChar('-');
    return p.isEmpty() ? QStringLiteral("member") : p;
}

} // namespace

// The slug doubles as the last name, so a treasurer is called "Test treasurer". An empty slug
// changes only the name and the mail prefix to a default; the row still gets the empty role.
TestMember addMember(const QString &associationId, const QString &roleSlug, bool active) {
    const QString first = QStringLiteral("Test");
    const QString last = roleSlug.isEmpty() ? QStringLiteral("Member") : roleSlug;
    TestMember m = createLogin(prefixFor(roleSlug), first, last);
    upsertUser(m, associationId, roleSlug, active, first, last);
    return m;
}

TestTenant createTenant(const QString &name) {
    TestTenant t;
    t.name = name.isEmpty() ? unique(QStringLiteral("Test Association ")) : name;
    const SqlResult r = checked("insert into public.associations (name, type, country, currency) "
                                "values ($1, 'Community Association', 'US', 'USD') returning id",
                                {t.name.toUtf8()});
    // The association has to be inserted first, since its generated id goes into the row of each
    // of the four members.
    t.associationId = r.value();
    t.admin = addMember(t.associationId, QStringLiteral("assoc_admin"));
    t.treasurer = addMember(t.associationId, QStringLiteral("treasurer"));
    t.secretary = addMember(t.associationId, QStringLiteral("secretary"));
    t.member = addMember(t.associationId, QStringLiteral("member"));
    return t;
}

TestMember createLoneUser() {
    TestMember m =
        createLogin(QStringLiteral("lone"), QStringLiteral("Lone"), QStringLiteral("User"));
    upsertUser(m, {}, QStringLiteral("member"), true, QStringLiteral("Lone"),
               QStringLiteral("User"));
    return m;
}

// Shorthand for the StaffSetup overload: true gives level "owner", false "admin", and the other
// fields keep their defaults.
TestMember createStaff(bool platformOwner) {
    StaffSetup setup;
    setup.level = platformOwner ? QStringLiteral("owner") : QStringLiteral("admin");
    return createStaff(setup);
}

TestMember createStaff(const StaffSetup &setup) {
    TestMember m =
        createLogin(QStringLiteral("staff"), QStringLiteral("Test"), QStringLiteral("Staff"));
    // Staff have no membership row; remove one a sign-up trigger may have made.
    checked("delete from public.users where id = $1::uuid", {m.id.toUtf8()});
    // The owner flag is derived from the level, so a test cannot create a row in which the two
    // disagree.
    const QByteArray owner = setup.level == QLatin1String("owner") ? "true" : "false";
    checked("insert into public.super_admins (auth_user_id, email, first_name, last_name, "
            "display_name, access_level, is_platform_owner, status, is_active, "
            "must_change_password) values ($1::uuid, $2, 'Test', 'Staff', 'Test Staff', $3, "
            "$4::boolean, $5, $6::boolean, $7::boolean)",
            {m.id.toUtf8(), m.email.toUtf8(), setup.level.toUtf8(), owner, setup.status.toUtf8(),
             setup.isActive ? "true" : "false", setup.mustChangePassword ? "true" : "false"});
    return m;
}

QString giveMarkupName(const QString &userId) {
    const QString first = QStringLiteral("<b>Boss</b>");
    const QString last = QStringLiteral("<a href=\"https://evil.example\">Click</a>");
    const SqlResult r =
        adminSql("update public.users set first_name = $2, last_name = $3 where id = $1",
                 {userId.toUtf8(), first.toUtf8(), last.toUtf8()});
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    return first + QLatin1Char(' ') + last;
}

// Addresses are compared without regard to case, and when two mails share a created_at the higher
// id counts as the newer.
QString lastMailLinkTo(const QString &email) {
    // Mails without a link (the support desk's notices to every active staff address, which a
    // test running beside this one may send at any time) are passed over.
    return adminSql("select link from kelmar_meta.mail_outbox where lower(to_email) = lower($1) "
                    "and link is not null order by created_at desc, id desc limit 1",
                    {email.toUtf8()})
        .value();
}

// The role and the claims are set for the current transaction only, so the commit or rollback at
// the end also gives the connection its own role back. This relies on successive adminSql calls
// using the same connection.
SqlResult sqlAs(const QString &userId, const QByteArray &sql, const QList<QByteArray> &params) {
    SqlResult r = adminSql("begin");
    if (!r.ok)
        return r;
    const QByteArray role = userId.isEmpty() ? "anon" : "authenticated";
    // For user "u1" the claims are role "authenticated" and sub "u1"; without a user they hold
    // only role "anon".
    QJsonObject claims{{"role", QString::fromUtf8(role)}};
    if (!userId.isEmpty())
        claims.insert("sub", userId);
    // SET takes no bound parameters, so the role is joined into the text; it can only be one of
    // the two literals above.
    adminSql("set local role " + role);
    adminSql("select set_config('request.jwt.claims', $1, true)",
             {QJsonDocument(claims).toJson(QJsonDocument::Compact)});
    r = adminSql(sql, params);
    adminSql(r.ok ? "commit" : "rollback");
    return r;
}

QStringList writeAtOnce(const QList<SessionWrites> &sessions) {
    const QByteArray conninfo = adminConninfo();
    // The latch expects one arrival from each session. A thread that left without arriving would
    // keep the others waiting forever.
    std::latch ready(sessions.size());
    std::mutex lock;
    QStringList failures;
    // The threads share `failures`, so appending needs the lock. libpq messages end in a newline,
    // which trimmed() removes to keep one line for each failure.
    const auto fail = [&](const QString &userId, const QByteArray &error) {
        const std::lock_guard<std::mutex> hold(lock);
        failures << userId + QStringLiteral(": ") + QString::fromUtf8(error).trimmed();
    };
    std::vector<std::thread> threads;
    for (const SessionWrites &session : sessions) {
        // Each thread owns a copy of its session. The other captures are references to locals,
        // valid because the threads are joined before the function returns.
        threads.emplace_back([&, session] {
            PGconn *conn = PQconnectdb(conninfo.constData());
            const QByteArray claims =
                QJsonDocument(QJsonObject{{"role", "authenticated"}, {"sub", session.userId}})
                    .toJson(QJsonDocument::Compact);
            const char *values[] = {claims.constData()};
            // The last argument false keeps both settings for the whole connection. Each statement
            // below commits on its own, so transaction-local settings would be gone before the
            // first one ran.
            PGresult *set = PQexecParams(conn,
                                         "select set_config('request.jwt.claims', $1, false), "
                                         "set_config('role', 'authenticated', false)",
                                         1, nullptr, values, nullptr, nullptr, 0);
            const bool ok = PQresultStatus(set) == PGRES_TUPLES_OK;
            if (!ok)
                fail(session.userId, PQerrorMessage(conn));
            PQclear(set);
            // A session whose set-up failed arrives here too, to release the others, and then runs
            // none of its statements.
            ready.arrive_and_wait();
            for (const QByteArray &statement : session.statements) {
                if (!ok)
                    break;
                PGresult *r = PQexec(conn, statement.constData());
                const ExecStatusType status = PQresultStatus(r);
                // A statement without rows ends in COMMAND_OK, one that returns rows in TUPLES_OK.
                // After a failure the session's remaining statements still run.
                if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
                    fail(session.userId, PQresultErrorMessage(r));
                PQclear(r);
            }
            PQfinish(conn);
        });
    }
    for (std::thread &t : threads)
        t.join();
    return failures;
}

} // namespace kelmar::test
